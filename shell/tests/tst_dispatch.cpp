#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AppState.h"
#include "CSearchEngineProject.h"
#include "Catalogue.h"
#include "DialUpService.h"
#include "DialUpTestSupport.h"
#include "LoopbackHttpServer.h"
#include "LoopbackNntpServer.h"
#include "NetProject.h"
#include "NewsControl.h"
#include "NewsGroupProject.h"
#include "RasTexts.h"
#include "RetrievalComponents.h"
#include "RunDispatch.h"
#include "ScriptedDialogs.h"
#include "ScriptedRas.h"
#include "TempProfile.h"
#include "Wait.h"
#include "WebRetrievalRun.h"
#include "WindowServices.h"
#include "frmNews.h"
#include "frmWebRetrieval.h"

namespace {

// Stand-ins for the three retrieval windows: they note what the dispatch
// hands them and stay open once shown, as a running window does.
struct FakeWindows {
    QStringList log;
    bool webOpen = false;
    bool newsOpen = false;
    bool searchOpen = false;
    qint32 webProject = 0;
    // Run while the web window is shown (the user clicking meanwhile).
    std::function<void()> whileWebShows;
};

class FakeWeb final : public RetrievalComponents::WebRetrieval {
public:
    explicit FakeWeb(FakeWindows& w) : w_(w) {}
    bool IsOpen() const override { return w_.webOpen; }
    void SetProject(NetProject project) override {
        w_.log << QStringLiteral("web set %1").arg(project.ProjectID);
        w_.webProject = project.ProjectID;
    }
    void Show() override {
        w_.log << QStringLiteral("web show");
        // Raised before the callback, so code that runs while the window comes up already sees it
        // as open.
        w_.webOpen = true;
        // Calling an empty std::function throws, and only one test sets this callback.
        if (w_.whileWebShows) {
            w_.whileWebShows();
        }
    }

private:
    FakeWindows& w_;
};

class FakeNews final : public RetrievalComponents::NewsRetrieval {
public:
    explicit FakeNews(FakeWindows& w) : w_(w) {}
    bool IsOpen() const override { return w_.newsOpen; }
    void SetNewsGroupProject(NewsGroupProject project) override {
        // The group count proves that the groups were loaded along with the project: project 7
        // with its one group gives "news set 7 1".
        w_.log << QStringLiteral("news set %1 %2")
                      .arg(project.ProjectID)
                      .arg(project.NewsGroups.Count());
    }
    // Only true is logged, so the expected lists of a user's run hold for a call with false as
    // well as for no call at all.
    void SetUnattended(bool unattended) override {
        if (unattended) {
            w_.log << QStringLiteral("news unattended");
        }
    }
    void Show() override {
        w_.log << QStringLiteral("news show");
        w_.newsOpen = true;
    }

private:
    FakeWindows& w_;
};

class FakeSearch final : public RetrievalComponents::SearchRetrieval {
public:
    explicit FakeSearch(FakeWindows& w) : w_(w) {}
    bool IsOpen() const override { return w_.searchOpen; }
    void SetSearchEngineProject(CSearchEngineProject project) override {
        w_.log << QStringLiteral("search set %1").arg(project.ProjectID);
    }
    void Show() override {
        w_.log << QStringLiteral("search show");
        w_.searchOpen = true;
    }

private:
    FakeWindows& w_;
};

// Logs Reload alone, into a list lent by the test. It keeps a reference, so that list must outlive
// it.
class FakeScheduler final : public WindowServices::ScheduleMasterService {
public:
    explicit FakeScheduler(QStringList& log) : log_(log) {}
    void Database(const QSqlDatabase&) override {}
    void Reload() override { log_ << QStringLiteral("reload"); }
    void Start() override {}

private:
    QStringList& log_;
};

// Runs one statement with bound values. The new row's id is read from the same query object that
// did the insert, and id is left untouched when the statement fails.
bool exec(const QString& sql, const QVariantList& values = {}, QVariant* id = nullptr) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, sql, values)) {
        return false;
    }
    if (id) {
        *id = q.lastInsertId();
    }
    return true;
}

