/*
 * Tests the Delete command, project removal and read marks against a real catalogue and real files
 * in a temporary profile. init() builds one project with a website, two queries and a newsgroup; a
 * test adds its own rows, opens the window, selects a node, and then puts the focus on the tree or
 * the list. DeleteSelection() takes its target from that focus and from the state in
 * CurrentProject(), so the order of select and focus matters. ScriptedDialogs answers the
 * questions, and the results are checked in the tables, on disk and in the window.
 */
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include "AppFolder.h"
#include "CatalogueRows.h"
#include "Dialogs.h"
#include "NetProject.h"
#include "ProjectsFixture.h"
#include "ScriptedDialogs.h"
#include "modProjects.h"

using CatalogueRows::Count;

namespace {

// Creates missing parent folders and replaces an existing file. The path is returned even if
// opening failed, so that a call can stand directly among the values of a statement.
QString Write(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
    }
    return path;
}

const int kYes = Dialogs::vbYes;
const int kNo = Dialogs::vbNo;

} // namespace

// The Delete command through the projects window, the project removal and
// the read marks.
class tst_Delete : public QObject, protected CatalogueFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void guards_data();
    void guards();
    void questions_data();
    void questions();
    void noDeletesNothing();
    void wholeWebsite();
    void websiteSharedOrEmptyLabelKeepsFolder_data();
    void websiteSharedOrEmptyLabelKeepsFolder();
    void queryTakesItsResultsOnly();
    void listWalks_data();
    void listWalks();
    void summaryTakesItsPageAndRow();
    void unsafeRowsDeleteNothing_data();
    void unsafeRowsDeleteNothing();
    void articlesThroughTheList();
    void deleteProjectLeavesNothing();
    void newsgroupKeepsOtherProjectsArticles();
    void marks();
    void dragSelectsWhatDeleteTakes_data();
    void dragSelectsWhatDeleteTakes();

private:
    void open();
    void focusTree();
    void focusList();
    void select(const QString& text);

    // Becomes null by itself when the window is destroyed, so cleanup() can delete it without
    // knowing whether the test opened one.
    QPointer<frmProjects> window;
    QString site; // the flowers folder
    int project = 0;
    // The project's website row; tests that add another website keep its id in a local variable.
    int siteId0 = 0;
    int keyword = 0;
    int other = 0; // a second query of the project
    int group = 0;
};

// Leaves 4 catalogued pages, 2 queries with 2 results each, and 3 articles, 2 of them with an
// attachment. The counts in the tests below start from these numbers.
void tst_Delete::init() {
    QString error;
    QVERIFY2(openCatalogue(&error), qPrintable(error));
    // ErrOn and the current project are shared by the whole program, so values left by an earlier
    // test are reset before anything is built.
    ErrOn = false;
    SelectNothing();

    project = AddProject("Garden");
    siteId0 = AddWebsite(project, "www.flowers.com");
    // Filled in so that wholeWebsite() can see the deletion set them back to NULL.
    Sql("UPDATE Websites SET LastupdatedDate = '2026-01-01', LastupdatedTime = '10:00:00'");
    site = AppFolder() + "/WebPages/flowers";
    for (const char* name : {"a.html", "b.html", "c.html", "d.html"}) {
        const QString path = Write(site + "/" + name);
        AddWebFile(project, siteId0, path, "html", QString::fromLatin1(name));
    }
    // On disk but without a catalogue row. Whether it survives tells a removal of the whole folder
    // from a removal of the listed files.
    Write(site + "/uncatalogued.txt");
    keyword = AddKeyword(project, "roses");
    other = AddKeyword(project, "tulips");
    AddEngine(project, 1);
    // Each result gets a page and a summary whose names differ by an "s": for query 1 and result 2
    // they are "1-2.html" and "1-2s.html".
    for (int q : {keyword, other}) {
        for (int i = 1; i <= 2; ++i) {
            const QString page =
                Write(AppFolder() + QString("/SearchResults/%1-%2.html").arg(q).arg(i));
            const QString summary =
                Write(AppFolder() + QString("/SearchResults/%1-%2s.html").arg(q).arg(i));
            const int id = int(Sql("INSERT INTO SearchEngineResults (ProjectID, QueryID, URL, "
                                   "FileName, SummaryFileName, Title) VALUES (?, ?, 'http://r/', "
                                   "?, ?, ?)",
                                   {project, q, page, summary, QString("R%1").arg(i)}));
            // The column named like the table holds the id of the result row, so these rows hang
            // on both a result and a query.
            Sql("INSERT INTO SearchEnginesFound (SearchEnginesFound, SearchEngineID, QueryID) "
                "VALUES (?, 1, ?)",
                {id, q});
        }
    }
    group = AddNewsgroup(project, 2, "rec.gardens");
    for (int i = 1; i <= 3; ++i) {
        const QString article = Write(AppFolder() + QString("/Usenet/art%1.txt").arg(i));
        // Article 2 has no attachment and stores a null name, so deleting has to cope with a
        // missing file name.
        const QString attachment =
            i == 2 ? QString()
                   : Write(AppFolder() + QString("/Usenet/Attachments/att%1.jpg").arg(i));
        Sql("INSERT INTO Articles (\"Index\", NewsGroupID, NewsServerID, ArticleFileName, "
            "AttachmentFileName) VALUES (?, ?, 2, ?, ?)",
            {i, group, article, attachment});
        Sql("INSERT INTO GroupHeaders (NewsGroupID, MessageID, Subject) VALUES (?, ?, ?)",
            {group, QString("<m%1@x>").arg(i), QString("Subject %1").arg(i)});
        // This row ties an article to a project. Articles itself names only the group and the
        // server, so two projects can share one article.
        Sql("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, MessageID, "
            "ArticleIndex) VALUES (?, 2, ?, ?, ?)",
            {project, group, QString("<m%1@x>").arg(i), i});
    }
}

