#include "LinkRewriting.h"

#include <QLatin1StringView>
#include <QStringView>

#include <algorithm>

#include "WebPrepLinks.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

namespace {

struct Pass {
    QLatin1StringView word;
    // Empty: the "=" is taken straight after the word itself.
    QLatin1StringView keyword;
    // The length of the text is taken anew when the pass starts (else the
    // length the first pass started with stands).
    bool measureAgain;
};

constexpr Pass kPasses[] = {
    {QLatin1StringView("<A"), QLatin1StringView("HREF"), true},
    {QLatin1StringView("BACKGROUND"), QLatin1StringView(), false},
    {QLatin1StringView("<IMG"), QLatin1StringView("SRC"), true},
    {QLatin1StringView("<FRAME"), QLatin1StringView("SRC"), true},
};

// A character with its letter case folded, as a case-insensitive QString search folds it.
inline char32_t folded(char16_t c) {
    if (c < 128) {
        return (c >= u'A' && c <= u'Z') ? char32_t(c | 0x20) : char32_t(c);
    }
    return QChar::toCaseFolded(char32_t(c));
}

// Whether the text holds a word or keyword that one of the passes searches for.
bool holdsSearchedWord(const QString& text) {
    for (const Pass& pass : kPasses) {
        if (LinkRewriting::FindFolded(text, pass.word, 0) >= 0 ||
            (!pass.keyword.isEmpty() && LinkRewriting::FindFolded(text, pass.keyword, 0) >= 0)) {
            return true;
        }
    }
    return false;
}

bool isLeadingBlank(QChar c) {
    return c == u' ' || c == u'\r' || c == u'\n';
}

bool endsValue(QChar c) {
    return c == u'\'' || c == u'"' || c == u'>' || c == u' ';
}

// The page text while its links are rewritten: one buffer with a gap at the edit point.
// The scan only moves forward, and every value replaced lies at or after the point the scan
// has reached, so the gap follows the scan and each rewrite costs the length of its value,
// never the length of the page. Positions are those of the text as rewritten so far.
class GapText {
public:
    explicit GapText(QString& text) : buf_(std::move(text)) {}

    qsizetype size() const { return buf_.size() - gapLength(); }

    QChar at(qsizetype i) const { return buf_.at(i < gapStart_ ? i : i + gapLength()); }

    // The first occurrence at or after `from`, or -1.
    qsizetype indexOf(QLatin1StringView word, qsizetype from) {
        moveGapTo(qMin(from, size()));
        const qsizetype found = LinkRewriting::FindFolded(after(), word, from - gapStart_);
        return found < 0 ? -1 : found + gapStart_;
    }
    qsizetype indexOf(QChar c, qsizetype from) {
        moveGapTo(qMin(from, size()));
        const qsizetype found = after().indexOf(c, from - gapStart_);
        return found < 0 ? -1 : found + gapStart_;
    }
    // The nearest character at or after `from` that ends a value, or -1.
    qsizetype valueEnd(qsizetype from) {
        moveGapTo(qMin(from, size()));
        const QStringView rest = after();
        for (qsizetype i = from - gapStart_; i < rest.size(); ++i) {
            if (endsValue(rest[i])) {
                return i + gapStart_;
            }
        }
        return -1;
    }

    QString mid(qsizetype start, qsizetype length) {
        moveGapTo(start);
        return after().mid(0, length).toString();
    }

    void replace(qsizetype start, qsizetype length, const QString& with) {
        moveGapTo(start);
        gapEnd_ += length;
        if (gapLength() < with.size()) {
            // A gap of an eighth of the text more than needed keeps regrowth rare.
            const qsizetype gap = with.size() + size() / 8 + 64;
            QString grown(size() + gap, Qt::Uninitialized);
            QChar* out = grown.data();
            std::copy(buf_.constData(), buf_.constData() + gapStart_, out);
            const qsizetype tail = buf_.size() - gapEnd_;
            std::copy(buf_.constData() + gapEnd_, buf_.constData() + buf_.size(),
                      out + grown.size() - tail);
            gapEnd_ = grown.size() - tail;
            buf_ = std::move(grown);
        }
        std::copy(with.constData(), with.constData() + with.size(), buf_.data() + gapStart_);
        gapStart_ += with.size();
    }

