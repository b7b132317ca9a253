#include "mMail.h"

#include <QFile>
#include <QFileInfo>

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
#include "mMailSimd.h"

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

#if defined(__x86_64__)
// Whole groups of uuencoded characters, sixteen characters (twelve bytes) at a time: blocks
// of them at s, decoded at w, which takes four bytes more than they give. 0x80 when one of
// the characters is not from " " to "`".
__attribute__((target("ssse3"))) unsigned UUBlocks(const unsigned char* s, int blocks,
                                                   unsigned char* w) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i most = _mm_set1_epi8(64);
    const __m128i six = _mm_set1_epi8(63);
    // Each group's four values to one 24-bit number, then its three bytes high to low.
    const __m128i pairs = _mm_set1_epi32(0x01400140);
    const __m128i quads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i bad = _mm_setzero_si128();
    for (int b = 0; b < blocks; ++b, s += 16, w += 12) {
        const __m128i x = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), blank);
        bad = _mm_or_si128(bad, _mm_xor_si128(_mm_min_epu8(x, most), x));
        const __m128i v = _mm_and_si128(x, six);
        const __m128i n = _mm_madd_epi16(_mm_maddubs_epi16(v, pairs), quads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(n, order));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) == 0xFFFF ? 0u : 0x80u;
}
#endif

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
    int g = 0;
#if defined(__x86_64__)
    if (whole >= 4 && mMailSimd::HasCompact()) {
        const int blocks = whole / 4;
        bad |= UUBlocks(s, blocks, w);
        g = blocks * 4;
        s += blocks * 16;
        w += blocks * 12;
    }
#endif
    for (; g < whole; ++g, s += 4, w += 3) {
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

// One step of quoted-printable at s: a byte, an "=XX" escape, a soft line break ("=", blanks,
// a line end) or a "=" that is none of these, kept as it stands.
inline void QpOne(const unsigned char*& s, const unsigned char* const e, unsigned char*& o) {
    const unsigned char c = *s;
    if (c != '=') {
        *o++ = c;
        ++s;
        return;
    }
    if (e - s >= 3) {
        const unsigned hi = kHex.v[s[1]];
        const unsigned lo = kHex.v[s[2]];
        if ((hi | lo) != 0xFF && hi < 16 && lo < 16) {
            *o++ = static_cast<unsigned char>(hi << 4 | lo);
            s += 3;
            return;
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

#if defined(__x86_64__)
// The hex digit each byte of x stands for (0 where it is none), and where x holds one.
__attribute__((target("avx2"))) inline __m256i HexDigits(__m256i x, __m256i* valid) {
    const __m256i digit = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
    const __m256i letter =
        _mm256_sub_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
    const __m256i isLetter =
        _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
    *valid = _mm256_or_si256(isDigit, isLetter);
    return _mm256_or_si256(_mm256_and_si256(isDigit, digit),
                           _mm256_and_si256(isLetter, _mm256_add_epi8(letter, _mm256_set1_epi8(10))));
}

__attribute__((target("avx2"))) inline unsigned Mask(__m256i v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }

bool HasQpCompact() {
    static const bool has = mMailSimd::HasCompact() && __builtin_cpu_supports("avx2");
    return has;
}

// Thirty-two characters at a time: each "=XX" becomes its byte and each soft line break ("="
// and CR LF, or LF) goes, squeezed out with a shuffle per sixteen. A block with any other "="
// (blanks before a soft line break, a "=" kept as it stands) goes the plain way. Stops 34
// bytes before e; s and o are advanced. o has room for e - s bytes.
__attribute__((target("avx2,popcnt"))) void QpCompact(const unsigned char*& s,
                                                      const unsigned char* const e,
                                                      unsigned char*& o) {
    const __m256i eq = _mm256_set1_epi8('=');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    // The characters the last block's escape or line break took past its end: dropped here.
    std::uint64_t carry = 0;
    while (e - s >= 34) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i isEq = _mm256_cmpeq_epi8(v0, eq);
        const unsigned eqm = Mask(isEq);
        if ((eqm | carry) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v0);
            s += 32;
            o += 32;
            continue;
        }
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
        const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2));
        __m256i valid1, valid2;
        const __m256i h1 = HexDigits(v1, &valid1);
        const __m256i h2 = HexDigits(v2, &valid2);
        const __m256i isEsc = _mm256_and_si256(isEq, _mm256_and_si256(valid1, valid2));
        const unsigned esc = Mask(isEsc);
        const unsigned crlf =
            eqm & Mask(_mm256_cmpeq_epi8(v1, cr)) & Mask(_mm256_cmpeq_epi8(v2, lf));
        const unsigned soft = eqm & Mask(_mm256_cmpeq_epi8(v1, lf));
        if (eqm & ~(esc | crlf | soft)) {
            // Rare: the carried characters skipped, the block the plain way.
            s += _mm_popcnt_u64(carry);
            carry = 0;
            const unsigned char* const stop = s + 32;
            while (s < stop)
                QpOne(s, e, o);
            continue;
        }
        // Escapes keep their "=" as the byte and drop their two digits; soft line breaks
        // drop all. What runs past the block is carried into the next one.
        const std::uint64_t drop = (std::uint64_t(esc | crlf) << 2) |
                                   (std::uint64_t(esc | crlf | soft) << 1) | crlf | soft | carry;
        carry = drop >> 32;
        // Digits are at most 15, so the 16-bit shift moves no bit into the next byte.
        const __m256i byte = _mm256_or_si256(
            _mm256_and_si256(_mm256_slli_epi16(h1, 4), _mm256_set1_epi8(static_cast<char>(0xF0))),
            h2);
        const __m256i d = _mm256_blendv_epi8(v0, byte, isEsc);
        o = mMailSimd::StoreKept(_mm256_castsi256_si128(d), unsigned(drop) & 0xFFFF, o);
        o = mMailSimd::StoreKept(_mm256_extracti128_si256(d, 1), unsigned(drop >> 16) & 0xFFFF, o);
        s += 32;
    }
    s += _mm_popcnt_u64(carry);
}
#endif

