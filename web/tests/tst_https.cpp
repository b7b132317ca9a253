#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "CIHTTP.h"
#include "Catalogue.h"
#include "LoopbackHttpServer.h"
#include "MirrorLinks.h"
#include "NetProject.h"
#include "Settings.h"
#include "TempProfile.h"
#include "TestCertificates.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using Reply = LoopbackHttpServer::Reply;

// https: the control's certificate checks against the trust it is given, and web runs of
// sites served over TLS by the loopback server (reached through it as the proxy, by CONNECT).
namespace {

const QString kHost = QStringLiteral("www.secure-site.test");
const QString kTwin = QStringLiteral("secure-site.test");
const QString kLabel = QStringLiteral("secure-site");

QByteArray page(const QByteArray& title, const QByteArray& body) {
    return "<html><head><title>" + title + "</title></head><body>\n" + body + "\n</body></html>\n";
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString mirror(const QString& path = {}) {
    return WebPrepModule::SiteMirrorFolder(kLabel) + path;
}

} // namespace

class tst_Https : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void certificateIsVerified_data();
    void certificateIsVerified();
    void loginGoesToItsOwnSchemeOnly();
    void keptConnectionCarriesTheNextRequests();
    void lowSpeedLimitGivesUpATrickle();

    void httpSiteMovedToHttps();
    void twinRedirectToHttps();
    void httpsSiteWithLoginAndPlainLinks();
    void failedCertificateGivesTheWebsiteUp();
    void redirectToAFailingCertificateIsNotFetchedByHttp();

private:
    qint32 makeProject(const QString& website, const QString& user = {},
                       const QString& password = {});
    bool runProject(qint32 projectId, QStringList* notes = nullptr);
    QString status(qint32 projectId);

    // The test's CA (the one [Network] CAFile names) with a certificate for the test hosts,
    // a self-signed one and one for another host; and a second CA that stands for the system's
    // trust store where a case needs it.
    TestCertificates certs_;
    TestCertificates system_;
    std::unique_ptr<TempProfile> profile_;
    std::unique_ptr<LoopbackHttpServer> server_;
};

void tst_Https::initTestCase() {
    QString error;
    const QStringList names{kHost, kTwin, QStringLiteral("localhost"), QStringLiteral("127.0.0.1")};
    QVERIFY2(certs_.create(names, &error), qPrintable(error));
    QVERIFY2(certs_.addServer("self", names, TestCertificates::Kind::SelfSigned, &error),
             qPrintable(error));
    QVERIFY2(certs_.addServer("other", {QStringLiteral("www.elsewhere.test")},
                              TestCertificates::Kind::SignedByCA, &error),
             qPrintable(error));
    QVERIFY2(system_.create(names, &error), qPrintable(error));
}

void tst_Https::init() {
    profile_ = std::make_unique<TempProfile>();
    QVERIFY(profile_->openFreshCatalogue());
    Settings::SaveSetting(QStringLiteral("Network"), QStringLiteral("CAFile"), certs_.caFile());
    server_ = std::make_unique<LoopbackHttpServer>();
    server_->enableTls(certs_.serverConfiguration());
    QVERIFY(server_->start());
    QNetworkProxy::setApplicationProxy(server_->proxy());
}

void tst_Https::cleanup() {
    CIHTTP::SetSystemCAFolderForTests(QString());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    server_.reset();
    profile_.reset();
}

void tst_Https::cleanupTestCase() {}

qint32 tst_Https::makeProject(const QString& website, const QString& user,
                              const QString& password) {
    QSqlQuery q;
    if (!Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('Secure project')")) {
        return 0;
    }
    const qint32 projectId = q.lastInsertId().toInt();
    Catalogue::Exec(q,
                    "INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh, UserName, "
                    "Password) VALUES (?, ?, 255, 2, ?, ?)",
                    {projectId, website, user, password});
    for (const QString type : {"html", "gif"}) {
        Catalogue::Exec(q,
                        "INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) SELECT ?, "
                        "FileTypeID FROM FileType WHERE FileType = ?",
                        {projectId, type});
    }
    return projectId;
}

