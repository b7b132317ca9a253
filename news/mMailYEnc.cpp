// yEnc 1.3 for mMail: the decoder (on a buffer, and from file to file) and an encoder that
// writes what posting tools write.
#include "mMail.h"
#include "mMailFiles.h"
#include "mMailSimd.h"

#include <QFile>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Input decoded per step: small enough that its output is still in cache for the CRC.
constexpr qint64 kChunk = 128 * 1024;

// One part between its =ybegin and =yend lines, as its lines state it.
struct Section {
    QByteArray name;
    qint64 size = -1; // of the whole file
    int part = 0;     // 0: a single-part post
    int total = 0;    // =ybegin total=, 0 when not given
    qint64 begin = 1; // the part's bytes in the file, 1-based and inclusive
    qint64 end = 0;
    qint64 partSize = -1; // =yend size=
    bool hasPcrc = false;
    quint32 pcrc = 0;
    bool hasCrc = false;
    quint32 crc = 0;
    const char* data = nullptr; // the data lines, up to the line break before =yend
    const char* dataEnd = nullptr;
    quint32 computed = 0; // the CRC of what the part decoded to
};

// Where a check failed, for telling a person: a part, or the file as a whole.
struct Where {
    int part = 0; // 0: the file
    int total = 0;
    bool parts = false; // the file came in parts
};

Where PartOf(const Section& s) {
    return Where{s.part, s.total, s.part > 0};
}

// What failed, in words ("the CRC of part 2 of 3 did not match"); "" when code is no check.
QString CheckText(mMail::ErrorCode code, const Where& where) {
    QString what = where.parts ? QStringLiteral("the whole file") : QStringLiteral("the file");
    if (where.part > 0) {
        what = where.total > 0 ? QStringLiteral("part %1 of %2").arg(where.part).arg(where.total)
                               : QStringLiteral("part %1").arg(where.part);
    }
    switch (code) {
    case mMail::YEncBadCrc:
        return QStringLiteral("the CRC of %1 did not match").arg(what);
    case mMail::YEncBadSize:
        return QStringLiteral("%1 is not of the size it states").arg(what);
    case mMail::YEncMissingPart:
        return QStringLiteral("the parts do not make up the whole file");
    case mMail::MissingEnd:
        return where.part > 0 ? what + QStringLiteral(" has no end line")
                              : QStringLiteral("the data has no end line");
    default:
        return {};
    }
}

const char* LineEnd(const char* p, const char* e) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(e - p));
    return nl ? static_cast<const char*>(nl) : e;
}

// The next line at or after p that begins with key; nullptr when none does before e.
const char* FindLine(const char* text, const char* p, const char* e, const char* key,
                     size_t keyLength) {
    while (p < e) {
        const void* hit = ::memmem(p, static_cast<size_t>(e - p), key, keyLength);
        if (!hit)
            return nullptr;
        const char* at = static_cast<const char*>(hit);
        if (at == text || at[-1] == '\n')
            return at;
        p = at + 1;
    }
    return nullptr;
}

#if defined(__x86_64__)
// Where a line break is followed by any byte and a "y", 32 places from q on (q + 34 <= e).
__attribute__((target("avx2"))) inline unsigned BreakBeforeY(const char* q) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(a, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(c, _mm256_set1_epi8('y')))));
}

// The line start after such a break that holds "=y" (nullptr when none does before the last
// 34 bytes); *q is where the search stopped.
__attribute__((target("avx2"))) const char* NextYLineWide(const char** from, const char* e) {
    const char* q = *from;
    for (; e - q >= 34; q += 32) {
        unsigned hit = BreakBeforeY(q);
        while (hit) {
            const char* at = q + __builtin_ctz(hit) + 1;
            if (at[0] == '=')
                return at;
            hit &= hit - 1;
        }
    }
    *from = q;
    return nullptr;
}

