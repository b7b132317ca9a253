#include "ListFormat.h"

#include <QLocale>
#include <QRegularExpression>

QString FormatListNumber(qint64 value) {
    if (value == 0) {
        return {};
    }
    QLocale locale = QLocale::system();
    // The C locale leaves out group separators unless told otherwise.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qlonglong(value));
}

QString FormatGeneralDate(const QDateTime& value) {
    if (!value.isValid()) {
        return {};
    }
    const QLocale locale = QLocale::system();
    QString text = locale.toString(value.date(), QLocale::ShortFormat);
    if (value.time() != QTime(0, 0)) {
        // The long time form with its time-zone token taken out.
        static const QRegularExpression zone(QStringLiteral("(^t+\\s*)|(\\s*t+$)"));
        const QString format = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
        text += QLatin1Char(' ') + locale.toString(value.time(), format);
    }
    return text;
}
