#include "HtmlTagScanner.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace {

inline bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// IsBlank, with the test most characters take first.
inline bool IsBlankFast(unsigned char c) {
    return c <= ' ' && IsBlank(c);
}

// The first blank at or after p, or `to`: eight bytes at a time, since most of a page's text
// is words.
const char* NextBlank(const char* p, const char* to) {
    while (std::endian::native == std::endian::little && to - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        // The lowest byte below 0x21 is flagged exactly (higher flags may be false).
        const quint64 low = (w - 0x2121212121212121ULL) & ~w & 0x8080808080808080ULL;
        if (!low) {
            p += 8;
            continue;
        }
        const char* c = p + (__builtin_ctzll(low) >> 3);
        if (IsBlank(static_cast<unsigned char>(*c)))
            return c;
        p = c + 1;
    }
    while (p < to && !IsBlankFast(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

inline bool IsLetter(unsigned char c) {
    const unsigned char l = c | 0x20;
    return l >= 'a' && l <= 'z';
}

inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

const char* Find(const char* from, const char* end, char c) {
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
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

// A tag filter made ready for the scan: its words in lower case, and which bytes begin one.
class TagKeeper {
public:
    explicit TagKeeper(const HtmlTagScanner::TagFilter* filter) : filter_(filter) {
        if (!filter_) {
            return;
        }
        for (const QByteArray& word : filter_->words) {
            if (word.isEmpty()) {
                continue;
            }
            words_.append(word.toLower());
            const unsigned char first = static_cast<unsigned char>(words_.last().at(0));
            begins_[first] = true;
            begins_[static_cast<unsigned char>(QChar::toUpper(char16_t(first)))] = true;
        }
        if (filter_->mapContents) {
            begins_['<'] = true;
        }
    }

    // Whether the tag [from, to) is kept; tags are asked for in document order.
    bool Keeps(const char* from, const char* to) {
        if (!filter_) {
            return true;
        }
        bool kept = false;
        bool opensMap = false;
        bool closesMap = false;
        for (const char* p = from; p < to; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (!begins_[c]) {
                continue;
            }
            const unsigned char l = Lower(c);
            for (const QByteArray& word : std::as_const(words_)) {
                if (!kept && static_cast<unsigned char>(word.at(0)) == l &&
                    StartsWith(p, to, std::string_view(word.constData(), word.size()))) {
                    kept = true;
                }
            }
            if (filter_->mapContents && c == '<') {
                opensMap = opensMap || StartsWith(p, to, "<map");
                closesMap = closesMap || StartsWith(p, to, "</map>");
            }
            if (kept && !filter_->mapContents) {
                return true;
            }
        }
        if (filter_->mapContents) {
            // As the image map reader walks the tags: one holding "</MAP>" ends an open map,
            // one holding "<MAP" opens one; every tag of an open map is read.
            kept = kept || inMap_ || opensMap;
            if (inMap_ && closesMap) {
                inMap_ = false;
            }
            if (opensMap) {
                inMap_ = true;
            }
        }
        return kept;
    }

private:
    static bool StartsWith(const char* p, const char* to, std::string_view lowerWord) {
        if (to - p < static_cast<std::ptrdiff_t>(lowerWord.size())) {
            return false;
        }
        for (size_t i = 0; i < lowerWord.size(); ++i) {
            if (Lower(static_cast<unsigned char>(p[i])) != static_cast<unsigned char>(lowerWord[i]))
                return false;
        }
        return true;
    }

    const HtmlTagScanner::TagFilter* filter_;
    QList<QByteArray> words_;
    std::array<bool, 256> begins_{};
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

// The keys of the block names of up to eight letters, sorted.
constexpr auto kBlockKeys = [] {
    std::array<quint64, kBlockNames.size()> keys{};
    size_t n = 0;
    for (std::string_view name : kBlockNames)
        keys[n++] = NameKey(name);
    std::sort(keys.begin(), keys.end());
    return keys;
}();

TagKind Classify(const char* name, const char* nameEnd) {
    const std::ptrdiff_t length = nameEnd - name;
    if (length <= 0 || length > 10)
        return TagKind::Other;
    char lower[10];
    for (std::ptrdiff_t i = 0; i < length; ++i)
        lower[i] = static_cast<char>(Lower(static_cast<unsigned char>(name[i])));
    const std::string_view word(lower, static_cast<size_t>(length));
    // Every tag is classified: its name is compared as a number where it can be.
    const quint64 key = NameKey(word);
    if (key == NameKey("a"))
        return TagKind::Anchor;
    if (key == NameKey("img"))
        return TagKind::Image;
    if (key == NameKey("script"))
        return TagKind::Script;
    if (key == NameKey("style"))
        return TagKind::Style;
    if (key == NameKey("title"))
        return TagKind::Title;
    if (key != 0)
        return std::binary_search(kBlockKeys.begin(), kBlockKeys.end(), key) ? TagKind::Block
                                                                              : TagKind::Other;
    if (std::binary_search(kBlockNames.begin(), kBlockNames.end(), word))
        return TagKind::Block;
    return TagKind::Other;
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
            if (after == end || IsBlank(static_cast<unsigned char>(*after)) || *after == '/' ||
                *after == '>')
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

// The visible text, written straight into a buffer as large as the page.
class TextCollector {
public:
    explicit TextCollector(qsizetype capacity) : buffer_(capacity, Qt::Uninitialized) {
        out_ = buffer_.data();
        start_ = out_;
    }
    // Runs of blanks become one blank before the next word; words are copied whole.
    void Add(const char* from, const char* to) {
        char* out = out_;
        bool pending = pendingBlank_;
        const char* p = from;
        while (p < to) {
            if (IsBlankFast(static_cast<unsigned char>(*p))) {
                do {
                    ++p;
                } while (p < to && IsBlankFast(static_cast<unsigned char>(*p)));
                pending = out != start_;
                continue;
            }
            const char* word = p;
            p = NextBlank(p + 1, to);
            if (pending) {
                *out++ = ' ';
                pending = false;
            }
            std::memcpy(out, word, static_cast<size_t>(p - word));
            out += p - word;
        }
        out_ = out;
        pendingBlank_ = pending;
    }
    void Break() { pendingBlank_ = out_ != start_; }
    QString Finish() { return QString::fromLatin1(start_, out_ - start_); }

private:
    QByteArray buffer_;
    char* out_ = nullptr;
    char* start_ = nullptr;
    bool pendingBlank_ = false;
};

QString Latin1(const char* from, const char* to) {
    return QString::fromLatin1(from, to - from);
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
    TextCollector text(page.size());
    QByteArray titleRaw;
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
            if (keeper.Keeps(lt, gt + 1)) {
                result.tags.append(Latin1(lt, gt + 1));
                result.tagStarts.append(lt - page.data());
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
        const char* nameEnd = name;
        while (nameEnd < end && !IsBlank(static_cast<unsigned char>(*nameEnd)) && *nameEnd != '>' &&
               *nameEnd != '/')
            ++nameEnd;
        const TagKind kind = Classify(name, nameEnd);
        const std::string_view wanted =
            endTag
                ? std::string_view()
                : (kind == TagKind::Anchor ? "href"
                                           : (kind == TagKind::Image ? "src" : std::string_view()));

        // Attributes, so that a ">" inside a quoted value does not end the tag.
        const char* q = nameEnd;
        const char* gt = nullptr;
        const char* value = nullptr;
        const char* valueEnd = nullptr;
        while (q < end) {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c == '>') {
                gt = q;
                break;
            }
            if (IsBlank(c) || c == '/') {
                ++q;
                continue;
            }
            const char* attr = q++;
            while (q < end && !IsBlank(static_cast<unsigned char>(*q)) && *q != '=' && *q != '>' &&
                   *q != '/')
                ++q;
            const char* attrEnd = q;
            const char* s = q;
            while (s < end && IsBlank(static_cast<unsigned char>(*s)))
                ++s;
            if (s >= end || *s != '=') {
                q = s;
                continue;
            }
            ++s;
            while (s < end && IsBlank(static_cast<unsigned char>(*s)))
                ++s;
            const char* v = s;
            const char* vEnd = s;
            if (s < end && (*s == '"' || *s == '\'')) {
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
                while (vEnd < end && !IsBlank(static_cast<unsigned char>(*vEnd)) && *vEnd != '>')
                    ++vEnd;
                q = vEnd;
            }
            if (!wanted.empty() && !value && EqualsWord(attr, attrEnd, wanted)) {
                value = v;
                valueEnd = vEnd;
            }
            if (gt)
                break;
        }
        if (!gt)
            break; // a tag that never closes: a browser drops the rest of the page too

        if (keeper.Keeps(lt, gt + 1)) {
            result.tags.append(Latin1(lt, gt + 1));
            result.tagStarts.append(lt - page.data());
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