// The window goes before the catalogue and the host it uses are closed.
void tst_Delete::cleanup() {
    delete window.data();
    ErrOn = false;
    closeCatalogue();
}

// Called after a test has added its rows, so that the tree is built with them. The wait matters
// because DeleteSelection() does nothing while another window is active.
void tst_Delete::open() {
    window = new frmProjects;
    window->resize(800, 500);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Makes DeleteSelection() work on the selected node; focusList() makes it work on the selected
// rows. Focus arrives through the event loop, hence the polling compare.
void tst_Delete::focusTree() {
    window->IDT_Projects->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->IDT_Projects);
}

void tst_Delete::focusList() {
    window->IDLV_FilesView->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window->IDLV_FilesView);
}

// Takes the first node with this text. Where a text occurs more than once, as with the views under
// each query, that is the one under the first query.
void tst_Delete::select(const QString& text) {
    QTreeWidgetItem* node = FindNode(*window, text);
    QVERIFY2(node, qPrintable(text));
    Select(*window, node);
}

void tst_Delete::guards_data() {
    QTest::addColumn<QString>("guard");
    QTest::newRow("other active window") << "window";
    QTest::newRow("other focused control") << "control";
    QTest::newRow("root selected") << "root";
    QTest::newRow("negative website ids") << "website";
    QTest::newRow("project folder with a source") << "project";
}

// Each row breaks one condition of the command and leaves the others met, then checks that no
// question came up and no row went away.
void tst_Delete::guards() {
    QFETCH(QString, guard);
    open();
    select(guard == "project" ? "Garden" : "flowers");
    std::unique_ptr<QLineEdit> elsewhere;
    if (guard == "window") {
        // The tree gets the focus first, so that the other active window is the only thing wrong.
        focusTree();
        elsewhere = std::make_unique<QLineEdit>();
        elsewhere->show();
        elsewhere->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(elsewhere.get()));
    } else if (guard == "control") {
        window->setFocus();
    } else if (guard == "root") {
        Select(*window, window->Nodes().first());
        focusTree();
    } else if (guard == "website") {
        // Changed behind the window's back after the selection: the node is still a website, but
        // the shared state carries an id that no website has.
        CurrentProject().SourceID = -5;
        focusTree();
    } else {
        // A project node has no source, so a source type beside it is a contradiction the command
        // must refuse.
        CurrentProject().SourceType = 1;
        focusTree();
    }
    ScriptedDialogs dialogs; // any question fails the test
    modProjects::DeleteSelection();
    QVERIFY(dialogs.log().isEmpty());
    // A wait cursor set before the guard and not taken back would show up here.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM Projects"), 1);
}

