/*
 * Plays whole search runs through a loopback server and compares four traces of them: the requests
 * the server logged, the catalogue rows, the stored files and the entries added to a projects
 * window. The three runs in the main test share one catalogue and one results folder, so each
 * starts from what the run before it left, and the request log is cleared between them. Rows are
 * given an earlier date by SQL to play the later day. A second, smaller test runs nothing: it
 * loads a project that uses engines already in a fresh catalogue and checks the addresses built
 * from them.
 */
#include <QFileInfo>
#include <QTest>

#include <ctime>

#include <QRegularExpression>

#include "IncomingFileRecorder.h"
#include "NetProject.h"
#include "PathGuard.h"
#include "ProjectsWindowLink.h"
#include "SearchTestHarness.h"
#include "WebPrepEncoding.h"

using Reply = LoopbackHttpServer::Reply;

// One search project run twice against a fake engine, as a user sees it: the
// first run stores every new result page with its header, its summary and its
// pictures and lists them in an open projects window; a second run the same
// day asks only the engines; a run a day later asks each site whether its
// page changed and keeps or replaces the stored copy by the answer.
//
// The generated header and summary pages are compared with the files in
// golden/ beside this file (the data folder and the drawn file names are
// replaced by placeholders); WENDRIN_UPDATE_GOLDEN=1 writes them afresh.
class tst_SearchEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twoRuns();
    void defaultEngines();
};

namespace {

const QString kGuide = "http://www.site-a.test/guide/index.html";
// The address in its plain form. The engine lists it with &amp; and a #top fragment, and both must
// be gone before it is asked for and stored.
const QString kNews = "http://www.site-b.test/news?id=7&lang=en";
// Answers with a redirect; the row and the file list keep this address, not the target's.
const QString kOld = "http://www.site-c.test/old";
const QString kMissing = "http://www.site-b.test/missing.html";
const QString kMore = "http://www.site-a.test/guide/more.html";

const QByteArray kGuidePage =
    "<html><head><title>The Guide &amp; more</title></head>\n"
    "<body background=\"../img/bg.gif\">\n"
    "<h1>Offline reading</h1>\n"
    "<p>Read <b>everything</b> &mdash; later.</p>\n"
    "<img src=\"logo.gif\" alt=\"logo\"> <IMG SRC='/img/photo%20one.jpg'>\n"
    "<img src=\"http://www.site-a.test/img/abs.png\"> <img src=\"http://cdn.other.test/x.gif\">\n"
    "<a href=\"logo.gif\">logo.gif as a link stays</a>\n"
    "</body></html>\n";
// UTF-8 bytes, entities and bare quotes, to show in the golden files how the summary treats them.
const QByteArray kNewsPage = "<html><head><title>News</title></head><body>"
                             "<p>Caf\xc3\xa9 &lt;open&gt; &amp; \"quoted\"</p></body></html>";
const QByteArray kNewsPageChanged = "<html><head><title>News</title></head><body>"
                                    "<p>Changed since yesterday</p></body></html>";
// Pictures the guide brought in already.
const QByteArray kMorePage = "<html><head><title>More</title></head>"
                             "<body background=../img/bg.gif><img src=logo.gif></body></html>";
const QByteArray kNewPage = "<html><head><title>Moved</title></head><body>moved here</body></html>";

// Stands in for the projects window: its file list.
class ProjectsWindowStandIn final : public IProjectsWindow, public IProjectsFileList {
public:
    // What one AddItem call brought; the key is the stored file's path, as the checks on the list
    // show.
    struct Item {
        QString key;
        QString text;
        QStringList subItems;
    };
    QList<Item> items;
    int totals = 0;

