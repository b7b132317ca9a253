// Mirrors a generated website served on loopback in three ways and prints the times and
// their ratios to wget's:
// - "engine": the web retrieval run alone, with no window;
// - "window": the run as the program makes it when a person runs a project: the main window
//   started as main() starts it, Run Project, the run's window shown in the main window's
//   child-window area (on the offscreen platform when no display is named);
// - "wget": `wget -m -k -np` against the same server, when wget is installed (with -p and
//   --ca-certificate over https).
// Each measurement starts from a fresh profile (catalogue and mirror folder).
//
// The sites ("--site"):
// - small: a binary tree of about 2 KB pages, each showing a picture of its own;
// - docs: pages like real documentation, 30 to 100 KB with 200 to 400 links each (half of
//   them to a place in the page, with a fragment), among a few shared pictures.
// Every site is measured at each size given (pages; 2,000 without one), each size as often as
// --repeat says (1 without it); with more than one round the medians are printed too:
//     bench_mirror --repeat 5 --site docs 2000
// A benchmark, not a test: it prints figures and always ends with 0 unless a mirror could not
// be made at all.
//
// With --https the sites are served over TLS instead, with a certificate of a CA made for the
// run with openssl, which [Network] CAFile and wget's --ca-certificate name:
//     bench_mirror --https --repeat 5 2000
//
// A section is one site served one way (kSections): a further way of serving it (another
// scheme, another server) is one more entry there, with its own Serve function.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <cstdio>

#include <sys/resource.h>

#include "AppState.h"
#include "Catalogue.h"
#include "HelpViewer.h"
#include "LoopbackHttpServer.h"
#include "MainWindow.h"
#include "NetProject.h"
#include "ProjectsWindowServices.h"
#include "RetrievalComponents.h"
#include "RunDispatch.h"
#include "ScheduledEvents.h"
#include "ServerThread.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TempProfile.h"
#include "TestCertificates.h"
#include "Wait.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"
#include "WindowServices.h"
#include "frmWebRetrieval.h"

using Reply = LoopbackHttpServer::Reply;

