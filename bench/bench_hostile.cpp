// Pages and answers of a hostile website, measured. A benchmark, not a test: it prints figures
// and ends with 0 unless a measurement could not be made at all.
//
// 1. Page processing time for six page shapes (unclosed <map> tags, links and one mail link,
//    unclosed <title> tags, short ordinary links, named anchors and one mail link, BACKGROUND
//    attributes of no value and one mail link) at 1 MB and 10 MB: the page is scanned, its
//    links collected and queued, its links rewritten and the page written, as a web run does
//    it. Printed: seconds, seconds per MB, and the ratio of the two times (about 10 when the
//    work grows with the page, about 100 when it grows with its square).
// 2. The same for a page of 1,000,000 links: distinct short ones, one directory link
//    repeated, distinct directory links, with the work rows each leaves, and the peak memory
//    of the page runs.
// 3. Peak memory (resident set) of a web run against an endless page and against an endless
//    file, each in a process of its own, served from loopback by this process.
//
// 4. Peak memory and the bytes left in SearchResults (beside the stored result pages, their
//    summaries and the banners) of a search run whose engine lists an endless result page,
//    and of one whose result page shows an endless picture, each in a process of its own.
//
// 5. News runs against a hostile news server, each in a process of its own served from loopback
//    by this process: the peak memory of a run that meets an endless article, and the seconds
//    a run takes over a group holding one post of 32,767 parts and over a group of 1,000,000
//    overview lines whose every article is refused.
//
// Options: --sizes 0.1,1 (MB, instead of 1,10); --shapes only; --endless only (web and
// search); --search only (the search runs); --news only (the news runs); --only WORD (the
// shapes or news cases whose name holds it; "million" for the million-link page only).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <functional>

#include <sys/resource.h>

#include <cstdio>

#include "CSearchEngineProject.h"
#include "Catalogue.h"
#include "FakeSearchEngine.h"
#include "HostilePages.h"
#include "HtmlTagScanner.h"
#include "LoopbackHttpServer.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "NewsGroupProject.h"
#include "NewsRetrievalRun.h"
#include "ServerThread.h"
#include "NetProject.h"
#include "PageProcessing.h"
#include "SearchRetrievalRun.h"
#include "TempProfile.h"
#include "UnresolvedLinkStore.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"
#include "WebWorkTables.h"

using Reply = LoopbackHttpServer::Reply;

