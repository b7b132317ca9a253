// Storing a large group's overview: 100,000 lines from the loopback news server (on a thread
// of its own) into GroupHeaders by the news control, beside a plain reference client (a
// blocking socket, one transaction for everything). Prints both times and the ratio.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpSocket>

#include <cstdio>

#include "Catalogue.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "PlainNntpClient.h"
#include "TempProfile.h"
#include "Wait.h"

namespace {

constexpr int kLines = 100'000;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempProfile profile;
    QString error;
    if (!profile.openFreshCatalogue(&error)) {
        std::fprintf(stderr, "bench_overview: %s\n", qPrintable(error));
        return 1;
    }
    QSqlQuery q(Catalogue::Db());
    q.exec("INSERT INTO NewsServers (NewsServer, Port) VALUES ('news.site-a.test', 119)");
    const qint32 serverId = q.lastInsertId().toInt();
    q.exec(QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (%1, "
                          "'alt.binaries.test')")
               .arg(serverId));
    const qint32 groupId = q.lastInsertId().toInt();
    q.exec(QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (%1, "
                          "'alt.binaries.reference')")
               .arg(serverId));
    const qint32 referenceGroupId = q.lastInsertId().toInt();

    LoopbackNntpServer server;
    server.setLifetime(600000);
    server.addGroup("alt.binaries.test", 1, kLines);
    qint64 bytes = 0;
    for (int n = 1; n <= kLines; ++n) {
        const QByteArray f = PlainNntpClient::OverviewFields(n);
        bytes += f.size() + 10;
        server.addOverview("alt.binaries.test", n, f);
    }
    if (!server.startOnOwnThread()) {
        std::fprintf(stderr, "bench_overview: the loopback server did not start\n");
        return 1;
    }
    NewsControl::RouteForTests("news.site-a.test", 119, server.port());

    // The control, as the news run drives it: connect, group, overview from 0.
    NewsControl control;
    bool connected = false, selected = false, finished = false;
    QObject::connect(&control, &NewsControl::Connected, [&] { connected = true; });
    QObject::connect(&control, &NewsControl::GroupSelected, [&] { selected = true; });
    QObject::connect(&control, &NewsControl::XOVERFinished, [&] { finished = true; });
    control.setHost("news.site-a.test");
    control.setPort(119);
    control.Connect();
    Wait::Until([&] { return connected; }, 10000);
    control.setGroup("alt.binaries.test");
    Wait::Until([&] { return selected; }, 10000);
    QElapsedTimer timer;
    timer.start();
    control.XOVER(0, 0);
    Wait::Until([&] { return finished; }, 120000);
    const double ours = timer.nsecsElapsed() / 1e9;
    const int oursStored = PlainNntpClient::StoredHeaders(groupId);
    control.Disconnect();

    // The reference stores into another group, so that both start from an empty one.
    int refStored = 0;
    const double reference = PlainNntpClient::FetchAndStore(
        server.port(), "alt.binaries.test", kLines, serverId, referenceGroupId, &refStored);

    std::printf("Overview of %d lines (%.1f MB) stored in GroupHeaders\n", kLines, bytes / 1e6);
    std::printf("  NewsControl:        %.3f s, %d rows, %.0f lines/s\n", ours, oursStored,
                kLines / ours);
    std::printf("  plain reference:    %.3f s, %d rows, %.0f lines/s\n", reference, refStored,
                kLines / reference);
    std::printf("  ratio (ours/reference): %.2f\n", ours / reference);
    Catalogue::Close();
    return oursStored == kLines ? 0 : 1;
}
