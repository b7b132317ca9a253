/*
 * Runs complete news retrievals against scripted loopback NNTP servers and checks what is left
 * behind: project status, database rows, stored files and the commands the servers received. A
 * test builds its own NewsRunFixture, adds groups and posts, sets how a server answers a given
 * command, selects groups and then starts the run. Expected message boxes are queued in
 * ScriptedDialogs before the run, because the run itself raises them. The two cancel tests differ
 * in whether the click arrives while the run is waiting for a server. StopNews, UseDialUp and the
 * registered dial service outlive a single test, so they have to be back at rest when it ends.
 */
#include <QTest>
#include <QTimer>

#include "AppState.h"
#include "CountingLine.h"
#include "DialOnDemand.h"
#include "NewsRunFixture.h"
#include "ScriptedDialogs.h"

using Behaviour = LoopbackNntpServer::Behaviour;
using Delivery = LoopbackNntpServer::Delivery;

namespace {
// Sets only the delivery and the once flag; other fields of the Behaviour keep their defaults.
// This lets a test pass the result straight to setBehaviour.
Behaviour answered(Delivery delivery, bool once = false) {
    Behaviour b;
    b.delivery = delivery;
    b.once = once;
    return b;
}
} // namespace

// What a news run does when servers stay silent, refuse, time out or drop
// the connection, and when the user cancels.
class tst_NewsFailures : public QObject {
    Q_OBJECT
private slots:
    void silentServerIsSkipped();
    void groupNotCarried();
    void overviewTimeOutEndsTheRun();
    void articleTimeOutLeavesItUnread();
    void droppedConnectionReconnects();
    void postWhosePartsNeverCome();
    void cancelBetweenTicks();
    void cancelInsideAWait();
    void decoderErrorIsShown();
    void dialUpLineAndFailedDial();

private:
    // Group a on site A with articles 1 to 3, each a short text.
    static qint32 textGroup(NewsRunFixture& f, const QByteArray& name);
};

// The returned id is what the tests bind to NewsGroupID in their queries. Number n appears in both
// subject and body, so article 3 has the body "Body 3" and a mixed-up article would show.
qint32 tst_NewsFailures::textGroup(NewsRunFixture& f, const QByteArray& name) {
    const qint32 g = f.addGroup(*f.a, f.siteA, name);
    for (int n = 1; n <= 3; ++n) {
        f.post(*f.a, name, n, "Text " + QByteArray::number(n),
               "Body " + QByteArray::number(n) + "\r\n");
    }
    return g;
}

void tst_NewsFailures::silentServerIsSkipped() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    // The group needs no posts, since the run gets no further than the unanswered MODE command.
    f.addGroup(*f.b, f.siteB, "alt.quiet");
    f.b->setBehaviour("MODE", answered(Delivery::Silent));
    f.selectGroup("news.site-b.test", "alt.quiet");
    {
        // No message: the group is passed over; nothing came, and the
        // project's row says why.
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
        QVERIFY(dialogs.messages().isEmpty());
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Not completed: Could not connect to host."));

    // With a group that works after it, the run completes.
    const qint32 g = textGroup(f, "alt.texts");
    // The silent group is selected first, so the run has to get past it to reach alt.texts.
    f.selectGroup("news.site-b.test", "alt.quiet");
    f.selectGroup("news.site-a.test", "alt.texts");
    {
        ScriptedDialogs dialogs;
        QVERIFY(f.run());
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {g}).toInt(), 3);
    // The log covers both runs: site B was never asked for a group, because the exchange stalled
    // at MODE.
    QVERIFY(NewsRunFixture::commands(*f.b, "GROUP").isEmpty());
}