    QString take() {
        buf_.remove(gapStart_, gapLength());
        gapStart_ = gapEnd_ = 0;
        return std::move(buf_);
    }

private:
    qsizetype gapLength() const { return gapEnd_ - gapStart_; }
    QStringView after() const { return QStringView(buf_).mid(gapEnd_); }

    void moveGapTo(qsizetype pos) {
        if (gapLength() == 0) {
            gapStart_ = gapEnd_ = pos;
            return;
        }
        QChar* data = buf_.data();
        if (pos < gapStart_) {
            const qsizetype moved = gapStart_ - pos;
            std::copy_backward(data + pos, data + gapStart_, data + gapEnd_);
            gapStart_ -= moved;
            gapEnd_ -= moved;
        } else if (pos > gapStart_) {
            const qsizetype moved = pos - gapStart_;
            std::copy(data + gapEnd_, data + gapEnd_ + moved, data + gapStart_);
            gapStart_ += moved;
            gapEnd_ += moved;
        }
    }

    QString buf_;
    qsizetype gapStart_ = 0;
    qsizetype gapEnd_ = 0;
};

// A forward search remembered: from `from` on, the first occurrence is at `at` (-1: none). A
// search from any later point up to `at` finds the same, as long as the text is not changed.
struct RememberedSearch {
    qsizetype from = -1;
    qsizetype at = -1;

    template <class Needle> qsizetype indexOf(GapText& text, Needle needle, qsizetype start) {
        if (from >= 0 && start >= from && (at < 0 || start <= at)) {
            return at;
        }
        from = start;
        at = text.indexOf(needle, start);
        return at;
    }
};

bool convertsForGood(GapText& text, qsizetype start, qsizetype end, bool quoted,
                     const QString& pagePath, const LinkRewriting::LinkRewriteSite& site,
                     QString& converted);

} // namespace

namespace LinkRewriting {

bool ConvertLinkValue(const QString& value, const QString& pagePath, const QString& hostName,
                      const QString& siteName, QString& converted) {
    if (IsMailLink(value) || !IsLinkOnSite(value, siteName)) {
        return false;
    }
    // Only the closing quote of an empty quoted value can stand first.
    if (value.startsWith(u'"') || value.startsWith(u'\'')) {
        return false;
    }
    // The fragment names a place in the file: it is kept as written, and
    // nothing in it counts as part of the path ("#term-..." climbs nowhere).
    const qsizetype hash = value.indexOf(u'#');
    if (hash == 0) {
        return false;
    }
    const QString fragment = hash > 0 ? value.mid(hash) : QString();
    QString link = MakeSiteRelative(hash > 0 ? value.left(hash) : value, hostName);
    // Asked for every value of a page, of the same page.
    thread_local QString levelOf;
    thread_local int levelFound = 0;
    if (levelOf.isNull() || pagePath != levelOf) {
        levelOf = pagePath;
        levelFound = CountLinkLevels(pagePath);
    }
    const int level = levelFound;
    // Three dots in a row are part of a name, not a climb.
    const int climbs = link.contains(QLatin1StringView("...")) ? 0 : int(CountParentRefs(link));
    // A site path that climbs, or a link that climbs above the site's root,
    // is read from its last "..".
    if ((link.startsWith(u'/') && climbs > 0) || climbs > level) {
        link = link.mid(link.lastIndexOf(QLatin1StringView("..")) + 2);
    }
    if (link.startsWith(u'/')) {
        // Every leading "/" names the site's root, so that the result does
        // not begin with one that the next conversion would take again
        // ("//x" on a root page is "x", not "/x").
        qsizetype slashes = 0;
        while (slashes < link.size() && link.at(slashes) == u'/') {
            ++slashes;
        }
        link = QStringLiteral("../").repeated(qMax(0, level - 1)) + link.mid(slashes);
        // The site's root seen from a page in it: its own folder, which the
        // website's end turns into the name of the root's saved page.
        if (link.isEmpty()) {
            link = QStringLiteral("./");
        }
    }
    if (level == 1 && climbs > 0 && link.startsWith(QLatin1StringView(".."))) {
        link.remove(0, 2);
        if (link.startsWith(u'/')) {
            link.remove(0, 1);
        }
        if (link.isEmpty()) {
            link = QStringLiteral("./");
        }
    }
    // The link names the local file by its decoded name, escaped so that a
    // browser reads that name back.
    converted = EncodeLocalLink(DecodeSitePath(link)) + fragment;
    return true;
}

} // namespace LinkRewriting

