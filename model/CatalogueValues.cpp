/*
 * Turns single catalogue columns into plain values, holding no state between calls. Date and Time
 * get their input through Text and trim it, so null, empty and blank columns all take the same
 * early exit.
 */
#include "CatalogueValues.h"

namespace CatalogueValue {

QDateTime ZeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

bool Bool(const QVariant& value) {
    if (value.isNull()) {
        return false;
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // Both conditions count: text such as "yes" fails to convert and gives false.
    return ok && n != 0;
}

qint64 Int(const QVariant& value, qint64 fallback) {
    if (value.isNull()) {
        return fallback;
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : fallback;
}

QString Text(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

QDateTime Date(const QVariant& value) {
    const QString text = Text(value).trimmed();
    if (text.isEmpty()) {
        return ZeroDateTime();
    }
    // The formats are tried in turn, each only if the previous result is invalid; a bare day gets
    // midnight.
    QDateTime stamp = QDateTime::fromString(text, Qt::ISODate);
    if (!stamp.isValid()) {
        stamp = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (!stamp.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) {
            stamp = QDateTime(day, QTime(0, 0));
        }
    }
    return stamp.isValid() ? stamp : ZeroDateTime();
}

QTime Time(const QVariant& value) {
    const QString text = Text(value).trimmed();
    if (text.isEmpty()) {
        return {};
    }
    // "07:30" fails here and is read by the shorter format as 07:30:00.
    QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    if (!time.isValid()) {
        time = QTime::fromString(text, QStringLiteral("HH:mm"));
    }
    return time.isValid() ? time : QTime();
}

} // namespace CatalogueValue
