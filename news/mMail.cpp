#include "mMail.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The decode loops, shared by the decoders on byte buffers and the file decode, which runs
// them over a mapped input into one reused output buffer.
constexpr qsizetype kChunk = 1 << 20;
// A uuencoded line gives at most 63 bytes, 66 with the padding of its last group.
constexpr qsizetype kUULineRoom = 66;

// Decodes one uuencoded line (CR LF or LF stripped) of len characters at o; returns the end
// of what it wrote (o when the line is not uuencoded). o has room for kUULineRoom bytes.
inline unsigned char* UULine(const char* line, qsizetype len, unsigned char* o) {
    const unsigned char lead = len > 0 ? static_cast<unsigned char>(line[0]) : 0;
    // A uuencoded line: a length character, then four characters for every three bytes,
    // all of them from " " to "`". Anything else is text between the parts. A length
    // character alone is a line of zero bytes whose blanks were all stripped in transit;
    // "`" or " " alone (length 0) is the empty last line and gives nothing.
    if (lead <= 32 || lead > 96)
        return o;
    const int n = (lead - 32) & 63;
    const qsizetype chars = len - 1;
    const qsizetype full = (n + 2) / 3 * 4;
    // A line shorter than its length says lost trailing blanks in transit: the
    // missing characters stand for zero bits.
    if (chars > full + 2)
        return o;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(line + 1);
    unsigned bad = 0;
    unsigned char* w = o;
    // Whole groups of four inside the line, then the last one, whose trailing
    // blanks may have been stripped in transit (they stand for zero bits).
    const int whole = static_cast<int>(qMin<qsizetype>(n / 3, chars / 4));
    for (int g = 0; g < whole; ++g, s += 4, w += 3) {
        const unsigned a = kUU.v[s[0]], b = kUU.v[s[1]], c = kUU.v[s[2]], d = kUU.v[s[3]];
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
    // Kept only when every character is from " " to "`".
    return (bad & 0x80) ? o : w;
}

// Decodes uuencoded lines from *line on, while o has room for a line below oEnd; stops after
// the "end" line (*ended) or at end. Returns the end of what it wrote; *line is where it
// stopped.
unsigned char* UULines(const char** line, const char* const end, unsigned char* o,
                       unsigned char* const oEnd, bool* ended) {
    const char* l = *line;
    while (l < end && oEnd - o >= kUULineRoom) {
        // The common line: as long as its length character says, then its line end; its
        // characters are all from " " to "`", so none of them is a line break.
        const unsigned char lead = static_cast<unsigned char>(l[0]);
        if (lead > 32 && lead <= 96) {
            const qsizetype full = (((lead - 32) & 63) + 2) / 3 * 4;
            const char* le = l + 1 + full;
            if (end - le >= 1 && (le[0] == '\n' || (le[0] == '\r' && end - le >= 2 && le[1] == '\n'))) {
                unsigned char* w = UULine(l, full + 1, o);
                if (w != o) {
                    o = w;
                    l = le + (le[0] == '\r' ? 2 : 1);
                    continue;
                }
            }
        }
        const char* nl = static_cast<const char*>(std::memchr(l, '\n', end - l));
        const char* le = nl ? nl : end;
        const char* next = nl ? nl + 1 : end;
        if (le > l && le[-1] == '\r')
            --le;
        const qsizetype len = le - l;
        if (len == 3 && std::memcmp(l, "end", 3) == 0) {
            *ended = true;
            l = end;
            break;
        }
        o = UULine(l, len, o);
        l = next;
    }
    *line = l;
    return o;
}

struct Base64State {
    unsigned acc = 0;
    int k = 0;
    bool any = false;
    bool ended = false; // "=" was seen: the rest is not data
};

// Decodes base64 from s to e at o, which has room for (e - s) / 4 * 3 + 3 bytes; the state
// carries a group begun in one call into the next. The last group is left to Base64Finish.
unsigned char* Base64Some(const unsigned char* s, const unsigned char* const e, unsigned char* o,
                          Base64State& st) {
    unsigned acc = st.acc;
    int k = st.k;
    bool any = st.any;
    while (s < e && !st.ended) {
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
        if (v & 0x40) {
            st.ended = true; // "=": the end of the data
            break;
        }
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
    st.acc = acc;
    st.k = k;
    st.any = any;
    return o;
}

// A last group of two or three characters holds one or two bytes.
unsigned char* Base64Finish(unsigned char* o, const Base64State& st) {
    if (st.k == 2) {
        *o++ = static_cast<unsigned char>(st.acc >> 4);
    } else if (st.k == 3) {
        *o++ = static_cast<unsigned char>(st.acc >> 10);
        *o++ = static_cast<unsigned char>(st.acc >> 2);
    }
    return o;
}

bool OnlyBlanks(const char* s, const char* e) {
    return QByteArrayView(s, e - s).trimmed().isEmpty();
}

// Decodes quoted-printable from s to e at o, which has room for e - s bytes. A piece of a
// longer text must end at a line end, so that no escape or soft line break is cut.
unsigned char* QpSome(const unsigned char* s, const unsigned char* const e, unsigned char* o) {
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
            // Bytes and "=XX" escapes mixed: without a branch on which one comes next, which
            // no predictor guesses in encoded binary.
            const unsigned char* const stop = e - 8;
            // The next position hangs on s[0] alone; the check of the hex digits is a
            // branch almost never taken, so it stays off that chain.
            while (s < stop) {
                const unsigned c = s[0];
                const unsigned hi = kHex.v[s[1]];
                const unsigned lo = kHex.v[s[2]];
                // Arithmetic on purpose: a compiler turns a condition into a jump.
                const unsigned eq = c == '=';
                if (eq & ((hi | lo) >> 4)) [[unlikely]]
                    break; // a soft line break or a lone "=": below
                const unsigned pick = 0u - eq;
                *o++ = static_cast<unsigned char>(((hi << 4 | lo) & pick) | (c & ~pick));
                s += 1 + 2 * eq;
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
    return o;
}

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
    out.resize((end - line) / 4 * 3 + 2 * kUULineRoom);
    qsizetype used = 0;
    bool ended = false;
    while (true) {
        unsigned char* start = reinterpret_cast<unsigned char*>(out.data());
        used = UULines(&line, end, start + used, start + out.size(), &ended) - start;
        if (line >= end)
            break;
        // Padded lines gave more than their characters: more room.
        out.resize(out.size() * 2);
    }
    out.truncate(used);
    // A block none of whose lines decoded (every one of a wrong length) holds nothing.
    *error = out.isEmpty() ? NothingEncoded : ended ? NoError : MissingEnd;
    return out;
}

QByteArray mMail::Base64Decode(const QByteArray& text, ErrorCode* error) {
    QByteArray out;
    out.resize(text.size() / 4 * 3 + 3);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.constData());
    unsigned char* const start = reinterpret_cast<unsigned char*>(out.data());
    Base64State st;
    unsigned char* o = Base64Some(s, s + text.size(), start, st);
    o = Base64Finish(o, st);
    out.truncate(o - start);
    *error = st.any || OnlyBlanks(text.constData(), text.constData() + text.size())
                 ? NoError
                 : NothingEncoded;
    return out;
}

QByteArray mMail::QuotedPrintableDecode(const QByteArray& text) {
    QByteArray out;
    out.resize(text.size());
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.constData());
    unsigned char* const start = reinterpret_cast<unsigned char*>(out.data());
    out.truncate(QpSome(s, s + text.size(), start) - start);
    return out;
}