// Returns -1 on failure, which cannot be mistaken for the 0 of an emptied table. The table name is
// joined into the text because a bound value cannot stand for an identifier.
int countRows(const QString& table) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next()) {
        return -1;
    }
    return q.value(0).toInt();
}

// A project with the kinds of work asked for.
qint32 addProject(bool website, bool newsgroup, bool engine, bool query) {
    QVariant id;
    exec(QStringLiteral("INSERT INTO Projects (Title) VALUES ('Kites')"), {}, &id);
    const qint32 project = id.toInt();
    if (website) {
        exec(QStringLiteral("INSERT INTO Websites (ProjectID, WebSite, Levels) "
                            "VALUES (?, 'http://kites.example/', 1)"),
             {project});
    }
    // A selected group takes three linked rows: the ids of the new server and group are carried
    // into SelectedNewsgroups, which ties them to the project.
    if (newsgroup) {
        QVariant server;
        QVariant group;
        exec(QStringLiteral("INSERT INTO NewsServers (NewsServer, Port) "
                            "VALUES ('news.example', 119)"),
             {}, &server);
        exec(QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup) "
                            "VALUES (?, 'rec.kites')"),
             {server}, &group);
        exec(QStringLiteral("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, "
                            "NewsGroupID) VALUES (?, ?, ?)"),
             {project, server, group});
    }
    if (engine) {
        // The engine has the fixed id 1 and is shared by the projects. A test that adds two
        // projects comes here twice, and OR IGNORE lets the second insert pass over the existing
        // row.
        exec(QStringLiteral("INSERT OR IGNORE INTO SearchEngines (SearchEngineID, Name, Address, "
                            "Prefix, Suffix) VALUES (1, 'Finder', 'find.example', 'q=', '')"));
        exec(QStringLiteral("INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) "
                            "VALUES (?, 1)"),
             {project});
    }
    if (query) {
        exec(QStringLiteral("INSERT INTO Keywords (ProjectID, Keyword) VALUES (?, 'kites')"),
             {project});
    }
    return project;
}

// The row carries project 99 rather than the id of the project under test, so a count of 0
// afterwards means that rows of other projects are removed too.
void addWorkRow() {
    exec(QStringLiteral("INSERT INTO TempFileCompare (ProjectID, SourceType, SourceID, "
                        "FullPathname) VALUES (99, 1, 5, '/tmp/seen.html')"));
}

} // namespace

class TestDispatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runProject_data();
    void runProject();
    void runProjectKeepsTheProjectItStartedWith();
    void runProjectReachesTheEditorAndTheMainWindow();
    void scheduledRun_data();
    void scheduledRun();
    void failedGateStartsNothing_data();
    void failedGateStartsNothing();
    void scheduledRunWithoutEntryWaitsOnNobody();
    void missedEventShowsTheDialogThenReloads();
    void failedWebPartIsNotReportedAsSuccess_data();
    void failedWebPartIsNotReportedAsSuccess();

private:
    std::unique_ptr<TempProfile> profile_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FakeWindows> windows_;
    std::unique_ptr<FakeWeb> web_;
    std::unique_ptr<FakeNews> news_;
    std::unique_ptr<FakeSearch> search_;
};

void TestDispatch::init() {
    profile_ = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
    RemoteAccessServiceStatus::LoadRasStatusTexts();
    RemoteAccessServiceError::LoadRasErrorTexts();
    windows_ = std::make_unique<FakeWindows>();
    web_ = std::make_unique<FakeWeb>(*windows_);
    news_ = std::make_unique<FakeNews>(*windows_);
    search_ = std::make_unique<FakeSearch>(*windows_);
    RetrievalComponents::RegisterWebRetrieval(web_.get());
    RetrievalComponents::RegisterNewsRetrieval(news_.get());
    RetrievalComponents::RegisterSearchRetrieval(search_.get());
    RunDispatch::RegisterDispatchServices();
    RunDispatch::ClearScheduledRunNotes();
    // The two dial-up tests turn this global on; the others expect a run to start without
    // dialling.
    UseDialUp = false;
    dialogs_ = std::make_unique<ScriptedDialogs>();
}

