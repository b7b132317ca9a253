#include "mMail.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "WebPrepEncoding.h"
#include "mMailFiles.h"

namespace {

// Writes data to a temporary file beside target and renames it over target once it is all
// written; mode 0644 whatever an older file had. No sync to disk: a run writes many files.
bool WriteReplacing(const QString& target, const QByteArray& data, QString* error) {
    const QByteArray path = QFile::encodeName(target);
    QByteArray temp;
    const int fd = mMailFiles::OpenBeside(path, &temp);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* at = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        at += written;
        left -= written;
    }
    if (!ok)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    if (::close(fd) != 0 && ok) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    if (ok && std::rename(temp.constData(), path.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// base64 alphabet: 0..63; 0x40 for "="; 0x80 for everything else.
struct Base64Table {
    unsigned char v[256];
    constexpr Base64Table() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = 0x80;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
        v[static_cast<unsigned char>('=')] = 0x40;
    }
};
constexpr Base64Table kBase64;

// uuencode: " " to "`" stand for 0..63 ("`" for 0 as well); everything else is 0x80.
struct UUTable {
    unsigned char v[256];
    constexpr UUTable() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = (i >= 32 && i <= 96) ? static_cast<unsigned char>((i - 32) & 63) : 0x80;
    }
};
constexpr UUTable kUU;

// Hex digits: 0..15; everything else is 0xFF.
struct HexTable {
    unsigned char v[256];
    constexpr HexTable() : v() {
        for (int i = 0; i < 256; ++i)
            v[i] = 0xFF;
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<unsigned char>(10 + i);
            v['a' + i] = static_cast<unsigned char>(10 + i);
        }
    }
};
constexpr HexTable kHex;

} // namespace

mMail::mMail(QObject* parent) : QObject(parent) {}

QByteArray mMail::UUDecode(const QByteArray& text, ErrorCode* error) {
    // The block starts where the attachment name finder says it does: one rule for both.
    const WebPrepModule::UUBlock block = WebPrepModule::FindUUBlock(QByteArrayView(text));
    if (block.Begin < 0) {
        *error = NothingEncoded;
        return {};
    }
    const char* line = text.constData() + block.DataStart;
    const char* const end = text.constData() + text.size();
    QByteArray out;
    out.resize((end - line) / 4 * 3 + 64);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* start = o;
    bool ended = false;
    while (line < end) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', end - line));
        const char* le = nl ? nl : end;
        const char* next = nl ? nl + 1 : end;
        if (le > line && le[-1] == '\r')
            --le;
        const qsizetype len = le - line;
        if (len == 3 && std::memcmp(line, "end", 3) == 0) {
            ended = true;
            break;
        }
        const unsigned char lead = static_cast<unsigned char>(line[0]);
        // A uuencoded line: a length character, then four characters for every three bytes,
        // all of them from " " to "`". Anything else is text between the parts.
        if (len > 1 && lead > 32 && lead <= 96) {
            const int n = (lead - 32) & 63;
            const qsizetype chars = len - 1;
            const qsizetype full = (n + 2) / 3 * 4;
            // A line shorter than its length says lost trailing blanks in transit: the
            // missing characters stand for zero bits.
            if (chars <= full + 2) {
                // A padded line gives more than its characters: room for it first.
                const qsizetype used = o - start;
                if (out.size() - used < n + 3) {
                    out.resize(qMax<qsizetype>(out.size() * 2, used + n + 3));
                    start = reinterpret_cast<unsigned char*>(out.data());
                    o = start + used;
                }
                const unsigned char* s = reinterpret_cast<const unsigned char*>(line + 1);
                unsigned bad = 0;
                unsigned char* w = o;
                // Whole groups of four inside the line, then the last one, whose trailing
                // blanks may have been stripped in transit (they stand for zero bits).
                const int whole = static_cast<int>(qMin<qsizetype>(n / 3, chars / 4));
                for (int g = 0; g < whole; ++g, s += 4, w += 3) {
                    const unsigned a = kUU.v[s[0]], b = kUU.v[s[1]], c = kUU.v[s[2]],
                                   d = kUU.v[s[3]];
                    bad |= a | b | c | d;
                    const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
                    w[0] = static_cast<unsigned char>(v >> 16);
                    w[1] = static_cast<unsigned char>(v >> 8);
                    w[2] = static_cast<unsigned char>(v);
                }
                int left = n - whole * 3;
                qsizetype at = whole * 4;
                while (left > 0) {
                    unsigned c[4];
                    for (int k = 0; k < 4; ++k) {
                        c[k] = at + k < chars ? kUU.v[line[1 + at + k] & 0xff] : 0u;
                        bad |= c[k];
                    }
                    at += 4;
                    const unsigned v = (c[0] << 18) | (c[1] << 12) | (c[2] << 6) | c[3];
                    w[0] = static_cast<unsigned char>(v >> 16);
                    w[1] = static_cast<unsigned char>(v >> 8);
                    w[2] = static_cast<unsigned char>(v);
                    const int take = left < 3 ? left : 3;
                    w += take;
                    left -= take;
                }
                bad &= 0x80;
                if (!bad) // every character from " " to "`"
                    o = w;
            }
        }
        line = next;
    }
    out.truncate(o - start);
    // A block none of whose lines decoded (every one of a wrong length) holds nothing.
    *error = out.isEmpty() ? NothingEncoded : ended ? NoError : MissingEnd;
    return out;
}

