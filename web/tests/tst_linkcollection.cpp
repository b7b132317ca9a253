/*
 * Turns the links of made-up pages into download queues and compares the result as plain text.
 * collect() builds the anchor list, queues images and then anchors into a new queue, and has
 * describe() flatten it. The queue is new on each call, but the Pages table and the link rows
 * outlive it and carry over from call to call. init() empties both before each test and each data
 * row; a test that needs a clean start halfway calls it again, while others leave the rows in
 * place to see duplicates refused.
 */
#include <QDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "LinkCollection.h"
#include "TempProfile.h"
#include "UnresolvedLinkStore.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

using namespace LinkCollection;

namespace {

// The label is wider than the host: the "absolute, same label" row expects a link to
// ftp.example.com to count as part of this site.
const QString kHost = QStringLiteral("www.example.com");
const QString kSite = QStringLiteral("example");

// One queued file as "group url local depth", the local path below the
// mirror folder.
QString describe(const QString& group, const CWebFile& file, const QString& folder) {
    // Only a leading mirror folder is cut off, so a file that would land outside it shows its
    // whole path and fails the comparison. An empty local name leaves two spaces in a row, as in
    // "[] /waiting.html  0".
    QString local = file.LocalFileName;
    if (local.startsWith(folder)) {
        local = local.mid(folder.size());
    }
    return group + u' ' + file.URL + u' ' + local + u' ' + QString::number(file.Depth);
}

// Groups are numbered from 1 up to and including Count(). The text keeps the order of groups and
// files, so comparing two lists also checks the order of fetching. A group without a base URL
// shows as "[]".
QStringList describe(const DownloadQueue& queue, const QString& folder) {
    QStringList out;
    for (int g = 1; g <= queue.Count(); ++g) {
        const CWebFiles* group = queue.Group(g);
        for (const CWebFile& file : *group) {
            out.append(describe(QStringLiteral("[%1]").arg(group->BaseURL), file, folder));
        }
    }
    return out;
}

// The link rows, of every site label, that the test holds true of.
template <typename Test> int linkRows(Test test) {
    // The rows are not limited to kSite, so a row stored under a wrong label is counted too.
    const QList<UnresolvedLinkStore::Row> rows = UnresolvedLinkStore::AllRows();
    return int(std::count_if(rows.cbegin(), rows.cend(), test));
}

} // namespace

class TestLinkCollection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void resolveClimbingLink_data();
    void resolveClimbingLink();
    void pageLinks_data();
    void pageLinks();
    void queueOrder();
    void depthBoundsPagesOnly();
    void eachLinkIsQueuedOncePerWebsite();
    void directoryLinksAreRecordedPerPage();
    void linksWithoutAnExtensionMarkThePageOnce();
    void nothingIsCollectedWithoutAQueue();
    void controlCharacterLinksDroppedAndReportedOnce();

private:
    // With the default of two levels, a page at depth 1 may queue its pages at depth 2, and a page
    // at depth 2 may queue none.
    LinkSite site(quint8 levels = 2) const;
    // Collects the page's links into a fresh queue, as page processing does.
    QStringList collect(const QString& pagePath, const QStringList& anchors,
                        const QStringList& images, const QStringList& tags, quint8 depth,
                        const LinkSite& site);

    // Held by pointer so that the profile exists only from initTestCase() to cleanupTestCase(),
    // not for the whole life of the test object.
    std::unique_ptr<TempProfile> profile_;
    // The mirror folder of kSite. site() hands it to the code under test and describe() cuts it
    // off again, so both must use this same value.
    QString folder_;
};

void TestLinkCollection::initTestCase() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    // When this check fails, Qt Test runs none of the test functions, so they can count on an open
    // catalogue.
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    folder_ = WebPrepModule::SiteMirrorFolder(kSite);
}

void TestLinkCollection::init() {
    // A link with a row here counts as queued already. The rows "relative" and "./" both expect
    // /docs/b.html; without this the second would get an empty queue.
    WebWorkTables::ClearPages();
    UnresolvedLinkStore::Clear();
}

