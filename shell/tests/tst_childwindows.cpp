#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include "AppState.h"
#include "ArticleDisplay.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "DBCombo.h"
#include "MList.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "NewsReaderServices.h"
#include "RetrievalWindow.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "Wait.h"
#include "WindowServices.h"
#include "frmNewsReader.h"
#include "frmProjects.h"
#include "frmUsenetViewer.h"

namespace {

// A run window as the three retrieval windows are: shown in the main
// window's area, closed by its run.
class StandInRunWindow final : public RetrievalWindow {
public:
    StandInRunWindow() : RetrievalWindow(instance(), 0, nullptr) {
        setObjectName("frmNews");
        setWindowTitle("Newsgroups");
        setFixedSize(400, 250);
    }
    void Open() { ShowInMainWindow(this); }
    void Finish() { CloseForm(); }

protected:
    void LoadRun() override {}
    void ActivateRun() override {}
    void UnloadRun() override {}

private:
    static QPointer<RetrievalWindow>& instance() {
        static QPointer<RetrievalWindow> window;
        return window;
    }
};

QMdiSubWindow* FrameOf(QWidget* w) {
    return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
}

} // namespace

// The child windows in the main window's real child-window area: what one
// window does to the others' state, the news reader hidden and shown again,
// and where the keyboard goes.
class tst_ChildWindows : public QObject, protected MainWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { TimerHook::SetScale(0.01); }
    void init();
    void cleanup();
    void runWindowLeavesAMaximisedWindowMaximised();
    void closedReaderStaysClosedWhenTheViewerOpens();
    void closedReaderComesBackWhole();
    void viewerTakesTheKeyboard();

private:
    void addServerAndArticle();
    frmProjects* projects() const { return frmProjects::Loaded(); }
    qint32 articleIndex = 0;
};

void tst_ChildWindows::init() {
    setUpProfile();
    createMain();
    RegisterNewsReaderServices();
    QVERIFY(startUp());
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    QVERIFY(projects());
}

void tst_ChildWindows::cleanup() {
    if (frmUsenetViewer* viewer = frmUsenetViewer::Loaded())
        viewer->close();
    QuitFlag = true;
    if (auto* r = WindowServices::Services().newsReader)
        r->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tearDown();
}

void tst_ChildWindows::addServerAndArticle() {
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("INSERT INTO NewsServers (NewsServer) VALUES ('news.site-a.test')"));
    QVERIFY(q.exec("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (1, 'alt.test')"));
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(q.prepare("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
                          "Subject, MessageID, Reply) VALUES (1, 1, ?, ?, ?, '')"));
        q.addBindValue(n);
        q.addBindValue(QString("Subject %1").arg(n));
        q.addBindValue(QString("<%1@a>").arg(n));
        QVERIFY(q.exec());
    }
    QVERIFY(q.exec("INSERT INTO Articles (NewsGroupID, NewsServerID, ArticleNumber) "
                   "VALUES (1, 1, 2)"));
    articleIndex = q.lastInsertId().toInt();
    QVERIFY(articleIndex > 0);
}

void tst_ChildWindows::runWindowLeavesAMaximisedWindowMaximised() {
    QMdiSubWindow* frame = FrameOf(projects());
    QVERIFY(frame);
    frame->showMaximized();
    QVERIFY(frame->isMaximized());
    QPointer<StandInRunWindow> run = new StandInRunWindow;
    run->Open();
    QTest::qWait(20);
    QVERIFY(run->isVisible());
    QVERIFY(frame->isMaximized());
    run->Finish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    QVERIFY(frame->isMaximized());
    QCOMPARE(main->mdiArea()->activeSubWindow(), frame);
}

