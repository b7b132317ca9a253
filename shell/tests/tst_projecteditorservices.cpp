/*
 * Opens the project editor, PROJ_PROPERTIES, by the routes the main window offers: the wizard
 * command, New Project, the search button and Properties. Each route is told apart by Mode(), the
 * tab shown and whether the dialog is modal, and its effect is checked in the Projects table. The
 * editor may appear a little after its command, so tests fetch it through editor(), which waits.
 * After it closes, the deferred delete is delivered by hand, and ids are read beforehand because
 * the editor is gone by then.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "AppState.h"
#include "BrowserHost.h"
#include "Catalogue.h"
#include "GeneralPage.h"
#include "HelpViewer.h"
#include "HtmlView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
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

namespace {

// Gives the first column of the first row. A failed query and an empty result both give an invalid
// QVariant, which reads as 0 or as an empty string.
QVariant Value(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(Catalogue::Db());
    if (!Catalogue::Exec(q, sql, values) || !q.next()) {
        return {};
    }
    return q.value(0);
}

} // namespace

// The project editor as the main window's commands open it.
class tst_ProjectEditorServices : public QObject, protected MainWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { TimerHook::SetScale(0.01); }
    void init();
    void cleanup();
    void wizardCommandOpensTheWizardOnANewProject();
    void newProjectCommandOpensTheDialogModeless();
    void searchButtonOpensTheSearchWizard();
    void propertiesOpensTheSelectedProjectModally();
    void openingCommandsWhileAnEditorIsOpenMakeNoProject();

private:
    bool start();
    // Waits up to five seconds. The result of the wait is ignored because a timeout shows up as
    // the null pointer returned, which callers must check.
    static PROJ_PROPERTIES* editor() {
        (void)QTest::qWaitFor([] { return PROJ_PROPERTIES::Loaded() != nullptr; }, 5000);
        return PROJ_PROPERTIES::Loaded();
    }
};

void tst_ProjectEditorServices::init() {
    setUpProfile();
    createMain();
    WebSearch::RegisterWebSearchService();
    RegisterProjectEditorServices();
}

void tst_ProjectEditorServices::cleanup() {
    // Deleting null does nothing, so this also suits tests that closed their editor. It goes
    // first, while the projects window and the main window still exist.
    delete PROJ_PROPERTIES::Loaded();
    if (frmProjects* w = frmProjects::Loaded()) {
        w->close();
    }
    tearDown();
}

bool tst_ProjectEditorServices::start() {
    // The projects window must be there as well, since tests look through its nodes.
    return startUp() && frmProjects::Loaded() != nullptr;
}

void tst_ProjectEditorServices::wizardCommandOpensTheWizardOnANewProject() {
    QVERIFY(start());
    main->Item("MI_Prokects_Wizard")->trigger();
    PROJ_PROPERTIES* e = editor();
    QVERIFY(e);
    // The wizard is recognised by Mode() being true and by tab 0; the plain dialog from New
    // Project has Mode() false and opens on tab 1.
    QVERIFY(e->Mode());
    QVERIFY(!e->isModal());
    QCOMPARE(e->SSTab1->currentIndex(), 0);
    const int id = e->EditedProjectID();
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("New Project"));
    QCOMPARE(e->General->IDE_ProjectTitle->text(), QStringLiteral("New Project"));
    // Waits until the override cursor has been taken off before the wizard is cancelled.
    QTRY_VERIFY(!QApplication::overrideCursor());
    // Cancel removes the project; its node goes with the next rebuild.
    e->IDB_Cancel2_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects WHERE ProjectID = ?", {id}).toInt(), 0);
    // The whole lambda runs again at each retry, so it sees the fresh nodes once the tree has been
    // rebuilt.
    QTRY_VERIFY(![&] {
        for (QTreeWidgetItem* node : frmProjects::Loaded()->Nodes()) {
            if (node->text(0) == QLatin1String("New Project")) {
                return true;
            }
        }
        return false;
    }());
}

void tst_ProjectEditorServices::newProjectCommandOpensTheDialogModeless() {
    QVERIFY(start());
    ScriptedDialogs dialogs;
    // The blanks around the title are there on purpose: the editor must show "Tulips" without
    // them.
    dialogs.expectInput("Enter title for project:", "  Tulips  ");
    main->Item("MI_Prokects_New")->trigger();
    QVERIFY(dialogs.allConsumed());
    PROJ_PROPERTIES* e = editor();
    QVERIFY(e);
    QVERIFY(!e->Mode());
    QVERIFY(!e->isModal());
    QCOMPARE(e->SSTab1->currentIndex(), 1);
    QCOMPARE(e->General->IDE_ProjectTitle->text(), QStringLiteral("Tulips"));
    QTRY_VERIFY(!QApplication::overrideCursor());
    // Taken now, as OK destroys the editor and the table is queried afterwards.
    const int id = e->EditedProjectID();
    e->General->IDE_ProjectTitle->setText("Tulips and more");
    QTest::mouseClick(e->IDB_OK, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("Tulips and more"));
    // Unlike the removed node in the wizard test, the new title is expected in the tree at once,
    // without a retry.
    bool shown = false;
    for (QTreeWidgetItem* node : frmProjects::Loaded()->Nodes()) {
        shown = shown || node->text(0) == QLatin1String("Tulips and more");
    }
    QVERIFY(shown);
}

void tst_ProjectEditorServices::searchButtonOpensTheSearchWizard() {
    QVERIFY(start());
    WindowServices::Services().webSearch->button_search_Click();
    PROJ_PROPERTIES* e = editor();
    QVERIFY(e);
    QVERIFY(e->Mode());
    // The search button presets the wizard: project type 3 with its option checked, tab 3, the
    // SEARCH tag, and running now switched off.
    QCOMPARE(e->ProjectType(), 3);
    QCOMPARE(e->Tag(), QStringLiteral("SEARCH"));
    QCOMPARE(e->SSTab1->currentIndex(), 3);
    QVERIFY(e->IDO_Select[3]->isChecked());
    QVERIFY(!e->check_runnow->isChecked());
    e->IDB_Cancel2_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next wizard is a general one again.
    main->Item("MI_Prokects_Wizard")->trigger();
    e = editor();
    QVERIFY(e);
    // Type, tag and tab are back at their starting values, so the search presets did not leak into
    // the next editor.
    QCOMPARE(e->ProjectType(), 0);
    QVERIFY(e->Tag().isEmpty());
    QCOMPARE(e->SSTab1->currentIndex(), 0);
}

void tst_ProjectEditorServices::propertiesOpensTheSelectedProjectModally() {
    QVERIFY(start());
    ScriptedDialogs dialogs;
    dialogs.expectInput("Enter title for project:", "Garden");
    main->Item("MI_Prokects_New")->trigger();
    PROJ_PROPERTIES* e = editor();
    QVERIFY(e);
    const int id = e->EditedProjectID();
    // This Cancel keeps the project that New Project made, whereas IDB_Cancel2_Click in the wizard
    // removes it. The count of 1 below confirms it.
    e->IDB_Cancel_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects WHERE ProjectID = ?", {id}).toInt(), 1);
    // Properties works on the current project, so this must hold before the command is triggered.
    QCOMPARE(CurrentProject().ProjectID, id);
    bool modalDialog = false;
    dialogs.expectDialog([&](QDialog* d) {
        auto* p = qobject_cast<PROJ_PROPERTIES*>(d);
        // The outcome is kept in a flag and checked after the command returns, as QVERIFY cannot
        // return from a lambda that yields an int.
        modalDialog = p && !p->Mode() && p->EditedProjectID() == id;
        p->show();
        p->IDB_Cancel_Click();
        return int(QDialog::Rejected);
    });
    main->Item("MI_Projects_Project_Properties")->trigger();
    QVERIFY(dialogs.allConsumed());
    QVERIFY(modalDialog);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!PROJ_PROPERTIES::Loaded());
}

// The wizard command twice, the search button and New Project while a wizard
// is open: no project is made, nothing is asked, the open wizard stays; its
// Cancel leaves no project.
void tst_ProjectEditorServices::openingCommandsWhileAnEditorIsOpenMakeNoProject() {
    QVERIFY(start());
    // Counts are compared with this starting value, so projects already in the catalogue do not
    // matter.
    const int before = Value("SELECT COUNT(*) FROM Projects").toInt();
    main->Item("MI_Prokects_Wizard")->trigger();
    // A QPointer turns null if the wizard is destroyed, so a replaced editor cannot pass for the
    // first one.
    QPointer<PROJ_PROPERTIES> e = editor();
    QVERIFY(e);
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), before + 1);
    ScriptedDialogs dialogs; // New Project asks for no title
    main->Item("MI_Prokects_Wizard")->trigger();
    WindowServices::Services().webSearch->button_search_Click();
    main->Item("MI_Prokects_New")->trigger();
    // Lets anything the three commands may have queued happen before the checks.
    QCoreApplication::processEvents();
    QVERIFY(dialogs.log().isEmpty());
    // The same wizard is still the loaded one, and just the one project it made on opening has
    // been added.
    QCOMPARE(PROJ_PROPERTIES::Loaded(), e.data());
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), before + 1);
    QTRY_VERIFY(!QApplication::overrideCursor());
    QVERIFY(e->Mode());
    QCOMPARE(e->ProjectType(), 0);
    e->IDB_Cancel2_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Back to the starting count: cancelling removed the wizard's project and the refused commands
    // left none behind.
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), before);
}

QTEST_MAIN(tst_ProjectEditorServices)
#include "tst_projecteditorservices.moc"
