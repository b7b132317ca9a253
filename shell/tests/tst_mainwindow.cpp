/*
 * Runs the main window against fake neighbour windows that log their calls as text in one shared
 * list, so a test can compare both what was asked and in which order. A test builds an Env first,
 * which sets up the profile, lock folder and fakes, and then a frmMain, so that the window is
 * destroyed before the Env tears the globals down. Most tests then store quiet settings and call
 * startAndActivate, which empties the list so that start-up calls do not mix with those of the
 * command under test. Flags, current project and wait cursor are process-wide and outlive a test
 * unless reset.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AppState.h"
#include "Catalogue.h"
#include "DialOnDemand.h"
#include "FormPlacement.h"
#include "HelpViewer.h"
#include "MainWindow.h"
#include "NetProject.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "TempProfile.h"
#include "Wait.h"
#include "WindowServices.h"

namespace {

// One list for all fakes, not one per fake, keeps the relative order of calls that go to different
// windows. Env empties it for each test row.
QStringList calls; // what the fake windows were asked, in order

class FakeScheduler : public WindowServices::ScheduleMasterService {
public:
    void Database(const QSqlDatabase& db) override {
        // The state of the handed-over connection goes into the logged text, so a scheduler that
        // got a closed database fails the list comparison in startUpOrder.
        calls << (db.isOpen() ? "scheduler.Database" : "scheduler.Database(closed)");
    }
    void Reload() override { calls << "scheduler.Reload"; }
    void Start() override { calls << "scheduler.Start"; }
};

class FakeWizard : public WindowServices::FirstRunWizardService {
public:
    void Run() override { calls << "wizard"; }
};

class FakeProjects : public WindowServices::ProjectsWindowService {
public:
    void Focus() override { calls << "projects.Focus"; }
    // Logs the title exactly as it arrives, which lets newProjectTitle check the trimming done by
    // the caller. The cursor is sampled during the call, because looking afterwards could not tell
    // whether it was set before or after the project was made.
    void New_Project(QString& title) override {
        calls << "projects.New_Project:" + title;
        cursorWasBusy = QApplication::overrideCursor() != nullptr;
    }
    void ShowViewer() override { calls << "projects.ShowViewer"; }
    void DeleteSelection() override { calls << "projects.DeleteSelection"; }
    void MarkNewsgroupRead(int id) override {
        calls << QString("projects.MarkNewsgroupRead:%1").arg(id);
    }
    void MarkNewsgroupUnread(int id) override {
        calls << QString("projects.MarkNewsgroupUnread:%1").arg(id);
    }
    void ShowFileTypeCategories() override { calls << "projects.ShowFileTypeCategories"; }
    bool cursorWasBusy = false;
};

class FakeEditor : public WindowServices::ProjectEditorService {
public:
    // QString::arg prints a bool as a number, so wizard mode is logged as "editor.SetMode:1".
    void SetMode(bool wizard) override { calls << QString("editor.SetMode:%1").arg(wizard); }
    void SetProjectType(int t) override { calls << QString("editor.SetProjectType:%1").arg(t); }
    void SetTag(const QString& tag) override { calls << "editor.SetTag:" + tag; }
    void ClearRunNow() override { calls << "editor.ClearRunNow"; }
    void ShowProperties() override { calls << "editor.ShowProperties"; }
};

class FakeReader : public WindowServices::NewsReaderService {
public:
    void Show() override { calls << "reader.Show"; }
    // QuitFlag is read at the moment of the call. "QuitFlag=1" in the list therefore proves that
    // the flag was set before the reader was unloaded, which a check at the end of a test could
    // not show.
    void Unload() override { calls << QString("reader.Unload(QuitFlag=%1)").arg(QuitFlag); }
    // From here on each handler logs its own method name, the text that
    // readerMenusCallTheReader_data pairs with a menu item. Rename one and that table must follow.
    void mnu_news_open_Click() override { calls << "mnu_news_open_Click"; }
    void mnu_news_subscribe_Click() override { calls << "mnu_news_subscribe_Click"; }
    void mnu_news_unsubscribe_Click() override { calls << "mnu_news_unsubscribe_Click"; }
    void mnu_news_read_Click() override { calls << "mnu_news_read_Click"; }
    void mnu_news_unread_Click() override { calls << "mnu_news_unread_Click"; }
    void idm_refresh_Click() override { calls << "idm_refresh_Click"; }
    void mnu_article_read_Click() override { calls << "mnu_article_read_Click"; }
    void mnu_article_markread_Click() override { calls << "mnu_article_markread_Click"; }
    void mnu_article_markunread_Click() override { calls << "mnu_article_markunread_Click"; }
    void mnu_article_find_Click() override { calls << "mnu_article_find_Click"; }
    void mnu_article_findnext_Click() override { calls << "mnu_article_findnext_Click"; }
    void mnu_article_selectall_Click() override { calls << "mnu_article_selectall_Click"; }
    void mnu_attach_open_Click() override { calls << "mnu_attach_open_Click"; }
    void mnu_attach_saveas_Click() override { calls << "mnu_attach_saveas_Click"; }
    void mnu_attach_delete_Click() override { calls << "mnu_attach_delete_Click"; }
};

class FakeScheduleDialog : public WindowServices::ScheduleDialogService {
public:
    void Show(const QString& name, int id) override {
        calls << QString("schedule:%1:%2").arg(name).arg(id);
    }
};

// Env does not register this fake. The gate test does so row by row, so that a row without any
// dial-up service can be run too.
class FakeDialUp : public DialOnDemand::Service {
public:
    bool answer = true;
    bool Gate(DialOnDemand::Attendance) override {
        // Logged before the answer is given, so a refused dial still leaves a trace: "dialup.Gate"
        // alone means asked and refused, while an empty list means the gate was not reached.
        calls << "dialup.Gate";
        return answer;
    }
    int Connections() override { return 0; }
    void SetConnections(int) override {}
    QString LastError() override { return {}; }
};

// An answerer that also keeps what the input box proposed.
class InputRecorder : public Dialogs::Answerer {
public:
    QString prompt, title, proposed;
    Dialogs::InputResult answer;
    // Counts input boxes alone, so a test can require exactly one prompt.
    int asked = 0;
    int msgBox(const QString&, int, const QString&) override { return Dialogs::vbOK; }
    // Keeps the arguments for later comparison and returns whatever the test put in answer
    // beforehand.
    Dialogs::InputResult inputBox(const QString& p, const QString& t, const QString& d) override {
        ++asked;
        prompt = p;
        title = t;
        proposed = d;
        return answer;
    }
    QString fileDialog(const Dialogs::FileDialogRequest&) override { return {}; }
    int execDialog(QDialog*) override { return QDialog::Rejected; }
};

// A temporary profile, a private lock folder and the fake windows.
struct Env {
    // Members are built in this order and destroyed in reverse after the destructor body has run,
    // so the profile outlives the lock folder and the fakes.
    TempProfile profile;
    QTemporaryDir lockDir;
    FakeScheduler scheduler;
    FakeWizard wizard;
    FakeProjects projects;
    FakeEditor editor;
    FakeReader reader;
    FakeScheduleDialog scheduleDialog;

    Env() {
        // The globals are reset here as well as in the destructor, so a test does not depend on
        // what ran before it.
        calls.clear();
        ErrOn = false;
        QuitFlag = false;
        UseDialUp = false;
        // Must come before a window starts or LockFilePath is asked for, so that the lock is
        // looked for in this test's own folder.
        SingleInstance::SetLockFolder(lockDir.path());
        // The registry receives plain addresses of Env's members, so the Env has to outlive every
        // use of these services.
        auto& r = WindowServices::Services();
        r.scheduleMaster = &scheduler;
        r.firstRunWizard = &wizard;
        r.projects = &projects;
        r.projectEditor = &editor;
        r.newsReader = &reader;
        r.scheduleDialog = &scheduleDialog;
        // Makes the result independent of whether the machine running the tests has a notification
        // area. Tests for the other case set false after building the Env.
        frmMain::SetTrayAvailableOverride(true);
    }
    ~Env() {
        // The registry lets go of the fakes first, while they still exist; they are destroyed once
        // this body has finished.
        WindowServices::Reset();
        DialOnDemand::RegisterService(nullptr);
        SingleInstance::Release();
        SingleInstance::SetLockFolder({});
        // An empty optional takes the override away altogether, which differs from setting it to
        // false.
        frmMain::SetTrayAvailableOverride(std::nullopt);
        QuitHelp();
        ErrOn = false;
        QuitFlag = false;
        UseDialUp = false;
        // Override cursors form a stack and each restore removes one, hence the loop.
        // newProjectTitle, for one, ends with the wait cursor still set.
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
    }
    // A start that needs no wizard and shows no tip.
    static void quiet() {
        // These are the values of the row "network, tips off" in startUpOrder_data, which expects
        // neither wizard nor tip. Tests without a script for dialogs rely on that.
        Settings::SaveSetting("Connection", "Type", "NETWORK");
        Settings::SaveSetting("Options", "Show Tips at Startup", "0");
    }
};

// Calls the first activation directly instead of waiting for the event loop; an activation event
// that comes later finds the work done. QVERIFY returns from the function it stands in, so on
// failure this helper stops with the failure recorded, but the test that called it runs on.
void startAndActivate(frmMain& w, const QStringList& args = {}) {
    int code = -1;
    QVERIFY(w.StartUp(args, &code));
    w.MDIForm_Activate();
    calls.clear();
}

} // namespace

// The main window: start-up order, single copy, close and end, commands.
class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the first test, so the scale holds for the whole run.
    void initTestCase() { TimerHook::SetScale(0.01); }
    // A slot with the suffix _data is not a test: Qt Test calls it to fill the table for the test
    // of the same name, which then runs once per row.
    void errOnSwitch_data();
    void errOnSwitch();
    void startUpOrder_data();
    void startUpOrder();
    void splashClosesAfterFirstActivation();
    void failedInitialisationEnds();
    void secondCopyIsRefused();
    void closeOnlyHides_data();
    void closeOnlyHides();
    void startUpWithoutTrayRestoresPlacement();
    void singleClickOnTheIconShowsTheWindow_data();
    void singleClickOnTheIconShowsTheWindow();
    void trayCloseEndsWithoutSaving_data();
    void trayCloseEndsWithoutSaving();
    void fileExitSavesClosesAndHides();
    void fileExitWithoutTrayEnds();
    void sessionEndCloses();
    void newProjectTitle_data();
    void newProjectTitle();
    void projectWizard();
    void markAll_data();
    void markAll();
    void scheduleProject();
    void newsgroupsPassTheGate_data();
    void newsgroupsPassTheGate();
    void deleteKeyOnlyInProjectsWindow();
    void windowsMenuAndTiling();
    void readerMenusCallTheReader_data();
    void readerMenusCallTheReader();
    void helpTipsAndAbout();
    void everyCommandIsPresentWithoutItsWindow();
};

// The switch counts if it is the sole argument and matches whole, in any letter case. A second
// word, a leading space or an empty argument leaves it off.
void tst_MainWindow::errOnSwitch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("on");
    QTest::newRow("exact") << QStringList{"ERRON"} << true;
    QTest::newRow("small letters") << QStringList{"erron"} << true;
    QTest::newRow("mixed") << QStringList{"ErrOn"} << true;
    QTest::newRow("extra word") << QStringList{"ERRON", "now"} << false;
    QTest::newRow("empty") << QStringList{} << false;
    QTest::newRow("empty argument") << QStringList{""} << false;
    QTest::newRow("padded") << QStringList{" ERRON"} << false;
    QTest::newRow("other") << QStringList{"-v"} << false;
}

// Checks the rule twice: in the function that judges the arguments, and in a full start, where the
// result has to reach both the global flag and the window title.
void tst_MainWindow::errOnSwitch() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, on);
    QCOMPARE(IsErrOnCommandLine(arguments), on);
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w, arguments);
    QCOMPARE(ErrOn, on);
    QCOMPARE(w.windowTitle(), on ? QStringLiteral("Wendrin -- ErrOn") : QStringLiteral("Wendrin"));
}

// Settings are given as stored text so that a missing key and an empty value can be separate rows.
// An absent or empty connection type brings the wizard. The tip is left out for "0" and "False"
// and shown for the other values here, including an absent key and the unreadable "often".
void tst_MainWindow::startUpOrder_data() {
    QTest::addColumn<QString>("connectionType"); // "<absent>": no key
    QTest::addColumn<QString>("showTips");
    QTest::addColumn<QStringList>("expected");
    // Common to all rows. Reload stands on both sides of Start, so the position of each call
    // matters as well as its presence.
    const QStringList scheduler{"scheduler.Database", "scheduler.Reload", "scheduler.Start",
                                "scheduler.Reload"};
    QTest::newRow("first start") << "<absent>"
                                 << "<absent>"
                                 << scheduler + QStringList{"wizard", "tip", "projects.Focus"};
    QTest::newRow("network, tips off") << "NETWORK"
                                       << "0" << scheduler + QStringList{"projects.Focus"};
    QTest::newRow("dial-up, tips on") << "RAS"
                                      << "1" << scheduler + QStringList{"tip", "projects.Focus"};
    // The empty type adds "wizard" and "False" adds no tip, so after the four scheduler calls the
    // list ends with "wizard", "projects.Focus".
    QTest::newRow("empty type, tips False")
        << ""
        << "False" << scheduler + QStringList{"wizard", "projects.Focus"};
    QTest::newRow("tips unreadable") << "NETWORK"
                                     << "often" << scheduler + QStringList{"tip", "projects.Focus"};
    QTest::newRow("tips True") << "NETWORK"
                               << "True" << scheduler + QStringList{"tip", "projects.Focus"};
}

void tst_MainWindow::startUpOrder() {
    QFETCH(QString, connectionType);
    QFETCH(QString, showTips);
    QFETCH(QStringList, expected);
    Env env;
    if (connectionType != "<absent>") {
        Settings::SaveSetting("Connection", "Type", connectionType);
    }
    if (showTips != "<absent>") {
        Settings::SaveSetting("Options", "Show Tips at Startup", showTips);
    }
    ScriptedDialogs script;
    // The dialog is scripted just for rows that expect a tip, since allConsumed below requires
    // every scripted dialog to have appeared.
    if (expected.contains("tip")) {
        script.expectDialog([](QDialog* d) {
            // The tip is logged in the same list as the fakes' calls, which is how its place
            // between the wizard and projects.Focus gets checked.
            calls << (d->windowTitle() == "Tip of the Day" ? "tip" : "unexpected dialog");
            return int(QDialog::Accepted);
        });
    }
    frmMain w;
    int code = -1;
    QVERIFY(w.StartUp({}, &code));
    QVERIFY(Catalogue::IsOpen());
    QVERIFY(w.isVisible());
    // StartUp returns with the window visible but the first activation still to come; that needs
    // the event loop, which QTRY_VERIFY below runs.
    QVERIFY(!w.ActivatedOnce());
    QCOMPARE(CurrentProject().ProjectID, -1);
    // The cast is needed because QCOMPARE wants the same type on both sides, and a bare -1 is an
    // int.
    QCOMPARE(CurrentProject().SourceType, qint16(-1));
    QCOMPARE(CurrentProject().SourceID, -1);
    QCOMPARE(CurrentProject().CatID, qint16(-1));
    QVERIFY(!w.Item("MI_Projects_Mouse_Menu")->isVisible());
    // The first activation comes by itself once the window is up.
    QTRY_VERIFY(w.ActivatedOnce());
    QCOMPARE(calls, expected);
    QVERIFY(script.allConsumed());
    // The tip window never changes the stored choice by opening.
    if (showTips == "<absent>") {
        QVERIFY(!Settings::HasSetting("Options", "Show Tips at Startup"));
    } else {
        QCOMPARE(Settings::GetSetting("Options", "Show Tips at Startup"), showTips);
    }
    // Later activations do nothing.
    calls.clear();
    w.MDIForm_Activate();
    // Hiding and showing again can bring a real activation event, in addition to the direct call
    // above. The short wait lets such events arrive before the list is checked.
    w.hide();
    w.show();
    QTest::qWait(20);
    QVERIFY(calls.isEmpty());
}

// Calls the steps of a start one by one instead of using StartUp, so that the splash can be
// examined between them.
void tst_MainWindow::splashClosesAfterFirstActivation() {
    Env env;
    Env::quiet();
    frmMain w;
    QVERIFY(w.MDIForm_Initialize({}));
    // A QPointer turns null when its object is deleted, so it tells below whether the splash still
    // exists.
    QPointer<frmSplash> splash = w.findChild<frmSplash*>();
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    // At start-up the splash has no button to close it. Opened as the about window it does, as
    // helpTipsAndAbout checks.
    QVERIFY(!splash->button_ok->isVisible());
    QTest::qWait(30);
    QVERIFY(splash); // it waits for the first activation
    w.MDIForm_Load();
    w.show();
    w.MDIForm_Activate();
    // Activation does not delete the splash at once but starts its timer; the pointer test guards
    // the access to Timer1.
    QVERIFY(splash && splash->Timer1->isActive());
    QTRY_VERIFY(!splash);
}

// Puts plain text where the catalogue belongs, so that opening it fails during the start. The
// failure must give exit code 1 and leave nothing behind: no scheduler call, window, tray icon or
// held lock.
void tst_MainWindow::failedInitialisationEnds() {
    Env env;
    Env::quiet();
    QFile bad(CatalogueFilePath());
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a catalogue");
    bad.close();
    ScriptedDialogs script;
    // Scripted before the start, because the message comes up inside StartUp.
    script.expectMsgBox("Wendrin was unable to initialize the program.  Please contact ");
    frmMain w;
    int code = -1;
    QVERIFY(!w.StartUp({}, &code));
    QCOMPARE(code, 1);
    QVERIFY(script.allConsumed());
    QCOMPARE(script.lastStyle() & Dialogs::kIconMask, int(Dialogs::vbCritical));
    QVERIFY(calls.isEmpty()); // no scheduler
    QVERIFY(!w.isVisible());
    QVERIFY(!w.TrayIcon()->isVisible());
    // A lock still held here would make the next start in this process look like a second copy.
    QVERIFY(!SingleInstance::IsHeld());
}

void tst_MainWindow::secondCopyIsRefused() {
    Env env;
    Env::quiet();
    // A lock file object on the same path plays the first copy. It is taken after the Env is
    // built, because Env sets the folder that LockFilePath uses.
    QLockFile firstCopy(SingleInstance::LockFilePath());
    // A timeout of 0 means that the attempt does not wait.
    QVERIFY(firstCopy.tryLock(0));
    ScriptedDialogs script;
    script.expectMsgBox("Wendrin is already running.");
    {
        // The inner block destroys the refused window before the checks that follow and before the
        // next start.
        frmMain w;
        int code = -1;
        QVERIFY(!w.StartUp({}, &code));
        // Being refused as a second copy is an orderly end with code 0, unlike the 1 of a failed
        // initialisation.
        QCOMPARE(code, 0);
        QVERIFY(!w.isVisible());
    }
    QVERIFY(script.allConsumed());
    // The script above was given just the opening sentence; here the whole text is compared,
    // including its \r\n.
    QCOMPARE(script.messages().value(0),
             QStringLiteral("Wendrin is already running.\r\nTo bring up Wendrin's window, "
                            "right-mouse click on the Wendrin icon in the icontray."));
    QCOMPARE(script.lastStyle() & Dialogs::kIconMask, int(Dialogs::vbInformation));
    // The catalogue was never touched and no scheduler started.
    QVERIFY(!QFile::exists(CatalogueFilePath()));
    QVERIFY(!Catalogue::IsOpen());
    QVERIFY(calls.isEmpty());

    // Once the first copy has gone, the next one starts.
    firstCopy.unlock();
    frmMain next;
    // The exit code pointer may be left out.
    QVERIFY(next.StartUp({}));
    QVERIFY(SingleInstance::IsHeld());
}

void tst_MainWindow::closeOnlyHides_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("notification area") << true;
    // Without one the close ends the program (startUpWithoutTrayRestoresPlacement).
}

void tst_MainWindow::closeOnlyHides() {
    QFETCH(bool, tray);
    Env env;
    Env::quiet();
    frmMain::SetTrayAvailableOverride(tray);
    frmMain w;
    startAndActivate(w);
    QSignalSpy ended(&w, &frmMain::Ended);
    // close returns false when the window turns the close event down, so hiding is the window's
    // own answer to the request and nothing is unloaded or saved.
    QVERIFY(!w.close());
    if (tray) {
        QVERIFY(!w.isVisible());
    } else {
        QVERIFY(w.isMinimized());
    }
    QVERIFY(!w.Unloaded());
    QVERIFY(Catalogue::IsOpen());
    QCOMPARE(ended.count(), 0);
    QVERIFY(!Settings::HasSetting("Settings", "MainWindowState"));
    // "Show" (or a double-click on the icon) brings it back without a new first activation.
    w.Item("mnu_show")->trigger();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    // Gives a new activation time to arrive. If it counted as a first one, projects.Focus would be
    // logged again.
    QTest::qWait(20);
    QVERIFY(!calls.contains("projects.Focus"));
    QCOMPARE(w.Menu("mnuPopUp")->defaultAction(), w.Item("mnu_show"));
}

void tst_MainWindow::startUpWithoutTrayRestoresPlacement() {
    Env env;
    Env::quiet();
    frmMain::SetTrayAvailableOverride(false);
    // The placement is stored in twips, 1440 to the inch. At 96 dots per inch a pixel is 15 twips,
    // so the 6000 by 4500 here means 400 by 300 pixels, and 1500, 300 means a corner at 100, 20.
    Settings::SaveSetting("Settings", "MainHeight", "4500");
    Settings::SaveSetting("Settings", "MainWidth", "6000");
    Settings::SaveSetting("Settings", "MainLeft", "1500");
    Settings::SaveSetting("Settings", "MainTop", "300");
    Settings::SaveSetting("Settings", "MainWindowState", "0");
    frmMain w;
    startAndActivate(w);
    QTest::qWait(20);
    // The stored normal placement, not the design's maximised state.
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMaximized());
    // The stored corner is relative to the screen, whose own origin need not be 0, 0 when there
    // are several.
    const QPoint origin = w.screen()->geometry().topLeft();
    // The expected size goes through the same conversion with the window as argument, so the check
    // does not assume a fixed resolution.
    QCOMPARE(w.size(), QSize(TwipsToPixelsX(6000, &w), TwipsToPixelsY(4500, &w)));
    QCOMPARE(w.geometry().topLeft(),
             origin + QPoint(TwipsToPixelsX(1500, &w), TwipsToPixelsY(300, &w)));

    // With no notification area nothing could bring a hidden window back:
    // the close box ends the program as the tray's Close does.
    QSignalSpy ended(&w, &frmMain::Ended);
    // Here close returns true, the opposite of closeOnlyHides, because the window accepts the
    // event and unloads.
    QVERIFY(w.close());
    QVERIFY(w.Unloaded());
    QCOMPARE(ended.count(), 1);
    QVERIFY(QuitFlag);
    QVERIFY(calls.contains("reader.Unload(QuitFlag=1)"));
    QVERIFY(!Catalogue::IsOpen());
}

void tst_MainWindow::singleClickOnTheIconShowsTheWindow_data() {
    QTest::addColumn<int>("reason");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger);
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick);
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick);
}

void tst_MainWindow::singleClickOnTheIconShowsTheWindow() {
    QFETCH(int, reason);
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    QVERIFY(!w.close());
    QVERIFY(!w.isVisible());
    auto* icon = w.findChild<QSystemTrayIcon*>("Image1");
    QVERIFY(icon);
    // The signal is emitted by hand, so no real notification area or mouse is needed. The reason
    // travels as an int in the table and is cast back here.
    emit icon->activated(QSystemTrayIcon::ActivationReason(reason));
    // Single and double click must show the window, while the middle click must leave it hidden.
    QCOMPARE(w.isVisible(), reason != int(QSystemTrayIcon::MiddleClick));
}

void tst_MainWindow::trayCloseEndsWithoutSaving_data() {
    QTest::addColumn<bool>("hiddenFirst");
    QTest::newRow("from the shown window") << false;
    QTest::newRow("after a close has hidden it") << true;
}

// Opens one of each kind of window that has to go at the end: an MDI child, a dialog and the help
// viewer. The end must be the same whether the main window is visible or was hidden by an earlier
// close.
void tst_MainWindow::trayCloseEndsWithoutSaving() {
    QFETCH(bool, hiddenFirst);
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    auto* child = new QLabel("child");
    QPointer<QMdiSubWindow> sub = w.mdiArea()->addSubWindow(child);
    sub->show();
    QPointer<QDialog> dialog = new QDialog(&w);
    // With this attribute closing the dialog also deletes it, so the QPointer can show that it was
    // closed. It is created on the heap for that reason.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    ShowHelpTopic(10);
    QVERIFY(HelpViewer::Window());
    QSignalSpy ended(&w, &frmMain::Ended);
    w.move(50, 50);
    if (hiddenFirst) {
        QVERIFY(!w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Unloaded());
    }

    w.Item("mnu_Close")->trigger();
    QVERIFY(QuitFlag);
    // The reader must be the first service called, with the flag already set.
    QCOMPARE(calls.value(0), QStringLiteral("reader.Unload(QuitFlag=1)"));
    QVERIFY(w.Unloaded());
    QCOMPARE(ended.count(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY(!Catalogue::IsOpen());
    QVERIFY(!SingleInstance::IsHeld());
    // Ending from the tray writes no placement, though the window was moved above. File Exit does
    // write it.
    QVERIFY(!Settings::HasSetting("Settings", "MainWindowState"));
    QVERIFY(!Settings::HasSetting("Settings", "MainLeft"));
    // Deletion may wait for the event loop, so these checks poll instead of looking once.
    QTRY_VERIFY(!sub);
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY(!HelpViewer::Window());
}

// With a notification area File Exit saves the settings and closes the child windows but keeps the
// program alive: the main window is hidden, the catalogue stays open and QuitFlag stays false.
void tst_MainWindow::fileExitSavesClosesAndHides() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    auto* child = new QLabel("child");
    QPointer<QMdiSubWindow> sub = w.mdiArea()->addSubWindow(child);
    sub->show();
    // This dialog lives on the stack, so the test looks at its visibility and not at its deletion.
    // Declared after the window, it is destroyed before its parent.
    QDialog dialog(&w);
    dialog.show();
    QSignalSpy ended(&w, &frmMain::Ended);
    w.Item("MI_File_Exit")->trigger();
    QVERIFY(Settings::HasSetting("Settings", "MainWindowState"));
    QCOMPARE(Settings::GetSetting("Settings", "MainMI_View_Tool_Bar"), QStringLiteral("False"));
    QTRY_VERIFY(!sub);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Unloaded());
    QCOMPARE(ended.count(), 0);
    QVERIFY(Catalogue::IsOpen());
    QVERIFY(!QuitFlag);
    QCOMPARE(w.Item("MI_File_Exit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The same command without a notification area still saves, but then ends the program, as nothing
// could bring a hidden window back.
void tst_MainWindow::fileExitWithoutTrayEnds() {
    Env env;
    Env::quiet();
    frmMain::SetTrayAvailableOverride(false);
    frmMain w;
    startAndActivate(w);
    QSignalSpy ended(&w, &frmMain::Ended);
    w.Item("MI_File_Exit")->trigger();
    QVERIFY(Settings::HasSetting("Settings", "MainWindowState"));
    QVERIFY(w.Unloaded());
    QCOMPARE(ended.count(), 1);
    QVERIFY(calls.contains("reader.Unload(QuitFlag=1)"));
    QVERIFY(!Catalogue::IsOpen());
}

// The end of a session is a third way out: it unloads the window and closes the catalogue like the
// tray's Close, yet leaves QuitFlag false and saves no placement.
void tst_MainWindow::sessionEndCloses() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    QSignalSpy ended(&w, &frmMain::Ended);
    w.SessionEnding();
    QVERIFY(w.Unloaded());
    QCOMPARE(ended.count(), 1);
    QVERIFY(!QuitFlag);
    QVERIFY(!Catalogue::IsOpen());
    QVERIFY(!Settings::HasSetting("Settings", "MainWindowState"));
}

void tst_MainWindow::newProjectTitle_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("title"); // empty: no project
    // Outer spaces are cut and inner ones kept: "   Gardening sites  " becomes "Gardening sites".
    // A title with nothing left counts as no project, just like a cancelled box.
    QTest::newRow("plain") << "Gardening" << true << "Gardening";
    QTest::newRow("padded") << "   Gardening sites  " << true << "Gardening sites";
    QTest::newRow("blank") << "" << true << "";
    QTest::newRow("spaces only") << "     " << true << "";
    QTest::newRow("cancelled") << "Gardening" << false << "";
}

void tst_MainWindow::newProjectTitle() {
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, title);
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    calls.clear();
    InputRecorder input;
    // A cancelled box hands back an empty text together with the false flag, whatever the row
    // holds as its answer.
    input.answer = {accepted ? answer : QString(), accepted};
    Dialogs::SetAnswerer(&input);
    w.Item("MI_Prokects_New")->trigger();
    // Taken out before the checks, because a failing check returns at once and the recorder is a
    // local object that must not stay registered.
    Dialogs::SetAnswerer(nullptr);
    QCOMPARE(input.asked, 1);
    QCOMPARE(
        input.prompt,
        QStringLiteral("To assist you in finding your project in the future you need to enter "
                       "a descriptive title for your project.  The title you enter may contain "
                       "spaces.\n\n\nEnter title for project:"));
    QCOMPARE(input.proposed, QStringLiteral("New Project"));
    QCOMPARE(input.title, QStringLiteral("Wendrin"));
    if (title.isEmpty()) {
        QVERIFY(calls.isEmpty());
        // Without a title the command must end before the wait cursor is set.
        QVERIFY(!QApplication::overrideCursor());
    } else {
        QCOMPARE(calls, QStringList{"projects.New_Project:" + title});
        QVERIFY(env.projects.cursorWasBusy);
        // The wait cursor is still set after the command returns; Env's destructor clears it for
        // the next row.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
}

// The editor's mode has to be set before the project is made and its tag emptied afterwards. The
// wizard takes the proposed title as it is and asks for none.
void tst_MainWindow::projectWizard() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    calls.clear();
    w.Button("IDB_Wizard")->click();
    QCOMPARE(calls, QStringList({"editor.SetMode:1", "projects.New_Project:New Project",
                                 "editor.SetTag:"}));
    calls.clear();
    w.Item("MI_Projects_Mouse_Wizard")->trigger();
    // The menu item makes as many calls as the button; their text is compared for the button
    // alone.
    QCOMPARE(calls.size(), 3);
    calls.clear();
    w.Item("MI_Projects_Mouse_Properties")->trigger();
    QCOMPARE(calls, QStringList({"editor.ClearRunNow", "editor.ShowProperties", "projects.Focus"}));
}

void tst_MainWindow::markAll_data() {
    QTest::addColumn<int>("folderType");
    QTest::addColumn<QStringList>("expected");
    // Both commands act on folder type 2 alone among these rows and pass on the source's id, 42.
    // Types 5 and 1 must log nothing.
    QTest::newRow("newsgroup") << 2
                               << QStringList{"projects.MarkNewsgroupRead:42",
                                              "projects.MarkNewsgroupUnread:42"};
    QTest::newRow("project") << 5 << QStringList{};
    QTest::newRow("website") << 1 << QStringList{};
}

void tst_MainWindow::markAll() {
    QFETCH(int, folderType);
    QFETCH(QStringList, expected);
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    calls.clear();
    // Set after the start, because StartUp resets the source fields of the current project to -1.
    CurrentProject().FolderType = folderType;
    CurrentProject().SourceType = folderType == 2 ? 2 : 1;
    CurrentProject().SourceID = 42;
    w.Item("MI_Mouse_Menu_All_Rread")->trigger();
    w.Item("MI_Mouse_Menu_All_Unread")->trigger();
    // The current project is global, so the folder type is put back before the comparison, which
    // may leave the function.
    CurrentProject().FolderType = 0;
    QCOMPARE(calls, expected);
}

void tst_MainWindow::scheduleProject() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.prepare("INSERT INTO Projects (Title) VALUES (?)"));
    // The quotes in the title check that it reaches the dialog unchanged. Binding the value spares
    // any escaping here.
    q.addBindValue(QStringLiteral("Garden \"weekly\""));
    QVERIFY(q.exec());
    const int id = q.lastInsertId().toInt();
    calls.clear();
    CurrentProject().ProjectID = id;
    w.Item("mnu_project_scheduleproject")->trigger();
    // The scheduler is reloaded after the dialog has returned, so that it can pick up a changed
    // schedule.
    QCOMPARE(calls,
             QStringList({QString("schedule:Garden \"weekly\":%1").arg(id), "scheduler.Reload"}));
    // Nothing selected, or a project that no longer exists: nothing to schedule.
    for (const qint32 none : {-1, id + 100}) {
        // Runs for no selection and for an id without a row: if the insert above gave 1, the
        // second pass uses 101. Neither the dialog nor a reload may follow.
        calls.clear();
        CurrentProject().ProjectID = none;
        w.Item("MI_PROJECT_MOUSE_SCHEDULE")->trigger();
        w.Item("mnu_project_scheduleproject")->trigger();
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join(", ")));
    }
    QSqlQuery rows(Catalogue::Db());
    QVERIFY(rows.exec("SELECT COUNT(*) FROM ScheduledEvents") && rows.next());
    // The commands write no event themselves, and the fake dialog stores none, so the table must
    // still be empty.
    QCOMPARE(rows.value(0).toInt(), 0);
    CurrentProject().ProjectID = -1;
}

void tst_MainWindow::newsgroupsPassTheGate_data() {
    QTest::addColumn<bool>("dialUp");
    QTest::addColumn<int>("service"); // 0 none, 1 dials, 2 fails
    QTest::addColumn<QStringList>("expected");
    // Without dial-up the reader opens without asking the gate. With it, the gate comes first and
    // its refusal stops the command; with no service registered neither call is made.
    QTest::newRow("network") << false << 0 << QStringList{"reader.Show"};
    QTest::newRow("dial-up, dial succeeds")
        << true << 1 << QStringList{"dialup.Gate", "reader.Show"};
    QTest::newRow("dial-up, dial fails") << true << 2 << QStringList{"dialup.Gate"};
    QTest::newRow("dial-up, no dial-up service") << true << 0 << QStringList{};
}

void tst_MainWindow::newsgroupsPassTheGate() {
    QFETCH(bool, dialUp);
    QFETCH(int, service);
    QFETCH(QStringList, expected);
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    FakeDialUp fake;
    // Service 2 is registered too, but answers no. Service 0 is not registered at all.
    fake.answer = service == 1;
    if (service) {
        DialOnDemand::RegisterService(&fake);
    }
    UseDialUp = dialUp;
    calls.clear();
    w.Button("IDB_Newsgroups")->click();
    QCOMPARE(calls, expected);
    calls.clear();
    // The menu item must take the same path through the gate as the button.
    w.Item("MI_View_Newsgroups")->trigger();
    QCOMPARE(calls, expected);
}

void tst_MainWindow::deleteKeyOnlyInProjectsWindow() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    // Two child windows whose focus widget is a list, as in the projects window.
    auto* projectsWindow = new QWidget;
    projectsWindow->setObjectName("frmProjects");
    projectsWindow->setWindowTitle("Projects");
    auto* projects = new QListWidget(projectsWindow);
    projects->addItem("a page");
    w.mdiArea()->addSubWindow(projectsWindow)->show();
    auto* otherWindow = new QWidget;
    otherWindow->setObjectName("frmNewsReader");
    otherWindow->setWindowTitle("News Reader");
    auto* other = new QListWidget(otherWindow);
    other->addItem("a group");
    w.mdiArea()->addSubWindow(otherWindow)->show();
    // A widget has the keyboard focus only while its window is active, so the checks of
    // focusWidget below depend on this activation.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    calls.clear();

    // addSubWindow wraps the widget in a QMdiSubWindow, which becomes its parent; the cast gets
    // back to that wrapper.
    w.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(otherWindow->parentWidget()));
    other->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), other);
    // The same key goes to the same kind of widget in both windows, so the difference in the
    // result comes from the window around it.
    QTest::keyClick(other, Qt::Key_Delete);
    QVERIFY(calls.isEmpty());

    w.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(projectsWindow->parentWidget()));
    projects->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), projects);
    QTest::keyClick(projects, Qt::Key_Delete);
    QCOMPARE(calls, QStringList{"projects.DeleteSelection"});

    calls.clear();
    w.setFocus();
    QTest::keyClick(&w, Qt::Key_Delete);
    QVERIFY(calls.isEmpty());
    QCOMPARE(w.Item("MI_Projects_Delete_Project")->shortcut(), QKeySequence(Qt::Key_Delete));
    // Chosen from the menu, the command works without the focus in the projects window; the limit
    // applies to the key.
    w.Item("MI_Projects_Delete_Project")->trigger();
    QCOMPARE(calls, QStringList{"projects.DeleteSelection"});
}

void tst_MainWindow::windowsMenuAndTiling() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    // Leaves the design's maximised state, so that the size given next takes effect.
    w.setWindowState(Qt::WindowNoState);
    w.resize(900, 700);
    QList<QMdiSubWindow*> subs;
    for (const char* title : {"Projects", "News Reader", "Web Browser"}) {
        auto* child = new QLabel(title);
        child->setWindowTitle(title);
        subs << w.mdiArea()->addSubWindow(child);
        subs.last()->show();
    }
    // A window that hid itself (as the news reader does on close) stays
    // loaded, but is neither listed nor tiled.
    auto* hiddenReader = new QLabel("Hidden Reader");
    hiddenReader->setWindowTitle("Hidden Reader");
    QMdiSubWindow* hiddenSub = w.mdiArea()->addSubWindow(hiddenReader);
    hiddenSub->show();
    hiddenReader->hide();
    // Kept for the comparison after both tilings, which must not have moved the hidden window.
    const QRect hiddenGeometry = hiddenSub->geometry();
    QMenu* windows = w.Menu("MM_Windows");
    // Emitting the signal has the window list brought up to date without opening the menu on
    // screen.
    emit windows->aboutToShow();
    QStringList texts;
    for (QAction* a : windows->actions()) {
        if (!a->isSeparator()) {
            texts << a->text();
        }
    }
    // The open windows follow the fixed commands, numbered in the order they were added, with the
    // number as the access key. The hidden reader takes up no number.
    QCOMPARE(texts, QStringList({"Tile &Horizontally", "Tile &Vertically", "&Cascade",
                                 "&1 Projects", "&2 News Reader", "&3 Web Browser"}));
    // Picking an entry activates that window.
    windows->actions().last()->trigger();
    QCOMPARE(w.mdiArea()->activeSubWindow(), subs.at(2));

    // The viewport is the space that the child windows share, and its own corner is 0, 0.
    const QRect area = w.mdiArea()->viewport()->rect();
    w.Item("MI_Windows_TileH")->trigger();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(subs.at(i)->width(), area.width());
        QCOMPARE(subs.at(i)->x(), 0);
    }
    QVERIFY(subs.at(0)->y() < subs.at(1)->y());
    QVERIFY(subs.at(1)->y() < subs.at(2)->y());
    // The last window must reach the edge even if the height does not divide by three. With 601
    // pixels, three windows of 200 would end at 599 while the area's bottom is 600, so the
    // leftover pixel has to go somewhere.
    QCOMPARE(subs.at(2)->geometry().bottom(), area.bottom());

    // The same rules turned round: full height, side by side, with the last one ending at the
    // right edge.
    w.Item("MI_Windows_TileV")->trigger();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(subs.at(i)->height(), area.height());
        QCOMPARE(subs.at(i)->y(), 0);
    }
    QVERIFY(subs.at(0)->x() < subs.at(1)->x());
    QCOMPARE(subs.at(2)->geometry().right(), area.right());

    QCOMPARE(hiddenSub->geometry(), hiddenGeometry);

    w.Item("MI_Windows_Cascade")->trigger();
    QVERIFY(subs.at(0)->pos() != subs.at(1)->pos());
}

void tst_MainWindow::readerMenusCallTheReader_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("handler");
    // Each pair is the object name of a menu item and the text that FakeReader logs for it. The
    // item name also serves as the row's name.
    const char* pairs[][2] = {
        {"mnu_news_open", "mnu_news_open_Click"},
        {"mnu_news_subscribe", "mnu_news_subscribe_Click"},
        {"mnu_news_unsubscribe", "mnu_news_unsubscribe_Click"},
        {"mnu_news_read", "mnu_news_read_Click"},
        {"mnu_news_unread", "mnu_news_unread_Click"},
        {"idm_refresh", "idm_refresh_Click"},
        {"mnu_article_read", "mnu_article_read_Click"},
        {"mnu_article_markread", "mnu_article_markread_Click"},
        {"mnu_article_markunread", "mnu_article_markunread_Click"},
        {"mnu_article_find", "mnu_article_find_Click"},
        {"mnu_article_findnext", "mnu_article_findnext_Click"},
        {"mnu_article_selectall", "mnu_article_selectall_Click"},
        {"mnu_attach_open", "mnu_attach_open_Click"},
        {"mnu_attach_saveas", "mnu_attach_saveas_Click"},
        {"mnu_attach_delete", "mnu_attach_delete_Click"},
    };
    for (const auto& p : pairs) {
        QTest::newRow(p[0]) << p[0] << p[1];
    }
}

void tst_MainWindow::readerMenusCallTheReader() {
    QFETCH(QString, item);
    QFETCH(QString, handler);
    Env env;
    // No start is made: the menu items exist and reach the reader as soon as the window has been
    // constructed.
    frmMain w;
    calls.clear();
    QAction* a = w.Item(item);
    QVERIFY(a);
    a->trigger();
    // Comparing the whole list also rules out a second handler being called.
    QCOMPARE(calls, QStringList{handler});
}

void tst_MainWindow::helpTipsAndAbout() {
    Env env;
    Env::quiet();
    frmMain w;
    startAndActivate(w);
    w.Button("button_help")->click();
    QCOMPARE(HelpViewer::CurrentPage(), QStringLiteral("main.html"));
    w.Item("mnu_help_index")->trigger();
    QCOMPARE(HelpViewer::CurrentPage(), QStringLiteral("index.html"));

    ScriptedDialogs script;
    // Filled in by the lambda and checked later, because QVERIFY returns without a value and
    // cannot stand in a function that returns an int.
    bool closeShown = false;
    script
        .expectDialog([&](QDialog* d) {
            auto* s = qobject_cast<frmSplash*>(d);
            // The about window is the splash class in another state, with the button offered and
            // the timer at rest. isVisibleTo asks whether the button would show if the dialog did,
            // so it holds even when the dialog is not on screen.
            closeShown = s && s->button_ok->isVisibleTo(s) && !s->Timer1->isActive();
            return int(QDialog::Rejected);
        })
        .expectDialog([](QDialog* d) { return d->windowTitle() == "Tip of the Day" ? 1 : 0; });
    w.Item("idm_about")->trigger();
    w.Item("mnu_show_tips")->trigger();
    QVERIFY(script.allConsumed());
    QVERIFY(closeShown);
    // The tip window opened from the menu leaves the stored "0" alone.
    QCOMPARE(Settings::GetSetting("Options", "Show Tips at Startup"), QStringLiteral("0"));
}

void tst_MainWindow::everyCommandIsPresentWithoutItsWindow() {
    Env env;
    Env::quiet();
    // Removes the fakes that Env has just registered, before the window starts. Each command then
    // has to cope with a missing service.
    WindowServices::Reset();
    frmMain w;
    QVERIFY(w.StartUp({}));
    w.MDIForm_Activate();
    ScriptedDialogs script;
    // The pass over menus and buttons must bring up two title prompts and two dialogs; allConsumed
    // fails if one stays away.
    script.expectInput("Enter title for project:", "A project")
        .expectInput("Enter title for project:", "Another")
        .expectDialog([](QDialog*) { return 0; })
        .expectDialog([](QDialog*) { return 0; });
    // Left out by object name: the two commands that close or hide the program, which would cut
    // the pass short, the help index and the tool bar switch.
    const QStringList skip{"MI_File_Exit", "mnu_Close", "mnu_help_index", "MI_View_Tool_Bar"};
    int triggered = 0;
    for (QMenu* menu : w.findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            // Entries that open a submenu are passed over because findChildren returns the submenu
            // as a menu of its own. Entries without an object name are skipped as well.
            if (a->isSeparator() || a->menu() || skip.contains(a->objectName()) ||
                a->objectName().isEmpty()) {
                continue;
            }
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
            a->trigger();
            ++triggered;
        }
    }
    for (QToolButton* b : w.IDP_Top()->findChildren<QToolButton*>()) {
        if (b->objectName() != "button_help") {
            b->click();
            ++triggered;
        }
    }
    // Guards against a pass that proves nothing because the search found few or no commands.
    QVERIFY(triggered > 50);
    QVERIFY(script.allConsumed());
    QVERIFY(!w.Unloaded());
    // Both prompts were answered with a title, yet with no projects window the wait cursor must
    // not be left behind.
    QVERIFY(!QApplication::overrideCursor());
}

// Supplies main with a QApplication and runs the slots of the class. The .moc file has to be
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
