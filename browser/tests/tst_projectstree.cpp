/*
 * Checks how frmProjects turns catalogue rows into the project tree. Tests fill the tables first
 * and then call open(), because Form_Load reads them; later changes appear through
 * RebuildProjecttree or AddFolder. The window keeps folder records in ProjectTreeItems and drawn
 * nodes beside them, joined by a key, and a record may exist without a node. The selected folder
 * is read through CurrentProject(), which init resets with SelectNothing.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "NetProject.h"
#include "ProjectsFixture.h"

class tst_ProjectsTree : public QObject, protected CatalogueFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyCatalogueShowsRootAlone();
    void queryFoldersNeedAnEngine();
    void nullTitleShowsEmpty();
    void otherCategory();
    void order();
    void websiteNodeText_data();
    void websiteNodeText();
    void foldersWithoutParentGetNoNode();
    void rebuildKeepsExpandedAndSelection();
    void rebuildReturnsViewAsItsQuery();
    void rebuildFallsBackToRoot();
    void twoRequestsGiveOnePopulation();
    void expandButton();

private:
    frmProjects* open();

    // Set by open() and released in cleanup. It stays null until a test opens the window, which
    // delete accepts.
    frmProjects* window = nullptr;
};

void tst_ProjectsTree::init() {
    QString error;
    QVERIFY2(openCatalogue(&error), qPrintable(error));
    SelectNothing();
}

void tst_ProjectsTree::cleanup() {
    delete window;
    window = nullptr;
    closeCatalogue();
}

// Builds the tree from the rows present at this moment, so a test adds its projects and sources
// before calling it.
frmProjects* tst_ProjectsTree::open() {
    window = new frmProjects;
    window->Form_Load();
    return window;
}

void tst_ProjectsTree::emptyCatalogueShowsRootAlone() {
    open();
    QCOMPARE(window->Nodes().size(), 1);
    QTreeWidgetItem* root = window->Nodes().first();
    QCOMPARE(root->text(0), QStringLiteral("Projects"));
    QCOMPARE(root->data(0, frmProjects::KeyRole).toString(), QStringLiteral("Root"));
    QVERIFY(root->isExpanded());
    QCOMPARE(window->ProjectTreeItems().Count(), 1);
    // The arguments are project, source type, source, news server and category, with -1 for a
    // field that does not apply. The root has none of them, so five times -1 finds it.
    QCOMPARE(window->IsFolderPresent(-1, -1, -1, -1, -1), QStringLiteral("Root"));
    // The window registers itself for the recorder while it is loaded.
    QCOMPARE(ProjectsWindow(), window);
    delete window;
    // Cleared so that cleanup does not delete the same window again.
    window = nullptr;
    QCOMPARE(ProjectsWindow(), nullptr);
}

void tst_ProjectsTree::queryFoldersNeedAnEngine() {
    // A query is drawn only if its project has an engine. Two engines still give one "tulips"
    // node, not one for each.
    const int none = AddProject("No engine");
    AddKeyword(none, "lonely");
    const int two = AddProject("Two engines");
    const int kw = AddKeyword(two, "tulips");
    AddEngine(two, 1);
    AddEngine(two, 2);
    open();
    QCOMPARE(ChildTexts(FindNode(*window, "No engine")), QStringList());
    QTreeWidgetItem* project = FindNode(*window, "Two engines");
    QCOMPARE(ChildTexts(project), QStringList{"tulips"});
    QCOMPARE(ChildTexts(project->child(0)), (QStringList{"Summaries", "Webpages"}));
    // The query and its views share the five identity fields; the query is found.
    const QString key = window->IsFolderPresent(two, 3, kw, -1, -1);
    QCOMPARE(window->Node(key), project->child(0));
    // The query is marked as sorted but the project is not, since a project's children stand in
    // groups by source and not in one alphabetical run.
    QVERIFY(project->child(0)->data(0, frmProjects::SortedRole).toBool());
    QVERIFY(!project->data(0, frmProjects::SortedRole).toBool());
    QCOMPARE(project->data(0, frmProjects::TagRole).toString(), QStringLiteral("ZELKPROJECT"));
}

void tst_ProjectsTree::nullTitleShowsEmpty() {
    // A QVariant with a type but no value is bound as SQL NULL. The project must still get its
    // node, with empty text.
    AddProject(QVariant(QMetaType::fromType<QString>()));
    open();
    QCOMPARE(ChildTexts(window->Nodes().first()), QStringList{QString()});
}

void tst_ProjectsTree::otherCategory() {
    const int p = AddProject("P");
    const int site = AddWebsite(p, "www.site.com");
    // A type with no row, a type whose category was removed, and known types.
    Sql("INSERT INTO FileType (FileType, CatID) VALUES ('gone', 999)");
    AddWebFile(p, site, "/d/a.xyz", "xyz");
    AddWebFile(p, site, "/d/b.gone", "gone");
    AddWebFile(p, site, "/d/c.html", "html");
    AddWebFile(p, site, "/d/d.jpg", "jpg");
    // Files of a project that no longer exists make no folder.
    AddWebFile(77, site, "/d/e.txt", "txt");
    open();
    QTreeWidgetItem* siteNode = FindNode(*window, "site");
    QVERIFY(siteNode);
    // Four files give three folders: the xyz file, whose type has no row, and the gone file, whose
    // category 999 does not exist, share "Other".
    QCOMPARE(ChildTexts(siteNode), (QStringList{"Images", "Other", "WebPages"}));
    // Source type 1 is a website, and "Other" is filed under category 0, which must stay distinct
    // from the -1 of a folder without a category.
    const QString other = window->IsFolderPresent(p, 1, site, -1, 0);
    QCOMPARE(window->Node(other)->text(0), QStringLiteral("Other"));
    const CFolderInfo f = window->ProjectTreeItems().Item(other).value<CFolderInfo>();
    QCOMPARE(f.FolderType, qint32(FolderFileCategory));
    QCOMPARE(f.CatID, 0);
    // An absent folder is answered with an empty string.
    QCOMPARE(window->IsFolderPresent(77, 1, site, -1, 6), QString());
}

void tst_ProjectsTree::order() {
    // Rows are added out of alphabetical order and with mixed case, so the expected order cannot
    // come about by insertion alone.
    const int b = AddProject("beta");
    const int a = AddProject("Alpha");
    AddProject("gamma");
    AddWebsite(b, "www.zulu.com");
    AddWebsite(b, "www.alpha.com");
    AddNewsgroup(b, 1, "comp.z");
    AddNewsgroup(b, 1, "alt.a");
    AddKeyword(b, "query b");
    AddKeyword(b, "query a");
    // Without an engine the two queries would get no nodes.
    AddEngine(b, 1);
    AddWebsite(a, "www.only.com");
    open();
    QCOMPARE(ChildTexts(window->Nodes().first()), (QStringList{"Alpha", "beta", "gamma"}));
    // Websites in table order, then newsgroups by name, then queries by text.
    QCOMPARE(ChildTexts(FindNode(*window, "beta")),
             (QStringList{"zulu", "alpha", "alt.a", "comp.z", "query a", "query b"}));
    QCOMPARE(ChildTexts(FindNode(*window, "Alpha")), QStringList{"only"});

    // A project added later takes its alphabetical place.
    CFolderInfo f;
    // The record is made by hand and project 99 has no row in the table: AddFolder draws from the
    // record alone.
    f.FolderType = FolderProject;
    f.Title = "Bravo";
    f.ProjectID = 99;
    f.SourceType = -1;
    f.SourceID = f.NewsServerID = f.CatID = -1;
    window->AddFolder(f);
    // Sorting ignores case. By character code "Bravo" would come before "beta", because capitals
    // rank lower; here it comes after, as e is before r.
    QCOMPARE(ChildTexts(window->Nodes().first()), (QStringList{"Alpha", "beta", "Bravo", "gamma"}));
}

void tst_ProjectsTree::websiteNodeText_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("text");
    QTest::newRow("dotted quad") << "192.168.1.20"
                                 << "192.168.1.20";
    QTest::newRow("dotted quad with path") << "10.0.0.1/docs/index.html"
                                           << "10.0.0.1/docs/index.html";
    QTest::newRow("scheme, three labels, path") << "http://a.b.c/x"
                                                << "b";
    QTest::newRow("two labels") << "a.com"
                                << "a";
    // With no dot there is no label to pick. The node is still made, with empty text.
    QTest::newRow("no dot") << "localhost"
                            << "";
}

void tst_ProjectsTree::websiteNodeText() {
    QFETCH(QString, site);
    QFETCH(QString, text);
    const int p = AddProject("P");
    AddWebsite(p, site);
    open();
    QCOMPARE(ChildTexts(FindNode(*window, "P")), QStringList{text});
}

void tst_ProjectsTree::foldersWithoutParentGetNoNode() {
    open();
    // Neither project 5 nor query 8 exists, so the view has nothing to hang under.
    CFolderInfo view;
    view.FolderType = FolderSearchView;
    view.ProjectID = 5;
    view.SourceType = 3;
    view.SourceID = 8;
    view.NewsServerID = view.CatID = -1;
    view.SearchEngineView = 1;
    view.Title = "Webpages";
    const QString key = window->AddFolder(view);
    QVERIFY(key.startsWith("Key"));
    QCOMPARE(window->Node(key), nullptr);
    // The count of 2 is the root and this record: it is kept and can be found by its fields,
    // although no node was drawn for it.
    QCOMPARE(window->ProjectTreeItems().Count(), 2);
    QCOMPARE(window->IsFolderPresent(5, 3, 8, -1, -1), key);
    // The root keeps its key whatever is drawn.
    CFolderInfo root;
    root.FolderType = FolderRoot;
    QCOMPARE(window->AddFolder(root), QStringLiteral("Root"));
}

void tst_ProjectsTree::rebuildKeepsExpandedAndSelection() {
    const int p = AddProject("P");
    const int q = AddProject("Q");
    const int site = AddWebsite(p, "www.one.com");
    AddWebsite(q, "www.two.com");
    AddWebFile(p, site, "/x/a.html", "html", "A page");
    open();
    // The tree opens fully expanded, so one click collapses it. Only the path down to "one" is
    // then opened, and Q stays closed as the counter-example.
    window->IDB_Expand_Click(); // everything collapsed
    FindNode(*window, "Projects")->setExpanded(true);
    FindNode(*window, "P")->setExpanded(true);
    FindNode(*window, "one")->setExpanded(true);
    Select(*window, FindNode(*window, "WebPages"));
    QCOMPARE(CurrentProject().CatID, qint16(1));

    window->RebuildProjecttree();
    // Nodes are looked up again after each rebuild, since pointers taken before it refer to items
    // that are gone.
    QVERIFY(FindNode(*window, "P")->isExpanded());
    QVERIFY(FindNode(*window, "one")->isExpanded());
    QVERIFY(!FindNode(*window, "Q")->isExpanded());
    QCOMPARE(window->IDT_Projects->currentItem(), FindNode(*window, "WebPages"));
    // The file list is filled again for the restored selection, not just the node highlighted.
    QCOMPARE(ListKeys(*window), QStringList{"/x/a.html"});

    // A collapsed root comes back expanded.
    FindNode(*window, "Projects")->setExpanded(false);
    window->RebuildProjecttree();
    QVERIFY(FindNode(*window, "Projects")->isExpanded());
}

void tst_ProjectsTree::rebuildReturnsViewAsItsQuery() {
    const int p = AddProject("P");
    AddKeyword(p, "roses");
    AddEngine(p, 1);
    open();
    Select(*window, FindNode(*window, "Summaries"));
    QCOMPARE(CurrentProject().FolderType, qint32(FolderSearchView));
    // The selection is found again by its five identity fields, which a view shares with its
    // query. "Summaries" therefore comes back as "roses", and SearchEngineView drops to 0.
    window->RebuildProjecttree();
    QCOMPARE(window->IDT_Projects->currentItem(), FindNode(*window, "roses"));
    QCOMPARE(CurrentProject().FolderType, qint32(FolderSearchQuery));
    QCOMPARE(CurrentProject().SearchEngineView, 0);
}

void tst_ProjectsTree::rebuildFallsBackToRoot() {
    const int p = AddProject("Doomed");
    open();
    Select(*window, FindNode(*window, "Doomed"));
    QCOMPARE(CurrentProject().ProjectID, p);
    // Enabled by hand so that the check at the end can tell whether selecting the root switched it
    // off.
    host->items.value("MI_Projects_Project_Properties")->setEnabled(true);
    // Removed directly in the table, so the window learns of it only when it rebuilds.
    Sql("DELETE FROM Projects WHERE ProjectID = ?", {p});
    window->RebuildProjecttree();
    QCOMPARE(window->IDT_Projects->currentItem(), window->Nodes().first());
    // The root went to the node-click handling.
    QVERIFY(!host->items.value("MI_Projects_Project_Properties")->isEnabled());
}

void tst_ProjectsTree::twoRequestsGiveOnePopulation() {
    AddProject("P");
    open();
    // Clearing a QTreeWidget resets its model, so the number of resets tells how often the tree
    // was filled.
    QSignalSpy resets(window->IDT_Projects->model(), &QAbstractItemModel::modelReset);
    window->RequestRebuild();
    window->RequestRebuild();
    // A request only starts the timer. The second one arrives while it is running and is merged
    // into the same rebuild.
    QVERIFY(window->Timer1->isActive());
    QTRY_VERIFY(!window->Timer1->isActive());
    // Leaves time for a further rebuild to show itself before the count is read.
    QTest::qWait(20);
    QCOMPARE(resets.count(), 1);
}

void tst_ProjectsTree::expandButton() {
    const int p = AddProject("P");
    AddWebsite(p, "www.one.com");
    open();
    QCOMPARE(window->IDB_Expand->text(), QStringLiteral(">"));
    for (QTreeWidgetItem* node : window->Nodes()) {
        // Childless nodes are exempt, as they have nothing to expand.
        QVERIFY(node->isExpanded() || node->childCount() == 0);
    }
    // The picture follows the state of the node: zlkSelected when expanded, zlkNormal when
    // collapsed. The button's text changes likewise, ">" for an open tree and "v" for a closed
    // one.
    QCOMPARE(FindNode(*window, "P")->data(0, frmProjects::ImageRole).toString(),
             QStringLiteral("zlkSelected"));
    window->IDB_Expand->click();
    QCOMPARE(window->IDB_Expand->text(), QStringLiteral("v"));
    for (QTreeWidgetItem* node : window->Nodes()) {
        QVERIFY(!node->isExpanded());
    }
    QCOMPARE(FindNode(*window, "Projects")->data(0, frmProjects::ImageRole).toString(),
             QStringLiteral("zlkNormal"));
    window->IDB_Expand->click();
    QCOMPARE(window->IDB_Expand->text(), QStringLiteral(">"));
    QVERIFY(FindNode(*window, "Projects")->isExpanded());
    QVERIFY(FindNode(*window, "P")->isExpanded());
}

QTEST_MAIN(tst_ProjectsTree)
#include "tst_projectstree.moc"