void tst_NewsFailures::groupNotCarried() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    // The row goes straight into the database and the server object is not told, so the program
    // knows a group that its server does not carry.
    f.insert("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (?, 'alt.gone')", {f.siteA});
    const qint32 g = textGroup(f, "alt.texts");
    f.selectGroup("news.site-a.test", "alt.gone");
    {
        ScriptedDialogs dialogs;
        // Unlike a silent server, a refused group is reported in a message box, and the run still
        // goes on to the next group.
        dialogs.expectMsgBox("Could not open the group.");
        QVERIFY(f.run());
        QVERIFY(dialogs.allConsumed());
    }
    QCOMPARE(f.lastStatus, QStringLiteral("Not completed: Could not open the group."));

    f.selectGroup("news.site-a.test", "alt.gone");
    f.selectGroup("news.site-a.test", "alt.texts");
    {
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("Could not open the group.");
        QVERIFY(f.run());
        QVERIFY(dialogs.allConsumed());
    }
    // One group that works is enough for a successful status, even though another failed in the
    // same run.
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {g}).toInt(), 3);
}

void tst_NewsFailures::overviewTimeOutEndsTheRun() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    textGroup(f, "alt.texts");
    textGroup(f, "alt.more");
    // Both groups are on this server, so if the run went on after the time-out, a second GROUP
    // command would appear in its log.
    f.a->setBehaviour("XOVER", answered(Delivery::Silent));
    f.selectGroup("news.site-a.test", "alt.texts");
    f.selectGroup("news.site-a.test", "alt.more");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Timed out while retrieving XOVER data.");
    QVERIFY(f.run());
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(f.lastStatus, QStringLiteral("Not completed: Timed out while retrieving XOVER data."));
    // The run ended there: the next group was never asked for.
    QCOMPARE(NewsRunFixture::commands(*f.a, "GROUP"), QStringList{"GROUP alt.texts"});
    QVERIFY(!UseNetModule::StopNews);
}

void tst_NewsFailures::articleTimeOutLeavesItUnread() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = textGroup(f, "alt.texts");
    // Only article 2 goes unanswered. Unlike a time-out on XOVER, this costs one article and not
    // the run: 1 is stored, 2 is given up, 3 is fetched, and no message box is expected.
    f.a->setBehaviour("ARTICLE 2", answered(Delivery::Silent));
    f.selectGroup("news.site-a.test", "alt.texts");
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    // Each row is joined into one string, so "2=0" means article 2 is still unread.
    QCOMPARE(f.column("SELECT ArticleNumber || '=' || Read FROM GroupHeaders WHERE NewsGroupID = ? "
                      "ORDER BY ArticleNumber",
                      {g}),
             (QStringList{"1=1", "2=0", "3=1"}));
    QCOMPARE(f.column("SELECT ArticleNumber FROM Articles WHERE NewsGroupID = ?", {g}),
             (QStringList{"1", "3"}));
    // The next article came over a new connection, on the group selected again.
    QCOMPARE(f.a->connectionCount(), 2);
    // No file is left for the article that never came.
    QCOMPARE(QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files).size(), 2);
}

void tst_NewsFailures::droppedConnectionReconnects() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = textGroup(f, "alt.texts");
    // The server closes the connection instead of answering, so the loss shows at once and not
    // through a time-out.
    f.a->setBehaviour("ARTICLE 2", answered(Delivery::Close, true));
    f.selectGroup("news.site-a.test", "alt.texts");
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    QCOMPARE(f.lastStatus, QStringLiteral("Completed successfully"));
    // The new connection selects the group again before the next article.
    QCOMPARE(f.a->connectionCount(), 2);
    QCOMPARE(NewsRunFixture::commands(*f.a, "GROUP"),
             (QStringList{"GROUP alt.texts", "GROUP alt.texts"}));
    // Article 2 stays unread even though the connection came back: the run carries on with article
    // 3.
    QCOMPARE(f.column("SELECT ArticleNumber || '=' || Read FROM GroupHeaders WHERE NewsGroupID = ? "
                      "ORDER BY ArticleNumber",
                      {g}),
             (QStringList{"1=1", "2=0", "3=1"}));
    QCOMPARE(
        NewsRunFixture::readAll(
            f.value("SELECT ArticleFileName FROM Articles WHERE ArticleNumber = 3").toString()),
        QByteArray("Body 3\r\n"));
}