// The same node can lead to different questions: with the focus on the tree the whole node is
// meant, with the focus on the list only the chosen rows. A view such as "Summaries" asks about
// its query when the tree has the focus.
void tst_Delete::questions_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("onTree");
    QTest::addColumn<QString>("question");
    QTest::newRow("website") << "flowers" << true << "Delete all files for website \"flowers\"?";
    QTest::newRow("newsgroup") << "rec.gardens" << true
                               << "Delete all articles for the newsgroup \"rec.gardens\"?";
    QTest::newRow("query") << "roses" << true << "Delete all files for Web Search \"roses\"?";
    QTest::newRow("category") << "WebPages" << true << modProjects::WebFilesWarning();
    QTest::newRow("project") << "Garden" << true << "Delete entire project \"Garden\"?";
    QTest::newRow("view") << "Summaries" << true << "Delete all files for Web Search \"roses\"?";
    QTest::newRow("list, website") << "flowers" << false << modProjects::WebFilesWarning();
    QTest::newRow("list, newsgroup") << "rec.gardens" << false << "Delete selected articles?";
    QTest::newRow("list, view") << "Webpages" << false << "Delete Selected pages?";
}

void tst_Delete::questions() {
    QFETCH(QString, node);
    QFETCH(bool, onTree);
    QFETCH(QString, question);
    open();
    select(node);
    // select() comes first because choosing a node fills the list and sets the shared state; the
    // focus then decides which question is asked.
    onTree ? focusTree() : focusList();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox(question, kNo);
    modProjects::DeleteSelection();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(dialogs.messages(), QStringList{question});
    // The second button, No, is the default, so pressing Enter by habit deletes nothing.
    QCOMPARE(dialogs.lastStyle(),
             Dialogs::vbYesNo | Dialogs::vbQuestion | Dialogs::vbDefaultButton2);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The table takes the warning from the same function that the command uses, so a change of its
    // text would go unnoticed there. This line pins its ending.
    QVERIFY(modProjects::WebFilesWarning().contains("properly.\n\n Delete selected files?"));
}

void tst_Delete::noDeletesNothing() {
    open();
    // A website, a project and a query take different paths through the command, and each must
    // stop at No. The list is tried after the loop.
    for (const QString& node : {QString("flowers"), QString("Garden"), QString("roses")}) {
        select(node);
        focusTree();
        ScriptedDialogs dialogs;
        dialogs.allowAnyMsgBox(kNo);
        modProjects::DeleteSelection();
    }
    select("flowers");
    window->IDLV_FilesView->selectAll();
    focusList();
    ScriptedDialogs dialogs;
    dialogs.allowAnyMsgBox(kNo);
    modProjects::DeleteSelection();
    QCOMPARE(window->Count(), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEngineResults"), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM Projects"), 1);
    QVERIFY(QFile::exists(site + "/a.html"));
}

