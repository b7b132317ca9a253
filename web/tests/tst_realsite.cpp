#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include "Catalogue.h"
#include "LoopbackHttpServer.h"
#include "MirrorLinks.h"
#include "NetProject.h"
#include "PageRequisites.h"
#include "Settings.h"
#include "TempProfile.h"
#include "TestCertificates.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using Reply = LoopbackHttpServer::Reply;

// Small sites shaped like real documentation sites, mirrored end to end: the
// names and links they use must all arrive, be stored under names a browser
// finds offline, and link to each other there.
namespace {

// Every case runs twice: over http, then over https (the server in its TLS mode, its
// certificate signed by a CA of the test's own that [Network] CAFile names).
bool gHttps = false;

// The scheme of the pass followed by "://".
QString scheme() {
    return gHttps ? QStringLiteral("https://") : QStringLiteral("http://");
}
QByteArray schemeBytes() {
    return scheme().toLatin1();
}

TestCertificates& certificates() {
    static TestCertificates certs;
    return certs;
}

const QString kHost = QStringLiteral("www.docs-site.test");
const QString kLabel = QStringLiteral("docs-site");

QString mirror(const QString& path = {}) {
    return WebPrepModule::SiteMirrorFolder(kLabel) + path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray page(const QByteArray& title, const QByteArray& body) {
    return "<html><head><title>" + title + "</title></head><body>\n" + body + "\n</body></html>\n";
}

// The one page the site's root is saved as.
QString rootPage() {
    const QStringList names =
        QDir(mirror()).entryList({"*.HTML"}, QDir::Files | QDir::CaseSensitive);
    return names.size() == 1 ? mirror(u'/' + names.first()) : QString();
}

} // namespace

class TestRealSite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void namesAndLinksOfADocumentationSite();
    void everyFormOfFolderLink();
    void movedFilesAreLinkedWhereTheyAreStored();
    void refreshAsksForWhatChanged_data();
    void refreshAsksForWhatChanged();
    void hostThatGoesAwayMidRun();
    void hostWithoutSiteLabelIsExplained();
    void addressSitesKeepTheirOwnCopies();
    void eachWebsiteCountsItsOwnSize();
    void keywordsMatchThePagesText();
    void pageRequisitesAreStoredAndLinkedOffline();
    void requisitesWithCacheBustingQueries();
    void requisitesWithoutExtensionAreOfTheirKind();

private:
    // A project with the websites (kStart unless given), the given file types
    // selected.
    qint32 makeProject(int refresh = 2, const QStringList& types = {"htm", "html", "gif", "zip"},
                       const QStringList& websites = {});
    // Runs the project to its end; notes (when given) gets the run's notes,
    // and adjust (when given) changes the loaded record before the run. A
    // direct run asks the servers themselves, through no proxy.
    bool runProject(qint32 projectId, QStringList* notes = nullptr,
                    const std::function<void(NetProject&)>& adjust = {}, bool direct = false,
                    const std::function<void(WebRetrievalRun&)>& ended = {});
    QString status(qint32 projectId);

    std::unique_ptr<TempProfile> profile_;
    std::unique_ptr<LoopbackHttpServer> server_;
};

void TestRealSite::initTestCase() {
    static bool made = false;
    if (gHttps && !made) {
        QString error;
        QVERIFY2(certificates().create({kHost, QStringLiteral("www.other-site.test"),
                                        QStringLiteral("localhost"), QStringLiteral("127.0.0.1")},
                                       &error),
                 qPrintable(error));
        made = true;
    }
}

void TestRealSite::init() {
    profile_ = std::make_unique<TempProfile>();
    QVERIFY(profile_->openFreshCatalogue());
    server_ = std::make_unique<LoopbackHttpServer>();
    if (gHttps) {
        Settings::SaveSetting(QStringLiteral("Network"), QStringLiteral("CAFile"),
                              certificates().caFile());
        server_->enableTls(certificates().serverConfiguration());
    }
    QVERIFY(server_->start());
    QNetworkProxy::setApplicationProxy(server_->proxy());
}

