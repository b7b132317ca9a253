#include <QSqlQuery>
#include <QTest>

#include "Catalogue.h"
#include "LoopbackNntpServer.h"
#include "NewsControl.h"
#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TestTls.h"

// A news run against servers stored as secure, on the loopback news server in its TLS mode
// with a CA and certificate the test set-up makes.
class tst_NewsRunTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runOverTlsOnAPortAbove255();
    void runGivesUpAnUnverifiedServer();
};

void tst_NewsRunTls::initTestCase() {
    const QString unavailable = TestTls::Unavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable + ", so news over TLS is not tested here."));
}

void tst_NewsRunTls::runOverTlsOnAPortAbove255() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    Settings::SaveSetting("Network", "CAFile", TestTls::Get().caFile);
    LoopbackNntpServer secure;
    secure.requireLogon("reader", "s3cret");
    secure.setLogonRequiredFirst(true);
    QVERIFY(f.serveSecureSiteB(secure, 8563));
    const qint32 group = f.addGroup(secure, f.siteB, "alt.binaries.pictures");
    QVERIFY(group > 0);
    f.post(secure, "alt.binaries.pictures", 1, "Just words", "Hello over TLS.\r\n");
    f.selectGroup("news.site-b.test", "alt.binaries.pictures");
    ScriptedDialogs dialogs; // any message fails the test
    QVERIFY(f.run());
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QCOMPARE(secure.tlsHandshakeCount(), 1);
    const QStringList sent = NewsRunFixture::commands(secure);
    QVERIFY2(sent.contains("AUTHINFO PASS s3cret") && sent.contains("ARTICLE 1"),
             qPrintable(sent.join(", ")));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {group}).toInt(), 1);
    QCOMPARE(NewsRunFixture::commands(*f.b), QStringList());
}

void tst_NewsRunTls::runGivesUpAnUnverifiedServer() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    // No CA file: the test authority is trusted nowhere.
    LoopbackNntpServer secure;
    QVERIFY(f.serveSecureSiteB(secure, 563));
    f.addGroup(secure, f.siteB, "alt.one");
    f.addGroup(secure, f.siteB, "alt.two");
    const qint32 open = f.addGroup(*f.a, f.siteA, "alt.open");
    f.post(*f.a, "alt.open", 1, "Plain words", "Hello.\r\n");
    f.selectGroup("news.site-b.test", "alt.one");
    f.selectGroup("news.site-b.test", "alt.two");
    f.selectGroup("news.site-a.test", "alt.open");
    ScriptedDialogs dialogs;
    // Told once; the server's second group is not tried again.
    dialogs.expectMsgBox("Could not connect securely to news.site-b.test: ");
    QVERIFY(f.run());
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(secure.commands(), QList<QByteArray>());
    QCOMPARE(secure.connectionCount(), 1);
    // The next server's group is still fetched.
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {open}).toInt(), 1);
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
}

QTEST_MAIN(tst_NewsRunTls)
#include "tst_newsruntls.moc"
