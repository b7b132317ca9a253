// The news decoder: what an encoder of each encoding makes of any bytes
// decodes back to exactly those bytes, on the buffer and through a file
// decode; and a file decode of any text, in any encoding, leaves nothing but
// its output file in its folder (no temporary file, nothing beside or above).
// The input's first byte picks the encoders' variants (line length, line
// ends, the character for zero bits), the rest is the data.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "FuzzSupport.h"
#include "mMail.h"

namespace {

struct Variant {
    int lineBytes = 45;      // uuencode: bytes per line (1 to 45)
    int lineChars = 76;      // base64 and quoted-printable: characters per line
    bool crlf = true;        // CR LF or LF line ends
    bool graveForZero = true; // uuencode: "`" or " " for zero bits
    bool textAround = false; // text before the begin line and after the end line
};

Variant variantOf(uint8_t flags) {
    Variant v;
    static const int kLineBytes[4] = {45, 1, 7, 44};
    static const int kLineChars[4] = {76, 4, 17, 998};
    v.lineBytes = kLineBytes[flags & 3];
    v.lineChars = kLineChars[(flags >> 2) & 3];
    v.crlf = !(flags & 0x10);
    v.graveForZero = !(flags & 0x20);
    v.textAround = flags & 0x40;
    return v;
}

QByteArray lineEnd(const Variant& v) { return v.crlf ? "\r\n" : "\n"; }

char uuChar(unsigned bits, const Variant& v) {
    return bits == 0 && v.graveForZero ? '`' : char(32 + bits);
}

QByteArray uuencode(const QByteArray& data, const Variant& v) {
    const QByteArray eol = lineEnd(v);
    QByteArray out;
    if (v.textAround) {
        out += "Here it is:" + eol + eol;
    }
    out += "begin 644 data.bin" + eol;
    for (qsizetype at = 0; at < data.size(); at += v.lineBytes) {
        const QByteArray chunk = data.mid(at, v.lineBytes);
        out += char(32 + chunk.size());
        for (qsizetype i = 0; i < chunk.size(); i += 3) {
            const unsigned a = uchar(chunk[i]);
            const unsigned b = i + 1 < chunk.size() ? uchar(chunk[i + 1]) : 0;
            const unsigned c = i + 2 < chunk.size() ? uchar(chunk[i + 2]) : 0;
            out += uuChar(a >> 2, v);
            out += uuChar(((a & 3) << 4) | (b >> 4), v);
            out += uuChar(((b & 15) << 2) | (c >> 6), v);
            out += uuChar(c & 63, v);
        }
        out += eol;
    }
    out += uuChar(0, v) + eol + "end" + eol;
    if (v.textAround) {
        out += eol + "-- " + eol + "A signature" + eol;
    }
    return out;
}

// What a server or a newsreader on the way may do to a uuencoded text: the
// blanks at the end of its lines taken off.
QByteArray stripTrailingBlanks(const QByteArray& text) {
    QByteArray out;
    for (const QByteArray& line : text.split('\n')) {
        QByteArray l = line;
        const bool cr = l.endsWith('\r');
        if (cr) {
            l.chop(1);
        }
        while (l.endsWith(' ')) {
            l.chop(1);
        }
        out += l;
        if (cr) {
            out += '\r';
        }
        out += '\n';
    }
    out.chop(1);
    return out;
}

QByteArray base64(const QByteArray& data, const Variant& v) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype at = 0; at < b64.size(); at += v.lineChars) {
        out += b64.mid(at, v.lineChars) + lineEnd(v);
    }
    return out;
}

// Printable characters as they are, blanks too unless they end a line; the
// rest (line breaks of the data included) as "=XX"; "=" and a line end
// (a soft line break) once a line reaches its length.
QByteArray quotedPrintable(const QByteArray& data, const Variant& v) {
    const QByteArray eol = lineEnd(v);
    const int width = qMax(v.lineChars, 4);
    QByteArray out;
    int column = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const unsigned c = uchar(data[i]);
        const bool last = i + 1 == data.size();
        QByteArray piece;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
            piece = QByteArray(1, char(c));
        } else {
            piece = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        }
        // Leaves room for the "=" of a soft line break.
        if (column + piece.size() > width - 1) {
            out += "=" + eol;
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    }
    return out;
}

