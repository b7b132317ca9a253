/*
 * Tests news over TLS at two levels: NewsControl on its own, and the group-list window that uses
 * it. init() starts a TLS loopback server and routes a made-up host name and port 563 to it, so
 * the code under test connects as it would to a real host. Whether the certificate verifies
 * depends on the test: trustTestCa() makes its authority known, and tests that skip it expect a
 * refusal. The server's command log then shows exactly what the client gave away.
 */
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "Catalogue.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "ScriptedDialogs.h"
#include "Secrets.h"
#include "Settings.h"
#include "TempProfile.h"
#include "TestTls.h"
#include "Wait.h"
#include "frmGroupRetrieval.h"

namespace {

// An upper limit for one wait, not a delay: a wait ends as soon as its condition holds.
constexpr int kWaitMs = 15000;

// The control's signals that end things, in order; errors with their text.
class Events : public QObject {
public:
    // The lambdas are tied to this object, so they stop with it. It is declared after the control
    // and therefore destroyed first; the control is not owned.
    explicit Events(NewsControl* c) {
        connect(c, &NewsControl::Connected, this, [this] { events << "Connected"; });
        connect(c, &NewsControl::Disconnected, this, [this] { events << "Disconnected"; });
        connect(c, &NewsControl::Authenticated, this, [this] { events << "Authenticated"; });
        connect(c, &NewsControl::GroupSelected, this, [this] { events << "GroupSelected"; });
        connect(c, &NewsControl::XOVERFinished, this, [this] { events << "XOVERFinished"; });
        connect(c, &NewsControl::Error, this, [this](const QString& m) {
            events << "Error";
            errors << m;
        });
    }
    // Looks through everything recorded so far, so an event that came before the call counts too.
    // A second wait for the same name returns at once.
    bool waitFor(const QString& e) {
        return Wait::Until([&] { return events.contains(e); }, kWaitMs) == Wait::Outcome::Done;
    }
    QStringList events;
    QStringList errors;
};

// Needed for a server that speaks plain text: its log can hold the client's hello, so it cannot
// simply be compared with an empty list.
bool HasLogon(const QList<QByteArray>& commands) {
    for (const QByteArray& c : commands) {
        if (c.toUpper().contains("AUTHINFO"))
            return true;
    }
    return false;
}

} // namespace

// News over TLS (implicit, as on port 563) against the loopback news server in its TLS mode,
// with a CA and certificate the test set-up makes: the control and the group-list window;
// what a certificate that does not verify leads to; and the password, which never goes to a
// server stored as secure over plain text.
class tst_NewsTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sessionAsOverPlainText_data();
    void sessionAsOverPlainText();
    void unverifiedServerGetsNothing_data();
    void unverifiedServerGetsNothing();
    void plainConnectionToASecureServerSendsNoPassword();
    void groupListOverTls();
    void groupListGivesUpAnUnverifiedServer();

private:
    qint32 addServer(const QString& name, int port, bool tls, const QString& user = {},
                     const QString& password = {});
    // Must be called before connecting. init() makes a new profile for each test, so the setting
    // is made anew wherever it is wanted.
    void trustTestCa() { Settings::SaveSetting("Network", "CAFile", TestTls::Get().caFile); }

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<LoopbackNntpServer> server;
};

// A skip in initTestCase skips every test of the class, so the others need no check of their own.
void tst_NewsTls::initTestCase() {
    const QString unavailable = TestTls::Unavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable + ", so news over TLS is not tested here."));
}

// A server requires a logon exactly when a user name is given. Returns 0 if the insert fails, and
// the password is stored in its protected form.
qint32 tst_NewsTls::addServer(const QString& name, int port, bool tls, const QString& user,
                              const QString& password) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, Password, "
              "UseTLS, Disabled) VALUES (?, ?, ?, ?, ?, ?, 0)");
    q.addBindValue(name);
    q.addBindValue(port);
    q.addBindValue(user.isEmpty() ? 0 : -1);
    q.addBindValue(user);
    q.addBindValue(password.isEmpty() ? QString() : Secrets::Protect(password));
    q.addBindValue(tls ? 1 : 0);
    return q.exec() ? q.lastInsertId().toInt() : 0;
}

