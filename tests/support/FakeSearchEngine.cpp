/*
 * Turns a test's queries, hits and pages into routes on a loopback server that the test owns and
 * starts. A query becomes the path "/search?q=" plus its encoded text, and the catalogue rows
 * written here carry the matching address and prefix, so that a run asks for that same path. The
 * misbehaviour setup builds on the simpler calls: it routes the good page, then the bad pages of
 * the chosen mode, and last the result page that links to them.
 */
#include "FakeSearchEngine.h"

#include <QSqlQuery>
#include <QTcpServer>

#include "Catalogue.h"

// Keeps a reference to the server, so the server must outlive this object.
FakeSearchEngine::FakeSearchEngine(LoopbackHttpServer& server, const QString& host)
    : server_(server), host_(host) {}

QByteArray FakeSearchEngine::resultPage(const QStringList& links) {
    QByteArray page =
        "<!DOCTYPE html>\n<html><head><title>Results</title></head><body>\n"
        "<div class=\"nav\"><a href=\"/\">Home</a> <a href=\"/about\">About</a></div>\n"
        "<ol>\n";
    // Links go into the markup unescaped, as href and as text alike. A double quote inside a link
    // would end its attribute early.
    for (const QString& link : links) {
        page += "<li><a class=\"title\" href=\"" + link.toUtf8() + "\">" + link.toUtf8() +
                "</a></li>\n";
    }
    // The engine's own link to a further page. It leads to a real answer only if the test routes
    // that address as well.
    page += "</ol>\n<p><a href=\"/search?q=next&amp;page=2\">Next</a></p></body></html>\n";
    return page;
}

void FakeSearchEngine::answer(const QByteArray& encodedQuery, const QStringList& links) {
    answer(encodedQuery, Reply::Html(resultPage(links)));
}

void FakeSearchEngine::answer(const QByteArray& encodedQuery, const Reply& reply) {
    // The query is part of the route's path, so it must match the request byte for byte: "a+b" and
    // "a%20b" are two different routes.
    server_.route(host_, "/search?q=" + encodedQuery, reply);
}

void FakeSearchEngine::page(const QString& host, const QByteArray& path, const QByteArray& html) {
    server_.route(host, path, Reply::Html(html));
}

void FakeSearchEngine::picture(const QString& host, const QByteArray& path,
                               const QByteArray& bytes) {
    // The type is image/gif whatever the bytes are. A picture of another type needs reply with its
    // own Content-Type.
    server_.route(host, path, Reply::Data(bytes, "image/gif"));
}

void FakeSearchEngine::reply(const QString& host, const QByteArray& path, const Reply& reply) {
    server_.route(host, path, reply);
}

// The engine's row goes first because the other rows refer to its id. After a failure the
// remaining inserts are skipped through ok, but nothing here takes back the rows already written.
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

quint16 FakeSearchEngine::closedPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. It is read before closing, since a closed server
    // no longer reports one.
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 9; // discard: nothing listens there either
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QStringList FakeSearchEngine::refetchPictures() {
    return {QStringLiteral("http://www.site-pics.test/img/py.svg"),
            QStringLiteral("http://www.site-pics.test/img/logo.gif"),
            QStringLiteral("http://www.site-pics.test/bg.gif")};
}

