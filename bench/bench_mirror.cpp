// Mirrors a generated website of N pages and N pictures served on loopback,
// first with the web retrieval run, then (when wget is installed) with
// `wget -m -k -np` against the same server, and prints both times and their
// ratio. N is the command-line argument (2,000 without one); several
// arguments measure each size in turn, each on a fresh catalogue:
//     bench_mirror 500 2000 8000
// With --https first, the same site is served over TLS (a certificate of a CA
// made for the run with openssl, which [Network] CAFile and wget's
// --ca-certificate name) and mirrored five times by each, and the median of
// the five ratios is printed:
//     bench_mirror --https 2000
// A benchmark, not a test: it prints figures and always ends with 0 unless a
// mirror could not be made at all.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

#include <cstdio>

#include <sys/resource.h>

#include "Catalogue.h"
#include "LoopbackHttpServer.h"
#include "NetProject.h"
#include "ServerThread.h"
#include "Settings.h"
#include "TempProfile.h"
#include "TestCertificates.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using Reply = LoopbackHttpServer::Reply;

namespace {

// The size being measured.
int sitePages = 2000;
int sitePictures = 2000;
const QString kHost = QStringLiteral("www.bench.test");
constexpr int kTimeoutMs = 30 * 60 * 1000;

// Page i lies in folder s<i/100>; the start page is the site's root.
QByteArray pagePath(int i) {
    if (i == 0) {
        return "/";
    }
    return QStringLiteral("/s%1/p%2.html").arg(i / 100).arg(i).toLatin1();
}

QByteArray picturePath(int i) {
    return QStringLiteral("/img/%1/pic%2.gif").arg(i / 100).arg(i).toLatin1();
}

// Each page links to its two children in a binary tree, to the next page
// (relative when it is in the same folder), back to the start page, and shows
// one picture; with some filler text it weighs about 2 KB.
QByteArray pageBody(int i) {
    QByteArray body = "<html><head><title>Page " + QByteArray::number(i) +
                      "</title></head><body background=\"/img/bg.gif\">\n<h1>Page " +
                      QByteArray::number(i) + "</h1>\n";
    for (int child : {2 * i + 1, 2 * i + 2}) {
        if (child < sitePages) {
            body += "<p><a href=\"" + pagePath(child) + "\">Page " + QByteArray::number(child) +
                    "</a></p>\n";
        }
    }
    const int next = i + 1;
    if (next < sitePages) {
        const bool sameFolder = i > 0 && next / 100 == i / 100;
        const QByteArray link =
            sameFolder ? "p" + QByteArray::number(next) + ".html" : pagePath(next);
        body += "<p><a href=\"" + link + "\">Next</a></p>\n";
    }
    body += "<p><a href=\"/\">Home</a> <a href=\"mailto:web@bench.test\">Mail</a></p>\n";
    if (i < sitePictures) {
        body += "<img src=\"" + picturePath(i) + "\" alt=\"picture\">\n";
    }
    for (int line = 0; line < 16; ++line) {
        body += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                "tempor.</p>\n";
    }
    body += "</body></html>\n";
    return body;
}

QByteArray pictureBody(int i) {
    QByteArray body("GIF89a");
    body.reserve(4096);
    while (body.size() < 4096) {
        body += char('A' + (i + body.size()) % 26);
    }
    return body;
}

int filesUnder(const QString& folder) {
    int count = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// CPU seconds the calling thread has used, user and system together.
double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int measure(QCoreApplication& app);
int measureHttps(QCoreApplication& app);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    const bool https = argc > 1 && QByteArray(argv[1]) == "--https";
    for (int i = https ? 2 : 1; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 100000) {
            print(QStringLiteral("Usage: bench_mirror [pages ...] (each 1 to 100000)"));
            return 2;
        }
        sizes.append(size);
    }
    if (sizes.isEmpty()) {
        sizes.append(2000);
    }
    int result = 0;
    for (const int size : sizes) {
        sitePages = size;
        sitePictures = size;
        result = qMax(result, https ? measureHttps(app) : measure(app));
    }
    return result;
}