bool HasWide() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The start of the next line at or after p (which starts one) that begins with "=y"; e when
// none does. Many places at a time: the data is full of "=", which a search for "=y" alone
// would stop at every few lines, and its lines are short, which a search line by line pays.
const char* NextYLine(const char* p, const char* e) {
    if (e - p >= 2 && p[0] == '=' && p[1] == 'y')
        return p;
    const char* q = p;
#if defined(__x86_64__)
    if (HasWide()) {
        if (const char* at = NextYLineWide(&q, e))
            return at;
    }
#endif
    for (; e - q >= 3; ++q) {
        if (q[0] == '\n' && q[1] == '=' && q[2] == 'y')
            return q + 1;
    }
    return e;
}

// The part's "=yend" line (followed by a blank, a line end or nothing), from the line that
// begins at p; nullptr when none comes, or a "=ybegin " line comes first (that part has
// lost its end). Only lines that begin with "=y" can be either.
const char* FindEndLine(const char* p, const char* e) {
    while ((p = NextYLine(p, e)) < e) {
        if (e - p >= 5 && std::memcmp(p, "=yend", 5) == 0 &&
            (p + 5 == e || p[5] == ' ' || p[5] == '\r' || p[5] == '\n' || p[5] == '\t'))
            return p;
        if (e - p >= 8 && std::memcmp(p, "=ybegin ", 8) == 0)
            return nullptr;
        const char* le = LineEnd(p, e);
        p = le < e ? le + 1 : e;
    }
    return nullptr;
}

bool Digits(QByteArrayView v, qint64* n) {
    if (v.isEmpty() || v.size() > 15)
        return false;
    qint64 x = 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return false;
        x = x * 10 + (c - '0');
    }
    *n = x;
    return true;
}

bool Hex32(QByteArrayView v, quint32* n) {
    if (v.startsWith("0x") || v.startsWith("0X"))
        v = v.sliced(2);
    if (v.isEmpty() || v.size() > 8)
        return false;
    quint32 x = 0;
    for (const char c : v) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        x = x << 4 | quint32(d);
    }
    *n = x;
    return true;
}

// A keyword line's parameters: "key=value" words; name= takes the rest of the line.
class Params {
public:
    explicit Params(QByteArrayView line) {
        while (line.endsWith('\r') || line.endsWith(' ') || line.endsWith('\t'))
            line.chop(1);
        qsizetype at = line.indexOf(" name=");
        if (at >= 0) {
            name_ = line.sliced(at + 6).trimmed();
            hasName_ = true;
            line = line.first(at);
        }
        words_ = line;
    }
    bool has(QByteArrayView key, QByteArrayView* value) const {
        qsizetype at = 0;
        while (at < words_.size()) {
            qsizetype end = words_.indexOf(' ', at);
            if (end < 0)
                end = words_.size();
            const QByteArrayView word = words_.sliced(at, end - at);
            if (word.size() > key.size() && word[key.size()] == '=' &&
                word.first(key.size()).compare(key, Qt::CaseInsensitive) == 0) {
                *value = word.sliced(key.size() + 1);
                return true;
            }
            at = end + 1;
        }
        return false;
    }
    bool number(QByteArrayView key, qint64* n) const {
        QByteArrayView v;
        return has(key, &v) && Digits(v, n);
    }
    bool hasName() const { return hasName_; }
    QByteArrayView name() const { return name_; }

private:
    QByteArrayView words_;
    QByteArrayView name_;
    bool hasName_ = false;
};