namespace {

const QString kHost = QStringLiteral("www.hostile.test");
const QString kHeader = QStringLiteral("HTTP/1.1 200 OK\r\n\r\n");
constexpr int kEndlessTimeoutMs = 10 * 60 * 1000;

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

struct Shape {
    const char* name;
    QByteArray (*build)(qsizetype bytes);
};

const Shape kShapes[] = {
    {"unclosed <map> tags", HostilePages::UnclosedMaps},
    {"links and one mail link", HostilePages::LinksAndOneMailLink},
    {"unclosed <title> tags", HostilePages::UnclosedTitles},
    {"short ordinary links", HostilePages::OrdinaryLinks},
    {"named anchors and one mail link", HostilePages::NamedAnchorsAndOneMailLink},
    {"backgrounds and one mail link", HostilePages::BackgroundsAndOneMailLink},
};

enum class Million { Distinct, SameFolder, DistinctFolders };

// A page of exactly `count` links: distinct short site paths (/0, /1, ... in base 36), one
// and the same directory link again and again, or distinct directory links (/0/, /1/, ...).
QByteArray millionLinks(qint64 count, Million kind) {
    QByteArray out = "<html><body>\n";
    out.reserve(count * 16 + 64);
    for (qint64 i = 0; i < count; ++i) {
        switch (kind) {
        case Million::Distinct:
            out += "<a href=/" + QByteArray::number(i, 36) + ">\n";
            break;
        case Million::SameFolder:
            out += "<a href=/same/>\n";
            break;
        case Million::DistinctFolders:
            out += "<a href=/" + QByteArray::number(i, 36) + "/>\n";
            break;
        }
    }
    return out + "</body></html>\n";
}

qint64 rowCount(const QString& sql) {
    QSqlQuery q;
    return Catalogue::Exec(q, sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Scans, collects, rewrites and writes one page the way a web run does; seconds taken.
// *rows: the UnresolvedLinks rows the page left.
double processPage(const QByteArray& body, qsizetype* links, qint64* rows = nullptr) {
    NetProject project;
    project.ProjectID = 1;
    project.FileTypes = {QStringLiteral("html"), QStringLiteral("gif")};
    WebFiles files = WebFiles::ForFileTypes(project.FileTypes);
    auto queue = std::make_unique<DownloadQueue>();
    QString pageBuffer;
    qint64 kept = 0;
    bool stop = false;
    bool unloaded = false;
    QStringList must, any, nots;

    QElapsedTimer timer;
    timer.start();
    HtmlTagScanner::Result scanned = HtmlTagScanner::Scan(QByteArrayView(body));
    pageBuffer = kHeader + QString::fromLatin1(body);

    PageProcessing::PageRun run;
    run.Project = &project;
    run.HostName = kHost;
    run.SiteName = WebPrepModule::GetSiteName(kHost);
    run.SiteFolder = WebPrepModule::SiteMirrorFolder(run.SiteName);
    run.SiteLevels = AllLevels;
    run.CurrentWebsiteID = 1;
    run.RunProjectID = 1;
    run.PageBuffer = &pageBuffer;
    run.SitePagesKept = &kept;
    run.FilesObject = &files;
    run.Queue = &queue;
    run.StopFlag = &stop;
    run.Unloaded = &unloaded;
    run.MustTerms = &must;
    run.AnyTerms = &any;
    run.NotTerms = &nots;
    run.Document = QStringLiteral("http://") + kHost + QStringLiteral("/docs/page.html");
    run.Text = scanned.text;
    run.Title = scanned.title;
    run.HeaderText = kHeader;
    run.Tag = QStringLiteral("1");
    run.Anchors = std::move(scanned.anchors);
    run.Images = std::move(scanned.images);
    run.Tags = std::move(scanned.tags);
    // As a web run does: a turn of the event loop at most every 10 ms.
    QElapsedTimer eventsRan;
    run.DoEvents = [&eventsRan] {
        if (!eventsRan.isValid() || eventsRan.elapsed() >= WebRetrievalRun::kDoEventsIntervalMs) {
            QCoreApplication::processEvents();
            eventsRan.start();
        }
    };
    PageProcessing::ProcessFile(run);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *links = queue ? queue->FileCount() : 0;
    if (rows) {
        *rows = UnresolvedLinkStore::RowCount();
    }
    WebWorkTables::DeletePagesRows(kHost);
    WebWorkTables::DeleteUnresolvedLinks(run.SiteName);
    return seconds;
}

int measureShapes(const QList<double>& sizesMb, const QString& only) {
    print(QStringLiteral("Page processing (scan, collect, rewrite, write):"));
    for (const Shape& shape : kShapes) {
        if (!only.isEmpty() && !QLatin1String(shape.name).contains(only)) {
            continue;
        }
        QList<double> times;
        for (double mb : sizesMb) {
            const QByteArray body = shape.build(qsizetype(mb * 1024 * 1024));
            qsizetype queued = 0;
            const double seconds = processPage(body, &queued);
            times.append(seconds);
            print(QStringLiteral("  %1, %2 MB: %3 s, %4 s per MB (%5 files queued)")
                      .arg(QLatin1String(shape.name))
                      .arg(mb, 0, 'g', 3)
                      .arg(seconds, 0, 'f', 3)
                      .arg(seconds / mb, 0, 'f', 3)
                      .arg(queued));
        }
        if (times.size() >= 2 && times.first() > 0) {
            print(QStringLiteral("  %1: %2 MB takes %3 times as long as %4 MB")
                      .arg(QLatin1String(shape.name))
                      .arg(sizesMb.last(), 0, 'g', 3)
                      .arg(times.last() / times.first(), 0, 'f', 1)
                      .arg(sizesMb.first(), 0, 'g', 3));
        }
    }
    return 0;
}

long peakRssKb();

// A page of a million links: all distinct; one directory link a million times over (which
// must cost one work row, not a million); distinct directory links (each its own work row).
int measureMillion() {
    print(QStringLiteral("A million links on one page:"));
    const std::pair<Million, QString> kinds[] = {
        {Million::Distinct, QStringLiteral("1,000,000 distinct short links")},
        {Million::SameFolder, QStringLiteral("one directory link 1,000,000 times")},
        {Million::DistinctFolders, QStringLiteral("1,000,000 distinct directory links")},
    };
    for (const auto& [kind, name] : kinds) {
        const QByteArray body = millionLinks(1000000, kind);
        const double mb = double(body.size()) / (1024 * 1024);
        qsizetype queued = 0;
        qint64 rows = 0;
        const double seconds = processPage(body, &queued, &rows);
        print(QStringLiteral("  %1, %2 MB: %3 s, %4 s per MB (%5 files queued, %6 work rows)")
                  .arg(name)
                  .arg(mb, 0, 'f', 1)
                  .arg(seconds, 0, 'f', 3)
                  .arg(seconds / mb, 0, 'f', 3)
                  .arg(queued)
                  .arg(rows));
    }
    print(QStringLiteral("  peak resident memory of the page runs so far: %1 MB")
              .arg(double(peakRssKb()) / 1024.0, 0, 'f', 1));
    return 0;
}

// The process's own peak resident set, in KiB (VmHWM: unlike getrusage's figure it starts
// afresh with the program, not with the process that started it).
long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child: one web run of a project whose start page is the endless page (or whose start
// page links the endless file), through the parent's loopback server.
int runEndless(const QString& kind, quint16 port) {
    TempProfile profile;
    if (!profile.isValid() || !profile.openFreshCatalogue()) {
        print(QStringLiteral("No catalogue"));
        return 1;
    }
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    QSqlQuery q;
    Catalogue::Exec(q, QStringLiteral("INSERT INTO Projects (Title) VALUES ('Endless')"));
    const qint32 projectId = q.lastInsertId().toInt();
    const QString start = QStringLiteral("http://") + kHost +
                          (kind == u"page" ? QStringLiteral("/endless.html") : QStringLiteral("/"));
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                                   "VALUES (?, ?, 255, 2)"),
                    {projectId, start});
    NetProject project;
    project.ProjectID = projectId;
    project.Title = QStringLiteral("Endless");
    project.FileTypes = {QStringLiteral("html"), QStringLiteral("bin")};
    ProjectWebSite site;
    site.WebsiteID = q.lastInsertId().toInt();
    site.WebSite = start;
    site.Levels = AllLevels;
    project.WebSites.Add(site);

    QElapsedTimer timer;
    timer.start();
    {
        WebRetrievalRun run;
        run.setProject(project);
        run.Load();
        run.Activate();
        if (Wait::Until([&] { return run.IsReleased(); }, kEndlessTimeoutMs) !=
            Wait::Outcome::Done) {
            print(QStringLiteral("The run did not end within the time allowed."));
            return 1;
        }
    }
    const QString mirror = WebPrepModule::SiteMirrorFolder(WebPrepModule::GetSiteName(kHost));
    qint64 left = 0;
    for (const QFileInfo& info :
         QDir(mirror).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        left += info.size();
    }
    print(QStringLiteral("%1 %2 %3").arg(peakRssKb()).arg(timer.elapsed()).arg(left));
    return 0;
}

int measureEndless(const QString& program) {
    print(QStringLiteral("Endless answers (peak resident memory of the run's process):"));
    auto* server = new LoopbackHttpServer;
    server->setLifetime(kEndlessTimeoutMs);
    server->route(kHost, "/robots.txt", Reply::NotFound());
    server->route(kHost, "/endless.html", Reply::Endless("text/html", "<p>more and more</p>\n"));
    server->route(kHost, "/", Reply::Html("<html><body><a href=\"/endless.bin\">x</a></body>"));
    server->route(kHost, "/endless.bin", Reply::Endless("application/octet-stream", "0123456789"));
    ServerThread serving(server);
    if (!serving.start()) {
        print(QStringLiteral("The loopback server did not start."));
        return 1;
    }
    for (const QString& kind : {QStringLiteral("page"), QStringLiteral("file")}) {
        QProcess child;
        child.start(program,
                    {QStringLiteral("--endless-child"), kind, QString::number(server->port())});
        if (!child.waitForFinished(kEndlessTimeoutMs + 10000)) {
            child.kill();
            child.waitForFinished();
            print(QStringLiteral("  endless %1: the run did not end").arg(kind));
            continue;
        }
        const QStringList figures =
            QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u' ');
        if (child.exitCode() != 0 || figures.size() != 3) {
            print(QStringLiteral("  endless %1: %2").arg(kind, figures.join(u' ')));
            continue;
        }
        print(QStringLiteral("  endless %1: peak %2 MB, given up after %3 s, %4 bytes left in "
                             "the site's folder%5")
                  .arg(kind)
                  .arg(figures[0].toDouble() / 1024.0, 0, 'f', 1)
                  .arg(figures[1].toDouble() / 1000.0, 0, 'f', 1)
                  .arg(figures[2])
                  .arg(kind == u"file" ? QStringLiteral(" (its start page)") : QString()));
    }
    return 0;
}

// The child: one search run of a project whose engine answers the query (the kind: "page"
// or "picture") through the parent's loopback server.
int runSearchEndless(const QString& kind, quint16 port) {
    TempProfile profile;
    if (!profile.isValid() || !profile.openFreshCatalogue()) {
        print(QStringLiteral("No catalogue"));
        return 1;
    }
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    QSqlQuery q;
    Catalogue::Exec(q, QStringLiteral("INSERT INTO Projects (Title, MaxSearchResults, "
                                      "RetrieveGraphics) VALUES ('Endless', 5, ?)"),
                    {kind == u"picture" ? 1 : 0});
    const qint32 projectId = q.lastInsertId().toInt();
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO Keywords (ProjectID, Keyword, \"Case\") "
                                   "VALUES (?, ?, 0)"),
                    {projectId, kind});
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO SearchEngines (SearchEngineID, CategoryID, Name, "
                                   "Address, Prefix, Suffix, AllowLocalLinks) VALUES (31, 1, "
                                   "'Fake', 'http://www.engine.test', 'search?q=', '', 0)"));
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) "
                                   "VALUES (?, 31)"),
                    {projectId});
    QElapsedTimer timer;
    timer.start();
    qint64 received = 0;
    {
        SearchRetrievalRun run;
        run.setSearchEngineProject(LoadSearchEngineProject(projectId));
        run.Form_Load();
        run.Form_Activate();
        if (Wait::Until([&] { return run.IsReleased(); }, kEndlessTimeoutMs) !=
            Wait::Outcome::Done) {
            print(QStringLiteral("The run did not end within the time allowed."));
            return 1;
        }
        received = run.RunBytes;
    }
    // What the run keeps: its pages and summaries, its pictures and the two banners.
    QSet<QString> kept{QStringLiteral("background.jpg"), QStringLiteral("background2.jpg")};
    Catalogue::Exec(q, QStringLiteral("SELECT FileName, SummaryFileName FROM SearchEngineResults"));
    while (q.next()) {
        kept << QFileInfo(q.value(0).toString()).fileName()
             << QFileInfo(q.value(1).toString()).fileName();
    }
    Catalogue::Exec(q, QStringLiteral("SELECT FileName FROM SearchResultPictures"));
    while (q.next()) {
        kept << QFileInfo(q.value(0).toString()).fileName();
    }
    qint64 left = 0;
    for (const QFileInfo& info : QDir(SearchRetrievalRun::ResultsFolder())
                                     .entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!kept.contains(info.fileName())) {
            left += info.size();
        }
    }
    print(QStringLiteral("%1 %2 %3 %4").arg(peakRssKb()).arg(timer.elapsed()).arg(left).arg(received));
    return 0;
}