void TestDispatch::cleanup() {
    // init makes dialogs_ last, so it is still null if init returned early at its catalogue check.
    if (dialogs_) {
        QVERIFY2(dialogs_->allConsumed(), "a scripted prompt was never shown");
    }
    dialogs_.reset();
    TearDownDialUp();
    RasService::Unregister();
    WindowServices::Reset();
    // The registry was given raw pointers. They are taken out here because the next init replaces
    // the objects behind them.
    RetrievalComponents::RegisterWebRetrieval(nullptr);
    RetrievalComponents::RegisterNewsRetrieval(nullptr);
    RetrievalComponents::RegisterSearchRetrieval(nullptr);
    RetrievalComponents::SetRunProjectCommand({});
    RunDispatch::SetLostEventDialog({});
    CurrentProject().ProjectID = -1;
    profile_.reset();
}

// The first four columns choose the rows addProject writes. alreadyOpen names the windows to mark
// as running, and messages holds only the opening text of each already-running box, in the order
// the boxes are to appear.
void TestDispatch::runProject_data() {
    QTest::addColumn<bool>("website");
    QTest::addColumn<bool>("newsgroup");
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("query");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("alreadyOpen");
    QTest::addColumn<QStringList>("log"); // "%1" stands for the project id
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    // For project 3 this reads "web set 3", "web show", "news set 3 1" and so on. The last 1 is
    // the single group that addProject selects.
    const QStringList all = {"web set %1", "web show",      "news set %1 1",
                             "news show",  "search set %1", "search show"};
    QTest::newRow("web, news and search, in that order")
        << true << true << true << true << true << none << all << none;
    QTest::newRow("search with engines and queries")
        << false << false << true << true << true << none
        << QStringList{"search set %1", "search show"} << none;
    // Search needs both an engine and a keyword. With just one of them, here and in the next row,
    // it is left out without a message.
    QTest::newRow("search with engines but no query")
        << false << false << true << false << true << none << none << none;
    QTest::newRow("search with queries but no engine")
        << false << false << false << true << true << none << none << none;
    QTest::newRow("nothing selected")
        << true << true << true << true << false << none << none << none;
    // A running kind costs one message and is skipped; the other kinds still start.
    QTest::newRow("web already running")
        << true << true << true << true << true << QStringList{"web"}
        << QStringList{"news set %1 1", "news show", "search set %1", "search show"}
        << QStringList{RunDispatch::kWebRunning};
    QTest::newRow("every kind already running, one message each")
        << true << true << true << true << true << QStringList{"web", "news", "search"} << none
        << QStringList{RunDispatch::kWebRunning, RunDispatch::kNewsRunning,
                       RunDispatch::kSearchRunning};
    // The project has only a newsgroup, so the open web and search windows do not matter: a window
    // counts as a hindrance only for a kind the project would start.
    QTest::newRow("open windows of kinds the project lacks stay silent")
        << false << true << false << false << true << QStringList{"web", "search"}
        << QStringList{"news set %1 1", "news show"} << none;
}