namespace {

// One run of the four passes. True when a value read held an "=", or a value
// rewritten held (before or after) a word or keyword the passes search for:
// another value may then have been read inside it, or an earlier pass may have
// found its word or keyword there, and the rewrite may have changed what is
// read the next time.
bool convertOnce(QString& pageText, const QString& pagePath,
                 const LinkRewriting::LinkRewriteSite& site) {
    bool nested = false;
    GapText text(pageText);
    qsizetype measured = text.size();
    qint64 shownPercent = -1;
    for (const Pass& pass : kPasses) {
        if (pass.measureAgain) {
            measured = text.size();
        }
        // The next search starts here (0-based); every round moves it on.
        qsizetype from = 0;
        // The end of the last value found, and where its search began: a later value that
        // starts in between ends there too (a rewrite puts no ending character in the text).
        qsizetype stopFrom = 0;
        qsizetype stop = -1;
        // Each search word that is left alone takes the next search on from just after it, so
        // many words before one far keyword or "=" (named anchors, then one mail link) would
        // each search the text up to it again, and read the same value again: the searches
        // and the "=" whose value was left are remembered until the text changes.
        RememberedSearch keywordSearch;
        RememberedSearch equalsSearch;
        qsizetype leftAlone = -1;
        for (;;) {
            const qsizetype hit = text.indexOf(pass.word, from);
            if (hit < 0) {
                break;
            }
            if (site.SetProgress && measured > 0) {
                const qint64 percent = qint64(hit + 1) * 100 / measured;
                if (percent <= 100 && percent != shownPercent) {
                    site.SetProgress(int(percent));
                    shownPercent = percent;
                }
            }
            qsizetype equalsFrom = hit + pass.word.size();
            if (!pass.keyword.isEmpty()) {
                const qsizetype keyword = keywordSearch.indexOf(text, pass.keyword, equalsFrom);
                if (keyword < 0) {
                    break;
                }
                equalsFrom = keyword + pass.keyword.size();
            }
            const qsizetype equals = equalsSearch.indexOf(text, u'=', equalsFrom);
            if (equals < 0) {
                break;
            }
            if (equals == leftAlone) {
                // The same value as the last, in the same text: left alone again.
                from = hit + 1;
                if (site.DoEvents) {
                    site.DoEvents();
                }
                continue;
            }
            qsizetype start = equals + 1;
            while (start < text.size() && isLeadingBlank(text.at(start))) {
                ++start;
            }
            bool quoted = false;
            if (start < text.size() && (text.at(start) == u'"' || text.at(start) == u'\'')) {
                ++start;
                quoted = true;
            }
            // A value that runs to the end of the text is left as it stands; no later value
            // could end either.
            qsizetype end = -1;
            if (start < text.size()) {
                if (stop >= 0 && start + 1 >= stopFrom && start + 1 <= stop) {
                    end = stop;
                } else {
                    end = text.valueEnd(start + 1);
                    stopFrom = start + 1;
                    stop = end;
                }
            }
            if (end < 0) {
                break;
            }
            const QString value = text.mid(start, end - start);
            if (value.contains(u'=')) {
                nested = true;
            }
            QString converted;
            if (convertsForGood(text, start, end, quoted, pagePath, site, converted)) {
                if (end - start != converted.size() || value != converted) {
                    if (holdsSearchedWord(value) || holdsSearchedWord(converted)) {
                        nested = true;
                    }
                    text.replace(start, end - start, converted);
                    stop = start + converted.size();
                    keywordSearch = {};
                    equalsSearch = {};
                }
                from = start + 2;
                leftAlone = -1;
            } else {
                from = hit + 1;
                leftAlone = equals;
            }
            if (site.DoEvents) {
                site.DoEvents();
            }
        }
    }
    pageText = text.take();
    return nested;
}

} // namespace