int measureSearchEndless(const QString& program) {
    print(QStringLiteral("Search runs against endless answers (peak resident memory of the run's "
                         "process):"));
    auto* server = new LoopbackHttpServer;
    server->setLifetime(kEndlessTimeoutMs);
    FakeSearchEngine engine(*server);
    engine.misbehave(FakeSearchEngine::Misbehaviour::EndlessPage, "page");
    engine.misbehave(FakeSearchEngine::Misbehaviour::EndlessPicture, "picture");
    ServerThread serving(server);
    if (!serving.start()) {
        print(QStringLiteral("The loopback server did not start."));
        return 1;
    }
    const std::pair<QString, QString> kinds[] = {
        {QStringLiteral("page"), QStringLiteral("endless result page")},
        {QStringLiteral("picture"), QStringLiteral("endless picture")},
    };
    for (const auto& [kind, name] : kinds) {
        QProcess child;
        child.start(program, {QStringLiteral("--search-child"), kind,
                              QString::number(server->port())});
        if (!child.waitForFinished(kEndlessTimeoutMs + 10000)) {
            child.kill();
            child.waitForFinished();
            print(QStringLiteral("  %1: the run did not end").arg(name));
            continue;
        }
        const QStringList figures =
            QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u' ');
        if (child.exitCode() != 0 || figures.size() != 4) {
            print(QStringLiteral("  %1: %2").arg(name, figures.join(u' ')));
            continue;
        }
        print(QStringLiteral("  %1: peak %2 MB, run ended after %3 s having received %4 MB, "
                             "%5 bytes left in SearchResults beside what the run kept")
                  .arg(name)
                  .arg(figures[0].toDouble() / 1024.0, 0, 'f', 1)
                  .arg(figures[1].toDouble() / 1000.0, 0, 'f', 1)
                  .arg(figures[3].toDouble() / (1024.0 * 1024.0), 0, 'f', 1)
                  .arg(figures[2]));
    }
    return 0;
}