void TestDispatch::runProject() {
    QFETCH(bool, website);
    QFETCH(bool, newsgroup);
    QFETCH(bool, engine);
    QFETCH(bool, query);
    QFETCH(bool, selected);
    QFETCH(QStringList, alreadyOpen);
    QFETCH(QStringList, log);
    QFETCH(QStringList, messages);

    const qint32 project = addProject(website, newsgroup, engine, query);
    // -1 is the value for no selection, and cleanup puts it back after each test.
    CurrentProject().ProjectID = selected ? project : -1;
    windows_->webOpen = alreadyOpen.contains(QLatin1String("web"));
    windows_->newsOpen = alreadyOpen.contains(QLatin1String("news"));
    windows_->searchOpen = alreadyOpen.contains(QLatin1String("search"));
    if (!selected) {
        dialogs_->expectMsgBox(RunDispatch::NoProjectSelectedMessage());
    }
    // The boxes are scripted before the click because they come up while the click is being
    // handled.
    for (const QString& first : messages) {
        dialogs_->expectMsgBox(RunDispatch::AlreadyRunningMessage(first));
    }
    addWorkRow();

    RunDispatch::MI_Projects_Mouse_Menu_Run_Project_Click();

    QStringList expected;
    for (const QString& line : log) {
        // arg() is applied only to lines that hold a marker, since Qt warns when there is none to
        // replace. "news show" passes through unchanged.
        expected << (line.contains(QLatin1String("%1")) ? line.arg(project) : line);
    }
    QCOMPARE(windows_->log, expected);
    QVERIFY(dialogs_->allConsumed());
    if (!selected) {
        // Nothing to run is said, and nothing of a run is begun.
        QCOMPARE(dialogs_->messages(), QStringList{RunDispatch::NoProjectSelectedMessage()});
        // The row is still there, so the refusal came before the work table was emptied.
        QCOMPARE(countRows(QStringLiteral("TempFileCompare")), 1);
        return;
    }
    // The count rules out extra boxes. The full text is then checked on the first one only.
    QCOMPARE(dialogs_->messages().size(), messages.size());
    if (!messages.isEmpty()) {
        QCOMPARE(dialogs_->lastStyle(), int(Dialogs::vbInformation));
        QCOMPARE(dialogs_->messages().first(),
                 messages.first() +
                     "\r\nPlease close that component, or wait until it is finished.");
    }
    // Holds for each row with a selection, even where no window was started because all were
    // running or the project had too little for a search.
    QCOMPARE(countRows(QStringLiteral("TempFileCompare")), 0);
}

void TestDispatch::runProjectKeepsTheProjectItStartedWith() {
    const qint32 first = addProject(true, true, true, true);
    const qint32 other = addProject(true, true, true, true);
    CurrentProject().ProjectID = first;
    // The user selects another project while the web window is coming up.
    windows_->whileWebShows = [other] { CurrentProject().ProjectID = other; };

    RunDispatch::MI_Projects_Mouse_Menu_Run_Project_Click();

    const QStringList expected = {
        QStringLiteral("web set %1").arg(first),    QStringLiteral("web show"),
        QStringLiteral("news set %1 1").arg(first), QStringLiteral("news show"),
        QStringLiteral("search set %1").arg(first), QStringLiteral("search show")};
    QCOMPARE(windows_->log, expected);
}

// Two further entry points, the editor's command and the service used by the menus, must lead to
// the same run as the mouse menu.
void TestDispatch::runProjectReachesTheEditorAndTheMainWindow() {
    const qint32 project = addProject(true, false, false, false);
    CurrentProject().ProjectID = project;
    RetrievalComponents::RunProject(); // "Run this project now!"
    windows_->webOpen = false;
    WindowServices::Services().runDispatch->RunProject(); // the menus
    const QStringList once = {QStringLiteral("web set %1").arg(project),
                              QStringLiteral("web show")};
    QCOMPARE(windows_->log, once + once);
}

