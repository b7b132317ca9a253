#include "HtmlTagScanner.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bytes the tag reader stops at, one table lookup for each.
enum : quint8 { kBlank = 1, kGt = 2, kSlash = 4, kEquals = 8, kQuote = 16 };

constexpr std::array<quint8, 256> kClasses = [] {
    std::array<quint8, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\f'})
        classes[c] = kBlank;
    classes['>'] = kGt;
    classes['/'] = kSlash;
    classes['='] = kEquals;
    classes['"'] = kQuote;
    classes['\''] = kQuote;
    return classes;
}();

inline bool Is(char c, quint8 classes) {
    return (kClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

inline bool IsBlank(char c) {
    return Is(c, kBlank);
}

inline bool IsLetter(unsigned char c) {
    const unsigned char l = c | 0x20;
    return l >= 'a' && l <= 'z';
}

inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

#if defined(__SSE2__)
inline __m128i Load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The bytes of v equal to c, one bit each, the first byte lowest.
inline unsigned Matches(__m128i v, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

inline unsigned Blanks(__m128i v) {
    const __m128i spaces = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i tabs = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
    const __m128i lineFeeds = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    const __m128i returns = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    const __m128i formFeeds = _mm_cmpeq_epi8(v, _mm_set1_epi8('\f'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_or_si128(spaces, tabs), _mm_or_si128(lineFeeds, returns)), formFeeds)));
}

// The ASCII capitals of v in lower case, as Lower does it.
inline __m128i LowerAll(__m128i v) {
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - 'A')));
    const __m128i capitals = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 26)));
    return _mm_or_si128(v, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
}

// Writes 16 bytes as 16 Latin-1 characters.
inline void Widen16(char16_t* out, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
}
#endif

const char* Find(const char* from, const char* end, char c) {
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

// The first ">" or quote at or after p, or nullptr.
const char* FindGtOrQuote(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i v = Load16(p);
        const unsigned hits = Matches(v, '>') | Matches(v, '"') | Matches(v, '\'');
        if (hits)
            return p + __builtin_ctz(hits);
    }
#endif
    for (; p < end; ++p) {
        if (Is(*p, kGt | kQuote))
            return p;
    }
    return nullptr;
}