void TestLinkCollection::cleanupTestCase() {
    profile_.reset();
}

LinkSite TestLinkCollection::site(quint8 levels) const {
    LinkSite s;
    s.HostName = kHost;
    s.SiteName = kSite;
    s.SiteFolder = folder_;
    s.SiteLevels = levels;
    // The mixed case is deliberate input: h.htm has to match "HTM". No pdf or png is listed, which
    // the "other type" rows depend on.
    s.FileTypes = {"html", "HTM", "gif", "jpg", "zip", "mid"};
    // Matched by file name, without regard to case or folder: special.bin is taken both from the
    // root and from /docs. deep.html is a page, listed here to show that a named page passes the
    // level limit.
    s.FilesToDownload = {"Special.BIN", "deep.html"};
    return s;
}

QStringList TestLinkCollection::collect(const QString& pagePath, const QStringList& anchors,
                                        const QStringList& images, const QStringList& tags,
                                        quint8 depth, const LinkSite& s) {
    QString localFile = folder_ + pagePath;
    // A directory page has no file name of its own in its URL, so it gets a numbered one of the
    // kind its saved copy would have. "/docs/" becomes "/docs/123.HTML" below the mirror folder.
    if (localFile.endsWith(u'/')) {
        localFile += QStringLiteral("123.HTML");
    }
    // The tags go in here as well as into QueueImages(): frames and image map areas join the
    // anchors, while backgrounds are taken up with the images.
    const QStringList anchorList = BuildAnchorList(localFile, pagePath, anchors, tags, s);
    DownloadQueue queue;
    QueueImages(&queue, pagePath, images, tags, s);
    QueueAnchors(&queue, pagePath, anchorList, depth, s);
    return describe(queue, folder_);
}

// Each row gives a link, the page it stands on and the path it should lead to. The flag is passed
// straight through; the rows for anchors that climb out set it and those for images do not.
void TestLinkCollection::resolveClimbingLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<bool>("rootAfterClimbOut");
    QTest::addColumn<QString>("expected");
    QTest::newRow("parent folder") << "../img/b.gif"
                                   << "/docs/sub/a.html" << false << "/docs/img/b.gif";
    QTest::newRow("two parents") << "../../img/b.gif"
                                 << "/docs/sub/deep/a.html" << false << "/docs/img/b.gif";
    QTest::newRow("to the root") << "../b.html"
                                 << "/docs/a.html" << true << "/b.html";
    // /docs/a.html lies one folder below the root, so the second "../" has nothing left to climb.
    // It is dropped and the path ends at the root, here and in the image row below.
    QTest::newRow("climbs out, anchor") << "../../b.html"
                                        << "/docs/a.html" << true << "/b.html";
    QTest::newRow("climbs out, image") << "../../b.gif"
                                       << "/docs/a.html" << false << "/b.gif";
    QTest::newRow("climbs out of the root") << "../b.gif"
                                            << "/a.html" << false << "/b.gif";
    // The trailing slash makes sub the page's own folder, so one "../" leads to /docs/ and not to
    // the root.
    QTest::newRow("directory page") << "../up.html"
                                    << "/docs/sub/" << true << "/docs/up.html";
    // A link without a climb comes back unchanged, even when it is relative: joining it to the
    // page's folder is not done at this stage.
    QTest::newRow("no climb") << "img/b.gif"
                              << "/docs/a.html" << false << "img/b.gif";
    QTest::newRow("site path") << "/img/b.gif"
                               << "/docs/a.html" << false << "/img/b.gif";
}

void TestLinkCollection::resolveClimbingLink() {
    QFETCH(QString, link);
    QFETCH(QString, pagePath);
    QFETCH(bool, rootAfterClimbOut);
    QFETCH(QString, expected);
    // Level count and folder are both derived from the same page path, so a row cannot hand over a
    // pair that contradicts itself.
    QCOMPARE(ResolveClimbingLink(link, WebPrepModule::CountLinkLevels(pagePath),
                                 WebPrepModule::GetURLFolder(pagePath), rootAfterClimbOut),
             expected);
}

