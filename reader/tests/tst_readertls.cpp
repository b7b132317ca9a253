#include <QAction>
#include <QLabel>
#include <QTest>
#include <memory>

#include "AppState.h"
#include "BrowserHost.h"
#include "CatalogueRows.h"
#include "DBCombo.h"
#include "DialOnDemand.h"
#include "LoopbackNntpServer.h"
#include "MList.h"
#include "NewsControl.h"
#include "NewsServerFixture.h"
#include "ReaderHost.h"
#include "ScriptedDialogs.h"
#include "Secrets.h"
#include "Settings.h"
#include "TestTls.h"
#include "frmNewsReader.h"

using CatalogueRows::Run;

// The news reader on a server stored as secure, over the loopback news server in its TLS
// mode with a CA and certificate the test set-up makes: logon and a group's headers, and a
// certificate that does not verify.
class tst_ReaderTls : public QObject, protected NewsServerFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void headersOverTlsWithALogon();
    void unverifiedServerIsToldAndGetsNothing();

private:
    std::unique_ptr<ReaderHost> host;
    std::unique_ptr<LoopbackNntpServer> secure;
};

void tst_ReaderTls::initTestCase() {
    const QString unavailable = TestTls::Unavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable + ", so the reader over TLS is not tested here."));
}

void tst_ReaderTls::init() {
    openServer("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, UseTLS) "
               "VALUES ('news.site-a.test', 563, 1, 'reader', 1)");
    // Protected with the key of the test's own profile.
    Run("UPDATE NewsServers SET Password = ?", {Secrets::Protect("s3cret")});
    secure = std::make_unique<LoopbackNntpServer>();
    secure->setTls(TestTls::Get().certificate, TestTls::Get().key);
    secure->requireLogon("reader", "s3cret");
    secure->addGroup("alt.test", 1, 3);
    for (int n = 1; n <= 3; ++n)
        secure->addOverview("alt.test", n,
                            "Subject " + QByteArray::number(n) +
                                "\tposter@site-a.test\tSat, 26 Dec 2026 18:00:00 +0000\t<" +
                                QByteArray::number(n) + "@site-a.test>\t\t100\t5");
    QVERIFY(secure->start());
    NewsControl::RouteForTests("news.site-a.test", 563, secure->port());
    host = std::make_unique<ReaderHost>();
    SetBrowserHost(host.get());
    UseDialUp = false;
    // A handshake takes longer than the plain tests' 300 ms of silence on a loaded machine.
    TimerHook::SetScale(0.1);
}

void tst_ReaderTls::cleanup() {
    SetBrowserHost(nullptr);
    host.reset();
    secure.reset();
    closeServer();
}

void tst_ReaderTls::headersOverTlsWithALogon() {
    Settings::SaveSetting("Network", "CAFile", TestTls::Get().caFile);
    ScriptedDialogs dialogs; // any message fails the test
    auto reader = ReaderHost::OpenGroup("alt.test");
    QCOMPARE(reader->list_articles->ListCount(), 3);
    QCOMPARE(secure->commands(),
             QList<QByteArray>({"MODE READER", "AUTHINFO USER reader", "AUTHINFO PASS s3cret",
                                "GROUP alt.test", "XOVER 1-3"}));
    QCOMPARE(secure->tlsHandshakeCount(), 1);
    // The plain server on the usual port is never asked.
    QCOMPARE(server->connectionCount(), 0);
}

void tst_ReaderTls::unverifiedServerIsToldAndGetsNothing() {
    // No CA file: the test authority is trusted nowhere. The message comes at once, not after
    // the time-out's "Could not connect to host.".
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Could not connect securely to news.site-a.test: ");
    auto reader = ReaderHost::OpenGroup("alt.test");
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    QCOMPARE(secure->commands(), QList<QByteArray>());
    QCOMPARE(secure->tlsHandshakeCount(), 0);
    QCOMPARE(server->connectionCount(), 0);
}

QTEST_MAIN(tst_ReaderTls)
#include "tst_readertls.moc"
