#pragma once
// The news reader tests' server: news.site-a.test with its group alt.test,
// both in a fresh catalogue and as a loopback news server that the news
// control reaches in its place. A test class derives from it, calls
// openServer() in init() and closeServer() in cleanup().
#include <QString>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "CatalogueRows.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "TempProfile.h"
#include "Wait.h"

class NewsServerFixture {
protected:
    // serverRow inserts the server's row, with the columns the test needs.
    // Time-outs shrink a hundredfold: the 30 s inactivity interval becomes
    // 300 ms.
    void openServer(const QString& serverRow) {
        profile = std::make_unique<TempProfile>();
        QVERIFY(profile->openFreshCatalogue());
        TimerHook::SetScale(0.01);
        serverId = CatalogueRows::Run(serverRow);
        groupId = CatalogueRows::Run(
            "INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.test')", {serverId});
        QVERIFY(serverId > 0 && groupId > 0);
        server = std::make_unique<LoopbackNntpServer>();
        QVERIFY(server->start());
        NewsControl::RouteForTests("news.site-a.test", 119, server->port());
    }

    void closeServer() {
        NewsControl::RouteForTests({}, 0, 0);
        server.reset();
        TimerHook::SetScale(1);
        Catalogue::Close();
        profile.reset();
    }

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<LoopbackNntpServer> server;
    qint32 serverId = 0;
    qint32 groupId = 0;
};
