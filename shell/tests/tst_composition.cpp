/*
 * Triggers the main window's menu items and buttons and checks the windows that open, what they
 * store and what they leave in the catalogue. init() registers the services and creates the main
 * window, but each case calls start() itself, so that it can prepare the network first.
 * StandInView takes the web engine's place. cleanup() closes the windows a case left open before
 * tearDown() ends the main window and removes the profile.
 */
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "FormPlacement.h"
#include "HelpViewer.h"
#include "HtmlView.h"
#include "LoopbackHttpServer.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "NET_BROWSER.h"
#include "NetProject.h"
#include "PROJ_PROPERTIES.h"
#include "ProjectEditorServices.h"
#include "ProjectsWindowServices.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TempProfile.h"
#include "Wait.h"
#include "WebSearch.h"
#include "WindowServices.h"
#include "frmProjects.h"
#include "frmWebRetrieval.h"

namespace {

// Gives -1 when the query fails, which no expected count matches.
int ProjectCount() {
    QSqlQuery q(Catalogue::Db());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM Projects")) || !q.next()) {
        return -1;
    }
    return q.value(0).toInt();
}

} // namespace

// The main window's commands reaching the windows they open, composed as the
// program composes them at start-up.
class tst_Composition : public QObject, protected MainWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { TimerHook::SetScale(0.01); }
    void init();
    void cleanup();
    void wizardClosedBeforeFinishTakesItsProject_data();
    void wizardClosedBeforeFinishTakesItsProject();
    void browserOpensAtItsPlacement();
    void projectsWindowOpensWithNoColumnNamed();
    void programEndClosesTheCatalogueLast();

private:
    void start();
};

void tst_Composition::init() {
    setUpProfile();
    // These views do not announce their loads, as announceLoads keeps its default of false.
    SetHtmlViewFactory([](QWidget* parent) { return new StandInView(parent); });
    WebSearch::RegisterWebSearchService();
    RegisterProjectEditorServices();
    createMain();
}

// Loaded() is null for a window the case already closed, so this also serves a case that stopped
// halfway.
void tst_Composition::cleanup() {
    if (PROJ_PROPERTIES* editor = PROJ_PROPERTIES::Loaded()) {
        editor->close();
    }
    if (frmProjects* w = frmProjects::Loaded()) {
        w->close();
    }
    if (NET_BROWSER* w = NET_BROWSER::Loaded()) {
        w->close();
    }
    tearDown();
}

void tst_Composition::start() {
    QVERIFY(startUp());
    QVERIFY(frmProjects::Loaded());
}

void tst_Composition::wizardClosedBeforeFinishTakesItsProject_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("Project Wizard") << "IDB_Wizard";
    QTest::newRow("New web search") << "button_search";
}

void tst_Composition::wizardClosedBeforeFinishTakesItsProject() {
    QFETCH(QString, command);
    start();
    frmProjects* projects = frmProjects::Loaded();
    main->Button(command)->click();
    PROJ_PROPERTIES* editor = PROJ_PROPERTIES::Loaded();
    QVERIFY(editor);
    // The project is stored as soon as the wizard opens, not when it finishes. That is why
    // cancelling has to delete it again, taking the count from 1 back to 0.
    QCOMPARE(ProjectCount(), 1);
    const int added = CurrentProject().ProjectID;
    QVERIFY(added > 0);

    editor->IDB_Cancel2->click();
    QTRY_COMPARE(PROJ_PROPERTIES::Loaded(), nullptr);
    QCOMPARE(ProjectCount(), 0);
    // The tree is rebuilt without it.
    QTRY_VERIFY(!projects->Timer1->isActive());
    // Read only after Timer1 has stopped, as the rebuild waits for it. With no projects the tree
    // is one top-level item without children.
    QCOMPARE(projects->IDT_Projects->topLevelItemCount(), 1);
    QCOMPARE(projects->IDT_Projects->topLevelItem(0)->childCount(), 0);
}

