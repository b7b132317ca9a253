// The MIME split: a multipart body built from parts gives back those parts,
// in order, each in the list its transfer encoding puts it in, with its
// header values and its text; the boundary named in the article's header is
// the one it was built with. The input, cut at NUL bytes, is the boundary and
// then three fields per part: its Content-Type, its transfer encoding and its
// text (an empty field writes no header line; the header names are written
// in a letter case the part's text picks).
#include "FuzzSupport.h"
#include "UseNetMIME.h"

using namespace UseNetModule;

namespace {

struct Part {
    QString type;
    QString encoding;
    QString text;
    bool attachment() const {
        return encoding.compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0;
    }
};

// A header line's value: no line break in it.
QString headerValue(const QByteArray& field) {
    QString value = QString::fromLatin1(field);
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

// Boundary characters (RFC 2046, less the blank), 1 to 70 of them, the first
// not a "-" (a delimiter would then start inside the dashes before it).
QString boundaryOf(const QByteArray& field) {
    static const QByteArray kAllowed =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'()+_,-./:=?";
    QString boundary;
    for (const char c : field) {
        if (kAllowed.contains(c) && !(boundary.isEmpty() && c == '-')) {
            boundary += QLatin1Char(c);
        }
    }
    boundary.truncate(70);
    return boundary.isEmpty() ? QStringLiteral("=_b") : boundary;
}

// The header name as written, in the letter case the seed picks (names are
// case-blind; a seed of 0 leaves the standard's spelling).
QString headerName(const char* name, uint seed) {
    QString written = QString::fromLatin1(name);
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (seed & (1u << (i % 32))) {
            written[i] = written[i].isUpper() ? written[i].toLower() : written[i].toUpper();
        }
    }
    return written;
}

QString shown(const QString& text) {
    QString s = text.left(300);
    s.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
    s.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString boundary = boundaryOf(fields.value(0));

    QList<Part> parts;
    for (qsizetype i = 1; i < fields.size() && parts.size() < 64; i += 3) {
        Part part;
        part.type = headerValue(fields.value(i));
        part.encoding = headerValue(fields.value(i + 1));
        part.text = QString::fromLatin1(fields.value(i + 2));
        // A part's text never holds its boundary: the first character of the
        // boundary is taken out.
        part.text.remove(boundary.at(0));
        parts.append(part);
    }

    QString body;
    QString description;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part& part = parts.at(i);
        const uint seed = qHash(part.text) ^ uint(i);
        body += QStringLiteral("--") + boundary + QStringLiteral("\r\n");
        if (!part.type.isEmpty()) {
            body += headerName("Content-Type", seed) + QStringLiteral(": ") + part.type +
                    QStringLiteral("\r\n");
        }
        if (!part.encoding.isEmpty()) {
            body += headerName("Content-Transfer-Encoding", seed >> 7) +
                    QStringLiteral(": ") + part.encoding + QStringLiteral("\r\n");
        }
        body += QStringLiteral("\r\n") + part.text + QStringLiteral("\r\n");
    }
    body += QStringLiteral("--") + boundary + QStringLiteral("--\r\n");
    const QString detail = QStringLiteral("boundary %1, body %2").arg(boundary, shown(body));

    const QString header = QStringLiteral("Subject: parts\r\nMIME-Version: 1.0\r\nContent-Type: "
                                          "multipart/mixed; boundary=\"%1\"\r\n\r\n")
                               .arg(boundary);
    FUZZ_CHECK(GetMIMEBoundary(header) == boundary, header);

    QStringList attachmentBodies, textBodies;
    QList<MIMEHeader> attachmentHeaders, textHeaders;
    SplitMIMEParts(body, boundary, attachmentBodies, textBodies, attachmentHeaders, textHeaders);
    FUZZ_CHECK(attachmentBodies.size() == attachmentHeaders.size(), detail);
    FUZZ_CHECK(textBodies.size() == textHeaders.size(), detail);

    // The parts come back in order; the text after the closing delimiter is one
    // more text part, empty here.
    qsizetype attachments = 0;
    qsizetype texts = 0;
    for (const Part& part : parts) {
        const QStringList& bodies = part.attachment() ? attachmentBodies : textBodies;
        const QList<MIMEHeader>& headers = part.attachment() ? attachmentHeaders : textHeaders;
        qsizetype& at = part.attachment() ? attachments : texts;
        FUZZ_CHECK(at < bodies.size(), detail);
        const QString expected = QStringLiteral("\r\n") + part.text + QStringLiteral("\r\n");
        FUZZ_CHECK(bodies.at(at) == expected,
                   detail + QStringLiteral("\ngot ") + shown(bodies.at(at)));
        FUZZ_CHECK(headers.at(at).ContentType == part.type,
                   detail + QStringLiteral("\ntype ") + headers.at(at).ContentType);
        FUZZ_CHECK(headers.at(at).ContentTransferEncoding == part.encoding,
                   detail + QStringLiteral("\nencoding ") + headers.at(at).ContentTransferEncoding);
        ++at;
    }
    FUZZ_CHECK(attachments == attachmentBodies.size(), detail);
    FUZZ_CHECK(texts + 1 == textBodies.size(), detail);
    FUZZ_CHECK(textBodies.last().isEmpty() && textHeaders.last().ContentType.isEmpty(), detail);
    return 0;
}