void tst_NewsFailures::postWhosePartsNeverCome() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, "alt.binaries.lost");
    f.post(*f.a, "alt.binaries.lost", 1, "Lost.zip (1/2)", "one\r\n");
    f.post(*f.a, "alt.binaries.lost", 2, "Lost.zip (2/2)", "two\r\n");
    f.post(*f.a, "alt.binaries.lost", 3, "Only its encoded data",
           UUEncode(Payload(50, 3), "d.bin"));
    // Both parts of Lost.zip are silenced, so there is nothing to join. Article 3 still has to
    // come through after two failures in a row.
    f.a->setBehaviour("ARTICLE 1", answered(Delivery::Silent));
    f.a->setBehaviour("ARTICLE 2", answered(Delivery::Silent));
    f.selectGroup("news.site-a.test", "alt.binaries.lost");
    ScriptedDialogs dialogs;
    QVERIFY(f.run());
    // Nothing came of the post: no row, no file, tried again next run.
    QCOMPARE(
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber", {g}),
        (QStringList{"0", "0", "1"}));
    // The article that was only encoded data keeps its attachment alone: no
    // row names an article file that is gone.
    QCOMPARE(
        f.column("SELECT ArticleNumber, ArticleFileName FROM Articles WHERE NewsGroupID = ?", {g}),
        QStringList{"3|"});
    QVERIFY(QDir(f.profile->dataFolder() + "/Usenet").entryList(QDir::Files).isEmpty());
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/d.bin"), Payload(50, 3));
}

// Drives the run by hand instead of through f.run, so that the clicks come while Timer1 is pending
// and no server reply is awaited. The cancel can then finish inside the click itself.
void tst_NewsFailures::cancelBetweenTicks() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    textGroup(f, "alt.texts");
    f.selectGroup("news.site-a.test", "alt.texts");
    ScriptedDialogs dialogs;
    // The answers are used in this order: the first click gets No, the second Yes.
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbNo);
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    NewsRetrievalRun run;
    run.setNewsGroupProject(f.project);
    run.Load();
    run.Activate();
    QVERIFY(run.Timer1.isActive());
    // No: the run goes on.
    run.button_cancel_Click();
    QVERIFY(!run.IsUnloaded());
    run.button_cancel_Click();
    QVERIFY(run.IsUnloaded());
    QVERIFY(run.IsReleased());
    QVERIFY(!UseNetModule::StopNews);
    // That caption belongs to a cancel that must wait for the run to unwind, as in
    // cancelInsideAWait.
    QVERIFY(run.Caption() != QStringLiteral("Closing....Please wait."));
    QVERIFY(f.value("SELECT Status FROM Projects WHERE ProjectID = ?", {f.projectId})
                .toString()
                .startsWith("Canceled by user on "));
    QVERIFY(dialogs.allConsumed());
    // A later click asks nothing.
    run.button_cancel_Click();
    QVERIFY(dialogs.allConsumed());
}

void tst_NewsFailures::cancelInsideAWait() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    textGroup(f, "alt.texts");
    textGroup(f, "alt.more");
    f.a->setBehaviour("XOVER", answered(Delivery::Hold));
    f.selectGroup("news.site-a.test", "alt.texts");
    f.selectGroup("news.site-a.test", "alt.more");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    // StopNews is clear again by the time f.run returns, so its value has to be caught right after
    // the click.
    bool stopSeen = false;
    QVERIFY(f.run([&](NewsRetrievalRun& run) {
        QObject::connect(f.a.get(), &LoopbackNntpServer::commandReceived, &run,
                         [&run, &stopSeen](const QByteArray& line) {
                             if (line.startsWith("XOVER")) {
                                 // The zero timer puts the click off until the event loop turns,
                                 // so it arrives inside the run's own wait and not within the
                                 // server's signal. Using run as context drops the click if the
                                 // run is destroyed first.
                                 QTimer::singleShot(0, &run, [&run, &stopSeen] {
                                     run.button_cancel_Click();
                                     stopSeen = UseNetModule::StopNews;
                                 });
                             }
                         });
    }));
    QVERIFY(dialogs.allConsumed());
    QVERIFY(stopSeen);
    QCOMPARE(f.lastCaption, QStringLiteral("Closing....Please wait."));
    QVERIFY(f.lastStatus.startsWith("Canceled by user on "));
    // The second group was never opened, so the cancel ended the whole run and not just the
    // current group.
    QCOMPARE(NewsRunFixture::commands(*f.a, "GROUP"), QStringList{"GROUP alt.texts"});
    // Clear once the run has ended.
    QVERIFY(!UseNetModule::StopNews);
}