void TestRealSite::cleanup() {
    // Each pass asked by its own scheme only.
    for (const LoopbackHttpServer::Request& request : server_->requests()) {
        QVERIFY2(request.tls == gHttps, request.requestLine.constData());
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    server_.reset();
    profile_.reset();
}

qint32 TestRealSite::makeProject(int refresh, const QStringList& types,
                                 const QStringList& websites) {
    QSqlQuery q;
    if (!Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('Docs project')")) {
        return 0;
    }
    const qint32 projectId = q.lastInsertId().toInt();
    for (const QString& website :
         websites.isEmpty() ? QStringList{scheme() + kHost + u'/'} : websites) {
        Catalogue::Exec(q,
                        "INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                        "VALUES (?, ?, 255, ?)",
                        {projectId, website, refresh});
    }
    for (const QString& type : types) {
        Catalogue::Exec(q,
                        "INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) SELECT ?, "
                        "FileTypeID FROM FileType WHERE FileType = ?",
                        {projectId, type});
    }
    return projectId;
}

bool TestRealSite::runProject(qint32 projectId, QStringList* notes,
                              const std::function<void(NetProject&)>& adjust, bool direct,
                              const std::function<void(WebRetrievalRun&)>& ended) {
    WebRetrievalRun run;
    if (direct) {
        run.WebControl->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    NetProject project = LoadNetProject(Catalogue::Db(), projectId);
    if (adjust) {
        adjust(project);
    }
    run.setProject(project);
    run.Load();
    run.Activate();
    const bool released =
        Wait::Until([&] { return run.IsReleased(); }, 30000) == Wait::Outcome::Done;
    if (notes) {
        *notes = run.RunNotes;
    }
    if (ended) {
        ended(run);
    }
    return released;
}

QString TestRealSite::status(qint32 projectId) {
    QSqlQuery query;
    if (!Catalogue::Exec(query, "SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}) ||
        !query.next()) {
        return QStringLiteral("<no row>");
    }
    return query.value(0).toString();
}

// Pages named after the protocol, links with fragments (also to a file of a
// selected type and with dots in them), a picture without an extension, and
// names with escapes, UTF-8 and an escaped "/".
void TestRealSite::namesAndLinksOfADocumentationSite() {
    LoopbackHttpServer& server = *server_;
    server.route(kHost, "/",
                 Reply::Html(page("Docs", "<a href=\"library/http.client.html\">http.client</a>\n"
                                          "<a href=\"/blog/https-setup.html\">HTTPS</a>\n"
                                          "<a href=\"cmath.html#cmath.log\">log</a>\n"
                                          "<a href=\"cmath.html#cmath.exp\">exp</a>\n"
                                          "<a href=\"glossary.html#term-...\">...</a>\n"
                                          "<a href=\"files/pack.zip#part2\">pack</a>\n"
                                          "<img src=\"_images/noext\">\n"
                                          "<img src=\"_images/moved\">\n"
                                          "<a href=\"a%20b.html\">space</a>\n"
                                          "<a href=\"caf%C3%A9.html\">escaped</a>\n"
                                          "<a href=\"caf\xC3\xA9-raw.html\">raw</a>\n"
                                          "<a href=\"x%2Fy.html\">slash</a>")));
    server.route(kHost, "/library/http.client.html",
                 Reply::Html(page("http.client", "<a href=\"../cmath.html#top\">cmath</a> "
                                                 "<a href=\"../glossary.html#term-...\">g</a>")));
    server.route(kHost, "/blog/https-setup.html",
                 Reply::Html(page("HTTPS", "<a href=\"../library/http.client.html\">client</a>")));
    server.route(kHost, "/cmath.html", Reply::Html(page("cmath", "<a name=\"cmath.log\">log</a>")));
    server.route(kHost, "/glossary.html",
                 Reply::Html(page("Glossary", "<a href=\"#term-...\">term</a>")));
    server.route(kHost, "/files/pack.zip", Reply::Data("PK-pack"));
    server.route(kHost, "/_images/noext", Reply::Data("GIF89a-noext", "image/gif"));
    // A picture moved to another name without an extension, whose bytes
    // happen to read like a link: still a picture, stored byte for byte.
    server.route(kHost, "/_images/moved",
                 Reply::Redirect(302, schemeBytes() + "www.docs-site.test/_images/real"));
    const QByteArray picture("GIF89a<a href=\"/secret.html\">\xFF\x00\x01");
    server.route(kHost, "/_images/real", Reply::Data(picture, "image/gif"));
    server.route(kHost, "/a%20b.html", Reply::Html(page("Space", "space")));
    server.route(kHost, "/caf%C3%A9.html", Reply::Html(page("Cafe", "escaped")));
    server.route(kHost, "/caf%C3%A9-raw.html", Reply::Html(page("Cafe raw", "raw")));
    server.route(kHost, "/x%2Fy.html", Reply::Html(page("Slash", "slash")));

    const qint32 projectId = makeProject();
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));

    // Every page and file was asked for once, at its own path.
    for (const QByteArray path :
         {"/library/http.client.html", "/blog/https-setup.html", "/cmath.html", "/glossary.html",
          "/files/pack.zip", "/_images/noext", "/a%20b.html", "/caf%C3%A9.html",
          "/caf%C3%A9-raw.html", "/x%2Fy.html"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 1, path.constData());
    }
    for (const auto& request : server.requests()) {
        QVERIFY2(!request.path.contains('#'), request.path.constData());
        QVERIFY2(request.header("If-Modified-Since").isEmpty() || !request.path.endsWith(".html"),
                 request.path.constData());
    }

    // Stored under the names a browser looks for.
    QCOMPARE(readFile(mirror("/_images/noext")), QByteArray("GIF89a-noext"));
    QCOMPARE(readFile(mirror("/files/pack.zip")), QByteArray("PK-pack"));
    QCOMPARE(readFile(mirror("/_images/real")), picture);
    QVERIFY(server.requestsFor(kHost, "/secret.html").isEmpty());
    for (const QString& name :
         {QStringLiteral("/library/http.client.html"), QStringLiteral("/blog/https-setup.html"),
          QStringLiteral("/cmath.html"), QStringLiteral("/glossary.html"),
          QStringLiteral("/a b.html"), QStringLiteral("/caf\u00E9.html"),
          QStringLiteral("/caf\u00E9-raw.html"), QStringLiteral("/x%2Fy.html")}) {
        QVERIFY2(QFileInfo(mirror(name)).isFile(), qPrintable(name));
    }
    QDirIterator all(mirror(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString name = all.next();
        QVERIFY2(!name.contains(u'#'), qPrintable(name));
    }

    // The links as the saved start page has them, fragments kept.
    const QString start = rootPage();
    QVERIFY(!start.isEmpty());
    const QByteArray text = readFile(start);
    for (const QByteArray link :
         {"\"library/http.client.html\"", "\"blog/https-setup.html\"", "\"cmath.html#cmath.log\"",
          "\"cmath.html#cmath.exp\"", "\"glossary.html#term-...\"", "\"files/pack.zip#part2\"",
          "\"_images/noext\"", "\"a%20b.html\"", "\"caf%C3%A9.html\"", "\"caf%C3%A9-raw.html\"",
          "\"x%252Fy.html\""}) {
        QVERIFY2(text.contains(link), link.constData());
    }
    QVERIFY(readFile(mirror("/glossary.html")).contains("href=\"#term-...\""));
    QVERIFY(
        readFile(mirror("/library/http.client.html")).contains("\"../glossary.html#term-...\""));

    // Every link finds its file; the picture's old name leads to the name
    // the server moved it to, where it is stored.
    QVERIFY(text.contains("<img src=\"_images/real\">"));
    QVERIFY(!text.contains("_images/moved"));
    QVERIFY(!QFileInfo::exists(mirror("/_images/moved")));
    int pages = 0;
    QCOMPARE(MirrorLinks::Unresolved(mirror(), &pages), QStringList());
    QCOMPARE(pages, 9);

    QSqlQuery status;
    QVERIFY(
        Catalogue::Exec(status, "SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}));
    QVERIFY(status.next());
    QCOMPARE(status.value(0).toString(), QString("Completed successfully"));
}

// Folder links in every form a site writes them, and a folder reached
// through a redirect: offline each leads to the folder's saved page.
void TestRealSite::everyFormOfFolderLink() {
    LoopbackHttpServer& server = *server_;
    server.route(
        kHost, "/",
        Reply::Html(page("Home", "<a href=\"/\">Home</a> <a href=\"./\">Here</a>\n"
                                 "<a href=\"docs/\">Docs</a> <a href=\"docs/#intro\">Intro</a>\n"
                                 "<a href='single/'>Single</a> <a href=unquoted/>Unquoted</a>\n"
                                 "<a href=\"/faq\">FAQ</a> <a href=\"gone/\">Gone</a>")));
    server.route(
        kHost, "/docs/",
        Reply::Html(page("Docs", "<a href=\"../\">Up</a> <a href=\"./\">Self</a>\n"
                                 "<a href=\"sub/\">Sub</a> <a href=\"/\">Home</a>\n"
                                 "<a href=\"../faq\">FAQ</a> <a href=\"guide.html\">Guide</a>")));
    server.route(kHost, "/docs/sub/",
                 Reply::Html(page("Sub", "<a href=\"../\">Up</a> <a href=\"../../\">Top</a>")));
    server.route(
        kHost, "/docs/guide.html",
        Reply::Html(page("Guide", "<a href=\"./\">Index</a> <a href=\"../docs/\">Again</a> "
                                  "<a href=sub/>Sub</a>")));
    server.route(kHost, "/single/", Reply::Html(page("Single", "<a href='../'>Up</a>")));
    server.route(kHost, "/unquoted/", Reply::Html(page("Unquoted", "<a href=../>Up</a>")));
    server.route(kHost, "/faq", Reply::Redirect(301, schemeBytes() + "www.docs-site.test/faq/"));
    server.route(kHost, "/faq/", Reply::Html(page("FAQ", "<a href=\"../\">Home</a>")));

    const qint32 projectId = makeProject();
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));

    QCOMPARE(server.requestsFor(kHost, "/faq").size(), 1);
    QCOMPARE(server.requestsFor(kHost, "/faq/").size(), 1);
    QCOMPARE(server.requestsFor(kHost, "/docs/").size(), 1);

    // Only the folder the server does not have is left unresolved.
    const QString start = rootPage();
    QVERIFY(!start.isEmpty());
    int pages = 0;
    QCOMPARE(MirrorLinks::Unresolved(mirror(), &pages),
             QStringList{start.mid(mirror().size()) + QStringLiteral(" gone/")});
    QCOMPARE(pages, 7);
    // The fragment stays on the resolved link, the link's own form in front.
    const QByteArray text = readFile(start);
    QVERIFY(text.contains("href=\"docs/"));
    QVERIFY(text.contains("#intro\""));
    QVERIFY(text.contains("href='single/"));
    QVERIFY(text.contains("href=unquoted/"));
    QVERIFY(text.contains("href=\"gone/\""));
}

// Files the server answers under another name (a download script, a
// renamed picture, a moved page, a chain of moves, a second name of a file
// linked as well, a folder, the site's root): offline, every link to an old
// name leads to the file stored under the new one, from any page and with
// its fragment. A move to a file the server does not have leaves the link.
void TestRealSite::movedFilesAreLinkedWhereTheyAreStored() {
    LoopbackHttpServer& server = *server_;
    server.route(kHost, "/", Reply::Redirect(302, schemeBytes() + "www.docs-site.test/home.html"));
    server.route(kHost, "/home.html",
                 Reply::Html(page("Home", "<a href=\"download?id=3\">report</a>\n"
                                          "<a href=\"old.html#part\">old</a>\n"
                                          "<img src=\"a.gif\"> <img src=\"c1.gif\">\n"
                                          "<a href=\"alias.zip\">alias</a>\n"
                                          "<a href=\"files/pack.zip\">pack</a>\n"
                                          "<a href=\"broken.gif\">broken</a>\n"
                                          "<a href=\"latest\">latest</a>\n"
                                          "<a href=\"./\">here</a>\n"
                                          "<a href=\"docs/guide.html\">guide</a>\n"
                                          "<a href=\"docs/more.html\">more</a>")));
    // A page with no folder links, and one with them.
    server.route(kHost, "/docs/guide.html",
                 Reply::Html(page("Guide", "<img src=\"../a.gif\">\n"
                                           "<a href=\"../old.html\">old</a>")));
    server.route(kHost, "/docs/more.html",
                 Reply::Html(page("More", "<a href=\"../download?id=3\">report</a>\n"
                                          "<a href=\"/\">home</a>")));
    server.route(kHost, "/download?id=3", Reply::Redirect(302, "/files/report.pdf"));
    server.route(kHost, "/files/report.pdf", Reply::Data("%PDF-report", "application/pdf"));
    server.route(kHost, "/old.html",
                 Reply::Redirect(301, schemeBytes() + "www.docs-site.test/new.html"));
    server.route(kHost, "/new.html", Reply::Html(page("New", "<a name=\"part\">part</a>")));
    server.route(kHost, "/a.gif", Reply::Redirect(301, "/b.gif"));
    server.route(kHost, "/b.gif", Reply::Data("GIF89a-b", "image/gif"));
    server.route(kHost, "/c1.gif", Reply::Redirect(302, "/c2.gif"));
    server.route(kHost, "/c2.gif", Reply::Redirect(302, "/c3.gif"));
    server.route(kHost, "/c3.gif", Reply::Data("GIF89a-c3", "image/gif"));
    server.route(kHost, "/alias.zip", Reply::Redirect(302, "/files/pack.zip"));
    server.route(kHost, "/files/pack.zip", Reply::Data("PK-pack"));
    server.route(kHost, "/broken.gif", Reply::Redirect(302, "/nothing.gif"));
    server.route(kHost, "/latest", Reply::Redirect(302, "/releases/"));
    server.route(kHost, "/releases/",
                 Reply::Html(page("Releases", "<a href=\"../home.html\">home</a>")));

    const qint32 projectId = makeProject(2, {"htm", "html", "gif", "zip", "pdf"});
    QVERIFY(projectId > 0);
    for (int run = 1; run <= 2; ++run) {
        server.clearLog();
        QVERIFY(runProject(projectId));
        QCOMPARE(status(projectId), QString("Completed successfully"));

        // Each old and new name was asked for once, the file linked under
        // two names too.
        for (const QByteArray path :
             {"/", "/home.html", "/download?id=3", "/files/report.pdf", "/old.html", "/new.html",
              "/a.gif", "/b.gif", "/c1.gif", "/c2.gif", "/c3.gif", "/alias.zip", "/files/pack.zip",
              "/broken.gif", "/nothing.gif", "/latest", "/releases/", "/docs/guide.html",
              "/docs/more.html"}) {
            QVERIFY2(server.requestsFor(kHost, path).size() == 1, path.constData());
        }
        // Stored under the new names only.
        QCOMPARE(readFile(mirror("/files/report.pdf")), QByteArray("%PDF-report"));
        QCOMPARE(readFile(mirror("/b.gif")), QByteArray("GIF89a-b"));
        QCOMPARE(readFile(mirror("/c3.gif")), QByteArray("GIF89a-c3"));
        QCOMPARE(readFile(mirror("/files/pack.zip")), QByteArray("PK-pack"));
        for (const QString& old : {QStringLiteral("/download?id=3"), QStringLiteral("/old.html"),
                                   QStringLiteral("/a.gif"), QStringLiteral("/c1.gif"),
                                   QStringLiteral("/c2.gif"), QStringLiteral("/alias.zip"),
                                   QStringLiteral("/broken.gif"), QStringLiteral("/latest")}) {
            QVERIFY2(!QFileInfo::exists(mirror(old)), qPrintable(old));
        }

        // Only the link whose new name the server does not have is left.
        int pages = 0;
        QCOMPARE(MirrorLinks::Unresolved(mirror(), &pages),
                 QStringList{QStringLiteral("/home.html broken.gif")});
        QCOMPARE(pages, 5);
        const QByteArray home = readFile(mirror("/home.html"));
        for (const QByteArray link :
             {"href=\"files/report.pdf\"", "href=\"new.html#part\"", "src=\"b.gif\"",
              "src=\"c3.gif\"", "href=\"files/pack.zip\">alias", "href=\"broken.gif\"",
              "href=\"releases/", "href=\"home.html\">here", "href=\"docs/guide.html\""}) {
            QVERIFY2(home.contains(link), link.constData());
        }
        const QByteArray guide = readFile(mirror("/docs/guide.html"));
        QVERIFY(guide.contains("src=\"../b.gif\""));
        QVERIFY(guide.contains("href=\"../new.html\""));
        const QByteArray more = readFile(mirror("/docs/more.html"));
        QVERIFY(more.contains("href=\"../files/report.pdf\""));
        QVERIFY(more.contains("href=\"../home.html\""));

        // What is catalogued is what is on disk.
        QSqlQuery rows;
        QVERIFY(Catalogue::Exec(
            rows, "SELECT FullPathname FROM RetrievedWebFiles WHERE ProjectID = ?", {projectId}));
        QStringList catalogued;
        while (rows.next()) {
            const QString path = rows.value(0).toString();
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
            catalogued.append(path.mid(mirror().size()));
        }
        for (const QString& name :
             {QStringLiteral("/home.html"), QStringLiteral("/new.html"),
              QStringLiteral("/docs/guide.html"), QStringLiteral("/docs/more.html"),
              QStringLiteral("/files/report.pdf"), QStringLiteral("/b.gif"),
              QStringLiteral("/c3.gif"), QStringLiteral("/files/pack.zip")}) {
            QVERIFY2(catalogued.contains(name), qPrintable(name));
        }
    }
}

void TestRealSite::refreshAsksForWhatChanged_data() {
    QTest::addColumn<int>("rule");
    QTest::newRow("server compares dates exactly") << int(Reply::NotModifiedRule::ExactDate);
    QTest::newRow("server compares by before") << int(Reply::NotModifiedRule::NotBefore);
}

// Refresh mode 0 over two runs: a file kept from the first run is asked about
// by its own date and not fetched again; a file first linked in the second
// run, older than the first run, is fetched all the same.
void TestRealSite::refreshAsksForWhatChanged() {
    QFETCH(int, rule);
    const auto notModified = Reply::NotModifiedRule(rule);
    LoopbackHttpServer& server = *server_;
    const QDateTime kept(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime old(QDate(2019, 6, 1), QTime(12, 30, 15), QTimeZone::utc());
    server.route(kHost, "/", Reply::Html(page("Home", "<img src=\"kept.gif\">")));
    server.route(kHost, "/kept.gif",
                 Reply::Data("GIF89a-kept", "image/gif").modifiedAt(kept, notModified));
    server.route(kHost, "/old.gif",
                 Reply::Data("GIF89a-old", "image/gif").modifiedAt(old, notModified));

    const qint32 projectId = makeProject(0);
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));
    QCOMPARE(readFile(mirror("/kept.gif")), QByteArray("GIF89a-kept"));
    // The stored file has the server's date.
    QCOMPARE(QFileInfo(mirror("/kept.gif")).lastModified().toUTC(), kept);

    server.clearLog();
    server.route(kHost, "/",
                 Reply::Html(page("Home", "<img src=\"kept.gif\"> <img src=\"old.gif\">")));
    QVERIFY(runProject(projectId));

    const auto keptRequests = server.requestsFor(kHost, "/kept.gif");
    QCOMPARE(keptRequests.size(), 1);
    QCOMPARE(keptRequests.first().header("If-Modified-Since"),
             QByteArray("Wed, 01 Jan 2020 00:00:00 GMT"));
    QCOMPARE(readFile(mirror("/kept.gif")), QByteArray("GIF89a-kept"));
    const auto oldRequests = server.requestsFor(kHost, "/old.gif");
    QCOMPARE(oldRequests.size(), 1);
    QVERIFY(!oldRequests.first().hasHeader("If-Modified-Since"));
    QCOMPARE(readFile(mirror("/old.gif")), QByteArray("GIF89a-old"));
    QCOMPARE(QFileInfo(mirror("/old.gif")).lastModified().toUTC(), old);

    // Every file catalogued is on disk, with its length.
    QSqlQuery rows;
    QVERIFY(Catalogue::Exec(rows, "SELECT FullPathname FROM RetrievedWebFiles WHERE ProjectID = ?",
                            {projectId}));
    QStringList catalogued;
    while (rows.next()) {
        const QString path = rows.value(0).toString();
        QVERIFY2(QFileInfo(path).isFile() && QFileInfo(path).size() > 0, qPrintable(path));
        catalogued.append(path.mid(mirror().size()));
    }
    QVERIFY(catalogued.contains("/kept.gif"));
    QVERIFY(catalogued.contains("/old.gif"));
}

// The server goes away while the second run is under way: every request
// after that fails at once, the website is given up after a few of them, its
// stored copy stays whole, and the run does not say it completed.
void TestRealSite::hostThatGoesAwayMidRun() {
    LoopbackHttpServer& server = *server_;
    QByteArray links;
    for (int i = 1; i <= 12; ++i) {
        const QByteArray name = "/p" + QByteArray::number(i) + ".gif";
        links += "<img src=\"" + name.mid(1) + "\">\n";
        server.route(kHost, name, Reply::Data("GIF89a-" + name, "image/gif"));
    }
    server.route(kHost, "/", Reply::Html(page("Pictures", links)));
    const qint32 projectId = makeProject(2);
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QString("Completed successfully"));

    connect(&server, &LoopbackHttpServer::requestReceived, this, [&server](int index) {
        if (server.requests().value(index).path == "/p3.gif") {
            QTimer::singleShot(0, &server, [&server] { server.stop(); });
        }
    });
    QElapsedTimer clock;
    clock.start();
    QStringList notes;
    QVERIFY(runProject(projectId, &notes));
    // Each request waiting for the 15 s watchdog would take minutes.
    QVERIFY2(clock.elapsed() < 14000, qPrintable(QString::number(clock.elapsed())));

    for (int i = 1; i <= 12; ++i) {
        const QString name = QStringLiteral("/p%1.gif").arg(i);
        QCOMPARE(readFile(mirror(name)), "GIF89a-" + name.toLatin1());
    }
    // The root's page of the first run, which no saved page names any more,
    // went with its row; the one saved now is catalogued.
    const QString root = rootPage();
    QVERIFY(!root.isEmpty());
    QSqlQuery rows;
    QVERIFY(Catalogue::Exec(
        rows, "SELECT FullPathname FROM RetrievedWebFiles WHERE ProjectID = ? AND URL = '/'",
        {projectId}));
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toString(), root);
    QVERIFY(!rows.next());
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(QStringLiteral("given up")), qPrintable(notes.first()));
    QCOMPARE(status(projectId), QStringLiteral("Not completed: ") + notes.first());
}

