/*
 * Turns header and article text into values the program can use, and back: file names, query text,
 * dates, a content length and the place of a uuencoded block. Most functions stand alone and keep
 * no state. The block search is written once as templates over a UTF-16 or a byte view, with the
 * public functions as thin entries to it. FindUUEncodedName() joins the parts: it finds a block,
 * reads its name with BytesAsUtf8Text() and cleans it with SafeBaseName().
 */
#include "WebPrepEncoding.h"

#include <QStringDecoder>

#include "EncodedWords.h"

namespace WebPrepModule {

namespace {

// Longest name kept, in UTF-8 bytes, well inside the file system's limit of 255 so that a
// caller can still make the name unique.
constexpr qsizetype kMaxNameBytes = 200;

} // namespace

// Takes text in which each character stands for one byte. A character above 0xFF shows that it is
// no such text, and plain ASCII needs no change; both come back as they are. Otherwise the bytes
// are decoded strictly: U+00C3 U+00A9 becomes "é", while a lone U+00E9 is not valid UTF-8 and
// stays.
QString BytesAsUtf8Text(const QString& text) {
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) {
            return text;
        }
        high = high || c.unicode() >= 0x80;
    }
    if (!high) {
        return text;
    }
    // Stateless makes a sequence cut off at the end an error instead of one kept for a next call.
    // The decoding happens on conversion to QString, so hasError() must be asked after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(text.toLatin1());
    return utf8.hasError() ? text : decoded;
}

// The result may be empty, for instance for "..", or for a name that ends in a slash, so a caller
// needs a name of its own to fall back on.
QString SafeBaseName(const QString& name) {
    // The name as its poster wrote it, before anything is cut: a decoded "/" is cut too.
    QString base = UseNetModule::DecodeHeaderWords(name);
    const qsizetype slash =
        qMax(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) {
        base = base.mid(slash + 1);
    }
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : std::as_const(base)) {
        // Format characters (a right-to-left override, zero-width marks) would make the
        // name read otherwise than it is: "holiday\u202Egpj.exe" shows as "holidayexe.jpg".
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format) {
            clean += c;
        }
    }
    // One pass is not enough: "a...b" becomes "a..b" and only then "a.b". This must follow the
    // removal of characters above, since dropping one from between two dots brings the dots
    // together.
    while (clean.contains(QLatin1String(".."))) {
        clean.replace(QLatin1String(".."), QLatin1String("."));
    }
    if (clean == QLatin1String(".")) {
        clean.clear();
    }
    if (clean.toUtf8().size() > kMaxNameBytes) {
        // Shorten the stem and keep a short extension.
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        QString extension;
        // The extension counts its dot and has at most 16 characters. A dot in first place starts
        // no extension, or the stem would be empty. For 300 letters and ".jpg", the stem is cut to
        // 196 bytes.
        if (dot > 0 && clean.size() - dot <= 16) {
            extension = clean.mid(dot);
            clean.truncate(dot);
        }
        while (!clean.isEmpty() &&
               clean.toUtf8().size() + extension.toUtf8().size() > kMaxNameBytes) {
            // Both halves of a surrogate pair go together, as half a pair is no valid character.
            clean.chop(clean.size() >= 2 && clean.back().isLowSurrogate() ? 2 : 1);
        }
        // A stem cut just after one of its dots would meet the extension's dot.
        while (clean.endsWith(QLatin1Char('.')) && extension.startsWith(QLatin1Char('.'))) {
            clean.chop(1);
        }
        clean += extension;
        if (clean == QLatin1String(".") || clean == QLatin1String("..")) {
            clean.clear();
        }
    }
    return clean;
}

namespace {

// Fixed English names, whatever the locale. The order follows QDate, which counts Monday and
// January as 1, hence the - 1 at the lookups.
const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ASCII only and independent of the locale; bytes of 0x80 and above fail, whether char is signed
// or not.
bool IsPlainAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

QString EncodeQueryText(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // A "+" passes unchanged, so text whose blanks are already "+" keeps them.
        if (IsPlainAlphanumeric(c) || c == '+') {
            result += QLatin1Char(c);
        } else if (c == ' ') {
            result += QLatin1Char('+');
        } else {
            // Unsigned, because a negative char would index outside kHex. Byte 0xC3 gives "%C3",
            // so "é" becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            result += QLatin1Char('%');
            result += QLatin1Char(kHex[byte >> 4]);
            result += QLatin1Char(kHex[byte & 0x0F]);
        }
    }
    return result;
}