void tst_NewsFailures::decoderErrorIsShown() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = f.addGroup(*f.a, f.siteA, "alt.binaries.cut");
    const QByteArray data = Payload(90, 9);
    // The cut removes the closing backquote line and "end" but leaves the data lines before them,
    // which is why the whole payload can still be compared below.
    QByteArray cut = UUEncode(data, "cut.bin");
    // The post breaks off before its "end" line.
    cut.truncate(cut.indexOf("`\r\nend"));
    f.post(*f.a, "alt.binaries.cut", 1, "Cut short", "Text\r\n" + cut);
    f.selectGroup("news.site-a.test", "alt.binaries.cut");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Decoder error: ");
    QVERIFY(f.run());
    QVERIFY(dialogs.allConsumed());
    // What was decoded is kept and catalogued.
    QCOMPARE(NewsRunFixture::readAll(f.attachments() + "/cut.bin"), data);
    QCOMPARE(f.value("SELECT COUNT(*) FROM Articles WHERE NewsGroupID = ?", {g}).toInt(), 1);
}

void tst_NewsFailures::dialUpLineAndFailedDial() {
    NewsRunFixture f;
    QVERIFY(f.ok);
    const qint32 g = textGroup(f, "alt.texts");
    // The connection drops after the first article; the dial that would
    // bring the line back fails.
    f.a->setBehaviour("ARTICLE 2", answered(Delivery::Close));
    f.selectGroup("news.site-a.test", "alt.texts");
    CountingLine line;
    line.failure = QStringLiteral("No dial tone.");
    // The service is held by pointer to a local, so it is unregistered below before line goes out
    // of scope. The inner block destroys the run before that.
    DialOnDemand::RegisterService(&line);
    UseDialUp = true;
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Are you sure you want to cancel this project?", Dialogs::vbYes);
    {
        NewsRetrievalRun run;
        run.setNewsGroupProject(f.project);
        run.Load();
        // Load takes one hold on the line, and the cancel below must give it back, bringing the
        // count to 0.
        QCOMPARE(line.count, 1);
        run.Activate();
        // The run stands still once the dial has failed: no tick is due.
        QVERIFY(Wait::Until([&] { return line.dials > 0; }, 30000) == Wait::Outcome::Done);
        // Gives a tick that might still be queued time to fire before the timer is checked.
        Wait::Pause(50);
        QVERIFY(!run.Timer1.isActive());
        QVERIFY(!run.IsUnloaded());
        run.button_cancel_Click();
        QVERIFY(run.IsReleased());
        QCOMPARE(line.count, 0);
    }
    UseDialUp = false;
    DialOnDemand::RegisterService(nullptr);
    QVERIFY(dialogs.allConsumed());
    QVERIFY(f.value("SELECT Status FROM Projects WHERE ProjectID = ?", {f.projectId})
                .toString()
                .startsWith("Canceled by user on "));
    // Article 3 is unread too, unlike after a plain dropped connection, because without a line the
    // run never reached it.
    QCOMPARE(
        f.column("SELECT Read FROM GroupHeaders WHERE NewsGroupID = ? ORDER BY ArticleNumber", {g}),
        (QStringList{"1", "0", "0"}));
    QVERIFY(!UseNetModule::StopNews);
}

// Runs the private slots in one process in the order they are declared, so global state left by
// one test would reach the next.
QTEST_MAIN(tst_NewsFailures)
#include "tst_newsfailures.moc"
