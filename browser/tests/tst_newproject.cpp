/*
 * Checks what frmProjects::New_Project does: the row and file types it writes, the tree node it
 * selects and the calls it makes to the project editor. The editor is replaced by a FakeEditor
 * that logs its calls in order, except in the last test, which has none. Before each test a
 * catalogue with one project is opened and the window loaded from it; afterwards the window is
 * deleted before the catalogue closes.
 */
#include <QDate>
#include <QTest>

#include "NetProject.h"
#include "ProjectsFixture.h"

namespace {

// Registers itself on construction and withdraws on destruction, so a local variable serves
// exactly one test and leaves no dangling pointer behind. Only one can be in place at a time.
class FakeEditor final : public IProjectEditor {
public:
    FakeEditor() { SetProjectEditor(this); }
    ~FakeEditor() override { SetProjectEditor(nullptr); }
    void ClearRunNow() override {
        runNow = false;
        calls << "ClearRunNow";
    }
    // Records the selected project and the flag as they are at this moment. An entry such as
    // "ShowModeless 2 0" therefore proves that the selection and the clearing both came before the
    // editor was shown.
    void ShowModeless() override {
        calls << QStringLiteral("ShowModeless %1 %2").arg(CurrentProject().ProjectID).arg(runNow);
    }
    // The answer steers New_Project: true means an editor is already up, and no project is made.
    bool RaiseOpen() override {
        calls << "RaiseOpen";
        return open;
    }
    // Starts as true so that a missing ClearRunNow would show as 1 in the log.
    bool runNow = true;
    bool open = false; // an editor is open
    QStringList calls;
};

} // namespace

class tst_NewProject : public QObject, protected CatalogueFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultsRowAndFileTypes();
    void selectionPointsAtTheNewProject();
    void withoutEditorStopsOnceSelected();

private:
    frmProjects* window = nullptr;
};

void tst_NewProject::init() {
    QString error;
    QVERIFY2(openCatalogue(&error), qPrintable(error));
    // Gives the new project a neighbour to sort against and an id above 1.
    AddProject("Existing");
    window = new frmProjects;
    window->Form_Load();
}

void tst_NewProject::cleanup() {
    delete window;
    window = nullptr;
    closeCatalogue();
}