namespace {

const QString kHost = QStringLiteral("www.bench.test");
constexpr int kTimeoutMs = 30 * 60 * 1000;

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// CPU seconds the calling thread has used, user and system together.
double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

QByteArray pictureBody(int i, int size = 4096) {
    QByteArray body("GIF89a");
    body.reserve(size);
    while (body.size() < size) {
        body += char('A' + (i + body.size()) % 26);
    }
    return body;
}

// ---------------------------------------------------------------------------
// The sites

// Page i lies in folder s<i/100>; page 0 is the site's root.
QByteArray pagePath(int i) {
    if (i == 0) {
        return "/";
    }
    return QStringLiteral("/s%1/p%2.html").arg(i / 100).arg(i).toLatin1();
}

struct SiteShape {
    const char* key;
    const char* title;
    // The site's files (path, reply) for a size of `pages` pages.
    std::function<QList<std::pair<QByteArray, Reply>>(int pages)> files;
};

// Each page links to its two children in a binary tree, to the next page (relative when it is
// in the same folder), back to the start page, and shows one picture of its own; with some
// filler text it weighs about 2 KB.
QList<std::pair<QByteArray, Reply>> smallPages(int pages) {
    const auto picturePath = [](int i) {
        return QStringLiteral("/img/%1/pic%2.gif").arg(i / 100).arg(i).toLatin1();
    };
    QList<std::pair<QByteArray, Reply>> files;
    files.append({"/img/bg.gif", Reply::Data(pictureBody(-1), "image/gif")});
    for (int i = 0; i < pages; ++i) {
        QByteArray body = "<html><head><title>Page " + QByteArray::number(i) +
                          "</title></head><body background=\"/img/bg.gif\">\n<h1>Page " +
                          QByteArray::number(i) + "</h1>\n";
        for (int child : {2 * i + 1, 2 * i + 2}) {
            if (child < pages) {
                body += "<p><a href=\"" + pagePath(child) + "\">Page " +
                        QByteArray::number(child) + "</a></p>\n";
            }
        }
        const int next = i + 1;
        if (next < pages) {
            const bool sameFolder = i > 0 && next / 100 == i / 100;
            const QByteArray link =
                sameFolder ? "p" + QByteArray::number(next) + ".html" : pagePath(next);
            body += "<p><a href=\"" + link + "\">Next</a></p>\n";
        }
        body += "<p><a href=\"/\">Home</a> <a href=\"mailto:web@bench.test\">Mail</a></p>\n";
        body += "<img src=\"" + picturePath(i) + "\" alt=\"picture\">\n";
        for (int line = 0; line < 16; ++line) {
            body += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                    "tempor.</p>\n";
        }
        body += "</body></html>\n";
        files.append({pagePath(i), Reply::Html(body)});
        files.append({picturePath(i), Reply::Data(pictureBody(i), "image/gif")});
    }
    return files;
}

// The link from page `from` to page `to` as documentation writes it: relative to the page's
// folder, to the site's root for the start page.
QByteArray docsLink(int from, int to) {
    if (to == 0) {
        return from == 0 ? "./" : "../";
    }
    const QByteArray name = "p" + QByteArray::number(to) + ".html";
    if (from != 0 && from / 100 == to / 100) {
        return name;
    }
    return (from == 0 ? "s" : "../s") + QByteArray::number(to / 100) + "/" + name;
}

// Pages of 30 to 100 KB with 200 to 400 links each: a navigation list, then sections of text
// whose paragraphs link on; half of the links name a section of their target. Every page is
// reached through the next one, whatever the other links pick.
QList<std::pair<QByteArray, Reply>> docsPages(int pages) {
    constexpr int kPictures = 24;
    QList<std::pair<QByteArray, Reply>> files;
    for (int p = 0; p < kPictures; ++p) {
        files.append({"/_static/icon" + QByteArray::number(p) + ".gif",
                      Reply::Data(pictureBody(p, 1500), "image/gif")});
    }
    static const char* const kWords[] = {
        "the",      "offline", "reading", "function", "returns", "value",   "of",
        "module",   "and",     "option",  "default",  "is",      "called",  "when",
        "argument", "list",    "a",       "string",   "object",  "method",  "see",
        "also",     "example", "which",   "to",       "in",      "section", "file"};
    for (int i = 0; i < pages; ++i) {
        QRandomGenerator random(quint32(7919 * i + 17));
        const qsizetype target = 30 * 1024 + random.bounded(70 * 1024);
        const int linkCount = 200 + int(random.bounded(201));
        const auto words = [&](int count) {
            QByteArray out;
            for (int w = 0; w < count; ++w) {
                out += kWords[random.bounded(int(std::size(kWords)))];
                out += ' ';
            }
            return out;
        };
        const auto link = [&](int n) {
            const int to = n == 0 && i + 1 < pages ? i + 1 : int(random.bounded(pages));
            QByteArray href = docsLink(i, to);
            if (n % 2 == 1) {
                href += "#section-" + QByteArray::number(random.bounded(12));
            }
            return "<a class=\"reference internal\" href=\"" + href + "\">" + words(2).trimmed() +
                   "</a>";
        };
        const QByteArray up = i == 0 ? "" : "../";
        QByteArray body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                          "<title>Page " +
                          QByteArray::number(i) + " &mdash; " + words(3) +
                          "</title>\n<style>body { font-family: sans-serif }</style>\n"
                          "</head><body>\n<div class=\"nav\"><img src=\"" +
                          up + "_static/icon" + QByteArray::number(i % kPictures) +
                          ".gif\" alt=\"logo\">\n<ul>\n";
        int made = 0;
        const int navLinks = linkCount / 4;
        for (; made < navLinks; ++made) {
            body += "<li class=\"toctree-l1\">" + link(made) + "</li>\n";
        }
        body += "</ul></div>\n<div class=\"body\" role=\"main\">\n";
        const int rest = linkCount - made;
        // The paragraphs share out the remaining links and fill the page to its size; a
        // paragraph's link and its closing words take about 110 bytes of it.
        constexpr qsizetype kLinkBytes = 110;
        const qsizetype perLink =
            qMax<qsizetype>(40, (target - body.size()) / qMax(1, rest) - kLinkBytes);
        int section = 0;
        while (made < linkCount || body.size() < target) {
            if (made % 20 == 0) {
                body += "<h2 id=\"section-" + QByteArray::number(section) + "\">" + words(4) +
                        "</h2>\n";
                ++section;
            }
            QByteArray paragraph = "<p>";
            while (paragraph.size() < perLink) {
                paragraph += words(8);
            }
            if (made < linkCount) {
                paragraph += link(made++);
            }
            body += paragraph + " " + words(4) + "</p>\n";
            if (made >= linkCount && body.size() >= target) {
                break;
            }
        }
        body += "</div>\n<div class=\"footer\"><a href=\"" + docsLink(i, 0) +
                "\">Home</a></div>\n</body></html>\n";
        files.append({pagePath(i), Reply::Html(body)});
    }
    return files;
}

const SiteShape kShapes[] = {
    {"small", "small pages", smallPages},
    {"docs", "documentation pages", docsPages},
};

// ---------------------------------------------------------------------------
// Serving

// A site being served: what the mirrors reach it by.
class ServedSite {
public:
    virtual ~ServedSite() = default;
    // The website as a project stores it.
    virtual QString StartUrl() const = 0;
    // The proxy through which the program reaches the site's named host.
    virtual QNetworkProxy Proxy() const = 0;
    // wget's arguments for reaching the site, before its address.
    virtual QStringList WgetArguments() const = 0;
    virtual QString Description() const = 0;
    // The CA file the program is to trust for it ("" for none).
    virtual QString CaFile() const { return {}; }
    virtual int RequestCount() = 0;
    virtual void ClearLog() = 0;
};

// http, or https with `tls`, from a loopback server on a thread of its own, so that serving
// takes no time from the mirror being measured, as it takes none from wget.
class LoopbackSite final : public ServedSite {
public:
    // `runs`: how many mirrors will be made of the site.
    LoopbackSite(const QList<std::pair<QByteArray, Reply>>& files, int runs,
                 const TestCertificates* tls = nullptr)
        : server_(new LoopbackHttpServer), serving_(server_), tls_(tls) {
        if (tls_) {
            server_->enableTls(tls_->serverConfiguration());
        }
        server_->setMaxRequests(int(qMin<qsizetype>((2 * files.size() + 100) * runs, 1 << 30)));
        server_->setLifetime(kTimeoutMs);
        server_->route(kHost, "/robots.txt",
                       Reply::Data("User-agent: *\nDisallow:\n", "text/plain"));
        for (const auto& [path, reply] : files) {
            server_->route(kHost, path, reply);
        }
        started_ = serving_.start();
    }
    bool started() const { return started_; }
    QString StartUrl() const override { return scheme() + QStringLiteral("://") + kHost + u'/'; }
    QNetworkProxy Proxy() const override { return server_->proxy(); }
    QStringList WgetArguments() const override {
        QStringList arguments = {
            QStringLiteral("-e"), QStringLiteral("use_proxy=on"), QStringLiteral("-e"),
            QStringLiteral("%1_proxy=http://127.0.0.1:%2/").arg(scheme()).arg(server_->port())};
        if (tls_) {
            // With its page requisites, as the program fetches a page's.
            arguments << QStringLiteral("-p")
                      << QStringLiteral("--ca-certificate=") + tls_->caFile();
        }
        return arguments;
    }
    QString Description() const override {
        return QStringLiteral("%1://%2/ (loopback port %3)")
            .arg(scheme(), kHost)
            .arg(server_->port());
    }
    QString CaFile() const override { return tls_ ? tls_->caFile() : QString(); }
    int RequestCount() override {
        int count = 0;
        serving_.run([&] { count = server_->requestCount(); });
        return count;
    }
    void ClearLog() override {
        serving_.run([&] { server_->clearLog(); });
    }

private:
    QString scheme() const { return tls_ ? QStringLiteral("https") : QStringLiteral("http"); }