// A website whose host gives no site label is passed over, and the run says
// why instead of ending with nothing asked and "Completed successfully".
void TestRealSite::hostWithoutSiteLabelIsExplained() {
    const qint32 projectId = makeProject(2, {"html"}, {scheme() + QStringLiteral("localhost/")});
    QVERIFY(projectId > 0);
    QStringList notes;
    QVERIFY(runProject(projectId, &notes));
    QCOMPARE(server_->requestCount(), 0);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(QStringLiteral("localhost")) &&
                 notes.first().contains(QStringLiteral("site label")),
             qPrintable(notes.first()));
    QCOMPARE(status(projectId), QStringLiteral("Not completed: ") + notes.first());
}

// Two websites given by address, one server on each of two ports of
// 127.0.0.1: each keeps a copy of its own, with links of its own, and a link
// to another address is another site's.
void TestRealSite::addressSitesKeepTheirOwnCopies() {
    LoopbackHttpServer& first = *server_;
    LoopbackHttpServer second;
    if (gHttps) {
        second.enableTls(certificates().serverConfiguration());
    }
    QVERIFY(second.start());
    const QString address = QStringLiteral("127.0.0.1");
    const QByteArray firstSite = schemeBytes() + "127.0.0.1:" + QByteArray::number(first.port());
    const QByteArray secondSite = schemeBytes() + "127.0.0.1:" + QByteArray::number(second.port());
    for (LoopbackHttpServer* server : {&first, &second}) {
        const QByteArray own = server == &first ? firstSite : secondSite;
        const QByteArray other = server == &first ? secondSite : firstSite;
        const QByteArray name = server == &first ? "first" : "second";
        const QByteArray links = "<a href=\"a.html\">a</a> <img src=\"logo.gif\">\n<a href=\"" +
                                 own + "/docs/b.html\">b</a>\n<a href=\"" + other +
                                 "/a.html\">other</a>\n<a href=\"http://10.0.0.1/x.html\">far</a>";
        server->route(address, "/", Reply::Html(page(name, links)));
        server->route(address, "/a.html",
                      Reply::Html(page(name + " a", "<a href=\"docs/b.html\">b</a>")));
        server->route(address, "/docs/b.html",
                      Reply::Html(page(name + " b", "<a href=\"../a.html\">a</a>")));
        server->route(address, "/logo.gif", Reply::Data("GIF89a-" + name, "image/gif"));
    }
    const qint32 projectId =
        makeProject(2, {"html", "gif"},
                    {QString::fromLatin1(firstSite + '/'), QString::fromLatin1(secondSite)});
    QVERIFY(projectId > 0);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QVERIFY(runProject(projectId, nullptr, {}, true));
    QCOMPARE(status(projectId), QString("Completed successfully"));

    for (LoopbackHttpServer* server : {&first, &second}) {
        const QString label = QStringLiteral("127.0.0.1_%1").arg(server->port());
        const QByteArray name = server == &first ? "first" : "second";
        const QString folder = WebPrepModule::SiteMirrorFolder(label);
        QCOMPARE(WebPrepModule::GetSiteName(scheme() +
                                            QStringLiteral("127.0.0.1:%1/").arg(server->port())),
                 label);
        QVERIFY2(readFile(folder + "/a.html").contains("<title>" + name + " a</title>"),
                 qPrintable(label));
        QVERIFY(readFile(folder + "/docs/b.html").contains("<title>" + name + " b</title>"));
        QCOMPARE(readFile(folder + "/logo.gif"), "GIF89a-" + name);
        int pages = 0;
        QCOMPARE(MirrorLinks::Unresolved(folder, &pages), QStringList());
        QCOMPARE(pages, 3);
        // Each server was asked for its own files once, and for nothing of
        // the other address.
        QCOMPARE(server->requestsFor(address, "/a.html").size(), 1);
        QCOMPARE(server->requestsFor(address, "/docs/b.html").size(), 1);
        QVERIFY(server->requestsFor(address, "/x.html").isEmpty());
        const QStringList roots =
            QDir(folder).entryList({"*.HTML"}, QDir::Files | QDir::CaseSensitive);
        QCOMPARE(roots.size(), 1);
        const QByteArray root = readFile(folder + u'/' + roots.first());
        QVERIFY(root.contains("href=\"docs/b.html\""));
        QVERIFY(
            root.contains("href=\"" + (server == &first ? secondSite : firstSite) + "/a.html\""));
        QVERIFY(root.contains("href=\"http://10.0.0.1/x.html\""));
    }
    QCOMPARE(first.requestCount() + second.requestCount(), 10);
    // No folder named after the addresses' shared third part.
    QVERIFY(!QFileInfo::exists(WebPrepModule::SiteMirrorFolder(QStringLiteral("0"))));
}