// One link of a page at a time, as it is written in the page, and what is
// queued for it: "[group base] url local-path depth", or nothing.
void TestLinkCollection::pageLinks_data() {
    // pageLinks() puts the value into one of three lists by this word; whatever is neither
    // "anchor" nor "image" is treated as a tag.
    QTest::addColumn<QString>("kind"); // anchor, image or tag
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("/docs/a.html");
    // A page is grouped under the page that links to it. The depth is 2 because pageLinks()
    // collects at depth 1. A single arg() fills both %1 marks, for the URL and the local path.
    const auto page = [](const QString& path) {
        return QStringList{QStringLiteral("[/docs/a.html] %1 %1 2").arg(path)};
    };
    // Other files carry no base URL, but do get the depth of the link.
    const auto file = [](const QString& path) {
        return QStringList{QStringLiteral("[] %1 %1 2").arg(path)};
    };
    // Images differ twice: their URL starts with the host name, and their depth is 0 whatever the
    // page's depth is.
    const auto image = [](const QString& path) {
        return QStringList{QStringLiteral("[/docs/a.html] www.example.com%1 %1 0").arg(path)};
    };
    // For these rows pageLinks() also expects an empty Pages table, so a refused link must leave
    // no trace there.
    const QStringList none;

    QTest::newRow("relative") << "anchor"
                              << "b.html" << a << page("/docs/b.html");
    QTest::newRow("./") << "anchor"
                        << "./b.html" << a << page("/docs/b.html");
    QTest::newRow("../") << "anchor"
                         << "../b.html" << a << page("/b.html");
    QTest::newRow("../../ climbs out") << "anchor"
                                       << "../../b.html" << a << page("/b.html");
    QTest::newRow("site root path") << "anchor"
                                    << "/x/c.html" << a << page("/x/c.html");
    QTest::newRow("absolute, same host") << "anchor"
                                         << "http://www.example.com/g.html" << a << page("/g.html");
    QTest::newRow("absolute, same label") << "anchor"
                                          << "http://ftp.example.com/h.htm" << a << page("/h.htm");
    QTest::newRow("other site") << "anchor"
                                << "http://www.other.org/i.html" << a << none;
    QTest::newRow("mail") << "anchor"
                          << "mailto:me@example.com" << a << none;
    QTest::newRow("fragment") << "anchor"
                              << "#top" << a << none;
    QTest::newRow("page with fragment") << "anchor"
                                        << "c.html#top" << a << page("/docs/c.html");
    // The fragment has to go before the extension is looked for; otherwise the dots after the #
    // would decide what kind of file this is.
    QTest::newRow("fragment with dots")
        << "anchor"
        << "glossary.html#term-..." << a << page("/docs/glossary.html");
    QTest::newRow("file with fragment") << "anchor"
                                        << "pack.zip#part2" << a << file("/docs/pack.zip");
    // "http" within a relative link or a site path is just part of a name. Taking it for a scheme
    // would turn the page's own links into links to another site.
    QTest::newRow("relative link named http")
        << "anchor"
        << "library/http.client.html" << a << page("/docs/library/http.client.html");
    QTest::newRow("site path named https")
        << "anchor"
        << "/blog/https-setup.html" << a << page("/blog/https-setup.html");
    // The URL keeps its escape for the request, while the local name is decoded, so the two differ
    // and the helper above does not fit.
    QTest::newRow("escaped name") << "anchor"
                                  << "a%20b.zip" << a
                                  << QStringList{"[] /docs/a%20b.zip /docs/a b.zip 2"};
    // Decoding %2F would turn one file name into a folder "a" holding "b.zip", so this escape
    // stays in the local name.
    QTest::newRow("escaped slash stays in the name")
        << "anchor"
        << "a%2Fb.zip" << a << QStringList{"[] /docs/a%2Fb.zip /docs/a%2Fb.zip 2"};
    // Decoded, this reads /../x.zip and points above the mirror folder. The check therefore has to
    // see the decoded path; looking for ".." in the raw text would miss it.
    QTest::newRow("escaped climb out") << "anchor"
                                       << "/%2E%2E/x.zip" << a << none;
    // The URL keeps its closing slash and the local path loses it. The link counts as a page, with
    // the linking page as its base.
    QTest::newRow("directory") << "anchor"
                               << "/docs/sub/" << a
                               << QStringList{"[/docs/a.html] /docs/sub/ /docs/sub 2"};
    QTest::newRow("no extension") << "anchor"
                                  << "list" << a << page("/docs/list");
    QTest::newRow("file of a selected type") << "anchor"
                                             << "pack.zip" << a << file("/docs/pack.zip");
    // An image reached by an anchor is an ordinary file: no host in the URL, no base, and the
    // depth of a link.
    QTest::newRow("image by anchor") << "anchor"
                                     << "/img/big.gif" << a << file("/img/big.gif");
    QTest::newRow("file of another type") << "anchor"
                                          << "doc.pdf" << a << none;
    QTest::newRow("file listed to download") << "anchor"
                                             << "../special.bin" << a << file("/special.bin");
    QTest::newRow("in the root") << "anchor"
                                 << "b.html"
                                 << "/index.html" << QStringList{"[/index.html] /b.html /b.html 2"};
    QTest::newRow("from a directory page")
        << "anchor"
        << "b.html"
        << "/docs/" << QStringList{"[/docs/] /docs/b.html /docs/b.html 2"};
    // From /docs/ the first climb reaches the root and the other three are dropped, so the file
    // stays inside the mirror folder as /etc/passwd.zip.
    QTest::newRow("climbing out of the folder")
        << "anchor"
        << "../../../../etc/passwd.zip" << a << file("/etc/passwd.zip");

    // A site path is not cut back to the root as a relative link is: /a/.. is the root, the next
    // ".." leaves it, and the link is dropped.
    QTest::newRow("site path leaving the folder") << "anchor"
                                                  << "/a/../../x.zip" << a << none;

    QTest::newRow("frame") << "tag"
                           << "<frame src=\"left.html\">" << a << page("/docs/left.html");
    // FRAMESET begins with the letters of FRAME, so the tag name has to be matched whole for the
    // link to come from the second tag. Upper case must work too.
    QTest::newRow("frameset's frame")
        << "tag"
        << "<FRAMESET cols=\"*\"><FRAME SRC=\"/top.html\">" << a << page("/top.html");
    QTest::newRow("background sound")
        << "tag"
        << "<bgsound src=\"tune.mid\">" << a << file("/docs/tune.mid");
    // pageLinks() splits this at the line breaks, so the map, the area and the closing tag arrive
    // as three separate tags.
    QTest::newRow("image map") << "tag"
                               << "<map name=\"m\">\n<area href=\"/map/m1.html\">\n</map>" << a
                               << page("/map/m1.html");
    QTest::newRow("image map, relative")
        << "tag"
        << "<map>\n<area href=\"m2.html\">\n</map>" << a << page("/docs/m2.html");
    QTest::newRow("background") << "tag"
                                << "<body background=\"bg.jpg\">" << a << image("/docs/bg.jpg");
    // Covers an attribute name in capitals, single quotes and a tag other than body in one row.
    QTest::newRow("background, site path")
        << "tag"
        << "<td BACKGROUND='/t/bg.gif'>" << a << image("/t/bg.gif");

    QTest::newRow("image, relative") << "image"
                                     << "logo.gif" << a << image("/docs/logo.gif");
    QTest::newRow("image, ./") << "image"
                               << "./logo.gif" << a << image("/docs/logo.gif");
    QTest::newRow("image, ../") << "image"
                                << "../up.gif" << a << image("/up.gif");
    // The base is another page here, so the helper does not fit. The adjacent literals form a
    // single entry, not three.
    QTest::newRow("image, parent folder") << "image"
                                          << "../img/b.gif"
                                          << "/docs/sub/a.html"
                                          << QStringList{"[/docs/sub/a.html] "
                                                         "www.example.com/docs/img/b.gif "
                                                         "/docs/img/b.gif 0"};
    QTest::newRow("image, site path") << "image"
                                      << "/img/top.gif" << a << image("/img/top.gif");
    QTest::newRow("image, absolute") << "image"
                                     << "http://www.example.com/abs.gif" << a << image("/abs.gif");
    QTest::newRow("image, other site") << "image"
                                       << "http://www.other.org/o.gif" << a << none;
    QTest::newRow("image, other type") << "image"
                                       << "pic.png" << a << none;
    QTest::newRow("image, listed to download") << "image"
                                               << "special.bin" << a << image("/docs/special.bin");
    QTest::newRow("image, mail") << "image"
                                 << "mailto:x@example.com" << a << none;
    QTest::newRow("image with fragment") << "image"
                                         << "logo.gif#x" << a << image("/docs/logo.gif");
    QTest::newRow("image named http") << "image"
                                      << "http-logo.gif" << a << image("/docs/http-logo.gif");
}