    LoopbackHttpServer* server_;
    ServerThread serving_;
    const TestCertificates* tls_;
    bool started_ = false;
};

struct Section {
    const SiteShape* shape;
    const char* served; // how the site is served, for the report
    // Serves the files for `runs` mirrors.
    std::function<std::unique_ptr<ServedSite>(const QList<std::pair<QByteArray, Reply>>&,
                                              int runs)>
        Serve;
};

std::unique_ptr<ServedSite> servePlainHttp(const QList<std::pair<QByteArray, Reply>>& files,
                                           int runs) {
    auto site = std::make_unique<LoopbackSite>(files, runs);
    if (!site->started()) {
        return nullptr;
    }
    return site;
}

std::unique_ptr<ServedSite> serveHttps(const QList<std::pair<QByteArray, Reply>>& files,
                                       int runs) {
    // One CA and certificate for the whole benchmark.
    static TestCertificates certificates;
    static const bool made = [] {
        QString error;
        if (!certificates.create({kHost}, &error)) {
            print(QStringLiteral("No certificates: ") + error);
            return false;
        }
        return true;
    }();
    if (!made) {
        return nullptr;
    }
    auto site = std::make_unique<LoopbackSite>(files, runs, &certificates);
    if (!site->started()) {
        return nullptr;
    }
    return site;
}

const Section kSections[] = {
    {&kShapes[0], "over http", servePlainHttp},
    {&kShapes[1], "over http", servePlainHttp},
    {&kShapes[0], "over https", serveHttps},
    {&kShapes[1], "over https", serveHttps},
};

// The https sections: only with --https, the others only without it.
bool servedOverHttps(const Section& section) {
    return QLatin1String(section.served) == u"over https";
}

// ---------------------------------------------------------------------------
// The mirrors

struct Outcome {
    double seconds = 0;
    int files = 0;
    QString note; // what else the report says
};

// The project of one website, every level, pages and pictures; its id.
qint32 addProject(const ServedSite& site, NetProject* project) {
    QSqlQuery q;
    Catalogue::Exec(q, QStringLiteral("INSERT INTO Projects (Title) VALUES (?)"), {"Bench"});
    const qint32 projectId = q.lastInsertId().toInt();
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                                   "VALUES (?, ?, 255, 2)"),
                    {projectId, site.StartUrl()});
    const qint32 websiteId = q.lastInsertId().toInt();
    Catalogue::Exec(q,
                    QStringLiteral("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) "
                                   "SELECT ?, FileTypeID FROM FileType WHERE FileType IN "
                                   "('html', 'gif')"),
                    {projectId});
    if (project) {
        project->ProjectID = projectId;
        project->Title = QStringLiteral("Bench");
        project->FileTypes = {QStringLiteral("html"), QStringLiteral("gif")};
        project->SearchQueries = SearchQueries();
        ProjectWebSite website;
        website.WebsiteID = websiteId;
        website.WebSite = site.StartUrl();
        website.Levels = AllLevels;
        project->WebSites.Add(website);
    }
    return projectId;
}