namespace {

int measure(QCoreApplication& app) {
    TempProfile profile;
    QString error;
    if (!profile.isValid() || !profile.openFreshCatalogue(&error)) {
        print(QStringLiteral("No catalogue: ") + error);
        return 1;
    }

    // The server answers from a thread of its own, so that it takes no time
    // from the mirror being measured, as it takes none from wget.
    auto* server = new LoopbackHttpServer;
    server->setMaxRequests(4 * (sitePages + sitePictures) + 100);
    server->setLifetime(kTimeoutMs);
    server->route(kHost, "/robots.txt", Reply::Data("User-agent: *\nDisallow:\n", "text/plain"));
    server->route(kHost, "/img/bg.gif", Reply::Data(pictureBody(-1), "image/gif"));
    for (int i = 0; i < sitePages; ++i) {
        server->route(kHost, pagePath(i), Reply::Html(pageBody(i)));
    }
    for (int i = 0; i < sitePictures; ++i) {
        server->route(kHost, picturePath(i), Reply::Data(pictureBody(i), "image/gif"));
    }
    ServerThread serving(server);
    const auto requestCount = [&] {
        int count = 0;
        serving.run([&] { count = server->requestCount(); });
        return count;
    };
    if (!serving.start()) {
        print(QStringLiteral("The loopback server did not start."));
        return 1;
    }
    print(QStringLiteral("Site: %1 pages and %2 pictures on http://%3/ (loopback port %4)")
              .arg(sitePages)
              .arg(sitePictures)
              .arg(kHost)
              .arg(server->port()));

    // The run: one project with one website, every level, pages and pictures.
    QSqlQuery q;
    Catalogue::Exec(q, QStringLiteral("INSERT INTO Projects (Title) VALUES (?)"), {"Bench"});
    const qint32 projectId = q.lastInsertId().toInt();
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                                   "VALUES (?, ?, 255, 2)"),
                    {projectId, QStringLiteral("http://") + kHost + u'/'});
    NetProject project;
    project.ProjectID = projectId;
    project.Title = QStringLiteral("Bench");
    project.FileTypes = {QStringLiteral("html"), QStringLiteral("gif")};
    project.SearchQueries = SearchQueries();
    ProjectWebSite site;
    site.WebsiteID = q.lastInsertId().toInt();
    site.WebSite = QStringLiteral("http://") + kHost + u'/';
    site.Levels = AllLevels;
    project.WebSites.Add(site);

    QNetworkProxy::setApplicationProxy(server->proxy());
    double runSeconds = 0;
    double runCpuSeconds = 0;
    {
        WebRetrievalRun run;
        run.setProject(project);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuSeconds();
        run.Load();
        run.Activate();
        const Wait::Outcome outcome = Wait::Until([&] { return run.IsReleased(); }, kTimeoutMs);
        runSeconds = double(timer.nsecsElapsed()) / 1e9;
        runCpuSeconds = threadCpuSeconds() - cpuBefore;
        if (outcome != Wait::Outcome::Done) {
            print(QStringLiteral("The run did not end within the time allowed."));
            return 1;
        }
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const QString mirror = WebPrepModule::SiteMirrorFolder(WebPrepModule::GetSiteName(kHost));
    const int runFiles = filesUnder(mirror);
    print(QStringLiteral("Wendrin web run: %1 files in %2 s (%3 requests; its thread used %4 s "
                         "of processor time)")
              .arg(runFiles)
              .arg(runSeconds, 0, 'f', 3)
              .arg(requestCount())
              .arg(runCpuSeconds, 0, 'f', 3));

    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    if (wget.isEmpty()) {
        print(QStringLiteral("wget is not installed: no comparison."));
        return 0;
    }
    QTemporaryDir wgetFolder;
    serving.run([&] { server->clearLog(); });
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY"),
                                QStringLiteral("http_proxy"), QStringLiteral("HTTP_PROXY")}) {
        environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const QStringList arguments = {
        QStringLiteral("-m"),
        QStringLiteral("-k"),
        QStringLiteral("-np"),
        QStringLiteral("-q"),
        QStringLiteral("-e"),
        QStringLiteral("use_proxy=on"),
        QStringLiteral("-e"),
        QStringLiteral("http_proxy=http://127.0.0.1:%1/").arg(server->port()),
        QStringLiteral("-P"),
        wgetFolder.path(),
        QStringLiteral("http://") + kHost + u'/'};
    QElapsedTimer timer;
    timer.start();
    process.start(wget, arguments);
    bool finished = false;
    QObject::connect(&process, &QProcess::finished, &app, [&] { finished = true; });
    QObject::connect(&process, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            finished = true;
        }
    });
    // Waited for in the event loop, which the process's signals need.
    const Wait::Outcome outcome = Wait::Until([&] { return finished; }, kTimeoutMs);
    const double wgetSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (outcome != Wait::Outcome::Done) {
        process.kill();
        process.waitForFinished(5000);
        print(QStringLiteral("wget did not end within the time allowed."));
        return 0;
    }
    print(QStringLiteral("wget -m -k -np: %1 files in %2 s (%3 requests, exit code %4)")
              .arg(filesUnder(wgetFolder.path()))
              .arg(wgetSeconds, 0, 'f', 3)
              .arg(requestCount())
              .arg(process.exitCode()));
    if (wgetSeconds > 0) {
        print(QStringLiteral("Ratio (Wendrin / wget) at %1 pages: %2")
                  .arg(sitePages)
                  .arg(runSeconds / wgetSeconds, 0, 'f', 2));
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The https run: the site of measure() over TLS, Wendrin against
// wget -m -k -np --ca-certificate, five rounds, the median ratio.

namespace {

// One round of each, on a fresh catalogue; false when a mirror could not be made.
bool httpsRound(QCoreApplication& app, const TestCertificates& certificates, double* runSeconds,
                double* wgetSeconds) {
    double runCpuSeconds = 0;
    TempProfile profile;
    QString error;
    if (!profile.isValid() || !profile.openFreshCatalogue(&error)) {
        print(QStringLiteral("No catalogue: ") + error);
        return false;
    }
    Settings::SaveSetting(QStringLiteral("Network"), QStringLiteral("CAFile"),
                          certificates.caFile());
    auto* server = new LoopbackHttpServer;
    server->enableTls(certificates.serverConfiguration());
    server->setMaxRequests(4 * (sitePages + sitePictures) + 100);
    server->setLifetime(kTimeoutMs);
    server->route(kHost, "/robots.txt", Reply::Data("User-agent: *\nDisallow:\n", "text/plain"));
    server->route(kHost, "/img/bg.gif", Reply::Data(pictureBody(-1), "image/gif"));
    for (int i = 0; i < sitePages; ++i) {
        server->route(kHost, pagePath(i), Reply::Html(pageBody(i)));
    }
    for (int i = 0; i < sitePictures; ++i) {
        server->route(kHost, picturePath(i), Reply::Data(pictureBody(i), "image/gif"));
    }
    ServerThread serving(server);
    const auto requestCount = [&] {
        int count = 0;
        serving.run([&] { count = server->requestCount(); });
        return count;
    };
    const auto connectionCount = [&] {
        int count = 0;
        serving.run([&] { count = server->connectionCount(); });
        return count;
    };
    if (!serving.start()) {
        print(QStringLiteral("The loopback server did not start."));
        return false;
    }
    const QString start = QStringLiteral("https://") + kHost + u'/';
    QSqlQuery q;
    Catalogue::Exec(q, QStringLiteral("INSERT INTO Projects (Title) VALUES (?)"), {"Bench"});
    const qint32 projectId = q.lastInsertId().toInt();
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                                   "VALUES (?, ?, 255, 2)"),
                    {projectId, start});
    NetProject project;
    project.ProjectID = projectId;
    project.Title = QStringLiteral("Bench");
    project.FileTypes = {QStringLiteral("html"), QStringLiteral("gif")};
    project.SearchQueries = SearchQueries();
    ProjectWebSite site;
    site.WebsiteID = q.lastInsertId().toInt();
    site.WebSite = start;
    site.Levels = AllLevels;
    project.WebSites.Add(site);

    QNetworkProxy::setApplicationProxy(server->proxy());
    {
        WebRetrievalRun run;
        run.setProject(project);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuSeconds();
        run.Load();
        run.Activate();
        const Wait::Outcome outcome = Wait::Until([&] { return run.IsReleased(); }, kTimeoutMs);
        *runSeconds = double(timer.nsecsElapsed()) / 1e9;
        runCpuSeconds = threadCpuSeconds() - cpuBefore;
        if (outcome != Wait::Outcome::Done) {
            print(QStringLiteral("The run did not end within the time allowed."));
            return false;
        }
        if (!run.RunNotes.isEmpty()) {
            print(QStringLiteral("The run noted: ") + run.RunNotes.join(QStringLiteral(" / ")));
        }
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const QString mirror = WebPrepModule::SiteMirrorFolder(WebPrepModule::GetSiteName(kHost));
    print(QStringLiteral("  Wendrin web run: %1 files in %2 s (%3 requests, %4 connections; its "
                         "thread used %5 s of processor time)")
              .arg(filesUnder(mirror))
              .arg(*runSeconds, 0, 'f', 3)
              .arg(requestCount())
              .arg(connectionCount())
              .arg(runCpuSeconds, 0, 'f', 3));
    const int connectionsBefore = connectionCount();

    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    if (wget.isEmpty()) {
        print(QStringLiteral("wget is not installed: no comparison."));
        return false;
    }
    QTemporaryDir wgetFolder;
    serving.run([&] { server->clearLog(); });
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY"),
                                QStringLiteral("http_proxy"), QStringLiteral("HTTP_PROXY"),
                                QStringLiteral("https_proxy"), QStringLiteral("HTTPS_PROXY")}) {
        environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const QStringList arguments = {
        QStringLiteral("-m"),
        QStringLiteral("-k"),
        QStringLiteral("-np"),
        QStringLiteral("-q"),
        QStringLiteral("--ca-certificate=") + certificates.caFile(),
        QStringLiteral("-e"),
        QStringLiteral("use_proxy=on"),
        QStringLiteral("-e"),
        QStringLiteral("https_proxy=http://127.0.0.1:%1/").arg(server->port()),
        QStringLiteral("-P"),
        wgetFolder.path(),
        start};
    QElapsedTimer timer;
    timer.start();
    process.start(wget, arguments);
    bool finished = false;
    QObject::connect(&process, &QProcess::finished, &app, [&] { finished = true; });
    QObject::connect(&process, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            finished = true;
        }
    });
    const Wait::Outcome outcome = Wait::Until([&] { return finished; }, kTimeoutMs);
    *wgetSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (outcome != Wait::Outcome::Done) {
        process.kill();
        process.waitForFinished(5000);
        print(QStringLiteral("wget did not end within the time allowed."));
        return false;
    }
    print(QStringLiteral("  wget -m -k -np --ca-certificate: %1 files in %2 s (%3 requests, %4 "
                         "connections, exit code %5)")
              .arg(filesUnder(wgetFolder.path()))
              .arg(*wgetSeconds, 0, 'f', 3)
              .arg(requestCount())
              .arg(connectionCount() - connectionsBefore)
              .arg(process.exitCode()));
    return true;
}

int measureHttps(QCoreApplication& app) {
    TestCertificates certificates;
    QString error;
    if (!certificates.create({kHost}, &error)) {
        print(QStringLiteral("No certificates: ") + error);
        return 1;
    }
    print(QStringLiteral("Site: %1 pages and %2 pictures on https://%3/, five rounds")
              .arg(sitePages)
              .arg(sitePictures)
              .arg(kHost));
    QList<double> ratios;
    for (int round = 1; round <= 5; ++round) {
        double runSeconds = 0;
        double wgetSeconds = 0;
        if (!httpsRound(app, certificates, &runSeconds, &wgetSeconds) || wgetSeconds <= 0) {
            return 1;
        }
        ratios.append(runSeconds / wgetSeconds);
        print(QStringLiteral("  round %1: ratio %2").arg(round).arg(ratios.last(), 0, 'f', 2));
    }
    std::sort(ratios.begin(), ratios.end());
    print(QStringLiteral("Ratio (Wendrin / wget) over https at %1 pages, median of five: %2")
              .arg(sitePages)
              .arg(ratios.at(2), 0, 'f', 2));
    return 0;
}

} // namespace