void tst_Delete::wholeWebsite() {
    open();
    select("flowers");
    focusTree();
    ScriptedDialogs dialogs;
    // Part of the question is enough to match; the full wording is covered by questions().
    dialogs.expectMsgBox("Delete all files for website", kYes);
    modProjects::DeleteSelection();
    QCOMPARE(window->Count(), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
    // The folder goes as a whole, together with uncatalogued.txt, because no other website uses
    // it. Its parent must stay.
    QVERIFY(!QDir(site).exists());
    QVERIFY(QDir(AppFolder() + "/WebPages").exists());
    QCOMPARE(Count("SELECT COUNT(*) FROM Websites WHERE LastupdatedDate IS NULL AND "
                   "LastupdatedTime IS NULL"),
             1);
    // The file count in the caption is corrected at once, but the tree is refreshed later by this
    // timer. The children can only be checked after it has stopped.
    QVERIFY(window->Timer1->isActive());
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (0 files)"));
    QTRY_VERIFY(!window->Timer1->isActive());
    QCOMPARE(ChildTexts(FindNode(*window, "flowers")), QStringList());
}

void tst_Delete::websiteSharedOrEmptyLabelKeepsFolder_data() {
    QTest::addColumn<QString>("case_");
    QTest::newRow("shared with another project") << "shared";
    QTest::newRow("no site label") << "empty";
}

// Two cases in which the site's folder is not its own. With a shared label another project still
// needs it; with no label the folder would be WebPages itself, and removing it would take the
// other sites along. In both, only the listed files may go.
void tst_Delete::websiteSharedOrEmptyLabelKeepsFolder() {
    QFETCH(QString, case_);
    QString folder = site;
    int siteId = siteId0;
    QString node = "flowers";
    if (case_ == "shared") {
        const int p2 = AddProject("Other");
        AddWebsite(p2, "http://flowers.com/"); // the same site label
        // A file both websites catalogue stays for the other one.
        AddWebFile(p2, int(Sql("SELECT MAX(WebSiteID) FROM Websites")), site + "/a.html", "html");
        // Folders the deletion empties go; one that keeps a file stays.
        AddWebFile(project, siteId0, Write(site + "/docs/deep/e.html"), "html", "e");
        AddWebFile(project, siteId0, Write(site + "/kept/f.html"), "html", "f");
        Write(site + "/kept/uncatalogued.txt");
    } else {
        // "localhost" yields an empty site label, so its files lie directly in WebPages and its
        // node has no text.
        siteId = AddWebsite(project, "localhost");
        folder = AppFolder() + "/WebPages";
        AddWebFile(project, siteId, Write(folder + "/top.html"), "html", "Top");
        node = "";
    }
    open();
    // The node is found by type and website id, because "flowers" appears under both projects and
    // an empty text identifies nothing.
    QTreeWidgetItem* n = nullptr;
    for (QTreeWidgetItem* candidate : window->Nodes()) {
        const CFolderInfo f = window->ProjectTreeItems()
                                  .Item(candidate->data(0, frmProjects::KeyRole).toString())
                                  .value<CFolderInfo>();
        if (f.FolderType == FolderWebsite && f.SourceID == siteId) {
            n = candidate;
        }
    }
    QVERIFY(n);
    Select(*window, n);
    focusTree();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete all files for website \"" + node + "\"?", kYes);
    modProjects::DeleteSelection();
    QVERIFY(dialogs.allConsumed());
    if (case_ == "shared") {
        QVERIFY(QDir(site).exists());
        QVERIFY(QFile::exists(site + "/uncatalogued.txt"));
        QVERIFY(QFile::exists(site + "/a.html")); // the other website lists it
        QVERIFY(!QFile::exists(site + "/b.html"));
        // Of 7 rows, 6 belong to the deleted website: the 4 from init() and the 2 added here. The
        // row of the other project remains.
        QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 1);
        // Deleting e.html empties "deep" and then "docs", so both folders go; "kept" still holds a
        // file without a row and stays.
        QVERIFY(!QDir(site + "/docs").exists());
        QVERIFY(!QFile::exists(site + "/kept/f.html"));
        QVERIFY(QFile::exists(site + "/kept/uncatalogued.txt"));
    } else {
        QVERIFY(QDir(AppFolder() + "/WebPages").exists());
        QVERIFY(QFile::exists(site + "/a.html"));
        QVERIFY(!QFile::exists(folder + "/top.html"));
        // 4 pages of flowers and 1 of localhost make 5 rows, and only the last one is deleted.
        QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 4);
    }
}

// Both queries have results from the same engine, so a deletion that matched on project or engine
// instead of the query would also hit the second query's rows and files.
void tst_Delete::queryTakesItsResultsOnly() {
    open();
    select("roses");
    focusTree();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete all files for Web Search \"roses\"?", kYes);
    modProjects::DeleteSelection();
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEngineResults WHERE QueryID = ?", {keyword}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEnginesFound WHERE QueryID = ?", {keyword}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEngineResults WHERE QueryID = ?", {other}), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEnginesFound WHERE QueryID = ?", {other}), 2);
    QVERIFY(!QFile::exists(AppFolder() + QString("/SearchResults/%1-1.html").arg(keyword)));
    QVERIFY(!QFile::exists(AppFolder() + QString("/SearchResults/%1-2s.html").arg(keyword)));
    QVERIFY(QFile::exists(AppFolder() + QString("/SearchResults/%1-1.html").arg(other)));
}

