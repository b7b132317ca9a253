/*
 * Runs a whole retrieval project twice against a local HTTP server, once for each refresh mode,
 * and judges the second run by what the first left behind. serve() sets up the site, runProject()
 * loads the project from the catalogue and waits for its end, and the checks then read the mirror
 * folder, the server's request log and the database. Both runs sit in one test method because the
 * second needs the files, dates and rows of the first. The proxy has to be set before a run, and
 * the log emptied between the two.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include "Catalogue.h"
#include "LoopbackHttpServer.h"
#include "MirrorLinks.h"
#include "NetProject.h"
#include "TempProfile.h"
#include "UnresolvedLinkStore.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using Reply = LoopbackHttpServer::Reply;

// Mirrors a small website served on loopback twice, as a project run does,
// and checks the local copy, its links and the catalogue rows. Golden files
// of the rewritten pages are in golden/ beside this file; WENDRIN_UPDATE_GOLDEN=1
// writes them anew from the run.
namespace {

// Names under .test are reserved and do not resolve on the public network; the proxy set in
// mirrorTwice() leads them to the loopback server. The label names the mirror folder.
const QString kHost = QStringLiteral("www.site-a.test");
const QString kStart = QStringLiteral("http://www.site-a.test/");
const QString kLabel = QStringLiteral("site-a");
// The condition expected when a file is wanted in full: a date so early that a file counts as
// changed since then.
const QByteArray kZeroDate = "Sat, 30 Dec 1899 00:00:00 GMT";

// Puts the kinds of link side by side: folder, relative, absolute, mail, another host, fragment,
// image, image map and background. The second run's page differs only in lacking the old page and
// its picture.
QByteArray indexPage(bool firstRun) {
    QByteArray page = "<html><head><title>Site A</title></head>\n"
                      "<body background=\"/img/bg.jpg\">\n"
                      "<h1><a name=\"top\">Welcome</a></h1>\n"
                      "<ul>\n"
                      "<li><a href=\"/docs/\">Documentation</a>\n"
                      "<li><a href=\"about.html\">About</a>\n"
                      "<li><a href=\"http://www.site-a.test/news.html\">News</a>\n";
    if (firstRun) {
        page += "<li><a href=\"old.html\">Old page</a> <img src=\"/img/old.gif\">\n";
    }
    page += "<li><a href=\"/private.html\">Private</a>\n"
            "<li><a href=\"files/manual.zip\">Manual</a>\n"
            "<li><a href=\"mailto:info@site-a.test\">Mail</a>\n"
            "<li><a href=\"http://www.elsewhere.test/\">Elsewhere</a>\n"
            "<li><a href=\"#top\">Top</a>\n"
            "</ul>\n"
            "<img src=\"img/logo.gif\" usemap=\"#m\" alt=\"logo\">\n"
            "<map name=\"m\">\n<area href=\"/docs/guide.html\" coords=\"0,0,9,9\">\n</map>\n"
            "</body></html>\n";
    return page;
}

const QByteArray kDocsIndex =
    "<html><head><title>Docs</title></head><body>\n"
    "<a href=\"/\">Home</a> <a href=\"guide.html\">Guide</a>\n"
    "<a href=\"../about.html\">About</a> <a href='frames.html'>Frames</a>\n"
    "<img src=\"pic.gif\">\n</body></html>\n";
// Links the same folder once by climbing and once by site path. Both have to end up at the
// generated name of the saved directory page.
const QByteArray kGuide = "<html><head><title>Guide</title></head><body>\n"
                          "<a href=\"../docs/\">Docs index</a> <a href=\"/docs/\">Docs again</a>\n"
                          "<h2><a name=\"sec2\">Section 2</a></h2>\n"
                          "<table background=\"tile.gif\"><tr><td><img src=\"../img/logo.gif\">"
                          "</td></tr></table>\n</body></html>\n";
// No other page links to left.html or right.html, so they reach the mirror only if the frame tags
// are followed.
const QByteArray kFrames = "<html><head><title>Frames</title></head>\n"
                           "<frameset cols=\"50%,50%\"><frame src=\"left.html\">"
                           "<frame src=\"/docs/right.html\"></frameset></html>\n";
const QByteArray kLeft = "<html><body><a href=\"/\">Home</a> <a href=\"frames.html\">Frames</a>"
                         "</body></html>\n";
const QByteArray kRight = "<html><body><a href=\"../docs/\">Docs</a></body></html>\n";
// The sound file is linked from nowhere else, so its presence in the mirror shows that bgsound is
// followed.
const QByteArray kAbout = "<html><head><title>About</title></head><body>\n"
                          "<a href=\"http://www.site-a.test/docs/guide.html\">Guide</a>\n"
                          "<a href=\"/docs/\">Docs</a>\n<bgsound src=\"snd/tune.mid\">\n"
                          "</body></html>\n";
// The link carries a fragment that exists in the guide, so the rewritten link has to keep it while
// the request goes without it.
const QByteArray kNews = "<html><head><title>News</title></head><body>\n"
                         "<a href=\"/\">Home</a> <a href=\"docs/guide.html#sec2\">Section 2</a>\n"
                         "</body></html>\n";

// The site's files other than pages, by path.
QList<QPair<QByteArray, QByteArray>> files(bool firstRun) {
    // robots.txt is listed with the files because the run stores it in the mirror and the
    // catalogue too. Its rule keeps /private.html from being fetched.
    QList<QPair<QByteArray, QByteArray>> list = {
        {"/robots.txt", "User-agent: *\nDisallow: /private.html\n"},
        {"/img/logo.gif", "GIF89a-logo"},
        {"/img/bg.jpg", "JFIF-background"},
        {"/docs/pic.gif", "GIF89a-picture"},
        {"/docs/tile.gif", "GIF89a-tile"},
        {"/files/manual.zip", "PK-manual"},
        {"/snd/tune.mid", "MThd-tune"},
    };
    if (firstRun) {
        list.append(qMakePair(QByteArray("/img/old.gif"), QByteArray("GIF89a-old")));
    }
    return list;
}

// The path is appended as it is, so it has to start with a slash.
QString mirror(const QString& path = {}) {
    return WebPrepModule::SiteMirrorFolder(kLabel) + path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // Returning a text instead of nothing keeps an unreadable file from passing for an empty one
    // in a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Generated names of directory pages differ on every run.
QString normalised(const QString& text) {
    // Matches one to eight digits without a leading zero and the extension in capitals:
    // "/docs/4711.HTML" becomes "/docs/N.HTML", while about.html stays. The word boundary leaves a
    // name such as "page4711.HTML" alone.
    static const QRegularExpression generated(QStringLiteral("\\b[1-9][0-9]{0,7}\\.HTML\\b"));
    return QString(text).replace(generated, QStringLiteral("N.HTML"));
}

// Every file of the mirror, below it, generated names normalised.
QStringList mirrorFiles() {
    QStringList out;
    QDirIterator it(mirror(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.append(normalised(it.next().mid(mirror().size())));
    }
    // The iterator promises no order. Sorting after the names are normalised makes the list
    // independent of the numbers drawn.
    out.sort();
    return out;
}

QString goldenFolder() {
    // The path is fixed when the test is compiled, so the golden files are read from, and written
    // to, the source tree and not the build folder.
    return QFileInfo(QStringLiteral(__FILE__)).path() + QStringLiteral("/golden");
}

} // namespace

class TestMirror : public QObject {
    Q_OBJECT
private slots:
    void mirrorTwice_data();
    void mirrorTwice();

private:
    void serve(LoopbackHttpServer& server, bool firstRun, bool answerNotModified);
    bool runProject(qint32 projectId);
    void compareGolden(const QString& localPath, const QString& name);
    void everyLinkFindsItsFile(const QStringList& expectedMissing);
    QVariant value(const QString& sql, const QVariantList& values);
};

void TestMirror::serve(LoopbackHttpServer& server, bool firstRun, bool answerNotModified) {
    server.route(kHost, "/", Reply::Html(indexPage(firstRun)));
    server.route(kHost, "/docs/", Reply::Html(kDocsIndex));
    server.route(kHost, "/docs/guide.html", Reply::Html(kGuide));
    server.route(kHost, "/docs/frames.html", Reply::Html(kFrames));
    server.route(kHost, "/docs/left.html", Reply::Html(kLeft));
    server.route(kHost, "/docs/right.html", Reply::Html(kRight));
    server.route(kHost, "/about.html", Reply::Html(kAbout));
    server.route(kHost, "/news.html", Reply::Html(kNews));
    // Served although robots.txt forbids it, so a run that ignored the rule would succeed in
    // fetching it and show up in the request log and the mirror.
    server.route(kHost, "/private.html", Reply::Html("<p>private</p>"));
    server.route(kHost, "/old.html",
                 firstRun ? Reply::Html("<html><body>old</body></html>") : Reply::NotFound());
    // files(false) no longer lists the old picture, so the loop below does not touch its route
    // from the first run. It has to be turned into a 404 here.
    if (!firstRun) {
        server.route(kHost, "/img/old.gif", Reply::NotFound());
    }
    for (const auto& [path, body] : files(firstRun)) {
        Reply reply = Reply::Data(body);
        // Only the files can answer that nothing changed; the pages set above are served in full
        // in both runs.
        if (answerNotModified) {
            reply.notModifiedIfConditional();
        }
        server.route(kHost, path, reply);
    }
}

bool TestMirror::runProject(qint32 projectId) {
    // Each call builds a new run, so what the second one knows of the first comes from the
    // catalogue and the disk. The project has to be set before Load(), and Activate() starts the
    // work.
    WebRetrievalRun run;
    run.setProject(LoadNetProject(Catalogue::Db(), projectId));
    run.Load();
    run.Activate();
    // False means the run was not released within 30 seconds. True says only that it ended;
    // whether it ended well is read from the project's Status.
    return Wait::Until([&] { return run.IsReleased(); }, 30000) == Wait::Outcome::Done;
}

QVariant TestMirror::value(const QString& sql, const QVariantList& values) {
    QSqlQuery query;
    // The text for a missing row is not null, so a caller that expects a NULL column fails instead
    // of passing on a row that is not there.
    if (!Catalogue::Exec(query, sql, values) || !query.next()) {
        return QStringLiteral("<no row>");
    }
    return query.value(0);
}

void TestMirror::compareGolden(const QString& localPath, const QString& name) {
    // Latin-1 maps each byte to one character and back, so bytes outside ASCII survive the trip
    // through QString and the golden file unchanged.
    const QString actual = normalised(QString::fromLatin1(readFile(mirror(localPath))));
    const QString golden = goldenFolder() + u'/' + name;
    // In this mode nothing is compared: the file is overwritten with what the run produced. The
    // golden folder has to exist, since opening a file does not create it.
    if (qEnvironmentVariableIntValue("WENDRIN_UPDATE_GOLDEN") == 1) {
        QFile file(golden);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(actual.toLatin1());
        return;
    }
    QFile file(golden);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden));
    QCOMPARE(actual, QString::fromLatin1(file.readAll()));
}

// A page opened from the local copy finds the local file of every link that
// stays on the site; a link to a folder finds none.
void TestMirror::everyLinkFindsItsFile(const QStringList& expectedMissing) {
    int pages = 0;
    QStringList missing;
    for (const QString& entry : MirrorLinks::Unresolved(mirror(), &pages)) {
        missing.append(normalised(entry));
    }
    // The eight are the start page, the docs index, guide, frames, left, right, about and news. A
    // page that was not saved would have no links to report, so its absence has to be caught by
    // this count.
    QCOMPARE(pages, 8);
    QCOMPARE(missing, expectedMissing);
}

void TestMirror::mirrorTwice_data() {
    QTest::addColumn<int>("refresh");
    QTest::newRow("refresh 0: only what changed") << 0;
    QTest::newRow("refresh 1: everything once") << 1;
    QTest::newRow("refresh 2: everything every time") << 2;
}

void TestMirror::mirrorTwice() {
    QFETCH(int, refresh);
    // A new profile for each data row, so the modes do not see each other's mirror or catalogue.
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    LoopbackHttpServer server;
    QVERIFY(server.start());
    QNetworkProxy::setApplicationProxy(server.proxy());
    // The proxy is global to the application. The guard also runs when a failed check returns
    // early, and being declared after the server it takes effect before the server is destroyed.
    const auto resetProxy = qScopeGuard(
        [] { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); });

    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('Site A project')"));
    // Has to be read before the query object is used again for the next INSERT.
    const qint32 projectId = q.lastInsertId().toInt();
    QVERIFY(Catalogue::Exec(q,
                            "INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                            "VALUES (?, ?, 255, ?)",
                            {projectId, kStart, refresh}));
    const qint32 websiteId = q.lastInsertId().toInt();
    QVERIFY(Catalogue::Exec(q,
                            "INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) SELECT ?, "
                            "FileTypeID FROM FileType WHERE FileType IN ('htm', 'html', 'gif', "
                            "'jpg', 'mid', 'zip')",
                            {projectId}));
    // A type unknown to the catalogue would simply not be inserted, and its files would be missing
    // much later without an obvious cause. txt is not among the six, yet robots.txt is fetched.
    QCOMPARE(q.numRowsAffected(), 6);

    // First run: everything is fetched in full.
    serve(server, true, false);
    QVERIFY(runProject(projectId));
    QCOMPARE(value("SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}).toString(),
             QString("Completed successfully"));
    QVERIFY(QFileInfo::exists(mirror("/old.html")));
    QVERIFY(QFileInfo::exists(mirror("/img/old.gif")));
    QCOMPARE(readFile(mirror("/img/logo.gif")), QByteArray("GIF89a-logo"));
    QVERIFY(server.requestsFor(kHost, "/private.html").isEmpty());
    for (const auto& request : server.requests()) {
        // The same split is used for both runs: a path ending in a slash or .html is a page and is
        // asked for without a condition. robots.txt falls among the files.
        const bool page = request.path.endsWith('/') || request.path.endsWith(".html");
        QCOMPARE(request.header("If-Modified-Since"), page ? QByteArray() : kZeroDate);
    }
    // Saved directory pages end in capital .HTML. Without the case-sensitive filter, about.html
    // and news.html would be counted as well.
    QStringList rootPages = QDir(mirror()).entryList({"*.HTML"}, QDir::Files | QDir::CaseSensitive);
    QCOMPARE(rootPages.size(), 1);
    compareGolden(u'/' + rootPages.first(), "run1_index.html");
    const QString firstRoot = rootPages.first();
    const QVariant stampDate =
        value("SELECT LastUpdatedDate FROM Websites WHERE WebSiteID = ?", {websiteId});
    const QVariant stampTime =
        value("SELECT LastUpdatedTime FROM Websites WHERE WebSiteID = ?", {websiteId});
    // The first run completed: the website is stamped unless it is fetched in
    // full every time.
    QCOMPARE(stampDate.isNull() || stampTime.isNull(), refresh == 2);

    // Between the runs a page and a picture go; the files are unchanged.
    server.clearLog();
    // In mode 2 the files are also asked for with a date, the early one, so the server must not
    // answer that nothing changed; the files would then not be sent again.
    serve(server, false, refresh != 2);
    QVERIFY(runProject(projectId));

    // The local copy.
    QCOMPARE(mirrorFiles(),
             (QStringList{"/N.HTML", "/about.html", "/docs/N.HTML", "/docs/frames.html",
                          "/docs/guide.html", "/docs/left.html", "/docs/pic.gif",
                          "/docs/right.html", "/docs/tile.gif", "/files/manual.zip", "/img/bg.jpg",
                          "/img/logo.gif", "/news.html", "/robots.txt", "/snd/tune.mid"}));
    rootPages = QDir(mirror()).entryList({"*.HTML"}, QDir::Files | QDir::CaseSensitive);
    QCOMPARE(rootPages.size(), 1);
    // The start page is saved under a new name on each run. Exactly one file remaining, with
    // another name, shows that the copy from the first run was removed.
    QVERIFY(rootPages.first() != firstRoot);
    // The real name is kept for the check on guide.html below. The golden comparison sees only
    // "N.HTML" and could not tell a link to this run's page from one to the last run's.
    const QStringList docsPages =
        QDir(mirror("/docs")).entryList({"*.HTML"}, QDir::Files | QDir::CaseSensitive);
    QCOMPARE(docsPages.size(), 1);
    compareGolden(u'/' + rootPages.first(), "index.html");
    compareGolden("/docs/" + docsPages.first(), "docs_index.html");
    compareGolden("/docs/guide.html", "docs_guide.html");
    compareGolden("/docs/frames.html", "docs_frames.html");
    compareGolden("/docs/left.html", "docs_left.html");
    compareGolden("/docs/right.html", "docs_right.html");
    compareGolden("/about.html", "about.html");
    compareGolden("/news.html", "news.html");
    // The directory links name the pages saved in this run.
    QVERIFY(
        readFile(mirror("/docs/guide.html")).contains("../docs/" + docsPages.first().toLatin1()));
    QCOMPARE(readFile(mirror("/files/manual.zip")), QByteArray("PK-manual"));
    // The one link without a file is the page that robots.txt forbids. The entry names the page
    // holding the link and then the link as it was rewritten.
    everyLinkFindsItsFile({"/N.HTML private.html"});

    // What was asked for: files only under their condition, which with
    // refresh mode 0 is the stored file's own date.
    for (const auto& request : server.requests()) {
        const bool page = request.path.endsWith('/') || request.path.endsWith(".html");
        QByteArray condition = kZeroDate;
        if (page) {
            condition.clear();
        } else if (refresh != 2) {
            // Refresh mode 1 became 0 when the first run completed.
            const QFileInfo stored(mirror(QString::fromLatin1(request.path)));
            // The date is read after the second run but is still the one the request carried,
            // because an answer of "not modified" leaves the stored file alone. The text is
            // trimmed to compare the bare header value.
            condition = stored.exists()
                            ? WebRetrievalRun::IfModifiedSinceText(stored.lastModified())
                                  .trimmed()
                                  .toLatin1()
                            : QByteArray();
        }
        QCOMPARE(request.header("If-Modified-Since"), condition);
    }
    // No page links to it any longer, so it is not even asked for. Its local copy goes because the
    // second run did not come across it, not because of the 404.
    QVERIFY(server.requestsFor(kHost, "/old.html").isEmpty());
    QVERIFY(server.requestsFor(kHost, "/private.html").isEmpty());

    // The catalogue: one row per local file of the website, none left over.
    QSqlQuery rows;
    QVERIFY(Catalogue::Exec(rows,
                            "SELECT FullPathname, URL, FileType, Title FROM RetrievedWebFiles "
                            "WHERE ProjectID = ? AND SourceType = 1 AND SourceID = ? "
                            "ORDER BY FullPathname",
                            {projectId, websiteId}));
    QStringList catalogued;
    while (rows.next()) {
        QString row = normalised(rows.value(0).toString().mid(mirror().size())) + u' ' +
                      rows.value(1).toString() + u' ' + rows.value(2).toString();
        // Titles are checked for the start page alone. Should its row be missing, this is skipped,
        // but the list compared below would lack "/N.HTML / HTML" and fail.
        if (rows.value(1).toString() == u"/") {
            QCOMPARE(rows.value(3).toString(), QString("Site A"));
        }
        catalogued.append(row);
    }
    // The query sorted by the real names, where the generated numbers had their own place. With N
    // in their stead the order can differ, so the rows are sorted again.
    catalogued.sort();
    QCOMPARE(
        catalogued,
        (QStringList{"/N.HTML / HTML", "/about.html /about.html html", "/docs/N.HTML /docs/ HTML",
                     "/docs/frames.html /docs/frames.html html",
                     "/docs/guide.html /docs/guide.html html",
                     "/docs/left.html /docs/left.html html", "/docs/pic.gif /docs/pic.gif gif",
                     "/docs/right.html /docs/right.html html", "/docs/tile.gif /docs/tile.gif gif",
                     "/files/manual.zip /files/manual.zip zip", "/img/bg.jpg /img/bg.jpg jpg",
                     "/img/logo.gif /img/logo.gif gif", "/news.html /news.html html",
                     "/robots.txt /robots.txt txt", "/snd/tune.mid /snd/tune.mid mid"}));
    // The tables that a run fills while it works have to be empty at its end.
    QCOMPARE(value("SELECT COUNT(*) FROM TempFileCompare", {}).toInt(), 0);
    QCOMPARE(value("SELECT COUNT(*) FROM Pages", {}).toInt(), 0);
    QCOMPARE(UnresolvedLinkStore::RowCount(), 0);

    // The website's row: its refresh mode and stamp.
    const QVariant refreshAfter =
        value("SELECT Refresh FROM Websites WHERE WebSiteID = ?", {websiteId});
    const QVariant dateAfter =
        value("SELECT LastUpdatedDate FROM Websites WHERE WebSiteID = ?", {websiteId});
    const QVariant timeAfter =
        value("SELECT LastUpdatedTime FROM Websites WHERE WebSiteID = ?", {websiteId});
    // Mode 2 stays as it is and gets no stamp. Modes 0 and 1 both end as 0 with a stamp, which is
    // why the request check above treats them alike.
    if (refresh == 2) {
        QCOMPARE(refreshAfter.toInt(), 2);
        QVERIFY(dateAfter.isNull());
        QVERIFY(timeAfter.isNull());
    } else {
        QCOMPARE(refreshAfter.toInt(), 0);
        QCOMPARE(dateAfter.toString(), QDate::currentDate().toString(Qt::ISODate));
        QVERIFY(QTime::fromString(timeAfter.toString(), "HH:mm:ss").isValid());
    }

    // The project's row: the pages are written on every run, the files only
    // when they are asked for in full.
    QCOMPARE(value("SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}).toString(),
             QString("Completed successfully"));
    // Mode 2 writes 8 pages and 7 files, 15 in all. In the other modes the server reports the 7
    // files as unchanged and only the pages count.
    QCOMPARE(value("SELECT WebNumberFilesRetrieved FROM Projects WHERE ProjectID = ?", {projectId})
                 .toInt(),
             refresh == 2 ? 15 : 8);
    qint64 fileBytes = 0;
    for (const auto& [path, body] : files(false)) {
        fileBytes += body.size();
    }
    const qint64 bytes =
        value("SELECT WebNumberBytesRetrieved FROM Projects WHERE ProjectID = ?", {projectId})
            .toLongLong();
    qint64 mirrorBytes = 0;
    QDirIterator all(mirror(), QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        mirrorBytes += QFileInfo(all.next()).size();
    }
    // The saved pages are expected to take more room than was counted for them, so the count stays
    // below the size of the mirror even when everything is fetched.
    QVERIFY(bytes > 0 && bytes < mirrorBytes);
    if (refresh == 2) {
        QVERIFY(bytes > fileBytes);
    } else {
        // The mirror less its files is the size of the saved pages. Staying below that shows that
        // unchanged files added nothing to the count.
        QVERIFY(bytes < mirrorBytes - fileBytes);
    }
    QCOMPARE(
        value("SELECT LastUpdatedDate FROM Projects WHERE ProjectID = ?", {projectId}).toString(),
        QDate::currentDate().toString(Qt::ISODate));
}

QTEST_GUILESS_MAIN(TestMirror)
#include "tst_mirror.moc"