    QString IsFolderPresent(qint32, qint32, qint32, qint32, qint32) override { return {}; }
    QString AddFolder(const CFolderInfo&) override { return {}; }
    // Counted, so the test can tell that the totals were refreshed once for each page added.
    void TotalFiles() override { ++totals; }
    void DeleteItemFromLV(const QString& key) override { RemoveItem(key); }
    IProjectsFileList& IDLV_Files() override { return *this; }
    int Count() const override { return int(items.size()); }
    QString ItemKey(int index) const override {
        // Indexes count from 1, so item 1 is items.at(0); an index outside 1 to Count() gives an
        // empty key.
        return index >= 1 && index <= items.size() ? items.at(index - 1).key : QString();
    }
    bool AddItem(int position, const QString& key, const QString& text,
                 const QStringList& subItems) override {
        // Keys are unique: a second item with a known key is refused and the list stays as it was.
        for (const Item& item : std::as_const(items)) {
            if (item.key == key) {
                return false;
            }
        }
        if (position == AtEnd) {
            items.append({key, text, subItems});
        } else {
            // Positions count from 1 as well: position 1 inserts at list index 0, ahead of the
            // rest.
            items.insert(position - 1, {key, text, subItems});
        }
        return true;
    }
    void RemoveItem(const QString& key) override {
        items.removeIf([&](const Item& item) { return item.key == key; });
    }
};

QString goldenFolder() {
    // Taken from the source path given at compile time, so the working folder does not matter, but
    // the source tree must still be there when the test runs.
    return QFileInfo(QStringLiteral(__FILE__)).path() + QStringLiteral("/golden");
}

struct StoredResult {
    qint64 key = 0;
    QString fileName;
    QString summaryFileName;
    QString title;
    QString date;
    QString time;
};

// Reads the row of one result address. Without a row the defaults come back, key 0 and empty
// names, which is how the test sees that a page was not stored.
StoredResult stored(const QString& url) {
    StoredResult r;
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(
            q,
            "SELECT SearchEnginesFound, FileName, SummaryFileName, Title, DateReceived, "
            "TimeReceived FROM SearchEngineResults WHERE URL = ?",
            {url}) &&
        q.next()) {
        r = {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
             q.value(3).toString(),   q.value(4).toString(), q.value(5).toString()};
    }
    return r;
}

QStringList enginesFound(qint64 key) {
    QStringList out;
    QSqlQuery q(Catalogue::Db());
    if (Catalogue::Exec(q,
                        "SELECT SearchEngineID, QueryID FROM SearchEnginesFound WHERE "
                        "SearchEnginesFound = ? ORDER BY rowid",
                        {key})) {
        while (q.next()) {
            out << q.value(0).toString() + u'/' + q.value(1).toString();
        }
    }
    return out;
}

} // namespace

void tst_SearchEndToEnd::initTestCase() {
    // A fixed zone three hours east of Greenwich, without summer time, so
    // that the If-Modified-Since time is known.
    qputenv("TZ", "WST-3");
    tzset();
}

void tst_SearchEndToEnd::twoRuns() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(20, true);
    const qint32 query = h.addQuery(project, "offline reading");
    FakeSearchEngine alpha(h.server, "www.engine.test");
    QVERIFY(alpha.writeRows(21, "Alpha", project, false, {"ads"}));
    // Eight links, of which five addresses should be asked for: /about and the ads host are passed
    // over and the guide is listed twice. One of the five is not found, so four rows remain.
    alpha.answer("offline+reading", QStringList{kGuide, "/about", "http://www.ads.test/buy",
                                                "http://www.site-b.test/news?id=7&amp;lang=en#top",
                                                kGuide, kMissing, kOld, kMore});
    alpha.page("www.site-a.test", "/guide/index.html", kGuidePage);
    alpha.picture("www.site-a.test", "/guide/logo.gif", "GIF89a-logo");
    alpha.picture("www.site-a.test", "/img/photo%20one.jpg", "JPEG-photo");
    alpha.picture("www.site-a.test", "/img/abs.png", "PNG-abs");
    alpha.picture("www.site-a.test", "/img/bg.gif", "GIF89a-bg");
    alpha.picture("cdn.other.test", "/x.gif", "GIF89a-other");
    alpha.page("www.site-b.test", "/news?id=7&lang=en", kNewsPage);
    alpha.reply("www.site-b.test", "/missing.html", Reply::NotFound());
    alpha.reply("www.site-c.test", "/old", Reply::Redirect(302, "/new.html"));
    alpha.page("www.site-c.test", "/new.html", kNewPage);
    // Sends the page to a plain request and 304 to a conditional one, so the same reply serves the
    // first run and the one a day later.
    alpha.reply("www.site-a.test", "/guide/more.html",
                Reply::Html(kMorePage).notModifiedIfConditional());

    // A picture of that name is there already: it is not overwritten.
    QVERIFY(QDir().mkpath(SearchTestHarness::results()));
    {
        // The inner scope closes the file, so its text is on disk before the run looks at the
        // folder.
        QFile clash(SearchTestHarness::results("logo.gif"));
        QVERIFY(clash.open(QIODevice::WriteOnly));
        clash.write("an earlier logo");
    }

    // An open projects window showing the query's result pages.
    ProjectsWindowStandIn window;
    SetProjectsWindow(&window);
    // A reference to the program's own selection: the assignments below change what the run sees
    // as selected, and the reset at the end goes through it too.
    NetProject& selection = CurrentProject();
    selection.ProjectID = project;
    selection.SourceType = SourceWebSearch;
    selection.SourceID = query;
    selection.SearchEngineView = 1;

    // --- Run 1: every new link is stored.
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
    }
    QCOMPARE(h.requestsTo("www.engine.test"), QList<QByteArray>{"/search?q=offline+reading"});
    // The order matters: the page first, then its img pictures, then the background, although the
    // body tag comes earlier in the page. more.html brings no further picture requests, since its
    // two pictures were stored with the guide.
    QCOMPARE(h.requestsTo("www.site-a.test"),
             QList<QByteArray>({"/guide/index.html", "/guide/logo.gif", "/img/photo%20one.jpg",
                                "/img/abs.png", "/img/bg.gif", "/guide/more.html"}));
    QCOMPARE(h.requestsTo("www.site-b.test"),
             QList<QByteArray>({"/news?id=7&lang=en", "/missing.html"}));
    QCOMPARE(h.requestsTo("www.site-c.test"), QList<QByteArray>({"/old", "/new.html"}));
    QVERIFY(h.requestsTo("cdn.other.test").isEmpty());
    QVERIFY(h.requestsTo("www.ads.test").isEmpty());

    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngineResults").toInt(), 4);
    const StoredResult guide = stored(kGuide);
    const StoredResult more = stored(kMore);
    const StoredResult news = stored(kNews);
    const StoredResult old = stored(kOld);
    // The page that was asked for but answered 404 leaves no row.
    QVERIFY(stored(kMissing).fileName.isEmpty());
    for (const StoredResult* r : {&guide, &news, &old, &more}) {
        QVERIFY(PathGuard::IsInside(SearchTestHarness::results(), r->fileName));
        QVERIFY(r->fileName.endsWith(".html"));
        QVERIFY(r->summaryFileName.endsWith(".html"));
        QVERIFY(r->fileName != r->summaryFileName);
        QCOMPARE(r->date, QDate::currentDate().toString(Qt::ISODate));
        // One entry although the engine listed the guide twice: a repeated hit is not recorded
        // again.
        QCOMPARE(enginesFound(r->key), QStringList{QStringLiteral("21/%1").arg(query)});
        // Joins three columns into one text, so a single comparison covers them, for example
        // "1/1/1" for project 1, query 1 and the current-project mark.
        QCOMPARE(SearchTestHarness::value("SELECT ProjectID || '/' || QueryID || '/' || "
                                          "InCurrentProject FROM SearchEngineResults WHERE "
                                          "SearchEnginesFound = ?",
                                          {r->key})
                     .toString(),
                 QStringLiteral("%1/%2/1").arg(project).arg(query));
    }
    QCOMPARE(guide.title, QStringLiteral("The Guide & more"));
    QCOMPARE(old.title, QStringLiteral("Moved"));
    // The generated header stands in front of the page, so only the end of the file can be
    // compared with what the site sent. This page has no pictures, so its own bytes are unchanged.
    QVERIFY(SearchTestHarness::contentOf(old.fileName).endsWith(kNewPage));

    // The clashing picture went under a fresh number name; the others under
    // their own (made safe) names; the earlier file is untouched.
    QCOMPARE(SearchTestHarness::contentOf(SearchTestHarness::results("logo.gif")),
             QByteArray("an earlier logo"));
    QCOMPARE(SearchTestHarness::contentOf(SearchTestHarness::results("photo_one.jpg")),
             QByteArray("JPEG-photo"));
    QCOMPARE(SearchTestHarness::contentOf(SearchTestHarness::results("abs.png")),
             QByteArray("PNG-abs"));
    QCOMPARE(SearchTestHarness::contentOf(SearchTestHarness::results("bg.gif")),
             QByteArray("GIF89a-bg"));
    QString freshLogo;
    // The number is not known beforehand, so the file is found by its content. If none matches,
    // the name stays empty and the pattern below fails.
    for (const QFileInfo& f : QDir(SearchTestHarness::results()).entryInfoList({"*.gif"})) {
        if (SearchTestHarness::contentOf(f.filePath()) == "GIF89a-logo") {
            freshLogo = f.fileName();
        }
    }
    // One to eight digits without a leading zero, with the picture's own extension kept.
    QVERIFY(QRegularExpression("^[1-9][0-9]{0,7}\\.gif$").match(freshLogo).hasMatch());
    // A picture met again in the run is not fetched again; the page refers
    // to the name it was stored under.
    QVERIFY(SearchTestHarness::contentOf(more.fileName)
                .endsWith("<body background=bg.gif><img src=" + freshLogo.toLatin1() +
                          "></body></html>"));

    // Header and summary as golden files.
    auto normalised = [&](const QString& path) {
        // Latin-1 maps each byte to one character and back, so the UTF-8 bytes of the page pass
        // through unchanged, and toLatin1 below writes the same bytes again.
        QString text = QString::fromLatin1(SearchTestHarness::contentOf(path));
        text.replace(QFileInfo(guide.fileName).fileName(), "@GUIDE@");
        text.replace(QFileInfo(guide.summaryFileName).fileName(), "@GUIDE_SUMMARY@");
        text.replace(QFileInfo(news.fileName).fileName(), "@NEWS@");
        text.replace(QFileInfo(news.summaryFileName).fileName(), "@NEWS_SUMMARY@");
        text.replace(freshLogo, "@LOGO@");
        // The folder is replaced in its encoded file: address form, the form expected in the
        // generated pages, so the golden files do not depend on where the profile lies.
        text.replace(QUrl::fromLocalFile(SearchTestHarness::results()).toString(QUrl::FullyEncoded),
                     "file://@RESULTS@");
        return text;
    };
    const QList<QPair<QString, QString>> goldens = {{guide.fileName, "guide_page.html"},
                                                    {guide.summaryFileName, "guide_summary.html"},
                                                    {news.fileName, "news_page.html"},
                                                    {news.summaryFileName, "news_summary.html"}};
    for (const auto& [path, name] : goldens) {
        const QString actual = normalised(path);
        const QString golden = goldenFolder() + u'/' + name;
        if (qEnvironmentVariableIntValue("WENDRIN_UPDATE_GOLDEN") == 1) {
            QFile file(golden);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(actual.toLatin1());
            // In this mode the golden file is written and not compared, so the four comparisons
            // say nothing until the test is run again without the variable.
            continue;
        }
        QFile file(golden);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden));
        QCOMPARE(actual, QString::fromLatin1(file.readAll()));
    }

    // The projects window lists the three result pages as they arrived.
    QCOMPARE(window.items.size(), 4);
    QCOMPARE(window.items.at(0).key, guide.fileName);
    QCOMPARE(window.items.at(0).text, guide.title);
    QCOMPARE(window.items.at(0).subItems, QStringList{kGuide});
    QCOMPARE(window.items.at(1).key, news.fileName);
    QCOMPARE(window.items.at(2).key, old.fileName);
    // The address the engine listed, not /new.html, where the redirect led.
    QCOMPARE(window.items.at(2).subItems, QStringList{kOld});
    QCOMPARE(window.items.at(3).key, more.fileName);
    QCOMPARE(window.totals, 4);

    // --- Run 2, the same day, with a second engine that lists the same links.
    FakeSearchEngine beta(h.server, "www.finder.test");
    QVERIFY(beta.writeRows(22, "Beta", project));
    // Beta leaves out more.html, so that page must keep a single engine entry while the other
    // three gain a second one.
    beta.answer("offline+reading", QStringList{kGuide, kNews, kOld});
    // From here the log holds the requests of the coming run alone.
    h.server.clearLog();
    const QByteArray guideBefore = SearchTestHarness::contentOf(guide.fileName);
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
    }
    QStringList asked;
    for (const auto& r : h.server.requests()) {
        asked << r.host + QString::fromLatin1(r.path);
    }
    // Only the page that was not found has no row, so it is the one result
    // link asked for again.
    QCOMPARE(asked, QStringList({"www.engine.test/search?q=offline+reading",
                                 "www.site-b.test/missing.html",
                                 "www.finder.test/search?q=offline+reading"}));
    for (const StoredResult* r : {&guide, &news, &old}) {
        // Alpha's hit from the first run is not doubled by the second; Beta's is added after it.
        QCOMPARE(enginesFound(r->key), QStringList({QStringLiteral("21/%1").arg(query),
                                                    QStringLiteral("22/%1").arg(query)}));
    }
    QCOMPARE(enginesFound(more.key), QStringList{QStringLiteral("21/%1").arg(query)});
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngineResults").toInt(), 4);
    QCOMPARE(SearchTestHarness::contentOf(guide.fileName), guideBefore);

    // --- A day later: each stored page is asked whether it changed.
    QVERIFY(SearchTestHarness::exec("DELETE FROM SelectedSearchEngines WHERE SearchEngineID = 22"));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // Moves all four rows back a day. Without this they would count as received today and would
    // not be asked about, as the second run showed.
    QVERIFY(SearchTestHarness::exec(
        "UPDATE SearchEngineResults SET DateReceived = ?, TimeReceived = '10:00:00'",
        {yesterday.toString(Qt::ISODate)}));
    Reply guideReply = Reply::Html(kGuidePage);
    guideReply.notModifiedWhenConditional = true;
    alpha.reply("www.site-a.test", "/guide/index.html", guideReply);
    alpha.page("www.site-b.test", "/news?id=7&lang=en", kNewsPageChanged);
    // The error carries a body on purpose: if the status were ignored, this text would replace the
    // stored page.
    alpha.reply("www.site-c.test", "/old", Reply::Html("<html>server error</html>", 500));
    const QByteArray guideSummaryBefore = SearchTestHarness::contentOf(guide.summaryFileName);
    const QByteArray newsBefore = SearchTestHarness::contentOf(news.fileName);
    const QByteArray oldBefore = SearchTestHarness::contentOf(old.fileName);
    const QByteArray oldSummaryBefore = SearchTestHarness::contentOf(old.summaryFileName);
    h.server.clearLog();
    {
        SearchRetrievalRun run;
        QVERIFY(h.runToEnd(run, project));
    }
    // 10:00 in the rows is local time, three hours ahead of Greenwich, so the header must say
    // 07:00 on the same day.
    const QByteArray since =
        (WebPrepModule::FormatHTTPDate(yesterday, "07:00:00") + " GMT").toLatin1();
    const auto guideAsked = h.server.requestsFor("www.site-a.test", "/guide/index.html");
    // Listed twice, asked once: the row keeps its earlier date.
    QCOMPARE(guideAsked.size(), 1);
    for (const auto& r : guideAsked) {
        QCOMPARE(r.header("If-Modified-Since"), since);
    }
    // 304: both files byte for byte as they were, no picture asked for.
    QCOMPARE(SearchTestHarness::contentOf(guide.fileName), guideBefore);
    QCOMPARE(SearchTestHarness::contentOf(guide.summaryFileName), guideSummaryBefore);
    // more.html was asked too and answered 304, so it brings no picture requests either.
    QCOMPARE(h.requestsTo("www.site-a.test"),
             QList<QByteArray>({"/guide/index.html", "/guide/more.html"}));
    // 200: fetched again into the same two files; the row stays as it was.
    const auto newsAsked = h.server.requestsFor("www.site-b.test", "/news?id=7&lang=en");
    // The first request carries the date and is answered 200, which tells that the page changed;
    // the second, without the header, fetches it for storing.
    QCOMPARE(newsAsked.size(), 2);
    QCOMPARE(newsAsked.first().header("If-Modified-Since"), since);
    QVERIFY(!newsAsked.last().hasHeader("If-Modified-Since"));
    const QByteArray newsAfter = SearchTestHarness::contentOf(news.fileName);
    QVERIFY(newsAfter != newsBefore);
    QVERIFY(newsAfter.endsWith(kNewsPageChanged));
    // The summary is rebuilt together with the page and ends with its text, without the tags.
    QVERIFY(SearchTestHarness::contentOf(news.summaryFileName).endsWith("Changed since yesterday"));
    QCOMPARE(stored(kNews).fileName, news.fileName);
    // Replacing the files does not move the date in the row, so yesterday's date is still there
    // after the fetch.
    QCOMPARE(stored(kNews).date, yesterday.toString(Qt::ISODate));
    // 500: the old copy stays.
    QCOMPARE(h.server.requestsFor("www.site-c.test", "/old").size(), 2);
    QCOMPARE(SearchTestHarness::contentOf(old.fileName), oldBefore);
    QCOMPARE(SearchTestHarness::contentOf(old.summaryFileName), oldSummaryBefore);
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngineResults").toInt(), 4);

    // The window is a local object registered program-wide; it must be taken out before it goes
    // out of scope. The selection is put back to its defaults for the tests that follow.
    SetProjectsWindow(nullptr);
    selection = NetProject();
}

