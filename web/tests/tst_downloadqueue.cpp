#include <QTest>

#include <algorithm>

#include "DownloadQueue.h"
#include "TempProfile.h"
#include "UnresolvedLinkStore.h"
#include "WebWorkTables.h"

namespace {

CWebFile file(const QString& url, quint8 depth = 0) {
    CWebFile f;
    f.URL = url;
    f.Depth = depth;
    return f;
}

CWebFiles group(const QString& base, const QStringList& urls) {
    CWebFiles g;
    g.BaseURL = base;
    for (const QString& url : urls) {
        g.Add(file(url));
    }
    return g;
}

// Takes every file off the queue, as "<url>@<base>".
QStringList drain(DownloadQueue& queue) {
    QStringList taken;
    CWebFile next;
    QString base;
    while (queue.TakeNext(next, base)) {
        taken << next.URL + "@" + base;
    }
    return taken;
}

// The link rows, of every site label, that the test holds true of.
template <typename Test> int linkRows(Test test) {
    const QList<UnresolvedLinkStore::Row> rows = UnresolvedLinkStore::AllRows();
    return int(std::count_if(rows.cbegin(), rows.cend(), test));
}

} // namespace

class tst_DownloadQueue : public QObject {
    Q_OBJECT
private slots:
    void groupPositions();
    void queueOrderOfTheProducers();
    void emptyGroupsNeverStay();
    void pagesRegister();
    void unresolvedLinksAddedOnce();
    void aPagesUnresolvedLinksWrittenTogether();
};

void tst_DownloadQueue::groupPositions() {
    CWebFiles g;
    g.Add(file("/a"));
    g.Add(file("/c"));
    g.Add(file("/b"), "2"); // before position 2
    g.Add(file("/x"), "9"); // no such position: nothing added
    g.Add(file("/y"), "no number");
    QCOMPARE(g.Count(), 3);
    QCOMPARE(g.Item(1)->URL, QString("/a"));
    QCOMPARE(g.Item(2)->URL, QString("/b"));
    QCOMPARE(g.Item(3)->URL, QString("/c"));
    QVERIFY(g.Item(0) == nullptr);
    QVERIFY(g.Item(4) == nullptr);
    g.Remove(7); // ignored
    g.Remove(2);
    QCOMPARE(g.Count(), 2);
    QCOMPARE(g.Item(2)->URL, QString("/c"));
}

void tst_DownloadQueue::queueOrderOfTheProducers() {
    // A website's start, then one page: its images go in front, its other
    // files and then its pages at the end, so pages are fetched level by level
    // while a page's images follow it at once.
    DownloadQueue queue;
    queue.Append(group("/", {"www.site.test/robots.txt", "http://www.site.test/"}));
    CWebFile robots;
    QString base;
    QVERIFY(queue.TakeNext(robots, base));
    QCOMPARE(robots.URL, QString("www.site.test/robots.txt"));
    QCOMPARE(base, QString("/"));
    CWebFile start;
    QVERIFY(queue.TakeNext(start, base));
    QVERIFY(queue.IsEmpty());

    // The start page's links.
    queue.AddFirst(group("/", {"www.site.test/img/a.gif", "www.site.test/img/b.gif"}));
    queue.Append(group("", {"/files/doc.pdf"}));
    queue.Append(group("/", {"/one.html", "/two.html"}));
    QCOMPARE(queue.Count(), 3);
    QCOMPARE(queue.FileCount(), 5);
    CWebFile next;
    QVERIFY(queue.TakeNext(next, base)); // a.gif
    QVERIFY(queue.TakeNext(next, base)); // b.gif
    QVERIFY(queue.TakeNext(next, base)); // doc.pdf
    QVERIFY(queue.TakeNext(next, base)); // one.html
    QCOMPARE(next.URL, QString("/one.html"));
    // one.html's image comes before the rest of the start page's pages; a
    // redirect target goes in front the same way.
    queue.AddFirst(group("/one.html", {"www.site.test/img/c.gif"}));
    queue.AddFirst(group("", {"/moved.html"}));
    QCOMPARE(drain(queue),
             (QStringList{"/moved.html@", "www.site.test/img/c.gif@/one.html", "/two.html@/"}));
}

void tst_DownloadQueue::emptyGroupsNeverStay() {
    DownloadQueue queue;
    queue.AddFirst(CWebFiles());
    queue.Append(CWebFiles());
    QVERIFY(queue.IsEmpty());
    CWebFile next;
    QString base = "unchanged";
    QVERIFY(!queue.TakeNext(next, base));
    QCOMPARE(base, QString("unchanged"));

    queue.Append(group("/p", {"/only"}));
    QVERIFY(queue.TakeNext(next, base));
    QCOMPARE(queue.Count(), 0);
    QVERIFY(queue.Group(1) == nullptr);
}

