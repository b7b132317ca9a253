/*
 * Drives the news reader window through Qt Test, against an NNTP server running in the test
 * process and a catalogue database. A test puts rows into the catalogue with Run and lines into
 * the server, opens a reader through ReaderHost, then calls its handlers or sends mouse and key
 * events. Results are read back from the widgets, the server's command log and the database.
 * Reader calls such as a double click on a group block until their request ends, so dialog
 * scripts, server behaviours and signal connections have to be in place before the call.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "ArticleDisplay.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "CatalogueRows.h"
#include "CountingLine.h"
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
#include "TempProfile.h"
#include "Wait.h"
#include "frmGroupRetrieval.h"
#include "frmNewsReader.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>

using CatalogueRows::Run;

using Behaviour = LoopbackNntpServer::Behaviour;
using Delivery = LoopbackNntpServer::Delivery;

namespace {

// Separates the fields of a row in the article list. GetArticleInfo counts fields from 1: subject,
// size, sender, date, article number, so a well-formed row holds exactly four of these characters.
const QString kEsc = QString(QChar(27));

// Builds one overview line without its article number, which addOverview takes as a separate
// argument. Fields are parted by tabs, and the two tabs in a row leave the references empty, so
// the article is a post and not a reply. For n = 7 the subject is "Subject 7" and the message id
// "<7@site-a.test>".
QByteArray Overview(qint64 n) {
    return "Subject " + QByteArray::number(n) + "\tposter@site-a.test\tSat, 26 Dec 2026 " +
           "18:00:00 +0000\t<" + QByteArray::number(n) + "@site-a.test>\t\t100\t5";
}

} // namespace

// The news reader window against the loopback news server: load, dial-up share,
// logon and the header range, waits, group lists and commands, the header list.
class tst_NewsReader : public QObject, protected NewsServerFixture {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each data row as well as each plain test, so the
    // rows of a table share no server, host or reader.
    void init();
    void cleanup();
    void noServersUnloadsAndLaterReloads();
    void firstServerChosenAndListed();
    void dialUpShareTakenOnceGivenBackOnEitherHide();
    // Qt Test pairs a slot with its table by the name ending in _data and runs the slot once for
    // each row. Rename both together, or QFETCH finds no data.
    void headerRange_data();
    void headerRange();
    void logonAndOffline();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void closeAndStopEndWaitsSilently_data();
    void closeAndStopEndWaitsSilently();
    void tricklingDataKeepsTheWaitAlive();
    void unloadDuringAWaitIsDeferred();
    void newGroups_data();
    void newGroups();
    void serverChangeAndGroupCommands();
    void fill_data();
    void fill();
    void markItemsFollowSelection();
    void find_data();
    void find();
    void findDialogNeedsAColumn();
    void clickShowsTheStoredArticle();
    void threeSinglesFirstSilentOnce();
    void posts_data();
    void posts();
    void stoppedOrRefusedLeavesNothing_data();
    void stoppedOrRefusedLeavesNothing();
    void offlineYesFetchesTheSelectedRows();
    void attachments_data();
    void attachments();
    void screenshot();
    void controlCharactersStayInTheirField_data();
    void controlCharactersStayInTheirField();
    void getAllAfterAPartialFetchListsEveryRow_data();
    void getAllAfterAPartialFetchListsEveryRow();
    void commandsDuringAHeaderFetchLeaveItWhole_data();
    void commandsDuringAHeaderFetchLeaveItWhole();
    void answersCutShortSayNotCompleted_data();
    void answersCutShortSayNotCompleted();

private:
    QList<QByteArray> commands(const QByteArray& verb) const;
    void addHeaders(qint32 groupId, int count);
    void retrievalSetUp(const QList<QByteArray>& subjects);
    QStringList articleCommands() const;
    static int selectNumbers(frmNewsReader* reader, const QList<int>& numbers);
    static QColor rowColour(frmNewsReader* reader, int number);
    void startLargeGroup(int articles);
    static void answerHowMany(ScriptedDialogs& dialogs, bool all);
    static int storedHeaders();

    // Recorded popups and menu items are read from here. SetBrowserHost is given the raw pointer,
    // so this object has to outlive that registration.
    std::unique_ptr<ReaderHost> host;
    CountingLine dialUp; // counts the reader's share of the line
};

// Filters the server's log by prefix and keeps the order of arrival, so value(1) on the result is
// the second request of that kind. The match starts at the beginning of the line: "GROUP" finds
// "GROUP alt.test" but not "NEWGROUPS ...", and "ARTICLE" finds the command with whatever number
// follows.
QList<QByteArray> tst_NewsReader::commands(const QByteArray& verb) const {
    QList<QByteArray> out;
    for (const QByteArray& c : server->commands())
        if (c.startsWith(verb))
            out << c;
    return out;
}

// The one server row made here asks for no logon. Tests that need AUTHINFO switch RequiresLogon on
// themselves before they open a reader, because the reader takes the logon data from this row.
void tst_NewsReader::init() {
    openServer("INSERT INTO NewsServers (NewsServer, Port, RequiresLogon, UserName, Password) "
               "VALUES ('news.site-a.test', 119, 0, 'reader', 'x')");
    host = std::make_unique<ReaderHost>();
    SetBrowserHost(host.get());
    DialOnDemand::RegisterService(&dialUp);
    // The counter is a member of the test object, which lives through all the tests, so a share
    // left over by a failed test would otherwise be counted in the next one.
    dialUp.count = 0;
    // Both flags are global. They are set here and again in cleanup, because a test may change
    // them and then leave early through a failed check.
    UseDialUp = false;
    QuitFlag = false;
}

void tst_NewsReader::cleanup() {
    // Both registrations are withdrawn before host is destroyed, so no global pointer is left to a
    // dead object. The readers are locals of the test functions and are gone by now.
    SetBrowserHost(nullptr);
    DialOnDemand::RegisterService(nullptr);
    UseDialUp = false;
    QuitFlag = false;
    host.reset();
    closeServer();
}

// Adds articles 1 to count as unread posts. The number is padded to four digits, so article 7
// becomes "S0007" and the order by subject equals the order by number. Row i of the list therefore
// holds article i + 1, which the tests rely on when they pick rows by index.
void tst_NewsReader::addHeaders(qint32 group, int count) {
    for (int i = 1; i <= count; ++i)
        Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
            "MessageID, Reply) VALUES (?, ?, ?, ?, ?, '')",
            {serverId, group, i, QString("S%1").arg(i, 4, 10, QChar('0')),
             QString("<%1@a>").arg(i)});
}

void tst_NewsReader::noServersUnloadsAndLaterReloads() {
    // The server is disabled, not deleted: a disabled one must count as none, and the second half
    // of the test can bring it back.
    Run("UPDATE NewsServers SET Disabled = 1");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("You have not configured any News Servers yet.");
    // Built by hand, not through ReaderHost::OpenReader, so that the signal can be connected
    // before Form_Load and Form_Activate run.
    auto reader = std::make_unique<frmNewsReader>();
    bool unloaded = false;
    connect(reader.get(), &frmNewsReader::UnloadRequested, this, [&] { unloaded = true; });
    reader->Form_Load();
    reader->Form_Activate();
    QVERIFY(unloaded);
    QVERIFY(dialogs.allConsumed());
    // Load and activation together may show the box once, not once each.
    QCOMPARE(dialogs.messages().size(), 1);

    Run("UPDATE NewsServers SET Disabled = 0");
    // With the groups deleted as well, the reload finds a server but no group list and asks about
    // it. No ends that question, and the window still opens with its one server.
    dialogs.expectMsgBox("You have not retrieved a list", Dialogs::vbNo);
    Run("DELETE FROM NewsGroups");
    auto again = ReaderHost::OpenReader();
    QVERIFY(!again->NoServers());
    QCOMPARE(again->list_servers->count(), 1);
    QVERIFY(dialogs.allConsumed());
}

void tst_NewsReader::firstServerChosenAndListed() {
    Run("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-b.test')");
    // Added after the fixture's alt.test and yet expected at index 0, so the group list is ordered
    // by name and not by insertion. Subscribed = 1 also puts it on the subscribed list.
    Run("INSERT INTO NewsGroups (NewsServerID, NewsGroup, Subscribed) VALUES (?, 'alt.b', 1)",
        {serverId});
    Run("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.new')", {serverId});
    auto reader = ReaderHost::OpenReader();
    QCOMPARE(reader->list_servers->count(), 2);
    QCOMPARE(reader->list_servers->currentText(), QString("news.site-a.test"));
    QCOMPARE(reader->Connection()->NewsServer, QString("news.site-a.test"));
    QCOMPARE(reader->list_groups->ListCount(), 2);
    QCOMPARE(reader->list_groups->List(0), QString("alt.b"));
    QCOMPARE(reader->list_subscribed->count(), 1);
    QCOMPARE(reader->list_new->count(), 1);
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    QCOMPARE(reader->button_online->text(), QString("Go Offline"));
    QVERIFY(reader->Connection()->IsOnline);
    // The server needs no logon: the stored name is not used.
    QVERIFY(reader->Connection()->Username.isEmpty());
    // Opening the window only reads the catalogue. The log stays empty, so the connection is left
    // until a command needs it.
    QVERIFY(server->commands().isEmpty());
}

void tst_NewsReader::dialUpShareTakenOnceGivenBackOnEitherHide() {
    UseDialUp = true;
    auto reader = ReaderHost::OpenReader();
    reader->Form_Activate();
    // A window is activated again whenever the user comes back to it. The second activation must
    // not take a second share, or one hide would leave the line held.
    reader->Form_Activate();
    QCOMPARE(dialUp.count, 1);
    reader->button_close_Click();
    QCOMPARE(dialUp.count, 0);
    QVERIFY(reader->isHidden());
    // Closing only hides the window, so the same object is shown again. Its Closing flag has to be
    // cleared by then, as the next check demands, and a new share taken.
    reader->show();
    reader->Form_Activate();
    QVERIFY(!reader->Connection()->Closing);
    QCOMPARE(dialUp.count, 1);
    // With QuitFlag false the query answers false and hides the window, which gives the share back
    // just as the Close button does.
    QVERIFY(!reader->Form_QueryUnload());
    QCOMPARE(dialUp.count, 0);
    QVERIFY(reader->isHidden());
}

void tst_NewsReader::headerRange_data() {
    // Stands for the whole stored range: the test inserts a single header with this number, since
    // the highest one decides where the next request starts.
    QTest::addColumn<int>("stored"); // highest stored article number, 0: none
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>(
        "answer"); // "": no dialog expected; "all", "cancel", "esc", or a count
    QTest::addColumn<QByteArray>("xover"); // "" when none is sent
    // The control sends a second argument of 0 as the group's last article.
    QTest::newRow("50 new") << 100 << 1 << 150 << "" << QByteArray("XOVER 100-150");
    // 151 - 100 = 51 is above the limit of 50, so the dialog comes, while the row before it with
    // 150 - 100 = 50 passes without one. The accepted count is added to the start: 100 + 50 gives
    // 100-150. The range begins at the highest stored article itself, not at the one after it.
    QTest::newRow("51 new, accept") << 100 << 1 << 151 << "50" << QByteArray("XOVER 100-150");
    QTest::newRow("get all") << 100 << 1 << 151 << "all" << QByteArray("XOVER 100-151");
    // Zero and text that is no number both fall back to the full range, as if all messages had
    // been chosen.
    QTest::newRow("only 0") << 100 << 1 << 151 << "0" << QByteArray("XOVER 100-151");
    QTest::newRow("only abc") << 100 << 1 << 151 << "abc" << QByteArray("XOVER 100-151");
    QTest::newRow("cancel") << 100 << 1 << 151 << "cancel" << QByteArray();
    QTest::newRow("esc") << 100 << 1 << 151 << "esc" << QByteArray();
    // A negative count has the same effect as Cancel: no XOVER is sent at all.
    QTest::newRow("-1 typed") << 100 << 1 << 151 << "-1" << QByteArray();
    // With nothing stored the range begins at the group's own first article, here 10, and not at 0
    // or 1.
    QTest::newRow("none stored") << 0 << 10 << 40 << "" << QByteArray("XOVER 10-40");
    // A group of one article still gets a range with both ends.
    QTest::newRow("one article") << 0 << 7 << 7 << "" << QByteArray("XOVER 7-7");
}

void tst_NewsReader::headerRange() {
    QFETCH(int, stored);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, answer);
    QFETCH(QByteArray, xover);
    server->addGroup("alt.test", first, last);
    for (int n = first; n <= last; ++n)
        server->addOverview("alt.test", n, Overview(n));
    // Inserted before the reader opens, so it is already the highest stored number when the range
    // is worked out.
    if (stored)
        Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
            "MessageID, Reply) VALUES (?, ?, ?, 'old', '<old@a>', '')",
            {serverId, groupId, stored});
    ScriptedDialogs dialogs;
    QString shownCount;
    if (!answer.isEmpty()) {
        // The script runs inside OpenGroup while the dialog is up, and it captures locals by
        // reference. Those locals outlive the OpenGroup call, so the references hold.
        dialogs.expectDialog([&](QDialog* d) {
            shownCount = d->findChild<QLabel*>("lbl_messages")->text();
            // QVERIFY and QCOMPARE leave through a plain return, which would not compile in a
            // lambda that returns the dialog's result. The inner lambda returns nothing, and after
            // a failed check in it the dialog is still answered, so OpenGroup can come back.
            [&] {
                QVERIFY(d->findChild<QRadioButton*>("option_some")->isChecked());
                QCOMPARE(d->findChild<QLineEdit*>("txt_messages")->text(), QString("50"));
            }();
            auto* box = d->findChild<QLineEdit*>("txt_messages");
            if (answer == "all") {
                d->findChild<QRadioButton*>("option_all")->setChecked(true);
                d->findChild<QPushButton*>("button_ok")->click();
            } else if (answer == "cancel") {
                d->findChild<QPushButton*>("button_cancel")->click();
            } else if (answer == "esc") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // A count is confirmed with the Return key from within the field, which takes the
                // dialog's default button, while "all" and "cancel" click their buttons.
                box->setText(answer);
                QTest::keyClick(box, Qt::Key_Return);
            }
            return d->result();
        });
    }
    auto reader = ReaderHost::OpenGroup("alt.test");
    QVERIFY(dialogs.allConsumed());
    // The dialog offers the distance from the highest stored article to the last one, here 151 -
    // 100 = 51. The rows with an answer all have stored = 100.
    if (!answer.isEmpty())
        QCOMPARE(shownCount, QString::number(last - stored));
    const QList<QByteArray> sent = commands("XOVER");
    if (xover.isEmpty()) {
        QVERIFY(sent.isEmpty());
    } else {
        // One request has to cover the range. A second XOVER would mean the reader split or
        // repeated it.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first(), xover);
    }
    // The group is listed in every case, from what is stored.
    QVERIFY(reader->list_articles->ListCount() >= (stored ? 1 : 0));
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    QVERIFY(commands("AUTHINFO").isEmpty());
}

void tst_NewsReader::logonAndOffline() {
    // The catalogue holds the password in protected form and the server expects the plain text, so
    // the logon succeeds only if the reader turns it back. The space inside checks that the
    // password is sent whole, not cut at the first blank.
    const QString stored = Secrets::Protect("s3cret pass");
    QVERIFY(stored != "s3cret pass");
    Run("UPDATE NewsServers SET RequiresLogon = 1, UserName = 'reader', Password = ?", {stored});
    server->requireLogon("reader", "s3cret pass");
    server->addGroup("alt.test", 1, 3);
    auto reader = ReaderHost::OpenReader();
    QCOMPARE(reader->Connection()->Username, QString("reader"));
    QVERIFY(reader->Connection()->Logon());
    QVERIFY(reader->Connection()->IsAuthenticated);
    QVERIFY(server->commands().contains("AUTHINFO PASS s3cret pass"));
    // The status line reports progress, and the password must not appear there along with the
    // command that carries it.
    QVERIFY(!reader->StatusText->text().contains("s3cret"));

    // A selected group sends no GROUP again.
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    // The count is taken after the first opening and compared after the second. OpenNewsGroup must
    // succeed both times but send GROUP only once.
    const int groups = int(commands("GROUP").size());
    QCOMPARE(groups, 1);
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    QCOMPARE(int(commands("GROUP").size()), groups);

    // Offline nothing is sent and stored headers are listed.
    reader->button_online_Click();
    QCOMPARE(reader->button_online->text(), QString("Go Online"));
    QVERIFY(!reader->Connection()->IsOnline);
    // Gives a command still on its way time to reach the server's log before the count is taken,
    // or it would later look like traffic sent while offline.
    QTest::qWait(50);
    const int before = int(server->commands().size());
    // These headers exist only in the catalogue, as the server was given no overview lines, so
    // three listed rows prove that the list came from storage.
    addHeaders(groupId, 3);
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    QCOMPARE(reader->list_articles->ListCount(), 3);
    // Waits again before comparing, so that a command sent by mistake would have arrived and been
    // counted.
    QTest::qWait(50);
    QCOMPARE(int(server->commands().size()), before);
    reader->button_online_Click();
    QCOMPARE(reader->button_online->text(), QString("Go Offline"));
}

void tst_NewsReader::silentServerTimesOut_data() {
    QTest::addColumn<QByteArray>("silent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    // The server accepts the connection but leaves MODE unanswered, and that still counts as a
    // failed connect: the connection is not regarded as made until MODE has its answer.
    QTest::newRow("connect") << QByteArray("MODE") << "Could not connect to host."
                             << "Idle";
    QTest::newRow("authenticate") << QByteArray("AUTHINFO") << "Could not authenticate user."
                                  << "Idle";
    QTest::newRow("group") << QByteArray("GROUP") << "Could not open the group."
                           << "Idle";
    // Unlike the three failures before it, this one happens after the group was opened, while
    // headers are being read. The status must then keep the reason and not return to "Idle" over a
    // list that may be short.
    QTest::newRow("xover") << QByteArray("XOVER") << "Timed out while retrieving XOVER data."
                           << "Not completed: Timed out while retrieving XOVER data.";
}

void tst_NewsReader::silentServerTimesOut() {
    QFETCH(QByteArray, silent);
    QFETCH(QString, message);
    QFETCH(QString, status);
    // Without the logon switched on the reader would not send AUTHINFO, and the silent behaviour
    // would have no command to act on.
    if (silent == "AUTHINFO")
        Run("UPDATE NewsServers SET RequiresLogon = 1, UserName = 'reader', Password = 'pw'");
    // Ten articles stay below the limit of 50, so no question about the number of headers comes
    // between the test and the time-out.
    server->addGroup("alt.test", 1, 10);
    server->setBehaviour(silent, Behaviour{Delivery::Silent});
    ScriptedDialogs dialogs;
    // One failure gives one box. The size check below catches a second message from an outer step
    // that reports the same time-out again.
    dialogs.expectMsgBox(message);
    auto reader = ReaderHost::OpenGroup("alt.test");
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.messages().size(), 1);
    QCOMPARE(reader->StatusText->text(), status);
}

void tst_NewsReader::closeAndStopEndWaitsSilently_data() {
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("stop");
    QTest::newRow("close while connecting") << QByteArray("MODE") << false;
    QTest::newRow("close while authenticating") << QByteArray("AUTHINFO") << false;
    QTest::newRow("close while opening") << QByteArray("GROUP") << false;
    QTest::newRow("close during xover") << QByteArray("XOVER") << false;
    QTest::newRow("stop during xover") << QByteArray("XOVER") << true;
}

void tst_NewsReader::closeAndStopEndWaitsSilently() {
    QFETCH(QByteArray, held);
    QFETCH(bool, stop);
    if (held == "AUTHINFO")
        Run("UPDATE NewsServers SET RequiresLogon = 1, UserName = 'reader', Password = 'pw'");
    server->addGroup("alt.test", 1, 10);
    server->setBehaviour(held, Behaviour{Delivery::Silent});
    ScriptedDialogs dialogs; // no message expected
    auto reader = ReaderHost::OpenReader();
    // The double click below blocks in the reader's wait, so the stop or close has to come out of
    // the event loop that runs inside it. The queued connection takes the reaction out of the
    // server's own signal call, and the 20 ms timer lets the reader settle into its wait first.
    connect(
        server.get(), &LoopbackNntpServer::commandReceived, reader.get(),
        [&](const QByteArray& line) {
            // A reader sends several commands before the held one, so the others must pass without
            // a reaction. With "GROUP" held, for instance, MODE is answered as usual.
            if (!line.startsWith(held))
                return;
            QTimer::singleShot(20, reader.get(), [&] {
                if (stop)
                    reader->button_stop_Click();
                else
                    reader->button_close_Click();
            });
        },
        Qt::QueuedConnection);
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    QVERIFY(dialogs.messages().isEmpty());
    // Both ways end the wait without a message. They differ in the window: Close hides it and Stop
    // leaves it open.
    QCOMPARE(reader->isHidden(), !stop);
    QVERIFY(!reader->Connection()->Waiting());
}

void tst_NewsReader::tricklingDataKeepsTheWaitAlive() {
    // About 3 s of data at 64 bytes every 100 ms, against a 300 ms interval.
    server->addGroup("alt.test", 1, 30);
    for (int n = 1; n <= 30; ++n)
        server->addOverview("alt.test", n, Overview(n));
    // Each piece arrives well within the inactivity interval, while the whole answer takes many
    // times that long. The wait must therefore be measured from the last data received and not
    // from the start of the request.
    Behaviour slow{Delivery::Slow};
    slow.slowBytes = 64;
    slow.slowIntervalMs = 100;
    server->setBehaviour("XOVER", slow);
    ScriptedDialogs dialogs; // no time-out message
    auto reader = ReaderHost::OpenReader();
    // Called without the window's handlers. It returns only after the headers are stored and
    // listed, so the row count can be checked at once.
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    QVERIFY(dialogs.messages().isEmpty());
    QCOMPARE(reader->list_articles->ListCount(), 30);
}

void tst_NewsReader::unloadDuringAWaitIsDeferred() {
    server->addGroup("alt.test", 1, 10);
    server->setBehaviour("GROUP", Behaviour{Delivery::Silent});
    auto reader = ReaderHost::OpenReader();
    int unloads = 0;
    bool waitingAtUnload = false;
    // Records how often the unload is asked for and whether a wait was still running then. An
    // owner that destroys the reader on this signal would otherwise do so beneath a method of the
    // reader that has not returned.
    connect(reader.get(), &frmNewsReader::UnloadRequested, this, [&] {
        ++unloads;
        waitingAtUnload = reader->Connection()->Waiting();
    });
    connect(
        server.get(), &LoopbackNntpServer::commandReceived, reader.get(),
        [&](const QByteArray& line) {
            if (line.startsWith("GROUP")) {
                QuitFlag = true;
                // With QuitFlag set the query answers true, yet no unload may be signalled here,
                // because this code runs inside the wait for the GROUP answer.
                QVERIFY(reader->Form_QueryUnload());
                QCOMPARE(unloads, 0);
            }
        },
        Qt::QueuedConnection);
    // The pending unload ends the wait, so the opening fails. The signal has been sent once by the
    // time the call returns, with the wait already over.
    QVERIFY(!reader->Connection()->OpenNewsGroup("alt.test"));
    QCOMPARE(unloads, 1);
    QVERIFY(!waitingAtUnload);
}

void tst_NewsReader::newGroups_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("stored") << false;
    QTest::newRow("refused") << true;
}

void tst_NewsReader::newGroups() {
    QFETCH(bool, fails);
    // A group announced by an earlier request. It has to move into NewsGroups when a new request
    // starts, and the check for it applies to the refused row too, so the move does not depend on
    // the server's answer.
    Run("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup, TotalArticles) VALUES (?, "
        "'alt.earlier', 4)",
        {serverId});
    server->setNewGroupsLines({"alt.fresh 10 1 y", "alt.also 3 1 y"});
    if (fails) {
        // A raw answer takes the place of the server's normal one, here an error line where the
        // reader expects a list.
        Behaviour refuse;
        refuse.raw = "503 program fault\r\n";
        server->setBehaviour("NEWGROUPS", refuse);
    }
    // The stored stamp is sent as the arguments of NEWGROUPS unchanged, which is why the same text
    // turns up in the server's log below.
    Settings::SaveSetting("News", "LastUpdated", "200101 000000");
    auto reader = ReaderHost::OpenReader();
    reader->button_newgroups_Click();
    // The click may return before the list is complete, so the test waits for the flag to drop,
    // for 10 seconds at most.
    QVERIFY(Wait::Until([&] { return !reader->Connection()->GettingNewGroups; }, 10000) ==
            Wait::Outcome::Done);
    QVERIFY(commands("NEWGROUPS").contains("NEWGROUPS 200101 000000"));
    // The earlier announcement moved into the server's groups.
    QCOMPARE(Run("SELECT COUNT(*) FROM NewsGroups WHERE NewsGroup = 'alt.earlier'"), 1);
    const QString stamp = Settings::GetSetting("News", "LastUpdated");
    // The stamp may move on only after a complete answer. If a refused request advanced it, the
    // next one would start too late and the groups announced in between would be lost.
    if (fails) {
        QCOMPARE(stamp, QString("200101 000000"));
        QCOMPARE(reader->list_new->count(), 0);
    } else {
        QVERIFY(stamp != "200101 000000");
        QCOMPARE(reader->list_new->count(), 2);
        // alt.also was sent second and is listed first, so the new groups are in order of name.
        QCOMPARE(reader->list_new->item(0)->text(), QString("alt.also"));
    }
}

void tst_NewsReader::serverChangeAndGroupCommands() {
    // For an INSERT, Run gives back the id of the new row, which the later inserts use as their
    // server id. For a SELECT it gives the first value, which is how the counts below are read.
    const qint32 other = Run("INSERT INTO NewsServers (NewsServer, RequiresLogon, UserName) "
                             "VALUES ('news.site-b.test', 0, 'someone')");
    Run("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'b.one')", {other});
    Run("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup) VALUES (?, 'b.brandnew')", {other});
    addHeaders(groupId, 2);
    auto reader = ReaderHost::OpenReader();
    // Set directly, so the double click lists the two stored headers without asking the server,
    // which has not been given this group.
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    QCOMPARE(reader->list_articles->ListCount(), 2);

    // Mark all read on another group leaves the colours; on the open one rows turn red.
    const qint32 second =
        Run("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.other')", {serverId});
    QVERIFY(second > 0);
    // The group was added behind the window's back, so the list has to be rebuilt before setText
    // can choose it.
    reader->idm_refresh_Click();
    reader->SSTab1->setCurrentIndex(0);
    reader->list_groups->setText("alt.other");
    reader->mnu_news_read_Click();
    // The rows on screen belong to alt.test. Marking a group that is not the open one may change
    // the catalogue but must not recolour them.
    QVERIFY(reader->list_articles->RowForeColor(0) != QColor(255, 0, 0));
    reader->list_groups->setText("alt.test");
    reader->mnu_news_read_Click();
    QCOMPARE(reader->list_articles->RowForeColor(0), QColor(255, 0, 0));
    QCOMPARE(Run("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0"), 2);

    // Subscribe and unsubscribe rebuild the list.
    reader->mnu_news_subscribe_Click();
    QCOMPARE(reader->list_subscribed->count(), 1);
    // The argument 2 is the right mouse button. The menu is set up from the state of the group: it
    // is subscribed by now, so only Unsubscribe can be chosen.
    reader->list_groups_MouseDown(2);
    QVERIFY(!host->items["mnu_news_subscribe"]->isEnabled());
    QVERIFY(host->items["mnu_news_unsubscribe"]->isEnabled());
    QVERIFY(host->items["idm_refresh"]->isVisible());
    reader->mnu_news_unsubscribe_Click();
    QCOMPARE(reader->list_subscribed->count(), 0);

    // Another server: header list cleared, lists rebuilt, no logon wanted.
    reader->list_servers->setCurrentIndex(1);
    reader->list_servers_Click();
    QCOMPARE(reader->Connection()->NewsServer, QString("news.site-b.test"));
    QCOMPARE(reader->list_articles->ListCount(), 0);
    QCOMPARE(reader->list_groups->ListCount(), 1);
    QCOMPARE(reader->list_new->count(), 1);
    // The row names a user, but RequiresLogon is 0. The name must stay unused after a change of
    // server just as it does when the window opens.
    QVERIFY(reader->Connection()->Username.isEmpty());
    // The connection keeps the name of the last opened group across a change of server, although
    // the header list is empty. A caller cannot take it as a sign that this group is open on the
    // new server.
    QCOMPARE(reader->Connection()->NewsGroup, QString("alt.test"));

    // A right click on a new group adds it to the server's groups.
    reader->SSTab1->setCurrentIndex(1);
    reader->list_new->setCurrentRow(0);
    reader->list_new_MouseDown(2);
    QCOMPARE(host->popups.last(), QString("mnu_news_level1"));
    QVERIFY(!host->items["idm_refresh"]->isVisible());
    QCOMPARE(Run("SELECT COUNT(*) FROM NewsGroups WHERE NewsGroup = 'b.brandnew'"), 1);

    // A server without groups: asked until No.
    const qint32 third = Run("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-c.test')");
    QVERIFY(third > 0);
    int shown = 0;
    // Replaces the window that fetches the groups by a callback that stores nothing. The server
    // therefore still has no groups after each Yes, and the question must come back.
    frmNewsReader::SetGroupRetrieval([&](const QString& name) {
        QCOMPARE(name, QString("news.site-c.test"));
        ++shown;
    });
    ScriptedDialogs dialogs;
    // Yes, Yes, No gives three questions but two retrievals, which is the value shown is checked
    // against.
    dialogs.expectMsgBox("You have not retrieved a list", Dialogs::vbYes)
        .expectMsgBox("You have not retrieved a list", Dialogs::vbYes)
        .expectMsgBox("You have not retrieved a list", Dialogs::vbNo);
    // The third server was added after the list had been filled. Opening the drop-down reloads it,
    // and only then is there an entry at index 2.
    reader->list_servers_DropDown();
    reader->list_servers->setCurrentIndex(2);
    reader->list_servers_Click();
    // The callback holds a reference to the local shown and is kept outside the reader, so it is
    // removed before the test returns.
    frmNewsReader::SetGroupRetrieval({});
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(shown, 2);
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
}

void tst_NewsReader::fill_data() {
    // Headers: number, subject, message id, reply (NULL as "<null>"), size, read.
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("rows"); // subject field and number, in list order
    // A reply goes under its post, indented by four spaces, even though "A reply" sorts before "B
    // post". A null Reply has to be treated like an empty one, or article 3 would drop out of the
    // list.
    QTest::newRow("reply under its post, null reply top-level")
        << QStringList{"1|B post|<b>||10|0", "2|A reply|<r>|<b>||0", "3|C null|<n>|<null>||0"}
        << QStringList{"B post 1", "    A reply 2", "C null 3"};
    // Only replies to a top-level post are indented. Article 3 answers article 2, which is a reply
    // itself, and article 4 answers an id that is not there. Both stand at the margin, so no
    // header is lost.
    QTest::newRow("reply to reply and orphan listed as posts")
        << QStringList{"1|A post|<a>||1|0", "2|B reply|<r1>|<a>||0", "3|C rr|<r2>|<r1>||0",
                       "4|D orphan|<o>|<gone>||0"}
        << QStringList{"A post 1", "    B reply 2", "C rr 3", "D orphan 4"};
    // Both posts carry the id <x>, so the reply is listed under each of them and three headers
    // give four rows. The number of rows can thus exceed the number of stored headers.
    QTest::newRow("two posts with one id share replies")
        << QStringList{"1|A one|<x>||1|0", "2|B two|<x>||1|0", "3|C reply|<c>|<x>||0"}
        << QStringList{"A one 1", "    C reply 3", "B two 2", "    C reply 3"};
}

void tst_NewsReader::fill() {
    QFETCH(QStringList, headers);
    QFETCH(QStringList, rows);
    for (const QString& h : headers) {
        // Splits into the six parts named in the table. "<null>" becomes a real NULL, which an
        // empty string could not express, and an empty size becomes NULL as well.
        const QStringList f = h.split('|');
        Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
            "MessageID, Reply, ArticleSize, Read) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {serverId, groupId, f[0].toInt(), f[1], f[2],
             f[3] == "<null>" ? QVariant() : QVariant(f[3]),
             f[4].isEmpty() ? QVariant() : QVariant(f[4].toInt()), f[5].toInt()});
    }
    auto reader = ReaderHost::OpenReader();
    reader->Connection()->NewsServer = "news.site-a.test";
    // Fills the list straight from the catalogue, with no group opened and no command sent.
    reader->ShowArticles(serverId, groupId);
    QStringList got;
    for (int i = 0; i < reader->list_articles->ListCount(); ++i) {
        const QString row = reader->list_articles->List(i);
        QCOMPARE(row.count(kEsc), 4); // every field keeps its column
        got << frmNewsReader::GetArticleInfo(row, 1, kEsc) + " " +
                   frmNewsReader::GetArticleInfo(row, 5, kEsc);
    }
    QCOMPARE(got, rows);
    // ArticleRows keeps the first row of a number listed twice.
    for (int i = 0; i < rows.size(); ++i) {
        // The article number is the last word of the expected row, so "    C reply 3" gives "3".
        const QString number = rows[i].section(' ', -1);
        int first = 0;
        // Finds the first expected row with the same number. The loop ends at row i at the latest.
        // In the table with two posts of one id, number 3 stands at rows 1 and 3, and ArticleRows
        // must answer 1 for both.
        while (rows[first].section(' ', -1) != number)
            ++first;
        QCOMPARE(reader->ArticleRows().value(number, -1), first);
    }
}

void tst_NewsReader::markItemsFollowSelection() {
    // One more than a batch holds, so the fill needs a second batch with a single row. That is the
    // {401, 1} checked below.
    addHeaders(groupId, 402);
    // Article 2 is at row 1. It is read and has a sender but no size, so an empty field in the
    // middle of the row is tested too.
    Run("UPDATE GroupHeaders SET Read = 1, ArticleSize = NULL, \"From\" = 'x@y' WHERE "
        "ArticleNumber = 2");
    auto reader = ReaderHost::OpenReader();
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    MList* list = reader->list_articles;
    QCOMPARE(list->ListCount(), 402);
    QCOMPARE(reader->LastFillBatches(), (QList<int>{401, 1}));
    QCOMPARE(list->RowForeColor(1), QColor(255, 0, 0));
    // No size: the From stays in its own column.
    QCOMPARE(frmNewsReader::GetArticleInfo(list->List(1), 3, kEsc), QString("x@y"));
    QCOMPARE(frmNewsReader::GetArticleInfo(list->List(1), 2, kEsc), QString());

    // No row selected, current row read: only "Mark as Unread".
    list->setListIndex(1);
    // With no more than one row selected the items follow the read state of the current row alone,
    // and one of the two is greyed out.
    reader->list_articles_MouseDown(2);
    QVERIFY(!host->items["mnu_article_markread"]->isEnabled());
    QVERIFY(host->items["mnu_article_markunread"]->isEnabled());
    // One selected: the current row decides.
    list->setSelected(0, true);
    list->setListIndex(0);
    reader->list_articles_MouseDown(2);
    QVERIFY(host->items["mnu_article_markread"]->isEnabled());
    QVERIFY(!host->items["mnu_article_markunread"]->isEnabled());
    // Two selected: both.
    list->setSelected(5, true);
    reader->list_articles_MouseDown(2);
    QVERIFY(host->items["mnu_article_markread"]->isEnabled());
    QVERIFY(host->items["mnu_article_markunread"]->isEnabled());
    // Works on the whole selection, rows 0 and 5 here. Row 5 holds article 6, as rows count from 0
    // and articles from 1.
    reader->mnu_article_markread_Click();
    QCOMPARE(list->RowForeColor(5), QColor(255, 0, 0));
    QVERIFY(Run("SELECT Read FROM GroupHeaders WHERE ArticleNumber = 6") != 0);
    reader->mnu_article_markunread_Click();
    QCOMPARE(list->RowForeColor(5), QColor(0, 0, 0));
    QCOMPARE(Run("SELECT Read FROM GroupHeaders WHERE ArticleNumber = 6"), 0);
    reader->mnu_article_selectall_Click();
    // The last row comes from the second batch, so selecting all must reach beyond the first.
    QVERIFY(list->Selected(401));

    // A stopped fill keeps the normal colours.
    reader->Connection()->StopRequested = false;
    // The zero timer fires when ShowArticles lets events run during the fill, so the stop arrives
    // part way through and not before it starts. The flag is cleared first, since a stop already
    // set could end the fill at once.
    QTimer::singleShot(0, reader.get(), [&] { reader->Connection()->StopRequested = true; });
    reader->ShowArticles(serverId, groupId);
    // Row 1 is a read article and would be red after a complete fill.
    QVERIFY(list->RowForeColor(1) != QColor(255, 0, 0));
}

void tst_NewsReader::find_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inFrom");
    // A "-" stands for the box that reports no further match. It ends each row of the table, so
    // every search is followed until it runs out.
    QTest::addColumn<QStringList>("found"); // article numbers, Find then each Find Next
    // Headers: 1 "abc one" (a@x), 2 "xyz 100%" (abc@y), 3 "ABC two", 4 "a_c", 5 "zzz abc".
    QTest::newRow("case ignored, subject order")
        << "abc" << false << QStringList{"1", "3", "5", "-"};
    // Article 2 matches by its sender and comes between 3 and 5, because matches follow the order
    // of the subjects: "xyz" sorts before "zzz". The order does not depend on which column
    // matched.
    QTest::newRow("from too") << "abc" << true << QStringList{"1", "3", "2", "5", "-"};
    QTest::newRow("percent literal") << "0%" << false << QStringList{"2", "-"};
    // In an SQL LIKE pattern an underscore stands for one arbitrary character. Taken that way
    // "a_c" would also match "abc" and bring up articles 1, 3 and 5.
    QTest::newRow("underscore literal") << "a_c" << false << QStringList{"4", "-"};
    QTest::newRow("nothing") << "qqq" << false << QStringList{"-"};
}

void tst_NewsReader::find() {
    QFETCH(QString, text);
    QFETCH(bool, inFrom);
    QFETCH(QStringList, found);
    const QList<QStringList> headers{{"1", "abc one", "a@x"},
                                     {"2", "xyz 100%", "abc@y"},
                                     {"3", "ABC two", "b@x"},
                                     {"4", "a_c", "c@x"},
                                     {"5", "zzz abc", "d@x"}};
    for (const QStringList& h : headers)
        Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
            "\"From\", MessageID, Reply) VALUES (?, ?, ?, ?, ?, ?, '')",
            {serverId, groupId, h[0].toInt(), h[1], h[2], "<" + h[0] + "@m>"});
    auto reader = ReaderHost::OpenReader();
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    ScriptedDialogs dialogs;
    // Find Next before any Find does nothing.
    reader->mnu_article_findnext_Click();
    QVERIFY(dialogs.log().isEmpty());
    // One dialog is scripted for the whole row. Find Next has to go on with the text and columns
    // of the last Find without asking again.
    dialogs.expectDialog([&](QDialog* d) {
        d->findChild<QLineEdit*>("txt_search")->setText(text);
        d->findChild<QCheckBox*>("chk_from")->setChecked(inFrom);
        d->findChild<QPushButton*>("button_ok")->click();
        return d->result();
    });
    MList* list = reader->list_articles;
    for (int i = 0; i < found.size(); ++i) {
        // The row of the former match is kept before the next step changes it. It is negative
        // while nothing has been found.
        const int before = reader->FoundRow();
        if (found[i] == "-")
            dialogs.expectMsgBox("Search not found.");
        if (i == 0)
            reader->mnu_article_find_Click();
        else
            reader->mnu_article_findnext_Click();
        QVERIFY(dialogs.allConsumed());
        // The former match loses its selection at each step, also at the one that finds nothing
        // more, so matches do not pile up into a selection that a later command would act on.
        if (before >= 0)
            QVERIFY(!list->Selected(before));
        if (found[i] != "-") {
            // The match is recognised by the article number in the current row, not by the row
            // index, so the table is independent of the list order.
            QCOMPARE(frmNewsReader::GetArticleInfo(list->List(list->ListIndex()), 5, kEsc),
                     found[i]);
            QVERIFY(list->Selected(list->ListIndex()));
        }
    }
}

void tst_NewsReader::findDialogNeedsAColumn() {
    for (int n : {1, 2, 3})
        Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, "
            "MessageID, Reply) VALUES (?, ?, ?, ?, ?, '')",
            {serverId, groupId, n, QString("abc %1").arg(n), QString("<%1@m>").arg(n)});
    auto reader = ReaderHost::OpenReader();
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    // The first match has no row of its own any more: the next listed one is found.
    MList* list = reader->list_articles;
    // Keeps the rows of articles 2 and 3 and puts a foreign row numbered 99 in the place of
    // article 1. The catalogue still has all three, so the search meets article 1 first and finds
    // no row for it.
    const QStringList rows{list->List(1), list->List(2)};
    list->Clear();
    // Four separators around three empty fields give the row its five fields, with 99 where the
    // article number belongs.
    list->AddItems(QStringList{"gone" + kEsc + kEsc + kEsc + kEsc + "99"} + rows, 0);
    ScriptedDialogs dialogs;
    bool keptOpen = false;
    dialogs.expectDialog([&](QDialog* d) {
        d->findChild<QLineEdit*>("txt_search")->setText("ABC");
        d->findChild<QCheckBox*>("chk_subject")->setChecked(false);
        // OK without a column brings up the message box from within this click. The dialog has to
        // stay open, which its result of 0 shows, so that the choice can be corrected.
        d->findChild<QPushButton*>("button_ok")->click();
        keptOpen = d->result() == 0;
        d->findChild<QCheckBox*>("chk_subject")->setChecked(true);
        QTest::keyClick(d->findChild<QLineEdit*>("txt_search"), Qt::Key_Return);
        return d->result();
    });
    // Queued after the dialog's script, in the order in which they come up: the box appears while
    // that script is running.
    dialogs.expectMsgBox("You must select at least one column to search.");
    reader->mnu_article_find_Click();
    QVERIFY(dialogs.allConsumed());
    QVERIFY(keptOpen);
    // Row 0 is skipped and the current row becomes 1, which holds article 2.
    QCOMPARE(list->ListIndex(), 1);
    QCOMPARE(frmNewsReader::GetArticleInfo(list->List(1), 5, kEsc), QString("2"));
}

void tst_NewsReader::clickShowsTheStoredArticle() {
    addHeaders(groupId, 3);
    QDir().mkpath(AppFolder() + "/Usenet/Attachments");
    const QString text = AppFolder() + "/Usenet/1.html";
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Hello <b>there</b>\r\n");
    f.close();
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString pic = AppFolder() + "/Usenet/Attachments/cat.png";
    QVERIFY(picture.save(pic));
    // The article row belongs to number 2, which is row 1 of the list. It names the text file and
    // the picture by their full paths.
    Run("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber, ArticleFileName, "
        "AttachmentFileName) VALUES (?, ?, 2, ?, ?)",
        {groupId, serverId, text, pic});
    auto reader = ReaderHost::OpenReader();
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    MList* list = reader->list_articles;
    list->setListIndex(1);
    reader->list_articles_Click();
    QCOMPARE(reader->Display->lbl_Subject->text(), QString("S0002"));
    // The tags come back as text, so the stored article is shown literally and its markup is not
    // interpreted, although the file is named .html.
    QVERIFY(reader->Display->web1->toPlainText().startsWith("Hello <b>there</b>"));
    QCOMPARE(reader->Display->AttachmentPath(), pic);
    QTest::mouseClick(reader->Display->button_attachment, Qt::RightButton);
    QCOMPARE(host->popups.last(), QString("mnu_attach_main"));
    // A row without a stored article resets the labels; the text stays.
    list->setListIndex(0);
    reader->list_articles_Click();
    QCOMPARE(reader->Display->lbl_Subject->text(), QString("<Subject>"));
    QVERIFY(reader->Display->AttachmentPath().isEmpty());
    QVERIFY(!reader->Display->web1->toPlainText().isEmpty());
    // The number of popups is taken before the right click, because the host still holds the one
    // from article 2. Without an attachment no new one may be added.
    const int popups = int(host->popups.size());
    QTest::mouseClick(reader->Display->button_attachment, Qt::RightButton);
    QCOMPARE(int(host->popups.size()), popups);
    list->setListIndex(1);
    reader->list_articles_Click();
    reader->resize(1200, 800);
    QTest::qWait(50);
    // If the variable names a file, the window is saved there as a picture to look at. Without it
    // the step is skipped.
    const QString out = qEnvironmentVariable("WENDRIN_READER_SHOT");
    if (!out.isEmpty())
        QVERIFY(reader->grab().save(out));
}

// Gives the server the group alt.test with one article for each subject, numbered from 1 in the
// order of the list. The overview line and the article carry the same message id, and the body
// reads "body n", so a test can tell whose text ended up in a file.
void tst_NewsReader::retrievalSetUp(const QList<QByteArray>& subjects) {
    server->addGroup("alt.test", 1, subjects.size());
    for (int i = 0; i < subjects.size(); ++i) {
        const qint64 n = i + 1;
        server->addOverview("alt.test", n,
                            subjects[i] +
                                "\tposter@site-a.test\tSat, 26 Dec 2026 18:00:00 "
                                "+0000\t<" +
                                QByteArray::number(n) + "@a>\t\t200\t3");
        server->addArticle("alt.test", n,
                           "Subject: " + subjects[i] +
                               "\r\nFrom: poster@site-a.test\r\n"
                               "Message-ID: <" +
                               QByteArray::number(n) + "@a>\r\n\r\nbody " + QByteArray::number(n) +
                               "\r\n");
    }
}

QStringList tst_NewsReader::articleCommands() const {
    QStringList out;
    // Cuts off "ARTICLE " with its 8 characters, so "ARTICLE 12" leaves "12". Repeated requests
    // stay in the list, which lets the tests see a second attempt.
    for (const QByteArray& c : commands("ARTICLE"))
        out << QString::fromLatin1(c.mid(8));
    return out;
}

// Sets or clears the selection of every row, so whatever was selected before is replaced. It
// returns the number of rows selected, and a result below the number asked for means that an
// article is not listed.
int tst_NewsReader::selectNumbers(frmNewsReader* reader, const QList<int>& numbers) {
    MList* list = reader->list_articles;
    int selected = 0;
    for (int i = 0; i < list->ListCount(); ++i) {
        const int n = frmNewsReader::GetArticleInfo(list->List(i), 5, kEsc).toInt();
        list->setSelected(i, numbers.contains(n));
        selected += numbers.contains(n) ? 1 : 0;
    }
    return selected;
}

// The map answers 0 for a number it does not hold, which would give the colour of the first row.
// Ask only for articles that are listed.
QColor tst_NewsReader::rowColour(frmNewsReader* reader, int number) {
    return reader->list_articles->RowForeColor(
        reader->ArticleRows().value(QString::number(number)));
}

void tst_NewsReader::threeSinglesFirstSilentOnce() {
    retrievalSetUp({"a one", "b two", "c three"});
    Behaviour silent{Delivery::Silent};
    // Only the first request for article 1 goes unanswered. The key includes the number, so
    // articles 2 and 3 are served normally.
    silent.once = true;
    server->setBehaviour("ARTICLE 1", silent);
    auto reader = ReaderHost::OpenReader();
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    QCOMPARE(selectNumbers(reader.get(), {1, 2, 3}), 3);
    reader->GetArticles();
    // Article 1 is asked for twice, as its first request times out. The repeat takes up one of the
    // three turns, so article 3 is not requested in this call: it stays in the queue, and its row
    // is blue.
    QCOMPARE(articleCommands(), (QStringList{"1", "1", "2"}));
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 2);
    QCOMPARE(Run("SELECT ArticleNumber FROM Articles ORDER BY \"Index\" LIMIT 1"), 1);
    QCOMPARE(rowColour(reader.get(), 1), QColor(255, 0, 0));
    QCOMPARE(rowColour(reader.get(), 3), QColor(0, 0, 255));
    QVERIFY(reader->RetrieveQueue().contains(3));
    QVERIFY(!reader->Connection()->Busy);
    // Each stored file holds its own article.
    QSqlQuery q(Catalogue::Db());
    // Two answers follow each other after a time-out, so the bodies are compared with the numbers.
    // Text from one answer must not end up in the file of the other.
    QVERIFY(q.exec("SELECT ArticleNumber, ArticleFileName FROM Articles"));
    while (q.next()) {
        QFile f(q.value(1).toString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("body " + q.value(0).toByteArray()));
    }
    // The display shows the article that was fetched last.
    QCOMPARE(reader->Display->lbl_Subject->text(), QString("b two"));
}

void tst_NewsReader::posts_data() {
    QTest::addColumn<QList<QByteArray>>("subjects");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<int>("rowNumber"); // Articles.ArticleNumber, 0: no row
    // The parts of one post are joined under a single row of Articles, even when several of them
    // are selected, so nothing is fetched twice.
    QTest::newRow("two parts selected, one row") << QList<QByteArray>{"pic (1/2)", "pic (2/2)"}
                                                 << QList<int>{1, 2} << QStringList{"1", "2"} << 1;
    // Selecting one part brings the whole post. The parts 1 to 5 are articles 3, 5, 2, 4 and 1,
    // and they are requested in that order of parts. The row is stored under article 2, the one
    // selected.
    QTest::newRow("part 3 of 5 brings them all in order")
        << QList<QByteArray>{"big (5/5)", "big (3/5)", "big (1/5)", "big (4/5)", "big (2/5)"}
        << QList<int>{2} << QStringList{"3", "5", "2", "4", "1"} << 2;
    {
        // Parts 9 and 10 in numeric order, whatever order the subjects sort in.
        QList<QByteArray> ten;
        QStringList order;
        // Part 10 becomes article 1 and part 1 becomes article 10, so part p is article 11 - p.
        // Sorted as text, "(10/10)" would come before "(2/10)", which the expected order rules
        // out.
        for (int part = 10; part >= 1; --part)
            ten << "ten (" + QByteArray::number(part) + "/10)";
        for (int part = 1; part <= 10; ++part)
            order << QString::number(11 - part);
        QTest::newRow("parts 9 and 10") << ten << QList<int>{2} << order << 2;
    }
    // Three articles are found for a post of three parts, but one of them is part 0 and part 3 is
    // not there. Counting the articles would not notice, so each part from 1 to 3 has to be
    // present. Nothing is fetched otherwise.
    QTest::newRow("part 0 present, part m missing")
        << QList<QByteArray>{"set (0/3)", "set (1/3)", "set (2/3)"} << QList<int>{2}
        << QStringList{} << 0;
}

void tst_NewsReader::posts() {
    QFETCH(QList<QByteArray>, subjects);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, fetched);
    QFETCH(int, rowNumber);
    retrievalSetUp(subjects);
    ScriptedDialogs dialogs;
    // A row number of 0 marks the case with a part missing, where the message is due and no
    // article may be stored.
    if (rowNumber == 0)
        dialogs.expectMsgBox("Not all of the article parts were found on the server.");
    auto reader = ReaderHost::OpenReader();
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    selectNumbers(reader.get(), selected);
    reader->GetArticles();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(articleCommands(), fetched);
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), rowNumber ? 1 : 0);
    if (rowNumber) {
        QCOMPARE(Run("SELECT ArticleNumber FROM Articles"), rowNumber);
        // All the parts count as read once the post is stored, also those that were not selected.
        for (int n = 1; n <= subjects.size(); ++n)
            QCOMPARE(rowColour(reader.get(), n), QColor(255, 0, 0));
    }
    QVERIFY(!reader->Connection()->Busy);
}

void tst_NewsReader::stoppedOrRefusedLeavesNothing_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("refused");
    QTest::newRow("stop during an article") << false << false;
    QTest::newRow("stop during a post") << true << false;
    QTest::newRow("423 answer") << false << true;
}

void tst_NewsReader::stoppedOrRefusedLeavesNothing() {
    QFETCH(bool, post);
    QFETCH(bool, refused);
    retrievalSetUp(post ? QList<QByteArray>{"p (1/2)", "p (2/2)"} : QList<QByteArray>{"one"});
    // For the post the second part is held back, so the first one has already been received when
    // the stop comes. It must leave neither a row nor a file behind.
    const QByteArray key = post ? "ARTICLE 2" : "ARTICLE 1";
    if (refused) {
        Behaviour no;
        no.raw = "423 no such article number in this group\r\n";
        server->setBehaviour(key, no);
    } else {
        server->setBehaviour(key, Behaviour{Delivery::Silent});
    }
    auto reader = ReaderHost::OpenReader();
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    // A refusal ends the request by itself. The silent cases need the Stop button, pressed 20 ms
    // after the command has arrived, inside the reader's wait.
    if (!refused) {
        connect(
            server.get(), &LoopbackNntpServer::commandReceived, reader.get(),
            [&](const QByteArray& line) {
                if (line == key)
                    QTimer::singleShot(20, reader.get(), [&] { reader->button_stop_Click(); });
            },
            Qt::QueuedConnection);
    }
    selectNumbers(reader.get(), {1});
    reader->GetArticles();
    QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 0);
    // The article that was not received must stay unread: number 2 for the post, number 1 for the
    // single article.
    QCOMPARE(Run("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0 AND ArticleNumber = ?",
                 {post ? 2 : 1}),
             0);
    QVERIFY(QDir(AppFolder() + "/Usenet").entryList({"*.html"}, QDir::Files).isEmpty());
    // Busy has to be given back on these ways out as well as after a success.
    QVERIFY(!reader->Connection()->Busy);
}

void tst_NewsReader::offlineYesFetchesTheSelectedRows() {
    retrievalSetUp({"one", "two"});
    auto reader = ReaderHost::OpenReader();
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    // The button ends the connection but leaves the list, so a row can still be selected while
    // offline.
    reader->button_online_Click();
    QVERIFY(!reader->Connection()->IsOnline);
    selectNumbers(reader.get(), {2});
    ScriptedDialogs dialogs;
    // Yes makes the reader go online again and then carry on with the same request, so the user
    // does not have to repeat it.
    dialogs.expectMsgBox("Before retrieving this article", Dialogs::vbYes);
    reader->GetArticles();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(reader->button_online->text(), QString("Go Offline"));
    // The selection has to survive the reconnect: one request, and for the selected article 2.
    QCOMPARE(articleCommands(), QStringList{"2"});
    QCOMPARE(Run("SELECT ArticleNumber FROM Articles"), 2);
}

void tst_NewsReader::attachments_data() {
    QTest::addColumn<QByteArray>("article");
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<bool>("clash"); // a file of the attachment's name is there already
    // The name in the begin line points two folders up. Only its last part, x.txt, may be used,
    // and the file has to land in the attachment folder.
    const QByteArray uu = "Subject: uu\r\n\r\nSee below\r\nbegin 644 ../../x.txt\r\n"
                          "1:&5L;&\\@871T86-H;65N= H \r\n`\r\nend\r\n";
    QTest::newRow("uuencoded, name climbing out")
        << uu << QByteArray("hello attachment\n") << false;
    QTest::newRow("uuencoded, name taken") << uu << QByteArray("hello attachment\n") << true;
    // The whole body is the attachment and its name comes from the Content-Type header, so there
    // is no begin line to look for.
    QTest::newRow("base64 body")
        << QByteArray("Subject: b64\r\nMIME-Version: 1.0\r\nContent-Type: application/"
                      "octet-stream; name=\"x.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "YmFzZTY0IGJ5dGVzAP8=\r\n")
        << QByteArray("base64 bytes\0\xff", 14) << false;
}

void tst_NewsReader::attachments() {
    QFETCH(QByteArray, article);
    QFETCH(QByteArray, decoded);
    QFETCH(bool, clash);
    server->addGroup("alt.test", 1, 1);
    server->addOverview("alt.test", 1,
                        "attached\tp@a\tSat, 26 Dec 2026 18:00:00 +0000\t<1@a>\t\t300\t6");
    server->addArticle("alt.test", 1, article);
    const QString folder = AppFolder() + "/Usenet/Attachments";
    QDir().mkpath(folder);
    if (clash) {
        // The file object is local to this block and closes at its end, so the text is on disk
        // before the reader runs.
        QFile old(folder + "/x.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older file");
    }
    auto reader = ReaderHost::OpenReader();
    QVERIFY(reader->Connection()->OpenNewsGroup("alt.test"));
    selectNumbers(reader.get(), {1});
    reader->GetArticles();
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT AttachmentFileName FROM Articles"));
    QVERIFY(q.next());
    const QString path = q.value(0).toString();
    // The folder is compared together with its closing slash, so a neighbouring folder whose name
    // merely starts the same would not pass.
    QVERIFY2(path.startsWith(folder + "/"), qPrintable(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), decoded);
    // This is where "../../x.txt" leads when it is taken literally from Usenet/Attachments.
    QVERIFY(!QFile::exists(AppFolder() + "/x.txt"));
    if (clash) {
        // A name already taken must give a new one. The older file keeps its content, which is
        // read back below.
        QVERIFY(path != folder + "/x.txt");
        QFile old(folder + "/x.txt");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older file"));
    }
    QCOMPARE(reader->Display->AttachmentPath(), path);
}

// What the window draws of a listed group: every header a row, the read
// ones in red and only those, "Idle" below.
void tst_NewsReader::screenshot() {
    addHeaders(groupId, 30);
    Run("UPDATE GroupHeaders SET Read = 1 WHERE ArticleNumber < 4");
    auto reader = ReaderHost::OpenReader();
    reader->resize(1200, 800);
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    QTest::qWait(50);
    MList* list = reader->list_articles;
    QCOMPARE(list->ListCount(), 30);
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    QTreeView* view = list->view();
    // The viewport is grabbed, not the whole window, because visualRect gives its rectangles in
    // the coordinates of the viewport.
    const QImage shot = view->viewport()->grab().toImage();
    QVERIFY(!shot.isNull());
    const auto redPixels = [&](int row) {
        // Cut to the picture, since pixelColor must not be asked for a point outside it.
        const QRect r = view->visualRect(view->model()->index(row, 0)) & shot.rect();
        int red = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds 1 for a pixel that is clearly red. The limits leave out blended edge
                // pixels, and one real match is enough for the check below.
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return red;
    };
    // Rows in Subject order: S0001 to S0003 are the read ones.
    for (int row = 0; row < 6; ++row) {
        // The row has to be on screen. An empty rectangle holds no red pixels, and an unread row
        // that was never drawn would pass.
        QVERIFY(!view->visualRect(view->model()->index(row, 0)).isEmpty());
        QCOMPARE(redPixels(row) > 0, row < 3);
    }
    const QString out = qEnvironmentVariable("WENDRIN_READER_SHOT");
    if (!out.isEmpty())
        QVERIFY(reader->grab().save(out));
}

void tst_NewsReader::controlCharactersStayInTheirField_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("from");
    const QString esc = kEsc;
    // Joined as it stands, this subject would itself fill all five fields and put 7 where the
    // article number is read. A click on article 5 would then open article 7.
    QTest::newRow("ESC in the subject names article 7")
        << "Hot" + esc + "1" + esc + "x" + esc + "y" + esc + "7" << "a@b";
    // The sender is the third field, so its two extra separators push "x" into the date and 7 into
    // the number.
    QTest::newRow("ESC in the sender names article 7") << "Plain" << "a@b" + esc + "x" + esc + "7";
    // One extra separator shifts the rest by a field, which would put the date, "today", in the
    // place of the number.
    QTest::newRow("ESC at the end of the subject") << "Ends" + esc << "a@b";
    // The NUL is appended as a character of its own, because a string literal would end there.
    QTest::newRow("line breaks, tab and NUL") << QString("Two\r\nlines\tand ") + QChar(0) + "nul"
                                              << QString("a@b\x7f\x85");
}

void tst_NewsReader::controlCharactersStayInTheirField() {
    QFETCH(QString, subject);
    QFETCH(QString, from);
    Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, \"From\", "
        "\"Date\", MessageID, Reply, ArticleSize) VALUES (?, ?, 5, ?, ?, 'today', '<5@a>', '', "
        "1200)",
        {serverId, groupId, subject, from});
    Run("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject, \"From\", "
        "MessageID, Reply) VALUES (?, ?, 7, 'Victim', 'v@b', '<7@a>', '')",
        {serverId, groupId});
    // Both articles get a stored row, so a click that goes to the wrong one would show something
    // and not simply stay empty. The two ids tell them apart.
    const qint32 five = Run("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber) "
                            "VALUES (?, ?, 5)",
                            {groupId, serverId});
    const qint32 seven = Run("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber) "
                             "VALUES (?, ?, 7)",
                             {groupId, serverId});
    QVERIFY(five > 0 && seven > 0 && five != seven);
    auto reader = ReaderHost::OpenReader();
    reader->resize(1000, 700);
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    MList* list = reader->list_articles;
    QCOMPARE(list->ListCount(), 2);
    // The row is looked up by article number, as its place depends on the subject of the current
    // table row.
    int row = -1;
    for (int i = 0; i < list->ListCount(); ++i)
        if (reader->RowArticleNumber(i) == "5")
            row = i;
    QVERIFY(row >= 0);
    // The cells as shown: five columns, the fields in theirs, no control
    // character left, the number in the last.
    QAbstractItemModel* model = list->view()->model();
    QCOMPARE(model->columnCount(), 5);
    const auto cell = [&](int column) { return model->index(row, column).data().toString(); };
    for (int c = 0; c < 5; ++c)
        for (QChar ch : cell(c))
            QVERIFY2(ch.unicode() >= 0x20 && (ch.unicode() < 0x7f || ch.unicode() > 0x9f),
                     qPrintable(QString("column %1 holds U+%2").arg(c).arg(ch.unicode(), 4, 16)));
    // Each control character is replaced by a visible U+FFFD and not just dropped. Each table row
    // puts one in the subject or the sender, so one of these two columns must show it.
    QVERIFY(cell(0).contains(QChar(0xFFFD)) || cell(2).contains(QChar(0xFFFD)));
    // The size is shown with the separators of the user's locale, so the expected text is built
    // the same way.
    QCOMPARE(cell(1), QLocale().toString(1200));
    QCOMPARE(cell(3), QString("today"));
    QCOMPARE(cell(4), QString("5"));
    // Parts of a post are found through their exact subject, and the text on screen has been
    // altered. The lookup has to use the stored one.
    QCOMPARE(reader->RowSubject(row), subject); // the stored text, for the part search

    // The user clicks the row: its own article is shown.
    list->view()->scrollTo(model->index(row, 0));
    const QRect r = list->view()->visualRect(model->index(row, 0));
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(list->ListIndex(), row);
    // The counter is the id of the row in Articles, not the article number, so five and not 5 is
    // the value to compare.
    QCOMPARE(reader->Display->ArticleCounter(), five);
    QVERIFY(!reader->Display->lbl_Subject->text().contains(kEsc));
    QVERIFY(!reader->Display->lbl_From->text().contains(kEsc));
}

void tst_NewsReader::getAllAfterAPartialFetchListsEveryRow_data() {
    QTest::addColumn<bool>("stop"); // the first fetch stopped, else limited to 6000
    QTest::newRow("only 6000, then get all") << false;
    QTest::newRow("stop, then get all") << true;
}

// A group of `articles` long overview lines on a server of its own thread, as a real one
// answers: a read brings thousands of lines. Storing such a read on a loaded machine can
// outlast the fixture's shortened inactivity interval: the program's own is kept.
void tst_NewsReader::startLargeGroup(int articles) {
    TimerHook::SetScale(1);
    // Takes the place of the server made in init. A test calls this before it opens a reader, so
    // no connection to the former server is open.
    server = std::make_unique<LoopbackNntpServer>();
    server->addGroup("alt.test", 1, articles);
    const QByteArray pad(120, 'x');
    for (int n = 1; n <= articles; ++n)
        server->addOverview("alt.test", n,
                            "Subject " + QByteArray::number(n) + " " + pad +
                                "\tposter@site-a.test\tSat, 26 Dec 2026 18:00:00 +0000\t<" +
                                QByteArray::number(n) + "@site-a.test>\t\t100000\t5");
    // The articles are added before the start, as the server works on its own thread from here on.
    // A failed check returns from this helper only, and the test that called it goes on.
    QVERIFY(server->startOnOwnThread());
    // The reader still connects to the stored name and port 119, so the route has to point to the
    // port of the new server.
    NewsControl::RouteForTests("news.site-a.test", 119, server->port());
}

// The how-many dialog answered as a user does: "Get all messages" and the button, or 6000
// typed and Enter.
void tst_NewsReader::answerHowMany(ScriptedDialogs& dialogs, bool all) {
    // The flag is captured by value, because the script runs after this function has returned.
    dialogs.expectDialog([all](QDialog* d) {
        auto* box = d->findChild<QLineEdit*>("txt_messages");
        if (all) {
            QTest::mouseClick(d->findChild<QRadioButton*>("option_all"), Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton*>("button_ok"), Qt::LeftButton);
        } else {
            box->setText("6000");
            QTest::keyClick(box, Qt::Key_Return);
        }
        return d->result();
    });
}

// Answers -1 when the query fails, so an error cannot be mistaken for an empty table or for an
// expected count.
int tst_NewsReader::storedHeaders() {
    QSqlQuery q(Catalogue::Db());
    return q.exec("SELECT COUNT(*) FROM GroupHeaders") && q.next() ? q.value(0).toInt() : -1;
}

void tst_NewsReader::getAllAfterAPartialFetchListsEveryRow() {
    QFETCH(bool, stop);
    constexpr int kArticles = 60000;
    startLargeGroup(kArticles);
    ScriptedDialogs dialogs;
    auto reader = ReaderHost::OpenReader();
    answerHowMany(dialogs, false);
    // Outlives the connection below, which lasts until the first request is listed.
    bool stopped = false;
    if (stop) {
        connect(reader->Connection()->News(), &NewsControl::XOVERStatus, reader.get(),
                [&](int percent) {
                    // The flag is set before the click, since handling the click may let more
                    // progress signals through and Stop must be pressed only once.
                    if (!stopped && percent >= 20) {
                        stopped = true;
                        QTest::mouseClick(reader->button_stop, Qt::LeftButton);
                    }
                });
    }
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    QVERIFY(dialogs.allConsumed());
    const int first = reader->list_articles->ListCount();
    // Whether it was limited or stopped, the first fetch has to leave a partial list: some rows,
    // but not all.
    QVERIFY(first > 0 && first < kArticles);
    reader->Connection()->News()->disconnect(reader.get());

    // More than 50 headers are still to come, so the second double click asks how many again and
    // needs its own script.
    answerHowMany(dialogs, true);
    reader->list_groups_DblClick();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    // "Idle" comes only once every row of the request is stored and listed.
    QCOMPARE(storedHeaders(), kArticles);
    QCOMPARE(reader->list_articles->ListCount(), kArticles);
}

void tst_NewsReader::commandsDuringAHeaderFetchLeaveItWhole_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("double click on a listed header") << "header";
    QTest::newRow("Retrieve Article") << "retrieve";
    QTest::newRow("double click on the group again") << "group";
    QTest::newRow("New Groups") << "newgroups";
    QTest::newRow("group list refreshed from its menu") << "refresh";
    QTest::newRow("Groups") << "groups";
}

// A user who has the first 6000 headers listed double-clicks the group and gets all; while
// the rest comes, the listed rows and the group list invite a command. The control serves
// one request at a time, so a request sent then would give up the fetch: its rest read and
// dropped, "Idle" shown over the short list, and the fetch's wait never ending by itself.
// A command that only rebuilds a list must not show "Idle" while the rest comes either.
void tst_NewsReader::commandsDuringAHeaderFetchLeaveItWhole() {
    QFETCH(QString, command);
    constexpr int kArticles = 60000;
    startLargeGroup(kArticles);
    ScriptedDialogs dialogs;
    auto reader = ReaderHost::OpenReader();
    reader->resize(1200, 800);
    QAbstractItemView* groups = reader->list_groups;
    reader->list_groups->setText("alt.test");
    // setText has made the group the current row, and its centre is used for all the later clicks
    // on it.
    const QPoint group = groups->visualRect(groups->currentIndex()).center();
    answerHowMany(dialogs, false);
    QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, group);
    QVERIFY(dialogs.allConsumed());
    MList* list = reader->list_articles;
    // Nothing was stored, so the range starts at article 1 and ends at 1 + 6000. Both ends count,
    // which makes 6001 headers.
    QCOMPARE(list->ListCount(), 6001);
    QTreeView* view = list->view();
    const QPoint header = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, header);
    QVERIFY(list->Selected(0));

    // The command comes from the event loop, as a click does, once a fifth has come. A
    // fetch given up sends nothing more: after 10 s of silence the test stops it.
    NewsControl* news = reader->Connection()->News();
    bool given = false;
    bool idleWhileFetching = false;
    QElapsedTimer sinceData;
    sinceData.start();
    // Measures the time since the last data, so that a slow fetch is not mistaken for one that was
    // given up.
    connect(news, &NewsControl::IncomingData, reader.get(), [&] { sinceData.restart(); });
    connect(news, &NewsControl::XOVERStatus, reader.get(), [&](int percent) {
        // Looked at before the early return below, so that every later progress report is checked
        // too. At 100 percent the fetch is ending and "Idle" may be right.
        if (given && percent < 100 && reader->StatusText->text() == "Idle")
            idleWhileFetching = true;
        if (given || percent < 20)
            return;
        // Set before the timer is started, so that further progress reports do not give the
        // command a second time.
        given = true;
        QTimer::singleShot(0, reader.get(), [&] {
            if (command == "header") {
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, header);
            } else if (command == "retrieve") {
                QTest::mouseClick(reader->button_retrieve, Qt::LeftButton);
            } else if (command == "group") {
                QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, group);
            } else if (command == "newgroups") {
                QTest::mouseClick(reader->button_newgroups, Qt::LeftButton);
            } else if (command == "refresh") {
                // The right click pops the group menu; its item "Refresh" runs this.
                QTest::mouseClick(groups->viewport(), Qt::RightButton, {}, group);
                QCOMPARE(host->popups.value(0), QString("mnu_news_level1"));
                reader->idm_refresh_Click();
            } else {
                // Scripted at this point because the question comes before the reader decides
                // about the fetch. All scripts must be used up at the end, so the question has to
                // appear even though the command is then not carried out.
                dialogs.expectMsgBox("considerable amount of time", Dialogs::vbYes);
                QTest::mouseClick(reader->button_groups, Qt::LeftButton);
            }
        });
    });
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, reader.get(), [&] {
        // Pressing Stop ends a wait that nothing else would end. The double click below then
        // returns, and the test fails on its counts and does not hang.
        if (reader->Connection()->Waiting() && sinceData.elapsed() > 10000)
            QTest::mouseClick(reader->button_stop, Qt::LeftButton);
    });
    watchdog.start(1000);
    answerHowMany(dialogs, true);
    // Returns only when the fetch is over. The progress handler, the command and the watchdog all
    // run from the event loop inside it.
    QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, group);
    watchdog.stop();
    // The handlers capture locals by reference, so they are taken off before the remaining checks.
    news->disconnect(reader.get());
    QVERIFY(given);
    QVERIFY(dialogs.allConsumed());
    QVERIFY(!idleWhileFetching);
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    QCOMPARE(storedHeaders(), kArticles);
    QCOMPARE(list->ListCount(), kArticles);
    // Nothing was sent beside the fetch: the command was not carried out.
    QVERIFY(commands("ARTICLE").isEmpty());
    QVERIFY(commands("NEWGROUPS").isEmpty());
    // The two fetches account for these. A third would mean that the second double click on the
    // group was carried out during the fetch.
    QCOMPARE(commands("GROUP").size(), 2);
}

void tst_NewsReader::answersCutShortSayNotCompleted_data() {
    QTest::addColumn<QByteArray>("key"); // the command whose answer is cut short
    // Held as a plain int in the table and turned back into a Delivery in the test.
    QTest::addColumn<int>("delivery");
    QTest::addColumn<QString>("status");  // the status begins with it
    QTest::addColumn<QString>("message"); // the box shown, if any
    const QString closed = "The news server news.site-a.test closed the connection.";
    QTest::newRow("closed mid-overview") << QByteArray("XOVER") << int(Delivery::CloseMidway)
                                         << "Not completed: alt.test: " + closed << QString();
    // Only the beginning of the reason is given. A reset must be reported as the server's doing,
    // but the rest of the wording is left open.
    QTest::newRow("reset mid-overview") << QByteArray("XOVER") << int(Delivery::ResetMidway)
                                        << "Not completed: alt.test: The " << QString();
    // The connection stays up here, so the missing end shows only through the time-out. That is
    // the one overview case with a box, while a closed connection is reported in the status alone.
    QTest::newRow("overview without its final line")
        << QByteArray("XOVER") << int(Delivery::NoFinalDot)
        << "Not completed: Timed out while retrieving XOVER data."
        << "Timed out while retrieving XOVER data.";
    QTest::newRow("closed mid-article") << QByteArray("ARTICLE 3") << int(Delivery::CloseMidway)
                                        << "Not completed: " + closed << QString();
    QTest::newRow("reset mid-article") << QByteArray("ARTICLE 3") << int(Delivery::ResetMidway)
                                       << "Not completed: The " << QString();
    QTest::newRow("closed mid new-groups list")
        << QByteArray("NEWGROUPS") << int(Delivery::CloseMidway) << "Not completed: " + closed
        << QString();
    // The group-list window shows boxes for its failures; the reader's status says it too.
    QTest::newRow("closed mid group list")
        << QByteArray("LIST") << int(Delivery::CloseMidway) << "Not completed: " + closed
        << "Not completed: " + closed;
}

// The server drops the connection (or resets it, or goes quiet) inside a multi-line answer,
// before its final "." line. What came before stays stored and listed, the status says the
// request did not complete (never "Idle" over a short list), nothing cut off is kept as if
// whole, and the same command given again brings the rest.
void tst_NewsReader::answersCutShortSayNotCompleted() {
    QFETCH(QByteArray, key);
    QFETCH(int, delivery);
    QFETCH(QString, status);
    QFETCH(QString, message);
    constexpr int kArticles = 40; // listed without the how-many question
    QList<QByteArray> subjects;
    for (int n = 1; n <= kArticles; ++n)
        subjects << "Subject " + QByteArray::number(n) + " " + QByteArray(60, 'x');
    const bool overview = key == "XOVER", article = key.startsWith("ARTICLE");
    // Article 3's body is long enough that half its answer holds only part of it.
    retrievalSetUp(subjects);
    server->addArticle("alt.test", 3,
                       "Subject: " + subjects[2] +
                           "\r\nFrom: poster@site-a.test\r\n"
                           "Message-ID: <3@a>\r\n\r\n" +
                           QByteArray("body 3 line\r\n").repeated(40) + "the end of 3\r\n");
    QList<QByteArray> fresh;
    for (int n = 1; n <= kArticles; ++n)
        fresh << "alt.fresh." + QByteArray::number(n) + " 10 1 y";
    server->setNewGroupsLines(fresh);
    // The group already in the catalogue and 40 new ones, 41 in all. The repeated request has to
    // bring the list to this number.
    QList<QByteArray> all{"alt.test 40 1 y"};
    for (int n = 1; n <= kArticles; ++n)
        all << "alt.listed." + QByteArray::number(n) + " 10 1 y";
    server->setListLines(all);
    frmNewsReader::SetGroupListRetrieval(&RetrieveGroupList);
    // Runs on every way out of the test, also when a failed check returns early.
    auto forget = qScopeGuard([] { frmNewsReader::SetGroupRetrieval({}); });
    Settings::SaveSetting("News", "LastUpdated", "200101 000000");
    Behaviour cut;
    cut.delivery = Delivery(delivery);
    // Only the first answer is cut, so the same command given again gets a complete one.
    cut.once = true;
    // The overview is cut during the first listing. The other commands need a complete list to
    // start from, so their cut is set later, just before the command.
    if (overview)
        server->setBehaviour(key, cut);

    ScriptedDialogs dialogs;
    auto reader = ReaderHost::OpenReader();
    reader->resize(1200, 800);
    QAbstractItemView* groups = reader->list_groups;
    reader->list_groups->setText("alt.test");
    const QPoint group = groups->visualRect(groups->currentIndex()).center();
    if (!message.isEmpty() && overview)
        dialogs.expectMsgBox(message);
    QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, group);
    QVERIFY(!reader->Connection()->Waiting());
    MList* list = reader->list_articles;
    QTreeView* view = list->view();
    auto articleRow = [&](int number) {
        const QModelIndex index =
            view->model()->index(reader->ArticleRows().value(QString::number(number)), 0);
        // Scrolled first and measured afterwards: the rectangle of a row out of sight lies outside
        // the viewport, and a click there would miss it.
        view->scrollTo(index);
        return view->visualRect(index).center();
    };
    auto newGroups = [&] {
        QTest::mouseClick(reader->button_newgroups, Qt::LeftButton);
        QVERIFY(Wait::Until([&] { return !reader->Connection()->GettingNewGroups; }, 10000) ==
                Wait::Outcome::Done);
    };
    const QString usenet = AppFolder() + "/Usenet";

    if (overview) {
        QVERIFY(dialogs.allConsumed());
        QVERIFY2(reader->StatusText->text().startsWith(status),
                 qPrintable(reader->StatusText->text()));
        const int stored = storedHeaders();
        // A cut leaves between 1 and 39 rows. Without the final line all 40 can have arrived, and
        // even then the status must say that the request did not complete.
        QVERIFY2(stored > 0 && (stored < kArticles || delivery == int(Delivery::NoFinalDot)),
                 qPrintable(QString::number(stored)));
        QCOMPARE(list->ListCount(), stored);
        // The next fetch asks for the rest, from the highest row stored.
        QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, group);
        // The headers arrive in order from 1, so the number stored is also the highest article.
        // With 19 stored, for instance, the request is "XOVER 19-40", starting again at the last
        // one that is there.
        QCOMPARE(commands("XOVER").value(1),
                 "XOVER " + QByteArray::number(stored) + "-" + QByteArray::number(kArticles));
    } else if (article) {
        QCOMPARE(list->ListCount(), kArticles);
        // Set after the list is complete and for article 3 alone, so the cut hits the request made
        // by the button.
        server->setBehaviour(key, cut);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, articleRow(3));
        QVERIFY(list->Selected(reader->ArticleRows().value("3")));
        QTest::mouseClick(reader->button_retrieve, Qt::LeftButton);
        QVERIFY(dialogs.allConsumed());
        QVERIFY2(reader->StatusText->text().startsWith(status),
                 qPrintable(reader->StatusText->text()));
        // Nothing of the article is stored, marked read or shown.
        QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 0);
        QCOMPARE(Run("SELECT COUNT(*) FROM GroupHeaders WHERE Read <> 0"), 0);
        QVERIFY(QDir(usenet).entryList({"*.html"}, QDir::Files).isEmpty());
        QVERIFY(!reader->Display->web1->toPlainText().contains("body 3"));
        QVERIFY(!reader->Connection()->Busy);
        // Retrieved again, it comes whole.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, articleRow(3));
        QTest::mouseClick(reader->button_retrieve, Qt::LeftButton);
        QCOMPARE(Run("SELECT COUNT(*) FROM Articles"), 1);
        // This text stands at the very end of the body, so finding it shows that the second answer
        // was stored to its last line.
        QVERIFY(reader->Display->web1->toPlainText().contains("the end of 3"));
    } else if (key == "LIST") {
        // "Groups", answered Yes; the group-list window runs as it does for a user.
        auto groupList = [&](const QString& box) {
            dialogs.expectMsgBox("considerable amount of time", Dialogs::vbYes);
            // Lets the real window run its event loop, so the retrieval takes place as it would
            // for a user.
            dialogs.expectDialog([](QDialog* d) { return d->exec(); });
            // Queued last, because the box for a failed retrieval comes up while the group-list
            // window is still running.
            if (!box.isEmpty())
                dialogs.expectMsgBox(box);
            QTest::mouseClick(reader->button_groups, Qt::LeftButton);
            QVERIFY(dialogs.allConsumed());
        };
        server->setBehaviour(key, cut);
        groupList(message);
        QVERIFY2(reader->StatusText->text().startsWith(status),
                 qPrintable(reader->StatusText->text()));
        const int stored = Run("SELECT COUNT(*) FROM NewsGroups");
        // One group was there before the command, so more than 1 shows that some of the cut answer
        // was kept, and fewer than 41 that it was not whole.
        QVERIFY2(stored > 1 && stored < int(all.size()), qPrintable(QString::number(stored)));
        QCOMPARE(reader->list_groups->ListCount(), stored);
        groupList({});
        // Exactly 41: the groups kept from the first answer must not be listed a second time.
        QCOMPARE(reader->list_groups->ListCount(), int(all.size()));
    } else {
        server->setBehaviour(key, cut);
        newGroups();
        QVERIFY(dialogs.allConsumed());
        QVERIFY2(reader->StatusText->text().startsWith(status),
                 qPrintable(reader->StatusText->text()));
        // The next request asks from the same moment again.
        QCOMPARE(Settings::GetSetting("News", "LastUpdated"), QString("200101 000000"));
        newGroups();
        // The second request carries the same moment as the first. With a later one the server
        // would leave out the groups that the cut answer did not bring.
        QCOMPARE(commands("NEWGROUPS").value(1), QByteArray("NEWGROUPS 200101 000000"));
        QCOMPARE(reader->list_new->count(), kArticles);
    }
    // Common to all the cases: after the repeated command no dialog is left over, the status is
    // back at "Idle", and the 40 headers are stored and listed once each.
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(reader->StatusText->text(), QString("Idle"));
    QCOMPARE(storedHeaders(), kArticles);
    QCOMPARE(list->ListCount(), kArticles);
}

// Supplies main with an application object and runs the private slots as tests. The class has
// Q_OBJECT inside a source file, so the moc output has to be included after it.
QTEST_MAIN(tst_NewsReader)
#include "tst_newsreader.moc"
