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

private:
    LoopbackHttpServer& server_;
    QString host_;
};