// Every part of the text, as its lines state them; NoError when there is at least one and
// each is whole (a =ybegin line with its size, a =ypart line for a part, a =yend line).
// *firstName is the name of the first =ybegin line.
mMail::ErrorCode FindSections(const char* text, const char* e, std::vector<Section>* out,
                              QByteArray* firstName, Where* where) {
    const char* p = text;
    while (const char* b = FindLine(text, p, e, "=ybegin ", 8)) {
        const char* le = LineEnd(b, e);
        Section s;
        const Params begin(QByteArrayView(b, le - b));
        s.name = begin.name().toByteArray();
        if (out->empty())
            *firstName = s.name;
        qint64 n = 0;
        if (!begin.number("size", &s.size))
            return mMail::YEncBadSize;
        if (begin.number("part", &n)) {
            if (n < 1 || n > 1000000)
                return mMail::YEncMissingPart;
            s.part = int(n);
            if (begin.number("total", &n) && n >= s.part && n <= 1000000)
                s.total = int(n);
        }
        const char* next = le < e ? le + 1 : e;
        if (s.part > 0) {
            if (e - next < 7 || std::memcmp(next, "=ypart ", 7) != 0)
                return mMail::YEncMissingPart;
            const char* pe = LineEnd(next, e);
            const Params range(QByteArrayView(next, pe - next));
            if (!range.number("begin", &s.begin) || !range.number("end", &s.end))
                return mMail::YEncMissingPart;
            next = pe < e ? pe + 1 : e;
        } else {
            s.begin = 1;
            s.end = s.size;
        }
        const char* y = FindEndLine(next, e);
        if (!y) {
            *where = PartOf(s);
            return mMail::MissingEnd;
        }
        s.data = next;
        s.dataEnd = y;
        const char* ye = LineEnd(y, e);
        const Params end(QByteArrayView(y, ye - y));
        end.number("size", &s.partSize);
        QByteArrayView v;
        s.hasPcrc = end.has("pcrc32", &v) && Hex32(v, &s.pcrc);
        s.hasCrc = end.has("crc32", &v) && Hex32(v, &s.crc);
        out->push_back(s);
        p = ye < e ? ye + 1 : e;
    }
    return out->empty() ? mMail::NothingEncoded : mMail::NoError;
}

// One special byte at s (a line end or an escape); false when it is a "=" that ends the
// input, which is left for the next call.
inline bool Special(const unsigned char*& s, const unsigned char* e, unsigned char*& o) {
    if (*s != '=') {
        ++s; // a line end
    } else if (s + 1 == e) {
        return false;
    } else if (s[1] == '\r' || s[1] == '\n') {
        ++s; // an escape of nothing: the "=" is dropped
    } else {
        *o++ = static_cast<unsigned char>(s[1] - 106);
        s += 2;
    }
    return true;
}

#if defined(__x86_64__)
using mMailSimd::HasCompact;

// Sixteen bytes at a time without a branch per line end or escape: the escaped bytes lose 64
// more, and "=", CR and LF are squeezed out with a shuffle. A block where an escape meets
// another "=" or a line end (no encoder writes that) goes the plain way, one special at a
// time. Stops before the last 16 bytes; s and o are advanced.
__attribute__((target("ssse3,popcnt"))) void
DecodeCompact(const unsigned char*& s, const unsigned char* e, unsigned char*& o) {
    const __m128i eq = _mm_set1_epi8('=');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i k42 = _mm_set1_epi8(42);
    const __m128i k64 = _mm_set1_epi8(64);
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    unsigned carry = 0; // the block before ended in "=": this one's first byte is escaped
    while (e - s >= 16 + 1) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const unsigned eqm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eq)));
        const unsigned crlf = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        const unsigned escaped = ((eqm << 1) | carry) & 0xFFFF;
        if (escaped & (eqm | crlf)) {
            // Rare: back to the start of the block, its "=" carried in handled the plain way.
            if (carry) {
                --s;
                carry = 0;
            }
            const unsigned char* stop = s + 16;
            while (s < stop) {
                const unsigned char c = *s;
                if (c != '=' && c != '\r' && c != '\n') {
                    *o++ = static_cast<unsigned char>(c - 42);
                    ++s;
                } else if (!Special(s, e, o)) {
                    return;
                }
            }
            continue;
        }
        carry = eqm >> 15;
        const __m128i selected = _mm_cmpeq_epi8(
            _mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(escaped)), spread),
                          bits),
            bits);
        const __m128i d = _mm_sub_epi8(v, _mm_add_epi8(k42, _mm_and_si128(selected, k64)));
        o = mMailSimd::StoreKept(d, eqm | crlf, o);
        s += 16;
    }
    if (carry) {
        // The "=" that ended the last block escapes the first byte left.
        --s;
    }
}