QString FormatHTTPDate(const QDate& date, const QString& timeText) {
    if (!date.isValid()) {
        return {};
    }
    // 5 March 2024 with "10:00:00 GMT" gives "Tue, 05 Mar 2024 10:00:00 GMT". The time text is
    // appended after the arg() calls, so a "%1" in it is not replaced.
    return QStringLiteral("%1, %2 %3 %4 ")
               .arg(QLatin1String(kDayNames[date.dayOfWeek() - 1]))
               .arg(date.day(), 2, 10, QLatin1Char('0'))
               .arg(QLatin1String(kMonthNames[date.month() - 1]))
               .arg(date.year()) +
           timeText;
}

// Takes the calendar day in the value's own time zone, without conversion; its time of day is
// ignored in favour of timeText.
QString FormatHTTPDate(const QDateTime& date, const QString& timeText) {
    return FormatHTTPDate(date.date(), timeText);
}

QDateTime ParseArticleDate(const QString& date) {
    QString text = date.trimmed();
    // A trailing comment such as "(UTC)" or "(EST)" is no part of the date.
    const qsizetype comment = text.indexOf(QLatin1Char('('));
    if (comment > 0) {
        text = text.left(comment).trimmed();
    }
    // Zone names are turned into numeric offsets before parsing: "10:00:00 EST" becomes "10:00:00
    // -0500", which is 15:00 UTC. The whole last word is compared, so "UT" does not match "UTC".
    // Other words are left in place.
    static const struct {
        const char* name;
        const char* offset;
    } kZones[] = {{"GMT", "+0000"}, {"UTC", "+0000"}, {"UT", "+0000"}, {"Z", "+0000"},
                  {"EST", "-0500"}, {"EDT", "-0400"}, {"CST", "-0600"}, {"CDT", "-0500"},
                  {"MST", "-0700"}, {"MDT", "-0600"}, {"PST", "-0800"}, {"PDT", "-0700"}};
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank > 0) {
        const QString zone = text.mid(blank + 1);
        for (const auto& z : kZones) {
            if (zone.compare(QLatin1String(z.name), Qt::CaseInsensitive) == 0) {
                text = text.left(blank + 1) + QLatin1String(z.offset);
                break;
            }
        }
    }
    QDateTime t = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!t.isValid() && blank > 0) {
        // No zone at all: read as UTC, as the oldest servers meant it.
        t = QDateTime::fromString(text + QStringLiteral(" +0000"), Qt::RFC2822Date);
    }
    return t;
}