// Compares [from, to) with a lower-case ASCII word, ignoring letter case.
bool EqualsWord(const char* from, const char* to, std::string_view word) {
    if (to - from != static_cast<std::ptrdiff_t>(word.size()))
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (Lower(static_cast<unsigned char>(from[i])) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// Whether [p, to) begins with a lower-case ASCII word, ignoring letter case.
bool StartsWithWord(const char* p, const char* to, std::string_view lowerWord) {
    if (to - p < static_cast<std::ptrdiff_t>(lowerWord.size()))
        return false;
    return EqualsWord(p, p + lowerWord.size(), lowerWord);
}

// A tag filter made ready for the scan: its words in lower case, and probes for the places
// where one may begin. Where the probes are few, a tag is searched 16 bytes at a time for the
// first two letters of a word (the letter of a word of one); otherwise, and near the end of
// the page, byte by byte for a first letter. Each place found is then read in full.
class TagKeeper {
public:
    explicit TagKeeper(const HtmlTagScanner::TagFilter* filter) : filtering_(filter != nullptr) {
        if (!filter)
            return;
        mapContents_ = filter->mapContents;
        for (const QByteArray& word : filter->words) {
            if (word.isEmpty())
                continue;
            const std::string lower = word.toLower().toStdString();
            const unsigned char first = static_cast<unsigned char>(lower[0]);
            const unsigned char second =
                lower.size() > 1 ? static_cast<unsigned char>(lower[1]) : 0;
            words_.push_back({lower, static_cast<unsigned>(first | second << 8),
                              lower.size() > 1 ? 0xFFFFU : 0xFFU});
            AddProbe(words_.back().prefix, words_.back().prefixMask);
            begins_[first] = true;
            if (first >= 'a' && first <= 'z')
                begins_[first & ~0x20] = true;
        }
        if (mapContents_) {
            AddProbe('<' | 'm' << 8, 0xFFFF);
            begins_['<'] = true;
        }
    }

    // Whether the tag [from, to) of a page that ends at pageEnd is kept; tags are asked for in
    // document order.
    bool Keeps(const char* from, const char* to, const char* pageEnd) {
        if (!filtering_)
            return true;
        if (probeCount_ == 0)
            return false; // no words, no maps
        bool kept = false;
        bool opensMap = false;
        bool closesMap = false;
        const char* p = from;
#if defined(__SSE2__)
        // The end of a map matters only inside one.
        const bool seekClose = mapContents_ && inMap_;
        // 16 places at a time, the last piece too where the page goes on for 17 more bytes.
        if (probeCount_ <= kProbes) {
            for (; p < to && pageEnd - p > 16; p += 16) {
                __m128i found = probeCount_ <= 4 ? Probe<4>(p) : Probe<kProbes>(p);
                if (seekClose) {
                    const __m128i first = Load16(p);
                    const __m128i second = Load16(p + 1);
                    found = _mm_or_si128(found,
                                         _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('<')),
                                                       _mm_cmpeq_epi8(second, _mm_set1_epi8('/'))));
                }
                unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(found));
                if (to - p < 16)
                    hits &= 0xFFFFU >> (16 - (to - p));
                for (; hits; hits &= hits - 1) {
                    if (At(p + __builtin_ctz(hits), to, kept, opensMap, closesMap))
                        return true;
                }
            }
        }
#endif
        for (; p < to; ++p) {
            if (begins_[static_cast<unsigned char>(*p)] && At(p, to, kept, opensMap, closesMap))
                return true;
        }
        if (mapContents_) {
            // As the image map reader walks the tags: one holding "</MAP>" ends an open map,
            // one holding "<MAP" opens one; every tag of an open map is read.
            kept = kept || inMap_ || opensMap;
            if (inMap_ && closesMap)
                inMap_ = false;
            if (opensMap)
                inMap_ = true;
        }
        return kept;
    }

private:
    static constexpr int kProbes = 8;

#if defined(__SSE2__)
    // The places of the 16 bytes at p where a probe matches; the first `count` probes are
    // tried, the places after the probes in use repeating the first.
    template <int count>
    __m128i Probe(const char* p) const {
        const __m128i first = LowerAll(Load16(p));
        const __m128i second = LowerAll(Load16(p + 1));
        __m128i found = _mm_setzero_si128();
#pragma GCC unroll 8
        for (int i = 0; i < count; ++i) {
            const __m128i seconds =
                _mm_or_si128(_mm_cmpeq_epi8(second, probeSeconds_[i]), probeAnySecond_[i]);
            found =
                _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(first, probeFirsts_[i]), seconds));
        }
        return found;
    }