#endif

// Decodes [s, e) into o: CR and LF are skipped, "=" escapes the next byte (less 106), every
// other byte is less 42. o has room for e - s bytes. A "=" that is the last byte is left:
// *rest points at it (otherwise at e). Returns the end of the output.
unsigned char* DecodeRun(const unsigned char* s, const unsigned char* e, unsigned char* o,
                         const unsigned char** rest) {
#if defined(__x86_64__)
    if (HasCompact())
        DecodeCompact(s, e, o);
#endif
#if defined(__SSE2__)
    const __m128i eq = _mm_set1_epi8('=');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i k42 = _mm_set1_epi8(42);
    while (e - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, eq), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, lf));
        const int mask = _mm_movemask_epi8(special);
        // Sixteen at once; where a special byte stands, only those before it count. The
        // output never runs ahead of the input, so the store stays inside o's room.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_sub_epi8(v, k42));
        if (mask == 0) {
            s += 16;
            o += 16;
            continue;
        }
        const int n = __builtin_ctz(static_cast<unsigned>(mask));
        s += n;
        o += n;
        if (!Special(s, e, o))
            break;
    }
#endif
    while (s < e) {
        const unsigned char c = *s;
        if (c != '=' && c != '\r' && c != '\n') {
            *o++ = static_cast<unsigned char>(c - 42);
            ++s;
        } else if (!Special(s, e, o)) {
            break;
        }
    }
    *rest = s;
    return o;
}