// Removing a row moves the later ones up. With rows 1 and 2 selected, c.html slides into row 1
// once b.html is gone, and a walk that simply went on to row 2 would skip it and meet d.html.
void tst_Delete::listWalks_data() {
    QTest::addColumn<QList<int>>("selected"); // rows, 0-based
    QTest::addColumn<QStringList>("left");
    QTest::newRow("first") << QList<int>{0} << QStringList{"b.html", "c.html", "d.html"};
    QTest::newRow("last") << QList<int>{3} << QStringList{"a.html", "b.html", "c.html"};
    QTest::newRow("adjacent") << QList<int>{1, 2} << QStringList{"a.html", "d.html"};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{};
}

void tst_Delete::listWalks() {
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, left);
    open();
    select("flowers");
    for (int row : selected) {
        window->IDLV_FilesView->topLevelItem(row)->setSelected(true);
    }
    focusList();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete selected files?", kYes);
    modProjects::DeleteSelection();
    QStringList listed;
    // A web file's key is its stored path, so the last part of it gives the page name to compare.
    for (const QString& key : ListKeys(*window)) {
        listed << QFileInfo(key).fileName();
    }
    QCOMPARE(listed, left);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), int(left.size()));
    // A file must be on disk exactly when its row is still listed, so both a file left over and
    // one deleted by mistake are caught.
    for (const char* name : {"a.html", "b.html", "c.html", "d.html"}) {
        QCOMPARE(QFile::exists(site + "/" + name), left.contains(QString::fromLatin1(name)));
    }
    QCOMPARE(window->IDP_FolderContents->text(),
             QStringLiteral(" Folder Contents (%1 files)").arg(left.size()));
    QVERIFY(window->Timer1->isActive());
}

void tst_Delete::summaryTakesItsPageAndRow() {
    open();
    select("Summaries");
    QCOMPARE(window->Count(), 2);
    // ItemKey() counts from 1 while topLevelItem() counts from 0, so both mean the first row. The
    // key is read now because the row is gone after the deletion.
    const QString summary = window->ItemKey(1);
    window->IDLV_FilesView->topLevelItem(0)->setSelected(true);
    focusList();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete Selected pages?", kYes);
    modProjects::DeleteSelection();
    QCOMPARE(window->Count(), 1);
    QVERIFY(!QFile::exists(summary));
    // The page's name is the summary's without the "s": "1-1s.html" belongs to "1-1.html".
    // Deleting a summary takes that page as well.
    QVERIFY(!QFile::exists(QString(summary).replace("s.html", ".html")));
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEngineResults WHERE QueryID = ?", {keyword}), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEnginesFound WHERE QueryID = ?", {keyword}), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEngineResults WHERE QueryID = ?", {other}), 2);
}

// The stored paths that must not lead to a deletion: one names a folder, one lies outside the site
// folder, and one starts with the site folder but leaves it through "..".
void tst_Delete::unsafeRowsDeleteNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("outside the site") << "outside";
    QTest::newRow("climbing out") << "climb";
}

void tst_Delete::unsafeRowsDeleteNothing() {
    QFETCH(QString, path);
    QString stored;
    QString probe;
    if (path == "folder") {
        // The row names the folder, and the probe is a file inside it, so removing the folder with
        // its contents would be noticed.
        stored = site + "/sub";
        Write(stored + "/inner.html");
        probe = stored + "/inner.html";
    } else if (path == "outside") {
        stored = probe = Write(AppFolder() + "/keep.html");
    } else {
        probe = Write(AppFolder() + "/WebPages/other/keep.html");
        // As text this begins with the site's path, but it resolves to WebPages/other/keep.html.
        // Comparing the beginning of the path without resolving it would let it pass.
        stored = site + "/../other/keep.html";
    }
    Sql("DELETE FROM RetrievedWebFiles");
    AddWebFile(project, siteId0, stored, "html", "Unsafe");
    // With this on, the refusal is reported in a message box, which the test expects as the second
    // dialog.
    ErrOn = true;
    open();
    select("flowers");
    window->IDLV_FilesView->selectAll();
    focusList();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete selected files?", kYes);
    dialogs.expectMsgBox("was not deleted", Dialogs::vbOK);
    modProjects::DeleteSelection();
    QVERIFY(dialogs.allConsumed());
    QVERIFY(QFile::exists(probe));
    // The catalogue row goes even though its file was refused, so the entry does not remain in the
    // list.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
}