void TestLinkCollection::pageLinks() {
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, pagePath);
    QFETCH(QStringList, expected);
    QStringList anchors, images, tags;
    if (kind == u"anchor") {
        anchors = {value};
    } else if (kind == u"image") {
        images = {value};
    } else {
        tags = value.split(u'\n');
    }
    QCOMPARE(collect(pagePath, anchors, images, tags, 1, site()), expected);
    // Everything queued is registered, in the form in which it was queued.
    for (const QString& entry : expected) {
        // The second field is the URL. Counting from the left is what makes this work for "a
        // b.zip", where the space in the local path comes after it.
        const QString url = entry.section(u' ', 1, 1);
        QVERIFY2(WebWorkTables::PagesHasRow(kHost, url), qPrintable(url));
    }
    // Together with the loop above this rules out extra rows, such as one for a link that was
    // registered but not queued.
    QCOMPARE(WebWorkTables::PagesRowCount(), int(expected.size()));
}

// The page's images are fetched next, before what was queued earlier; its
// other files and then its pages go to the end.
void TestLinkCollection::queueOrder() {
    DownloadQueue queue;
    // One group queued beforehand, with neither base nor local name, marks the place that images
    // must get in front of and files and pages must stay behind.
    CWebFiles earlier;
    CWebFile waiting;
    waiting.URL = "/waiting.html";
    earlier.Add(waiting);
    queue.Append(earlier);

    const LinkSite s = site();
    const QString pagePath = "/a.html";
    const QStringList tags = {"<body background=\"bg.gif\">", "<frame src=\"f.html\">"};
    const QStringList anchorList = BuildAnchorList(
        folder_ + pagePath, pagePath, {"p1.html", "f1.zip", "p2.html", "f2.zip"}, tags, s);
    QueueImages(&queue, pagePath, {"i1.gif", "i2.gif"}, tags, s);
    QueueAnchors(&queue, pagePath, anchorList, 1, s);

    // The background joins the images of the img tags, and the frame comes after the anchors'
    // pages. Files precede pages even though the anchors alternate between the two.
    QCOMPARE(describe(queue, folder_),
             (QStringList{"[/a.html] www.example.com/i1.gif /i1.gif 0",
                          "[/a.html] www.example.com/i2.gif /i2.gif 0",
                          "[/a.html] www.example.com/bg.gif /bg.gif 0", "[] /waiting.html  0",
                          "[] /f1.zip /f1.zip 2", "[] /f2.zip /f2.zip 2",
                          "[/a.html] /p1.html /p1.html 2", "[/a.html] /p2.html /p2.html 2",
                          "[/a.html] /f.html /f.html 2"}));
}

