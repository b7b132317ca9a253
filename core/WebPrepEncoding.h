#pragma once

#include <QDate>
#include <QDateTime>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace WebPrepModule {

// A keyword for the query string of a search request: letters and digits stay, a space
// becomes "+", "+" stays, every other byte of the text's UTF-8 form becomes "%" and two
// upper-case hex digits. The empty text gives the empty text.
QString EncodeQueryText(const QString& text);

// "Thu, 05 Mar 1998 " followed by timeText, with English day and month names whatever the
// locale. The date's own time of day is not used. An invalid date gives "".
QString FormatHTTPDate(const QDate& date, const QString& timeText);
QString FormatHTTPDate(const QDateTime& date, const QString& timeText);

// The date of a news or mail Date header, as the news client, the news run and the reader all
// read it: RFC 5322 with or without the weekday and seconds, a numeric zone or one of the
// names servers still write (GMT, UT, UTC, Z and the North American EST, EDT, CST, CDT, MST,
// MDT, PST, PDT), a trailing comment such as "(EST)" ignored. An invalid QDateTime when it
// does not read.
QDateTime ParseArticleDate(const QString& text);

// The value of the Content-Length field of a response header, 0 when the field, the line feed
// that ends it or a number is missing.
qint64 GetContentLength(const QString& headerText);

// Where a uuencoded block stands in a text. A block starts only at a line "begin MODE NAME"
// (at the start of a line, "begin" in small letters, one blank, a mode of three or four octal
// digits, one blank, a name that is not empty) that is followed by a line that can be
// uuencoded data: a length character from "!" to "`", then only characters from " " to "`".
// The finder of attachment names and the decoder both use this one rule, so text that merely
// mentions "begin" is never taken for an attachment.
struct UUBlock {
    qsizetype Begin = -1;     // 0-based offset of "begin"; -1 when there is no block
    qsizetype NameStart = 0;  // the name on the begin line, without the line's CR
    qsizetype NameLength = 0;
    qsizetype DataStart = 0;  // the first data line
    // Just past the line "end" that closes the block (its line break included); -1 when
    // there is none.
    qsizetype End = -1;
};
UUBlock FindUUBlock(QStringView text, qsizetype from = 0);
UUBlock FindUUBlock(QByteArrayView text, qsizetype from = 0);
// The same without the search for the "end" line (End stays -1), for a decoder that reads
// the data lines up to it anyway.
UUBlock FindUUBlockStart(QByteArrayView text);
// A line (without its line break, a trailing CR allowed) that can be a line of uuencoded data.
bool IsUUDataLine(QByteArrayView line);

// The file name of the first uuencoded block of an article (FindUUBlock), quotes at either end
// removed, blanks made "_", reduced to a safe base name (no folder part, no "..", no control
// characters, bounded length). position is set to the 1-based position of its "begin"; the
// name may still be "" when nothing is left of it. Without a block the result is "" and
// position is left as it was.
QString FindUUEncodedName(const QString& articleText, qint32& position);

// Text read one character per byte (as article texts are) whose bytes are valid UTF-8, read as
// UTF-8; any other text as it is.
QString BytesAsUtf8Text(const QString& text);

// A name from an article (an attachment's) as a plain file name for the attachments folder: its
// encoded words decoded (DecodeHeaderWords), then the text after its last "/" or "\", without
// control or format characters, with every ".." made
// "." and at most 200 UTF-8 bytes (a short extension kept). "" when nothing is left.
QString SafeBaseName(const QString& name);

// The Gregorian rule: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(qint32 year);

} // namespace WebPrepModule
