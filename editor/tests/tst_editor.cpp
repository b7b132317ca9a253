/*
 * Drives the project editor in both its forms, the wizard and the properties dialog, against a
 * catalogue made anew for each test. A test adds project rows, opens the editor, changes widgets
 * on its pages, commits or cancels, and then reads the database to see what was really stored.
 * Closing leaves a deferred delete behind, so settle() comes before the check that no editor is
 * loaded. Expected message boxes are announced to ScriptedDialogs before the action that raises
 * them. Tests that need the projects window create a FakeHost first and delete the window
 * themselves.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "EditorFixture.h"
#include "FilesPage.h"
#include "GeneralPage.h"
#include "KeywordsPage.h"
#include "LimitsPage.h"
#include "MList.h"
#include "NewsgroupsPage.h"
#include "ScriptedDialogs.h"
#include "SearchEnginesPage.h"
#include "WebsitesPage.h"
#include "browser/tests/ProjectsFixture.h"
#include "modProjects.h"

// The help pane shows each line break as one.
QString HelpShown(const PROJ_PROPERTIES* e) {
    return e->idp_picture1->toPlainText();
}
QString HelpText(const PROJ_PROPERTIES* e, int page) {
    // The texts are written with \r\n, while toPlainText() gives a bare \n, so the carriage
    // returns have to go before comparing.
    return QString(e->WizardText().at(page)).remove(QLatin1Char('\r'));
}

class tst_Editor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dialogLayout();
    void wizardWalk();
    void searchWizard();
    void nextWithNoBox();
    void focusPerPage();
    void dialogFocusPerPage();
    void filledOnceNotLater();
    void onlyForAStoredProject();
    void anotherOpeningBringsTheOpenOne();
    void propertiesModal();

    void okSavesGeneralAndLimits();
    void closingUnsaved_data();
    void closingUnsaved();
    void selectionMeanwhileIsNotTheProject();
    void runNowRunsTheEditedProject();
    void runNowSearchSelectsWebpagesView();
    void dialogNeverRuns();
    void secondOpeningMakesNoProject();
    void projectDeletedMeanwhileGetsNoRows_data();
    void projectDeletedMeanwhileGetsNoRows();
    void emptyTitleRefused_data();
    void emptyTitleRefused();

private:
    PROJ_PROPERTIES* open(int id, bool wizard, int type = 0, const QString& tag = {}) {
        return fx->open(id, wizard, type, tag);
    }
    // Finish in the wizard, a click on OK in the dialog.
    static void commit(PROJ_PROPERTIES* e, bool wizard) {
        // Calls the handler directly, so it also works on pages where the Finish button is
        // disabled.
        if (wizard) {
            e->IDB_Finish_Click();
        } else {
            QTest::mouseClick(e->IDB_OK, Qt::LeftButton);
        }
    }
    std::unique_ptr<EditorFixture> fx;
};

// Runs before every test and every data row. A failed check here makes Qt Test skip the test
// itself.
void tst_Editor::init() {
    fx = std::make_unique<EditorFixture>();
    QVERIFY(fx->ok);
}

void tst_Editor::cleanup() {
    // The fixture's destructor also removes an editor that a test left open, as dialogLayout does.
    fx.reset();
}

void tst_Editor::dialogLayout() {
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, false);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), QStringLiteral("Project Properties"));
    // Pages 0 and 8 belong to the wizard alone, so the dialog starts on General, page 1, and shows
    // tabs 1 to 7.
    QCOMPARE(e->SSTab1->currentIndex(), 1);
    QCOMPARE(e->SSTab1->tabText(1), QStringLiteral("General"));
    QVERIFY(!e->SSTab1->isTabVisible(0));
    QVERIFY(!e->SSTab1->isTabVisible(8));
    for (int p = 1; p < 8; ++p) {
        QVERIFY(e->SSTab1->isTabVisible(p));
    }
    QVERIFY(e->SSTab1->tabBar()->isVisible());
    QVERIFY(e->IDF_Properties->isVisible());
    QVERIFY(!e->IDF_Wizard->isVisible());
    QVERIFY(!e->idp_picture1->isVisible());
    QVERIFY(!e->IDP_WizardCaption->isVisible());
    // The hidden pages cannot be made current.
    e->SSTab1->setCurrentIndex(8);
    QCOMPARE(e->SSTab1->currentIndex(), 1);
}

void tst_Editor::wizardWalk() {
    const int id = NewProjectRow("New Project");
    PROJ_PROPERTIES* e = open(id, true);
    QVERIFY(e);
    QCOMPARE(e->SSTab1->currentIndex(), 0);
    QVERIFY(!e->SSTab1->tabBar()->isVisible());
    QVERIFY(!e->IDF_Properties->isVisible());
    QVERIFY(e->IDF_Wizard->isVisible());
    QCOMPARE(HelpShown(e), HelpText(e, 0));
    // On the first page there is no way back and nothing to finish yet; Next is enabled even
    // though no component is ticked.
    QVERIFY(!e->IDB_Previous->isEnabled());
    QVERIFY(!e->IDB_Finish->isEnabled());
    QVERIFY(e->IDB_Next->isEnabled());

    // Component 2, newsgroups: the walk has to follow its list in LoadStepSequence, leaving out 2,
    // 5 and 6.
    e->IDO_Select[2]->setChecked(true);
    QList<int> pages{0};
    while (e->IDB_Next->isEnabled()) {
        QTest::mouseClick(e->IDB_Next, Qt::LeftButton);
        pages << e->SSTab1->currentIndex();
        QCOMPARE(HelpShown(e), HelpText(e, pages.last()));
        // Ends the loop if Next should never become disabled; the expected walk has only six
        // pages.
        QVERIFY(pages.size() < 10);
    }
    QCOMPARE(pages, (QList<int>{0, 1, 3, 4, 7, 8}));
    QVERIFY(e->IDB_Finish->isEnabled());
    // A step back from the last page turns Next on again and Finish off.
    QTest::mouseClick(e->IDB_Previous, Qt::LeftButton);
    QCOMPARE(e->SSTab1->currentIndex(), 7);
    QVERIFY(e->IDB_Next->isEnabled());
    QVERIFY(!e->IDB_Finish->isEnabled());
    // Back to the start, tick websites too: the next walk visits its page.
    while (e->IDB_Previous->isEnabled()) {
        QTest::mouseClick(e->IDB_Previous, Qt::LeftButton);
    }
    QCOMPARE(e->SSTab1->currentIndex(), 0);
    e->IDO_Select[1]->setChecked(true);
    // With components 1 and 2 ticked the moves go 0, 1, 2. With newsgroups alone the second click
    // would have reached page 3.
    QTest::mouseClick(e->IDB_Next, Qt::LeftButton);
    QTest::mouseClick(e->IDB_Next, Qt::LeftButton);
    QCOMPARE(e->SSTab1->currentIndex(), 2);
}

void tst_Editor::searchWizard() {
    const int id = NewProjectRow("Search Project");
    // Type 3 marks only pages 3, 5 and 8, so the wizard opens on page 3 with the search component
    // already ticked.
    PROJ_PROPERTIES* e = open(id, true, 3, "SEARCH");
    QVERIFY(e);
    QCOMPARE(e->SSTab1->currentIndex(), 3);
    QVERIFY(e->IDO_Select[3]->isChecked());
    QCOMPARE(HelpShown(e), HelpText(e, 3));
    // There is no step before page 3, so Previous finds no move and the page stays.
    e->IDB_Previous_Click();
    QCOMPARE(e->SSTab1->currentIndex(), 3);
    e->IDB_Next_Click();
    QCOMPARE(e->SSTab1->currentIndex(), 5);
    e->IDB_Previous_Click();
    QCOMPARE(e->SSTab1->currentIndex(), 3);
    // A move back disables Previous only on page 0, so after returning to page 3 the button is
    // still enabled.
    QVERIFY(e->IDB_Previous->isEnabled());
    // From 3 by way of 5 to 8, the last page, where Finish becomes available.
    e->IDB_Next_Click();
    e->IDB_Next_Click();
    QCOMPARE(e->SSTab1->currentIndex(), 8);
    QVERIFY(e->IDB_Finish->isEnabled());
}

void tst_Editor::nextWithNoBox() {
    const int id = NewProjectRow("New Project");
    PROJ_PROPERTIES* e = open(id, true);
    QVERIFY(e);
    ScriptedDialogs dialogs;
    // With nothing ticked no page is a step, so the user gets this message instead of a move.
    dialogs.expectMsgBox("Please select at least one of the selections.");
    QTest::mouseClick(e->IDB_Next, Qt::LeftButton);
    QVERIFY(dialogs.allConsumed());
    // The mask leaves the icon part of the style, so the buttons of the box do not matter here.
    QCOMPARE(dialogs.lastStyle() & Dialogs::kIconMask, int(Dialogs::vbInformation));
    QCOMPARE(e->SSTab1->currentIndex(), 0);
    QVERIFY(!e->IDB_Previous->isEnabled());
}

void tst_Editor::focusPerPage() {
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, true);
    QVERIFY(e);
    // Without an active window there is no focus widget to compare, so the test waits for the
    // activation first.
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    e->IDO_Select[1]->setChecked(true);
    e->IDO_Select[1]->setFocus();
    e->IDB_Next_Click();
    QCOMPARE(e->SSTab1->currentIndex(), 1);
    // Retried, since the focus may arrive only after further events. The title is selected as
    // well, so typing replaces it.
    QTRY_COMPARE(QApplication::focusWidget(), e->General->IDE_ProjectTitle);
    QTRY_COMPARE(e->General->IDE_ProjectTitle->selectedText(), QStringLiteral("Garden"));
    // Limits leaves the focus where it was.
    e->IDB_Next_Click();
    // With only websites ticked, page 2 is followed directly by page 7.
    e->IDB_Next_Click();
    QCOMPARE(e->SSTab1->currentIndex(), 7);
    // Going back to page 2 and forward again must end on this same box and not on some first field
    // of the page.
    e->Limits->limit(LimitsPage::FileSize).box->setFocus();
    e->IDB_Previous_Click();
    e->IDB_Next_Click();
    QCOMPARE(QApplication::focusWidget(), e->Limits->limit(LimitsPage::FileSize).box);
}

void tst_Editor::dialogFocusPerPage() {
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, false);
    QVERIFY(e);
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    // Page 1 comes last because the dialog opens on it: as the first entry it would cause no page
    // change and so test nothing.
    const QList<QPair<int, QWidget*>> targets{{2, e->Websites->IDE_SiteName},
                                              {3, e->Keywords->IDE_Keyword},
                                              {4, e->Newsgroups->IDL_NewsServers},
                                              {5, e->Engines->tree_SearchEngines},
                                              {1, e->General->IDE_ProjectTitle}};
    for (const auto& [page, widget] : targets) {
        e->SSTab1->setCurrentIndex(page);
        // Compared without a retry, so the focus has to move within the page change itself.
        QCOMPARE(QApplication::focusWidget(), widget);
    }
}

void tst_Editor::filledOnceNotLater() {
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, false);
    QVERIFY(e);
    QCOMPARE(e->General->IDE_ProjectTitle->text(), QStringLiteral("Garden"));
    QCOMPARE(e->General->list_Status->ListCount(), 3);
    e->General->IDE_ProjectTitle->setText("Edited");
    // Changes the row behind the open editor. If the pages were filled again, they would show
    // "Elsewhere" and 77.
    Run("UPDATE Projects SET Title = 'Elsewhere', Limit_Files = 77 WHERE ProjectID = ?", {id});
    // Hiding, showing and a direct call of Form_Activate all repeat the activation that might
    // trigger a second filling.
    e->hide();
    e->show();
    e->Form_Activate();
    QCOMPARE(e->General->IDE_ProjectTitle->text(), QStringLiteral("Edited"));
    // A list filled a second time would show up here as a different count.
    QCOMPARE(e->General->list_Status->ListCount(), 3);
    // The 1 comes from NewProjectRow, not from the later update.
    QCOMPARE(e->Limits->limit(LimitsPage::Files).box->text(), QStringLiteral("1"));
    // The pointer of the loading is back to normal once filled.
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Editor::onlyForAStoredProject() {
    // Staged on purpose, to see below that a refused opening clears it.
    PROJ_PROPERTIES::Staged().Mode = true;
    SelectProject(-1);
    QApplication::setOverrideCursor(Qt::WaitCursor); // as the command sets it
    // With no project selected, no editor is made and the wait cursor set by the command is taken
    // off again.
    QVERIFY(!PROJ_PROPERTIES::ShowModeless());
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QVERIFY(!QApplication::overrideCursor());
    // What was staged does not linger into the next opening.
    QVERIFY(!PROJ_PROPERTIES::Staged().Mode);
    // An id that has no row in the fresh catalogue; the modal route must refuse it without a word.
    SelectProject(9999);
    ScriptedDialogs dialogs; // no dialog may be shown
    PROJ_PROPERTIES::ShowProperties();
    QVERIFY(dialogs.log().isEmpty());
}

void tst_Editor::anotherOpeningBringsTheOpenOne() {
    const int first = NewProjectRow("First");
    const int second = NewProjectRow("Second");
    PROJ_PROPERTIES* e = open(first, true);
    QVERIFY(e);
    // Asks for the second project as a dialog but gets the first editor back, still a wizard and
    // still on its own project.
    QCOMPARE(open(second, false), e);
    QVERIFY(e->Mode());
    QCOMPARE(e->EditedProjectID(), first);
    ScriptedDialogs dialogs;
    // The modal route gives way to the open editor too: the empty log shows that no dialog was
    // run.
    SelectProject(second);
    PROJ_PROPERTIES::ShowProperties();
    QVERIFY(dialogs.log().isEmpty());
    QCOMPARE(PROJ_PROPERTIES::Loaded(), e);
}

void tst_Editor::propertiesModal() {
    const int id = NewProjectRow("Garden");
    SelectProject(id);
    PROJ_PROPERTIES::Staged().Mode = true; // left over: the command opens the dialog all the same
    ScriptedDialogs dialogs;
    bool dialogLayout = false;
    // This callback stands in for the modal loop: it shows the dialog, acts as the user and
    // returns the result. The layout check goes into a flag because QVERIFY returns without a
    // value, which a function returning int does not allow.
    dialogs.expectDialog([&](QDialog* d) {
        auto* e = qobject_cast<PROJ_PROPERTIES*>(d);
        d->show();
        dialogLayout = e && !e->Mode() && e->SSTab1->currentIndex() == 1;
        // Blanks at both ends are dropped on saving, but the two in the middle stay: "  Garden
        // two " becomes "Garden  two".
        e->General->IDE_ProjectTitle->setText("  Garden  two ");
        QTest::mouseClick(e->IDB_OK, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    PROJ_PROPERTIES::ShowProperties();
    QVERIFY(dialogs.allConsumed());
    QVERIFY(dialogLayout);
    EditorFixture::settle();
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("Garden  two"));
    QVERIFY(fx->deleted().isEmpty());
}

void tst_Editor::okSavesGeneralAndLimits() {
    const int id = NewProjectRow("New Project");
    PROJ_PROPERTIES* e = open(id, true);
    QVERIFY(e);
    e->General->IDE_ProjectTitle->setText(" Roses ");
    e->Limits->limit(LimitsPage::Files).check->setChecked(true);
    // One limit gets a new value and is ticked. The file size limit below is only unticked, so its
    // 500 must survive next to a stored 0 for the check.
    e->Limits->limit(LimitsPage::Files).box->setText("40");
    e->Limits->limit(LimitsPage::FileSize).check->setChecked(false);
    e->IDB_Finish_Click();
    EditorFixture::settle();
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    // Finish must keep the project, where closing the wizard unsaved would delete it.
    QVERIFY(fx->deleted().isEmpty());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(Catalogue::Exec(q,
                            "SELECT Title, Limit_Files, Limit_Files_Checked, Limit_FileSize, "
                            "Limit_FileSize_Checked FROM Projects WHERE ProjectID = ?",
                            {id}));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Roses"));
    QCOMPARE(q.value(1).toInt(), 40);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toInt(), 500);
    QCOMPARE(q.value(4).toInt(), 0);
    // Run now was not ticked, so finishing alone starts nothing.
    QVERIFY(fx->runs.isEmpty());
}

void tst_Editor::closingUnsaved_data() {
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<QString>("how");
    // Two forms times three ways of closing give six rows, from "wizard cancel" to "dialog close
    // box".
    for (const bool wizard : {true, false}) {
        for (const char* how : {"cancel", "esc", "close box"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(wizard ? "wizard " : "dialog ") + how))
                << wizard << QString::fromLatin1(how);
        }
    }
}

void tst_Editor::closingUnsaved() {
    QFETCH(bool, wizard);
    QFETCH(QString, how);
    const int id = NewProjectRow("New Project");
    PROJ_PROPERTIES* e = open(id, wizard);
    QVERIFY(e);
    e->General->IDE_ProjectTitle->setText("Changed");
    if (how == "cancel") {
        // Each form has its own Cancel button.
        QTest::mouseClick(wizard ? e->IDB_Cancel2 : e->IDB_Cancel, Qt::LeftButton);
    } else if (how == "esc") {
        // Sent to a field and not to the window, so the key has to find its way from there to the
        // editor.
        QTest::keyClick(e->General->IDE_ProjectTitle, Qt::Key_Escape);
    } else {
        e->close();
    }
    EditorFixture::settle();
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    // A wizard left unsaved takes its new project with it. The dialog edits a project that existed
    // before, so the row stays and only the edit is lost.
    if (wizard) {
        QCOMPARE(fx->deleted(), QList<int>{id});
    } else {
        QVERIFY(fx->deleted().isEmpty());
        QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
                 QStringLiteral("New Project"));
    }
}

void tst_Editor::selectionMeanwhileIsNotTheProject() {
    const int other = NewProjectRow("Other");
    const int id = NewProjectRow("New Project");
    PROJ_PROPERTIES* e = open(id, true);
    QVERIFY(e);
    // Moves the global selection while the wizard is open. The save must go to the project the
    // editor was opened on.
    SelectProject(other);
    e->General->IDE_ProjectTitle->setText("Mine");
    e->IDB_Finish_Click();
    EditorFixture::settle();
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("Mine"));
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {other}).toString(),
             QStringLiteral("Other"));

    // The same for Cancel, where following the selection would delete the wrong project.
    const int third = NewProjectRow("New Project");
    e = open(third, true);
    QVERIFY(e);
    SelectProject(other);
    e->IDB_Cancel2_Click();
    EditorFixture::settle();
    QCOMPARE(fx->deleted(), QList<int>{third});
    QVERIFY(Value("SELECT COUNT(*) FROM Projects WHERE ProjectID = ?", {other}).toInt() == 1);
}

void tst_Editor::runNowRunsTheEditedProject() {
    FakeHost host;
    const int other = NewProjectRow("Other");
    const int id = NewProjectRow("Garden");
    AddWebsite(id, "www.flowers.com");
    // A QPointer becomes null if the window is destroyed earlier, and the delete at the end then
    // does nothing.
    QPointer<frmProjects> projects = frmProjects::ShowInstance();
    QVERIFY(projects);
    PROJ_PROPERTIES* e = open(id, true);
    QVERIFY(e);
    // The user picks another project while the wizard is open.
    QTreeWidgetItem* otherNode = FindNode(*projects, "Other");
    QVERIFY(otherNode);
    // Making the item current does not replace the click, so the handler is called as well; the
    // next check confirms that the selection really moved.
    projects->IDT_Projects->setCurrentItem(otherNode);
    projects->IDT_Projects_NodeClick(otherNode);
    QCOMPARE(CurrentProject().ProjectID, other);
    e->check_runnow->setChecked(true);
    e->IDB_Finish_Click();
    EditorFixture::settle();
    // The fixture records the project selected when the command runs, so this shows that the
    // editor selected its own project before running it.
    QCOMPARE(fx->runs, QList<int>{id});
    QCOMPARE(CurrentProject().ProjectID, id);
    QTreeWidgetItem* node = FindNode(*projects, "Garden");
    QVERIFY(node && node->isExpanded());
    delete projects.data();
}

void tst_Editor::runNowSearchSelectsWebpagesView() {
    FakeHost host;
    const int id = NewProjectRow("Search Project");
    // Two keywords, so that the test can tell which one gets selected.
    AddKeyword(id, "violets");
    AddKeyword(id, "asters");
    AddEngine(id, 1);
    QPointer<frmProjects> projects = frmProjects::ShowInstance();
    QVERIFY(projects);
    PROJ_PROPERTIES* e = open(id, true, 3, "SEARCH");
    QVERIFY(e);
    e->check_runnow->setChecked(true);
    e->IDB_Finish_Click();
    EditorFixture::settle();
    QCOMPARE(fx->runs, QList<int>{id});
    // The casts give both sides the same type, which QCOMPARE requires.
    QCOMPARE(CurrentProject().FolderType, qint32(FolderSearchView));
    QCOMPARE(CurrentProject().SearchEngineView, qint32(SearchViewResultPages));
    QTreeWidgetItem* current = projects->IDT_Projects->currentItem();
    QVERIFY(current);
    QCOMPARE(current->text(0), QStringLiteral("Webpages"));
    // The selected view lies under "asters", although "violets" was added first.
    QCOMPARE(current->parent()->text(0), QStringLiteral("asters"));
    delete projects.data();
}

void tst_Editor::dialogNeverRuns() {
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, false);
    QVERIFY(e);
    // Ticked by code to show that OK in the dialog ignores it; only finishing the wizard runs a
    // project.
    e->check_runnow->setChecked(true);
    QTest::mouseClick(e->IDB_OK, Qt::LeftButton);
    EditorFixture::settle();
    QVERIFY(fx->runs.isEmpty());
    QVERIFY(!PROJ_PROPERTIES::Loaded());
}

namespace {
// The opening commands' way to the editor, as the main window registers it.
class EditorLink final : public IProjectEditor {
public:
    // Registers itself for as long as it lives and withdraws in the destructor, so that no pointer
    // to a dead object stays behind after the test.
    EditorLink() { SetProjectEditor(this); }
    ~EditorLink() override { SetProjectEditor(nullptr); }
    void ClearRunNow() override { PROJ_PROPERTIES::Staged().RunNow = false; }
    void ShowModeless() override { PROJ_PROPERTIES::ShowModeless(); }
    bool RaiseOpen() override { return PROJ_PROPERTIES::RaiseOpen(); }
};
} // namespace

// The wizard button twice, the search button and New Project while an
// editor is open: no project is added, the open editor comes to the front,
// and Cancel leaves nothing behind.
void tst_Editor::secondOpeningMakesNoProject() {
    FakeHost host;
    EditorLink link;
    QPointer<frmProjects> projects = frmProjects::ShowInstance();
    QVERIFY(projects);
    // The later counts are compared with this one, so the test does not depend on what the
    // catalogue already holds.
    const int before = Value("SELECT COUNT(*) FROM Projects").toInt();
    PROJ_PROPERTIES::Staged().Mode = true;
    // Adds the one project of this test and opens the wizard on it through the link.
    projects->New_Project("New Project");
    QPointer<PROJ_PROPERTIES> e = PROJ_PROPERTIES::Loaded();
    QVERIFY(e);
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), before + 1);

    struct Opening {
        bool wizard;
        int type;
        const char* tag;
        const char* title;
    };
    // Each round stages its values before New_Project, as the wizard button, the search button and
    // the plain New Project do.
    for (const Opening& o :
         {Opening{true, 0, "", "New Project"}, Opening{true, 3, "SEARCH", "Search Project"},
          Opening{false, 0, "", "Orchard"}}) {
        PROJ_PROPERTIES::Staged().Mode = o.wizard;
        PROJ_PROPERTIES::Staged().ProjectType = o.type;
        PROJ_PROPERTIES::Staged().Tag = QString::fromLatin1(o.tag);
        QApplication::setOverrideCursor(Qt::WaitCursor); // as the commands set it
        projects->New_Project(QString::fromLatin1(o.title));
        QCOMPARE(PROJ_PROPERTIES::Loaded(), e.data());
        QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), before + 1);
        // Only these two titles can prove that no node was added, since the first opening already
        // made a "New Project".
        QVERIFY(!FindNode(*projects, "Search Project") && !FindNode(*projects, "Orchard"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // What the command staged does not reach the next editor.
        QVERIFY(!PROJ_PROPERTIES::Staged().Mode);
        QCOMPARE(PROJ_PROPERTIES::Staged().ProjectType, 0);
    }
    QVERIFY(e->Mode());
    // Cancels the wizard from the first opening, which removes its project and brings the count
    // back to where it began.
    QTest::mouseClick(e->IDB_Cancel2, Qt::LeftButton);
    EditorFixture::settle();
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), before);
    // Waits for the window's timer to stop, so the tree is not examined ahead of work still
    // pending.
    QTRY_VERIFY(!projects->Timer1->isActive());
    QVERIFY(!FindNode(*projects, "New Project"));
    delete projects.data();
}

void tst_Editor::projectDeletedMeanwhileGetsNoRows_data() {
    QTest::addColumn<bool>("wizard");
    QTest::newRow("dialog OK") << false;
    QTest::newRow("wizard Finish") << true;
}

// A project deleted while its editor is open: the commit says so and writes
// nothing for it.
void tst_Editor::projectDeletedMeanwhileGetsNoRows() {
    QFETCH(bool, wizard);
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, wizard);
    QVERIFY(e);
    // Text typed into the fields but not yet added to a list. A commit that still took it up would
    // leave rows in the tables checked below.
    e->Websites->IDE_SiteName->setText("www.flowers.com");
    e->Files->IDE_Filename->setText("x.zip");
    modProjects::DeleteProject(id);
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects WHERE ProjectID = ?", {id}).toInt(), 0);
    ScriptedDialogs dialogs;
    // Only a part of the message is given here.
    dialogs.expectMsgBox("no longer exists");
    commit(e, wizard);
    EditorFixture::settle();
    QVERIFY(dialogs.allConsumed());
    // Unlike the refusal of an empty title, this one does not keep the editor open.
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    // A table name cannot be bound as a parameter, so it is put into the text, while the id is
    // bound.
    for (const char* table : {"Projects", "Websites", "SelectedFileTypes", "FilesToDownload",
                              "Keywords", "SelectedSearchEngines", "SelectedNewsgroups"}) {
        QCOMPARE(
            Value(QString("SELECT COUNT(*) FROM %1 WHERE ProjectID = ?").arg(table), {id}).toInt(),
            0);
    }
}

void tst_Editor::emptyTitleRefused_data() {
    QTest::addColumn<bool>("wizard");
    QTest::newRow("dialog") << false;
    QTest::newRow("wizard") << true;
}

// OK (or Finish) with an empty title says so and keeps the editor open; the
// stored title stays until one is given.
void tst_Editor::emptyTitleRefused() {
    QFETCH(bool, wizard);
    const int id = NewProjectRow("Garden");
    PROJ_PROPERTIES* e = open(id, wizard);
    QVERIFY(e);
    e->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e));
    // A title of blanks alone counts as empty, in line with the trimming on saving.
    e->General->IDE_ProjectTitle->setText("   ");
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Please enter a title");
    commit(e, wizard);
    EditorFixture::settle();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(PROJ_PROPERTIES::Loaded(), e);
    QVERIFY(!e->ProjectSaved());
    // The refusal also brings up the General page; the wizard was still on page 0 when it was
    // asked to finish.
    QCOMPARE(e->SSTab1->currentIndex(), int(PROJ_PROPERTIES::PageGeneral));
    QTRY_COMPARE(QApplication::focusWidget(), e->General->IDE_ProjectTitle);
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("Garden"));
    // Typed into whatever has the focus, so the user can go on at once. The title stored in the
    // end is free of the three blanks.
    QTest::keyClicks(QApplication::focusWidget(), "Orchard");
    // The wizard now stands on page 1, which is not its last, so Finish is disabled. The second
    // commit still works because it calls the handler.
    if (wizard)
        QVERIFY(!e->IDB_Finish->isEnabled());
    commit(e, wizard);
    EditorFixture::settle();
    QVERIFY(!PROJ_PROPERTIES::Loaded());
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("Orchard"));
}

// Creates the QApplication that widgets need and runs the slots. The .moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_Editor)
#include "tst_editor.moc"
