#include "EncodedWords.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

namespace UseNetModule {
namespace {

// Far beyond the 75 characters a word may have, but a bound: a text full of "=?" without
// an end is read once, not once per "=?".
constexpr qsizetype kMaxWordLength = 1024;

struct Segment {
    QString raw;       // the text as written
    bool word = false; // an encoded word that decodes
    QByteArray charset;
    QByteArray bytes;
};

bool IsLinearWhite(const QString& text) {
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool DecodeQ(QStringView text, QByteArray* out) {
    out->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7e || c.unicode() < 0x21)
            return false;
        if (c == u'_') {
            *out += ' ';
        } else if (c == u'=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            *out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            // A lone "=" is taken as it stands, as readers do.
            *out += char(c.unicode());
        }
    }
    return true;
}

bool DecodeB(QStringView text, QByteArray* out) {
    QByteArray b64 = text.toLatin1();
    for (const char c : std::as_const(b64)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!ok)
            return false;
    }
    // Padding left off by the encoder is put back.
    while (b64.endsWith('='))
        b64.chop(1);
    if (b64.size() % 4 == 1)
        return false;
    while (b64.size() % 4 != 0)
        b64 += '=';
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = std::move(*decoded);
    return true;
}

QStringDecoder DecoderFor(const QByteArray& charset) {
    const QByteArray name = charset.toLower();
    // Posters' software labels Windows-1252 text (curly quotes, the euro sign) as Latin-1 or
    // ASCII; read so, as browsers read such labels, where Qt knows that charset.
    const bool western = name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1" ||
                         name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968";
    if (western) {
        QStringDecoder windows("windows-1252");
        if (windows.isValid())
            return windows;
        return QStringDecoder(QStringDecoder::Latin1);
    }
    return QStringDecoder(charset.constData());
}

// The encoded word that starts at text[at] ("=?"); false when none does or it cannot be
// decoded. end is set past its "?=".
bool ParseWord(const QString& text, qsizetype at, qsizetype* end, Segment* word) {
    const qsizetype q1 = text.indexOf(u'?', at + 2);
    if (q1 < 0 || q1 == at + 2 || q1 - at > 80)
        return false;
    if (q1 + 2 >= text.size() || text[q1 + 2] != u'?')
        return false;
    const QChar encoding = text[q1 + 1].toUpper();
    if (encoding != u'B' && encoding != u'Q')
        return false;
    const qsizetype start = q1 + 3;
    // The encoded text holds no "?": the next one must be the word's end.
    const qsizetype close = text.indexOf(u'?', start);
    if (close < 0 || close + 1 >= text.size() || text[close + 1] != u'=' ||
        close - start > kMaxWordLength)
        return false;
    QStringView encoded = QStringView(text).sliced(start, close - start);
    for (const QChar c : encoded) {
        if (c.isSpace())
            return false;
    }
    QString charset = text.mid(at + 2, q1 - at - 2);
    const qsizetype star = charset.indexOf(u'*');
    if (star >= 0)
        charset.truncate(star);
    for (const QChar c : std::as_const(charset)) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'=' || c == u'"')
            return false;
    }
    if (charset.isEmpty())
        return false;
    word->charset = charset.toLatin1();
    if (!DecoderFor(word->charset).isValid())
        return false;
    const bool ok =
        encoding == u'B' ? DecodeB(encoded, &word->bytes) : DecodeQ(encoded, &word->bytes);
    if (!ok)
        return false;
    *end = close + 2;
    word->raw = text.mid(at, *end - at);
    word->word = true;
    return true;
}

QString Decode(const QByteArray& charset, const QByteArray& bytes) {
    QStringDecoder decoder = DecoderFor(charset);
    QString text = decoder.decode(bytes);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f ||
            (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            c = u' ';
    }
    return text;
}

} // namespace

QString DecodeHeaderWords(const QString& text) {
    if (!text.contains(QLatin1String("=?")))
        return text;
    QList<Segment> segments;
    auto literal = [&segments](const QString& piece) {
        if (piece.isEmpty())
            return;
        if (!segments.isEmpty() && !segments.last().word)
            segments.last().raw += piece;
        else {
            Segment s;
            s.raw = piece;
            segments.append(std::move(s));
        }
    };
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype at = text.indexOf(QLatin1String("=?"), pos);
        if (at < 0) {
            literal(text.mid(pos));
            break;
        }
        Segment word;
        qsizetype end = 0;
        if (ParseWord(text, at, &end, &word)) {
            literal(text.mid(pos, at - pos));
            segments.append(std::move(word));
            pos = end;
        } else {
            literal(text.mid(pos, at + 2 - pos));
            pos = at + 2;
        }
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        Segment& s = segments[i];
        if (!s.word) {
            // Blanks between two encoded words are no part of the text.
            const bool between =
                i > 0 && i + 1 < segments.size() && segments[i - 1].word && segments[i + 1].word;
            if (!(between && IsLinearWhite(s.raw)))
                out += s.raw;
            continue;
        }
        // The bytes of the words of one charset that follow, with only blanks between.
        QByteArray bytes = s.bytes;
        qsizetype j = i;
        for (;;) {
            qsizetype next = j + 1;
            if (next < segments.size() && !segments[next].word && IsLinearWhite(segments[next].raw))
                ++next;
            if (next >= segments.size() || !segments[next].word ||
                segments[next].charset.compare(s.charset, Qt::CaseInsensitive) != 0)
                break;
            bytes += segments[next].bytes;
            j = next;
        }
        out += Decode(s.charset, bytes);
        i = j;
    }
    return out;
}

} // namespace UseNetModule