bool tst_Https::runProject(qint32 projectId, QStringList* notes) {
    WebRetrievalRun run;
    run.setProject(LoadNetProject(Catalogue::Db(), projectId));
    run.Load();
    run.Activate();
    const bool ended = Wait::Until([&] { return run.IsReleased(); }, 30000) == Wait::Outcome::Done;
    if (notes) {
        *notes = run.RunNotes;
    }
    return ended;
}

QString tst_Https::status(qint32 projectId) {
    QSqlQuery query;
    if (!Catalogue::Exec(query, "SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}) ||
        !query.next()) {
        return QStringLiteral("<no row>");
    }
    return query.value(0).toString();
}

void tst_Https::certificateIsVerified_data() {
    QTest::addColumn<QString>("server");   // which certificate the server shows
    QTest::addColumn<QString>("caFile");   // what [Network] CAFile names
    QTest::addColumn<bool>("systemStore"); // the second CA stands for the system's store
    QTest::addColumn<QString>("failure");  // "": verified; otherwise part of the reason
    QTest::newRow("signed by the CA of the CA file") << "ca"
                                                     << "ca" << false << "";
    QTest::newRow("no CA file: an issuer nobody trusts") << "ca"
                                                         << "" << false << "issuer";
    QTest::newRow("a CA file that cannot be read counts for nothing")
        << "ca"
        << "missing" << false << "issuer";
    QTest::newRow("self-signed") << "self"
                                 << "ca" << false << "self";
    QTest::newRow("another host's certificate") << "other"
                                                << "ca" << false << kHost;
    QTest::newRow("the system's store alone") << "system"
                                              << "" << true << "";
    QTest::newRow("the system's store still counts beside the CA file") << "system"
                                                                        << "ca" << true << "";
    QTest::newRow("the CA file counts beside the system's store") << "ca"
                                                                  << "ca" << true << "";
}

// Verified against the system's store and the CA file together; a failure sends nothing and
// says why.
void tst_Https::certificateIsVerified() {
    QFETCH(QString, server);
    QFETCH(QString, caFile);
    QFETCH(bool, systemStore);
    QFETCH(QString, failure);
    if (server == u"system") {
        server_->enableTls(system_.serverConfiguration());
    } else if (server != u"ca") {
        server_->enableTls(certs_.serverConfiguration(server));
    }
    if (caFile.isEmpty()) {
        Settings::DeleteSetting(QStringLiteral("Network"), QStringLiteral("CAFile"));
    } else if (caFile == u"missing") {
        Settings::SaveSetting(QStringLiteral("Network"), QStringLiteral("CAFile"),
                              certs_.caFile() + QStringLiteral(".missing"));
    }
    if (systemStore) {
        CIHTTP::SetSystemCAFolderForTests(system_.caFolder());
    }
    server_->routeHttps(kHost, "/page.html", Reply::Html("secure page"));

    CIHTTP control;
    QSignalSpy certificate(&control, &CIHTTP::CertificateFailed);
    QSignalSpy failed(&control, &CIHTTP::WSAError);
    QSignalSpy closed(&control, &CIHTTP::HTTPServerConnectionClosed);
    QByteArray body;
    bool header = false;
    connect(&control, &CIHTTP::HTTPServerConnection, &control, [&] { control.SendRequest(); });
    connect(&control, &CIHTTP::PacketReceived, &control, [&](const QString& packet, int) {
        if (header) {
            body += packet.toLatin1();
        }
        header = true;
    });
    control.setHost(QStringLiteral("https://") + kHost);
    control.setDocument("/page.html");
    control.Connect();
    QVERIFY(Wait::Until([&] { return !closed.isEmpty() || !failed.isEmpty(); }, 10000) ==
            Wait::Outcome::Done);
    if (failure.isEmpty()) {
        QCOMPARE(body, QByteArray("secure page"));
        QVERIFY(certificate.isEmpty());
        QCOMPARE(server_->requestCount(), 1);
        QVERIFY(server_->requests().first().tls);
        return;
    }
    QCOMPARE(certificate.size(), 1);
    QCOMPARE(certificate.first().at(0).toString(), kHost);
    const QString reason = certificate.first().at(1).toString();
    QVERIFY2(reason.contains(failure, Qt::CaseInsensitive), qPrintable(reason));
    QVERIFY2(!reason.endsWith(u'.'), qPrintable(reason));
    QVERIFY(!header);
    // Nothing reached the server, over TLS or otherwise.
    QCOMPARE(server_->requestCount(), 0);
}

// A login set for https://host goes to that scheme and host, never to http on the same host.
void tst_Https::loginGoesToItsOwnSchemeOnly() {
    server_->routeHttps(kHost, "/a.html", Reply::Html("a").requireBasic("ann", "secret"));
    server_->route(kHost, "/a.html", Reply::Html("plain a"));
    CIHTTP control;
    QSignalSpy closed(&control, &CIHTTP::HTTPServerConnectionClosed);
    connect(&control, &CIHTTP::HTTPServerConnection, &control, [&] { control.SendRequest(); });
    control.setHost(QStringLiteral("https://") + kHost);
    control.setUserName("ann");
    control.setPassword("secret");
    for (const QString& document :
         {QStringLiteral("/a.html"), QStringLiteral("http://") + kHost + QStringLiteral("/a.html"),
          QStringLiteral("https://") + kHost + QStringLiteral("/a.html")}) {
        const qsizetype before = closed.size();
        control.setDocument(document);
        control.Connect();
        QVERIFY(Wait::Until([&] { return closed.size() > before; }, 10000) == Wait::Outcome::Done);
    }
    const QList<LoopbackHttpServer::Request> requests = server_->requests();
    QCOMPARE(requests.size(), 3);
    QVERIFY(requests.at(0).tls);
    QVERIFY(requests.at(0).hasHeader("Authorization"));
    QVERIFY(!requests.at(1).tls);
    QVERIFY(!requests.at(1).hasHeader("Authorization"));
    QVERIFY(requests.at(2).tls);
    QVERIFY(requests.at(2).hasHeader("Authorization"));
}

// Requests one after another go over the TLS connection kept from the first.
void tst_Https::keptConnectionCarriesTheNextRequests() {
    server_->routeHttps(kHost, "/r.html", Reply::Html("r"));
    CIHTTP control;
    QSignalSpy closed(&control, &CIHTTP::HTTPServerConnectionClosed);
    connect(&control, &CIHTTP::HTTPServerConnection, &control, [&] { control.SendRequest(); });
    control.setHost(QStringLiteral("https://") + kHost);
    control.setDocument("/r.html");
    int connections = 0;
    for (int i = 0; i < 4; ++i) {
        control.Connect();
        QVERIFY(Wait::Until([&] { return closed.size() > i; }, 10000) == Wait::Outcome::Done);
        if (i == 0) {
            connections = server_->connectionCount();
        }
    }
    QCOMPARE(server_->requestCount(), 4);
    QCOMPARE(server_->connectionCount(), connections);
}

// A trickle over TLS is given up by the low-speed limit as one over plain http.
void tst_Https::lowSpeedLimitGivesUpATrickle() {
    server_->routeHttps(kHost, "/trickle.bin", Reply::Data(QByteArray(2000, 't')).slow(1, 400));
    QTemporaryDir dir;
    CIHTTP control;
    QSignalSpy failed(&control, &CIHTTP::WSAError);
    QSignalSpy closed(&control, &CIHTTP::HTTPServerConnectionClosed);
    connect(&control, &CIHTTP::HTTPServerConnection, &control, [&] { control.SendRequest(); });
    control.setHost(QStringLiteral("https://") + kHost);
    control.setDocument("/trickle.bin");
    control.setLocalFile(dir.filePath("trickle.bin"));
    control.setLowSpeedLimit(100, 1);
    control.Connect();
    QVERIFY(Wait::Until([&] { return !failed.isEmpty() || !closed.isEmpty(); }, 10000) ==
            Wait::Outcome::Done);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 60); // WSAETIMEDOUT
    QVERIFY(closed.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("trickle.bin")));
}