#endif

    // A probe for the first letter of a word and, unless it has one, the second.
    void AddProbe(unsigned prefix, unsigned mask) {
        const bool twoLetters = mask == 0xFFFF;
        for (int i = 0; i < std::min(probeCount_, kProbes); ++i) {
            if (probePrefixes_[i] == (prefix & mask) && probeTwoLetters_[i] == twoLetters)
                return;
        }
        if (probeCount_ < kProbes) {
            probePrefixes_[probeCount_] = prefix & mask;
            probeTwoLetters_[probeCount_] = twoLetters;
#if defined(__SSE2__)
            // Every place from this one on probes for the same, until the next probe comes.
            for (int i = probeCount_; i < kProbes; ++i) {
                probeFirsts_[i] = _mm_set1_epi8(static_cast<char>(prefix & 0xFF));
                probeSeconds_[i] = _mm_set1_epi8(static_cast<char>((prefix >> 8) & 0xFF));
                probeAnySecond_[i] = twoLetters ? _mm_setzero_si128() : _mm_set1_epi8(-1);
            }
#endif
        }
        ++probeCount_;
    }

    // Reads the words that begin at p; true when that settles the tag as kept.
    bool At(const char* p, const char* to, bool& kept, bool& opensMap, bool& closesMap) const {
        const unsigned char l = Lower(static_cast<unsigned char>(*p));
        // Most places are passed over on their second letter.
        const unsigned char second = to - p >= 2 ? Lower(static_cast<unsigned char>(p[1])) : 0;
        if (!kept) {
            const unsigned pair = l | second << 8;
            for (const Word& word : words_) {
                if ((pair & word.prefixMask) == word.prefix && StartsWithWord(p, to, word.text)) {
                    kept = true;
                    break;
                }
            }
        }
        if (mapContents_ && l == '<' && (second == 'm' || second == '/')) {
            opensMap = opensMap || StartsWithWord(p, to, "<map");
            closesMap = closesMap || StartsWithWord(p, to, "</map>");
        }
        return kept && !mapContents_;
    }

    // A word, and its first two letters as a number to pass most places over by.
    struct Word {
        std::string text;
        unsigned prefix;
        unsigned prefixMask;
    };

    bool filtering_;
    bool mapContents_ = false;
    std::vector<Word> words_;
    std::array<bool, 256> begins_{};
    std::array<unsigned, kProbes> probePrefixes_{};
    std::array<bool, kProbes> probeTwoLetters_{};
#if defined(__SSE2__)
    __m128i probeFirsts_[kProbes];
    __m128i probeSeconds_[kProbes];
    __m128i probeAnySecond_[kProbes];
#endif
    int probeCount_ = 0;
    bool inMap_ = false;
};

enum class TagKind { Other, Anchor, Image, Script, Style, Title, Block };

// Elements that a browser shows on a line of their own: their tags separate words of the text.
constexpr std::array<std::string_view, 42> kBlockNames = {
    "address", "article", "aside", "blockquote", "body",   "br",       "caption",
    "center",  "dd",      "div",   "dl",         "dt",     "fieldset", "figcaption",
    "figure",  "footer",  "form",  "frame",      "h1",     "h2",       "h3",
    "h4",      "h5",      "h6",    "head",       "header", "hr",       "html",
    "li",      "main",    "nav",   "ol",         "option", "p",        "pre",
    "section", "select",  "table", "td",         "th",     "tr",       "ul"};
static_assert(std::is_sorted(kBlockNames.begin(), kBlockNames.end()));

// A name of up to eight letters as one number, its first letter lowest; 0 for a longer one.
constexpr quint64 NameKey(std::string_view lowerName) {
    if (lowerName.empty() || lowerName.size() > 8)
        return 0;
    quint64 key = 0;
    for (size_t i = lowerName.size(); i-- > 0;)
        key = (key << 8) | static_cast<unsigned char>(lowerName[i]);
    return key;
}

// The kinds of the names of up to eight letters, found by one multiplication: a table of
// 512 places, each name's key in a place of its own.
struct KindTable {
    quint64 multiplier = 0;
    std::array<quint64, 512> keys{};
    std::array<TagKind, 512> kinds{};

    static constexpr unsigned Place(quint64 key, quint64 multiplier) {
        return static_cast<unsigned>((key * multiplier) >> 55);
    }
    constexpr bool Add(quint64 key, TagKind kind) {
        const unsigned place = Place(key, multiplier);
        if (keys[place] != 0)
            return false;
        keys[place] = key;
        kinds[place] = kind;
        return true;
    }
    TagKind Find(quint64 key) const {
        const unsigned place = Place(key, multiplier);
        return keys[place] == key ? kinds[place] : TagKind::Other;
    }
};