// The route needs the port the server got, so it is set after start(). The overview fields are
// separated by tabs: subject, author, date, message id, references (empty here), size and line
// count.
void tst_NewsTls::init() {
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    server = std::make_unique<LoopbackNntpServer>();
    server->setTls(TestTls::Get().certificate, TestTls::Get().key);
    server->addGroup("alt.binaries.test", 1, 3);
    for (int n = 1; n <= 3; ++n)
        server->addOverview("alt.binaries.test", n,
                            "Post " + QByteArray::number(n) +
                                "\tposter@site-a.test\tSat, 26 Dec 2026 18:00:00 +0000\t<" +
                                QByteArray::number(n) + "@site-a.test>\t\t100\t5");
    QVERIFY(server->start());
    NewsControl::RouteForTests("news.site-a.test", 563, server->port());
}

// The timer scale and the route are static and would carry over into the next test. They are reset
// here because cleanup also runs after a test that failed half way.
void tst_NewsTls::cleanup() {
    TimerHook::SetScale(1);
    NewsControl::RouteForTests({}, 0, 0);
    server.reset();
    Catalogue::Close();
    profile.reset();
}

void tst_NewsTls::sessionAsOverPlainText_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("open server") << "";
    QTest::newRow("with a logon") << "reader";
}

// The control gets another password than the stored one, with a letter outside ASCII. The log has
// to show that password as UTF-8, so the control sends what it was handed.
void tst_NewsTls::sessionAsOverPlainText() {
    QFETCH(QString, user);
    trustTestCa();
    const qint32 id = addServer("news.site-a.test", 563, true, user, user.isEmpty() ? "" : "pw");
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec(QString("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (%1, "
                           "'alt.binaries.test')")
                       .arg(id)));
    if (!user.isEmpty())
        server->requireLogon("reader", "s3cr\xc3\xa9t");
    NewsControl c;
    Events r(&c);
    c.setHost("news.site-a.test");
    c.setPort(563);
    c.setUseTLS(true);
    c.Connect();
    QVERIFY(r.waitFor("Connected"));
    QVERIFY(c.SecureFailure().isEmpty());
    if (!user.isEmpty()) {
        c.setUserName(user);
        c.setPassword(QString::fromUtf8("s3cr\xc3\xa9t"));
        c.Authenticate();
        QVERIFY(r.waitFor("Authenticated"));
    }
    c.setGroup("alt.binaries.test");
    QVERIFY(r.waitFor("GroupSelected"));
    // 0 and 0 ask for everything: the server, whose group runs from 1 to 3, sees "XOVER 1-3".
    c.XOVER(0, 0);
    QVERIFY(r.waitFor("XOVERFinished"));
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join('\n')));
    QVERIFY(q.exec("SELECT COUNT(*) FROM GroupHeaders"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    QList<QByteArray> expected{"MODE READER"};
    if (!user.isEmpty())
        expected << "AUTHINFO USER reader" << QByteArray("AUTHINFO PASS s3cr\xc3\xa9t");
    expected << "GROUP alt.binaries.test"
             << "XOVER 1-3";
    QCOMPARE(server->commands(), expected);
    QCOMPARE(server->tlsHandshakeCount(), 1);
}

// Three ways to fail: an authority that is not trusted, a trusted one whose certificate is for
// another host, and a server that answers the TLS hello in plain text. All must end alike, with
// one error and no command sent.
void tst_NewsTls::unverifiedServerGetsNothing_data() {
    QTest::addColumn<bool>("trustCa");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("plainServer");
    QTest::newRow("certificate of an unknown authority") << false << "news.site-a.test" << false;
    QTest::newRow("certificate of another host") << true << "wrong.site-x.test" << false;
    QTest::newRow("server speaking plain text") << true << "news.site-a.test" << true;
}

void tst_NewsTls::unverifiedServerGetsNothing() {
    QFETCH(bool, trustCa);
    QFETCH(QString, host);
    QFETCH(bool, plainServer);
    if (trustCa)
        trustTestCa();
    addServer(host, 563, true, "reader", "pw");
    LoopbackNntpServer plain;
    if (plainServer) {
        QVERIFY(plain.start());
        NewsControl::RouteForTests(host, 563, plain.port());
    } else {
        NewsControl::RouteForTests(host, 563, server->port());
    }
    NewsControl c;
    Events r(&c);
    c.setHost(host);
    c.setPort(563);
    c.setUseTLS(true);
    c.Connect();
    QVERIFY(r.waitFor("Disconnected"));
    // The exact list matters: Connected must not appear, since a caller would take it as the cue
    // to log on.
    QCOMPARE(r.events, QStringList({"Error", "Disconnected"}));
    const QString message = r.errors.value(0);
    QVERIFY2(message.startsWith("Could not connect securely to " + host + ": "),
             qPrintable(message));
    QVERIFY(message.endsWith('.') && !message.endsWith(".."));
    // The length is compared with the bare frame of the message, so there has to be a reason
    // between the colon and the full stop.
    QVERIFY(message.size() > QString("Could not connect securely to " + host + ": .").size());
    QCOMPARE(c.SecureFailure(), message);
    // Whatever is asked next goes nowhere.
    c.setUserName("reader");
    c.setPassword("pw");
    c.Authenticate();
    QVERIFY(Wait::Until([&] { return r.errors.size() == 2; }, kWaitMs) == Wait::Outcome::Done);
    // Nothing can be waited for when the point is that nothing arrives, so anything sent by
    // mistake gets a moment to reach the log.
    Wait::Pause(100);
    if (plainServer) {
        // It got the client's hello and said its greeting, which was refused unread.
        QVERIFY(!HasLogon(plain.commands()));
    } else {
        QCOMPARE(server->commands(), QList<QByteArray>());
        QCOMPARE(server->tlsHandshakeCount(), 0);
    }
}

void tst_NewsTls::plainConnectionToASecureServerSendsNoPassword() {
    // A caller that forgot the stored flag still keeps the password to itself.
    addServer("news.site-b.test", 119, true, "reader", "pw");
    // This server would accept the logon, and setUseTLS is never called. The refusal can therefore
    // come only from the flag in the stored row, and MODE READER stays the one command sent.
    LoopbackNntpServer plain;
    plain.requireLogon("reader", "pw");
    QVERIFY(plain.start());
    NewsControl::RouteForTests("news.site-b.test", 119, plain.port());
    NewsControl c;
    Events r(&c);
    c.setHost("news.site-b.test");
    c.setPort(119);
    c.Connect();
    QVERIFY(r.waitFor("Connected"));
    c.setUserName("reader");
    c.setPassword("pw");
    c.Authenticate();
    QVERIFY(r.waitFor("Error"));
    QVERIFY(!r.events.contains("Authenticated"));
    QVERIFY(r.errors.value(0).contains("not encrypted"));
    QVERIFY(!r.errors.value(0).contains("pw"));
    Wait::Pause(100);
    QCOMPARE(plain.commands(), QList<QByteArray>({"MODE READER"}));
}

void tst_NewsTls::groupListOverTls() {
    // Timers run at a twenty-fifth of their length, so a wait of 25 seconds would take one.
    // cleanup() sets the scale back.
    TimerHook::SetScale(0.04);
    trustTestCa();
    addServer("news.site-a.test", 563, true, "reader", "pw");
    server->requireLogon("reader", "pw");
    ScriptedDialogs dialogs; // any message fails the test
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    w.open();
    QVERIFY(Wait::Until([&] { return !w.isVisible(); }, 20000) == Wait::Outcome::Done);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT NewsGroup FROM NewsGroups"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("alt.binaries.test"));
    // Only the first four commands are compared: the logon has to come before LIST, and what
    // follows LIST is left open.
    QCOMPARE(server->commands().mid(0, 4), QList<QByteArray>({"MODE READER", "AUTHINFO USER reader",
                                                              "AUTHINFO PASS pw", "LIST"}));
    QCOMPARE(server->tlsHandshakeCount(), 1);
}

void tst_NewsTls::groupListGivesUpAnUnverifiedServer() {
    // The time-out would say "Could not connect to host." after a second.
    TimerHook::SetScale(0.04);
    addServer("news.site-a.test", 563, true, "reader", "pw");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Could not connect securely to news.site-a.test: ");
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    w.open();
    QVERIFY(Wait::Until([&] { return !w.isVisible(); }, 20000) == Wait::Outcome::Done);
    QVERIFY(dialogs.allConsumed());
    // The logon stored for this server must not have gone out, and the window must have closed
    // without storing any group.
    QCOMPARE(server->commands(), QList<QByteArray>());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT COUNT(*) FROM NewsGroups"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

QTEST_MAIN(tst_NewsTls)
#include "tst_newstls.moc"
