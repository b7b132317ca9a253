#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QSqlQuery>
#include <QTest>

#include "Catalogue.h"
#include "HostilePages.h"
#include "LoopbackHttpServer.h"
#include "MirrorNames.h"
#include "NetProject.h"
#include "TempProfile.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using Reply = LoopbackHttpServer::Reply;
using Hostility = LoopbackHttpServer::Hostility;
Q_DECLARE_METATYPE(LoopbackHttpServer::Hostility)

// Web runs against a misbehaving server on loopback: what a broken or hostile site serves
// must cost no request it cannot make, lose no stored file and leave no file it cannot place
// in the catalogue.
namespace {

const QString kHost = QStringLiteral("www.hostile.test");
const QString kStart = QStringLiteral("http://www.hostile.test/");

QString mirror(const QString& path = {}) {
    return WebPrepModule::SiteMirrorFolder(QStringLiteral("hostile")) + path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class Site {
public:
    Site() {
        ok = profile.openFreshCatalogue() && server.start();
        server.setLifetime(120000);
        server.setMaxRequests(2000);
        QNetworkProxy::setApplicationProxy(server.proxy());
        QSqlQuery q;
        ok = ok && Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('Hostile')");
        projectId = q.lastInsertId().toInt();
        ok = ok && Catalogue::Exec(q,
                                   "INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                                   "VALUES (?, ?, 255, 2)",
                                   {projectId, kStart});
        websiteId = q.lastInsertId().toInt();
        server.route(kHost, "/robots.txt", Reply::Data("User-agent: *\nDisallow:\n"));
    }
    ~Site() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        TimerHook::SetScale(1.0);
    }

    NetProject project() const {
        NetProject p;
        p.ProjectID = projectId;
        p.Limit_MaxFileSize = maxFileKb;
        p.FilesToDownload = filesToDownload;
        p.Title = QStringLiteral("Hostile");
        p.FileTypes = {"html", "gif", "txt", "bin"};
        ProjectWebSite site;
        site.WebsiteID = websiteId;
        site.WebSite = kStart;
        site.Levels = 255;
        p.WebSites.Add(site);
        return p;
    }

    // Runs the project to its end; the run's notes and status texts are kept.
    bool run(int timeoutMs = 30000) {
        WebRetrievalRun run;
        run.setProject(project());
        QObject::connect(&run, &WebRetrievalRun::StatusTextChanged, &run,
                         [this](const QString& text) { statusTexts << text; });
        run.Load();
        run.Activate();
        const bool ended =
            Wait::Until([&] { return run.IsReleased(); }, timeoutMs) == Wait::Outcome::Done;
        notes = run.RunNotes;
        return ended;
    }

    QList<QByteArray> paths() const {
        QList<QByteArray> out;
        for (const auto& r : server.requests()) {
            out << r.path;
        }
        return out;
    }
    int catalogued(const QString& localPath = {}) const {
        QSqlQuery q;
        const bool all = localPath.isEmpty();
        if (!Catalogue::Exec(q,
                             all ? QStringLiteral("SELECT COUNT(*) FROM RetrievedWebFiles")
                                 : QStringLiteral("SELECT COUNT(*) FROM RetrievedWebFiles "
                                                  "WHERE FullPathname = ?"),
                             all ? QVariantList{} : QVariantList{localPath}) ||
            !q.next()) {
            return -1;
        }
        return q.value(0).toInt();
    }
    // Every catalogued path names a file on disk.
    QStringList cataloguedButMissing() const {
        QStringList missing;
        QSqlQuery q;
        Catalogue::Exec(q, QStringLiteral("SELECT FullPathname FROM RetrievedWebFiles"));
        while (q.next()) {
            if (!QFileInfo(q.value(0).toString()).isFile()) {
                missing << q.value(0).toString();
            }
        }
        return missing;
    }
    // Files anywhere in the site's folder or its work folder, hidden ones included.
    QStringList filesLeft() const {
        QStringList out;
        for (const QString& root : {mirror(), workFolder()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                out << it.next();
            }
        }
        return out;
    }
    static QString workFolder() {
        return QFileInfo(mirror()).path() + QStringLiteral("/.incoming/hostile");
    }
    bool websiteStamped() const {
        QSqlQuery q;
        return Catalogue::Exec(q, "SELECT LastUpdatedDate FROM Websites WHERE WebSiteID = ?",
                               {websiteId}) &&
               q.next() && !q.value(0).isNull();
    }
    bool completedAndStamped() const {
        QSqlQuery q;
        return Catalogue::Exec(q, "SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}) &&
               q.next() && q.value(0).toString() == QStringLiteral("Completed successfully");
    }

    TempProfile profile;
    LoopbackHttpServer server;
    qint32 projectId = 0;
    qint32 websiteId = 0;
    qint64 maxFileKb = 0;
    QStringList filesToDownload;
    QStringList notes;
    QStringList statusTexts;
    bool ok = false;
};

} // namespace

class tst_Hostile : public QObject {
    Q_OBJECT
private slots:
    void robotsWithSharpS();
    void controlCharacterLinksCostNoRequest();
    void brokenSiteKeepsStoredFiles_data();
    void brokenSiteKeepsStoredFiles();
    void longNamesAndDeepPaths();
    void fileAndFolderOfOneName_data();
    void fileAndFolderOfOneName();
    void incomingTmpPathsAreSiteFiles();
    void endlessPageGivenUp();
    void endlessFileGivenUp_data();
    void endlessFileGivenUp();
    void fileLimitHoldsToTheByte();
    void dripGivenUp();
    void leftoversOfAKilledRunRemoved();
    void hugeLinesAndManyTags();
};

// A "ß" before the record for all robots shifts nothing: the named robot's "Disallow: /"
// stays its own, and the record's two folders are kept off.
void tst_Hostile::robotsWithSharpS() {
    Site s;
    QVERIFY(s.ok);
    s.server.route(kHost, "/robots.txt", Reply::Data(HostilePages::RobotsWithSharpS()));
    s.server.route(kHost, "/",
                   Reply::Html("<a href=/private/a.html>p</a><a href=/tmp/b.html>t</a>"
                               "<a href=/ok.html>ok</a>"));
    s.server.route(kHost, "/ok.html", Reply::Html("<p>ok</p>"));
    QVERIFY(s.run());
    QCOMPARE(s.paths(), (QList<QByteArray>{"/robots.txt", "/", "/ok.html"}));
}

// Links holding a NUL, a raw CR or LF, a tab or an escape are dropped where they are
// collected: no request is tried for them, the watchdog never has to give one up, and the
// website completes.
void tst_Hostile::controlCharacterLinksCostNoRequest() {
    Site s;
    QVERIFY(s.ok);
    // Were a request given up, the short watchdog would end it quickly, and the website
    // would not count as completed.
    TimerHook::SetScale(0.02);
    QSqlQuery q;
    QVERIFY(
        Catalogue::Exec(q, "UPDATE Websites SET Refresh = 0 WHERE WebSiteID = ?", {s.websiteId}));
    s.server.route(kHost, "/", Reply::Html(HostilePages::ControlCharacterLinks()));
    s.server.route(kHost, "/fine.html", Reply::Html("<p>fine</p>"));
    s.server.route(kHost, "/fine.gif", Reply::Data("GIF89a"));
    QVERIFY(s.run());
    QList<QByteArray> paths = s.paths();
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{"/", "/fine.gif", "/fine.html", "/robots.txt"}));
    QVERIFY(s.completedAndStamped());
    // Only a website that completed is stamped.
    QVERIFY(Catalogue::Exec(q, "SELECT LastUpdatedDate FROM Websites WHERE WebSiteID = ?",
                            {s.websiteId}));
    QVERIFY(q.next());
    QVERIFY(!q.value(0).isNull());
    QCOMPARE(readFile(mirror("/fine.gif")), QByteArray("GIF89a"));
}