constexpr KindTable kKinds = [] {
    for (quint64 multiplier = 0x9E3779B97F4A7C15ULL;; multiplier += 0x2000000000002ULL) {
        KindTable table;
        table.multiplier = multiplier;
        bool fits = table.Add(NameKey("a"), TagKind::Anchor) &&
                    table.Add(NameKey("img"), TagKind::Image) &&
                    table.Add(NameKey("script"), TagKind::Script) &&
                    table.Add(NameKey("style"), TagKind::Style) &&
                    table.Add(NameKey("title"), TagKind::Title);
        for (std::string_view name : kBlockNames) {
            if (fits && name.size() <= 8)
                fits = table.Add(NameKey(name), TagKind::Block);
        }
        if (fits)
            return table;
    }
}();

// Classifies a tag name where it stands in the page, its letters lowered on the way.
TagKind Classify(const char* name, const char* nameEnd) {
    const std::ptrdiff_t length = nameEnd - name;
    if (length <= 0 || length > 10)
        return TagKind::Other;
    if (length > 8) {
        char lower[10];
        for (std::ptrdiff_t i = 0; i < length; ++i)
            lower[i] = static_cast<char>(Lower(static_cast<unsigned char>(name[i])));
        const std::string_view word(lower, static_cast<size_t>(length));
        return std::binary_search(kBlockNames.begin(), kBlockNames.end(), word) ? TagKind::Block
                                                                                 : TagKind::Other;
    }
    quint64 key = 0;
    for (std::ptrdiff_t i = length; i-- > 0;)
        key = (key << 8) | Lower(static_cast<unsigned char>(name[i]));
    return kKinds.Find(key);
}

// Reads the name of a tag, which begins with a letter: where it ends, and its kind.
TagKind ReadName(const char* name, const char* end, const char*& nameEnd) {
#if defined(__SSE2__)
    if (end - name >= 16) {
        const __m128i v = Load16(name);
        const unsigned stops = Blanks(v) | Matches(v, '>') | Matches(v, '/');
        if (stops) {
            const unsigned length = static_cast<unsigned>(__builtin_ctz(stops));
            nameEnd = name + length;
            if (length > 8)
                return Classify(name, nameEnd);
            // The key of the name as it stands in the page, its capitals lowered.
            quint64 key = 0;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&key), LowerAll(v));
            key &= ~0ULL >> (64 - 8 * length);
            return kKinds.Find(key);
        }
        nameEnd = name + 16;
    } else {
        nameEnd = name + 1;
    }
#else
    nameEnd = name + 1;
#endif
    while (nameEnd < end && !Is(*nameEnd, kBlank | kGt | kSlash))
        ++nameEnd;
    return Classify(name, nameEnd);
}

// Reads a tag's attributes from q, just after its name, up to its closing ">" (one inside a
// quoted value does not end it); returns that ">", or nullptr when the tag never closes. With
// a wanted attribute name, [value, valueEnd) is the first value it has.
const char* ReadAttributes(const char* q, const char* end, std::string_view wanted,
                           const char*& value, const char*& valueEnd) {
    while (q < end) {
        if (*q == '>')
            return q;
        if (Is(*q, kBlank | kSlash)) {
            ++q;
            continue;
        }
        const char* attr = q++;
        while (q < end && !Is(*q, kBlank | kEquals | kGt | kSlash))
            ++q;
        const char* attrEnd = q;
        const char* s = q;
        while (s < end && IsBlank(*s))
            ++s;
        if (s >= end || *s != '=') {
            q = s;
            continue;
        }
        ++s;
        while (s < end && IsBlank(*s))
            ++s;
        const char* v = s;
        const char* vEnd = s;
        const char* gt = nullptr;
        if (s < end && Is(*s, kQuote)) {
            v = s + 1;
            const char* close = Find(v, end, *s);
            if (!close) {
                // An unclosed quote: the tag ends at the next ">".
                gt = Find(v, end, '>');
                vEnd = gt ? gt : end;
                q = vEnd;
            } else {
                vEnd = close;
                q = close + 1;
            }
        } else {
            while (vEnd < end && !Is(*vEnd, kBlank | kGt))
                ++vEnd;
            q = vEnd;
        }
        if (!wanted.empty() && !value && EqualsWord(attr, attrEnd, wanted)) {
            value = v;
            valueEnd = vEnd;
        }
        if (gt)
            return gt;
    }
    return nullptr;
}

