#include "CssReader.h"

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80 || c == u'\\';
}

bool startsWithNoCase(QStringView text, qsizetype at, QStringView word) {
    return text.size() - at >= word.size() &&
           text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The end of a comment that starts at at ("/*"): just past its "*/", or the text's end.
qsizetype skipComment(QStringView css, qsizetype at) {
    const qsizetype end = css.indexOf(u"*/", at + 2);
    return end < 0 ? css.size() : end + 2;
}

// A string that opens at at: the position of its closing quote, or -1 when a line break or
// the text's end comes first (a broken string, which ends at that line break).
qsizetype stringEnd(QStringView css, qsizetype at, qsizetype* resume) {
    const QChar quote = css[at];
    qsizetype i = at + 1;
    while (i < css.size()) {
        const QChar c = css[i];
        if (c == quote) {
            *resume = i + 1;
            return i;
        }
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'\n' || c == u'\r' || c == u'\f') {
            *resume = i;
            return -1;
        }
        ++i;
    }
    *resume = css.size();
    return -1;
}

qsizetype skipBlanks(QStringView css, qsizetype i) {
    while (i < css.size() && isBlank(css[i])) {
        ++i;
    }
    return i;
}

// A url( whose "(" is at open: the address found, and where reading goes on.
bool readUrl(QStringView css, qsizetype open, bool isImport, QList<CssReader::CssLink>& links,
             qsizetype* resume) {
    qsizetype i = skipBlanks(css, open + 1);
    if (i < css.size() && (css[i] == u'"' || css[i] == u'\'')) {
        const qsizetype close = stringEnd(css, i, resume);
        if (close < 0) {
            return false;
        }
        if (close > i + 1) {
            links.append({i + 1, close - i - 1, css.mid(i + 1, close - i - 1).toString(), isImport});
        }
        // The rest up to ")" is read as ordinary text.
        return true;
    }
    const qsizetype start = i;
    while (i < css.size() && css[i] != u')' && !isBlank(css[i]) && css[i] != u'"' &&
           css[i] != u'\'' && css[i] != u'(') {
        i += css[i] == u'\\' ? 2 : 1;
    }
    i = qMin(i, css.size());
    const qsizetype end = i;
    i = skipBlanks(css, i);
    if (i >= css.size() || css[i] != u')') {
        // Bad or unclosed: no address; reading goes on from where it broke off.
        *resume = qMax(i, open + 1);
        return false;
    }
    *resume = i + 1;
    if (end > start) {
        links.append({start, end - start, css.mid(start, end - start).toString(), isImport});
    }
    return true;
}

} // namespace

namespace CssReader {

QList<CssLink> FindLinks(QStringView css) {
    QList<CssLink> links;
    qsizetype i = 0;
    const qsizetype n = css.size();
    while (i < n) {
        const QChar c = css[i];
        if (c == u'/' && i + 1 < n && css[i + 1] == u'*') {
            i = skipComment(css, i);
        } else if (c == u'"' || c == u'\'') {
            stringEnd(css, i, &i);
        } else if (c == u'\\') {
            i += 2;
        } else if ((c == u'u' || c == u'U') && startsWithNoCase(css, i, u"url(") &&
                   (i == 0 || !isNameChar(css[i - 1]))) {
            readUrl(css, i + 3, false, links, &i);
        } else if (c == u'@' && startsWithNoCase(css, i, u"@import") &&
                   (i + 7 >= n || !isNameChar(css[i + 7]))) {
            qsizetype j = i + 7;
            // Blanks and comments may stand before the address.
            for (;;) {
                j = skipBlanks(css, j);
                if (j + 1 < n && css[j] == u'/' && css[j + 1] == u'*') {
                    j = skipComment(css, j);
                } else {
                    break;
                }
            }
            if (j < n && (css[j] == u'"' || css[j] == u'\'')) {
                const qsizetype close = stringEnd(css, j, &i);
                if (close > j + 1) {
                    links.append(
                        {j + 1, close - j - 1, css.mid(j + 1, close - j - 1).toString(), true});
                }
            } else if (startsWithNoCase(css, j, u"url(")) {
                readUrl(css, j + 3, true, links, &i);
            } else {
                i = j;
            }
        } else {
            ++i;
        }
    }
    return links;
}

} // namespace CssReader