void tst_Hostile::brokenSiteKeepsStoredFiles_data() {
    QTest::addColumn<Hostility>("hostility");
    QTest::newRow("404 everywhere but the start page") << Hostility::NotFoundEverywhere;
    QTest::newRow("a log-in page everywhere") << Hostility::LoginPageEverywhere;
}

// A site of thirty files, stored by a first run; then the server goes bad. The second run
// completes, but sees too few of the stored files for their absence to be believed: none is
// deleted, and the run says so.
void tst_Hostile::brokenSiteKeepsStoredFiles() {
    QFETCH(Hostility, hostility);
    Site s;
    QVERIFY(s.ok);
    QByteArray start = "<html><body>\n";
    for (int i = 0; i < 30; ++i) {
        const QByteArray path = "/files/f" + QByteArray::number(i) + ".txt";
        start += "<a href=\"" + path + "\">f</a>\n";
        s.server.route(kHost, path, Reply::Data("file " + QByteArray::number(i)));
    }
    s.server.route(kHost, "/", Reply::Html(start + "</body></html>\n"));
    QVERIFY(s.run());
    const int stored = s.catalogued();
    QCOMPARE(stored, 32); // robots, start page, thirty files
    QVERIFY(s.notes.isEmpty());

    const auto storedFiles = [&] {
        QSqlQuery q;
        Catalogue::Exec(q, "SELECT COUNT(*) FROM RetrievedWebFiles WHERE URL LIKE '/files/%'");
        return q.next() ? q.value(0).toInt() : -1;
    };
    QCOMPARE(storedFiles(), 30);

    s.server.setHostility(hostility);
    s.statusTexts.clear();
    QVERIFY(s.run());
    QVERIFY(s.completedAndStamped());
    // The start page is a directory page, saved under a new name on every run.
    QCOMPARE(s.catalogued(), stored + 1);
    QCOMPARE(storedFiles(), 30);
    QVERIFY(s.cataloguedButMissing().isEmpty());
    QCOMPARE(readFile(mirror("/files/f7.txt")), QByteArray("file 7"));
    QCOMPARE(s.notes.size(), 1);
    QVERIFY2(s.notes.first().startsWith(QStringLiteral("Stale files kept for ") + kStart),
             qPrintable(s.notes.first()));
    QVERIFY2(s.notes.first().contains(QStringLiteral("of its 33 stored files")),
             qPrintable(s.notes.first()));
    QVERIFY(s.statusTexts.contains(s.notes.first()));

    // The site comes back: the next completed run sees every file again and removes only the
    // two start pages saved before.
    s.server.setHostility(Hostility::None);
    QVERIFY(s.run());
    QCOMPARE(s.catalogued(), stored);
    QCOMPARE(storedFiles(), 30);
    QVERIFY(s.cataloguedButMissing().isEmpty());
    QVERIFY(s.notes.isEmpty());
}