// Decodes quoted-printable from s to e at o, which has room for e - s bytes. A piece of a
// longer text must end at a line end, so that no escape or soft line break is cut.
unsigned char* QpSome(const unsigned char* s, const unsigned char* const e, unsigned char* o) {
#if defined(__x86_64__)
    if (HasQpCompact())
        QpCompact(s, e, o);
#endif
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
        QpOne(s, e, o);
    }
    return o;
}

} // namespace

mMail::mMail(QObject* parent) : QObject(parent) {}

QByteArray mMail::UUDecode(const QByteArray& text, ErrorCode* error) {
    // The block starts where the attachment name finder says it does: one rule for both.
    const WebPrepModule::UUBlock block = WebPrepModule::FindUUBlockStart(QByteArrayView(text));
    if (block.Begin < 0) {
        *error = NothingEncoded;
        return {};
    }
    const char* line = text.constData() + block.DataStart;
    const char* const end = text.constData() + text.size();
    QByteArray out;
    out.resize((end - line) / 4 * 3 + 2 * kUULineRoom);
    mMailFiles::AdviseHugePages(out.data(), out.size());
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
    mMailFiles::AdviseHugePages(out.data(), out.size());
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
    mMailFiles::AdviseHugePages(out.data(), out.size());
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
        size_ = copy_.size();
        ok_ = true;
    }
    ~DecodeInput() { Close(); }
    // Lets go of the input (size() stays).
    void Close() {
        if (map_)
            ::munmap(map_, static_cast<size_t>(size_));
        map_ = nullptr;
        copy_.clear();
    }
    DecodeInput(const DecodeInput&) = delete;
    DecodeInput& operator=(const DecodeInput&) = delete;
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    const char* begin() const { return map_ ? static_cast<const char*>(map_) : copy_.constData(); }
    const char* end() const { return begin() + size(); }
    qint64 size() const { return size_; }

private:
    void* map_ = nullptr;
    qint64 size_ = 0;
    QByteArray copy_;
    QString error_;
    bool ok_ = false;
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
            WebPrepModule::FindUUBlockStart(QByteArrayView(s, e - s));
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
    mMailFiles::Output out(outputFile_);
    unsigned char* o = out.at();
    if (out.ok()) {
        if (kind == UU) {
            bool ended = false;
            const char* line = uuStart;
            while (line < e && out.ok()) {
                o = UULines(&line, e, o, out.limit(), &ended);
                o = out.Room(o, kUULineRoom);
            }
            if (out.ok() && out.written(o) == 0)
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
    // The input is done with: let go of it while the writers finish.
    in.Close();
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