void tst_Delete::articlesThroughTheList() {
    open();
    select("rec.gardens");
    // An article's key is "A" followed by its index.
    QCOMPARE(ListKeys(*window), (QStringList{"A1", "A2", "A3"}));
    window->IDLV_FilesView->topLevelItem(0)->setSelected(true);
    // The second article has no attachment, so the walk must get past an empty attachment name and
    // still delete the article itself.
    window->IDLV_FilesView->topLevelItem(1)->setSelected(true);
    focusList();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete selected articles?", kYes);
    modProjects::DeleteSelection();
    QCOMPARE(ListKeys(*window), QStringList{"A3"});
    QCOMPARE(Count("SELECT COUNT(*) FROM Articles"), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles"), 1);
    QVERIFY(!QFile::exists(AppFolder() + "/Usenet/art1.txt"));
    QVERIFY(!QFile::exists(AppFolder() + "/Usenet/Attachments/att1.jpg"));
    QVERIFY(!QFile::exists(AppFolder() + "/Usenet/art2.txt"));
    QVERIFY(QFile::exists(AppFolder() + "/Usenet/art3.txt"));
}

// Fills the project's tables that init() leaves empty, and adds a second project whose row and
// event must survive.
void tst_Delete::deleteProjectLeavesNothing() {
    Sql("INSERT INTO SelectedFileTypes (ProjectID, FileTypeID) VALUES (?, 1)", {project});
    Sql("INSERT INTO FilesToDownload (ProjectID, FileName) VALUES (?, 'x.zip')", {project});
    Sql("INSERT INTO FilesToExclude (ProjectID, FileName) VALUES (?, 'y.zip')", {project});
    // ScheduledEvents is tied to a project by the id written as text in EventName. It has its own
    // check below, apart from the tables searched by ProjectID.
    Sql("INSERT INTO ScheduledEvents (EventName) VALUES (?)", {QString::number(project)});
    const int keep = AddProject("Keep");
    Sql("INSERT INTO ScheduledEvents (EventName) VALUES (?)", {QString::number(keep)});
    // The site's work folder, left empty by its last run.
    const QString incoming = AppFolder() + "/WebPages/.incoming";
    QVERIFY(QDir().mkpath(incoming + "/flowers"));
    open();
    select("Garden");
    QCOMPARE(window->Count(), 0);
    // A project node lists nothing, so an item is put in by hand to show that the deletion empties
    // the list.
    window->AddItem(IProjectsFileList::AtEnd, "k", "an item", {});
    focusTree();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete entire project \"Garden\"?", kYes);
    modProjects::DeleteSelection();
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(window->Count(), 0);
    for (const char* table :
         {"Projects", "Websites", "Keywords", "SelectedFileTypes", "SelectedNewsgroups",
          "SelectedSearchEngines", "RetrievedWebFiles", "RetrievedArticles", "SearchEngineResults",
          "FilesToDownload", "FilesToExclude"}) {
        QCOMPARE(
            Count(QString("SELECT COUNT(*) FROM %1 WHERE ProjectID = ?").arg(table), {project}), 0);
    }
    // These tables are counted whole, since the second project has no articles or results:
    // whatever is left would be an orphan of the deleted one.
    QCOMPARE(Count("SELECT COUNT(*) FROM Articles"), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM SearchEnginesFound"), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM ScheduledEvents"), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM Projects"), 1);
    QVERIFY(!QDir(site).exists());
    QVERIFY(!QDir(incoming + "/flowers").exists());
    // The parent work folder goes too once its last site folder is removed, while WebPages stays.
    QVERIFY(!QDir(incoming).exists());
    QVERIFY(QDir(AppFolder() + "/WebPages").exists());
    QCOMPARE(QDir(AppFolder() + "/SearchResults").entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(AppFolder() + "/Usenet").entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(AppFolder() + "/Usenet/Attachments").entryList(QDir::Files), QStringList());
    // The tree is rebuilt when the timer fires, so the nodes are looked up only after it has
    // stopped.
    QTRY_VERIFY(!window->Timer1->isActive());
    QVERIFY(!FindNode(*window, "Garden"));
    QVERIFY(FindNode(*window, "Keep"));
    // The root is selected once the project is gone.
    QCOMPARE(window->IDT_Projects->currentItem(), window->Nodes().first());
}