// A name longer than the file system takes is stored under a shortened name with a hash; a
// path too long for the file system is skipped, requested never, catalogued never.
void tst_Hostile::longNamesAndDeepPaths() {
    Site s;
    QVERIFY(s.ok);
    const QByteArray longName = "/" + QByteArray(300, 'n') + ".gif";
    QByteArray deep;
    for (int i = 0; i < 20; ++i) {
        deep += "/" + QByteArray(240, char('a' + i));
    }
    deep += "/x.gif";
    s.server.route(kHost, "/",
                   Reply::Html("<img src=\"" + longName + "\"><img src=\"" + deep +
                               "\"><a href=\"" + QByteArray(280, 'p') + ".html\">p</a>"));
    s.server.route(kHost, longName, Reply::Data("GIF89a-long"));
    s.server.route(kHost, "/" + QByteArray(280, 'p') + ".html", Reply::Html("<p>long page</p>"));
    s.server.route(kHost, deep, Reply::Data("GIF89a-deep"));
    QVERIFY(s.run());
    QVERIFY(s.server.requestsFor(kHost, deep).isEmpty());
    const QString fitted =
        mirror(u'/' + MirrorNames::FitName(QString::fromLatin1(longName.mid(1))));
    QCOMPARE(readFile(fitted), QByteArray("GIF89a-long"));
    QCOMPARE(s.catalogued(fitted), 1);
    const QString page = mirror(u'/' + MirrorNames::FitName(QString(280, u'p') + ".html"));
    QCOMPARE(readFile(page), QByteArray("<p>long page</p>"));
    QCOMPARE(s.catalogued(page), 1);
    QVERIFY(s.cataloguedButMissing().isEmpty());
}

void tst_Hostile::fileAndFolderOfOneName_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("file, then a file below it")
        << QByteArray("/a.gif") << QByteArray("/a.gif/b.gif");
    QTest::newRow("file below, then the folder as a file")
        << QByteArray("/a.gif/b.gif") << QByteArray("/a.gif");
}

// /a.gif and /a.gif/b.gif cannot both be stored: the one that comes second is reported and
// left out of the catalogue, and the one stored first stays whole.
void tst_Hostile::fileAndFolderOfOneName() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    Site s;
    QVERIFY(s.ok);
    s.server.route(kHost, "/",
                   Reply::Html("<img src=\"" + first + "\"><img src=\"" + second + "\">"));
    s.server.route(kHost, first, Reply::Data("GIF89a-first"));
    s.server.route(kHost, second, Reply::Data("GIF89a-second"));
    QVERIFY(s.run());
    QCOMPARE(s.server.requestsFor(kHost, second).size(), 1);
    QCOMPARE(readFile(mirror(QString::fromLatin1(first))), QByteArray("GIF89a-first"));
    QCOMPARE(s.catalogued(mirror(QString::fromLatin1(first))), 1);
    QCOMPARE(s.catalogued(mirror(QString::fromLatin1(second))), 0);
    QVERIFY(s.cataloguedButMissing().isEmpty());
}