// A website entered as its bare domain on http, which sends everything to https on its www.
// twin: followed there, and the pages it links are asked of the twin over https at once.
void tst_Https::twinRedirectToHttps() {
    LoopbackHttpServer& server = *server_;
    server.route(kTwin, "/", Reply::Redirect(301, "https://www.secure-site.test/"));
    server.routeHttps(kHost, "/",
                      Reply::Html(page("Home", "<a href=\"a.html\">a</a> <img src=\"i.gif\">")));
    server.routeHttps(kHost, "/a.html", Reply::Html(page("A", "<a href=\"/\">home</a>")));
    server.routeHttps(kHost, "/i.gif", Reply::Data("GIF89a-i", "image/gif"));
    const qint32 projectId = makeProject(QStringLiteral("http://") + kTwin + u'/');
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QStringLiteral("Completed successfully"));
    QCOMPARE(server.requestsFor(kHost, "/a.html").size(), 1);
    QVERIFY(server.requestsFor(kHost, "/a.html").first().tls);
    QCOMPARE(server.requestsFor(kHost, "/i.gif").size(), 1);
    QVERIFY(server.requestsFor(kTwin, "/a.html").isEmpty());
    QVERIFY(server.requestsFor(kTwin, "/i.gif").isEmpty());
    QVERIFY(readFile(mirror("/a.html")).contains("<title>A</title>"));
    QCOMPARE(readFile(mirror("/i.gif")), QByteArray("GIF89a-i"));
    int pages = 0;
    QCOMPARE(MirrorLinks::Unresolved(mirror(), &pages), QStringList());
    QCOMPARE(pages, 2);
}