namespace {

// The input of the file decode, mapped for reading (read whole where it cannot be mapped).
class DecodeInput {
public:
    explicit DecodeInput(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                             MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (m != MAP_FAILED) {
                map_ = m;
                size_ = st.st_size;
                ::close(fd);
                ok_ = true;
                return;
            }
        }
        ::close(fd);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            error_ = in.errorString();
            return;
        }
        copy_ = in.readAll();
        ok_ = true;
    }
    ~DecodeInput() {
        if (map_)
            ::munmap(map_, static_cast<size_t>(size_));
    }
    DecodeInput(const DecodeInput&) = delete;
    DecodeInput& operator=(const DecodeInput&) = delete;
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    const char* begin() const { return map_ ? static_cast<const char*>(map_) : copy_.constData(); }
    const char* end() const { return begin() + size(); }
    qint64 size() const { return map_ ? size_ : copy_.size(); }

private:
    void* map_ = nullptr;
    qint64 size_ = 0;
    QByteArray copy_;
    QString error_;
    bool ok_ = false;
};

// The output of the file decode: a temporary beside the target, written from one buffer of
// kChunk bytes, renamed over the target by Finish(); dropped if Finish() is not reached.
class DecodeOutput {
public:
    explicit DecodeOutput(const QString& target) : path_(QFile::encodeName(target)) {
        const qsizetype slash = path_.lastIndexOf('/');
        const QByteArray stem =
            path_.left(slash + 1) + '.' + path_.mid(slash + 1) + ".part";
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            temp_ = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            Fail(errno);
            return;
        }
        ::fchmod(fd_, 0644);
        buffer_.resize(static_cast<size_t>(kChunk));
        at_ = buffer_.data();
    }
    ~DecodeOutput() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!done_ && !temp_.isEmpty())
            ::unlink(temp_.constData());
    }
    DecodeOutput(const DecodeOutput&) = delete;
    DecodeOutput& operator=(const DecodeOutput&) = delete;
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    qint64 written() const { return written_ + (at_ - buffer_.data()); }
    unsigned char* at() const { return at_; }
    unsigned char* limit() { return buffer_.data() + buffer_.size(); }
    // Where decoding goes on with room for at least room bytes.
    unsigned char* Room(unsigned char* at, qsizetype room) {
        at_ = at;
        if (limit() - at_ < room)
            Flush();
        return at_;
    }
    void Flush() {
        const unsigned char* d = buffer_.data();
        qsizetype n = at_ - d;
        while (ok() && n > 0) {
            const ssize_t w = ::write(fd_, d, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                Fail(w < 0 ? errno : ENOSPC);
                break;
            }
            d += w;
            n -= w;
            written_ += w;
        }
        at_ = buffer_.data();
    }
    bool Finish(unsigned char* at) {
        at_ = at;
        Flush();
        if (fd_ >= 0 && ::close(fd_) != 0 && ok())
            Fail(errno);
        fd_ = -1;
        if (ok() && std::rename(temp_.constData(), path_.constData()) != 0)
            Fail(errno);
        done_ = ok();
        return done_;
    }