// The combined-size limit counts each website from 0: the last length
// announced on the first website does not count on the second.
void TestRealSite::eachWebsiteCountsItsOwnSize() {
    LoopbackHttpServer& server = *server_;
    const QString other = QStringLiteral("www.other-site.test");
    server.route(kHost, "/", Reply::Html(page("One", "<a href=\"big.zip\">big</a>")));
    server.route(kHost, "/big.zip", Reply::Data(QByteArray(900000, 'z')));
    server.route(other, "/", Reply::Html(page("Two", QByteArray(200000, 'x'))));
    const qint32 projectId =
        makeProject(2, {"html", "zip"},
                    {scheme() + kHost + u'/', scheme() + QStringLiteral("www.other-site.test/")});
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId, nullptr,
                       [](NetProject& project) { project.Limit_CombinedFileSize = 1; }));
    QCOMPARE(status(projectId), QString("Completed successfully"));
    QCOMPARE(QFileInfo(mirror("/big.zip")).size(), 900000);
    QCOMPARE(server.requestsFor(other, "/").size(), 1);
    QCOMPARE(QDir(WebPrepModule::SiteMirrorFolder(QStringLiteral("other-site")))
                 .entryList({"*.HTML"}, QDir::Files)
                 .size(),
             1);
}

// A keyword typed with a typographic apostrophe matches pages that write it
// in UTF-8 or as an entity; a Latin-1 page is read as Latin-1.
void TestRealSite::keywordsMatchThePagesText() {
    LoopbackHttpServer& server = *server_;
    server.route(
        kHost, "/",
        Reply::Html(page("Home", "<a href=\"utf8.html\">1</a> <a href=\"entity.html\">2</a> "
                                 "<a href=\"meta.html\">3</a> <a href=\"latin1.html\">4</a> "
                                 "<a href=\"other.html\">5</a> Python\xE2\x80\x99s home")));
    server.route(kHost, "/utf8.html",
                 Reply::Data(page("UTF-8", "The Python\xE2\x80\x99s caf\xC3\xA9 guide"),
                             "text/html; charset=utf-8"));
    server.route(kHost, "/entity.html",
                 Reply::Html(page("Entity", "The Python&rsquo;s caf&eacute; guide")));
    server.route(kHost, "/meta.html",
                 Reply::Html("<html><head><meta charset=\"utf-8\"></head><body>Python\xE2\x80\x99s "
                             "caf\xC3\xA9</body></html>"));
    server.route(
        kHost, "/latin1.html",
        Reply::Html("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=iso-8859-1\"></head><body>Python&#8217;s caf\xE9</body></html>"));
    server.route(kHost, "/other.html", Reply::Html(page("Other", "Ruby\xE2\x80\x99s bistro")));

    const qint32 projectId = makeProject(2, {"html"});
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId, nullptr, [](NetProject& project) {
        SearchQueries queries;
        SearchQuery query;
        query.Query = QStringLiteral("Python\u2019s caf\u00E9");
        queries.Add(query);
        project.SearchQueries = queries;
    }));
    QVERIFY(QFileInfo(mirror("/utf8.html")).isFile());
    QVERIFY(QFileInfo(mirror("/entity.html")).isFile());
    QVERIFY(QFileInfo(mirror("/meta.html")).isFile());
    QVERIFY(QFileInfo(mirror("/latin1.html")).isFile());
    QVERIFY(!QFileInfo::exists(mirror("/other.html")));
}