void TestLinkCollection::depthBoundsPagesOnly() {
    const QStringList anchors = {"next.html", "deep.html", "pack.zip"};
    const QStringList images = {"i.gif"};
    // With one level only the start page is fetched, with its images and
    // files, and the page named to download.
    QCOMPARE(collect("/index.html", anchors, images, {}, 1, site(1)),
             (QStringList{"[/index.html] www.example.com/i.gif /i.gif 0",
                          "[] /pack.zip /pack.zip 2", "[/index.html] /deep.html /deep.html 2"}));
    // The same page is collected again. Without clearing the tables, the links queued above would
    // be refused as duplicates and the list would come out short.
    init();
    QCOMPARE(collect("/index.html", anchors, images, {}, 1, site(2)),
             (QStringList{"[/index.html] www.example.com/i.gif /i.gif 0",
                          "[] /pack.zip /pack.zip 2", "[/index.html] /next.html /next.html 2",
                          "[/index.html] /deep.html /deep.html 2"}));
    // A page one level further down does not queue its pages.
    init();
    // The links of a page at depth 2 would be at depth 3, past the two levels, so next.html is
    // left out. pack.zip is no page and deep.html is named to download, so both are queued at
    // depth 3.
    QCOMPARE(collect("/next.html", anchors, images, {}, 2, site(2)),
             (QStringList{"[/next.html] www.example.com/i.gif /i.gif 0", "[] /pack.zip /pack.zip 3",
                          "[/next.html] /deep.html /deep.html 3"}));
    // A page that was not wanted gets no Pages row, so a shallower page can
    // still queue it.
    QVERIFY(!WebWorkTables::PagesHasRow(kHost, "/next.html"));
    // All levels: a page at the deepest countable depth queues its files at
    // that depth.
    init();
    // 255 is the largest value a quint8 holds; adding 1 would wrap to 0 and make the files look
    // shallow. The depth stays at 255 instead, and next.html is not queued from here.
    QCOMPARE(collect("/x.html", anchors, {}, {}, 255, site(255)),
             (QStringList{"[] /pack.zip /pack.zip 255", "[/x.html] /deep.html /deep.html 255"}));
}

