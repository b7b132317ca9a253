// Link collection and link rewriting on a page text and page path (the
// input's first line; the rest is the page): every local file that the
// page's images, frames, maps and anchors would be saved to lies strictly
// inside the site's mirror folder, by the containment helper and by an
// independent comparison; disabling BASE tags only writes "XXXX" over the
// page; and converting the converted page changes nothing. The page's requisites (and the
// input read as a stylesheet) are saved inside the folder too and never read as pages; the
// page as a web run stores it (BASE tags, links, requisites) and the input as a stylesheet
// stays as it is when the same is done to it again.
#include "DownloadQueue.h"
#include "FuzzSupport.h"
#include "HtmlTagScanner.h"
#include "LinkCollection.h"
#include "LinkRewriting.h"
#include "PageRequisites.h"
#include "PathGuard.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

using namespace WebPrepModule;

namespace {

const QString kHost = QStringLiteral("www.example.com");
const QString kSite = QStringLiteral("example");

// A page queued without a local name gets one (checked then) when it is
// processed; every other file has its name from the start.
void checkInside(const LinkCollection::LinkSite& site, const CWebFiles& group,
                 bool namedLater = false) {
    for (const CWebFile& file : group) {
        if (namedLater && file.LocalFileName.isEmpty()) {
            continue;
        }
        FUZZ_CHECK(PathGuard::IsInside(site.SiteFolder, file.LocalFileName), file.LocalFileName);
        FUZZ_CHECK(FuzzSupport::LexicallyInside(site.SiteFolder, file.LocalFileName),
                   file.LocalFileName);
    }
}

// Where two texts part, with what each holds from a little before there.
QString firstDifference(const QString& once, const QString& twice) {
    qsizetype at = 0;
    while (at < once.size() && at < twice.size() && once.at(at) == twice.at(at)) {
        ++at;
    }
    const qsizetype from = qMax<qsizetype>(0, at - 120);
    return QStringLiteral("at %1\nonce:  %2\ntwice: %3")
        .arg(at)
        .arg(once.mid(from, 300), twice.mid(from, 300));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(true);
    QString pagePath;
    QString page;
    FuzzSupport::SplitFirstLine(FuzzSupport::Latin1(data, size), pagePath, page);
    pagePath.truncate(2000);
    if (!pagePath.startsWith(QLatin1Char('/'))) {
        pagePath.prepend(QLatin1Char('/'));
    }

    LinkCollection::LinkSite site;
    site.HostName = kHost;
    site.SiteName = kSite;
    site.SiteFolder = SiteMirrorFolder(kSite);
    site.SiteLevels = 255;
    site.FileTypes = {QStringLiteral("HTML"), QStringLiteral("GIF"), QStringLiteral("JPG"),
                      QStringLiteral("PNG"), QStringLiteral("CSS"), QStringLiteral("ZIP")};
    site.FilesToDownload = {QStringLiteral("README")};
    QStringList refused;
    site.Refused = &refused;

    const HtmlTagScanner::Result scanned = HtmlTagScanner::Scan(QStringView(page));
    bool ok = false;
    QString localFile = SiteMirrorPath(kSite, pagePath, &ok);
    if (!ok || pagePath.endsWith(QLatin1Char('/'))) {
        localFile = site.SiteFolder + QStringLiteral("/index.html");
    }
    const QStringList anchorList =
        LinkCollection::BuildAnchorList(localFile, pagePath, scanned.anchors, scanned.tags, site);
    checkInside(site, LinkCollection::CollectImages(pagePath, scanned.images, scanned.tags, site));
    const LinkCollection::AnchorGroups groups =
        LinkCollection::CollectAnchors(pagePath, anchorList, 1, site);
    checkInside(site, groups.OtherFiles);
    checkInside(site, groups.Pages, true);
    // Each input starts from an empty register.
    WebWorkTables::DeletePagesRows(kHost);
    WebWorkTables::DeleteUnresolvedLinks(kSite);

    QString disabled = page;
    DisableBaseTags(scanned.tags, disabled);
    FUZZ_CHECK(disabled.size() == page.size(), page);
    for (qsizetype i = 0; i < page.size(); ++i) {
        FUZZ_CHECK(disabled.at(i) == page.at(i) || disabled.at(i) == QLatin1Char('X'), page);
    }
    disabled = page;
    PageRequisites::DisableBaseTags(scanned.tags, disabled);
    FUZZ_CHECK(disabled.size() == page.size(), page);
    for (qsizetype i = 0; i < page.size(); ++i) {
        FUZZ_CHECK(disabled.at(i) == page.at(i) || disabled.at(i) == QLatin1Char('X'), page);
    }

    const LinkRewriting::LinkRewriteSite rewrite{kHost, kSite, {}, {}};
    QString once = page;
    LinkRewriting::ConvertLinks(once, pagePath, rewrite);
    QString twice = once;
    LinkRewriting::ConvertLinks(twice, pagePath, rewrite);
    FUZZ_CHECK(twice == once, QStringLiteral("once: %1\ntwice: %2").arg(once, twice));

    for (const QList<PageRequisites::Requisite>& links :
         {PageRequisites::PageRequisiteLinks(page), PageRequisites::StylesheetRequisiteLinks(page)}) {
        QStringList mayBePages;
        const PageRequisites::RequisiteLists lists =
            PageRequisites::BuildRequisiteLists(localFile, pagePath, links, site, &mayBePages);
        for (qsizetype i = 0; i < lists.kinds.size(); ++i) {
            const CWebFiles files = LinkCollection::CollectRequisites(
                pagePath, lists.anchorLists.at(i), PageRequisites::RuleOf(lists.kinds.at(i)), 1,
                site);
            checkInside(site, files);
            for (const CWebFile& file : files) {
                // Fetched to disk, never read as a page.
                FUZZ_CHECK(file.Image, file.URL);
            }
        }
        const LinkCollection::AnchorGroups requisites = LinkCollection::CollectAnchors(
            pagePath, LinkCollection::BuildAnchorList(localFile, pagePath, mayBePages, {}, site),
            1, site);
        checkInside(site, requisites.OtherFiles);
        checkInside(site, requisites.Pages, true);
        WebWorkTables::DeletePagesRows(kHost);
        WebWorkTables::DeleteUnresolvedLinks(kSite);
    }

    // Everything a web run does to a kept page's text before it is stored (its BASE tags
    // disabled, as the control's tag lines name them; its links; its requisites), done again
    // to the stored page, changes nothing.
    const auto stored = [&](QString text) {
        HtmlTagScanner::Result tags;
        const QByteArray bytes = text.toLatin1();
        HtmlTagScanner::Scan(QByteArrayView(bytes), tags, &LinkCollection::TagLinesRead());
        PageRequisites::DisableBaseTags(tags.tags, text);
        PageRequisites::ConvertKeptPage(text, pagePath, rewrite);
        return text;
    };
    once = stored(page);
    twice = stored(once);
    FUZZ_CHECK(twice == once, firstDifference(once, twice));

    // A stylesheet is rewritten from the name it is stored under.
    const QString cssPath = LinkCollection::StylesheetName(pagePath);
    QString css = page;
    PageRequisites::ConvertStylesheet(css, cssPath, kHost, kSite);
    QString cssAgain = css;
    PageRequisites::ConvertStylesheet(cssAgain, cssPath, kHost, kSite);
    FUZZ_CHECK(cssAgain == css, QStringLiteral("once: %1\ntwice: %2").arg(css, cssAgain));
    return 0;
}