// --- News -------------------------------------------------------------------------------

const QString kNewsHost = QStringLiteral("news.hostile.test");
const QByteArray kNewsGroup = "alt.binaries.hostile";
constexpr int kPostParts = 32767;
constexpr int kRefusedArticles = 1000000;

QByteArray overviewLine(const QByteArray& subject, qint64 number, qint64 bytes) {
    return subject + "\tposter@hostile.test\tSat, 26 Dec 2026 18:00:00 GMT\t<" +
           QByteArray::number(number) + "@hostile.test>\t\t" + QByteArray::number(bytes) + "\t1";
}

// The child: one scheduled news run of the hostile group through the parent's server.
// Prints its peak resident memory (KiB), its milliseconds, its articles kept and its Status.
int runNewsChild(quint16 port) {
    TempProfile profile;
    if (!profile.isValid() || !profile.openFreshCatalogue()) {
        print(QStringLiteral("No catalogue"));
        return 1;
    }
    NewsControl::RouteForTests(kNewsHost, 119, port);
    QSqlQuery q;
    Catalogue::Exec(q, QStringLiteral("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, "
                                      "UserName, Password, Disabled) VALUES (?, 119, 0, '', '', 0)"),
                    {kNewsHost});
    const qint32 server = q.lastInsertId().toInt();
    Catalogue::Exec(q, QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)"),
                    {server, QString::fromLatin1(kNewsGroup)});
    Catalogue::Exec(q, QStringLiteral("INSERT INTO Projects (Title) VALUES ('Hostile news')"));
    NewsGroupProject project;
    project.ProjectID = q.lastInsertId().toInt();
    project.Title = QStringLiteral("Hostile news");
    project.NewsGroups.Add(NewsGroup{kNewsHost, QString::fromLatin1(kNewsGroup)});

    QElapsedTimer timer;
    timer.start();
    QString status;
    qint64 headersStoredMs = -1;
    {
        NewsRetrievalRun run;
        run.setNewsGroupProject(project);
        run.Unattended = true;
        // When the group's headers are stored: the rest is the walk over them.
        QObject::connect(&run, &NewsRetrievalRun::StatusTextChanged, [&](const QString& text) {
            if (headersStoredMs < 0 && text == u"Searching newsgroup...") {
                headersStoredMs = timer.elapsed();
            }
        });
        run.Load();
        run.Activate();
        if (Wait::Until([&] { return run.IsReleased(); }, kEndlessTimeoutMs) !=
            Wait::Outcome::Done) {
            print(QStringLiteral("The run did not end within the time allowed."));
            return 1;
        }
    }
    const qint64 ms = timer.elapsed();
    Catalogue::Exec(q, QStringLiteral("SELECT Status FROM Projects WHERE ProjectID = ?"),
                    {project.ProjectID});
    status = q.next() ? q.value(0).toString() : QString();
    print(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(peakRssKb())
              .arg(ms)
              .arg(headersStoredMs)
              .arg(rowCount(QStringLiteral("SELECT COUNT(*) FROM Articles")))
              .arg(status));
    return 0;
}