// Close in the reader, then an article opened from the projects window: the
// reader's frame does not come back without it.
void tst_ChildWindows::closedReaderStaysClosedWhenTheViewerOpens() {
    addServerAndArticle();
    main->Newsgroups();
    frmNewsReader* reader = LoadedNewsReader();
    QVERIFY(reader);
    QMdiSubWindow* frame = FrameOf(reader);
    QVERIFY(frame && frame->isVisible());
    QTest::mouseClick(reader->button_close, Qt::LeftButton);
    QVERIFY(!frame->isVisible());
    // The main window loses and regains the keyboard (another program, a
    // dialog), as it does under a window manager.
    {
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    QTest::qWait(20);
    // The double-click in the projects window's file list activates it first.
    QWidget* list = projects()->IDLV_FilesView->viewport();
    QTest::mouseDClick(list, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(20);
    QVERIFY(!frame->isVisible());

    // The viewer was left maximised last time.
    Settings::SaveSetting("Settings", "frmUsenetViewerWindowState", "2");
    IArticleViewer* viewer = ArticleViewer();
    QVERIFY(viewer);
    viewer->SetArticleCounter(articleIndex);
    viewer->Show();
    QTest::qWait(20);
    QVERIFY(frmUsenetViewer::Loaded());
    QVERIFY(frmUsenetViewer::Loaded()->isVisible());
    // No empty "News Reader" frame anywhere in the area.
    for (QMdiSubWindow* sub : main->mdiArea()->subWindowList()) {
        if (sub->isVisible()) {
            QVERIFY2(sub->widget() && sub->widget()->isVisible(),
                     qPrintable(sub->windowTitle()));
        }
    }
    QVERIFY(!frame->isVisible());
    // Closing the viewer brings the reader back neither.
    frmUsenetViewer::Loaded()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
    QVERIFY(!frame->isVisible());
}

// A reader shown again has its header list as it left it.
void tst_ChildWindows::closedReaderComesBackWhole() {
    addServerAndArticle();
    main->Newsgroups();
    frmNewsReader* reader = LoadedNewsReader();
    QVERIFY(reader);
    reader->Connection()->IsOnline = false;
    reader->list_groups->setText("alt.test");
    reader->list_groups_DblClick();
    QCOMPARE(reader->list_articles->ListCount(), 3);
    QTest::mouseClick(reader->button_close, Qt::LeftButton);
    QMdiSubWindow* frame = FrameOf(reader);
    QVERIFY(!frame->isVisible());
    // The hidden frame is no longer the area's active window, which the
    // next activation of the main window would show again.
    QVERIFY(main->mdiArea()->activeSubWindow() != frame);
    // The area shows the frame by itself (restoring it as another window
    // comes up): it goes again at once, without its reader it would be empty.
    frame->showNormal();
    QTRY_VERIFY(!frame->isVisible());
    QVERIFY(reader->isHidden());

    // The article viewer comes and goes in between.
    ArticleViewer()->SetArticleCounter(articleIndex);
    ArticleViewer()->Show();
    QTest::qWait(20);
    frmUsenetViewer::Loaded()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Any frame of the reader the user could see and close ends hidden with
    // the reader, and the list is untouched.
    if (frame->isVisible())
        frame->close();
    QCOMPARE(reader->list_articles->ListCount(), 3);

    main->Newsgroups();
    QCOMPARE(LoadedNewsReader(), reader);
    QVERIFY(frame->isVisible());
    QVERIFY(reader->isVisible());
    QCOMPARE(reader->list_articles->ListCount(), 3);
}

// The viewer opened from the projects window has the keyboard: the first
// Esc closes it.
void tst_ChildWindows::viewerTakesTheKeyboard() {
    addServerAndArticle();
    projects()->IDLV_FilesView->setFocus();
    QTRY_VERIFY(projects()->IDLV_FilesView->hasFocus());
    ArticleViewer()->SetArticleCounter(articleIndex);
    ArticleViewer()->Show();
    QPointer<frmUsenetViewer> viewer = frmUsenetViewer::Loaded();
    QVERIFY(viewer);
    QTRY_VERIFY(QApplication::focusWidget() && viewer->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(viewer.isNull() || !viewer->isVisible());
    QVERIFY(!frmUsenetViewer::Loaded());
}

QTEST_MAIN(tst_ChildWindows)
#include "tst_childwindows.moc"