void tst_SearchEndToEnd::defaultEngines() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "offline reading");
    // Engines 1 and 2 are not written by this test; they must come with the fresh catalogue.
    QVERIFY(SearchTestHarness::exec(
        "INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) VALUES (?, 1), (?, 2)",
        {project, project}));
    const CSearchEngineProject loaded = LoadSearchEngineProject(project);
    QCOMPARE(loaded.SearchEngines.Count(), 2);
    QStringList requests;
    for (const CSearchEngine& e : loaded.SearchEngines) {
        // Puts the address together from its parts: address, slash, prefix, query, suffix. The
        // keyword was stored with a space and the loaded query has a plus sign, so the encoding is
        // covered as well. The two numbers at the end are the local-links setting and the count of
        // ignored domains, both 0 here.
        requests << e.Name + u' ' + e.Address + u'/' + e.Prefix +
                        loaded.SearchQueries.Item(1)->Query + e.Suffix + u' ' +
                        QString::number(e.AllowLocalLinks) + u' ' +
                        QString::number(e.IgnoredDomains.size());
    }
    // Sorted, so the test does not depend on the order in which the engines are loaded.
    requests.sort();
    QCOMPARE(requests, QStringList({"Mojeek https://www.mojeek.com/search?q=offline+reading 0 0",
                                    "Wiby https://wiby.me/?q=offline+reading 0 0"}));
    QCOMPARE(SearchTestHarness::value("SELECT Category FROM SearchEngineCategories WHERE "
                                      "CategoryID = 1")
                 .toString(),
             QStringLiteral("General"));
    // Counts all engines of the category, so a further default engine added to it would need this
    // number changed.
    QCOMPARE(
        SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngines WHERE CategoryID = 1").toInt(),
        2);
}

QTEST_MAIN(tst_SearchEndToEnd)
#include "tst_searchendtoend.moc"