// Where a tag whose attributes are not read ends: at the first ">" when no quote comes before
// it, since only a quoted value can hold one.
const char* TagEnd(const char* nameEnd, const char* end) {
    const char* first = FindGtOrQuote(nameEnd, end);
    if (!first || *first == '>')
        return first;
    const char* value = nullptr;
    const char* valueEnd = nullptr;
    return ReadAttributes(nameEnd, end, std::string_view(), value, valueEnd);
}

// Where the raw text of a <script>, <style> or <title> element ends: at the "<" of its end
// tag, or at the end of the page when there is none.
const char* FindRawTextEnd(const char* from, const char* end, std::string_view name) {
    const char* p = from;
    while (const char* lt = Find(p, end, '<')) {
        // A "<" that ends the page has no end tag after it; no pointer is formed past the end.
        if (end - lt < 2) {
            break;
        }
        const char* n = lt + 2;
        if (lt[1] == '/' && end - n >= static_cast<std::ptrdiff_t>(name.size()) &&
            EqualsWord(n, n + name.size(), name)) {
            const char* after = n + name.size();
            if (after == end || IsBlank(*after) || *after == '/' || *after == '>')
                return lt;
        }
        p = lt + 1;
    }
    return nullptr;
}

// Where a comment that opened at "<!--" (open points after it) ends, just past its "-->".
const char* SkipComment(const char* open, const char* end) {
    if (open < end && *open == '>')
        return open + 1; // "<!-->"
    if (end - open >= 2 && open[0] == '-' && open[1] == '>')
        return open + 2; // "<!--->"
    const char* p = open;
    while (const char* gt = Find(p, end, '>')) {
        if (gt - open >= 2 && gt[-1] == '-' && gt[-2] == '-')
            return gt + 1;
        p = gt + 1;
    }
    return end;
}

// The visible text, widened to Latin-1 characters straight into a text as long as the page
// (the text never outgrows the bytes read so far), which is cut to size at the end. Runs of
// blanks become one blank before the next word.
class TextCollector {
public:
    TextCollector(const char* pageEnd, qsizetype capacity)
        : text_(capacity, Qt::Uninitialized), pageEnd_(pageEnd) {
        start_ = reinterpret_cast<char16_t*>(text_.data());
        out_ = start_;
    }

    void Add(const char* from, const char* to) {
        const char* p = from;
#if defined(__SSE2__)
        // 16 bytes at a time, and a shorter piece too where the page goes on for 16 more.
        for (; p < to && pageEnd_ - p >= 16; p += 16)
            AddPiece(p, static_cast<unsigned>(std::min<std::ptrdiff_t>(to - p, 16)));
#endif
        char16_t* out = out_;
        bool pending = pendingBlank_;
        for (; p < to; ++p) {
            if (IsBlank(*p)) {
                pending = out != start_;
                continue;
            }
            if (pending) {
                *out++ = u' ';
                pending = false;
            }
            *out++ = static_cast<unsigned char>(*p);
        }
        out_ = out;
        pendingBlank_ = pending;
    }

    void Break() { pendingBlank_ = out_ != start_; }