// notes is the number of entries expected in ScheduledRunNotes, which take the place of message
// boxes when nobody is at the screen.
void TestDispatch::scheduledRun_data() {
    QTest::addColumn<QString>("eventName"); // "%1" stands for the project id
    QTest::addColumn<QStringList>("alreadyOpen");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("workTableEmptied");

    const QStringList none;
    // The project does have an engine and a keyword, yet search neither starts nor leaves a note.
    QTest::newRow("web and news only, search skipped silently")
        << "%1" << none
        << QStringList{"web set %1", "web show", "news set %1 1", "news unattended", "news show"}
        << 0
        << true;
    QTest::newRow("open web window skipped without a message")
        << "%1" << QStringList{"web"}
        << QStringList{"news set %1 1", "news unattended", "news show"} << 1 << true;
    QTest::newRow("both open") << "%1" << QStringList{"web", "news"} << none << 2 << true;
    // For project 3 the name becomes "3x". It must be refused as a whole, not read as 3, and that
    // leaves one note.
    QTest::newRow("name that is not a whole number") << "%1x" << none << none << 1 << true;
    // A valid number with no project behind it in the fresh catalogue: nothing starts and no note
    // is left, but the work table is still emptied.
    QTest::newRow("deleted project") << "4242" << none << none << 0 << true;
}

void TestDispatch::scheduledRun() {
    QFETCH(QString, eventName);
    QFETCH(QStringList, alreadyOpen);
    QFETCH(QStringList, log);
    QFETCH(int, notes);
    QFETCH(bool, workTableEmptied);

    const qint32 project = addProject(true, true, true, true);
    // The scheduled run never looks at the selection.
    CurrentProject().ProjectID = -1;
    windows_->webOpen = alreadyOpen.contains(QLatin1String("web"));
    windows_->newsOpen = alreadyOpen.contains(QLatin1String("news"));
    addWorkRow();

    // The event's name is the project's id written as text, so it is the only thing that tells the
    // run which project to take.
    RunDispatch::SMaster_FireEvent(eventName.contains(QLatin1String("%1")) ? eventName.arg(project)
                                                                           : eventName);

    QStringList expected;
    for (const QString& line : log) {
        expected << (line.contains(QLatin1String("%1")) ? line.arg(project) : line);
    }
    QCOMPARE(windows_->log, expected);
    QVERIFY(dialogs_->log().isEmpty()); // nothing shown to anyone
    QCOMPARE(RunDispatch::ScheduledRunNotes().size(), notes);
    QCOMPARE(countRows(QStringLiteral("TempFileCompare")), workTableEmptied ? 0 : 1);
}

void TestDispatch::failedGateStartsNothing_data() {
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("Run Project") << false;
    QTest::newRow("scheduled run") << true;
}

// With dial-up on, the connection has to succeed before anything else happens. All the dials fail
// here, so no window may be touched and the work row must survive, whichever way the run was asked
// for.
void TestDispatch::failedGateStartsNothing() {
    QFETCH(bool, scheduled);

    const qint32 project = addProject(true, true, true, true);
    CurrentProject().ProjectID = project;
    addWorkRow();
    UseDialUp = true;
    ConnectionName = QStringLiteral("ISP");
    ScriptedRas::Install([](ScriptedRas& ras) {
        ras.entries = {QStringLiteral("ISP")};
        // One entry for each of three attempts, all ending in 678. The dialCount check below
        // expects all three to be used up.
        ras.dials = {{{2, 678}}, {{2, 678}}, {{2, 678}}};
    });
    // Plays the part of the dialling window's modal loop: shows it, then waits up to 5000 ms until
    // it has closed or reports a failed attempt. In a user's run the window may still be open
    // then, and Cancel ends it; a scheduled run gets no click.
    dialogs_->expectDialog([scheduled](QDialog* d) {
        auto* f = qobject_cast<frmRAS*>(d);
        d->show();
        Wait::Until([&] { return !d->isVisible() || f->AttemptFailed(); }, 5000);
        if (!scheduled && d->isVisible()) {
            f->button_Cancel->click(); // the person gives up
        }
        return 0;
    });

    if (scheduled) {
        RunDispatch::SMaster_FireEvent(QString::number(project));
    } else {
        RunDispatch::MI_Projects_Mouse_Menu_Run_Project_Click();
    }

    QVERIFY(windows_->log.isEmpty());
    QCOMPARE(countRows(QStringLiteral("TempFileCompare")), 1);
    QCOMPARE(ScriptedRas::last()->dialCount, 3);
    if (scheduled) {
        QCOMPARE(RunDispatch::ScheduledRunNotes().size(), 1);
        // The note has to give the reason, since it is the only trace a scheduled run leaves of
        // the failure.
        QVERIFY(RunDispatch::ScheduledRunNotes().first().contains(QLatin1String("No Answer")));
    }
}