void FakeSearchEngine::misbehave(Misbehaviour mode, const QByteArray& encodedQuery) {
    const QString bad = QStringLiteral("www.site-bad.test");
    const QString refused =
        QStringLiteral("http://127.0.0.1:%1/results/page.html").arg(closedPort());
    // Routed in every mode, even in EveryLinkFailing, which does not link to it.
    page(QStringLiteral("www.site-good.test"), "/good.html",
         "<html><head><title>" + goodTitle() + "</title></head><body>A good page.</body></html>");
    QStringList links;
    switch (mode) {
    case Misbehaviour::EndlessPage:
        reply(bad, "/endless.html", Reply::Endless("text/html", "<p>more and more</p>\n"));
        links << QStringLiteral("http://www.site-bad.test/endless.html") << goodLink();
        break;
    case Misbehaviour::HugeAnnounced:
        // The announced length is 2^31, one more than a signed 32-bit number holds. It goes out as
        // an ordinary header, since an endless reply has no length of its own.
        reply(bad, "/huge.html",
              Reply::Endless("text/html", "<p>huge</p>\n").withHeader("Content-Length",
                                                                      "2147483648"));
        links << QStringLiteral("http://www.site-bad.test/huge.html") << goodLink();
        break;
    case Misbehaviour::EndlessPicture:
        // The endless picture comes before the small one, so a request for small.gif can show that
        // the run got past it.
        page(bad, "/pictures.html",
             "<html><head><title>Pictures</title></head><body>"
             "<img src=\"/endless.gif\"><img src=\"small.gif\"></body></html>");
        reply(bad, "/endless.gif", Reply::Endless("image/gif", "GIF89a-endless"));
        picture(bad, "/small.gif", "GIF89a-small");
        links << QStringLiteral("http://www.site-bad.test/pictures.html") << goodLink();
        break;
    case Misbehaviour::Drip:
        // One byte every 200 ms makes five a second, so the 11-byte pattern takes 2.2 seconds to
        // come round.
        reply(bad, "/drip.html", Reply::Drip(200, "text/html", "<p>drip</p>"));
        links << QStringLiteral("http://www.site-bad.test/drip.html") << goodLink();
        break;
    case Misbehaviour::RefusedPort:
        links << refused << goodLink();
        break;
    case Misbehaviour::EveryLinkFailing:
        // The first address redirects to itself without end, and the second leaves http
        // altogether. "/gone" below is deliberately left without a route, so the server's fallback
        // answers it.
        reply(bad, "/loop", Reply::Redirect(302, "http://www.site-bad.test/loop"));
        reply(bad, "/local", Reply::Redirect(302, "file:///etc/passwd"));
        reply(bad, "/reset", Reply::CloseConnection());
        links << QStringLiteral("http://www.site-bad.test/loop")
              << QStringLiteral("http://www.site-bad.test/local") << refused
              << QStringLiteral("http://www.site-bad.test/reset")
              << QStringLiteral("http://www.site-bad.test/gone");
        break;
    case Misbehaviour::DuplicateHits:
        page(bad, "/one.html", "<html><head><title>One</title></head><body>1</body></html>");
        // A fragment is not sent to the server, so all three spellings of this hit ask for the
        // same /one.html.
        links << QStringLiteral("http://www.site-bad.test/one.html")
              << QStringLiteral("http://www.site-bad.test/one.html") << goodLink()
              << QStringLiteral("http://www.site-bad.test/one.html#top") << goodLink();
        break;
    case Misbehaviour::RefetchWithPictures: {
        const QString pics = QStringLiteral("www.site-pics.test");
        // "img/py.svg" here and "/img/py.svg" on the second page resolve to one address, so two
        // hits share a picture. None of these replies has a date or a 304 rule, so a conditional
        // request gets the full body again.
        server_.route(pics, "/a.html",
                      Reply::Html("<html><head><title>A</title></head><body>"
                                  "<img src=\"img/py.svg\"><img src=\"/img/logo.gif\">"
                                  "<table background=\"/bg.gif\"><tr><td>a</td></tr></table>"
                                  "</body></html>"));
        server_.route(pics, "/b.html",
                      Reply::Html("<html><head><title>B</title></head><body>"
                                  "<img src=\"/img/py.svg\"></body></html>"));
        server_.route(pics, "/img/py.svg",
                      Reply::Data("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"));
        picture(pics, "/img/logo.gif", "GIF89a-logo");
        picture(pics, "/bg.gif", "GIF89a-background");
        links << QStringLiteral("http://www.site-pics.test/a.html")
              << QStringLiteral("http://www.site-pics.test/b.html") << goodLink();
        break;
    }
    }
    answer(encodedQuery, links);
}