namespace LinkRewriting {

void ConvertLinks(QString& pageText, const QString& pagePath, const LinkRewriteSite& site) {
    // A run in which no value held another's "=" and no rewrite touched a
    // searched word gives a page that converts to itself. Otherwise the run is
    // repeated until the page no longer changes; a page that keeps changing
    // (only a page made to) is left as it came.
    const QString original = pageText;
    bool nested = convertOnce(pageText, pagePath, site);
    for (int round = 0; nested && round < 3; ++round) {
        QString again = pageText;
        nested = convertOnce(again, pagePath, site);
        if (again == pageText) {
            return;
        }
        pageText = std::move(again);
    }
    if (nested) {
        pageText = original;
    }
}

qsizetype FindFolded(QStringView text, QLatin1StringView word, qsizetype from) {
    const qsizetype n = text.size();
    const qsizetype m = word.size();
    if (from < 0 || m == 0 || m > 16 || from + m > n) {
        return m == 0 || m > 16 ? text.indexOf(word, from, Qt::CaseInsensitive) : -1;
    }
    char32_t w[16];
    for (qsizetype k = 0; k < m; ++k) {
        w[k] = folded(char16_t(word.at(k).unicode()));
    }
    const char16_t* d = text.utf16();
    const char32_t first = w[0];
    const bool letter = first >= U'a' && first <= U'z';
    const char16_t firstUpper = letter ? char16_t(first - 32) : char16_t(first);
    const qsizetype last = n - m;
    for (qsizetype i = from; i <= last; ++i) {
        if (!letter) {
            // No other character folds to a character that is not a letter.
            const qsizetype at = text.indexOf(QChar(char16_t(first)), i);
            if (at < 0 || at > last) {
                return -1;
            }
            i = at;
        } else {
            const char16_t c = d[i];
            if (c != first && c != firstUpper && (c < 128 || folded(c) != first)) {
                continue;
            }
        }
        qsizetype k = 1;
        while (k < m && folded(d[i + k]) == w[k]) {
            ++k;
        }
        if (k == m) {
            return i;
        }
    }
    return -1;
}

} // namespace LinkRewriting

namespace {

// Whether a converted value, once written, is read back as a value that the
// next conversion keeps as it is.
bool keptAsItIs(const QString& value, const QString& pagePath,
                const LinkRewriting::LinkRewriteSite& site) {
    QString again;
    return LinkRewriting::ConvertLinkValue(value, pagePath, site.HostName, site.SiteName, again) &&
           again == value;
}

// The value text[start, end) converted, when writing it leaves a page that a
// second conversion does not change: the converted form converts to itself,
// and it is read back from the same place as the same value. Otherwise the
// value stays as it stands, as a value off the site does.
bool convertsForGood(GapText& text, qsizetype start, qsizetype end, bool quoted,
                     const QString& pagePath, const LinkRewriting::LinkRewriteSite& site,
                     QString& converted) {
    if (!LinkRewriting::ConvertLinkValue(text.mid(start, end - start), pagePath, site.HostName,
                                         site.SiteName, converted) ||
        !keptAsItIs(converted, pagePath, site)) {
        return false;
    }
    // What follows the value's place once it is written: the value, then the
    // character that ended it.
    const QChar next = converted.isEmpty() ? text.at(end) : converted.at(0);
    if (!quoted && (isLeadingBlank(next) || next == u'"' || next == u'\'')) {
        // The blanks or the quote would be passed over and another value read.
        return false;
    }
    if (converted.isEmpty()) {
        // The character that ended the value begins the value read next time.
        // (One that runs to the end of the text ends the pass there.)
        const qsizetype nextEnd = text.valueEnd(end + 1);
        if (nextEnd >= 0) {
            const QString following = text.mid(end, nextEnd - end);
            if (following.contains(u'=') || !keptAsItIs(following, pagePath, site)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace
