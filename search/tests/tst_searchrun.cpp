/*
 * Exercises a search run at three depths: pure functions that pick links and build the stored
 * pages, one document transfer on its own, and whole runs from a project's rows to its final
 * status. A whole-run test first writes the project, queries and engine rows, then gives the
 * loopback server its replies, connects to the run's signals, and only then calls runToEnd. What
 * happened is read afterwards from several independent places: the server's request log, the
 * database, the results folder and the run's public fields. Most tests are table driven, so a
 * row's expected values sit beside the replies that lead to them.
 */
#include <QTest>

#include "HtmlTagScanner.h"
#include "SearchTestHarness.h"

using Reply = LoopbackHttpServer::Reply;
// Test data columns are carried by Qt's metatype system, so a type used with addColumn and QFETCH
// has to be known to it.
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)
using Routes = QList<QPair<QByteArray, LoopbackHttpServer::Reply>>;
// The macro takes one argument, and the comma inside the template's brackets would split it in
// two; the alias keeps the type in one piece.
Q_DECLARE_METATYPE(Routes)

namespace {

// Host of the pages the result links lead to. It differs from the engines' hosts, so
// requestsTo(kSiteA) counts link fetches apart from engine calls.
const QString kSiteA = QStringLiteral("www.site-a.test");

// Title and body are joined in as they stand, without escaping, so a caller passes text that is
// already valid HTML. Tests compare the returned bytes and their size with what the run stored.
QByteArray page(const QByteArray& title, const QByteArray& body = "text") {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

} // namespace

// The search run against a fake engine on the loopback server: the order of
// its calls, which result links it keeps and handles, what the first block of
// a response sets, the total-size limit and the project's row.
class tst_SearchRun : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs private slots as tests; a slot ending in _data fills the table for the slot of
    // the same name without the suffix, which then runs once per row. A failed QVERIFY or QCOMPARE
    // returns from the function it stands in, so later checks of that row are skipped.
    void queriesOuterEnginesInner();
    void selectResultLinks_data();
    void selectResultLinks();
    void linkCount_data();
    void linkCount();
    void linkOutcome_data();
    void linkOutcome();
    void enginePage_data();
    void enginePage();
    void firstBlock_data();
    void firstBlock();
    void silentTransferDeletesTheFile();
    void totalSizeLimit_data();
    void totalSizeLimit();
    void unloadRow_data();
    void unloadRow();
    void statusWhenNoEngineAnswers_data();
    void statusWhenNoEngineAnswers();
    void storedPagesPlaceNoMarkup_data();
    void storedPagesPlaceNoMarkup();
};

void tst_SearchRun::queriesOuterEnginesInner() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "alpha");
    h.addQuery(project, "beta gamma");
    FakeSearchEngine one(h.server, "www.engine.test");
    FakeSearchEngine two(h.server, "www.finder.test");
    FakeSearchEngine three(h.server, "www.seeker.test");
    // The engines get the ids 11, 12 and 13 in the order they are written, and the calls expected
    // below follow that order within each query.
    int id = 11;
    for (FakeSearchEngine* engine : {&one, &two, &three}) {
        QVERIFY(engine->writeRows(id++, engine->host(), project));
        // Empty link lists leave the run nothing to fetch besides the result pages, so the
        // server's log below holds engine calls alone. The second query is stored as "beta gamma"
        // but answered under "beta+gamma", the form it has in the request.
        engine->answer("alpha", QStringList());
        engine->answer("beta+gamma", QStringList());
    }

    SearchRetrievalRun run;
    QStringList calls;
    connect(&run, &SearchRetrievalRun::SearchPageStarted, &run,
            [&](const QString& url, const QString& address, qint32 engineId) {
                // The two strings go in with one arg call, so nothing inside the first can be
                // taken for the place of the second; the id fills the remaining marker.
                calls << QStringLiteral("%1 %2 %3").arg(url, address).arg(engineId);
            });
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(calls, QStringList({
                        "http://www.engine.test/search?q=alpha http://www.engine.test 11",
                        "http://www.finder.test/search?q=alpha http://www.finder.test 12",
                        "http://www.seeker.test/search?q=alpha http://www.seeker.test 13",
                        "http://www.engine.test/search?q=beta+gamma http://www.engine.test 11",
                        "http://www.finder.test/search?q=beta+gamma http://www.finder.test 12",
                        "http://www.seeker.test/search?q=beta+gamma http://www.seeker.test 13",
                    }));
    // The same order is checked again from the server's side. The signal tells what the run
    // announced, the log what it really sent, and a repeated or additional request would show up
    // only here.
    QStringList served;
    for (const auto& r : h.server.requests()) {
        served << r.host + QString::fromLatin1(r.path);
    }
    QCOMPARE(served,
             QStringList({"www.engine.test/search?q=alpha", "www.finder.test/search?q=alpha",
                          "www.seeker.test/search?q=alpha", "www.engine.test/search?q=beta+gamma",
                          "www.finder.test/search?q=beta+gamma",
                          "www.seeker.test/search?q=beta+gamma"}));
    // The caption keeps the last query after the run has ended, in its encoded form with the plus
    // sign.
    QCOMPARE(run.Caption(), QStringLiteral("Web Search - beta+gamma"));
    QCOMPARE(SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
                 .toString(),
             QStringLiteral("Completed successfully"));
}

void tst_SearchRun::selectResultLinks_data() {
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<bool>("allowLocalLinks");
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("other sites kept, https too")
        << QStringList{"http://www.site-a.test/a.html", "https://www.secure.test/b?x=1"} << false
        << QStringList()
        << QStringList{"http://www.site-a.test/a.html", "https://www.secure.test/b?x=1"};
    QTest::newRow("engine's own links dropped")
        << QStringList{"/about", "page2.html", "?q=next", "http://engine.test/x",
                       "https://www.engine.test/y"}
        << false << QStringList() << QStringList();
    QTest::newRow("local links on: read against the engine page")
        << QStringList{"/about", "page2.html", "?q=next"} << true << QStringList()
        << QStringList{"http://www.engine.test/about", "http://www.engine.test/page2.html",
                       "http://www.engine.test/search?q=next"};
    // An address starting with two slashes names its own host and takes only the scheme from the
    // engine page, here http, so it is not a local link.
    QTest::newRow("//host is absolute") << QStringList{"//www.site-b.test/x"} << false
                                        << QStringList() << QStringList{"http://www.site-b.test/x"};
    QTest::newRow("ignored label, exact")
        << QStringList{"http://www.ads.test/x", "http://ads.test/y", "http://www.badads.test/z",
                       "http://www.site-a.test/"}
        << false << QStringList{"ads"}
        << QStringList{"http://www.badads.test/z", "http://www.site-a.test/"};
    // The host is in lower case and the entry is compared as written, so "Ads" does not match
    // "ads" and the link is kept.
    QTest::newRow("ignored label compares case")
        << QStringList{"http://www.ads.test/x"} << false << QStringList{"Ads"}
        << QStringList{"http://www.ads.test/x"};
    // Five anchors become two links in order of first appearance. Scheme and host are brought to
    // lower case and the fragment is cut before comparing, so the last three all equal the first.
    QTest::newRow("each address once, fragment or not")
        << QStringList{"http://www.site-a.test/a", "http://www.site-b.test/b",
                       "http://www.site-a.test/a", "http://www.site-a.test/a#part",
                       "HTTP://WWW.SITE-A.TEST/a"}
        << false << QStringList() << QStringList{"http://www.site-a.test/a", "http://www.site-b.test/b"};
    QTest::newRow("entities decoded, fragment dropped")
        << QStringList{"http://www.site-a.test/p?a=1&amp;b=2#top"} << false << QStringList()
        << QStringList{"http://www.site-a.test/p?a=1&b=2"};
    // The first three have a scheme that is not fetched. "#top" and the empty string resolve to
    // the engine page itself, which is dropped as a local link.
    QTest::newRow("no http address") << QStringList{"mailto:me@site-a.test", "javascript:void(0)",
                                                    "ftp://ftp.site-a.test/f", "#top", ""}
                                     << false << QStringList() << QStringList();
    // The string holds the two bytes of a UTF-8 encoded letter as two separate characters. They
    // must be escaped as bytes, to %C3%A9; encoding the characters to UTF-8 once more would give
    // four escapes instead of two.
    QTest::newRow("UTF-8 and blanks escaped")
        << QStringList{QString::fromLatin1("http://www.site-a.test/caf\xc3\xa9 menu.html")} << false
        << QStringList() << QStringList{"http://www.site-a.test/caf%C3%A9%20menu.html"};
    // Finding "http" somewhere in the address must not decide anything. The first link has it in
    // its path and is kept; the second has a full address in its query, yet is a path on the
    // engine's own host and is dropped.
    QTest::newRow("names holding http")
        << QStringList{"http://www.site-a.test/http-guide.html", "/go?u=http://www.site-b.test/"}
        << false << QStringList() << QStringList{"http://www.site-a.test/http-guide.html"};
}

void tst_SearchRun::selectResultLinks() {
    QFETCH(QStringList, anchors);
    QFETCH(bool, allowLocalLinks);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, expected);
    // No server or database is needed, as the selection depends on just the anchors, the page's
    // URL and these engine fields.
    CSearchEngine engine;
    engine.Address = "http://www.engine.test";
    engine.AllowLocalLinks = allowLocalLinks;
    engine.IgnoredDomains = ignored;
    QCOMPARE(SearchRetrievalRun::SelectResultLinks(
                 anchors, QUrl("http://www.engine.test/search?q=x"), engine),
             expected);
}

void tst_SearchRun::linkCount_data() {
    QTest::addColumn<int>("maxResults");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QList<QByteArray>>("fetched");
    QTest::addColumn<QString>("total");
    // Whether the link progress labels were visible at some time in the run. The rows expect them
    // from two links on; with none or one they stay hidden.
    QTest::addColumn<bool>("labelsShown");
    QTest::addColumn<int>("rows");

    const QStringList three{"http://www.site-a.test/1.html", "http://www.site-a.test/2.html",
                            "http://www.site-a.test/3.html"};
    // Zero means that no links are handled, not that their number is unlimited. The megabyte limit
    // in totalSizeLimit reads zero the other way.
    QTest::newRow("N 0") << 0 << three << QList<QByteArray>() << "0" << false << 0;
    QTest::newRow("N 1") << 1 << three << QList<QByteArray>{"/1.html"} << "1" << false << 1;
    QTest::newRow("N 2") << 2 << three << QList<QByteArray>{"/1.html", "/2.html"} << "2" << true
                         << 2;
    QTest::newRow("fewer links than N")
        << 9 << three << QList<QByteArray>{"/1.html", "/2.html", "/3.html"} << "3" << true << 3;
    // Duplicates are removed before the total is set: two listed links give a total of 1, so the
    // labels stay hidden although N is 2.
    QTest::newRow("link listed twice: handled once")
        << 2 << QStringList{three.at(0), three.at(0)} << QList<QByteArray>{"/1.html"} << "1" << false
        << 1;
}

void tst_SearchRun::linkCount() {
    QFETCH(int, maxResults);
    QFETCH(QStringList, links);
    QFETCH(QList<QByteArray>, fetched);
    QFETCH(QString, total);
    QFETCH(bool, labelsShown);
    QFETCH(int, rows);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(maxResults);
    h.addQuery(project, "offline");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "One", project));
    engine.answer("offline", links);
    // The three pages are served in every row, so a page that was not requested was left out by
    // the run's own count and not for want of a reply.
    for (int i = 1; i <= 3; ++i) {
        engine.page(kSiteA, "/" + QByteArray::number(i) + ".html",
                    page("Page " + QByteArray::number(i)));
    }

    SearchRetrievalRun run;
    // The changes are recorded as they come, because the labels are hidden again by the end and
    // the final state would not tell whether they had been shown.
    QList<bool> shown;
    connect(&run, &SearchRetrievalRun::LinkProgressVisibleChanged, &run,
            [&](bool visible) { shown << visible; });
    QStringList currents;
    connect(&run, &SearchRetrievalRun::CurrentLinkChanged, &run,
            [&](int i) { currents << QString::number(i); });
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(h.requestsTo(kSiteA), fetched);
    QCOMPARE(QString::number(run.TotalLinks()), total);
    QCOMPARE(shown.contains(true), labelsShown);
    QVERIFY(!run.LinkProgressVisible());
    // One change of the current link is expected per link handled, so the number of signals equals
    // the total, including zero.
    QCOMPARE(currents.size(), total.toInt());
    // Each stored link has one row in either table.
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngineResults").toInt(), rows);
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEnginesFound").toInt(), rows);
}

void tst_SearchRun::linkOutcome_data() {
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("content");

    const QByteArray target = page("Target");
    QTest::newRow("200") << Routes{{"/r", Reply::Html(target)}} << QList<QByteArray>{"/r"} << true
                         << target;
    QTest::newRow("404") << Routes{{"/r", Reply::NotFound()}} << QList<QByteArray>{"/r"} << false
                         << QByteArray();
    // The error reply has a proper HTML body, so the status alone must keep it from being stored.
    QTest::newRow("500") << Routes{{"/r", Reply::Html(page("Error"), 500)}}
                         << QList<QByteArray>{"/r"} << false << QByteArray();
    // The Location is relative: "t.html" read against /r gives /t.html.
    QTest::newRow("302 followed once")
        << Routes{{"/r", Reply::Redirect(302, "t.html")}, {"/t.html", Reply::Html(target)}}
        << QList<QByteArray>{"/r", "/t.html"} << true << target;
    // /u.html has a good page waiting, so its absence from the expected requests shows that the
    // run stopped after one hop and not that the target failed.
    QTest::newRow("302 to a 302 is not followed")
        << Routes{{"/r", Reply::Redirect(302, "/t.html")},
                  {"/t.html", Reply::Redirect(301, "/u.html")},
                  {"/u.html", Reply::Html(target)}}
        << QList<QByteArray>{"/r", "/t.html"} << false << QByteArray();
    QTest::newRow("301 without Location") << Routes{{"/r", Reply::Redirect(301, QByteArray())}}
                                          << QList<QByteArray>{"/r"} << false << QByteArray();
}

void tst_SearchRun::linkOutcome() {
    QFETCH(Routes, routes);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(bool, stored);
    QFETCH(QByteArray, content);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "offline");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "One", project));
    engine.answer("offline", QStringList{"http://www.site-a.test/r"});
    for (const auto& [path, reply] : routes) {
        engine.reply(kSiteA, path, reply);
    }
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(h.requestsTo(kSiteA), requests);
    QCOMPARE(SearchTestHarness::value("SELECT COUNT(*) FROM SearchEngineResults").toInt(),
             stored ? 1 : 0);
    // Nothing of an answer that is not kept is left in the folder.
    const QStringList pages = QDir(SearchTestHarness::results()).entryList({"*.html", "*.tmp"});
    // A stored link leaves two files matching these filters. Counting *.tmp as well means that a
    // receive file left behind would make the number wrong.
    QCOMPARE(pages.size(), stored ? 2 : 0);
    if (stored) {
        const QString file =
            SearchTestHarness::value("SELECT FileName FROM SearchEngineResults").toString();
        // The stored file begins with a header the run puts before the page, so only its end can
        // be compared with the bytes served.
        QVERIFY(SearchTestHarness::contentOf(file).endsWith(content));
        // The row keeps the address found on the result page even after a redirect: in the row
        // "302 followed once" it is /r, not /t.html.
        QCOMPARE(SearchTestHarness::value("SELECT URL FROM SearchEngineResults").toString(),
                 QStringLiteral("http://www.site-a.test/r"));
    }
}

void tst_SearchRun::enginePage_data() {
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<QList<QByteArray>>("engineRequests");
    QTest::addColumn<QList<QByteArray>>("siteRequests");

    // The second link is local to the engine. Were it followed, /local.html would appear in
    // engineRequests, so the first row also shows that local links are dropped on a page reached
    // by redirect.
    const QByteArray results =
        FakeSearchEngine::resultPage({"http://www.site-a.test/1.html", "/local.html"});
    QTest::newRow("redirect followed once")
        << Routes{{"/search?q=offline", Reply::Redirect(302, "/v2/find?q=offline")},
                  {"/v2/find?q=offline", Reply::Html(results)}}
        << QList<QByteArray>{"/search?q=offline", "/v2/find?q=offline"}
        << QList<QByteArray>{"/1.html"};
    // The page at /v3/find would supply links, but it is the second hop and is not requested, so
    // the site gets no request either.
    QTest::newRow("second redirect gives no links")
        << Routes{{"/search?q=offline", Reply::Redirect(302, "/v2/find?q=offline")},
                  {"/v2/find?q=offline", Reply::Redirect(302, "/v3/find?q=offline")},
                  {"/v3/find?q=offline", Reply::Html(results)}}
        << QList<QByteArray>{"/search?q=offline", "/v2/find?q=offline"} << QList<QByteArray>();
    // The 503 reply carries the same links as a good result page; they must be ignored because of
    // the status.
    QTest::newRow("error page gives no links")
        << Routes{{"/search?q=offline", Reply::Html(results, 503)}}
        << QList<QByteArray>{"/search?q=offline"} << QList<QByteArray>();
}

void tst_SearchRun::enginePage() {
    QFETCH(Routes, routes);
    QFETCH(QList<QByteArray>, engineRequests);
    QFETCH(QList<QByteArray>, siteRequests);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "offline");
    FakeSearchEngine engine(h.server);
    QVERIFY(engine.writeRows(31, "One", project));
    for (const auto& [path, reply] : routes) {
        engine.reply(engine.host(), path, reply);
    }
    engine.page(kSiteA, "/1.html", page("One"));
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(h.requestsTo(engine.host()), engineRequests);
    QCOMPARE(h.requestsTo(kSiteA), siteRequests);
    // The file that receives the result page must be gone after a redirect or an error as well as
    // after a good answer.
    QVERIFY(!QFile::exists(SearchRetrievalRun::ReceiveFile()));
}

void tst_SearchRun::firstBlock_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("notFound");
    QTest::addColumn<bool>("pageModified");
    QTest::addColumn<bool>("redirected");
    QTest::addColumn<QString>("redirectAddress");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<qint64>("runBytes");
    QTest::addColumn<int>("maxProgress");

    // The test puts this address into RedirectAddress before the transfer. A row that expects it
    // back shows that the response left the field untouched.
    const QString kept = "http://www.earlier.test/kept.html";
    const QByteArray body(3000, 'x');
    // The body is 6 + 4 + 7 = 17 bytes, which is both the announced length and the number counted.
    // A 404 is still received in full, so progress reaches 100.
    QTest::newRow("404") << Reply::Html("<html>gone</html>", 404) << "/docs/start.html" << true
                         << true << false << kept << qint64(17) << qint64(17) << 100;
    Reply notModified;
    notModified.status = 304;
    // The one row where PageModified ends up false; there is no body, so nothing is counted and no
    // progress is reported.
    QTest::newRow("304") << notModified << "/docs/start.html" << false << false << false << kept
                         << qint64(0) << qint64(0) << 0;
    // Redirected is set by the status, but without a Location there is nothing to replace the
    // earlier address with, so it stays.
    QTest::newRow("301 without Location")
        << Reply::Redirect(301, QByteArray()) << "/docs/start.html" << false << true << true << kept
        << qint64(0) << qint64(0) << 0;
    // From /docs/start.html the two dots climb out of /docs, giving /other/page%20two.html. The
    // escaped blank must stay escaped, not be decoded on the way.
    QTest::newRow("302 relative") << Reply::Redirect(302, "../other/page%20two.html?a=1")
                                  << "/docs/start.html" << false << true << true
                                  << "http://www.site-a.test/other/page%20two.html?a=1" << qint64(0)
                                  << qint64(0) << 0;
    // Unlike a missing Location, one with a scheme that cannot be fetched empties the address, so
    // the earlier one cannot be taken for the target.
    QTest::newRow("302 to another scheme")
        << Reply::Redirect(302, "ftp://www.site-a.test/f") << "/docs/start.html" << false << true
        << true << QString() << qint64(0) << qint64(0) << 0;
    Reply sharpS = Reply::Redirect(302, "http://www.site-b.test/target.html");
    // Bytes above the ASCII range in the status line must not disturb the reading of the status or
    // of the Location header after it.
    sharpS.reason = "Gefunden \xdf\xdf\xdf";
    QTest::newRow("302, a reason with sharp s") << sharpS << "/docs/start.html" << false << true
                                                << true << "http://www.site-b.test/target.html"
                                                << qint64(0) << qint64(0) << 0;
    // Without a length there is nothing to work a percentage from, so progress stays at 0 and
    // ContentLength is 0, while the 3000 bytes still count towards the run's total.
    QTest::newRow("no length: bytes still counted")
        << Reply::Data(body).withoutLength() << "/docs/start.html" << false << true << false << kept
        << qint64(0) << qint64(body.size()) << 0;
    QTest::newRow("length") << Reply::Data(body) << "/docs/start.html" << false << true << false
                            << kept << qint64(body.size()) << qint64(body.size()) << 100;
}

void tst_SearchRun::firstBlock() {
    QFETCH(Reply, reply);
    QFETCH(QString, document);
    QFETCH(bool, notFound);
    QFETCH(bool, pageModified);
    QFETCH(bool, redirected);
    QFETCH(QString, redirectAddress);
    QFETCH(qint64, contentLength);
    QFETCH(qint64, runBytes);
    QFETCH(int, maxProgress);

    SearchTestHarness h;
    QVERIFY(h.ok);
    h.server.route(kSiteA, document.toLatin1(), reply);
    // RetrieveDocument is called here without a run around it, so the test itself makes sure that
    // the folder for the received file exists.
    QVERIFY(QDir().mkpath(SearchTestHarness::results()));
    SearchRetrievalRun run;
    run.RedirectAddress = "http://www.earlier.test/kept.html";
    // The highest value is kept because progress is back at 0 when the transfer is over, as
    // checked at the end.
    int maxSeen = 0;
    connect(&run, &SearchRetrievalRun::ProgressChanged, &run,
            [&](int p) { maxSeen = qMax(maxSeen, p); });
    bool called = false;
    bool result = false;
    run.ParseDocument = false;
    // The answer comes through the callback, so the test waits for it. Having "called" apart from
    // "result" tells a transfer that failed from one that did not finish in time.
    run.RetrieveDocument("http://" + kSiteA + document, kSiteA, SearchTestHarness::results("f.tmp"),
                         [&](bool ok) {
                             called = true;
                             result = ok;
                         });
    QCOMPARE(Wait::Until([&] { return called; }, 20000), Wait::Outcome::Done);
    // True for the 404 and 304 rows as well: the flag says that a response was received, while
    // NotFound, PageModified and Redirected say what kind it was.
    QVERIFY(result);
    QCOMPARE(run.NotFound, notFound);
    QCOMPARE(run.PageModified, pageModified);
    QCOMPARE(run.Redirected, redirected);
    QCOMPARE(run.RedirectAddress, redirectAddress);
    QCOMPARE(run.ContentLength, contentLength);
    QCOMPARE(run.RunBytes, runBytes);
    QCOMPARE(maxSeen, maxProgress);
    QCOMPARE(run.Progress(), 0);
    QVERIFY(run.ListAnchors.isEmpty());
}

void tst_SearchRun::silentTransferDeletesTheFile() {
    SearchTestHarness h;
    QVERIFY(h.ok);
    TimerHook::SetScale(0.1);
    h.server.route(kSiteA, "/slow.html", Reply::Silence());
    QVERIFY(QDir().mkpath(SearchTestHarness::results()));
    const QString file = SearchTestHarness::results("f.tmp");
    // An old file is put in place first; otherwise the last check would also pass if the transfer
    // had never touched the path. It is closed before the transfer so that no open handle stands
    // in the way of its removal.
    QFile existing(file);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    SearchRetrievalRun run;
    bool called = false;
    // Starts as true, the opposite of what is expected, so the false checked below can only come
    // from the callback.
    bool result = true;
    run.ParseDocument = true;
    run.RetrieveDocument("http://" + kSiteA + "/slow.html", kSiteA, file, [&](bool ok) {
        called = true;
        result = ok;
    });
    QCOMPARE(Wait::Until([&] { return called; }, 20000), Wait::Outcome::Done);
    QVERIFY(!result);
    QVERIFY(run.TimedOut);
    QVERIFY(!QFile::exists(file));
}

void tst_SearchRun::totalSizeLimit_data() {
    QTest::addColumn<int>("limitMegabytes");
    QTest::addColumn<int>("pageBytes");
    QTest::addColumn<bool>("limitReached");
    QTest::addColumn<bool>("secondEngineAsked");

    // A megabyte counts as 1024000 bytes here, that is 1000 times 1024. The limit is reached only
    // when the total goes above it: 1024000 bytes still pass with a limit of 1, and 1024001 do
    // not.
    QTest::newRow("no limit") << 0 << 1024001 << false << true;
    QTest::newRow("exactly the limit") << 1 << 1024000 << false << true;
    QTest::newRow("one byte over") << 1 << 1024001 << true << false;
}

void tst_SearchRun::totalSizeLimit() {
    QFETCH(int, limitMegabytes);
    QFETCH(int, pageBytes);
    QFETCH(bool, limitReached);
    QFETCH(bool, secondEngineAsked);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5, false, limitMegabytes);
    h.addQuery(project, "big");
    FakeSearchEngine one(h.server, "www.engine.test");
    FakeSearchEngine two(h.server, "www.finder.test");
    QVERIFY(one.writeRows(31, "One", project));
    QVERIFY(two.writeRows(32, "Two", project));
    QByteArray big = "<html><body>";
    // 14 is the length of the closing tags added next. With the 12 bytes already there, a page of
    // 1024001 bytes gets 1023975 letters; the comparison below guards this sum, since one byte
    // decides the outcome.
    big += QByteArray(pageBytes - big.size() - 14, 'a');
    big += "</body></html>";
    QCOMPARE(big.size(), pageBytes);
    one.answer("big", Reply::Html(big));
    // The second engine's page is empty and adds nothing to the total; what matters is whether it
    // is asked at all.
    two.answer("big", Reply::Html(QByteArray()));

    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(run.LimitReached, limitReached);
    // Reaching the limit stops the run through the same flag as a cancel, which is why the second
    // engine is not asked. The status is nevertheless the one of a completed run.
    QCOMPARE(run.CancelRequested, limitReached);
    QCOMPARE(!h.requestsTo("www.finder.test").isEmpty(), secondEngineAsked);
    QCOMPARE(SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
                 .toString(),
             QStringLiteral("Completed successfully"));
}

void tst_SearchRun::unloadRow_data() {
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<bool>("withQuery");
    QTest::newRow("one link stored") << true << true;
    // With no engine or no query nothing is asked, and the run still counts as completed. That
    // differs from statusWhenNoEngineAnswers, where engines were asked and none gave a result
    // page.
    QTest::newRow("no engine") << false << true;
    QTest::newRow("no query") << true << false;
}

void tst_SearchRun::unloadRow() {
    QFETCH(bool, withEngine);
    QFETCH(bool, withQuery);

    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    if (withQuery) {
        h.addQuery(project, "offline");
    }
    // The engine is set up on the server in every row; without writeRows the project has no engine
    // row to find it by.
    FakeSearchEngine engine(h.server);
    if (withEngine) {
        QVERIFY(engine.writeRows(31, "One", project));
    }
    const QByteArray result = engine.resultPage({"http://www.site-a.test/a.html"});
    engine.answer("offline", Reply::Html(result));
    const QByteArray a = page("A", "the page");
    engine.page(kSiteA, "/a.html", a);

    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    const bool ran = withEngine && withQuery;
    // The column name is put into the text of the statement because a bound value cannot stand for
    // a name; the project id is bound as usual.
    auto column = [&](const char* name) {
        return SearchTestHarness::value(
            QStringLiteral("SELECT %1 FROM Projects WHERE ProjectID = ?").arg(QLatin1String(name)),
            {project});
    };
    QCOMPARE(column("Status").toString(), QStringLiteral("Completed successfully"));
    QCOMPARE(column("LastUpdatedDate").toString(), QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(QTime::fromString(column("LastUpdatedTime").toString(), "HH:mm:ss").isValid());
    // Two files: the engine's result page and the page its link leads to. The byte count below is
    // the sum of the two bodies as served, without the header added when storing.
    QCOMPARE(column("SearchNumberFilesRetrieved").toLongLong(), ran ? 2 : 0);
    QCOMPARE(column("SearchNumberBytesRetrieved").toLongLong(),
             ran ? qint64(result.size() + a.size()) : 0);
    // The column holds the tick difference divided by 100, so 250 ticks are stored as 2.5.
    QCOMPARE(column("SearchElapsedTime").toDouble(), double(run.EndTicks - run.StartTicks) / 100.0);
    QVERIFY(!QFile::exists(SearchRetrievalRun::ReceiveFile()));
    QVERIFY(!QFile::exists(SearchRetrievalRun::PageReceiveFile()));
    // The background images are expected in every row, even when the run had nothing to fetch.
    QVERIFY(QFile::exists(SearchTestHarness::results("background.jpg")));
    QVERIFY(QFile::exists(SearchTestHarness::results("background2.jpg")));
}

void tst_SearchRun::statusWhenNoEngineAnswers_data() {
    QTest::addColumn<Reply>("first");
    QTest::addColumn<Reply>("second");
    QTest::addColumn<QString>("status");
    // A result page without links still counts as an answer: the engine replied, it just found
    // nothing.
    const Reply results = Reply::Html(FakeSearchEngine::resultPage({}));
    QTest::newRow("both answer") << results << results << "Completed successfully";
    // One engine that answers is enough for the run to count as completed, whatever the others
    // did.
    QTest::newRow("one answers") << Reply::Html("busy", 503) << results << "Completed successfully";
    QTest::newRow("error pages only") << Reply::Html("busy", 503) << Reply::NotFound()
                                      << "Not completed: no search engine answered.";
    QTest::newRow("connections closed") << Reply::CloseConnection() << Reply::CloseConnection()
                                        << "Not completed: no search engine answered.";
}

// A run that got no result page from any engine did not complete, however
// its loops ended.
void tst_SearchRun::statusWhenNoEngineAnswers() {
    QFETCH(Reply, first);
    QFETCH(Reply, second);
    QFETCH(QString, status);
    SearchTestHarness h;
    QVERIFY(h.ok);
    const qint32 project = h.newProject(5);
    h.addQuery(project, "offline");
    FakeSearchEngine one(h.server, "www.engine.test");
    FakeSearchEngine two(h.server, "www.finder.test");
    QVERIFY(one.writeRows(11, one.host(), project));
    QVERIFY(two.writeRows(12, two.host(), project));
    one.answer("offline", first);
    two.answer("offline", second);
    SearchRetrievalRun run;
    QVERIFY(h.runToEnd(run, project));
    QCOMPARE(SearchTestHarness::value("SELECT Status FROM Projects WHERE ProjectID = ?", {project})
                 .toString(),
             status);
}

void tst_SearchRun::storedPagesPlaceNoMarkup_data() {
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("shownText");

    // Removing <p>, <b> and </b> joins the pieces around them into a new script tag. It must reach
    // the stored page as text and be seen there as these characters.
    QTest::newRow("a tag left by stripping one") << "http://www.site-a.test/a.html"
                                                 << QByteArray("<p><<b>script>alert(1)<</b>/script>")
                                                 << "http://www.site-a.test/a.html"
                                                 << "<script>alert(1)</script>";
    // The references must come out right after a single decoding of the stored page. Escaping them
    // twice would show "&lt;b&gt;" to the reader in place of "<b>".
    QTest::newRow("references in the text") << "http://www.site-a.test/b.html"
                                            << QByteArray("&lt;b&gt;bold&lt;/b&gt; &amp; more")
                                            << "http://www.site-a.test/b.html"
                                            << "<b>bold</b> & more";
    // The references are decoded first, giving x=<b>, and the angle brackets are then
    // percent-escaped. The %22 that was already escaped is left alone and does not become %2522.
    QTest::newRow("&lt; in a link") << "http://www.site-a.test/q?x=&lt;b&gt;&amp;y=%22"
                                    << QByteArray("text") << "http://www.site-a.test/q?x=%3Cb%3E&y=%22"
                                    << "text";
    // Only one decoding is allowed: "&amp;lt;" becomes "&lt;" and has to stay so, as a second pass
    // would change the address to one with a plain "<".
    QTest::newRow("a reference written as text in a link")
        << "http://www.site-a.test/q?x=&amp;lt;&amp;amp;y=1" << QByteArray("text")
        << "http://www.site-a.test/q?x=&lt;&amp;y=1" << "text";
    // A bare ampersand and a written-out "&amp;" both end as one "&", and the quotes become %22,
    // so they cannot end the attribute the link is placed in.
    QTest::newRow("quote and ampersand in a link")
        << "http://www.site-a.test/q?a=1&b=\"2\"&amp;c=3" << QByteArray("text")
        << "http://www.site-a.test/q?a=1&b=%222%22&c=3" << "text";
}

// The summary and the header of a stored page place the link and the page's
// text so that the page gets no markup of them, and the link read back from
// the stored page is the address found.
void tst_SearchRun::storedPagesPlaceNoMarkup() {
    QFETCH(QString, anchor);
    QFETCH(QByteArray, body);
    QFETCH(QString, link);
    QFETCH(QString, shownText);

    CSearchEngine engine;
    engine.Address = QStringLiteral("http://www.engine.test");
    const QStringList links =
        SearchRetrievalRun::SelectResultLinks({anchor}, QUrl("http://www.engine.test/s"), engine);
    QCOMPARE(links, QStringList{link});
    const HtmlTagScanner::Result page = HtmlTagScanner::Scan(QByteArrayView(body));
    const QByteArray summary = SearchRetrievalRun::SearchSummaryPage(
        link, QStringLiteral("/data/SearchResults/1.html"), page.text);
    const QByteArray header =
        SearchRetrievalRun::SearchResultPageHeader(link, QStringLiteral("/data/SearchResults/2.html"));
    for (const QByteArray& stored : {summary, header}) {
        const HtmlTagScanner::Result read = HtmlTagScanner::Scan(QByteArrayView(stored));
        QStringList names;
        QStringList hrefs;
        for (const QString& tag : read.tags) {
            // The text up to the first blank is the name with its opening bracket. A tag without
            // attributes has no blank and keeps the closing one, hence "<TR>" but "<MAP" in the
            // expected list.
            names << tag.section(u' ', 0, 0).toUpper();
            const qsizetype at = tag.indexOf(QLatin1String("HREF=\""));
            if (at >= 0) {
                // 6 is the length of HREF=" and the value runs to the next quote. A raw quote in
                // the link would cut it short here and make the comparison with the link fail.
                const qsizetype end = tag.indexOf(u'"', at + 6);
                hrefs << HtmlTagScanner::DecodeEntities(tag.mid(at + 6, end - at - 6));
            }
        }
        // The list is complete and in order, so a tag coming from the link or from the page's text
        // would add an entry and fail the test.
        QCOMPARE(names, QStringList({"<MAP", "<AREA", "<AREA", "</MAP>", "<TABLE", "<TR>", "<TD>",
                                     "<IMG", "</TD>", "</TR>", "</TABLE>", "<BR>"}));
        // value(0) gives an empty string when no HREF was found, so such a page fails the
        // comparison rather than stopping the program.
        QCOMPARE(hrefs.value(0), link);
        // Only the summary was given the page's text; the header was built from the link and a
        // file path.
        if (stored == summary) {
            QCOMPARE(HtmlTagScanner::DecodeEntities(read.text), shownText);
        }
    }
}

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included below, after the definition.
QTEST_MAIN(tst_SearchRun)
#include "tst_searchrun.moc"
