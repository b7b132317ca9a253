#include "WebPrepKeywords.h"

namespace WebPrepModule {

namespace {

// Trims spaces only: other blanks belong to the term.
QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && text[last - 1] == QLatin1Char(' ')) {
        --last;
    }
    return text.mid(first, last - first);
}

} // namespace

void ParseSearchExpression(const QString& query, QStringList& andTerms, QStringList& orTerms,
                           QStringList& notTerms) {
    const QChar quote = QLatin1Char('"');
    const bool wholeQuoted = !query.isEmpty() && query.front() == quote && query.back() == quote;

    QStringList plainTerms; // every plain term met so far, for the AND that follows one
    bool previousAnd = false;
    bool previousNot = false;
    qsizetype previousEnd = -1; // 0-based position of the character that ended the last token

    for (;;) {
        qsizetype start = previousEnd + 1;
        QChar endChar = QLatin1Char(' ');
        if (start < query.size() && query[start] == quote) {
            ++start;
            endChar = quote;
        }
        if (start < query.size() && query[start] == QLatin1Char('(')) {
            ++start;
            endChar = QLatin1Char(')');
        }
        // The end is looked for from the character after the start, so a token is never empty
        // because it begins with its own end character.
        const qsizetype end = query.indexOf(endChar, start + 1);
        const bool last = end < 0;
        QString token = last ? query.mid(start) : query.mid(start, end - start);
        previousEnd = end;

        token = TrimSpaces(token);
        if (token.startsWith(quote)) {
            token.remove(0, 1);
        }
        if (token.endsWith(quote)) {
            token.chop(1);
        }

        bool takenByNot = false;
        if (previousAnd) {
            andTerms.append(token);
        }
        if (previousNot) {
            notTerms.append(token);
            takenByNot = true;
        }
        previousAnd = false;
        previousNot = false;

        if (token.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0) {
            if (!plainTerms.isEmpty()) {
                andTerms.append(plainTerms.last());
            }
            previousAnd = true;
        } else if (token.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0) {
            // An alternative is what words without operators are already.
        } else if (token.compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0) {
            previousNot = true;
        } else if (!token.isEmpty()) {
            plainTerms.append(token);
            if (!takenByNot) {
                orTerms.append(token);
            }
        }
        if (wholeQuoted) {
            andTerms.append(token);
        }
        if (last) {
            break;
        }
    }
}

} // namespace WebPrepModule