#if defined(__x86_64__)
inline __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times x^n, less the polynomial (k's halves are the two n's), plus next.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// CRC-32 (zlib's, bits reflected) of size bytes at p, a multiple of 16 and at least 64, by
// folding 64 bytes at a time with carry-less multiplication; crc as zlib's crc32() takes it.
__attribute__((target("pclmul,sse4.1"))) quint32 CrcFold(quint32 crc, const unsigned char* p,
                                                         qint64 size) {
    // x^(4*128+32), x^(4*128-32); x^(128+32), x^(128-32); x^64; the polynomial and its
    // Barrett constant, all bit-reflected.
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; size -= 64, p += 64) {
        x1 = Fold(x1, k1k2, Load(p));
        x2 = Fold(x2, k1k2, Load(p + 16));
        x3 = Fold(x3, k1k2, Load(p + 32));
        x4 = Fold(x4, k1k2, Load(p + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; size -= 16, p += 16)
        x1 = Fold(x1, k3k4, Load(p));
    // 128 bits to 64, then to 32, then the Barrett reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00),
                       _mm_srli_si128(x1, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return ~static_cast<quint32>(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

bool HasCrcFold() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

// zlib's crc32() of size bytes at p, continuing crc; folded where the processor can.
quint32 Crc(quint32 crc, const unsigned char* p, qint64 size) {
#if defined(__x86_64__)
    if (size >= 64 && HasCrcFold()) {
        const qint64 bulk = size & ~qint64(15);
        crc = CrcFold(crc, p, bulk);
        p += bulk;
        size -= bulk;
    }
#endif
    uLong c = crc;
    while (size > 0) {
        const uInt n = static_cast<uInt>(qMin<qint64>(size, 1 << 30));
        c = crc32(c, p, n);
        p += n;
        size -= n;
    }
    return static_cast<quint32>(c);
}

// Where a part's bytes go: Place() gives room for at least room bytes for those from offset at
// of the file on, Commit() takes the n decoded there. Parts come in file order.
class Sink {
public:
    virtual ~Sink() = default;
    virtual unsigned char* Place(qint64 at, qint64 room) = 0;
    virtual bool Commit(qint64 at, unsigned char* data, qint64 n) = 0;
};

// Decodes one part, chunk by chunk, into what sink places; checks its size and pcrc32.
mMail::ErrorCode DecodeSection(Section& s, Sink& sink) {
    const qint64 expected = s.end - s.begin + 1;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data);
    const auto* const e = reinterpret_cast<const unsigned char*>(s.dataEnd);
    qint64 produced = 0;
    quint32 crc = 0;
    while (p < e) {
        const unsigned char* chunkEnd = e - p > kChunk ? p + kChunk : e;
        const unsigned char* rest = nullptr;
        // The output never runs ahead of the input: room for the chunk is room enough.
        unsigned char* const place = sink.Place(s.begin - 1 + produced, chunkEnd - p);
        unsigned char* o = DecodeRun(p, chunkEnd, place, &rest);
        // A "=" last in the chunk starts the next one; last in the part, it escapes nothing.
        if (rest == p)
            break;
        p = rest;
        const qint64 n = o - place;
        if (produced + n > expected)
            return mMail::YEncBadSize;
        // Still in cache from the decoding.
        crc = Crc(crc, place, n);
        if (!sink.Commit(s.begin - 1 + produced, place, n))
            return mMail::CannotWriteOutput;
        produced += n;
    }
    s.computed = crc;
    if (produced != expected || (s.partSize >= 0 && s.partSize != produced))
        return mMail::YEncBadSize;
    if (s.hasPcrc && s.pcrc != s.computed)
        return mMail::YEncBadCrc;
    // A single-part post may give its CRC either way.
    if (s.part == 0 && s.hasCrc && s.crc != s.computed)
        return mMail::YEncBadCrc;
    return mMail::NoError;
}

// Into a buffer of the file's size: straight into its place, where the room for a chunk
// would run past the end through a small buffer of its own.
class MemorySink : public Sink {
public:
    MemorySink(unsigned char* target, qint64 total)
        : target_(target), total_(total), bounce_(kChunk + 16) {}
    unsigned char* Place(qint64 at, qint64 room) override {
        return total_ - at >= room ? target_ + at : bounce_.data();
    }
    bool Commit(qint64 at, unsigned char* data, qint64 n) override {
        // The part's size is checked before: at + n stays inside the file.
        if (data == bounce_.data() && n > 0)
            std::memcpy(target_ + at, data, static_cast<size_t>(n));
        return true;
    }

private:
    unsigned char* target_;
    qint64 total_;
    std::vector<unsigned char> bounce_;
};

// Into the file decode's output, whose buffers are written as they fill.
class FileSink : public Sink {
public:
    explicit FileSink(mMailFiles::Output& out) : out_(out), at_(out.at()) {}
    unsigned char* Place(qint64, qint64 room) override {
        at_ = out_.Room(at_, room);
        return at_;
    }
    bool Commit(qint64, unsigned char* data, qint64 n) override {
        at_ = data + n;
        return out_.ok();
    }
    unsigned char* at() const { return at_; }

private:
    mMailFiles::Output& out_;
    unsigned char* at_;
};

// The parts of the first file of the text, each once, in file order; checks that they
// cover it exactly and that the text can hold it. *total is the file's size.
mMail::ErrorCode Plan(std::vector<Section>& sections, qint64* total, Where* where) {
    const Section first = sections.front();
    std::vector<Section> parts;
    qint64 encoded = 0;
    for (const Section& s : sections) {
        // Another file's parts are not this one's.
        if (s.size != first.size || s.name != first.name)
            continue;
        bool repeated = false;
        for (const Section& kept : parts)
            repeated = repeated || (kept.begin == s.begin && kept.end == s.end);
        if (repeated)
            continue; // the same part posted again
        if (s.begin < 1 || s.end < s.begin - 1 || s.end > s.size) {
            *where = PartOf(s);
            return mMail::YEncBadSize;
        }
        encoded += s.dataEnd - s.data;
        parts.push_back(s);
    }
    std::sort(parts.begin(), parts.end(),
              [](const Section& a, const Section& b) { return a.begin < b.begin; });
    qint64 next = 1;
    for (const Section& s : parts) {
        if (s.begin != next)
            return mMail::YEncMissingPart;
        next = s.end + 1;
    }
    if (next != first.size + 1)
        return mMail::YEncMissingPart;
    // Every byte takes at least one character: a size above that is a lie, never allocated.
    if (first.size > encoded) {
        *where = Where{0, 0, first.part > 0};
        return mMail::YEncBadSize;
    }
    sections = std::move(parts);
    *total = first.size;
    return mMail::NoError;
}

// The whole file's CRC from its parts' (in file order), checked against every crc32= given.
mMail::ErrorCode CheckFile(const std::vector<Section>& parts) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const Section& s : parts)
        crc = crc32_combine(crc, s.computed, static_cast<z_off_t>(s.end - s.begin + 1));
    for (const Section& s : parts) {
        if (s.part > 0 && s.hasCrc && s.crc != static_cast<quint32>(crc))
            return mMail::YEncBadCrc;
    }
    return mMail::NoError;
}

QString NameText(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : text;
}

QString Describe(mMail::ErrorCode code, const QString& file) {
    switch (code) {
    case mMail::NothingEncoded:
        return QStringLiteral("The file %1 holds no yEnc data.").arg(file);
    case mMail::MissingEnd:
        return QStringLiteral("A yEnc part in %1 has no end line.").arg(file);
    case mMail::YEncBadCrc:
        return QStringLiteral("The yEnc data in %1 fails its CRC check.").arg(file);
    case mMail::YEncBadSize:
        return QStringLiteral("The yEnc data in %1 is not of the size it states.").arg(file);
    case mMail::YEncMissingPart:
        return QStringLiteral("The yEnc parts in %1 do not make up the whole file.").arg(file);
    default:
        return QStringLiteral("The yEnc data in %1 cannot be decoded.").arg(file);
    }
}

// The input file, mapped for reading; empty when it cannot be.
class MappedFile {
public:
    explicit MappedFile(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return;
        size_ = st.st_size;
        ok_ = true;
        if (size_ == 0)
            return;
        void* m = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                         fd_, 0);
        if (m == MAP_FAILED) {
            ok_ = false;
            return;
        }
        data_ = static_cast<const char*>(m);
    }
    ~MappedFile() { Close(); }
    void Close() {
        if (data_)
            ::munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
        data_ = nullptr;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool ok() const { return ok_; }
    const char* data() const { return data_ ? data_ : ""; }
    qint64 size() const { return data_ ? size_ : 0; }

private:
    int fd_ = -1;
    const char* data_ = nullptr;
    qint64 size_ = 0;
    bool ok_ = false;
};

} // namespace