namespace {

// The requisite links of a stored page or stylesheet that lead to no stored file, as
// "<file below the folder> <link>". A link off the site is left as it was and counts as
// none of the copy's.
QStringList unresolvedRequisites(const QString& folder, int* files) {
    QStringList missing;
    *files = 0;
    QDirIterator all(folder, QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString name = all.next();
        const bool css = name.endsWith(QLatin1String(".css"));
        // A page stored with its query in its name is a page all the same.
        if (!css && !name.section(u'?', 0, 0).endsWith(QLatin1String(".html"),
                                                       Qt::CaseInsensitive)) {
            continue;
        }
        ++*files;
        const QString text = QString::fromLatin1(readFile(name));
        const QStringList links =
            css ? PageRequisites::StylesheetLinks(text) : PageRequisites::PageLinks(text);
        for (const QString& link : links) {
            if (link.contains(QLatin1String("://")) || link.startsWith(QLatin1String("//"))) {
                if (link.contains(kHost)) {
                    missing << name.mid(folder.size()) + u' ' + link;
                }
                continue;
            }
            // Read from the disk, a site path names the disk's root.
            if (link.startsWith(u'/')) {
                missing << name.mid(folder.size()) + u' ' + link;
                continue;
            }
            QString path = link.section(u'#', 0, 0).section(u'?', 0, 0);
            path = QUrl::fromPercentEncoding(path.toUtf8());
            const QString target = QFileInfo(name).path() + u'/' + path;
            if (!QFileInfo(target).isFile()) {
                missing << name.mid(folder.size()) + u' ' + link;
            }
        }
    }
    missing.sort();
    return missing;
}

} // namespace