// An article may go only when this project lists it and no other project does. Article 1 is shared
// with the second project and article 9 is listed by none, so both stay with their files; articles
// 2 and 3 go.
void tst_Delete::newsgroupKeepsOtherProjectsArticles() {
    const int p2 = AddProject("Second");
    Sql("INSERT INTO SelectedNewsgroups (ProjectID, NewsServerID, NewsGroupID) VALUES (?, 2, ?)",
        {p2, group});
    Sql("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, MessageID, "
        "ArticleIndex) VALUES (?, 2, ?, '<m1@x>', 1)",
        {p2, group});
    // An article the news reader stored, listed by no project.
    Sql("INSERT INTO Articles (\"Index\", NewsGroupID, NewsServerID, ArticleFileName) VALUES "
        "(9, ?, 2, ?)",
        {group, Write(AppFolder() + "/Usenet/reader.txt")});
    open();
    select("rec.gardens");
    focusTree();
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("Delete all articles for the newsgroup \"rec.gardens\"?", kYes);
    modProjects::DeleteSelection();
    QCOMPARE(window->Count(), 0);
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (0 files)"));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles WHERE ProjectID = ?", {project}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles WHERE ProjectID = ?", {p2}), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM Articles WHERE \"Index\" IN (1, 9)"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM Articles WHERE \"Index\" IN (2, 3)"), 0);
    QVERIFY(QFile::exists(AppFolder() + "/Usenet/art1.txt"));
    QVERIFY(QFile::exists(AppFolder() + "/Usenet/reader.txt"));
    QVERIFY(!QFile::exists(AppFolder() + "/Usenet/art3.txt"));
    QVERIFY(!QFile::exists(AppFolder() + "/Usenet/Attachments/att3.jpg"));
}

// Marking works on the headers of one group. The header in the second group starts as unread and
// must stay so, which shows that the update is limited to the group given.
void tst_Delete::marks() {
    const int otherGroup = AddNewsgroup(project, 2, "rec.other");
    Sql("INSERT INTO GroupHeaders (NewsGroupID, MessageID, Subject, Read) VALUES (?, '<o@x>', "
        "'o', 0)",
        {otherGroup});
    modProjects::MarkNewsgroupRead(group);
    QCOMPARE(Count("SELECT COUNT(*) FROM GroupHeaders WHERE NewsGroupID = ? AND Read = 1", {group}),
             3);
    QCOMPARE(
        Count("SELECT COUNT(*) FROM GroupHeaders WHERE NewsGroupID = ? AND Read = 0", {otherGroup}),
        1);
    modProjects::MarkNewsgroupUnread(group);
    QCOMPARE(Count("SELECT COUNT(*) FROM GroupHeaders WHERE Read = 1"), 0);
    // The stored articles stay.
    QCOMPARE(Count("SELECT COUNT(*) FROM Articles"), 3);
    QVERIFY(QFile::exists(AppFolder() + "/Usenet/art1.txt"));
    // A group without headers changes nothing.
    modProjects::MarkNewsgroupRead(9999);
    QCOMPARE(Count("SELECT COUNT(*) FROM GroupHeaders WHERE Read = 1"), 0);
}

void tst_Delete::dragSelectsWhatDeleteTakes_data() {
    QTest::addColumn<QString>("shown");    // the node clicked first
    QTest::addColumn<QString>("pressed");  // the node pressed next
    QTest::addColumn<QString>("released"); // the node released on; empty: the file list
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("gone"); // the rows deleted
    QTest::addColumn<QString>("kept"); // the rows that must stay
    QTest::newRow("onto another project") << "Garden"
                                          << "Alpha"
                                          << "Beta"
                                          << "Delete entire project \"Beta\"?"
                                          << "SELECT COUNT(*) FROM Projects WHERE Title = 'Beta'"
                                          << "SELECT COUNT(*) FROM Projects WHERE Title = 'Alpha'";
    // The press selects "WebPages", and the release beside the tree must not change that. Only the
    // html rows belong to this node; the xyz file shown under "Other" must remain.
    QTest::newRow("off the tree into the list")
        << "Other"
        << "WebPages"
        << ""
        << "broken links"
        << "SELECT COUNT(*) FROM RetrievedWebFiles WHERE FileType = 'html'"
        << "SELECT COUNT(*) FROM RetrievedWebFiles WHERE FileType = 'xyz'";
}

