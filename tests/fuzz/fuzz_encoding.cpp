// The encodings and the safe-name routine: a query text encodes to letters,
// digits, "+" and %-escapes that decode back to it; an attachment name from a
// uuencode begin line is one plain file name; a Content-Length is read as the
// field says or not at all.
#include "FuzzSupport.h"
#include "WebPrepEncoding.h"

using namespace WebPrepModule;

namespace {

// Spelt out as ASCII ranges because QChar::isLetterOrNumber would also accept letters such as "é",
// which must come out escaped.
bool isPlain(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Decodes the encoded text by hand and compares bytes: "a é" should give "a+%C3%A9", which decodes
// to "a+é" in UTF-8.
void checkQueryText(const QString& text) {
    const QString encoded = EncodeQueryText(text);
    QByteArray decoded;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c == QLatin1Char('%')) {
            FUZZ_CHECK(i + 2 < encoded.size(), encoded);
            bool ok = false;
            const int byte = encoded.mid(i + 1, 2).toInt(&ok, 16);
            // Escapes must use upper-case digits: "%2F" passes, "%2f" does not.
            FUZZ_CHECK(ok && encoded.mid(i + 1, 2) == encoded.mid(i + 1, 2).toUpper(), encoded);
            decoded.append(char(byte));
            // With the loop's own step this passes all three characters of the escape.
            i += 2;
        } else {
            FUZZ_CHECK(isPlain(c) || c == QLatin1Char('+'), encoded);
            decoded.append(char(c.unicode()));
        }
    }
    // A space and a "+" both come out as "+".
    QByteArray expected = text.toUtf8();
    expected.replace(' ', '+');
    FUZZ_CHECK(decoded == expected, encoded);
}

void checkSafeName(const QString& article) {
    qint32 position = -1;
    const QString name = FindUUEncodedName(article, position);
    FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), name);
    FUZZ_CHECK(!name.contains(QLatin1String("..")), name);
    FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."), name);
    for (const QChar c : name) {
        // The category test adds the controls 0x80 to 0x9F, which the two comparisons let through.
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control,
                   name);
    }
    // The limit counts UTF-8 bytes, not characters: 100 times "é" just fits.
    FUZZ_CHECK(name.toUtf8().size() <= 200, name);
    FUZZ_CHECK(name.isEmpty() || position >= 1, name);
}

void checkContentLength(const QString& header) {
    const qint64 length = GetContentLength(header);
    // A result of 0 is accepted for any header, so only a non-zero length has to be backed by the
    // field.
    if (length != 0) {
        const qsizetype field = header.indexOf(QLatin1String("content-length"), 0, Qt::CaseInsensitive);
        FUZZ_CHECK(field >= 0, header);
        const qsizetype lineFeed = header.indexOf(QLatin1Char('\n'), field);
        // Also fails when no line feed follows, as indexOf then gives -1.
        FUZZ_CHECK(lineFeed > field, header);
        bool ok = false;
        // 16 is the length of "Content-Length: ". For "Content-Length: 42\r\n" at 0 the line feed
        // is at 19, so three characters, "42\r", are cut out and trimmed.
        FUZZ_CHECK(header.mid(field + 16, lineFeed - field - 16).trimmed().toLongLong(&ok) == length && ok,
                   header);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString latin1 = FuzzSupport::Latin1(data, size);
    // Invalid sequences become U+FFFD here, so the round trip compares with the repaired text, not
    // the raw bytes.
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkQueryText(utf8);
    checkSafeName(utf8);
    // Puts the input where a begin line has its name, so that inputs without such a line test the
    // name too.
    checkSafeName(QStringLiteral("begin 644 ") + utf8 + QStringLiteral("\r\n"));
    checkContentLength(latin1);
    return 0;
}