    QString Finish() {
        text_.resize(out_ - start_);
        text_.squeeze();
        return std::move(text_);
    }

private:
#if defined(__SSE2__)
    // Adds the first `length` (1 to 16) of the 16 bytes at p. Most pieces are words parted by
    // single spaces, copied as they stand. 16 characters are written even for a shorter piece:
    // the text is never longer than the bytes read before p, and the page holds 16 from p.
    void AddPiece(const char* p, unsigned length) {
        const __m128i v = Load16(p);
        const unsigned inside = 0xFFFFU >> (16 - length);
        const unsigned blanks = Blanks(v) & inside;
        char16_t* out = out_;
        if (blanks == 0) {
            if (pendingBlank_) {
                *out++ = u' ';
                pendingBlank_ = false;
            }
            Widen16(out, v);
            out_ = out + length;
            return;
        }
        if (blanks == (Matches(v, ' ') & inside) && (blanks & (blanks >> 1)) == 0 &&
            (!(blanks & 1) || out != start_)) {
            // A leading space stands for a pending blank; a trailing one becomes pending.
            if (pendingBlank_ && !(blanks & 1))
                *out++ = u' ';
            Widen16(out, v);
            pendingBlank_ = (blanks >> (length - 1)) & 1;
            out_ = out + length - (pendingBlank_ ? 1 : 0);
            return;
        }
        // Runs of blanks or other blanks: word by word.
        const unsigned ends = blanks | ~inside;
        unsigned words = ~blanks & inside;
        unsigned done = 0;
        bool pending = pendingBlank_;
        while (words) {
            const unsigned word = static_cast<unsigned>(__builtin_ctz(words));
            if (word > done)
                pending = out != start_;
            const unsigned wordEnd = static_cast<unsigned>(__builtin_ctz(ends & (~0U << word)));
            if (pending) {
                *out++ = u' ';
                pending = false;
            }
            CopyWord(out, p + word, wordEnd - word);
            out += wordEnd - word;
            done = wordEnd;
            words &= ~0U << wordEnd;
        }
        if (done < length)
            pending = out != start_;
        out_ = out;
        pendingBlank_ = pending;
    }
#endif

    // Copies a word of at most 16 bytes, all 16 where the page has them.
    void CopyWord(char16_t* out, const char* word, unsigned length) const {
#if defined(__SSE2__)
        if (pageEnd_ - word >= 16) {
            Widen16(out, Load16(word));
            return;
        }
#endif
        for (unsigned i = 0; i < length; ++i)
            out[i] = static_cast<unsigned char>(word[i]);
    }

    QString text_;
    const char* pageEnd_;
    char16_t* start_ = nullptr;
    char16_t* out_ = nullptr;
    bool pendingBlank_ = false;
};

QString Latin1(const char* from, const char* to) {
    return QString::fromLatin1(from, to - from);
}

void WidenInto(char16_t* out, const char* from, qsizetype length) {
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= length; i += 16)
        Widen16(out + i, Load16(from + i));
#endif
    for (; i < length; ++i)
        out[i] = static_cast<unsigned char>(from[i]);
}

// Lists the kept tags, their text widened into one block that all of them share: one
// allocation a page instead of one a tag. Each tag's text is followed by a NUL, as every
// QString's is. A tag kept after its page is gone keeps the block alive with it, which costs
// about the page's tags, never more.
void ListSharedTags(const char* page, const QList<qsizetype>& starts,
                    const std::vector<qsizetype>& lengths, QStringList& tags) {
    if (starts.isEmpty())
        return;
    qsizetype total = 0;
    for (const qsizetype length : lengths)
        total += length + 1;
    // The block's own terminator is the last tag's.
    QString block(total - 1, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(block.data());
    QString::DataPointer& shared = block.data_ptr();
    tags.reserve(starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype length = lengths[static_cast<size_t>(i)];
        WidenInto(out, page + starts.at(i), length);
        out[length] = u'\0';
        shared.d_ptr()->ref();
        tags.append(QString(QString::DataPointer(shared.d_ptr(), out, length)));
        out += length + 1;
    }
}

// The title's bytes: UTF-8 when they are valid UTF-8, otherwise one character per byte.
QString TitleText(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError())
        text = QString::fromLatin1(raw);
    return HtmlTagScanner::DecodeEntities(text).simplified();
}

struct NamedEntity {
    const char* name;
    char16_t code;
};