void tst_NewProject::defaultsRowAndFileTypes() {
    FakeEditor editor;
    // Taken before the project is made, so the later "not earlier than" comparison also holds when
    // midnight passes in between.
    const QDate today = QDate::currentDate();
    // The quotation marks check that the title reaches the table unchanged.
    window->New_Project("My \"new\" project");
    QSqlQuery q(Catalogue::Db());
    // The highest id comes first, which picks the new row and not "Existing".
    QVERIFY(q.exec("SELECT ProjectID, Title, Status, WebElapsedTime, NewsElapsedTime, "
                   "SearchElapsedTime, Limit_Files, Limit_HTML, Limit_FileSize, Limit_TotalFiles, "
                   "Limit_Files_Checked, Limit_HTML_Checked, Limit_FileSize_Checked, "
                   "Limit_TotalFiles_Checked, Search_From_Checked, Search_Subject_Checked, "
                   "Search_Article_Checked, StartDate, LastUpdatedDate, StartTime "
                   "FROM Projects ORDER BY ProjectID DESC LIMIT 1"));
    QVERIFY(q.next());
    const int id = q.value(0).toInt();
    QCOMPARE(q.value(1).toString(), QStringLiteral("My \"new\" project"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("New Project"));
    for (int c = 3; c <= 5; ++c) {
        QCOMPARE(q.value(c).toDouble(), 0.0);
    }
    QCOMPARE(q.value(6).toInt(), 1);
    QCOMPARE(q.value(7).toInt(), 1);
    QCOMPARE(q.value(8).toInt(), 500);
    QCOMPARE(q.value(9).toInt(), 1);
    // Entry 0 belongs to column 10. The single 1 is at index 2, so column 12,
    // Limit_FileSize_Checked: the file size limit of 500 starts switched on and the other limits
    // and searches start off.
    const QList<int> switches = {0, 0, 1, 0, 0, 0, 0};
    for (int c = 10; c <= 16; ++c) {
        QCOMPARE(q.value(c).toInt(), switches.at(c - 10));
    }
    // ISO dates put the year first, so comparing them as text orders them by time.
    QVERIFY(q.value(17).toString() >= today.toString(Qt::ISODate));
    QCOMPARE(q.value(17).toString(), q.value(18).toString());
    QVERIFY(QTime::fromString(q.value(19).toString(), "HH:mm:ss").isValid());
    // Counts the project's selected types, all types, and the selected types that exist. A row
    // pointing at a missing type would lower only the third count.
    QVERIFY(q.exec(QString("SELECT (SELECT COUNT(*) FROM SelectedFileTypes WHERE ProjectID = %1), "
                           "(SELECT COUNT(*) FROM FileType), (SELECT COUNT(*) FROM "
                           "SelectedFileTypes s INNER JOIN FileType t ON s.FileTypeID = "
                           "t.FileTypeID WHERE s.ProjectID = %1)")
                       .arg(id)));
    QVERIFY(q.next());
    QVERIFY(q.value(1).toInt() > 40);
    QCOMPARE(q.value(0).toInt(), q.value(1).toInt());
    QCOMPARE(q.value(2).toInt(), q.value(1).toInt());
}

void tst_NewProject::selectionPointsAtTheNewProject() {
    FakeEditor editor;
    // Disabled beforehand, so that finding it enabled shows the new selection was handled.
    host->items.value("MI_Projects_Project_Properties")->setEnabled(false);
    window->New_Project("Beta");
    QTreeWidgetItem* node = window->IDT_Projects->currentItem();
    QVERIFY(node);
    QCOMPARE(node->text(0), QStringLiteral("Beta"));
    QCOMPARE(ChildTexts(window->Nodes().first()), (QStringList{"Beta", "Existing"}));
    const NetProject& s = CurrentProject();
    QVERIFY(s.ProjectID > 1);
    QCOMPARE(s.FolderType, qint32(FolderProject));
    // A project folder has no source, category or news server, and -1 marks such fields.
    QCOMPARE(s.SourceType, qint16(-1));
    QCOMPARE(s.SourceID, -1);
    QCOMPARE(s.CatID, qint16(-1));
    QCOMPARE(s.NewsServerID, -1);
    QCOMPARE(Headings(*window), QStringList{QString()});
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (0 files)"));
    QVERIFY(host->items.value("MI_Projects_Project_Properties")->isEnabled());
    // The editor opens on the new project with run-now cleared.
    QCOMPARE(editor.calls, (QStringList{"RaiseOpen", "ClearRunNow",
                                        QStringLiteral("ShowModeless %1 0").arg(s.ProjectID)}));
    // While that editor is open another new project is not made.
    editor.open = true;
    editor.calls.clear();
    window->New_Project("Delta");
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT COUNT(*) FROM Projects WHERE Title = 'Delta'") && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // The editor is asked before anything is written, so the refusal leaves the table, the tree
    // and the selection as they were.
    QCOMPARE(editor.calls, QStringList{"RaiseOpen"});
    QVERIFY(!FindNode(*window, "Delta"));
    QCOMPARE(window->IDT_Projects->currentItem()->text(0), QStringLiteral("Beta"));
    // The tree built afresh finds the same project.
    window->RebuildProjecttree();
    QCOMPARE(window->IDT_Projects->currentItem()->text(0), QStringLiteral("Beta"));
}

void tst_NewProject::withoutEditorStopsOnceSelected() {
    // With no editor registered, the project is still created and selected; only the editor step
    // falls away.
    window->New_Project("Gamma");
    QCOMPARE(window->IDT_Projects->currentItem()->text(0), QStringLiteral("Gamma"));
    QCOMPARE(CurrentProject().FolderType, qint32(FolderProject));
}

QTEST_MAIN(tst_NewProject)
#include "tst_newproject.moc"