// A site on http that moved to https, as most have: the start page and the robots file
// redirect; links by either scheme, and to the www. twin, are the site's, fetched by the
// scheme they name and stored in one folder; each scheme and host has its robots file.
void tst_Https::httpSiteMovedToHttps() {
    LoopbackHttpServer& server = *server_;
    const QByteArray secure = "https://" + kHost.toLatin1();
    server.route(kHost, "/", Reply::Redirect(301, secure + "/"));
    server.route(kHost, "/robots.txt", Reply::Redirect(301, secure + "/robots.txt"));
    server.routeHttps(kHost, "/robots.txt",
                      Reply::Data("User-agent: *\nDisallow: /private.html\n", "text/plain"));
    server.routeHttps(
        kHost, "/",
        Reply::Html(page("Home", "<a href=\"a.html\">a</a> <img src=\"/logo.gif\">\n"
                                 "<a href=\"http://www.secure-site.test/b.html\">b</a>\n"
                                 "<a href=\"https://secure-site.test/c.html\">c</a>\n"
                                 "<a href=\"private.html\">private</a>\n"
                                 "<a href=\"https://www.elsewhere.test/x.html\">far</a>")));
    server.routeHttps(kHost, "/a.html", Reply::Html(page("A", "<a href=\"/\">home</a>")));
    server.routeHttps(kHost, "/logo.gif", Reply::Data("GIF89a-logo", "image/gif"));
    server.routeHttps(kHost, "/private.html", Reply::Html(page("Private", "no")));
    // b.html only on plain http; its own links are read from there.
    server.route(kHost, "/b.html",
                 Reply::Html(page("B", "<a href=\"b2.html\">b2</a> <a href=\"/\">home</a>")));
    server.route(kHost, "/b2.html", Reply::Html(page("B2", "b2")));
    // The twin has its own robots file, which keeps nothing out.
    server.routeHttps(kTwin, "/c.html", Reply::Html(page("C", "<a href=\"a.html\">a</a>")));

    const qint32 projectId = makeProject(QStringLiteral("http://") + kHost + u'/');
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QStringLiteral("Completed successfully"));

    const auto asked = [&](const QString& host, const QByteArray& path, bool tls) {
        int count = 0;
        for (const auto& request : server.requestsFor(host, path)) {
            count += request.tls == tls ? 1 : 0;
        }
        return count;
    };
    QCOMPARE(asked(kHost, "/", false), 1);
    QCOMPARE(asked(kHost, "/", true), 1);
    QCOMPARE(asked(kHost, "/robots.txt", false), 1);
    QCOMPARE(asked(kHost, "/robots.txt", true), 1);
    QCOMPARE(asked(kHost, "/a.html", true), 1);
    QCOMPARE(asked(kHost, "/logo.gif", true), 1);
    QCOMPARE(asked(kHost, "/b.html", false), 1);
    QCOMPARE(asked(kHost, "/b2.html", false), 1);
    QCOMPARE(asked(kTwin, "/robots.txt", true), 1);
    QCOMPARE(asked(kTwin, "/c.html", true), 1);
    QVERIFY(server.requestsFor(kHost, "/private.html").isEmpty());
    QVERIFY(server.requestsFor(QStringLiteral("www.elsewhere.test"), "/x.html").isEmpty());
    // The plain http robots file was asked once, and no file twice.
    QCOMPARE(server.requestCount(), 10);

    // One folder for both schemes and the twin; every link leads to its stored file.
    QCOMPARE(readFile(mirror("/logo.gif")), QByteArray("GIF89a-logo"));
    for (const QString name : {"/a.html", "/b.html", "/b2.html", "/c.html"}) {
        QVERIFY2(QFileInfo(mirror(name)).isFile(), qPrintable(name));
    }
    QVERIFY(!QFileInfo::exists(mirror("/private.html")));
    QVERIFY(readFile(mirror("/robots.txt")).contains("Disallow: /private.html"));
    const QStringList roots =
        QDir(mirror()).entryList({"*.HTML"}, QDir::Files | QDir::CaseSensitive);
    QCOMPARE(roots.size(), 1);
    const QByteArray root = readFile(mirror(u'/' + roots.first()));
    QVERIFY(root.contains("href=\"a.html\""));
    QVERIFY(root.contains("href=\"b.html\""));
    QVERIFY(root.contains("href=\"c.html\""));
    QVERIFY(root.contains("href=\"https://www.elsewhere.test/x.html\""));
    int pages = 0;
    QCOMPARE(MirrorLinks::Unresolved(mirror(), &pages),
             QStringList{u'/' + roots.first() + QStringLiteral(" private.html")});
    QCOMPARE(pages, 5);
    // Nothing of the robots files of other schemes and hosts is left in the copy.
    QDir incoming(WebPrepModule::SiteMirrorFolder(".incoming/" + kLabel));
    QCOMPARE(incoming.entryList(QDir::Files | QDir::Hidden), QStringList());
}