QString mirrorFolder() {
    return WebPrepModule::SiteMirrorFolder(WebPrepModule::GetSiteName(kHost));
}

std::optional<Outcome> engineRun(ServedSite& site) {
    TempProfile profile;
    QString error;
    if (!profile.isValid() || !profile.openFreshCatalogue(&error)) {
        print(QStringLiteral("No catalogue: ") + error);
        return std::nullopt;
    }
    if (!site.CaFile().isEmpty()) {
        Settings::SaveSetting(QStringLiteral("Network"), QStringLiteral("CAFile"), site.CaFile());
    }
    NetProject project;
    addProject(site, &project);
    QNetworkProxy::setApplicationProxy(site.Proxy());
    Outcome outcome;
    double cpu = 0;
    {
        WebRetrievalRun run;
        run.setProject(project);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuSeconds();
        run.Load();
        run.Activate();
        const Wait::Outcome waited = Wait::Until([&] { return run.IsReleased(); }, kTimeoutMs);
        outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
        cpu = threadCpuSeconds() - cpuBefore;
        if (waited != Wait::Outcome::Done) {
            print(QStringLiteral("The run did not end within the time allowed."));
            return std::nullopt;
        }
    }
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    outcome.files = filesUnder(mirrorFolder());
    outcome.note = QStringLiteral("its thread used %1 s of processor time").arg(cpu, 0, 'f', 3);
    Catalogue::Close();
    return outcome;
}