private:
    void Fail(int code) {
        if (error_.isEmpty())
            error_ = QString::fromLocal8Bit(std::strerror(code));
    }
    QByteArray path_;
    QByteArray temp_;
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    unsigned char* at_ = nullptr;
    qint64 written_ = 0;
    QString error_;
    bool done_ = false;
};

// The end of the last whole line in [s, s + most), or s + most when it holds no line end.
const char* PieceEnd(const char* s, const char* e, qsizetype most) {
    if (e - s <= most)
        return e;
    const char* stop = s + most;
    const void* nl = ::memrchr(s, '\n', static_cast<size_t>(stop - s));
    return nl ? static_cast<const char*>(nl) + 1 : stop;
}

} // namespace

void mMail::Decode() {
    failedCheck_.clear();
    const QString yenc = encoding_.trimmed().toLower();
    if (yenc == u"x-yenc" || yenc == u"yenc") {
        // From file to file, never whole in memory; a post that fails a check keeps no file.
        QString name, message;
        const ErrorCode code =
            YEncDecodeFile(inputFile_, outputFile_, &name, &message, &failedCheck_);
        if (code != NoError) {
            emit AsyncError(code, message);
            return;
        }
        const qint64 size = QFileInfo(inputFile_).size();
        emit Progress(size, size);
        return;
    }
    const QString encoding = encoding_.trimmed().toLower();
    enum { UU, Base64, Qp, Copy } kind;
    if (encoding == u"x-uuencode" || encoding == u"uuencode" || encoding == u"x-uue") {
        kind = UU;
    } else if (encoding == u"base64") {
        kind = Base64;
    } else if (encoding == u"quoted-printable") {
        kind = Qp;
    } else if (encoding.isEmpty() || encoding == u"7bit" || encoding == u"8bit" ||
               encoding == u"binary") {
        kind = Copy;
    } else {
        DecodeInput in(inputFile_);
        if (!in.ok()) {
            emit AsyncError(CannotReadInput, QStringLiteral("The file %1 cannot be read: %2")
                                                 .arg(inputFile_, in.error()));
            return;
        }
        emit AsyncError(UnknownEncoding,
                        QStringLiteral("The encoding \"%1\" is not known.").arg(encoding_));
        return;
    }
    DecodeInput in(inputFile_);
    if (!in.ok()) {
        emit AsyncError(
            CannotReadInput,
            QStringLiteral("The file %1 cannot be read: %2").arg(inputFile_, in.error()));
        return;
    }
    const auto nothing = [&] {
        emit AsyncError(NothingEncoded,
                        QStringLiteral("The file %1 holds no %2 data.").arg(inputFile_, encoding));
    };
    const char* s = in.begin();
    const char* const e = in.end();
    ErrorCode code = NoError;
    // A uuencoded file without a block, or base64 without one character of its alphabet,
    // writes nothing: found before the output is opened where it can be.
    const char* uuStart = nullptr;
    if (kind == UU) {
        const WebPrepModule::UUBlock block =
            WebPrepModule::FindUUBlock(QByteArrayView(s, e - s));
        if (block.Begin < 0) {
            nothing();
            return;
        }
        uuStart = s + block.DataStart;
    }
    if (kind == Copy) {
        // As it stands: one write straight from the mapped input.
        QString error;
        if (!WriteReplacing(outputFile_, QByteArray::fromRawData(s, e - s), &error)) {
            emit AsyncError(
                CannotWriteOutput,
                QStringLiteral("The file %1 cannot be written: %2").arg(outputFile_, error));
            return;
        }
        emit Progress(in.size(), in.size());
        return;
    }
    DecodeOutput out(outputFile_);
    unsigned char* o = out.at();
    if (out.ok()) {
        if (kind == UU) {
            bool ended = false;
            const char* line = uuStart;
            while (line < e && out.ok()) {
                o = UULines(&line, e, o, out.limit(), &ended);
                o = out.Room(o, kUULineRoom);
            }
            if (out.ok() && out.written() + (o - out.at()) == 0)
                code = NothingEncoded;
            else if (!ended)
                code = MissingEnd;
        } else if (kind == Base64) {
            Base64State st;
            constexpr qsizetype piece = (kChunk - 3) / 3 * 4;
            while (s < e && !st.ended && out.ok()) {
                const char* pe = e - s > piece ? s + piece : e;
                o = Base64Some(reinterpret_cast<const unsigned char*>(s),
                               reinterpret_cast<const unsigned char*>(pe), o, st);
                s = pe;
                o = out.Room(o, kChunk);
            }
            o = Base64Finish(o, st);
            if (!st.any && !OnlyBlanks(in.begin(), e))
                code = NothingEncoded;
        } else if (kind == Qp) {
            while (s < e && out.ok()) {
                const char* pe = PieceEnd(s, e, kChunk);
                o = QpSome(reinterpret_cast<const unsigned char*>(s),
                           reinterpret_cast<const unsigned char*>(pe), o);
                s = pe;
                o = out.Room(o, kChunk);
            }
        }
    }
    if (code == NothingEncoded) {
        nothing();
        return; // the temporary goes with out
    }
    if (!out.ok() || !out.Finish(o)) {
        emit AsyncError(
            CannotWriteOutput,
            QStringLiteral("The file %1 cannot be written: %2").arg(outputFile_, out.error()));
        return;
    }
    if (code == MissingEnd) {
        emit AsyncError(code, QStringLiteral("The uuencoded data in %1 has no end line; what was "
                                             "decoded is kept.")
                                  .arg(inputFile_));
    }
    emit Progress(in.size(), in.size());
}