void TestLinkCollection::eachLinkIsQueuedOncePerWebsite() {
    const LinkSite s = site();
    // Twice on one page, and an image that is also an anchor.
    QCOMPARE(collect("/a.html", {"b.html", "/b.html", "i.gif"}, {"i.gif", "/i.gif"}, {}, 1, s),
             (QStringList{"[/a.html] www.example.com/i.gif /i.gif 0", "[] /i.gif /i.gif 2",
                          "[/a.html] /b.html /b.html 2"}));
    // On a second page of the same website: nothing new.
    QCOMPARE(collect("/c.html", {"b.html", "special.bin"}, {"i.gif"}, {}, 1, s),
             (QStringList{"[] /special.bin /special.bin 2"}));
    // Named to download and of a selected type: still once.
    QVERIFY(WebWorkTables::PagesHasRow(kHost, "/special.bin"));
    QCOMPARE(WebWorkTables::PagesRowCount(), 4);
}

void TestLinkCollection::directoryLinksAreRecordedPerPage() {
    const LinkSite s = site();
    // Seen from /a.html, "docs/" and "/docs/" are the same folder, so one entry is queued.
    QCOMPARE(collect("/a.html", {"/docs/", "docs/"}, {}, {}, 1, s),
             (QStringList{"[/a.html] /docs/ /docs 2"}));
    // Nothing is queued, since /a.html already brought in /docs/, yet this page still needs its
    // own link row, as the counts below check.
    QCOMPARE(collect("/b.html", {"/docs/"}, {}, {}, 1, s), QStringList());
    // Recorded for each page, also when queued before; not twice per page.
    const QList<UnresolvedLinkStore::Row> siteRows = UnresolvedLinkStore::Rows(kSite);
    QCOMPARE(std::count_if(siteRows.cbegin(), siteRows.cend(),
                           [](const auto& row) { return row.originalLink == u"/docs/"; }),
             2);
    // A null QString and an empty one are different here: the row is expected to hold an empty
    // resolved name, not a null one.
    QCOMPARE(linkRows([](const auto& row) {
                 return row.originalFileName == u"/b.html" && !row.resolvedFileName.isNull() &&
                        row.resolvedFileName.isEmpty();
             }),
             1);
    // A directory link too deep to be fetched is still recorded.
    QCOMPARE(collect("/c.html", {"/deeper/"}, {}, {}, 2, s), QStringList());
    QCOMPARE(linkRows([](const auto& row) { return row.originalLink == u"/deeper/"; }), 1);
}