void tst_Composition::browserOpensAtItsPlacement() {
    start();
    main->Item("MI_View_Browser")->trigger();
    NET_BROWSER* browser = NET_BROWSER::Loaded();
    QVERIFY(browser);
    // The area wraps the browser in a QMdiSubWindow, and it is this frame, borders included, whose
    // size and position are compared.
    auto* frame = qobject_cast<QMdiSubWindow*>(browser->parentWidget());
    QVERIFY(frame);
    // Nothing stored: the design size, for the child window as a whole.
    QCOMPARE(frame->size(), QSize(TwipsToPixelsX(8000, frame), TwipsToPixelsY(5000, frame)));

    // What it is left at is what it comes back at.
    const QSize placed(TwipsToPixelsX(6000, frame), TwipsToPixelsY(4200, frame));
    // At 96 dots per inch a pixel is 15 twips, so 6000 by 4200 twips is 400 by 280 pixels.
    frame->resize(placed);
    frame->move(12, 8);
    frame->close();
    // The first browser must be gone before the command is triggered again, or the old window
    // could pass for a restored one.
    QTRY_COMPARE(NET_BROWSER::Loaded(), nullptr);
    main->Item("MI_View_Browser")->trigger();
    browser = NET_BROWSER::Loaded();
    QVERIFY(browser);
    // Looked up afresh, since the earlier frame was closed and its pointer may no longer be valid.
    frame = qobject_cast<QMdiSubWindow*>(browser->parentWidget());
    QVERIFY(frame);
    QCOMPARE(frame->size(), placed);
    QCOMPARE(frame->pos(), QPoint(12, 8));
}

void tst_Composition::projectsWindowOpensWithNoColumnNamed() {
    start();
    frmProjects* projects = frmProjects::Loaded();
    // Nothing chosen yet: no column of the file list is named.
    QCOMPARE(projects->IDLV_FilesView->columnCount(), 1);
    // A QTreeWidget left alone heads its single column "1", so the empty text has to be set by the
    // window.
    QCOMPARE(projects->IDLV_FilesView->headerItem()->text(0), QString());
}

// The tray's Close while a run waits on a silent server and an unsaved wizard
// is open: each window writes what it owes before the catalogue closes.
void tst_Composition::programEndClosesTheCatalogueLast() {
    LoopbackHttpServer server;
    QVERIFY(server.start());
    QNetworkProxy::setApplicationProxy(server.proxy());
    // Requests are taken but never answered, which keeps the run in progress until the program
    // ends.
    server.setFallback(LoopbackHttpServer::Reply::Silence());
    // Comes after the proxy is set, so that start-up already runs with the loopback server in
    // place.
    start();
    QSqlQuery q(Catalogue::Db());
    QVERIFY(Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('Alpha')"));
    const int projectId = q.lastInsertId().toInt();
    QVERIFY(Catalogue::Exec(q,
                            "INSERT INTO Websites (ProjectID, WebSite, Levels, Refresh) "
                            "VALUES (?, 'http://www.alpha.test/', 255, 0)",
                            {projectId}));
    NetProject project;
    project.ProjectID = projectId;
    project.Title = "Alpha";
    project.FileTypes = {"html"};
    ProjectWebSite site;
    // q has since run the second insert, so this is the website's number; the project's was read
    // before q was used again.
    site.WebsiteID = q.lastInsertId().toInt();
    site.WebSite = "http://www.alpha.test/";
    site.Levels = 255;
    project.WebSites.Add(site);
    // A QPointer, because the window may be deleted while the program ends.
    QPointer<frmWebRetrieval> run = frmWebRetrieval::Instance();
    run->setProject(project);
    frmWebRetrieval::ShowInstance();
    QVERIFY(server.waitForRequests(1, 10000)); // mid-run, waiting on the server

    main->Button("IDB_Wizard")->click();
    QVERIFY(PROJ_PROPERTIES::Loaded());
    // Alpha and the wizard's unfinished project.
    QCOMPARE(ProjectCount(), 2);

    // Kept now, because the catalogue is closed by the time it must be opened again.
    const QString path = Catalogue::Path();
    main->Item("mnu_Close")->trigger();
    QVERIFY(main->Unloaded());
    QVERIFY(!Catalogue::IsOpen());
    // The application proxy holds for the whole process, while the server is a local of this case.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opened again only to read what the windows wrote before it closed.
    QVERIFY(Catalogue::Open(path));
    QCOMPARE(ProjectCount(), 1); // the wizard's project is gone
    QSqlQuery row(Catalogue::Db());
    QVERIFY(Catalogue::Exec(row,
                            "SELECT Status, LastUpdatedDate FROM Projects WHERE ProjectID = ?",
                            {projectId}));
    QVERIFY(row.next());
    // The insert gave Alpha only a title, so a status and an update date show that the interrupted
    // run saved its outcome in time.
    QVERIFY(!row.value(0).toString().isEmpty());
    QVERIFY(!row.value(1).isNull());
}

QTEST_MAIN(tst_Composition)
#include "tst_composition.moc"
