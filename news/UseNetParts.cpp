#include "UseNetParts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlQuery>

#include <limits>
#include <optional>

#include "Catalogue.h"
#include "CatalogueValues.h"

namespace UseNetModule {

namespace {

// The number of a marker: digits with blanks allowed around them. Its value
// saturates, so a number beyond 16 bits stays beyond them.
std::optional<qint64> markerNumber(QStringView text) {
    const QStringView digits = text.trimmed();
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = qMin<qint64>(value * 10 + (c.unicode() - '0'), qint64(1) << 40);
    }
    return value;
}

bool fits16(qint64 value) {
    return value >= std::numeric_limits<qint16>::min() &&
           value <= std::numeric_limits<qint16>::max();
}

struct Marker {
    qsizetype open = -1;  // index of the opening bracket
    qsizetype close = -1; // index of the closing bracket
    qint64 n = 0;
    qint64 m = 0;
};

// The scan for a marker. With loose set it ends at the first bracket whose
// text up to a "/" is a number: close and m are then not looked at.
std::optional<Marker> scanMarker(const QString& subject, bool loose) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype round = subject.indexOf(QLatin1Char('('), from);
        const qsizetype square = subject.indexOf(QLatin1Char('['), from);
        if (round < 0 && square < 0) {
            return std::nullopt;
        }
        Marker marker;
        QChar closing;
        if (square < 0 || (round >= 0 && round < square)) {
            marker.open = round;
            closing = QLatin1Char(')');
        } else {
            marker.open = square;
            closing = QLatin1Char(']');
        }
        // A rejected candidate: go on after its opening bracket.
        from = marker.open + 1;
        const qsizetype slash = subject.indexOf(QLatin1Char('/'), marker.open + 1);
        if (slash < 0) {
            continue;
        }
        const std::optional<qint64> n =
            markerNumber(QStringView(subject).mid(marker.open + 1, slash - marker.open - 1));
        if (!n) {
            continue;
        }
        marker.n = *n;
        if (loose) {
            return marker;
        }
        marker.close = subject.indexOf(closing, slash + 1);
        if (marker.close < 0) {
            continue;
        }
        const std::optional<qint64> m =
            markerNumber(QStringView(subject).mid(slash + 1, marker.close - slash - 1));
        if (!m) {
            continue;
        }
        marker.m = *m;
        return marker;
    }
}

} // namespace

bool IsMultiPartSubject(const QString& subject) {
    const std::optional<Marker> marker = scanMarker(subject, false);
    if (!marker || !fits16(marker->n) || !fits16(marker->m)) {
        return false;
    }
    return !(marker->n == 1 && marker->m == 1);
}

QString GetBaseSubject(const QString& subject) {
    const std::optional<Marker> marker = scanMarker(subject, false);
    if (!marker) {
        return {};
    }
    if (marker->open > 0) {
        return subject.left(marker->open);
    }
    if (marker->close < subject.size() - 1) {
        return subject.mid(marker->close + 2);
    }
    return {};
}

qint16 GetPartNumber(const QString& subject) {
    const std::optional<Marker> marker = scanMarker(subject, true);
    return marker && fits16(marker->n) ? qint16(marker->n) : qint16(0);
}

qint16 GetPartCount(const QString& subject) {
    const std::optional<Marker> marker = scanMarker(subject, false);
    return marker && fits16(marker->m) ? qint16(marker->m) : qint16(0);
}

bool FoundArticleParts::Contains(qint16 partNumber) const {
    for (const ArticlePart& part : Parts) {
        if (part.PartNumber == partNumber) {
            return true;
        }
    }
    return false;
}

bool FoundArticleParts::HasAllParts(qint16 partCount) const {
    if (partCount < 1) {
        return false;
    }
    for (qint16 k = 1; k <= partCount; ++k) {
        if (!Contains(k)) {
            return false;
        }
    }
    return true;
}