// The engine's own work files never take a site's names: a site with an Incoming.tmp folder
// stores its page and pictures there like any other.
void tst_Hostile::incomingTmpPathsAreSiteFiles() {
    Site s;
    QVERIFY(s.ok);
    s.server.route(kHost, "/", Reply::Html(HostilePages::IncomingTmpPaths()));
    s.server.route(kHost, "/Incoming.tmp/x.html", Reply::Html("<img src=\"y.gif\">"));
    s.server.route(kHost, "/Incoming.tmp/y.gif", Reply::Data("GIF89a-y"));
    s.server.route(kHost, "/Incoming.tmp/pic.gif", Reply::Data("GIF89a-inside"));
    s.server.route(kHost, "/pic.gif", Reply::Data("GIF89a-outside"));
    QVERIFY(s.run());
    QCOMPARE(readFile(mirror("/Incoming.tmp/pic.gif")), QByteArray("GIF89a-inside"));
    QCOMPARE(readFile(mirror("/Incoming.tmp/y.gif")), QByteArray("GIF89a-y"));
    QCOMPARE(readFile(mirror("/pic.gif")), QByteArray("GIF89a-outside"));
    QCOMPARE(s.catalogued(mirror("/Incoming.tmp/x.html")), 1);
    QVERIFY(s.cataloguedButMissing().isEmpty());
}

// A page that never ends is given up at 64 MiB; nothing of it is kept.
void tst_Hostile::endlessPageGivenUp() {
    Site s;
    QVERIFY(s.ok);
    s.server.route(kHost, "/", Reply::Endless("text/html", "<p>more <a href=/x.html>x</a></p>\n"));
    QVERIFY(s.run(120000));
    QCOMPARE(s.paths(), (QList<QByteArray>{"/robots.txt", "/"}));
    QCOMPARE(s.filesLeft(), QStringList{mirror("/robots.txt")});
    QCOMPARE(s.catalogued(), 1);
}

void tst_Hostile::endlessFileGivenUp_data() {
    QTest::addColumn<bool>("chunked");
    QTest::newRow("ended by the close") << false;
    QTest::newRow("chunk after chunk") << true;
}

// A file that never ends is given up at the project's size limit: not stored, not
// catalogued, and no part of it left behind.
void tst_Hostile::endlessFileGivenUp() {
    QFETCH(bool, chunked);
    Site s;
    QVERIFY(s.ok);
    s.maxFileKb = 256;
    Reply endless = Reply::Endless("application/octet-stream", "0123456789");
    if (chunked) {
        endless.chunked();
    }
    s.server.route(kHost, "/", Reply::Html("<a href=/endless.bin>e</a><a href=/ok.txt>ok</a>"));
    s.server.route(kHost, "/endless.bin", endless);
    s.server.route(kHost, "/ok.txt", Reply::Data("ok"));
    QVERIFY(s.run());
    QCOMPARE(s.server.requestsFor(kHost, "/endless.bin").size(), 1);
    QVERIFY(!QFileInfo::exists(mirror("/endless.bin")));
    QCOMPARE(s.catalogued(mirror("/endless.bin")), 0);
    QCOMPARE(readFile(mirror("/ok.txt")), QByteArray("ok"));
    QStringList left = s.filesLeft();
    left.sort();
    QCOMPARE(left.size(), 3); // robots, the start page, ok.txt
    QVERIFY(s.cataloguedButMissing().isEmpty());
}

// With a limit of 64 KB, a body of 65,536 bytes is stored and one of 65,537 is not, whether
// or not the server announces its length.
void tst_Hostile::fileLimitHoldsToTheByte() {
    Site s;
    QVERIFY(s.ok);
    s.maxFileKb = 64;
    s.server.route(kHost, "/",
                   Reply::Html("<a href=/a.bin>a</a><a href=/b.bin>b</a><a href=/c.bin>c</a>"
                               "<a href=/d.bin>d</a>"));
    s.server.route(kHost, "/a.bin", Reply::Data(QByteArray(65536, 'a')).withoutLength());
    s.server.route(kHost, "/b.bin", Reply::Data(QByteArray(65537, 'b')).withoutLength());
    s.server.route(kHost, "/c.bin", Reply::Data(QByteArray(65536, 'c')));
    s.server.route(kHost, "/d.bin", Reply::Data(QByteArray(65537, 'd')));
    QVERIFY(s.run());
    QCOMPARE(QFileInfo(mirror("/a.bin")).size(), 65536);
    QCOMPARE(QFileInfo(mirror("/c.bin")).size(), 65536);
    QVERIFY(!QFileInfo::exists(mirror("/b.bin")));
    QVERIFY(!QFileInfo::exists(mirror("/d.bin")));
    QCOMPARE(s.catalogued(), 4); // robots, the start page, a.bin, c.bin
    QVERIFY(s.cataloguedButMissing().isEmpty());
    QCOMPARE(s.filesLeft().size(), 4);
}