void tst_DownloadQueue::pagesRegister() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QVERIFY(WebWorkTables::AddPagesRow("www.site.test", "/x.html"));
    QVERIFY(WebWorkTables::AddPagesRow("www.other.test", "/x.html"));
    // Host names compare without regard to case, links exactly.
    QVERIFY(WebWorkTables::PagesHasRow("WWW.Site.Test", "/x.html"));
    QVERIFY(!WebWorkTables::PagesHasRow("www.site.test", "/X.html"));
    QVERIFY(!WebWorkTables::PagesHasRow("www.site.test", "/y.html"));
    // Values are bound, never spliced into the statement.
    QVERIFY(WebWorkTables::AddPagesRow("www.site.test", "/it's \"quoted\".html"));
    QVERIFY(WebWorkTables::PagesHasRow("www.site.test", "/it's \"quoted\".html"));

    WebWorkTables::DeletePagesRows("www.site.test");
    QVERIFY(!WebWorkTables::PagesHasRow("www.site.test", "/x.html"));
    QVERIFY(WebWorkTables::PagesHasRow("www.other.test", "/x.html"));
}

void tst_DownloadQueue::unresolvedLinksAddedOnce() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce("site", "/", "/docs/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce("SITE", "/", "/docs/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce("site", "/a.html", "/docs/"));
    QCOMPARE(UnresolvedLinkStore::Rows("site").size(), 2);
    QCOMPARE(linkRows([](const auto& row) {
                 return !row.resolvedFileName.isNull() && row.resolvedFileName.isEmpty();
             }),
             2);
    // The start row leaves its resolved name unset.
    QVERIFY(WebWorkTables::AddUnresolvedLink("site", "/", "/"));
    QCOMPARE(linkRows([](const auto& row) { return row.resolvedFileName.isNull(); }), 1);
    QVERIFY(WebWorkTables::AddUnresolvedLink("other", "/", "/"));
    WebWorkTables::DeleteUnresolvedLinks("Site");
    QCOMPARE(UnresolvedLinkStore::RowCount(), 1);
    // Once the site's rows have gone its links are added again; the other site's stay.
    QVERIFY(!WebWorkTables::UnresolvedLinkExists("site", "/", "/docs/"));
    QVERIFY(WebWorkTables::UnresolvedLinksOfPage("site", "/").isEmpty());
    QVERIFY(WebWorkTables::UnresolvedLinkExists("OTHER", "/", "/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce("Site", "/", "/docs/"));
    QCOMPARE(WebWorkTables::UnresolvedLinksOfPage("site", "/"), QSet<QString>{"/docs/"});
    // A catalogue opened afresh has none of the rows of the one before.
    TempProfile next;
    QVERIFY(next.openFreshCatalogue());
    QVERIFY(!WebWorkTables::UnresolvedLinkExists("other", "/", "/"));
    QVERIFY(WebWorkTables::AddUnresolvedLinkOnce("other", "/", "/"));
    QVERIFY(WebWorkTables::UnresolvedLinkExists("other", "/", "/"));
    QCOMPARE(UnresolvedLinkStore::RowCount(), 1);
}

// A page's rows are added together: every text arrives as it was, in order
// (quotes, backslashes, letters beyond ASCII, pairs), however many there are.
void tst_DownloadQueue::aPagesUnresolvedLinksWrittenTogether() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QStringList links = {QStringLiteral("/a \"quoted\"/"), QStringLiteral("/back\\slash/"),
                         QStringLiteral("/stra\u00dfe/"),  QStringLiteral("/caf\u00e9 menu/"),
                         QStringLiteral("/\U0001F600/"),   QStringLiteral("/[1,2]/"),
                         QStringLiteral("/\\u0041/")};
    for (int i = 0; i < 25000; ++i) {
        links.append(QStringLiteral("/d%1/").arg(i));
    }
    QVERIFY(WebWorkTables::AddUnresolvedLinks("site", "/page.html", links));
    QVERIFY(WebWorkTables::AddUnresolvedLinks("site", "/other.html", {}));
    QStringList stored;
    for (const UnresolvedLinkStore::Row& row : UnresolvedLinkStore::AllRows()) {
        QCOMPARE(row.hostName, QStringLiteral("site"));
        QCOMPARE(row.originalFileName, QStringLiteral("/page.html"));
        QVERIFY(!row.resolvedFileName.isNull());
        QCOMPARE(row.resolvedFileName, QString());
        stored.append(row.originalLink);
    }
    QCOMPARE(stored, links);
    QCOMPARE(WebWorkTables::UnresolvedLinksOfPage("SITE", "/page.html").size(), links.size());
    QVERIFY(WebWorkTables::UnresolvedLinksOfPage("site", "/other.html").isEmpty());
}

QTEST_GUILESS_MAIN(tst_DownloadQueue)
#include "tst_downloadqueue.moc"
