// A whole news run over a large group: 100,000 overview lines from the loopback news server (on
// a thread of its own), stored and then walked with a keyword that matches none of them, once
// by the engine alone and once with the run's window shown (offscreen), beside the plain
// reference client's fetch-and-store of the same overview. Prints the seconds from the overview
// request to the run's end, the walk's share, and the ratios to the reference.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSqlQuery>

#include <cstdio>

#include "Catalogue.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "NewsGroupProject.h"
#include "NewsRetrievalRun.h"
#include "PlainNntpClient.h"
#include "TempProfile.h"
#include "Wait.h"
#include "frmNews.h"

namespace {

int kLines = 100'000;
const QString kHost = QStringLiteral("news.site-a.test");


qint32 Insert(const QString& sql, const QVariantList& values) {
    QSqlQuery q;
    return Catalogue::Exec(q, sql, values) ? q.lastInsertId().toInt() : 0;
}

NewsGroupProject Project(qint32 projectId, const QString& group) {
    NewsGroupProject p;
    p.ProjectID = projectId;
    p.Title = QStringLiteral("Holiday pictures");
    p.NewsGroups.Add(NewsGroup{kHost, group});
    p.SearchSubject = true;
    p.SearchFrom = false;
    p.Searches.Add(SearchQuery{0, QStringLiteral("volcano eruption"), false});
    return p;
}

struct Timing {
    double total = -1; // the overview request to the run's end
    double walk = -1;  // the headers stored to the run's end
    int walked = 0;
};

// Times one run from the overview request to its release; connect is given the run first.
template <class Start>
Timing TimeRun(NewsRetrievalRun* run, Start start) {
    Timing t;
    QElapsedTimer clock;
    qint64 requested = -1, stored = -1;
    QObject::connect(run, &NewsRetrievalRun::StatusTextChanged, [&](const QString& text) {
        if (requested < 0 && text.startsWith(u"Retrieving headers for ")) {
            requested = clock.nsecsElapsed();
        } else if (stored < 0 && text == u"Searching newsgroup...") {
            stored = clock.nsecsElapsed();
        }
    });
    QObject::connect(run, &NewsRetrievalRun::HeaderIndexChanged,
                     [&](int i) { t.walked = qMax(t.walked, i); });
    QPointer<NewsRetrievalRun> guard(run);
    bool released = false;
    QObject::connect(run, &NewsRetrievalRun::RunReleased, [&] { released = true; });
    clock.start();
    start();
    if (Wait::Until([&] { return released; }, 900000) != Wait::Outcome::Done)
        return t;
    const qint64 end = clock.nsecsElapsed();
    if (requested >= 0)
        t.total = (end - requested) / 1e9;
    if (stored >= 0)
        t.walk = (end - stored) / 1e9;
    return t;
}

QString Load() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An optional count of overview lines, for a profile of a smaller run.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        kLines = QByteArray(argv[1]).toInt();
    TempProfile profile;
    QString error;
    if (!profile.openFreshCatalogue(&error)) {
        std::fprintf(stderr, "bench_newsrun: %s\n", qPrintable(error));
        return 1;
    }
    const qint32 serverId =
        Insert(QStringLiteral("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, "
                              "UserName, Password, Disabled) VALUES (?, 119, 0, '', '', 0)"),
               {kHost});
    const QStringList groups = {QStringLiteral("alt.binaries.engine"),
                                QStringLiteral("alt.binaries.window"),
                                QStringLiteral("alt.binaries.reference")};
    QList<qint32> groupIds;
    LoopbackNntpServer server;
    server.setLifetime(1800000);
    for (const QString& g : groups) {
        groupIds << Insert(QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) "
                                          "VALUES (?, ?)"),
                           {serverId, g});
        server.addGroup(g.toLatin1(), 1, kLines);
        for (int n = 1; n <= kLines; ++n)
            server.addOverview(g.toLatin1(), n, PlainNntpClient::OverviewFields(n));
    }
    const qint32 projectId =
        Insert(QStringLiteral("INSERT INTO Projects (Title) VALUES (?)"),
               {QStringLiteral("Holiday pictures")});
    if (!server.startOnOwnThread()) {
        std::fprintf(stderr, "bench_newsrun: the loopback server did not start\n");
        return 1;
    }
    NewsControl::RouteForTests(kHost, 119, server.port());

    int refStored = 0;
    const double reference = PlainNntpClient::FetchAndStore(
        server.port(), groups[2].toLatin1(), kLines, serverId, groupIds[2], &refStored);

    // The engine alone, as a scheduled run drives it.
    Timing engine;
    {
        NewsRetrievalRun run;
        run.setNewsGroupProject(Project(projectId, groups[0]));
        run.Unattended = true;
        engine = TimeRun(&run, [&] {
            run.Load();
            run.Activate();
        });
    }
    const int engineStored = PlainNntpClient::StoredHeaders(groupIds[0]);

    // The run with its window on screen.
    Timing window;
    {
        QPointer<frmNews> form = frmNews::Instance();
        form->setNewsGroupProject(Project(projectId, groups[1]));
        window = TimeRun(form->Run(), [] { frmNews::ShowInstance(); });
        delete frmNews::Instance();
    }
    const int windowStored = PlainNntpClient::StoredHeaders(groupIds[1]);

    std::printf("News run over %d overview lines, a keyword that matches none (load %s)\n",
                kLines, qPrintable(Load()));
    std::printf("  plain reference fetch-and-store: %.3f s, %d rows\n", reference, refStored);
    std::printf("  engine run:  %.3f s (walk %.3f s, %d headers), %d rows, ratio %.2f\n",
                engine.total, engine.walk, engine.walked, engineStored,
                engine.total / reference);
    std::printf("  window run:  %.3f s (walk %.3f s, %d headers), %d rows, ratio %.2f\n",
                window.total, window.walk, window.walked, windowStored,
                window.total / reference);
    Catalogue::Close();
    const bool ok = engine.total > 0 && window.total > 0 && engineStored == kLines &&
                    windowStored == kLines && engine.walked == kLines && window.walked == kLines;
    return ok ? 0 : 1;
}
