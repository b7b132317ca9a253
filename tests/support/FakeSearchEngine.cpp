#include "FakeSearchEngine.h"

#include <QSqlQuery>

#include "Catalogue.h"

FakeSearchEngine::FakeSearchEngine(LoopbackHttpServer& server, const QString& host)
    : server_(server), host_(host) {}

QByteArray FakeSearchEngine::resultPage(const QStringList& links) {
    QByteArray page =
        "<!DOCTYPE html>\n<html><head><title>Results</title></head><body>\n"
        "<div class=\"nav\"><a href=\"/\">Home</a> <a href=\"/about\">About</a></div>\n"
        "<ol>\n";
    for (const QString& link : links) {
        page += "<li><a class=\"title\" href=\"" + link.toUtf8() + "\">" + link.toUtf8() +
                "</a></li>\n";
    }
    page += "</ol>\n<p><a href=\"/search?q=next&amp;page=2\">Next</a></p></body></html>\n";
    return page;
}

void FakeSearchEngine::answer(const QByteArray& encodedQuery, const QStringList& links) {
    answer(encodedQuery, Reply::Html(resultPage(links)));
}

void FakeSearchEngine::answer(const QByteArray& encodedQuery, const Reply& reply) {
    server_.route(host_, "/search?q=" + encodedQuery, reply);
}

void FakeSearchEngine::page(const QString& host, const QByteArray& path, const QByteArray& html) {
    server_.route(host, path, Reply::Html(html));
}

void FakeSearchEngine::picture(const QString& host, const QByteArray& path,
                               const QByteArray& bytes) {
    server_.route(host, path, Reply::Data(bytes, "image/gif"));
}

void FakeSearchEngine::reply(const QString& host, const QByteArray& path, const Reply& reply) {
    server_.route(host, path, reply);
}

bool FakeSearchEngine::writeRows(int searchEngineId, const QString& name, qint32 projectId,
                                 bool allowLocalLinks, const QStringList& ignoredLabels) const {
    QSqlQuery q(Catalogue::Db());
    bool ok = Catalogue::Exec(
        q,
        QStringLiteral("INSERT INTO SearchEngines (SearchEngineID, "
                       "CategoryID, Name, Address, Prefix, Suffix, "
                       "AllowLocalLinks) VALUES (?, 1, ?, ?, ?, '', ?)"),
        {searchEngineId, name, address(), QStringLiteral("search?q="), allowLocalLinks ? 1 : 0});
    for (const QString& label : ignoredLabels) {
        ok = ok && Catalogue::Exec(q,
                                   QStringLiteral("INSERT INTO IgnoredDomains (SearchEngine, "
                                                  "DomainName) VALUES (?, ?)"),
                                   {searchEngineId, label});
    }
    if (projectId > 0) {
        ok = ok && Catalogue::Exec(q,
                                   QStringLiteral("INSERT INTO SelectedSearchEngines (ProjectID, "
                                                  "SearchEngineID) VALUES (?, ?)"),
                                   {projectId, searchEngineId});
    }
    return ok;
}