// Quoted-printable read one character at a time by the decoder's rules: "=XX" (hex digits of
// either case) is the byte, "=" with blanks up to a line end or the text's end is a soft line
// break, any other "=" stays as it is.
QByteArray plainQuotedPrintable(const QByteArray& t) {
    const auto hexDigit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    QByteArray out;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n;) {
        if (t[i] != '=') {
            out += t[i++];
            continue;
        }
        if (i + 2 < n && hexDigit(t[i + 1]) >= 0 && hexDigit(t[i + 2]) >= 0) {
            out += char(hexDigit(t[i + 1]) * 16 + hexDigit(t[i + 2]));
            i += 3;
            continue;
        }
        qsizetype p = i + 1;
        while (p < n && (t[p] == ' ' || t[p] == '\t'))
            ++p;
        if (p + 1 < n && t[p] == '\r' && t[p + 1] == '\n')
            i = p + 2;
        else if (p < n && t[p] == '\n')
            i = p + 1;
        else if (p == n)
            i = n;
        else
            out += t[i++];
    }
    return out;
}

// The bytes as text of the few characters quoted-printable gives a meaning, so that escapes,
// soft line breaks and "=" that is neither come thick, at every place.
QByteArray quotedPrintableAlphabet(const QByteArray& bytes) {
    static const char kAlphabet[] = "====0123456789abcdefABCDEF\r\n\r\n  \txG";
    QByteArray out;
    for (const char b : bytes)
        out += kAlphabet[uchar(b) % (sizeof kAlphabet - 1)];
    return out;
}

using Encoder = QByteArray (*)(const QByteArray&, const Variant&);
using Decoder = QByteArray (*)(const QByteArray&, mMail::ErrorCode*);

QByteArray decodeQuotedPrintable(const QByteArray& text, mMail::ErrorCode* error) {
    *error = mMail::NoError;
    return mMail::QuotedPrintableDecode(text);
}

struct Codec {
    const char* encoding; // the name mMail is given
    Encoder encode;
    Decoder decode;
};

// Every encoding the decoder reads, each with an encoder of its own here. A new
// encoding (yEnc) joins by a row with its encoder and mMail's decoder.
const Codec kCodecs[] = {
    {"x-uuencode", uuencode, mMail::UUDecode},
    {"base64", base64, mMail::Base64Decode},
    {"quoted-printable", quotedPrintable, decodeQuotedPrintable},
};

// The encodings a file decode is tried with on raw text, the unknown one included.
const char* const kEncodings[] = {"x-uuencode", "uuencode", "x-uue", "base64", "quoted-printable",
                                  "7bit", "binary", "", "x-unknown"};

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.left(600).toHex(' ')); }

struct FileDecode {
    bool written = false;
    QByteArray output;
    QList<qint16> errors;
};

// Decodes text through files in a fresh folder of its own inside the work
// folder and checks that the folder afterwards holds the input and at most
// the output, and that nothing else appeared in the work folder.
FileDecode decodeFile(const QString& work, const QByteArray& text, const char* encoding) {
    const QString folder = work + QStringLiteral("/job");
    const QString input = folder + QStringLiteral("/article.txt");
    const QString output = folder + QStringLiteral("/data.bin");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            FuzzSupport::Fail("the input file is written", input);
        }
    }
    mMail decoder;
    FileDecode result;
    QObject::connect(&decoder, &mMail::AsyncError,
                     [&](qint16 code, const QString&) { result.errors.append(code); });
    decoder.setInputFile(input);
    decoder.setOutputFile(output);
    decoder.setEncoding(QString::fromLatin1(encoding));
    decoder.setOptions(34);
    decoder.Decode();

    const QStringList files = FuzzSupport::FilesBelow(work);
    const QStringList alone{QStringLiteral("job/article.txt")};
    const QStringList both{QStringLiteral("job/article.txt"), QStringLiteral("job/data.bin")};
    FUZZ_CHECK(files == alone || files == both,
               QString::fromLatin1(encoding) + QStringLiteral(": ") + files.join(QLatin1Char(' ')));
    result.written = files == both;
    if (result.written) {
        QFile file(output);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly), output);
        result.output = file.readAll();
        FUZZ_CHECK((file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) == 0,
                   output);
    }
    QFile::remove(output);
    QFile::remove(input);
    // A decode that writes nothing says why.
    FUZZ_CHECK(result.written || !result.errors.isEmpty(), QString::fromLatin1(encoding));
    return result;
}