// The HTML 4 names of the characters 160 to 255, in code order.
constexpr std::array<const char*, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr NamedEntity kOtherNames[] = {
    {"amp", u'&'},      {"lt", u'<'},       {"gt", u'>'},       {"quot", u'"'},
    {"apos", u'\''},    {"OElig", 0x0152},  {"oelig", 0x0153},  {"Scaron", 0x0160},
    {"scaron", 0x0161}, {"Yuml", 0x0178},   {"fnof", 0x0192},   {"circ", 0x02C6},
    {"tilde", 0x02DC},  {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026},
    {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},
    {"trade", 0x2122},  {"larr", 0x2190},   {"rarr", 0x2192},   {"middot", 0x00B7}};

// What browsers show for the references &#128; to &#159;, which old pages use for the
// typographic characters of the Windows code page.
constexpr std::array<char16_t, 32> kC1Fallback = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool LookupName(QStringView name, char32_t& code) {
    for (size_t i = 0; i < kLatin1Names.size(); ++i) {
        if (name == QLatin1StringView(kLatin1Names[i])) {
            code = static_cast<char32_t>(160 + i);
            return true;
        }
    }
    for (const NamedEntity& e : kOtherNames) {
        if (name == QLatin1StringView(e.name)) {
            code = e.code;
            return true;
        }
    }
    return false;
}

} // namespace

HtmlTagScanner::Result HtmlTagScanner::Scan(QByteArrayView page) {
    Result result;
    Scan(page, result);
    return result;
}

HtmlTagScanner::Result HtmlTagScanner::Scan(QStringView latin1Page) {
    const QByteArray bytes = latin1Page.toLatin1();
    return Scan(QByteArrayView(bytes));
}

void HtmlTagScanner::Scan(QByteArrayView page, Result& result, const TagFilter* keep) {
    result = Result();
    TagKeeper keeper(keep);
    const char* const end = page.data() + page.size();
    const char* p = page.data();
    TextCollector text(end, page.size());
    QByteArray titleRaw;
    std::vector<qsizetype> tagLengths;
    // The first "</title>" found and where its search began: a later <title> before it ends
    // there as well, and once none was found none is sought again. A page of unclosed titles
    // is thus read once, not once per title.
    const char* titleSearchFrom = nullptr;
    const char* titleClose = nullptr;

    while (p < end) {
        const char* lt = Find(p, end, '<');
        if (!lt) {
            text.Add(p, end);
            break;
        }
        text.Add(p, lt);
        p = lt;
        if (end - lt < 2) {
            text.Add(lt, end);
            break;
        }
        const unsigned char next = static_cast<unsigned char>(lt[1]);

        if (next == '!' || next == '?') {
            if (next == '!' && end - lt >= 4 && lt[2] == '-' && lt[3] == '-') {
                p = SkipComment(lt + 4, end);
                continue;
            }
            // <!DOCTYPE ...>, <![CDATA[...]>, <?xml ...?>: a tag up to the first ">".
            const char* gt = Find(lt + 2, end, '>');
            if (!gt)
                break;
            if (keeper.Keeps(lt, gt + 1, end)) {
                result.tagStarts.append(lt - page.data());
                tagLengths.push_back(gt + 1 - lt);
            }
            p = gt + 1;
            continue;
        }

        const bool endTag = next == '/';
        const char* name = endTag ? lt + 2 : lt + 1;
        if (name >= end || !IsLetter(static_cast<unsigned char>(*name))) {
            // "<" that opens no tag ("a < b", "</ >") is text.
            text.Add(lt, lt + 1);
            p = lt + 1;
            continue;
        }
        const char* nameEnd = nullptr;
        const TagKind kind = ReadName(name, end, nameEnd);

        // Only the href of an anchor and the src of an image are read; any other tag is
        // passed over to its end.
        const char* value = nullptr;
        const char* valueEnd = nullptr;
        const char* gt = nullptr;
        if (!endTag && kind == TagKind::Anchor)
            gt = ReadAttributes(nameEnd, end, "href", value, valueEnd);
        else if (!endTag && kind == TagKind::Image)
            gt = ReadAttributes(nameEnd, end, "src", value, valueEnd);
        else
            gt = TagEnd(nameEnd, end);
        if (!gt)
            break; // a tag that never closes: a browser drops the rest of the page too

        if (keeper.Keeps(lt, gt + 1, end)) {
            result.tagStarts.append(lt - page.data());
            tagLengths.push_back(gt + 1 - lt);
        }
        p = gt + 1;
        if (value && valueEnd > value) {
            if (kind == TagKind::Anchor)
                result.anchors.append(Latin1(value, valueEnd));
            else
                result.images.append(Latin1(value, valueEnd));
        }
        if (endTag) {
            if (kind == TagKind::Block || kind == TagKind::Title)
                text.Break();
            continue;
        }
        switch (kind) {
        case TagKind::Script:
        case TagKind::Style: {
            const char* close =
                FindRawTextEnd(p, end, kind == TagKind::Script ? "script" : "style");
            p = close ? close : end;
            text.Break();
            break;
        }
        case TagKind::Title: {
            // The title is raw text up to </title>; a page that never closes it ends the title
            // at the next tag, so its links are still found.
            const char* close = nullptr;
            if (titleSearchFrom && p >= titleSearchFrom && (!titleClose || p <= titleClose)) {
                close = titleClose;
            } else {
                close = FindRawTextEnd(p, end, "title");
                titleSearchFrom = p;
                titleClose = close;
            }
            if (!close)
                close = Find(p, end, '<');
            if (!close)
                close = end;
            if (!result.hasTitle) {
                titleRaw = QByteArray(p, close - p);
                result.hasTitle = true;
            }
            p = close;
            text.Break();
            break;
        }
        case TagKind::Block:
            text.Break();
            break;
        default:
            break;
        }
    }

    ListSharedTags(page.data(), result.tagStarts, tagLengths, result.tags);
    result.text = text.Finish();
    if (result.hasTitle)
        result.title = TitleText(titleRaw);
}

