/*
 * Sets up the surroundings a search run needs and gives tests short ways to fill the catalogue,
 * start a run and look at what it left. A test checks ok first, adds a project, its queries and an
 * engine, then calls runToEnd and compares requests, rows and files. The application proxy and the
 * timer scale are program-wide, so two harnesses must not be alive at once.
 */
#pragma once
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QSqlQuery>
#include <QTest>

#include "CSearchEngineProject.h"
#include "Catalogue.h"
#include "FakeSearchEngine.h"
#include "LoopbackHttpServer.h"
#include "SearchRetrievalRun.h"
#include "TempProfile.h"
#include "Wait.h"

// A fresh profile and catalogue, the loopback server as the proxy for every
// host, and the catalogue rows of search projects.
class SearchTestHarness {
public:
    SearchTestHarness() {
        // The server is not started when the catalogue cannot be opened; ok is then false.
        ok = profile.openFreshCatalogue() && server.start();
        server.setLifetime(120000);
        QNetworkProxy::setApplicationProxy(server.proxy());
        // A test may have shortened the timers; both ends of the harness put them back.
        TimerHook::SetScale(1.0);
    }
    ~SearchTestHarness() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        TimerHook::SetScale(1.0);
    }

    static QVariant value(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Catalogue::Db());
        if (!Catalogue::Exec(q, sql, values) || !q.next()) {
            // Also the answer when the statement fails; toInt() on this text gives 0.
            return QStringLiteral("<no row>");
        }
        return q.value(0);
    }
    static bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Catalogue::Db());
        return Catalogue::Exec(q, sql, values);
    }

    // A limit of 0 megabytes is stored unchecked. Returns 0 when the row cannot be written.
    qint32 newProject(int maxSearchResults, bool retrieveGraphics = false, int limitMegabytes = 0) {
        QSqlQuery q(Catalogue::Db());
        if (!Catalogue::Exec(q,
                             "INSERT INTO Projects (Title, MaxSearchResults, RetrieveGraphics, "
                             "Limit_TotalFiles, Limit_TotalFiles_Checked, Status) VALUES "
                             "('Search', ?, ?, ?, ?, 'New Project')",
                             {maxSearchResults, retrieveGraphics ? 1 : 0, limitMegabytes,
                              limitMegabytes > 0 ? 1 : 0})) {
            return 0;
        }
        return q.lastInsertId().toInt();
    }
    qint32 addQuery(qint32 projectId, const QString& keyword) {
        QSqlQuery q(Catalogue::Db());
        if (!Catalogue::Exec(q,
                             "INSERT INTO Keywords (ProjectID, Keyword, \"Case\") VALUES (?, ?, 0)",
                             {projectId, keyword})) {
            return 0;
        }
        return q.lastInsertId().toInt();
    }

    // Loads the project, runs it without a window and waits for its end.
    bool runToEnd(SearchRetrievalRun& run, qint32 projectId, int timeoutMs = 30000) {
        // The project must be set before the run is loaded, and the run loaded before it is
        // activated. False means it was not released in time.
        run.setSearchEngineProject(LoadSearchEngineProject(projectId));
        run.Form_Load();
        run.Form_Activate();
        return Wait::Until([&] { return run.IsReleased(); }, timeoutMs) == Wait::Outcome::Done;
    }

    QList<QByteArray> requestsTo(const QString& host) const {
        QList<QByteArray> out;
        for (const auto& r : server.requests()) {
            if (r.host == host) {
                out << r.path;
            }
        }
        return out;
    }

    static QString results(const QString& name = {}) {
        return SearchRetrievalRun::ResultsFolder() + (name.isEmpty() ? QString() : u'/' + name);
    }
    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        // A missing file thus differs from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Declared before the server, so it is destroyed after it.
    TempProfile profile;
    LoopbackHttpServer server;
    bool ok = false;
};