// A press on one row released on another row, or beside the tree, leaves one
// node highlighted, listed and deleted by Del.
void tst_Delete::dragSelectsWhatDeleteTakes() {
    // The last two columns hold whole COUNT statements, run before and after the deletion.
    QFETCH(QString, shown);
    QFETCH(QString, pressed);
    QFETCH(QString, released);
    QFETCH(QString, question);
    QFETCH(QString, gone);
    QFETCH(QString, kept);
    AddProject("Alpha");
    AddProject("Beta");
    // Gives the "Other" node a file to list.
    AddWebFile(project, siteId0, Write(site + "/data.xyz"), "xyz", "data");
    open();
    // Del reaches the command as the main window's shortcut gives it.
    QShortcut del(QKeySequence(Qt::Key_Delete), window);
    del.setContext(Qt::WidgetWithChildrenShortcut);
    connect(&del, &QShortcut::activated, this, [] { modProjects::DeleteSelection(); });

    QTreeWidget* tree = window->IDT_Projects;
    // Gives a point in the viewport's coordinates, which is why the mouse events below go to the
    // viewport and not to the tree. A missing node gives a null point, caught by the next check.
    auto centre = [&](const QString& text) {
        QTreeWidgetItem* node = FindNode(*window, text);
        return node ? tree->visualItemRect(node).center() : QPoint();
    };
    QVERIFY(!centre(shown).isNull() && !centre(pressed).isNull());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre(shown));
    QCOMPARE(tree->currentItem()->text(0), shown);
    const QStringList before = ListRows(*window);

    const QPoint from = centre(pressed);
    // The tree keeps the mouse while the button is down, so a release over
    // the file list reaches the tree beside its own rows.
    const QPoint to = released.isEmpty()
                          ? tree->viewport()->mapFromGlobal(
                                window->IDLV_FilesView->viewport()->mapToGlobal(QPoint(40, 40)))
                          : centre(released);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, from);
    // A stop halfway makes the tree see a movement with the button held, instead of a jump from
    // press to release.
    QTest::mouseMove(tree->viewport(), (from + to) / 2);
    QTest::mouseMove(tree->viewport(), to);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, to);

    const QString highlighted = tree->currentItem()->text(0);
    QCOMPARE(highlighted, released.isEmpty() ? pressed : released);
    QTreeWidgetItem* node = tree->currentItem();
    // The highlighted node's own folder data is compared with the shared state, because
    // DeleteSelection() works from that state. If the two differed, Del would delete something
    // other than what is highlighted.
    CFolderInfo folder = window->ProjectTreeItems()
                             .Item(node->data(0, frmProjects::KeyRole).toString())
                             .value<CFolderInfo>();
    QCOMPARE(CurrentProject().ProjectID, folder.ProjectID);
    QCOMPARE(CurrentProject().CatID, qint16(folder.CatID));
    QCOMPARE(CurrentProject().FolderType, folder.FolderType);
    // Checked only in this case, as the other one moves between project nodes, which list nothing,
    // so the rows would be equal anyway.
    if (shown == "Other") {
        QVERIFY(ListRows(*window) != before);
    }

    const int keptBefore = Count(kept);
    // There must be something to delete; otherwise the count of 0 at the end would prove nothing.
    QVERIFY(Count(gone) > 0);
    QTRY_COMPARE(QApplication::focusWidget(), tree);
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox(question, kYes);
    // A real key press, so the path from the focused tree through the shortcut to the command is
    // tested as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QVERIFY(dialogs.allConsumed());
    QCOMPARE(Count(gone), 0);
    QCOMPARE(Count(kept), keptBefore);
}

QTEST_MAIN(tst_Delete)
#include "tst_delete.moc"