FoundArticleParts FindArticleParts(const QString& baseSubject, qint32 NewsGroupID, qint16 partCount,
                                   const std::function<void(const QString&)>& status,
                                   const std::function<void(int)>& progress,
                                   const std::function<bool()>& stop) {
    FoundArticleParts found;
    const qsizetype hash = baseSubject.indexOf(QLatin1Char('#'));
    const QString narrow = hash < 0 ? baseSubject : baseSubject.left(hash);

    // The query only narrows the rows down; instr keeps "%" and "_" literal.
    struct Row {
        QString subject;
        qint32 articleNumber = 0;
    };
    QList<Row> rows;
    QSqlQuery query;
    if (Catalogue::Exec(query,
                        QStringLiteral("SELECT Subject, ArticleNumber FROM GroupHeaders "
                                       "WHERE NewsGroupID = ? AND "
                                       "instr(lower(ifnull(Subject, '')), lower(?)) > 0 "
                                       "ORDER BY Subject, ArticleNumber"),
                        {NewsGroupID, narrow})) {
        while (query.next()) {
            rows.append({CatalogueValue::Text(query.value(0)),
                         qint32(CatalogueValue::Int(query.value(1)))});
        }
    }
    query.finish();
    const qsizetype total = rows.size();
    if (total < partCount) {
        found.FillerEntries = total;
        return found;
    }
    const QString of = QStringLiteral(" of ") + QString::number(partCount);
    if (status) {
        status(QStringLiteral("Searching for part 1") + of);
    }

    // A long search lets the window (and its cancel button) run meanwhile.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const auto stopped = [&] {
        if (sinceEvents.elapsed() >= 20) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        return stop && stop();
    };

    qint16 wanted = 0;
    for (int pass = 0; pass <= partCount; ++pass) {
        bool foundInPass = false;
        bool foundLast = false;
        for (qsizetype i = 0; i < total; ++i) {
            if (stopped()) {
                return found;
            }
            if (progress) {
                progress(int(double(i + 1) / double(total) * 100.0));
            }
            const Row& row = rows.at(i);
            if (GetBaseSubject(row.subject) == baseSubject &&
                GetPartNumber(row.subject) == wanted) {
                found.Parts.append({wanted, row.articleNumber});
                foundInPass = true;
                foundLast = wanted == partCount;
                if (wanted < partCount) {
                    ++wanted;
                    if (status) {
                        status(QStringLiteral("Searching for part ") + QString::number(wanted) +
                               of);
                    }
                }
                break;
            }
        }
        if (!foundInPass) {
            if (wanted != 0) {
                break;
            }
            wanted = 1;
            continue;
        }
        if (foundLast) {
            break;
        }
    }
    return found;
}

ArticleHeader GetArticleHeader(qint32 NewsServerID, qint32 NewsGroupID, qint32 articleNumber) {
    ArticleHeader header;
    QSqlQuery* query = Catalogue::ExecCached(
        QStringLiteral("SELECT Subject, \"From\", \"Date\", MessageID, Reply, ArticleSize, Lines "
                       "FROM GroupHeaders WHERE NewsServerID = ? AND NewsGroupID = ? AND "
                       "ArticleNumber = ? LIMIT 1"),
        {NewsServerID, NewsGroupID, articleNumber});
    if (query && query->next()) {
        header.ArticleNumber = articleNumber;
        header.Subject = CatalogueValue::Text(query->value(0));
        header.From = CatalogueValue::Text(query->value(1));
        header.Date = CatalogueValue::Text(query->value(2));
        header.MessageID = CatalogueValue::Text(query->value(3));
        header.Reply = CatalogueValue::Text(query->value(4));
        header.ArticleSize = qint32(CatalogueValue::Int(query->value(5)));
        header.Lines = qint32(CatalogueValue::Int(query->value(6)));
    }
    if (query) {
        query->finish();
    }
    return header;
}

} // namespace UseNetModule