quint32 mMail::Crc32(const char* data, qint64 size, quint32 crc) {
    return Crc(crc, reinterpret_cast<const unsigned char*>(data), size);
}

QByteArray mMail::YEncDecode(const QByteArray& text, ErrorCode* error, QString* name,
                             QString* check) {
    std::vector<Section> sections;
    const char* const begin = text.constData();
    QByteArray first;
    Where where;
    *error = FindSections(begin, begin + text.size(), &sections, &first, &where);
    if (name)
        *name = NameText(first);
    qint64 total = 0;
    if (*error == NoError)
        *error = Plan(sections, &total, &where);
    if (check)
        *check = CheckText(*error, where);
    if (*error != NoError)
        return {};
    QByteArray out(total, Qt::Uninitialized);
    mMailFiles::AdviseHugePages(out.data(), total);
    MemorySink sink(reinterpret_cast<unsigned char*>(out.data()), total);
    for (Section& s : sections) {
        *error = DecodeSection(s, sink);
        if (*error != NoError) {
            if (check)
                *check = CheckText(*error, PartOf(s));
            return {};
        }
    }
    *error = CheckFile(sections);
    if (check)
        *check = CheckText(*error, Where{0, 0, true});
    return *error == NoError ? out : QByteArray();
}

mMail::ErrorCode mMail::YEncDecodeFile(const QString& input, const QString& target, QString* name,
                                       QString* message, QString* check) {
    if (check)
        check->clear();
    MappedFile in(input);
    if (!in.ok()) {
        *message = QStringLiteral("The file %1 cannot be read: %2")
                       .arg(input, QString::fromLocal8Bit(std::strerror(errno)));
        return CannotReadInput;
    }
    std::vector<Section> sections;
    QByteArray first;
    Where where;
    ErrorCode code = FindSections(in.data(), in.data() + in.size(), &sections, &first, &where);
    if (name)
        *name = NameText(first);
    qint64 total = 0;
    if (code == NoError)
        code = Plan(sections, &total, &where);
    if (code != NoError) {
        *message = Describe(code, input);
        if (check)
            *check = CheckText(code, where);
        return code;
    }
    // A temporary beside the target, renamed over it once every check has passed. The
    // parts come in file order, so the file is written from start to end.
    mMailFiles::Output out(target);
    if (!out.ok()) {
        *message = QStringLiteral("The file %1 cannot be written: %2").arg(target, out.error());
        return CannotWriteOutput;
    }
    FileSink sink(out);
    for (Section& s : sections) {
        code = DecodeSection(s, sink);
        if (code != NoError) {
            where = PartOf(s);
            break;
        }
    }
    if (code == NoError) {
        code = CheckFile(sections);
        where = Where{0, 0, true};
    }
    // The input is done with: let go of it while the writers finish.
    sections.clear();
    in.Close();
    // An empty file, or one whose last part wrote nothing at its end, has its full size.
    if (code == NoError && !out.Finish(sink.at(), total))
        code = CannotWriteOutput;
    if (code != NoError) {
        *message = code == CannotWriteOutput
                       ? QStringLiteral("The file %1 cannot be written: %2").arg(target, out.error())
                       : Describe(code, input);
        if (check)
            *check = CheckText(code, where);
    }
    return code;
}