// A page of today: stylesheets that import others and load fonts and pictures, icons,
// srcset pictures, a poster, an image button, an object, an embed, inline styles and
// scripts. Everything it needs on its own site is stored and linked offline, also from a
// page at the last level of the depth limit; scripts are stored as they are and nothing
// they name is fetched.
void TestRealSite::pageRequisitesAreStoredAndLinkedOffline() {
    LoopbackHttpServer& server = *server_;
    server.route(
        kHost, "/",
        Reply::Html(
            "<html><head><title>Styled</title>\n"
            "<link rel=\"stylesheet\" href=\"/static/css/site.css\">\n"
            "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n"
            "<link rel=\"apple-touch-icon\" href=\"static/img/touch.png\">\n"
            "<link rel=\"stylesheet\" href=\"" + schemeBytes() + "cdn.other-site.test/lib.css\">\n"
            "<script src=\"/static/js/app.js\"></script>\n"
            "<style>@import url(\"/static/css/print.css\");"
            ".hero{background:url('static/img/hero.png')}</style>\n"
            "</head><body>\n"
            "<div style=\"background-image: url( " + schemeBytes() +
            "www.docs-site.test/static/img/band.png )\">x</div>\n"
            "<img src=\"static/img/logo.png\" srcset=\"static/img/logo-2x.png 2x, "
            "/static/img/logo-3x.png 3x\">\n"
            "<picture><source srcset=\"static/img/wide.webp 800w\" type=\"image/webp\">"
            "<img src=\"static/img/wide.png\"></picture>\n"
            "<video poster=\"static/img/poster.jpg\"></video>\n"
            "<input type=\"image\" src=\"static/img/go.gif\">\n"
            "<object data=\"static/img/chart.svg#part\"></object>\n"
            "<embed src=\"static/img/embed.svg\">\n"
            "<a href=\"docs/guide.html\">Guide</a>\n"
            "</body></html>\n"));
    server.route(kHost, "/docs/guide.html",
                 Reply::Html(page("Guide", "<link rel=stylesheet href=\"../static/css/docs.css\">"
                                           "<script src=\"/static/js/docs.js\"></script>"
                                           "<a href=\"deeper.html\">deeper</a>")));
    server.route(kHost, "/docs/deeper.html", Reply::Html(page("Deeper", "too deep")));
    server.route(kHost, "/static/css/site.css",
                 Reply::Data("@import \"parts/base.css\";\n"
                             "@font-face { font-family: F; src: url(../fonts/f.eot);\n"
                             "  src: url(\"../fonts/f.woff2\") format(\"woff2\"),\n"
                             "       url('../fonts/f.woff') format(\"woff\"),\n"
                             "       url(../fonts/f.ttf) format(\"truetype\"),\n"
                             "       url(/static/fonts/f.otf); }\n"
                             "body { background: url( ../img/body.png ) }\n"
                             "/* url(../img/commented.png) */\n"
                             ".i { background: url(data:image/png;base64,AAAA) }\n",
                             "text/css"));
    server.route(kHost, "/static/css/parts/base.css",
                 Reply::Data("@import url('/static/css/parts/more.css');\n"
                             "h1{background:url(../../img/h1.png)}\n",
                             "text/css"));
    server.route(kHost, "/static/css/parts/more.css",
                 Reply::Data("p{background:url(" + schemeBytes() +
                                 "www.docs-site.test/static/img/p.svg)}\n",
                             "text/css"));
    server.route(kHost, "/static/css/print.css",
                 Reply::Data("a{background:url(../img/print.png)}", "text/css"));
    server.route(kHost, "/static/css/docs.css",
                 Reply::Data("div{background:url(../img/docs.png)}", "text/css"));
    const QByteArray script("var img = \"/static/img/never.png\";\n"
                            "document.write('<img src=\"/static/img/never2.png\">');\n");
    server.route(kHost, "/static/js/app.js", Reply::Data(script, "text/javascript"));
    server.route(kHost, "/static/js/docs.js", Reply::Data("var x = 1;\n", "text/javascript"));
    const QList<QByteArray> files = {
        "/favicon.ico",           "/static/img/touch.png",    "/static/img/hero.png",
        "/static/img/band.png",   "/static/img/logo.png",     "/static/img/logo-2x.png",
        "/static/img/logo-3x.png", "/static/img/wide.webp",   "/static/img/wide.png",
        "/static/img/poster.jpg", "/static/img/go.gif",       "/static/img/chart.svg",
        "/static/img/embed.svg",  "/static/fonts/f.eot",      "/static/fonts/f.woff2",
        "/static/fonts/f.woff",   "/static/fonts/f.ttf",      "/static/fonts/f.otf",
        "/static/img/body.png",   "/static/img/h1.png",       "/static/img/p.svg",
        "/static/img/print.png",  "/static/img/docs.png"};
    for (const QByteArray& path : files) {
        server.route(kHost, path, Reply::Data("data of " + path, "application/octet-stream"));
    }

    const qint32 projectId =
        makeProject(2, {"html", "css", "js", "png", "gif", "jpg", "webp", "svg", "ico", "eot",
                        "woff", "woff2", "ttf", "otf"});
    QVERIFY(projectId > 0);
    QSqlQuery q;
    // The guide, linked from the start page, is at the last level.
    QVERIFY(Catalogue::Exec(q, "UPDATE Websites SET Levels = 2 WHERE ProjectID = ?", {projectId}));
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QString("Completed successfully"));

    for (const QByteArray& path : files + QList<QByteArray>{"/static/css/site.css",
                                                            "/static/css/parts/base.css",
                                                            "/static/css/parts/more.css",
                                                            "/static/css/print.css",
                                                            "/static/css/docs.css",
                                                            "/static/js/app.js",
                                                            "/static/js/docs.js"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 1, path.constData());
        QVERIFY2(QFileInfo(mirror(QString::fromLatin1(path))).isFile(), path.constData());
    }
    // Nothing a script, a comment or another site names, nothing beyond the depth limit.
    for (const QByteArray path : {"/static/img/never.png", "/static/img/never2.png",
                                  "/static/img/commented.png", "/docs/deeper.html"}) {
        QVERIFY2(server.requestsFor(kHost, path).isEmpty(), path.constData());
    }
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        QVERIFY2(!request.host.contains("other-site"), request.requestLine.constData());
    }
    QCOMPARE(readFile(mirror("/static/js/app.js")), script);

    // Stored pages and stylesheets lead to their stored requisites.
    int read = 0;
    QCOMPARE(unresolvedRequisites(mirror(), &read), QStringList());
    QCOMPARE(read, 7);
    const QByteArray css = readFile(mirror("/static/css/site.css"));
    QVERIFY(css.contains("url(../../static/fonts/f.otf)"));
    QVERIFY(css.contains("url( ../img/body.png )"));
    QVERIFY(readFile(mirror("/static/css/parts/more.css"))
                .contains("url(../../../static/img/p.svg)"));
    const QByteArray start = readFile(rootPage());
    QVERIFY(start.contains("href=\"static/css/site.css\""));
    QVERIFY(start.contains("data=\"static/img/chart.svg#part\""));
    QVERIFY(start.contains("url( static/img/band.png )"));
    QVERIFY(start.contains("srcset=\"static/img/logo-2x.png 2x, static/img/logo-3x.png 3x\""));
    QVERIFY(start.contains("cdn.other-site.test/lib.css"));

    // Run again with the stylesheets unchanged (answered "not modified"): what they load is
    // still asked about, and their stored copies stay as they were.
    for (const QByteArray path : {"/static/css/site.css", "/static/css/parts/base.css"}) {
        Reply unchanged = Reply::Data(readFile(mirror(QString::fromLatin1(path))), "text/css");
        unchanged.notModifiedWhenConditional = true;
        server.route(kHost, path, unchanged);
    }
    QVERIFY(Catalogue::Exec(q, "UPDATE Websites SET Refresh = 0 WHERE ProjectID = ?", {projectId}));
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QString("Completed successfully"));
    for (const QByteArray path : {"/static/fonts/f.woff2", "/static/img/h1.png",
                                  "/static/css/parts/more.css"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 2, path.constData());
    }
    QCOMPARE(readFile(mirror("/static/css/site.css")), css);
    QCOMPARE(unresolvedRequisites(mirror(), &read), QStringList());
}