// What a start on an ordinary desktop finds: a tray, a network connection, tips off, no other
// instance holding the lock.
std::optional<Outcome> windowRun(ServedSite& site) {
    TempProfile profile;
    QTemporaryDir lockFolder;
    if (!profile.isValid() || !lockFolder.isValid()) {
        return std::nullopt;
    }
    SingleInstance::SetLockFolder(lockFolder.path());
    frmMain::SetTrayAvailableOverride(true);
    Settings::SaveSetting("Connection", "Type", "NETWORK");
    Settings::SaveSetting("Options", "Show Tips at Startup", "0");
    if (!site.CaFile().isEmpty()) {
        Settings::SaveSetting(QStringLiteral("Network"), QStringLiteral("CAFile"), site.CaFile());
    }
    Outcome outcome;
    double cpu = 0;
    bool made = false;
    {
        frmMain main;
        RegisterProjectsWindowServices(&main);
        int code = 0;
        if (main.StartUp({}, &code)) {
            main.MDIForm_Activate();
            const qint32 projectId = addProject(site, nullptr);
            QNetworkProxy::setApplicationProxy(site.Proxy());
            // The projects window's selection, then its Run Project command.
            CurrentProject().ProjectID = projectId;
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuSeconds();
            RunDispatch::MI_Projects_Mouse_Menu_Run_Project_Click();
            QPointer<frmWebRetrieval> window = frmWebRetrieval::IsLoaded()
                                                   ? frmWebRetrieval::Instance()
                                                   : nullptr;
            if (window) {
                made = Wait::Until([&] { return window.isNull(); }, kTimeoutMs) ==
                       Wait::Outcome::Done;
            }
            outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
            cpu = threadCpuSeconds() - cpuBefore;
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
            outcome.files = filesUnder(mirrorFolder());
            if (!window && !made) {
                print(QStringLiteral("Run Project showed no web retrieval window."));
            }
        }
        QuitFlag = true;
    }
    QuitFlag = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowServices::Reset();
    SingleInstance::Release();
    SingleInstance::SetLockFolder({});
    frmMain::SetTrayAvailableOverride(std::nullopt);
    QuitHelp();
    Catalogue::Close();
    if (!made) {
        print(QStringLiteral("The run in its window did not end within the time allowed."));
        return std::nullopt;
    }
    outcome.note =
        QStringLiteral("the program's thread used %1 s of processor time").arg(cpu, 0, 'f', 3);
    return outcome;
}

std::optional<Outcome> wgetRun(ServedSite& site) {
    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    if (wget.isEmpty()) {
        return std::nullopt;
    }
    QTemporaryDir folder;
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
    QStringList arguments = {QStringLiteral("-m"), QStringLiteral("-k"), QStringLiteral("-np"),
                             QStringLiteral("-q")};
    // What the site adds besides its proxy, for the report.
    QStringList own;
    for (const QString& argument : site.WgetArguments()) {
        if (argument.startsWith(u'-') && argument != u"-e") {
            own << argument.section(u'=', 0, 0);
        }
    }
    arguments += site.WgetArguments();
    arguments += {QStringLiteral("-P"), folder.path(), site.StartUrl()};
    QElapsedTimer timer;
    timer.start();
    process.start(wget, arguments);
    bool finished = false;
    QObject::connect(&process, &QProcess::finished, &process, [&] { finished = true; });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            finished = true;
        }
    });
    // Waited for in the event loop, which the process's signals need.
    const Wait::Outcome waited = Wait::Until([&] { return finished; }, kTimeoutMs);
    Outcome outcome;
    outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
    if (waited != Wait::Outcome::Done) {
        process.kill();
        process.waitForFinished(5000);
        print(QStringLiteral("wget did not end within the time allowed."));
        return std::nullopt;
    }
    outcome.files = filesUnder(folder.path());
    outcome.note = QStringLiteral("exit code %1").arg(process.exitCode());
    if (!own.isEmpty()) {
        outcome.note += QStringLiteral("; also ") + own.join(u' ');
    }
    return outcome;
}

struct Mirror {
    const char* name;
    std::optional<Outcome> (*run)(ServedSite& site);
};

// wget first, so that the ratios of a round can be printed as soon as each run ends.
const Mirror kMirrors[] = {
    {"wget -m -k -np", wgetRun},
    {"Wendrin web run (engine)", engineRun},
    {"Wendrin web run (window)", windowRun},
};

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

QString ratioList(const QList<double>& ratios) {
    QStringList texts;
    for (double r : ratios) {
        texts << QString::number(r, 'f', 2);
    }
    return texts.join(QStringLiteral(", "));
}