// An https website with a login: the login goes with its https requests, never with the plain
// http link on one of its pages; the kept connection carries the site's requests.
void tst_Https::httpsSiteWithLoginAndPlainLinks() {
    LoopbackHttpServer& server = *server_;
    QByteArray links;
    for (int i = 1; i <= 6; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".html";
        links += "<a href=\"" + name + "\">" + name + "</a>\n";
        server.routeHttps(kHost, "/" + name,
                          Reply::Html(page(name, "text")).requireBasic("ann", "secret"));
    }
    links += "<a href=\"http://www.secure-site.test/plain.html\">plain</a>";
    server.routeHttps(kHost, "/", Reply::Html(page("Home", links)).requireBasic("ann", "secret"));
    server.route(kHost, "/plain.html", Reply::Html(page("Plain", "plain")));

    const qint32 projectId = makeProject(QStringLiteral("https://") + kHost + u'/',
                                         QStringLiteral("ann"), QStringLiteral("secret"));
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QStringLiteral("Completed successfully"));
    for (int i = 1; i <= 6; ++i) {
        QVERIFY(readFile(mirror(QStringLiteral("/p%1.html").arg(i))).contains("text"));
    }
    QVERIFY(readFile(mirror("/plain.html")).contains("plain"));
    int secure = 0;
    for (const auto& request : server.requests()) {
        QCOMPARE(request.hasHeader("Authorization"), request.tls);
        secure += request.tls ? 1 : 0;
    }
    // Robots file, start page and six pages over https; the plain page and its robots file.
    QCOMPARE(secure, 8);
    QCOMPARE(server.requestCount(), 10);
    // A connection for each scheme and the control's probes, not one per file.
    QVERIFY2(server.connectionCount() <= 4, qPrintable(QString::number(server.connectionCount())));
}