// One byte now and then keeps the watchdog quiet, but not the low-speed limit: the transfer is
// given up, nothing of it is kept, and the website, having lost a request, is not stamped.
void tst_Hostile::dripGivenUp() {
    Site s;
    QVERIFY(s.ok);
    TimerHook::SetScale(0.05); // watchdog 750 ms, low-speed limit 3 s
    QSqlQuery q;
    QVERIFY(
        Catalogue::Exec(q, "UPDATE Websites SET Refresh = 0 WHERE WebSiteID = ?", {s.websiteId}));
    s.server.route(kHost, "/", Reply::Html("<img src=/drip.gif><a href=/after.txt>a</a>"));
    s.server.route(kHost, "/drip.gif", Reply::Drip(100, "image/gif", "GIF89a"));
    s.server.route(kHost, "/after.txt", Reply::Data("after"));
    QVERIFY(s.run(40000));
    QCOMPARE(s.server.requestsFor(kHost, "/drip.gif").size(), 1);
    QVERIFY(!QFileInfo::exists(mirror("/drip.gif")));
    QCOMPARE(s.catalogued(mirror("/drip.gif")), 0);
    QCOMPARE(readFile(mirror("/after.txt")), QByteArray("after"));
    QVERIFY(!s.websiteStamped());
    QCOMPARE(s.filesLeft().size(), 3);
}

// What a killed run left (a body on its way, the old transfer file, a hidden part file beside
// its target) goes when the website's next run starts; a catalogued file of such a name stays.
void tst_Hostile::leftoversOfAKilledRunRemoved() {
    Site s;
    QVERIFY(s.ok);
    const auto make = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("left") == 4;
    };
    const QString body = Site::workFolder() + QStringLiteral("/body.part1x2y3z");
    const QString transfer = mirror("/Incoming.tmp");
    const QString beside = mirror("/img/.a.gif.partq7k2");
    const QString kept = mirror("/.site.partabc");
    QVERIFY(make(body) && make(transfer) && make(beside) && make(kept));
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q,
                            "INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                            "FileType, FullPathname, URL, FileLength, FirstFile) VALUES (?, 1, "
                            "?, 'txt', ?, '/.site.partabc', 4, 0)",
                            {s.projectId, s.websiteId, kept}));
    s.filesToDownload = {".site.partabc"};
    s.server.route(kHost, "/", Reply::Html("<a href=/.site.partabc>k</a>"));
    s.server.route(kHost, "/.site.partabc", Reply::Data("site file"));
    QVERIFY(s.run());
    QVERIFY(!QFileInfo::exists(body));
    QVERIFY(!QFileInfo::exists(transfer));
    QVERIFY(!QFileInfo::exists(beside));
    QCOMPARE(readFile(kept), QByteArray("site file"));
}

// A page of one 3 MB line and a page of half a million tags are stored and followed like any.
void tst_Hostile::hugeLinesAndManyTags() {
    Site s;
    QVERIFY(s.ok);
    s.server.route(kHost, "/", Reply::Html("<a href=/line.html>l</a><a href=/tags.html>t</a>"));
    s.server.route(kHost, "/line.html",
                   Reply::Html(HostilePages::HugeLine(3 * 1024 * 1024) + "<a href=/end.html>e"));
    s.server.route(kHost, "/tags.html", Reply::Html(HostilePages::ManyTags(1500000)));
    s.server.route(kHost, "/end.html", Reply::Html("end"));
    QVERIFY(s.run(60000));
    // The link is rewritten for reading offline: "/end.html" becomes "end.html".
    QCOMPARE(QFileInfo(mirror("/line.html")).size(), 3 * 1024 * 1024 + 18);
    QVERIFY(QFileInfo(mirror("/tags.html")).size() > 1500000);
    QCOMPARE(readFile(mirror("/end.html")), QByteArray("end"));
    QVERIFY(s.cataloguedButMissing().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Hostile)
#include "tst_hostile.moc"
