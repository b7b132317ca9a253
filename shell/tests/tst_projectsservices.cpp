/*
 * Drives the projects window through the main window's menus and checks where each command ends
 * up: in the tree, the built-in browser, the desktop or the catalogue. startWithFixture inserts a
 * small project, activates the main window, which opens the projects window, and rebuilds the tree
 * so the new rows are in it. Commands act on the current tree node and list item, so tests select
 * those first. Pages go to StandInView and outside links to a hook, so nothing is really loaded or
 * launched.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "FT_CATEGORIES.h"
#include "HelpViewer.h"
#include "HtmlView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "NET_BROWSER.h"
#include "NetProject.h"
#include "ProjectsWindowServices.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TempProfile.h"
#include "Wait.h"
#include "WebSearch.h"
#include "WindowServices.h"
#include "frmProjects.h"

namespace {

// Binds the values in order and returns the id of the inserted row, or -1 when the statement
// fails. Ids from one call feed the foreign keys of the next.
qint64 Sql(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(Catalogue::Db());
    q.prepare(sql);
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        return -1;
    }
    return q.lastInsertId().toLongLong();
}

// Matches the whole text of the first column and returns the first hit, or null when there is
// none.
QTreeWidgetItem* FindNode(const frmProjects& w, const QString& text) {
    for (QTreeWidgetItem* node : w.Nodes()) {
        if (node->text(0) == text) {
            return node;
        }
    }
    return nullptr;
}

} // namespace

// The projects window as the main window reaches it.
class tst_ProjectsServices : public QObject, protected MainWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { TimerHook::SetScale(0.01); }
    void init();
    void cleanup();
    void firstActivationAndViewProjectsOpenIt();
    void openItemsReachTheirTargets();
    void menusComeFromTheMainWindow();
    void projectCommandsReachTheWindow();

private:
    // Returns null when start-up fails or no projects window opened, so callers check it before
    // going on.
    frmProjects* startWithFixture();

    // Addresses the hook received instead of the desktop, in the order they came.
    QList<QUrl> desktop;
    int project = 0;
    int site = 0;
    int keyword = 0;
};

void tst_ProjectsServices::init() {
    setUpProfile();
    // loads is static and would otherwise still hold the pages of the previous test.
    StandInView::loads.clear();
    desktop.clear();
    // The factory and the hook are set before createMain, so they are in place for whatever the
    // main window opens.
    SetHtmlViewFactory([](QWidget* parent) { return new StandInView(parent, true); });
    WebSearch::SetOpenUrlHook([this](const QUrl& url) {
        desktop << url;
        return true;
    });
    createMain();
    WebSearch::RegisterWebSearchService();
}

void tst_ProjectsServices::cleanup() {
    // Both child windows are closed before tearDown, while the main window they sit in still
    // exists.
    if (frmProjects* w = frmProjects::Loaded()) {
        w->close();
    }
    if (NET_BROWSER* w = NET_BROWSER::Loaded()) {
        w->close();
    }
    tearDown();
}

frmProjects* tst_ProjectsServices::startWithFixture() {
    int code = -1;
    if (!main->StartUp({}, &code)) {
        return nullptr;
    }
    project = int(Sql("INSERT INTO Projects (Title) VALUES ('Garden')"));
    site = int(
        Sql("INSERT INTO Websites (ProjectID, WebSite) VALUES (?, 'www.flowers.com')", {project}));
    keyword = int(Sql("INSERT INTO Keywords (ProjectID, Keyword) VALUES (?, 'roses')", {project}));
    Sql("INSERT INTO SelectedSearchEngines (ProjectID, SearchEngineID) VALUES (?, 1)", {project});
    // The file name has a space in it, so the tests also cover turning such a path into a URL.
    Sql("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, FileType, FullPathname, "
        "Title, URL) VALUES (?, 1, ?, 'html', '/w/page one.html', 'One', 'http://x/1')",
        {project, site});
    Sql("INSERT INTO SearchEngineResults (ProjectID, QueryID, URL, FileName, Title) "
        "VALUES (?, ?, 'http://result.example/a?b=1', '/s/r1.html', 'R1')",
        {project, keyword});
    main->MDIForm_Activate();
    frmProjects* window = frmProjects::Loaded();
    if (window) {
        // Rebuilt explicitly, so the tree is sure to show the rows inserted above.
        window->RebuildProjecttree();
    }
    return window;
}

void tst_ProjectsServices::firstActivationAndViewProjectsOpenIt() {
    frmProjects* window = startWithFixture();
    QVERIFY(window);
    // Opened by the first activation, inside the child-window area.
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    QVERIFY(sub);
    QVERIFY(main->mdiArea()->subWindowList().contains(sub));
    QCOMPARE(ProjectsWindow(), window);
    QVERIFY(FindNode(*window, "Garden"));

    sub->close();
    // Closing takes effect a little later, hence the retry. From here the old pointer must not be
    // used, and window is fetched again below.
    QTRY_COMPARE(frmProjects::Loaded(), nullptr);
    QCOMPARE(ProjectsWindow(), nullptr);
    main->Item("MI_View_Projects")->trigger();
    window = frmProjects::Loaded();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    // A count of one shows that the closed frame has gone and was not left beside the new one.
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
    // Again: the same window comes to the front.
    main->Item("MI_View_Projects")->trigger();
    QCOMPARE(frmProjects::Loaded(), window);
    QCOMPARE(main->mdiArea()->subWindowList().size(), 1);
}

void tst_ProjectsServices::openItemsReachTheirTargets() {
    frmProjects* window = startWithFixture();
    QVERIFY(window);
    window->IDT_Projects->setCurrentItem(FindNode(*window, "flowers"));
    // The one row put into RetrievedWebFiles for this site.
    QCOMPARE(window->Count(), 1);
    window->IDLV_FilesView->setCurrentItem(window->IDLV_FilesView->topLevelItem(0));

    // The stored page opens in the built-in browser, a child window too.
    main->Item("mnu_web_open")->trigger();
    NET_BROWSER* browser = NET_BROWSER::Loaded();
    QVERIFY(browser);
    QVERIFY(qobject_cast<QMdiSubWindow*>(browser->parentWidget()));
    QCOMPARE(StandInView::loads, QStringList{QUrl::fromLocalFile("/w/page one.html").toString()});
    QCOMPARE(browser->IDL_Address->currentText(),
             QUrl::fromLocalFile("/w/page one.html").toString());
    main->Item("mnu_web_default")->trigger();
    // The same stored file now goes to the desktop, not to the built-in view.
    QCOMPARE(desktop, QList<QUrl>{QUrl::fromLocalFile("/w/page one.html")});

    // Emptied so that the next comparison sees one address, not two.
    desktop.clear();
    window->IDT_Projects->setCurrentItem(FindNode(*window, "Webpages"));
    window->IDLV_FilesView->setCurrentItem(window->IDLV_FilesView->topLevelItem(0));
    main->Item("mnu_search_web")->trigger();
    // For a search result this command sends the original web address, while mnu_search_open below
    // loads the stored file.
    QCOMPARE(desktop, QList<QUrl>{QUrl("http://result.example/a?b=1")});
    main->Item("mnu_search_open")->trigger();
    QCOMPARE(StandInView::loads.last(), QUrl::fromLocalFile("/s/r1.html").toString());

    // View > Browser brings the same window to the front.
    main->Item("MI_View_Browser")->trigger();
    QCOMPARE(NET_BROWSER::Loaded(), browser);
    // Two frames: the projects window and the single browser that both open commands shared.
    QCOMPARE(main->mdiArea()->subWindowList().size(), 2);
}

void tst_ProjectsServices::menusComeFromTheMainWindow() {
    frmProjects* window = startWithFixture();
    QVERIFY(window);
    window->IDT_Projects->setCurrentItem(FindNode(*window, "flowers"));
    QVERIFY(main->Item("MI_Projects_Project_Properties")->isEnabled());
    // The first node of the tree has no properties to show, so both Properties items must be
    // disabled.
    window->IDT_Projects->setCurrentItem(window->Nodes().first());
    QVERIFY(!main->Item("MI_Projects_Project_Properties")->isEnabled());
    QVERIFY(!main->Item("MI_Projects_Mouse_Properties")->isEnabled());

    window->IDT_Projects->setCurrentItem(FindNode(*window, "flowers"));
    // Pressed on the viewport because that is the widget in an item view which receives mouse
    // events. The menu shows up later, hence the retry.
    QTest::mousePress(window->IDLV_FilesView->viewport(), Qt::RightButton, {}, QPoint(4, 4));
    QMenu* web = main->Menu("mnu_web");
    QTRY_VERIFY(web->isVisible());
    QCOMPARE(web->defaultAction(), main->Item("mnu_web_open"));
    // An open popup grabs the mouse, so it is closed before the press on the tree.
    web->close();

    QTest::mousePress(window->IDT_Projects->viewport(), Qt::RightButton, {}, QPoint(4, 4));
    QMenu* mouse = main->Menu("MI_Projects_Mouse_Menu");
    QTRY_VERIFY(mouse->isVisible());
    // The fixture selects no newsgroup, so marking all as read is not offered.
    QVERIFY(!main->Item("MI_Mouse_Menu_All_Rread")->isVisible());
    mouse->close();
}

void tst_ProjectsServices::projectCommandsReachTheWindow() {
    frmProjects* window = startWithFixture();
    QVERIFY(window);
    ScriptedDialogs dialogs;
    dialogs.expectInput("Enter title for project:", "  Orchard  ");
    main->Item("MI_Prokects_New")->trigger();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(window->IDT_Projects->currentItem()->text(0), QStringLiteral("Orchard"));
    QCOMPARE(CurrentProject().FolderType, 5);
    // No editor yet: the pointer the command set is restored.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Kept now, since the project is deleted below and the current one changes with it.
    const int orchard = CurrentProject().ProjectID;

    // Del inside the projects window deletes the selected project.
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    // The key must arrive in the projects window, so the main window, the child window and the
    // tree are made active in turn.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    window->IDT_Projects->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->IDT_Projects);
    // The answer has to be ready before the key press, which brings up the question.
    dialogs.expectMsgBox("Delete entire project \"Orchard\"?", Dialogs::vbYes);
    QTest::keyClick(window->IDT_Projects, Qt::Key_Delete);
    QVERIFY(dialogs.allConsumed());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec(QString("SELECT COUNT(*) FROM Projects WHERE ProjectID = %1").arg(orchard)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // Waits for Timer1 to stop after the deletion before the tree is rebuilt again below.
    QTRY_VERIFY(!window->Timer1->isActive());

    // Mark All Read for the selected newsgroup.
    const int group =
        int(Sql("INSERT INTO NewsGroups (NewsServerID, NewsGroup) VALUES (1, 'alt.x')"));
    // Ties the group to the Garden project; after the rebuild it appears as the node "alt.x".
    Sql("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) VALUES (?, 1, ?)",
        {project, group});
    Sql("INSERT INTO GroupHeaders (NewsGroupID, MessageID, Read) VALUES (?, '<a@b>', 0)", {group});
    window->RebuildProjecttree();
    window->IDT_Projects->setCurrentItem(FindNode(*window, "alt.x"));
    main->Item("MI_Mouse_Menu_All_Rread")->trigger();
    // No WHERE clause is needed: this test inserts one header, unread with 0, and the command must
    // turn it into 1.
    QVERIFY(q.exec("SELECT Read FROM GroupHeaders"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);

    // View > File Type Categories shows the editor modally.
    dialogs.expectDialog(
        [](QDialog* d) { return qobject_cast<FT_CATEGORIES*>(d) ? int(QDialog::Accepted) : -1; });
    main->Item("MI_View_File_Type_Categories")->trigger();
    QVERIFY(dialogs.allConsumed());
}

QTEST_MAIN(tst_ProjectsServices)
#include "tst_projectsservices.moc"
