#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "LoopbackHttpServer.h"

// A web search engine for tests, over a LoopbackHttpServer used as the proxy:
// its host (www.engine.test unless told otherwise) answers
// "/search?q=<encoded query>" with a result page of the links a test gives,
// in that order, as plain <A HREF> anchors among the engine's own links. The
// hosts the links point to serve pages and pictures through the same server.
class FakeSearchEngine {
public:
    using Reply = LoopbackHttpServer::Reply;

    explicit FakeSearchEngine(LoopbackHttpServer& server,
                              const QString& host = QStringLiteral("www.engine.test"));

    QString host() const { return host_; }
    // The engine's Address as the catalogue stores it: "http://" and the host.
    QString address() const { return QStringLiteral("http://") + host_; }

    // The result page for the query, which arrives URL-encoded as the run
    // sends it (the path is "/search?q=" and that text).
    void answer(const QByteArray& encodedQuery, const QStringList& links);
    // Any other answer for the query (an error, a redirect, silence).
    void answer(const QByteArray& encodedQuery, const Reply& reply);
    // The engine's result page for these links, each href written as given
    // (quoted, so a link may hold blanks or entities), with the engine's own
    // navigation links around them.
    static QByteArray resultPage(const QStringList& links);

    // A page or a picture on a result host.
    void page(const QString& host, const QByteArray& path, const QByteArray& html);
    void picture(const QString& host, const QByteArray& path, const QByteArray& bytes);
    void reply(const QString& host, const QByteArray& path, const Reply& reply);

    // Writes the engine's catalogue rows in one call: its SearchEngines row
    // (category 1, Prefix "search?q=", no suffix), one IgnoredDomains row per
    // label and, for a project id above 0, its SelectedSearchEngines row.
    // False when a row could not be written.
    bool writeRows(int searchEngineId, const QString& name, qint32 projectId = 0,
                   bool allowLocalLinks = false, const QStringList& ignoredLabels = {}) const;

    LoopbackHttpServer& server() { return server_; }

    // An engine and result sites gone bad, set up for one query. Each mode
    // but EveryLinkFailing lists goodLink() after its bad hit, so a test can
    // see that the run goes on past it.
    enum class Misbehaviour {
        EndlessPage,         // the first hit's page never ends
        HugeAnnounced,       // the first hit's page announces 2 GiB and keeps coming
        EndlessPicture,      // the first hit's page shows a picture that never ends
        Drip,                // the first hit's page comes one byte at a time, for ever
        RefusedPort,         // the first hit is on a port where nothing listens
        EveryLinkFailing,    // a redirect loop, a redirect to a file: address, a
                             // refused port, a reset connection and a 404
        DuplicateHits,       // every hit listed twice, once more with a fragment
        RefetchWithPictures, // hits whose pages show pictures and answer every
                             // probe as changed
    };
    void misbehave(Misbehaviour mode, const QByteArray& encodedQuery);
    // The hit every mode but EveryLinkFailing lists after its bad one, and the
    // title of its page.
    static QString goodLink() { return QStringLiteral("http://www.site-good.test/good.html"); }
    static QByteArray goodTitle() { return "Good page"; }
    // RefetchWithPictures: the pictures of its hits, by address.
    static QStringList refetchPictures();
    // A port on 127.0.0.1 where nothing listens (bound, then let go).
    static quint16 closedPort();

private:
    LoopbackHttpServer& server_;
    QString host_;
};
