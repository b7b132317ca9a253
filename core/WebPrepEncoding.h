#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace WebPrepModule {

// A keyword for the query string of a search request: letters and digits stay, a space
// becomes "+", "+" stays, every other byte of the text's UTF-8 form becomes "%" and two
// upper-case hex digits. The empty text gives the empty text.
QString EncodeQueryText(const QString& text);

// "Thu, 05 Mar 1998 " followed by timeText, with English day and month names whatever the
// locale. The date's own time of day is not used. An invalid date gives "".
QString FormatHTTPDate(const QDate& date, const QString& timeText);
QString FormatHTTPDate(const QDateTime& date, const QString& timeText);

// The value of the Content-Length field of a response header, 0 when the field, the line feed
// that ends it or a number is missing.
qint64 GetContentLength(const QString& headerText);

// The file name of the first uuencode "begin <mode> <name>" line of an article, reduced to a
// safe base name (no folder part, no "..", no control characters, bounded length, blanks made
// "_"). On a qualifying line position is set to the 1-based position of its "begin"; the name
// may still be "" (no line feed after it, or nothing left of it). When no line qualifies the
// result is "" and position is left as it was.
QString FindUUEncodedName(const QString& articleText, qint32& position);

// A name from an article (an attachment's) as a plain file name for the attachments folder: its
// encoded words decoded (DecodeHeaderWords), then the text after its last "/" or "\", without
// control or format characters, with every ".." made
// "." and at most 200 UTF-8 bytes (a short extension kept). "" when nothing is left.
QString SafeBaseName(const QString& name);

// The Gregorian rule: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(qint32 year);

} // namespace WebPrepModule