QByteArray mMail::YEncEncode(const QByteArray& data, const QString& name, int part, int total,
                             qint64 begin, qint64 end, int lineLength) {
    const bool single = part <= 0;
    if (single) {
        begin = 1;
        end = data.size();
    }
    begin = qBound<qint64>(1, begin, data.size() + 1);
    end = qBound<qint64>(begin - 1, end, data.size());
    lineLength = qMax(2, lineLength);
    const char* const piece = data.constData() + (begin - 1);
    const qint64 length = end - begin + 1;
    QByteArray out;
    out.reserve(length + length / 32 + 256);
    out += "=ybegin ";
    if (!single)
        out += "part=" + QByteArray::number(part) + " total=" + QByteArray::number(total) + ' ';
    out += "line=" + QByteArray::number(lineLength) + " size=" + QByteArray::number(data.size()) +
           " name=" + name.toUtf8() + "\r\n";
    if (!single)
        out += "=ypart begin=" + QByteArray::number(begin) + " end=" + QByteArray::number(end) +
               "\r\n";
    int column = 0;
    for (qint64 i = 0; i < length; ++i) {
        const auto v = static_cast<unsigned char>(static_cast<unsigned char>(piece[i]) + 42);
        const bool lineEdge = column == 0 || column + 1 >= lineLength || i + 1 == length;
        const bool escape = v == 0 || v == '\n' || v == '\r' || v == '=' ||
                            ((v == '\t' || v == ' ') && lineEdge) || (v == '.' && column == 0);
        if (escape) {
            out += '=';
            out += static_cast<char>(static_cast<unsigned char>(v + 64));
            column += 2;
        } else {
            out += static_cast<char>(v);
            ++column;
        }
        if (column >= lineLength) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column > 0)
        out += "\r\n";
    char crc[9];
    out += "=yend size=" + QByteArray::number(length);
    if (!single) {
        std::snprintf(crc, sizeof crc, "%08x", Crc32(piece, length));
        out += " part=" + QByteArray::number(part) + " pcrc32=" + crc;
    }
    std::snprintf(crc, sizeof crc, "%08x", Crc32(data.constData(), data.size()));
    out += QByteArray(" crc32=") + crc + "\r\n";
    return out;
}
