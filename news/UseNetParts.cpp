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
// saturates, so a number beyond 16 bits stays beyond them. The text is read
// from its start and given up at the first character that cannot belong to
// such a number, so a long subject costs each character once.
std::optional<qint64> markerNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) {
        ++i;
    }
    if (i == n) {
        return std::nullopt;
    }
    qint64 value = 0;
    bool digits = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        digits = true;
        value = qMin<qint64>(value * 10 + (c.unicode() - '0'), qint64(1) << 40);
    }
    if (!digits) {
        return std::nullopt;
    }
    while (i < n && text[i].isSpace()) {
        ++i;
    }
    if (i != n) {
        return std::nullopt;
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

// The next place of one character at or after a position, for positions that
// only grow: each search goes on where the last one stopped, so finding every
// candidate of a subject costs one walk over it per character sought.
class NextOf {
public:
    NextOf(const QString& text, QChar c) : text_(text), c_(c) {}
    qsizetype from(qsizetype at) {
        if (found_ == kNone || (found_ >= 0 && found_ >= at)) {
            return found_;
        }
        found_ = text_.indexOf(c_, qMax(at, scanned_));
        scanned_ = found_ < 0 ? text_.size() : found_;
        if (found_ < 0) {
            found_ = kNone;
        }
        return found_;
    }

private:
    static constexpr qsizetype kNone = -2;
    const QString& text_;
    QChar c_;
    qsizetype found_ = -1;
    qsizetype scanned_ = 0;
};

// The scan for a marker. With loose set it ends at the first bracket whose
// text up to a "/" is a number: close and m are then not looked at.
std::optional<Marker> scanMarker(const QString& subject, bool loose) {
    NextOf nextRound(subject, QLatin1Char('(')), nextSquare(subject, QLatin1Char('['));
    NextOf nextSlash(subject, QLatin1Char('/'));
    NextOf nextRoundClose(subject, QLatin1Char(')')), nextSquareClose(subject, QLatin1Char(']'));
    const auto found = [](qsizetype at) { return at >= 0 ? at : qsizetype(-1); };
    qsizetype from = 0;
    for (;;) {
        const qsizetype round = found(nextRound.from(from));
        const qsizetype square = found(nextSquare.from(from));
        if (round < 0 && square < 0) {
            return std::nullopt;
        }
        Marker marker;
        bool isRound = false;
        if (square < 0 || (round >= 0 && round < square)) {
            marker.open = round;
            isRound = true;
        } else {
            marker.open = square;
        }
        // A rejected candidate: go on after its opening bracket.
        from = marker.open + 1;
        const qsizetype slash = found(nextSlash.from(marker.open + 1));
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
        marker.close = found(isRound ? nextRoundClose.from(slash + 1)
                                     : nextSquareClose.from(slash + 1));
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

// A round-bracket marker right after position at (blanks allowed before it), read only as far
// as digits, blanks and its "/" go.
std::optional<Marker> roundMarkerAt(const QString& subject, qsizetype at) {
    const qsizetype n = subject.size();
    const auto numberRun = [&](qsizetype i) {
        while (i < n && (subject.at(i).isSpace() ||
                         (subject.at(i) >= QLatin1Char('0') && subject.at(i) <= QLatin1Char('9')))) {
            ++i;
        }
        return i;
    };
    while (at < n && subject.at(at).isSpace()) {
        ++at;
    }
    if (at >= n || subject.at(at) != QLatin1Char('(')) {
        return std::nullopt;
    }
    const qsizetype slash = numberRun(at + 1);
    if (slash >= n || subject.at(slash) != QLatin1Char('/')) {
        return std::nullopt;
    }
    const qsizetype close = numberRun(slash + 1);
    if (close >= n || subject.at(close) != QLatin1Char(')')) {
        return std::nullopt;
    }
    const std::optional<qint64> first = markerNumber(QStringView(subject).mid(at + 1, slash - at - 1));
    const std::optional<qint64> second =
        markerNumber(QStringView(subject).mid(slash + 1, close - slash - 1));
    if (!first || !second) {
        return std::nullopt;
    }
    return Marker{at, close, *first, *second};
}

// The marker of a yEnc subject ("name.rar" yEnc (1/12), [3/9] - "name.part03.rar" yEnc
// (5/100)): the last "(n/m)" that follows the word yEnc; a "[3/9]" file counter before it is
// not the part. Each place looked at is read once, so the scan stays linear.
std::optional<Marker> scanYEncMarker(const QString& subject) {
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype from = -1;
    for (;;) {
        const qsizetype word =
            subject.lastIndexOf(QLatin1String("yenc"), from, Qt::CaseInsensitive);
        if (word < 0) {
            return std::nullopt;
        }
        if (word == 0 || !isWordChar(subject.at(word - 1))) {
            if (std::optional<Marker> marker = roundMarkerAt(subject, word + 4)) {
                return marker;
            }
        }
        if (word == 0) {
            return std::nullopt;
        }
        from = word - 1;
    }
}

// The marker of a subject: the yEnc form's where the subject has one, else the first.
std::optional<Marker> subjectMarker(const QString& subject, bool loose) {
    if (std::optional<Marker> yenc = scanYEncMarker(subject)) {
        return yenc;
    }
    return scanMarker(subject, loose);
}

} // namespace

bool IsMultiPartSubject(const QString& subject) {
    const std::optional<Marker> marker = subjectMarker(subject, false);
    if (!marker || !fits16(marker->n) || !fits16(marker->m)) {
        return false;
    }
    return !(marker->n == 1 && marker->m == 1);
}

QString GetBaseSubject(const QString& subject) {
    const std::optional<Marker> marker = subjectMarker(subject, false);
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
    const std::optional<Marker> marker = subjectMarker(subject, true);
    return marker && fits16(marker->n) ? qint16(marker->n) : qint16(0);
}

qint16 GetPartCount(const QString& subject) {
    const std::optional<Marker> marker = subjectMarker(subject, false);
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
    QList<bool> seen(partCount + 1, false);
    for (const ArticlePart& part : Parts) {
        if (part.PartNumber >= 1 && part.PartNumber <= partCount) {
            seen[part.PartNumber] = true;
        }
    }
    for (int k = 1; k <= partCount; ++k) {
        if (!seen.at(k)) {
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

    // Each row's marker is read once: the first row in subject order that is
    // part k of this post is part k, as a pass from the first row for each
    // part sought would find it, at the cost of one walk over the rows.
    if (partCount < 0) {
        return found;
    }
    QList<qsizetype> firstRowOf(partCount + 1, -1);
    for (qsizetype i = 0; i < total; ++i) {
        if (stopped()) {
            // What was found so far comes back.
            break;
        }
        if (progress && (i % 256 == 0 || i + 1 == total)) {
            progress(int(double(i + 1) / double(total) * 100.0));
        }
        const Row& row = rows.at(i);
        const qint16 part = GetPartNumber(row.subject);
        if (part < 0 || part > partCount || firstRowOf.at(part) >= 0) {
            continue;
        }
        if (GetBaseSubject(row.subject) == baseSubject) {
            firstRowOf[part] = i;
        }
    }
    for (int wanted = 0; wanted <= partCount; ++wanted) {
        const qsizetype i = firstRowOf.at(wanted);
        if (i < 0) {
            if (wanted == 0) {
                continue; // part 0 is optional
            }
            break; // the search ends at the first missing part
        }
        found.Parts.append({qint16(wanted), rows.at(i).articleNumber});
        if (status && wanted < partCount) {
            status(QStringLiteral("Searching for part ") + QString::number(wanted + 1) + of);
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

QList<ArticleHeader> GetHeaderSummaries(qint32 NewsServerID, qint32 NewsGroupID,
                                        const QList<qint32>& articleNumbers) {
    QList<ArticleHeader> headers(articleNumbers.size());
    if (articleNumbers.isEmpty()) {
        return headers;
    }
    // One walk of the group's index over the range; a number without a row keeps its empty
    // header. Texts nobody filters on are not read: every one costs a conversion and a copy.
    QSqlQuery* query = Catalogue::ExecCached(
        QStringLiteral("SELECT ArticleNumber, Subject, \"From\", ArticleSize, Lines "
                       "FROM GroupHeaders WHERE NewsServerID = ? AND NewsGroupID = ? AND "
                       "ArticleNumber BETWEEN ? AND ? ORDER BY ArticleNumber"),
        {NewsServerID, NewsGroupID, articleNumbers.first(), articleNumbers.last()});
    qsizetype i = 0;
    while (query && i < articleNumbers.size() && query->next()) {
        const qint32 number = qint32(CatalogueValue::Int(query->value(0)));
        while (i < articleNumbers.size() && articleNumbers.at(i) < number) {
            ++i;
        }
        if (i == articleNumbers.size() || articleNumbers.at(i) != number) {
            continue;
        }
        ArticleHeader& header = headers[i];
        header.ArticleNumber = number;
        header.Subject = CatalogueValue::Text(query->value(1));
        header.From = CatalogueValue::Text(query->value(2));
        header.ArticleSize = qint32(CatalogueValue::Int(query->value(3)));
        header.Lines = qint32(CatalogueValue::Int(query->value(4)));
        // A number listed twice is the same article.
        for (++i; i < articleNumbers.size() && articleNumbers.at(i) == number; ++i) {
            headers[i] = header;
        }
    }
    if (query) {
        query->finish();
    }
    return headers;
}

} // namespace UseNetModule