QString HtmlTagScanner::DecodeEntities(QStringView text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        char32_t code = 0;
        bool ok = false;
        if (j < n && text[j] == u'#') {
            ++j;
            const bool hex = j < n && (text[j] == u'x' || text[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            quint32 value = 0;
            while (j < n && j - digits < 8) {
                const char16_t d = text[j].unicode();
                int digit = -1;
                if (d >= u'0' && d <= u'9')
                    digit = d - u'0';
                else if (hex && d >= u'a' && d <= u'f')
                    digit = d - u'a' + 10;
                else if (hex && d >= u'A' && d <= u'F')
                    digit = d - u'A' + 10;
                if (digit < 0)
                    break;
                value = value * (hex ? 16 : 10) + static_cast<quint32>(digit);
                ++j;
            }
            if (j > digits) {
                ok = true;
                if (j < n && text[j] == u';')
                    ++j;
                if (value >= 0x80 && value <= 0x9F)
                    code = kC1Fallback[value - 0x80];
                else if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                    code = 0xFFFD;
                else
                    code = value;
            }
        } else {
            while (j < n && j - i <= 8 && text[j].isLetterOrNumber() && text[j].unicode() < 128)
                ++j;
            if (j < n && text[j] == u';' && j > i + 1 &&
                LookupName(text.mid(i + 1, j - i - 1), code)) {
                ok = true;
                ++j;
            }
        }
        if (!ok) {
            out.append(c);
            ++i;
            continue;
        }
        if (code > 0xFFFF) {
            const char32_t ucs4[1] = {code};
            out.append(QString::fromUcs4(ucs4, 1));
        } else {
            out.append(QChar(static_cast<char16_t>(code)));
        }
        i = j;
    }
    return out;
}