// The gate must fail before any dialling when no entry is chosen. An entry "ISP" does exist, so a
// dialCount of 0 also shows that it is not picked by default. The one note carries the reason.
void TestDispatch::scheduledRunWithoutEntryWaitsOnNobody() {
    const qint32 project = addProject(true, true, true, true);
    addWorkRow();
    UseDialUp = true;
    ConnectionName.clear(); // dial-up chosen, no entry picked yet
    ScriptedRas::Install([](ScriptedRas& ras) { ras.entries = {QStringLiteral("ISP")}; });
    // No message box and no dialling window: nobody is there to answer.
    RunDispatch::SMaster_FireEvent(QString::number(project));
    QVERIFY(dialogs_->log().isEmpty());
    QVERIFY(windows_->log.isEmpty());
    QCOMPARE(countRows(QStringLiteral("TempFileCompare")), 1);
    QCOMPARE(ScriptedRas::last()->dialCount, 0);
    QCOMPARE(RunDispatch::ScheduledRunNotes().size(), 1);
    QVERIFY(RunDispatch::ScheduledRunNotes().first().contains(
        QLatin1String("No Dial Up Networking connection.")));
}

// A missed event is reported, not made up for: the dialog gets the event's name, then the
// scheduler is reloaded, and no retrieval window is touched. Both steps write to one list, which
// proves their order.
void TestDispatch::missedEventShowsTheDialogThenReloads() {
    QStringList log;
    FakeScheduler scheduler(log);
    // This pointer and the dialog callback below refer to locals of this test, so neither may be
    // used after it returns. cleanup resets the services and installs an empty dialog.
    WindowServices::Services().scheduleMaster = &scheduler;
    RunDispatch::SetLostEventDialog(
        [&log](const QString& name) { log << QStringLiteral("dialog ") + name; });

    RunDispatch::SMaster_LostEvent(QStringLiteral("7"));

    QCOMPARE(log, (QStringList{QStringLiteral("dialog 7"), QStringLiteral("reload")}));
    QVERIFY(windows_->log.isEmpty());
}

// Only the beginning of the status is compared, because the text that follows it is not fixed
// here.
void TestDispatch::failedWebPartIsNotReportedAsSuccess_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("status"); // how the row's status begins
    QTest::newRow("web part cancelled") << true << "Canceled by user on ";
    QTest::newRow("web part not completed") << false << "Not completed: ";
}

