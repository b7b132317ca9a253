#include "LinkRewriting.h"

#include <QLatin1StringView>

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

bool isLeadingBlank(QChar c) {
    return c == u' ' || c == u'\r' || c == u'\n';
}

// The nearest character after `from` that ends a value: an apostrophe, a
// double quote, ">" or a space. -1 when none follows.
qsizetype valueEnd(const QString& text, qsizetype from) {
    const QChar* data = text.constData();
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = data[i];
        if (c == u'\'' || c == u'"' || c == u'>' || c == u' ') {
            return i;
        }
    }
    return -1;
}

bool convertsForGood(const QString& text, qsizetype start, qsizetype end, bool quoted,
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
    const int level = CountLinkLevels(pagePath);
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

void ConvertLinks(QString& pageText, const QString& pagePath, const LinkRewriteSite& site) {
    qsizetype measured = pageText.size();
    for (const Pass& pass : kPasses) {
        if (pass.measureAgain) {
            measured = pageText.size();
        }
        // The next search starts here (0-based); every round moves it on.
        qsizetype from = 0;
        for (;;) {
            const qsizetype hit = pageText.indexOf(pass.word, from, Qt::CaseInsensitive);
            if (hit < 0) {
                break;
            }
            if (site.SetProgress && measured > 0) {
                const qint64 percent = qint64(hit + 1) * 100 / measured;
                if (percent <= 100) {
                    site.SetProgress(int(percent));
                }
            }
            qsizetype equalsFrom = hit + pass.word.size();
            if (!pass.keyword.isEmpty()) {
                const qsizetype keyword =
                    pageText.indexOf(pass.keyword, equalsFrom, Qt::CaseInsensitive);
                if (keyword < 0) {
                    break;
                }
                equalsFrom = keyword + pass.keyword.size();
            }
            const qsizetype equals = pageText.indexOf(u'=', equalsFrom);
            if (equals < 0) {
                break;
            }
            qsizetype start = equals + 1;
            while (start < pageText.size() && isLeadingBlank(pageText.at(start))) {
                ++start;
            }
            bool quoted = false;
            if (start < pageText.size() &&
                (pageText.at(start) == u'"' || pageText.at(start) == u'\'')) {
                ++start;
                quoted = true;
            }
            // A value that runs to the end of the text is left as it stands;
            // no later value could end either.
            const qsizetype end = start < pageText.size() ? valueEnd(pageText, start + 1) : -1;
            if (end < 0) {
                break;
            }
            QString converted;
            if (convertsForGood(pageText, start, end, quoted, pagePath, site, converted)) {
                pageText.replace(start, end - start, converted);
                from = start + 2;
            } else {
                from = hit + 1;
            }
            if (site.DoEvents) {
                site.DoEvents();
            }
        }
    }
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
bool convertsForGood(const QString& text, qsizetype start, qsizetype end, bool quoted,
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
        const qsizetype nextEnd = valueEnd(text, end + 1);
        if (nextEnd >= 0 && !keptAsItIs(text.mid(end, nextEnd - end), pagePath, site)) {
            return false;
        }
    }
    return true;
}

} // namespace
