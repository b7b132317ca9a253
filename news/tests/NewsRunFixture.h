#pragma once
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

#include "Catalogue.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "NewsGroupProject.h"
#include "NewsRetrievalRun.h"
#include "Secrets.h"
#include "TempProfile.h"
#include "TestTls.h"
#include "Wait.h"

// A catalogue with two news servers (site A open, site B with a logon) on
// loopback news servers, a news project, and helpers to post articles and
// run the project to its end.
class NewsRunFixture {
public:
    NewsRunFixture() {
        profile = std::make_unique<TempProfile>();
        ok = profile->openFreshCatalogue();
        siteA = insert("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, "
                       "Password, Disabled) VALUES ('news.site-a.test', 119, 0, '', '', 0)");
        siteB = insert("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, "
                       "Password, Disabled) VALUES ('news.site-b.test', 120, 1, 'reader', ?, 0)",
                       {Secrets::Protect(QStringLiteral("s3cret"))});
        projectId = insert("INSERT INTO Projects (Title) VALUES ('Usenet pictures')");
        a = std::make_unique<LoopbackNntpServer>();
        b = std::make_unique<LoopbackNntpServer>();
        b->setGreeting("200 news.site-b.test ready");
        b->requireLogon("reader", "s3cret");
        b->setLogonRequiredFirst(true);
        ok = ok && a->start() && b->start();
        NewsControl::RouteForTests(QStringLiteral("news.site-a.test"), 119, a->port());
        NewsControl::RouteForTests(QStringLiteral("news.site-b.test"), 120, b->port());
        // Time-outs of 3 to 6 seconds instead of 30 to 60: short enough for
        // the silent servers, long enough for a loaded machine.
        TimerHook::SetScale(0.1);
        project.ProjectID = projectId;
        project.Title = QStringLiteral("Usenet pictures");
    }
    ~NewsRunFixture() {
        TimerHook::SetScale(1.0);
        NewsControl::RouteForTests({}, 0, 0);
        a.reset();
        b.reset();
        Catalogue::Close();
    }

    qint32 insert(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Catalogue::Db());
        q.prepare(sql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        return q.exec() ? q.lastInsertId().toInt() : 0;
    }
    QVariant value(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Catalogue::Db());
        q.prepare(sql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
    QStringList column(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Catalogue::Db());
        q.prepare(sql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        QStringList out;
        if (q.exec()) {
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i) {
                    cells << q.value(i).toString();
                }
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }

    // A group known on the catalogue side (under the server's id) and on
    // the news server.
    qint32 addGroup(LoopbackNntpServer& server, qint32 serverId, const QByteArray& name) {
        server.addGroup(name, 1, 1000);
        return insert("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, ?)",
                      {serverId, QString::fromLatin1(name)});
    }
    // news.site-b.test stored as a secure server on `storedPort` and reached at `secure`,
    // started here with the test certificate (its logon set beforehand).
    bool serveSecureSiteB(LoopbackNntpServer& secure, int storedPort) {
        secure.setTls(TestTls::Get().certificate, TestTls::Get().key);
        if (!secure.start()) {
            return false;
        }
        QSqlQuery q(Catalogue::Db());
        if (!Catalogue::Exec(q,
                             "UPDATE NewsServers SET Port = ?, UseTLS = 1 WHERE NewsServer = "
                             "'news.site-b.test'",
                             {storedPort})) {
            return false;
        }
        NewsControl::RouteForTests("news.site-b.test", storedPort, secure.port());
        return true;
    }
    void selectGroup(const QString& server, const QString& group) {
        project.NewsGroups.Add(NewsGroup{server, group});
    }

    // An article with its overview line: header lines (CR LF each) and the
    // body as bytes. size overrides the size the overview reports.
    void post(LoopbackNntpServer& server, const QByteArray& group, qint64 number,
              const QByteArray& subject, const QByteArray& body, const QByteArray& headers = {},
              const QByteArray& from = "poster@site-a.test", qint64 size = -1) {
        const QByteArray id = "<" + QByteArray::number(number) + "." + group + "@site.test>";
        const QByteArray article =
            "From: " + from + "\r\nSubject: " + subject + "\r\nMessage-ID: " + id +
            "\r\nDate: Sat, 26 Dec 2026 18:00:00 +0000\r\n" + headers + "\r\n" + body;
        server.addArticle(group, number, article);
        server.addOverview(group, number,
                           subject + '\t' + from + "\tSat, 26 Dec 2026 18:00:00 +0000\t" + id +
                               "\t\t" + QByteArray::number(size < 0 ? article.size() : size) +
                               '\t' + QByteArray::number(body.count('\n')));
    }

    // Runs the project to its end (at most a minute); false when it did not
    // end. before is called with the run once it exists.
    bool run(const std::function<void(NewsRetrievalRun&)>& before = {}) {
        auto* r = new NewsRetrievalRun();
        r->setNewsGroupProject(project);
        // The run consumes its copy of the groups; the next run is given its own.
        project.NewsGroups = NewsGroupCollection();
        if (before) {
            before(*r);
        }
        bool released = false;
        QObject::connect(r, &NewsRetrievalRun::RunReleased, [&released] { released = true; });
        r->Load();
        r->Activate();
        const bool ended = Wait::Until([&] { return released; }, 60000) == Wait::Outcome::Done;
        lastStatus =
            value("SELECT Status FROM Projects WHERE ProjectID = ?", {projectId}).toString();
        lastCaption = r->Caption();
        lastNotes = r->RunNotes;
        delete r;
        return ended;
    }

    QString attachments() const { return profile->dataFolder() + "/Usenet/Attachments"; }
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The commands a server got, without the logon's password.
    static QStringList commands(const LoopbackNntpServer& server, const QByteArray& verb = {}) {
        QStringList out;
        for (const QByteArray& c : server.commands()) {
            if (verb.isEmpty() || c.startsWith(verb)) {
                out << QString::fromLatin1(c);
            }
        }
        return out;
    }

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<LoopbackNntpServer> a, b;
    qint32 siteA = 0, siteB = 0, projectId = 0;
    NewsGroupProject project;
    QString lastStatus;
    QString lastCaption;
    QStringList lastNotes;
    bool ok = false;
};

// uuencoded lines of data (45 bytes a line), "begin" and "end" included.
inline QByteArray UUEncode(const QByteArray& data, const QByteArray& name) {
    auto ch = [](int v) { return v == 0 ? '`' : char(32 + v); };
    QByteArray out = "begin 644 " + name + "\r\n";
    for (qsizetype i = 0; i < data.size(); i += 45) {
        const QByteArray chunk = data.mid(i, 45);
        out += ch(int(chunk.size()));
        for (qsizetype j = 0; j < chunk.size(); j += 3) {
            const auto b0 = uchar(chunk.at(j));
            const auto b1 = uchar(j + 1 < chunk.size() ? chunk.at(j + 1) : 0);
            const auto b2 = uchar(j + 2 < chunk.size() ? chunk.at(j + 2) : 0);
            out += ch(b0 >> 2);
            out += ch(((b0 << 4) | (b1 >> 4)) & 63);
            out += ch(((b1 << 2) | (b2 >> 6)) & 63);
            out += ch(b2 & 63);
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

// base64 in lines of 76 characters, each ending in CR LF.
inline QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        out += b64.mid(i, 76) + "\r\n";
    }
    return out;
}

// Binary content with every byte value, of a given length.
inline QByteArray Payload(int length, int seed) {
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i) {
        data[i] = char((i * 7 + seed) & 0xFF);
    }
    return data;
}