// Both parts of one run, on loopback servers: the web part ends first, badly,
// and the news part, held until then, completes afterwards.
void TestDispatch::failedWebPartIsNotReportedAsSuccess() {
    QFETCH(bool, cancel);
    QFETCH(QString, status);
    LoopbackHttpServer web;
    QVERIFY(web.start());
    // Silence keeps the web part waiting for a reply, which leaves time to cancel it. A closed
    // connection makes it end by itself as not completed.
    web.setFallback(cancel ? LoopbackHttpServer::Reply::Silence()
                           : LoopbackHttpServer::Reply::CloseConnection());
    QNetworkProxy::setApplicationProxy(web.proxy());
    LoopbackNntpServer news;
    QVERIFY(news.start());
    news.addGroup("rec.kites", 1, 1);
    const QByteArray article = "From: flyer@kites.example\r\nSubject: Box kites\r\n"
                               "Message-ID: <1.rec.kites@kites.example>\r\n"
                               "Date: Sat, 26 Dec 2026 18:00:00 +0000\r\n\r\nTwo cells.\r\n";
    news.addArticle("rec.kites", 1, article);
    // Tab-separated overview fields that must agree with the article above. The empty one between
    // the two tabs is for references, the size is computed from the article, and the final 1
    // counts its single body line.
    news.addOverview("rec.kites", 1,
                     "Box kites\tflyer@kites.example\tSat, 26 Dec 2026 18:00:00 +0000\t"
                     "<1.rec.kites@kites.example>\t\t" +
                         QByteArray::number(article.size()) + "\t1");
    LoopbackNntpServer::Behaviour hold;
    hold.delivery = LoopbackNntpServer::Delivery::Hold;
    // The answer to GROUP is held back, so the news part cannot finish before the web part does.
    news.setBehaviour("GROUP", hold);
    // Host and port are the ones addProject stores for the server; connections to them are sent to
    // the loopback port instead.
    NewsControl::RouteForTests(QStringLiteral("news.example"), 119, news.port());
    RegisterWebRetrieval();
    RegisterNewsRetrieval();

    const qint32 project = addProject(true, true, false, false);
    CurrentProject().ProjectID = project;
    // Gives a null string when the query fails or finds no row. The release below takes a null
    // webStatus to mean that the web part has not ended yet.
    const auto rowStatus = [project] {
        QSqlQuery q(Catalogue::Db());
        return Catalogue::Exec(q, QStringLiteral("SELECT Status FROM Projects WHERE ProjectID = ?"),
                               {project}) &&
                       q.next()
                   ? q.value(0).toString()
                   : QString();
    };
    // Fetched before the run so that the signals can be connected ahead of it. A QPointer turns
    // null when its window is destroyed, and the wait below relies on that.
    QPointer<frmWebRetrieval> webWindow = frmWebRetrieval::Instance();
    if (cancel) {
        dialogs_->expectMsgBox(QStringLiteral("Are you sure you want to cancel this project?"),
                               Dialogs::vbYes);
        // The request's arrival is the sign that the web part is busy. The click is put off with a
        // zero timer so that it runs from the event loop, not inside the server's signal, and the
        // pointer is tested again because the window may be gone by then.
        connect(&web, &LoopbackHttpServer::requestReceived, webWindow, [&webWindow] {
            QTimer::singleShot(0, webWindow, [&webWindow] {
                if (webWindow) {
                    webWindow->button_cancel_Click();
                }
            });
        });
    }
    // The news part waits on its group (inside its own wait) until the web
    // part has ended and written the row.
    bool groupAsked = false;
    QString webStatus;
    // Called from both events because either may come first; the earlier call does nothing. If
    // GROUP arrives first, webStatus is still null, and the release happens when the web part
    // unloads.
    const auto releaseNews = [&] {
        if (groupAsked && !webStatus.isNull()) {
            QTimer::singleShot(0, &news, [&news] { news.releaseHeld(); });
        }
    };
    connect(&news, &LoopbackNntpServer::commandReceived, this, [&](const QByteArray& line) {
        if (line.startsWith("GROUP")) {
            groupAsked = true;
            releaseNews();
        }
    });
    // The status is kept as it stands at the moment the web part ends, so that it can be compared
    // with the final one.
    connect(webWindow->Run(), &WebRetrievalRun::RunUnloaded, this, [&] {
        webStatus = rowStatus();
        releaseNews();
    });

    RunDispatch::MI_Projects_Mouse_Menu_Run_Project_Click();
    QPointer<frmNews> newsWindow = frmNews::Instance();
    // Both windows have to be destroyed within 60 seconds, which means that both parts have ended.
    QVERIFY(Wait::Until([&] { return webWindow.isNull() && newsWindow.isNull(); }, 60000) ==
            Wait::Outcome::Done);
    QVERIFY2(webStatus.startsWith(status), qPrintable(webStatus));
    // The news part still ran to its end after the web part's.
    QCOMPARE(countRows(QStringLiteral("Articles")), 1);
    // The news part ended well after the web part had failed, and the row must still show the
    // failure.
    QCOMPARE(rowStatus(), webStatus);

    NewsControl::RouteForTests({}, 0, 0);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here as
// well.
QTEST_MAIN(TestDispatch)
#include "tst_dispatch.moc"