namespace {

// The files the run counted as written, by type ("CSS 3"), those of no selected type as
// "OTHER".
QStringList writtenByType(const WebRetrievalRun& run) {
    QStringList counts;
    for (const WebFile& file : run.FilesObject) {
        if (file.FilesWritten > 0) {
            counts << file.FileType.toUpper() + u' ' + QString::number(file.FilesWritten);
        }
    }
    counts.sort();
    return counts;
}

// The stored stylesheets of the copy whose names a browser reads as css ("*.css"), below the
// folder.
QStringList storedStylesheets(const QString& folder) {
    QStringList names;
    QDirIterator all(folder, {"*.css"}, QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        names << all.next().mid(folder.size());
    }
    names.sort();
    return names;
}

} // namespace

// A page of a site whose every requisite carries a cache-busting query (fonts an empty one
// and a fragment, as the old IE hack writes them): each is fetched once at its own address,
// also from a page at the last level of the depth limit, its stored copy is linked offline,
// and a stylesheet is stored where a browser reads it as one.
void TestRealSite::requisitesWithCacheBustingQueries() {
    LoopbackHttpServer& server = *server_;
    server.route(kHost, "/",
                 Reply::Html("<!DOCTYPE html><html><head><title>Busted</title>\n"
                             "<link rel=\"stylesheet\" href=\"/static/style.css?v=3\">\n"
                             "<link rel=\"icon\" href=\"favicon.ico?x\">\n"
                             "<script src=\"static/app.js?v=12\"></script>\n"
                             "</head><body>\n"
                             "<img src=\"img/logo.png?v=2\" srcset=\"img/logo-2x.png?v=2 2x\">\n"
                             "<a href=\"docs/list.html?page=2\">list</a>\n"
                             "</body></html>\n"));
    // At the last level: its own requisites are fetched, its further pages are not.
    server.route(kHost, "/docs/list.html?page=2",
                 Reply::Html(page("List", "<link rel=stylesheet href=\"../static/docs.css?v=1#x\">"
                                          "<a href=\"list.html?page=3\">next</a>")));
    server.route(kHost, "/static/style.css?v=3",
                 Reply::Data("@import url(\"parts/base.css?v=3\");\n"
                             "@font-face{font-family:F;src:url(fonts/f.eot?#iefix) "
                             "format('embedded-opentype'),url('fonts/f.woff2?v=3') format('woff2')}\n"
                             "body{background:url(../img/bg.png?v=3)}\n",
                             "text/css"));
    server.route(kHost, "/static/parts/base.css?v=3",
                 Reply::Data("h1{background:url(../../img/h1.png?v=3)}", "text/css"));
    server.route(kHost, "/static/docs.css?v=1",
                 Reply::Data("p{background:url(/img/p.png?v=1)}", "text/css"));
    server.route(kHost, "/static/app.js?v=12", Reply::Data("var x = 1;", "text/javascript"));
    const QList<QByteArray> files = {"/favicon.ico?x",       "/img/logo.png?v=2",
                                     "/img/logo-2x.png?v=2", "/static/fonts/f.woff2?v=3",
                                     "/img/bg.png?v=3",      "/img/h1.png?v=3",
                                     "/img/p.png?v=1"};
    for (const QByteArray& path : files) {
        server.route(kHost, path, Reply::Data("data of " + path, "application/octet-stream"));
    }
    // An empty query: asked for with or without its "?", as the transfer library writes it.
    server.route(kHost, "/static/fonts/f.eot", Reply::Data("eot", "application/octet-stream"));

    const qint32 projectId =
        makeProject(2, {"html", "css", "js", "png", "ico", "eot", "woff2"});
    QVERIFY(projectId > 0);
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "UPDATE Websites SET Levels = 2 WHERE ProjectID = ?", {projectId}));
    QStringList counted;
    QVERIFY(runProject(projectId, nullptr, {}, false,
                       [&](WebRetrievalRun& run) { counted = writtenByType(run); }));
    // Counted by the types of their names, queries aside.
    QCOMPARE(counted, (QStringList{"CSS 3", "EOT 1", "HTML 2", "ICO 1", "JS 1", "PNG 5",
                                   "WOFF2 1"}));
    QCOMPARE(status(projectId), QString("Completed successfully"));

    for (const QByteArray& path :
         files + QList<QByteArray>{"/static/style.css?v=3", "/static/parts/base.css?v=3",
                                   "/static/docs.css?v=1", "/static/app.js?v=12",
                                   "/docs/list.html?page=2"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 1, path.constData());
    }
    QCOMPARE(server.requestsFor(kHost, "/static/fonts/f.eot?").size() +
                 server.requestsFor(kHost, "/static/fonts/f.eot").size(),
             1);
    QVERIFY(server.requestsFor(kHost, "/docs/list.html?page=3").isEmpty());
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        QVERIFY2(!request.path.contains('#'), request.requestLine.constData());
    }

    int read = 0;
    QCOMPARE(unresolvedRequisites(mirror(), &read), QStringList());
    QCOMPARE(read, 5);
    QCOMPARE(storedStylesheets(mirror()),
             (QStringList{"/static/docs.css?v=1.css", "/static/parts/base.css?v=3.css",
                          "/static/style.css?v=3.css"}));
    // Catalogued by the types of their names, queries aside.
    QSqlQuery types;
    QVERIFY(Catalogue::Exec(types,
                            "SELECT FileType FROM RetrievedWebFiles WHERE FullPathname IN "
                            "(?, ?, ?, ?) ORDER BY FileType",
                            {mirror("/static/app.js?v=12"), mirror("/favicon.ico?x"),
                             mirror("/static/style.css?v=3.css"), mirror("/docs/list.html?page=2")}));
    QStringList catalogued;
    while (types.next()) {
        catalogued << types.value(0).toString();
    }
    QCOMPARE(catalogued, (QStringList{"css", "html", "ico", "js"}));
    // Other files keep their queries in their names, as they always were stored.
    for (const QString name : {"/favicon.ico?x", "/static/app.js?v=12", "/img/logo-2x.png?v=2",
                               "/static/fonts/f.woff2?v=3", "/docs/list.html?page=2"}) {
        QVERIFY2(QFileInfo(mirror(name)).isFile(), qPrintable(name));
    }
    const QByteArray start = readFile(rootPage());
    QVERIFY(start.contains("href=\"static/style.css%3Fv=3.css\""));
    QVERIFY(start.contains("srcset=\"img/logo-2x.png%3Fv=2 2x\""));
    QVERIFY(readFile(mirror("/static/style.css?v=3.css")).contains("url(fonts/f.eot%3F#iefix)"));

    // Run again with the stylesheets unchanged: what their stored copies load is asked for at
    // the addresses the server named, and every file stays.
    for (const QByteArray path : {"/static/style.css?v=3", "/static/parts/base.css?v=3"}) {
        Reply unchanged = Reply::Data("/* unchanged */", "text/css");
        unchanged.notModifiedWhenConditional = true;
        server.route(kHost, path, unchanged);
    }
    const QByteArray css = readFile(mirror("/static/style.css?v=3.css"));
    QVERIFY(Catalogue::Exec(q, "UPDATE Websites SET Refresh = 0 WHERE ProjectID = ?", {projectId}));
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QString("Completed successfully"));
    for (const QByteArray path : {"/static/parts/base.css?v=3", "/static/fonts/f.woff2?v=3",
                                  "/img/bg.png?v=3", "/img/h1.png?v=3"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 2, path.constData());
    }
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        QVERIFY2(!request.path.contains("%3F") && !request.path.contains(".css.css") &&
                     !request.path.endsWith("=3.css"),
                 request.requestLine.constData());
    }
    QCOMPARE(readFile(mirror("/static/style.css?v=3.css")), css);
    QCOMPARE(unresolvedRequisites(mirror(), &read), QStringList());
}

