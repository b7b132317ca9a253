#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class LoopbackNntpServer;
class NewsControl;

// What the news targets share: one news client, connected to a news server
// of its own on the loopback (the fixture of the tests) with one group
// selected, the catalogue rows of both, and the client's events counted.
// Made on first use, after FuzzSupport::Start(true); lives until the process
// ends. Every wait is bounded.
namespace FuzzNews {

inline const QString kHost = QStringLiteral("news.site-a.test");
inline const QByteArray kGroup = "alt.binaries.test";
// How long any answer of the loopback server may take.
constexpr int kWaitMs = 5000;

struct Session {
    LoopbackNntpServer* server = nullptr;
    NewsControl* control = nullptr;
    qint32 serverId = 0; // the catalogue's NewsServers and NewsGroups ids
    qint32 groupId = 0;

    // The client's events since the last ClearCounts.
    bool connected = false;
    int groupSelected = 0;
    int xoverFinished = 0;
    int articleRetrieved = 0;
    int errors = 0;
    int disconnected = 0;
    QStringList errorTexts;

    void ClearCounts();
    // Connects and selects the group unless that is done; fails the input
    // when it takes longer than kWaitMs.
    void Ready();
    // Fetches the article (ArticleRetrieved or Error, bounded); true when it came.
    bool Fetch(qint64 articleNumber);
};

Session& Get();

} // namespace FuzzNews