// A certificate that fails gives the website up with its reason: nothing is fetched by
// plain http or unverified instead, and what an earlier run stored stays.
void tst_Https::failedCertificateGivesTheWebsiteUp() {
    LoopbackHttpServer& server = *server_;
    server.routeHttps(kHost, "/", Reply::Html(page("Home", "<img src=\"logo.gif\">")));
    server.routeHttps(kHost, "/logo.gif", Reply::Data("GIF89a-logo", "image/gif"));
    server.route(kHost, "/", Reply::Html(page("Plain home", "plain")));
    const qint32 projectId = makeProject(QStringLiteral("https://") + kHost + u'/');
    QVERIFY(projectId > 0);
    QVERIFY(runProject(projectId));
    QCOMPARE(status(projectId), QStringLiteral("Completed successfully"));
    QCOMPARE(readFile(mirror("/logo.gif")), QByteArray("GIF89a-logo"));

    server.clearLog();
    server.enableTls(certs_.serverConfiguration("self"));
    QStringList notes;
    QVERIFY(runProject(projectId, &notes));
    QCOMPARE(notes.size(), 1);
    const QString prefix = QStringLiteral("the certificate of www.secure-site.test could not be "
                                          "verified: ");
    QVERIFY2(notes.first().startsWith(prefix) && notes.first().endsWith(u'.') &&
                 notes.first().size() > prefix.size() + 1,
             qPrintable(notes.first()));
    QCOMPARE(status(projectId), QStringLiteral("Not completed: ") + notes.first());
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(server.tlsFailures() >= 1);
    QCOMPARE(readFile(mirror("/logo.gif")), QByteArray("GIF89a-logo"));
}

// An http website sent to https, where the certificate fails: given up there, never asked
// again by plain http.
void tst_Https::redirectToAFailingCertificateIsNotFetchedByHttp() {
    LoopbackHttpServer& server = *server_;
    server.enableTls(certs_.serverConfiguration("self"));
    server.route(kHost, "/", Reply::Redirect(301, "https://www.secure-site.test/"));
    server.routeHttps(kHost, "/", Reply::Html(page("Home", "secure")));
    const qint32 projectId = makeProject(QStringLiteral("http://") + kHost + u'/');
    QVERIFY(projectId > 0);
    QStringList notes;
    QVERIFY(runProject(projectId, &notes));
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith(QStringLiteral("the certificate of www.secure-site.test "
                                                     "could not be verified: ")),
             qPrintable(notes.first()));
    QCOMPARE(status(projectId), QStringLiteral("Not completed: ") + notes.first());
    // The robots file and the start page by http, as the website names them, and nothing
    // after the failed check.
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.requestsFor(kHost, "/").size(), 1);
    for (const auto& request : server.requests()) {
        QVERIFY(!request.tls);
    }
    QVERIFY(server.tlsFailures() >= 1);
}

QTEST_GUILESS_MAIN(tst_Https)
#include "tst_https.moc"