// One section at one size, `rounds` times over; false when no mirror could be made.
bool measure(const Section& section, int pages, int rounds) {
    const auto files = section.shape->files(pages);
    qint64 bytes = 0;
    for (const auto& entry : files) {
        bytes += entry.second.body.size();
    }
    std::unique_ptr<ServedSite> site = section.Serve(files, rounds * int(std::size(kMirrors)));
    if (!site) {
        print(QStringLiteral("The site could not be served."));
        return false;
    }
    print(QStringLiteral("Site: %1, %2 pages, %3 files of %4 MB in all, %5 on %6")
              .arg(QLatin1String(section.shape->title))
              .arg(pages)
              .arg(files.size())
              .arg(double(bytes) / 1e6, 0, 'f', 1)
              .arg(QLatin1String(section.served), site->Description()));
    // Ratios to wget's time of the same round, by mirror.
    QList<QList<double>> ratios(std::size(kMirrors));
    bool any = false;
    for (int round = 1; round <= rounds; ++round) {
        std::optional<double> wgetSeconds;
        for (size_t m = 0; m < std::size(kMirrors); ++m) {
            const Mirror& mirror = kMirrors[m];
            site->ClearLog();
            const std::optional<Outcome> outcome = mirror.run(*site);
            if (!outcome) {
                if (mirror.run == wgetRun) {
                    print(QStringLiteral("  wget is not installed: no comparison."));
                }
                continue;
            }
            any = true;
            QString line = QStringLiteral("  round %1, %2: %3 files in %4 s (%5 requests; %6)")
                               .arg(round)
                               .arg(QLatin1String(mirror.name))
                               .arg(outcome->files)
                               .arg(outcome->seconds, 0, 'f', 3)
                               .arg(site->RequestCount())
                               .arg(outcome->note);
            if (mirror.run == wgetRun) {
                wgetSeconds = outcome->seconds;
            } else if (wgetSeconds && *wgetSeconds > 0) {
                const double ratio = outcome->seconds / *wgetSeconds;
                ratios[m].append(ratio);
                line += QStringLiteral(", ratio to wget %1").arg(ratio, 0, 'f', 2);
            }
            print(line);
        }
    }
    for (size_t m = 0; m < std::size(kMirrors); ++m) {
        if (ratios[m].isEmpty()) {
            continue;
        }
        print(QStringLiteral("  Ratio (%1 / wget) at %2 pages of %3: median of %4 %5 (%6)")
                  .arg(QLatin1String(kMirrors[m].name))
                  .arg(pages)
                  .arg(QLatin1String(section.shape->title))
                  .arg(ratios[m].size())
                  .arg(median(ratios[m]), 0, 'f', 2)
                  .arg(ratioList(ratios[m])));
    }
    return any;
}

} // namespace

int main(int argc, char** argv) {
    // The run's window is shown as the program shows it; without a display, offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString usage = QStringLiteral(
        "Usage: bench_mirror [--https] [--repeat N] [--site small|docs] [pages ...] (each 1 to "
        "100000)");
    bool https = false;
    QList<int> sizes;
    int rounds = 1;
    QString only;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == u"--repeat" && i + 1 < args.size()) {
            rounds = args[++i].toInt(&ok);
            if (!ok || rounds < 1 || rounds > 100) {
                print(usage);
                return 2;
            }
            continue;
        }
        if (args[i] == u"--https") {
            https = true;
            continue;
        }
        if (args[i] == u"--site" && i + 1 < args.size()) {
            only = args[++i];
            continue;
        }
        const int size = args[i].toInt(&ok);
        if (!ok || size < 1 || size > 100000) {
            print(usage);
            return 2;
        }
        sizes.append(size);
    }
    if (sizes.isEmpty()) {
        sizes.append(2000);
    }
    // What main() registers for the main window's commands.
    ScheduledEvents::RegisterScheduleServices();
    RunDispatch::RegisterDispatchServices();
    RegisterWebRetrieval();

    int result = 0;
    for (const Section& section : kSections) {
        if ((!only.isEmpty() && only != QLatin1String(section.shape->key)) ||
            servedOverHttps(section) != https) {
            continue;
        }
        for (const int size : sizes) {
            if (!measure(section, size, rounds)) {
                result = 1;
            }
        }
    }
    return result;
}