const QString& workFolder() {
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        // Gone when the run ends, with what a last decode left.
        std::atexit([] { delete dir; });
        return made;
    }();
    static const QString path = dir->path() + QStringLiteral("/work");
    QDir().mkpath(path + QStringLiteral("/job"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(false);
    if (size == 0) {
        return 0;
    }
    const Variant variant = variantOf(data[0]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString& work = workFolder();

    // The file decode, slower, for one encoding of each input.
    const Codec& throughFile = kCodecs[data[0] % std::size(kCodecs)];
    for (const Codec& codec : kCodecs) {
        const QByteArray encoded = codec.encode(bytes, variant);
        mMail::ErrorCode error = mMail::NoError;
        const QByteArray decoded = codec.decode(encoded, &error);
        const QString detail = QString::fromLatin1(codec.encoding) + QStringLiteral(" of ") +
                               hex(bytes) + QStringLiteral("\nencoded: ") +
                               QString::fromLatin1(encoded.left(2000));
        // An empty attachment is none: a uuencoded block without data holds nothing, so that
        // its article stays text.
        if (bytes.isEmpty() && qstrcmp(codec.encoding, "x-uuencode") == 0) {
            FUZZ_CHECK(decoded.isEmpty() && error == mMail::NothingEncoded, detail);
            continue;
        }
        FUZZ_CHECK(error == mMail::NoError, detail);
        FUZZ_CHECK(decoded == bytes, detail + QStringLiteral("\ndecoded: ") + hex(decoded));
        if (&codec == &throughFile) {
            const FileDecode file = decodeFile(work, encoded, codec.encoding);
            FUZZ_CHECK(file.written && file.errors.isEmpty(), detail);
            FUZZ_CHECK(file.output == bytes, detail + QStringLiteral("\nfile: ") + hex(file.output));
        }
    }

    // Blanks for zero bits stripped at line ends in transit: the short lines are
    // padded with the blanks they lost, a length character alone being a line
    // of zero bytes; the empty last line, stripped to nothing, still ends the data,
    // and a block without data still holds nothing. The file decode reads it alike.
    {
        Variant blanks = variant;
        blanks.graveForZero = false;
        const QByteArray stripped = stripTrailingBlanks(uuencode(bytes, blanks));
        mMail::ErrorCode error = mMail::NoError;
        const QByteArray decoded = mMail::UUDecode(stripped, &error);
        const QString detail = hex(bytes) + QStringLiteral("\nencoded: ") +
                               QString::fromLatin1(stripped.left(2000)) +
                               QStringLiteral("\ndecoded: ") + hex(decoded);
        const mMail::ErrorCode expected = bytes.isEmpty() ? mMail::NothingEncoded : mMail::NoError;
        FUZZ_CHECK(error == expected && decoded == bytes, detail);
        if (qstrcmp(throughFile.encoding, "x-uuencode") == 0) {
            const FileDecode file = decodeFile(work, stripped, "x-uuencode");
            FUZZ_CHECK(file.written == !bytes.isEmpty() && file.output == bytes &&
                           file.errors ==
                               (bytes.isEmpty() ? QList<qint16>{mMail::NothingEncoded}
                                                : QList<qint16>{}),
                       detail);
        }
    }

    // Quoted-printable of any text, and of text thick with its special characters, reads as
    // one character at a time reads it.
    for (const QByteArray& text : {bytes, quotedPrintableAlphabet(bytes)}) {
        const QByteArray decoded = mMail::QuotedPrintableDecode(text);
        const QByteArray plain = plainQuotedPrintable(text);
        FUZZ_CHECK(decoded == plain, QString::fromLatin1(text.left(2000)) +
                                         QStringLiteral("\ndecoded: ") + hex(decoded) +
                                         QStringLiteral("\nplain: ") + hex(plain));
    }

    // The bytes themselves as an article's text, in an encoding the input's
    // length picks: whatever a decode makes of them stays in its folder, and
    // the file decode gives what the buffer decode gives.
    const char* encoding = kEncodings[bytes.size() % std::size(kEncodings)];
    const FileDecode file = decodeFile(work, bytes, encoding);
    for (const Codec& codec : kCodecs) {
        mMail::ErrorCode error = mMail::NoError;
        const QByteArray decoded = codec.decode(bytes, &error);
        if (qstrcmp(codec.encoding, encoding) == 0 && file.written) {
            FUZZ_CHECK(decoded == file.output, hex(bytes));
        }
    }
    // The plain encodings write the text as it is; an unknown one writes nothing.
    for (const char* plain : {"7bit", "binary", ""}) {
        if (qstrcmp(plain, encoding) == 0) {
            FUZZ_CHECK(file.written && file.output == bytes && file.errors.isEmpty(), hex(bytes));
        }
    }
    if (qstrcmp(encoding, "x-unknown") == 0) {
        FUZZ_CHECK(!file.written && file.errors == QList<qint16>{mMail::UnknownEncoding},
                   hex(bytes));
    }
    return 0;
}