QByteArray mMail::Base64Decode(const QByteArray& text, ErrorCode* error) {
    QByteArray out;
    out.resize(text.size() / 4 * 3 + 3);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.constData());
    const unsigned char* const e = s + text.size();
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* const start = o;
    unsigned acc = 0;
    int k = 0;
    bool any = false;
    while (s < e) {
        // Four characters of the alphabet in a row: the common case, three bytes at once.
        if (k == 0) {
            while (e - s >= 4) {
                const unsigned a = kBase64.v[s[0]], b = kBase64.v[s[1]], c = kBase64.v[s[2]],
                               d = kBase64.v[s[3]];
                if ((a | b | c | d) & 0xC0)
                    break;
                const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                s += 4;
                any = true;
            }
            if (s >= e)
                break;
        }
        const unsigned v = kBase64.v[*s++];
        if (v & 0x80)
            continue; // junk: line breaks, blanks, anything outside the alphabet
        if (v & 0x40)
            break; // "=": the end of the data
        any = true;
        acc = (acc << 6) | v;
        if (++k == 4) {
            o[0] = static_cast<unsigned char>(acc >> 16);
            o[1] = static_cast<unsigned char>(acc >> 8);
            o[2] = static_cast<unsigned char>(acc);
            o += 3;
            acc = 0;
            k = 0;
        }
    }
    // A last group of two or three characters holds one or two bytes.
    if (k == 2) {
        *o++ = static_cast<unsigned char>(acc >> 4);
    } else if (k == 3) {
        *o++ = static_cast<unsigned char>(acc >> 10);
        *o++ = static_cast<unsigned char>(acc >> 2);
    }
    out.truncate(o - start);
    *error = any || text.trimmed().isEmpty() ? NoError : NothingEncoded;
    return out;
}

QByteArray mMail::QuotedPrintableDecode(const QByteArray& text) {
    QByteArray out;
    out.resize(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.constData());
    const unsigned char* const e = s + text.size();
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* const start = o;
    while (s < e) {
        // Eight bytes without "=" are copied at once.
        if (e - s >= 8) {
            std::uint64_t v;
            std::memcpy(&v, s, 8);
            const std::uint64_t x = v ^ 0x3D3D3D3D3D3D3D3DULL;
            if (!((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL)) {
                std::memcpy(o, &v, 8);
                o += 8;
                s += 8;
                continue;
            }
        }
        const unsigned char c = *s;
        if (c != '=') {
            *o++ = c;
            ++s;
            continue;
        }
        if (e - s >= 3) {
            const unsigned hi = kHex.v[s[1]];
            const unsigned lo = kHex.v[s[2]];
            if ((hi | lo) != 0xFF && hi < 16 && lo < 16) {
                *o++ = static_cast<unsigned char>(hi << 4 | lo);
                s += 3;
                continue;
            }
        }
        // "=" and blanks up to the line end: a soft line break.
        const unsigned char* p = s + 1;
        while (p < e && (*p == ' ' || *p == '\t'))
            ++p;
        if (p < e && *p == '\r' && p + 1 < e && p[1] == '\n') {
            s = p + 2;
        } else if (p < e && *p == '\n') {
            s = p + 1;
        } else if (p == e) {
            s = e;
        } else {
            *o++ = '='; // not an escape: kept as it stands
            ++s;
        }
    }
    out.truncate(o - start);
    return out;
}

void mMail::Decode() {
    const QString yenc = encoding_.trimmed().toLower();
    if (yenc == u"x-yenc" || yenc == u"yenc") {
        // From file to file, never whole in memory; a post that fails a check keeps no file.
        QString name, message;
        const ErrorCode code = YEncDecodeFile(inputFile_, outputFile_, &name, &message);
        if (code != NoError) {
            emit AsyncError(code, message);
            return;
        }
        const qint64 size = QFileInfo(inputFile_).size();
        emit Progress(size, size);
        return;
    }
    QFile in(inputFile_);
    if (!in.open(QIODevice::ReadOnly)) {
        emit AsyncError(
            CannotReadInput,
            QStringLiteral("The file %1 cannot be read: %2").arg(inputFile_, in.errorString()));
        return;
    }
    const QByteArray data = in.readAll();
    in.close();
    const QString encoding = encoding_.trimmed().toLower();
    ErrorCode code = NoError;
    QByteArray out;
    if (encoding == u"x-uuencode" || encoding == u"uuencode" || encoding == u"x-uue") {
        out = UUDecode(data, &code);
    } else if (encoding == u"base64") {
        out = Base64Decode(data, &code);
    } else if (encoding == u"quoted-printable") {
        out = QuotedPrintableDecode(data);

    } else if (encoding.isEmpty() || encoding == u"7bit" || encoding == u"8bit" ||
               encoding == u"binary") {
        out = data;
    } else {
        emit AsyncError(UnknownEncoding,
                        QStringLiteral("The encoding \"%1\" is not known.").arg(encoding_));
        return;
    }
    if (code == NothingEncoded) {
        emit AsyncError(code,
                        QStringLiteral("The file %1 holds no %2 data.").arg(inputFile_, encoding));
        return;
    }
    QString error;
    if (!WriteReplacing(outputFile_, out, &error)) {
        emit AsyncError(
            CannotWriteOutput,
            QStringLiteral("The file %1 cannot be written: %2").arg(outputFile_, error));
        return;
    }
    if (code == MissingEnd) {
        emit AsyncError(code, QStringLiteral("The uuencoded data in %1 has no end line; what was "
                                             "decoded is kept.")
                                  .arg(inputFile_));
    }
    emit Progress(data.size(), data.size());
}