// The website's end revisits every page with a row and points each of its
// links at a folder's saved page where there is one: a link without an
// extension (the server may answer it with a folder) only needs its page to
// have a row, so a page of many such links costs one row, not one per link.
void TestLinkCollection::linksWithoutAnExtensionMarkThePageOnce() {
    const LinkSite s = site();
    // Gives the stored links of one page in the order of the rows, so the comparisons below check
    // the order of recording as well.
    const auto rowsOf = [](const QString& page) {
        QStringList links;
        for (const UnresolvedLinkStore::Row& row : UnresolvedLinkStore::AllRows()) {
            if (row.originalFileName == page) {
                links.append(row.originalLink);
            }
        }
        return links;
    };
    QStringList many;
    for (int i = 0; i < 500; ++i) {
        many << QStringLiteral("/p%1").arg(i);
    }
    collect("/a.html", QStringList{"/faq"} + many + QStringList{"/faq", "/docs/", "/docs/"}, {}, {},
            1, s);
    // /faq comes first and gives the page its row; the 500 links after it add none. The directory
    // link is recorded although a row exists, but only once.
    QCOMPARE(rowsOf("/a.html"), (QStringList{"/faq", "/docs/"}));
    // Processed again (the same path reached twice): nothing is recorded twice.
    collect("/a.html", {"/docs/", "/more", "/docs/sub/"}, {}, {}, 1, s);
    // "/more" adds nothing because the page already has rows, while the new directory link does.
    QCOMPARE(rowsOf("/a.html"), (QStringList{"/faq", "/docs/", "/docs/sub/"}));
    // A page that has a row already (a website's start row) needs no other.
    QVERIFY(WebWorkTables::AddUnresolvedLink(kSite, "/start.html", "/start.html"));
    collect("/start.html", {"/faq", "/about"}, {}, {}, 1, s);
    QCOMPARE(rowsOf("/start.html"), QStringList{"/start.html"});
    // Every link is still queued.
    QVERIFY(WebWorkTables::PagesHasRow(kHost, "/p499"));
    QVERIFY(WebWorkTables::PagesHasRow(kHost, "/about"));
}

void TestLinkCollection::nothingIsCollectedWithoutAQueue() {
    const LinkSite s = site();
    // A row left behind here would make a later call with a real queue skip the link as already
    // queued, so both tables have to stay empty.
    QueueImages(nullptr, "/a.html", {"i.gif"}, {}, s);
    QueueAnchors(nullptr, "/a.html", {"/b.html", "/docs/"}, 1, s);
    QCOMPARE(WebWorkTables::PagesRowCount(), 0);
    QCOMPARE(UnresolvedLinkStore::RowCount(), 0);
}

// Links holding a NUL, a raw CR or LF or another control character cost no
// request: they are dropped, and the page's note about them is given once.
void TestLinkCollection::controlCharacterLinksDroppedAndReportedOnce() {
    LinkSite s = site();
    QStringList refused;
    // The note goes into this local list through the pointer, so the list has to outlive the
    // collect() call below.
    s.Refused = &refused;
    const QString nul = QStringLiteral("/nul") + QChar(0) + QStringLiteral(".html");
    // The dot after \x1b and \x7f also ends the escape, which would otherwise take in hex digits
    // that follow. DEL lies above the printable characters and still counts as a control
    // character.
    const QStringList anchors = {nul,           "/cr\r.html",   "/lf\n.html",
                                 "/tab\t.html", "/esc\x1b.gif", "/del\x7f.html",
                                 "/fine.html"};
    const QStringList images = {"/esc\x1b.gif", "/fine.gif"};
    QCOMPARE(collect("/a.html", anchors, images, {}, 1, s),
             (QStringList{"[/a.html] www.example.com/fine.gif /fine.gif 0",
                          "[/a.html] /fine.html /fine.html 2"}));
    // Seven links are refused, six anchors and one image, across separate calls. One note remains
    // because they all report for the same page.
    QCOMPARE(refused, QStringList{ControlCharacterNote("/a.html")});
    QCOMPARE(WebWorkTables::PagesRowCount(), 2);
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestLinkCollection)
#include "tst_linkcollection.moc"