// Requisites named without an extension (a font service's stylesheet, a script and an icon
// served by a framework's routes) are what their tags link them as: a stylesheet is read,
// rewritten and stored where a browser reads it as css, whatever its name says; none is read
// as a page or followed further; each is fetched only when its kind's type is selected.
void TestRealSite::requisitesWithoutExtensionAreOfTheirKind() {
    LoopbackHttpServer& server = *server_;
    server.route(kHost, "/",
                 Reply::Html("<!DOCTYPE html><html><head><title>Routes</title>\n"
                             "<link rel=\"stylesheet\" href=\"/css?family=Roboto:400,700\">\n"
                             "<link rel=\"stylesheet\" href=\"/theme.php?c=1\">\n"
                             "<link rel=\"icon\" href=\"/icon\">\n"
                             "<script src=\"/js/app\"></script>\n"
                             "<style>@import \"/css/extra\";</style>\n"
                             "</head><body><a href=\"more.html\">more</a></body></html>\n"));
    // Read as pages, these would lead to more.
    const QByteArray bait = "/* <a href=\"/bait.html\">b</a> <img src=\"/bait.png\"> */\n";
    server.route(kHost, "/css?family=Roboto:400,700",
                 Reply::Data(bait + "@font-face{font-family:Roboto;src:url(/fonts/roboto.woff2)}\n"
                                    "body{background:url(img/bg.png)}",
                             "text/css; charset=utf-8"));
    // Moved to a name of its own, without an extension too.
    server.route(kHost, "/theme.php?c=1",
                 Reply::Redirect(302, schemeBytes() + "www.docs-site.test/theme/site"));
    server.route(kHost, "/theme/site",
                 Reply::Data(bait + "h1{background:url(/img/h1.png)}", "text/css"));
    server.route(kHost, "/css/extra", Reply::Data(bait + "p{color:red}", "text/css"));
    server.route(kHost, "/icon", Reply::Data("\x89PNG-icon", "image/png"));
    server.route(kHost, "/js/app",
                 Reply::Data("document.write('<a href=\"/bait.html\">')", "text/javascript"));
    for (const QByteArray path : {"/fonts/roboto.woff2", "/img/bg.png", "/img/h1.png"}) {
        server.route(kHost, path, Reply::Data("data of " + path, "application/octet-stream"));
    }
    server.route(kHost, "/bait.html", Reply::Html(page("Bait", "bait")));
    server.route(kHost, "/more.html", Reply::Html(page("More", "more")));

    // No script type: the script is left; no page below the start page.
    const qint32 projectId = makeProject(2, {"html", "css", "png", "ico", "woff2"});
    QVERIFY(projectId > 0);
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "UPDATE Websites SET Levels = 1 WHERE ProjectID = ?", {projectId}));
    QStringList counted;
    QVERIFY(runProject(projectId, nullptr, {}, false,
                       [&](WebRetrievalRun& run) { counted = writtenByType(run); }));
    // Counted as what they were linked as.
    QCOMPARE(counted, (QStringList{"CSS 3", "HTML 1", "ICO 1", "PNG 2", "WOFF2 1"}));
    QCOMPARE(status(projectId), QString("Completed successfully"));

    for (const QByteArray path : {"/css?family=Roboto:400,700", "/theme.php?c=1", "/theme/site",
                                  "/css/extra",
                                  "/icon", "/fonts/roboto.woff2", "/img/bg.png", "/img/h1.png"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 1, path.constData());
    }
    for (const QByteArray path : {"/js/app", "/bait.html", "/bait.png", "/more.html"}) {
        QVERIFY2(server.requestsFor(kHost, path).isEmpty(), path.constData());
    }
    // The script not fetched is the one link offline that leads to nothing.
    const QString root = rootPage();
    QVERIFY(!root.isEmpty());
    int read = 0;
    QCOMPARE(unresolvedRequisites(mirror(), &read),
             QStringList{root.mid(mirror().size()) + QStringLiteral(" js/app")});
    QCOMPARE(read, 4);
    QCOMPARE(storedStylesheets(mirror()),
             (QStringList{"/css/extra.css", "/css?family=Roboto:400,700.css",
                          "/theme/site.css"}));
    QCOMPARE(readFile(mirror("/icon")), QByteArray("\x89PNG-icon"));
    QSqlQuery types;
    QVERIFY(Catalogue::Exec(types,
                            "SELECT FileType FROM RetrievedWebFiles WHERE FullPathname IN "
                            "(?, ?, ?) ORDER BY FileType",
                            {mirror("/icon"), mirror("/css?family=Roboto:400,700.css"),
                             mirror("/css/extra.css")}));
    QStringList catalogued;
    while (types.next()) {
        catalogued << types.value(0).toString();
    }
    QCOMPARE(catalogued, (QStringList{"css", "css", "ico"}));
    // Rewritten as a stylesheet, relative to its own folder.
    const QByteArray fonts = readFile(mirror("/css?family=Roboto:400,700.css"));
    QVERIFY(fonts.contains("url(fonts/roboto.woff2)"));
    QVERIFY(fonts.contains("url(img/bg.png)"));
    const QByteArray start = readFile(rootPage());
    QVERIFY(start.contains("href=\"css%3Ffamily=Roboto:400,700.css\""));
    QVERIFY(start.contains("href=\"theme/site.css\""));
    QVERIFY(readFile(mirror("/theme/site.css")).contains("url(../img/h1.png)"));
    QVERIFY(start.contains("@import \"css/extra.css\""));
    QVERIFY(start.contains("src=\"js/app\""));

    // Unchanged on the next run, the stored stylesheets are read from their copies: what they
    // load is asked for again at its own address, never at the name a copy is stored under.
    for (const QByteArray path : {"/css?family=Roboto:400,700", "/css/extra", "/theme/site"}) {
        Reply unchanged = Reply::Data("/* unchanged */", "text/css");
        unchanged.notModifiedWhenConditional = true;
        server.route(kHost, path, unchanged);
    }
    QVERIFY(Catalogue::Exec(q, "UPDATE Websites SET Refresh = 0 WHERE ProjectID = ?", {projectId}));
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QString("Completed successfully"));
    for (const QByteArray path : {"/fonts/roboto.woff2", "/img/bg.png", "/img/h1.png"}) {
        QVERIFY2(server.requestsFor(kHost, path).size() == 2, path.constData());
    }
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        QVERIFY2(!request.path.endsWith(".css"), request.requestLine.constData());
    }
    QCOMPARE(readFile(mirror("/css?family=Roboto:400,700.css")), fonts);
    QCOMPARE(storedStylesheets(mirror()).size(), 3);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const bool https : {false, true}) {
        gHttps = https;
        TestRealSite test;
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_realsite.moc"
