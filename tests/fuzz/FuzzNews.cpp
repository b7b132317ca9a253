/*
 * Keeps one news client and its loopback server for the whole process and turns the client's
 * signals into counters that callers wait on. Get builds and wires the pair; Fetch calls Ready,
 * which connects and selects the group if needed, then asks for the article. The counters are
 * cleared before a request, so that an earlier event is not taken for its answer.
 */
#include "FuzzNews.h"

#include <limits>

#include "CatalogueRows.h"
#include "FuzzSupport.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"

namespace FuzzNews {

// Leaves connected alone: it is a state, not a count, and Ready relies on it.
void Session::ClearCounts() {
    groupSelected = xoverFinished = articleRetrieved = errors = disconnected = 0;
    errorTexts.clear();
}

void Session::Ready() {
    if (connected) {
        return;
    }
    ClearCounts();
    control->Connect();
    // A disconnect also ends the wait, so connected is tested again afterwards.
    FUZZ_CHECK(FuzzSupport::WaitFor([&] { return connected || disconnected > 0; }, kWaitMs) &&
                   connected,
               errorTexts.join(QLatin1Char('\n')));
    control->setGroup(QString::fromLatin1(kGroup));
    FUZZ_CHECK(FuzzSupport::WaitFor([&] { return groupSelected > 0 || errors > 0; }, kWaitMs) &&
                   groupSelected == 1,
               errorTexts.join(QLatin1Char('\n')));
    ClearCounts();
}

bool Session::Fetch(qint64 articleNumber) {
    Ready();
    ClearCounts();
    control->RetrieveArticle(QString::number(articleNumber));
    // An Error is an answer too and gives false; only silence fails the input here.
    FUZZ_CHECK(FuzzSupport::WaitFor([&] { return articleRetrieved > 0 || errors > 0; }, kWaitMs),
               QStringLiteral("article %1").arg(articleNumber));
    const bool came = articleRetrieved == 1 && errors == 0;
    ClearCounts();
    return came;
}

Session& Get() {
    // The pointer is set before the signals are wired, so a handler that calls Get during set-up
    // finds the same session.
    static Session* s = nullptr;
    if (s) {
        return *s;
    }
    s = new Session;
    s->server = new LoopbackNntpServer;
    s->server->setMaxCommands(std::numeric_limits<int>::max());
    s->server->setLifetime(std::numeric_limits<int>::max());
    s->server->addGroup(kGroup, 1, 1000);
    if (!s->server->start()) {
        FuzzSupport::Fail("the loopback server starts", QString());
    }
    s->serverId = CatalogueRows::Run(
        QStringLiteral("INSERT INTO NewsServers (NewsServer, Port) VALUES (?, 119)"), {kHost});
    s->groupId = CatalogueRows::Run(
        QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)"),
        {s->serverId, QString::fromLatin1(kGroup)});
    if (s->serverId <= 0 || s->groupId <= 0) {
        FuzzSupport::Fail("the catalogue rows are made", QString());
    }
    NewsControl::RouteForTests(kHost, 119, s->server->port());
    s->control = new NewsControl;
    s->control->setHost(kHost);
    s->control->setPort(119);
    NewsControl* c = s->control;
    QObject::connect(c, &NewsControl::Connected, [] { Get().connected = true; });
    QObject::connect(c, &NewsControl::Disconnected, [] {
        // Makes the next Ready connect and select the group again.
        Get().connected = false;
        ++Get().disconnected;
    });
    QObject::connect(c, &NewsControl::GroupSelected, [] { ++Get().groupSelected; });
    QObject::connect(c, &NewsControl::XOVERFinished, [] { ++Get().xoverFinished; });
    QObject::connect(c, &NewsControl::ArticleRetrieved, [] { ++Get().articleRetrieved; });
    QObject::connect(c, &NewsControl::Error, [](const QString& text) {
        ++Get().errors;
        Get().errorTexts.append(text);
    });
    return *s;
}

} // namespace FuzzNews
