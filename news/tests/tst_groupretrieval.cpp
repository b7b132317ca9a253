/*
 * Drives frmGroupRetrieval through whole sessions: a server row goes into a fresh catalogue, the
 * window opens, and the test waits until it has closed. The outcome is then read from three sides:
 * the rows in NewsGroups, the commands the loopback server logged and the messages ScriptedDialogs
 * caught. Routes, the timer scale and the dial-up settings are global to the process, so init()
 * and cleanup() set and restore them around each test. Settings that concern the server or a route
 * have to be in place before the window opens.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AppState.h"
#include "Catalogue.h"
#include "CountingLine.h"
#include "DialOnDemand.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "ScriptedDialogs.h"
#include "Secrets.h"
#include "TempProfile.h"
#include "Wait.h"
#include "frmGroupRetrieval.h"

// The group-list window against the loopback news server, with shortened time-outs.
class tst_GroupRetrieval : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listStoredAndWindowClosed();
    void escWhileConnectingClosesAtOnce();
    void storedPortOr119_data();
    void storedPortOr119();
    void logonDecidedByStoredUserName_data();
    void logonDecidedByStoredUserName();
    void silentServerCannotConnect();
    void refusedLogonCannotAuthenticate();
    void listCutShortIsTold_data();
    void listCutShortIsTold();
    void dialUpCountWhileOpen();

private:
    // A null port leaves the column without a value, which is how storedPortOr119() gets its
    // second row.
    qint32 addServer(const QVariant& port, const QString& user = {}, const QString& password = {},
                     bool requiresLogon = false);
    bool runUntilClosed(frmGroupRetrieval& w);
    int groupCount();

    // Made anew by init() and dropped by cleanup(), so no test sees the rows or the command log of
    // another.
    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<LoopbackNntpServer> server;
};

qint32 tst_GroupRetrieval::addServer(const QVariant& port, const QString& user,
                                     const QString& password, bool requiresLogon) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, Password) "
              "VALUES ('news.site-a.test', ?, ?, ?, ?)");
    q.addBindValue(port);
    // A set flag is stored as -1, not 1.
    q.addBindValue(requiresLogon ? -1 : 0);
    q.addBindValue(user);
    // The password is stored in protected form; an empty one bypasses Protect().
    q.addBindValue(password.isEmpty() ? QString() : Secrets::Protect(password));
    q.exec();
    return q.lastInsertId().toInt();
}

// Gives -1 when the query fails, so that a broken catalogue is not mistaken for one with no
// groups, which some tests expect as 0.
int tst_GroupRetrieval::groupCount() {
    QSqlQuery q(Catalogue::Db());
    return q.exec("SELECT COUNT(*) FROM NewsGroups") && q.next() ? q.value(0).toInt() : -1;
}

// True only if the window hides within 20000 ms. A window that stays open makes the calling test
// fail instead of hanging it.
bool tst_GroupRetrieval::runUntilClosed(frmGroupRetrieval& w) {
    w.open();
    return Wait::Until([&] { return !w.isVisible(); }, 20000) == Wait::Outcome::Done;
}

void tst_GroupRetrieval::init() {
    TimerHook::SetScale(0.04); // 25 s become 1 s
    profile = std::make_unique<TempProfile>();
    QVERIFY(profile->openFreshCatalogue());
    server = std::make_unique<LoopbackNntpServer>();
    // Three groups, the number that the tests with a complete list compare with groupCount().
    server->setListLines({"alt.binaries.test 600 1 y", "comp.lang.c 900 100 y", "de.test 5 1 n"});
    // Tests that store no user name still expect the whole list, so this pair matters only where
    // the window logs on.
    server->requireLogon("reader", "pw");
    QVERIFY(server->start());
    // The server's own port is known only after start(), so the route comes last. It leads the
    // stored host name and port 119 to the loopback server.
    NewsControl::RouteForTests("news.site-a.test", 119, server->port());
}

// QTest calls this after a failed test too, so the globals are restored either way.
void tst_GroupRetrieval::cleanup() {
    NewsControl::RouteForTests({}, 0, 0);
    server.reset();
    // The catalogue was opened in the temporary profile, so it is closed before the profile goes.
    Catalogue::Close();
    profile.reset();
    TimerHook::SetScale(1);
    UseDialUp = false;
    // The registered service is a local variable of the dial-up test, so the pointer to it must
    // not be kept for later tests.
    DialOnDemand::RegisterService(nullptr);
}

void tst_GroupRetrieval::listStoredAndWindowClosed() {
    addServer(119);
    ScriptedDialogs dialogs; // any message fails the test
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    QVERIFY(runUntilClosed(w));
    QCOMPARE(groupCount(), 3);
    // The first two commands are compared in order: with no user name stored, no AUTHINFO comes
    // between them.
    QCOMPARE(server->commands().mid(0, 2), QList<QByteArray>({"MODE READER", "LIST"}));
    QVERIFY(dialogs.log().isEmpty());
    QVERIFY(!w.AnimationShown());
}

void tst_GroupRetrieval::escWhileConnectingClosesAtOnce() {
    addServer(119);
    TimerHook::SetScale(1); // no time-out gets in the way
    // An empty greeting keeps the server silent, which holds the window in its connecting state
    // until the key arrives.
    server->setGreeting({});
    ScriptedDialogs dialogs;
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    // The window waits inside its own loop: the key comes from there, as a person's would.
    QString status;
    bool closedAtOnce = false;
    QTimer press;
    press.setInterval(10);
    connect(&press, &QTimer::timeout, &w, [&] {
        // The timer ticks every 10 ms, and ticks before the window reports that it is connecting
        // are passed over.
        if (!w.StatusText().startsWith("Connecting to "))
            return;
        // Stopped first, so that the key is sent only once. The status is copied before the key
        // closes the window.
        press.stop();
        status = w.StatusText();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &esc);
        // sendEvent() returns after the key has been handled, so this shows whether the window
        // closed within that very call and not some time later.
        closedAtOnce = !w.isVisible();
    });
    // Started before the window opens, so it is already ticking when the event loop runs.
    press.start();
    QVERIFY(runUntilClosed(w));
    QCOMPARE(status, QStringLiteral("Connecting to news.site-a.test"));
    QVERIFY(closedAtOnce);
    // Gives a late message or a late row time to turn up before the two checks below.
    Wait::Pause(50);
    QVERIFY(dialogs.log().isEmpty());
    QCOMPARE(groupCount(), 0);
}

void tst_GroupRetrieval::storedPortOr119_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("stored port 7") << QVariant(7) << 7;
    QTest::newRow("no port stored") << QVariant() << 119;
}

void tst_GroupRetrieval::storedPortOr119() {
    QFETCH(QVariant, stored);
    QFETCH(int, used);
    addServer(stored);
    // Only the port that should be used reaches the server.
    NewsControl::RouteForTests({}, 0, 0);
    // The route for 119 made by init() was cleared first; with it in place, a window that ignored
    // the stored 7 would still reach the server and pass.
    NewsControl::RouteForTests("news.site-a.test", used, server->port());
    ScriptedDialogs dialogs;
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    QVERIFY(runUntilClosed(w));
    QVERIFY(dialogs.log().isEmpty());
    QCOMPARE(groupCount(), 3);
}

void tst_GroupRetrieval::logonDecidedByStoredUserName_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("requiresLogon");
    QTest::addColumn<bool>("logsOn");
    // In both rows the flag says the opposite of the user name, so the result shows which of them
    // decides.
    QTest::newRow("user name, logon flag clear") << "reader" << false << true;
    QTest::newRow("no user name, logon flag set") << "" << true << false;
}

void tst_GroupRetrieval::logonDecidedByStoredUserName() {
    QFETCH(QString, user);
    QFETCH(bool, requiresLogon);
    QFETCH(bool, logsOn);
    addServer(119, user, user.isEmpty() ? QString() : "pw", requiresLogon);
    ScriptedDialogs dialogs;
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    QVERIFY(runUntilClosed(w));
    QVERIFY(dialogs.log().isEmpty());
    const QList<QByteArray> log = server->commands();
    QCOMPARE(log.contains("AUTHINFO USER reader"), logsOn);
    QCOMPARE(log.contains("AUTHINFO PASS pw"), logsOn);
    QCOMPARE(groupCount(), 3);
}

void tst_GroupRetrieval::silentServerCannotConnect() {
    addServer(119);
    server->setGreeting({});
    ScriptedDialogs dialogs;
    // The silent server makes the connection time-out run its course; the scale set by init()
    // keeps that short.
    dialogs.expectMsgBox("Could not connect to host.");
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    QVERIFY(runUntilClosed(w));
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.messages(), QStringList({"Could not connect to host."}));
    QVERIFY(!server->commands().contains("LIST"));
}

void tst_GroupRetrieval::refusedLogonCannotAuthenticate() {
    // The user name is the one the server knows and only the password differs from "pw", so the
    // refusal comes at the logon.
    addServer(119, "reader", "Wr0ngSecret");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Could not authenticate user.");
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    QVERIFY(runUntilClosed(w));
    QVERIFY(dialogs.allConsumed());
    // The rejected password must not show up in any message put before the user.
    for (const QString& m : dialogs.messages())
        QVERIFY(!m.contains("Wr0ngSecret"));
    QVERIFY(!server->commands().contains("LIST"));
    QCOMPARE(groupCount(), 0);
}

void tst_GroupRetrieval::listCutShortIsTold_data() {
    QTest::addColumn<int>("delivery");
    // The enum travels as an int, because a QTest column needs a type known to the meta-object
    // system; the test casts it back.
    QTest::newRow("closed mid-list") << int(LoopbackNntpServer::Delivery::CloseMidway);
    QTest::newRow("reset mid-list") << int(LoopbackNntpServer::Delivery::ResetMidway);
}

// The server drops the connection inside the list, before its final line: the groups that
// came stay stored, and the window says the list is not complete instead of closing as if
// it were; Failure() tells its caller why.
void tst_GroupRetrieval::listCutShortIsTold() {
    QFETCH(int, delivery);
    addServer(119);
    QList<QByteArray> lines;
    // Sixty groups replace the three from init(), so that a cut inside the list can leave some
    // stored and some not.
    for (int n = 1; n <= 60; ++n)
        lines << "alt.listed." + QByteArray::number(n) + " 10 1 y";
    server->setListLines(lines);
    LoopbackNntpServer::Behaviour cut;
    cut.delivery = LoopbackNntpServer::Delivery(delivery);
    // The cut applies to LIST alone; the commands before it are answered as usual.
    server->setBehaviour("LIST", cut);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Not completed: The news server news.site-a.test closed the connection.");
    frmGroupRetrieval w;
    w.setNewsServer("news.site-a.test");
    QVERIFY(runUntilClosed(w));
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(w.Failure(), QString("The news server news.site-a.test closed the connection."));
    // Both ends matter: 0 would mean the groups received were thrown away, and 60 that the list
    // was not cut at all.
    QVERIFY2(groupCount() > 0 && groupCount() < 60, qPrintable(QString::number(groupCount())));
}

void tst_GroupRetrieval::dialUpCountWhileOpen() {
    addServer(119);
    CountingLine line;
    DialOnDemand::RegisterService(&line);
    // Set, like the service, before the window exists, because setNewsServer() already raises the
    // count.
    UseDialUp = true;
    ScriptedDialogs dialogs;
    {
        frmGroupRetrieval w;
        w.setNewsServer("news.site-a.test");
        QCOMPARE(line.count, 1);
        QVERIFY(runUntilClosed(w));
        QCOMPARE(line.count, 0);
    }
    // Checked again after the destructor has run: a second release there would take the count to
    // -1.
    QCOMPARE(line.count, 0);
    {
        // Closed by Cancel before it connected: the count goes back all the same.
        server->setGreeting({});
        frmGroupRetrieval w;
        w.setNewsServer("news.site-a.test");
        w.open();
        QCOMPARE(line.count, 1);
        // Called directly, without running the event loop in between, so the count must be back at
        // 0 when the handler returns.
        w.button_cancel_Click();
        QCOMPARE(line.count, 0);
    }
    QCOMPARE(line.count, 0);
}

QTEST_MAIN(tst_GroupRetrieval)
#include "tst_groupretrieval.moc"