// Uses the first occurrence of the name in any letter case. The result is 0 when the field, its
// line feed or a readable number is missing, so 0 does not prove an empty body.
qint64 GetContentLength(const QString& headerText) {
    const qsizetype field =
        headerText.indexOf(QLatin1String("content-length"), 0, Qt::CaseInsensitive);
    if (field < 0) {
        return 0;
    }
    const qsizetype lineFeed = headerText.indexOf(QLatin1Char('\n'), field);
    if (lineFeed < 0) {
        return 0;
    }
    // The name, its colon and one space are passed over.
    const qsizetype valueStart = field + 16;
    // The name has 14 characters, with colon and blank 16. A line that ends sooner would give
    // mid() a negative length, which does not mean an empty piece.
    if (lineFeed < valueStart) {
        return 0;
    }
    bool ok = false;
    const qint64 value =
        headerText.mid(valueStart, lineFeed - valueStart).trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

namespace {

inline char16_t unit(QStringView text, qsizetype i) {
    return text[i].unicode();
}
// Through unsigned char, byte 0xE9 becomes 0x00E9 and not 0xFFE9, so both overloads compare alike
// in the templates below.
inline char16_t unit(QByteArrayView text, qsizetype i) {
    return static_cast<unsigned char>(text[i]);
}

// The end of the line that starts at at (the offset of its LF, or the text's size).
template <class View> qsizetype lineEnd(View text, qsizetype at) {
    while (at < text.size() && unit(text, at) != u'\n') {
        ++at;
    }
    return at;
}

// Tests the characters only, not whether the line's length fits its first one. That first
// character gives the byte count plus 32, so "M" means 45; a blank or "`" means none and is
// refused here. Lower-case letters are out of range, which rules out most prose.
template <class View> bool isDataLine(View text, qsizetype at, qsizetype end) {
    if (end > at && unit(text, end - 1) == u'\r') {
        --end;
    }
    if (end <= at) {
        return false;
    }
    const char16_t lead = unit(text, at);
    if (lead < u'!' || lead > u'`' || lead == u'`') {
        return false;
    }
    for (qsizetype i = at + 1; i < end; ++i) {
        const char16_t c = unit(text, i);
        if (c < u' ' || c > u'`') {
            return false;
        }
    }
    return true;
}

// "begin", a blank, three or four octal digits, a blank and a name, from at to end (CR
// excluded). Sets the name's place.
template <class View>
bool isBeginLine(View text, qsizetype at, qsizetype end, qsizetype* nameStart,
                 qsizetype* nameLength) {
    if (end > at && unit(text, end - 1) == u'\r') {
        --end;
    }
    static constexpr char16_t kBegin[] = u"begin ";
    // The shortest line is "begin 644 a", 11 characters. The check also keeps the loop below
    // inside the line.
    if (end - at < 6 + 3 + 2) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (unit(text, at + i) != kBegin[i]) {
            return false;
        }
    }
    qsizetype p = at + 6;
    const qsizetype digits = p;
    while (p < end && unit(text, p) >= u'0' && unit(text, p) <= u'7') {
        ++p;
    }
    if (p - digits < 3 || p - digits > 4 || p >= end || unit(text, p) != u' ') {
        return false;
    }
    ++p;
    // Four digits can use up the minimum length: "begin 0644 " has 11 characters but no name.
    if (p >= end) {
        return false;
    }
    *nameStart = p;
    *nameLength = end - p;
    return true;
}

// A begin line counts only when a data line follows, so a sentence such as "begin 100 things" is
// passed over. Offsets are in units of the given view. With no match the block is returned as
// constructed, and callers test for Begin below 0.
template <class View> UUBlock findBlock(View text, qsizetype from, bool findEnd = true) {
    UUBlock block;
    // Lines start at the text's start or after a LF.
    qsizetype at = qMax<qsizetype>(0, from);
    // A start inside a line moves on to the next one, so that "begin" in mid-line is not taken for
    // a line start. In "ab\ncd", 3 is kept, but 4 moves past the end and finds nothing.
    if (at > 0 && at <= text.size() && unit(text, at - 1) != u'\n') {
        at = lineEnd(text, at) + 1;
    }
    while (at < text.size()) {
        const qsizetype end = lineEnd(text, at);
        qsizetype nameStart = 0, nameLength = 0;
        if (end < text.size() && isBeginLine(text, at, end, &nameStart, &nameLength)) {
            const qsizetype next = end + 1;
            const qsizetype nextEnd = lineEnd(text, next);
            if (next < text.size() && isDataLine(text, next, nextEnd)) {
                block.Begin = at;
                block.NameStart = nameStart;
                block.NameLength = nameLength;
                block.DataStart = next;
                // The closing "end" line.
                for (qsizetype line = next; findEnd && line < text.size();) {
                    qsizetype le = lineEnd(text, line);
                    qsizetype content = le;
                    if (content > line && unit(text, content - 1) == u'\r') {
                        --content;
                    }
                    if (content - line == 3 && unit(text, line) == u'e' &&
                        unit(text, line + 1) == u'n' && unit(text, line + 2) == u'd') {
                        // End lies after the line feed, or at the text's size when the last line
                        // has none.
                        block.End = qMin(le + 1, text.size());
                        break;
                    }
                    line = le + 1;
                }
                return block;
            }
        }
        at = end + 1;
    }
    return block;
}

} // namespace

UUBlock FindUUBlock(QStringView text, qsizetype from) {
    return findBlock(text, from);
}

UUBlock FindUUBlock(QByteArrayView text, qsizetype from) {
    return findBlock(text, from);
}

// Leaves End unset and so spares the walk through the data, for callers that need only the start
// and the name.
UUBlock FindUUBlockStart(QByteArrayView text) {
    return findBlock(text, 0, false);
}

bool IsUUDataLine(QByteArrayView line) {
    return isDataLine(line, 0, line.size());
}

// position is set only when a block is found, and counts from 1: a block at the very start gives
// 1. An empty result can also mean a block whose name had nothing usable in it, with position set.
QString FindUUEncodedName(const QString& articleText, qint32& position) {
    const UUBlock block = FindUUBlock(QStringView(articleText));
    if (block.Begin < 0) {
        return {};
    }
    position = qint32(qMin<qsizetype>(block.Begin + 1, INT32_MAX));
    // A name written in UTF-8 is read so, before anything is taken out of it.
    QString name = BytesAsUtf8Text(articleText.mid(block.NameStart, block.NameLength));
    // Each quote is removed on its own, so an unpaired one goes too: "my file.jpg" in quotes
    // becomes my_file.jpg. SafeBaseName() comes last so that its checks apply to the name as
    // returned.
    if (name.startsWith(QLatin1Char('"'))) {
        name.remove(0, 1);
    }
    if (name.endsWith(QLatin1Char('"'))) {
        name.chop(1);
    }
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return SafeBaseName(name);
}

bool IsLeapYear(qint32 year) {
    // 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace WebPrepModule