int measureNews(const QString& program, const QString& only = {}) {
    print(QStringLiteral("News runs against a hostile news server (each in a process of its own):"));
    struct Case {
        const char* name;
        std::function<void(LoopbackNntpServer&)> setUp;
    };
    const Case cases[] = {
        {"endless article",
         [](LoopbackNntpServer& s) {
             s.addGroup(kNewsGroup, 1, 1);
             s.addOverview(kNewsGroup, 1, overviewLine("A long story", 1, 2000));
             s.addArticle(kNewsGroup, 1, "Subject: A long story\r\n\r\nbody\r\n");
             LoopbackNntpServer::Behaviour endless;
             endless.delivery = LoopbackNntpServer::Delivery::Endless;
             s.setBehaviour("ARTICLE", endless);
         }},
        {"one post of 32,767 parts",
         [](LoopbackNntpServer& s) {
             s.addGroup(kNewsGroup, 1, kPostParts);
             // One uuencoded line of 45 bytes a part: "begin" in the first, "end" in the last.
             for (int k = 1; k <= kPostParts; ++k) {
                 const QByteArray subject =
                     "big.bin (" + QByteArray::number(k) + "/" + QByteArray::number(kPostParts) + ")";
                 QByteArray body;
                 if (k == 1) {
                     body += "begin 644 big.bin\r\n";
                 }
                 body += "M" + QByteArray(60, char(32 + (k % 63) + 1)) + "\r\n";
                 if (k == kPostParts) {
                     body += "`\r\nend\r\n";
                 }
                 s.addOverview(kNewsGroup, k, overviewLine(subject, k, 200));
                 s.addArticle(kNewsGroup, k, "Subject: " + subject + "\r\n\r\n" + body);
             }
             s.setMaxCommands(kPostParts + 100);
         }},
        {"1,000,000 articles, every one refused",
         [](LoopbackNntpServer& s) {
             s.addGroup(kNewsGroup, 1, kRefusedArticles);
             for (int n = 1; n <= kRefusedArticles; ++n) {
                 s.addOverview(kNewsGroup, n, overviewLine("Text " + QByteArray::number(n), n, 300));
             }
             LoopbackNntpServer::Behaviour refused;
             refused.raw = "502 access denied\r\n";
             s.setBehaviour("ARTICLE", refused);
         }},
    };
    for (const Case& c : cases) {
        if (!only.isEmpty() && !QLatin1String(c.name).contains(only)) {
            continue;
        }
        LoopbackNntpServer server;
        server.setLifetime(kEndlessTimeoutMs);
        c.setUp(server);
        if (!server.startOnOwnThread()) {
            print(QStringLiteral("The loopback news server did not start."));
            return 1;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(program, {QStringLiteral("--news-child"), QString::number(server.port())});
        if (!child.waitForFinished(kEndlessTimeoutMs + 10000)) {
            child.kill();
            child.waitForFinished();
            print(QStringLiteral("  %1: the run did not end").arg(QLatin1String(c.name)));
            continue;
        }
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        const QStringList figures = out.section(u'\n', -1).split(u' ');
        if (child.exitCode() != 0 || figures.size() < 5) {
            print(QStringLiteral("  %1: exit %2 (%3) %4").arg(QLatin1String(c.name)).arg(child.exitCode()).arg(child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("ended")).arg(out));
            continue;
        }
        print(QStringLiteral("  %1: %2 s (headers stored after %3 s), peak %4 MB, %5 articles "
                             "kept, status \"%6\"")
                  .arg(QLatin1String(c.name))
                  .arg(figures[1].toDouble() / 1000.0, 0, 'f', 1)
                  .arg(figures[2].toDouble() / 1000.0, 0, 'f', 1)
                  .arg(figures[0].toDouble() / 1024.0, 0, 'f', 1)
                  .arg(figures[3])
                  .arg(figures.mid(4).join(u' ')));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--endless-child") {
        return runEndless(args[2], quint16(args[3].toUInt()));
    }
    if (args.size() == 4 && args[1] == u"--search-child") {
        return runSearchEndless(args[2], quint16(args[3].toUInt()));
    }
    if (args.size() == 3 && args[1] == u"--news-child") {
        return runNewsChild(quint16(args[2].toUInt()));
    }
    QList<double> sizes = {1, 10};
    const qsizetype sizesAt = args.indexOf(QStringLiteral("--sizes"));
    if (sizesAt > 0 && sizesAt + 1 < args.size()) {
        sizes.clear();
        for (const QString& size : args[sizesAt + 1].split(u',')) {
            sizes.append(size.toDouble());
        }
    }
    const bool shapesOnly = args.contains(QStringLiteral("--shapes"));
    const bool endlessOnly = args.contains(QStringLiteral("--endless"));
    const bool searchOnly = args.contains(QStringLiteral("--search"));
    const bool newsOnly = args.contains(QStringLiteral("--news"));
    if (newsOnly) {
        const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
        return measureNews(app.applicationFilePath(),
                           onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString());
    }

    int result = 0;
    if (searchOnly) {
        return measureSearchEndless(app.applicationFilePath());
    }
    if (!endlessOnly) {
        TempProfile profile;
        QString error;
        if (!profile.isValid() || !profile.openFreshCatalogue(&error)) {
            print(QStringLiteral("No catalogue: ") + error);
            return 1;
        }
        const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
        const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : QString();
        result |= measureShapes(sizes, only);
        if (only.isEmpty() || QStringLiteral("million").contains(only)) {
            result |= measureMillion();
        }
    }
    if (!shapesOnly) {
        result |= measureEndless(app.applicationFilePath());
        result |= measureSearchEndless(app.applicationFilePath());
    }
    if (!shapesOnly && !endlessOnly) {
        result |= measureNews(app.applicationFilePath());
    }
    return result;
}
