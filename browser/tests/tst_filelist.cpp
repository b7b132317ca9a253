/*
 * Fills a catalogue with one project, one site, one keyword and seven files, then checks what the
 * projects window shows when a tree folder is selected. init() adds the rows first and makes the
 * window afterwards, so Form_Load() finds them; a test that changes what the tree is built from
 * calls RebuildProjecttree() before it selects. Selecting a folder refills the list, which is read
 * back as headings, keys and rows joined with "|". The recorder tests keep a folder selected, pass
 * a CIncomingFile to the recorder and check how the list and the tree change under it.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "AppFolder.h"
#include "CIncomingFile.h"
#include "IncomingFileRecorder.h"
#include "ListFormat.h"
#include "NetProject.h"
#include "ProjectsFixture.h"

// What the projects window lists for each kind of folder, and what the
// recorder adds to the real window while a run records files.
class tst_FileList : public QObject, protected CatalogueFixture {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each test function, and also around each data
    // row of folderKinds(), so each case has its own window.
    void init();
    void cleanup();

    // Qt Test pairs these two by the _data suffix: the first supplies the rows, the second runs
    // once for each of them.
    void folderKinds_data();
    void folderKinds();
    void webPagesCategoryInAnyCase();
    void searchViewsReversed();
    void articleRows();
    void duplicateKeysListedOnce();
    void recorderAddsCategoryFolderOnce();
    void recorderSearchPageUnderItsViewOnly();

private:
    // Owned by the test: made in init(), deleted in cleanup().
    frmProjects* window = nullptr;
    // Ids that init() gets from the fixture. The tests put them into their own SQL, and add 1
    // where a row has to belong to something else.
    int project = 0;
    int site = 0;
    int keyword = 0;
};

void tst_FileList::init() {
    QString error;
    QVERIFY2(openCatalogue(&error), qPrintable(error));
    SelectNothing();

    project = AddProject("Garden");
    // The tree shows this site as "flowers", the name by which the tests find its folder.
    site = AddWebsite(project, "http://www.flowers.com/start");
    keyword = AddKeyword(project, "roses");
    AddEngine(project, 1);
    // The last argument decides the place in the list. Files b and d, with true, each go on top,
    // so d ends above b; a and c, with false, follow in the order added. That gives D, B, A, C.
    AddWebFile(project, site, "/w/a.html", "html", "Page A", 100, false);
    AddWebFile(project, site, "/w/b.html", "html", "Page B", 200, true);
    AddWebFile(project, site, "/w/c.html", "html", "Page C", 300, false);
    AddWebFile(project, site, "/w/d.html", "html", "Page D", 400, true);
    AddWebFile(project, site, "/w/pic.jpg", "jpg", "", 1234567);
    AddWebFile(project, site, "/w/empty.jpg", "jpg", "", 0);
    AddWebFile(project, site, "/w/odd.qqq", "qqq", "", 5);
    window = new frmProjects;
    window->Form_Load();
}

// The window goes first, while the catalogue it reads is still open. The null matters if the next
// init() stops early: deleting null does nothing, but deleting the old window twice would be
// undefined.
void tst_FileList::cleanup() {
    delete window;
    window = nullptr;
    closeCatalogue();
}

void tst_FileList::folderKinds_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("rows");

    const QString u = "http://site.example/";
    // A project has a single blank heading and no rows. The query at the end has no rows either,
    // but does get the title and URL headings.
    QTest::newRow("project") << "Garden" << QStringList{QString()} << QStringList();
    // Every file of the site by title, the run's first files on top (the
    // last one read highest).
    QTest::newRow("website") << "flowers" << QStringList{"Title", "URL"}
                             << QStringList{
                                    "Page D|" + u + "/w/d.html", "Page B|" + u + "/w/b.html",
                                    "Page A|" + u + "/w/a.html", "Page C|" + u + "/w/c.html",
                                    "|" + u + "/w/pic.jpg",      "|" + u + "/w/empty.jpg",
                                    "|" + u + "/w/odd.qqq"};
    QTest::newRow("web pages") << "WebPages" << QStringList{"Title", "URL"}
                               << QStringList{
                                      "Page D|" + u + "/w/d.html", "Page B|" + u + "/w/b.html",
                                      "Page A|" + u + "/w/a.html", "Page C|" + u + "/w/c.html"};
    // Names and sizes, grouped; a size of 0 shows empty.
    QTest::newRow("images") << "Images" << QStringList{"Filename", "Filesize"}
                            << QStringList{"pic.jpg|" + FormatListNumber(1234567), "empty.jpg|"};
    QTest::newRow("other") << "Other" << QStringList{"Filename", "Filesize"}
                           << QStringList{"odd.qqq|5"};
    QTest::newRow("query") << "roses" << QStringList{"Title", "URL"} << QStringList();
}

void tst_FileList::folderKinds() {
    QFETCH(QString, node);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, rows);
    Select(*window, FindNode(*window, node));
    QCOMPARE(Headings(*window), headings);
    QCOMPARE(ListRows(*window), rows);
    // The caption starts with a space and counts the rows just compared.
    QCOMPARE(window->IDP_FolderContents->text(),
             QStringLiteral(" Folder Contents (%1 files)").arg(rows.size()));
    // The list's keys are the file paths. The project and the query have no keys, so nothing is
    // checked for them here.
    for (const QString& key : ListKeys(*window)) {
        QVERIFY(key.startsWith("/w/"));
    }
}

// The category must still get title and URL columns, not file name and size, when its name is in
// small letters. The steps go in order: the row, the table in memory, then the tree, so that the
// folder is found under its new name.
void tst_FileList::webPagesCategoryInAnyCase() {
    Sql("UPDATE FileTypeCategories SET Category = 'webpages' WHERE CatID = 1");
    LoadFileTypes();
    window->RebuildProjecttree();
    Select(*window, FindNode(*window, "webpages"));
    QCOMPARE(Headings(*window), (QStringList{"Title", "URL"}));
    QCOMPARE(ListRows(*window).size(), 4);
    QVERIFY(ListRows(*window).first().startsWith("Page D|"));
}

// Results are listed with the last row first. The tree needs no rebuild, because the query's views
// are already there and their rows are read on selection.
void tst_FileList::searchViewsReversed() {
    for (int i = 1; i <= 3; ++i) {
        // A QVariant made from a type alone is null and is stored as SQL NULL. Row 2 therefore has
        // no summary file and row 3 has no title.
        Sql("INSERT INTO SearchEngineResults (ProjectID, QueryID, URL, FileName, "
            "SummaryFileName, Title) VALUES (?, ?, ?, ?, ?, ?)",
            {project, keyword, QString("http://r%1.example/").arg(i), QString("/s/r%1.html").arg(i),
             i == 2 ? QVariant(QMetaType::fromType<QString>())
                    : QVariant(QString("/s/s%1.html").arg(i)),
             i == 3 ? QVariant(QMetaType::fromType<QString>())
                    : QVariant(QString("Result %1").arg(i))});
    }
    // Another query's results stay out.
    Sql("INSERT INTO SearchEngineResults (ProjectID, QueryID, FileName, Title) VALUES (?, ?, "
        "'/s/x.html', 'X')",
        {project, keyword + 1});
    // "Webpages" with a small p is the query's view; "WebPages" is the site's category.
    Select(*window, FindNode(*window, "Webpages"));
    QCOMPARE(Headings(*window), (QStringList{"Title", "URL"}));
    QCOMPARE(ListKeys(*window), (QStringList{"/s/r3.html", "/s/r2.html", "/s/r1.html"}));
    QCOMPARE(ListRows(*window).first(), QStringLiteral("|http://r3.example/"));
    Select(*window, FindNode(*window, "Summaries"));
    // The keys are now the summary files, and row 2 drops out because it has none.
    QCOMPARE(ListKeys(*window), (QStringList{"/s/s3.html", "/s/s1.html"}));
}

// An article's row is put together from three tables: RetrievedArticles says which project has it,
// GroupHeaders gives subject, size and date, and Articles gives the attachment.
void tst_FileList::articleRows() {
    const int group = AddNewsgroup(project, 2, "rec.gardens");
    // The first encoded word is "Tul" in Q encoding, the second "ips" in base64. The space between
    // two encoded words is not part of the text, so the result is "Tulips".
    Sql("INSERT INTO GroupHeaders (NewsGroupID, MessageID, Subject, ArticleSize, \"Date\") "
        "VALUES (?, '<a@x>', '=?UTF-8?Q?Tul?= =?UTF-8?B?aXBz?=', 12345, '1 Jan 2026 10:00')",
        {group});
    // This article has no subject, size or date, and its Articles row below has no attachment. It
    // must still be listed, as four empty cells.
    Sql("INSERT INTO GroupHeaders (NewsGroupID, MessageID, Subject, ArticleSize) "
        "VALUES (?, '<b@x>', NULL, 0)",
        {group});
    Sql("INSERT INTO Articles (\"Index\", NewsGroupID, NewsServerID, AttachmentFileName) "
        "VALUES (42, ?, 2, '/u/att/tulip.jpg')",
        {group});
    Sql("INSERT INTO Articles (\"Index\", NewsGroupID, NewsServerID) VALUES (43, ?, 2)", {group});
    for (const auto& [id, index] : {std::pair{"<a@x>", 42}, std::pair{"<b@x>", 43}}) {
        Sql("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, MessageID, "
            "ArticleIndex) VALUES (?, 2, ?, ?, ?)",
            {project, group, QString::fromLatin1(id), index});
    }
    // The same article of another project is not listed.
    Sql("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, MessageID, "
        "ArticleIndex) VALUES (?, 2, ?, '<a@x>', 42)",
        {project + 1, group});
    // The newsgroup was added after Form_Load(), so the tree has no folder for it until this call.
    window->RebuildProjecttree();
    Select(*window, FindNode(*window, "rec.gardens"));
    QCOMPARE(Headings(*window), (QStringList{"Subject", "Size", "Date", "Attachment"}));
    // A key is the letter A and the article index: 42 gives "A42".
    QCOMPARE(ListKeys(*window), (QStringList{"A42", "A43"}));
    // The subject as its poster wrote it, encoded words decoded.
    QCOMPARE(ListRows(*window), (QStringList{"Tulips|" + FormatListNumber(12345) +
                                                 "|1 Jan 2026 10:00|/u/att/tulip.jpg",
                                             "|||"}));
}

// Listed without a check for repeated keys, the four html files would appear twice: 4 x 2 + 3 = 11
// rows instead of 7.
void tst_FileList::duplicateKeysListedOnce() {
    // A second FileType row for the extension joins every html file twice.
    Sql("INSERT INTO FileType (FileType, CatID) VALUES ('html', 1)");
    window->RebuildProjecttree();
    Select(*window, FindNode(*window, "flowers"));
    QCOMPARE(ListRows(*window).size(), 7);
    // A key already in the list makes AddItem() return false, even with a different text.
    QVERIFY(!window->AddItem(IProjectsFileList::AtEnd, "/w/a.html", "again", {}));
    QCOMPARE(window->Count(), 7);
}

void tst_FileList::recorderAddsCategoryFolderOnce() {
    Select(*window, FindNode(*window, "flowers"));
    // This pointer is used again after the recordings, so the recorder has to extend the existing
    // tree; a rebuild would delete the item.
    QTreeWidgetItem* siteNode = window->IDT_Projects->currentItem();
    QCOMPARE(ChildTexts(siteNode), (QStringList{"Images", "Other", "WebPages"}));
    const QString folder = AppFolder() + "/WebPages/flowers";
    QDir().mkpath(folder);
    for (const QString& name : {QString("notes.txt"), QString("more.txt")}) {
        QFile f(folder + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
        // Closing writes the five bytes to disk before the file is recorded. No size is set below,
        // yet the list later shows 5.
        f.close();
        CIncomingFile file;
        file.SourceType = SourceWebsite;
        file.ProjectID = project;
        file.SourceID = site;
        file.FullPathname = f.fileName();
        file.URL = "http://www.flowers.com/" + name;
        file.AddFile = true;
        modIncomingFile::RecordIncomingFile(file);
    }
    // One "Text" folder, in its sorted place, not selected.
    QCOMPARE(ChildTexts(siteNode), (QStringList{"Images", "Other", "Text", "WebPages"}));
    QCOMPARE(window->IDT_Projects->currentItem(), siteNode);
    QTreeWidgetItem* text = FindNode(*window, "Text");
    QVERIFY(!text->isSelected());
    QVERIFY(!text->isExpanded());
    // The whole site is shown, so both files are listed by title.
    QCOMPARE(window->Count(), 9);
    // ItemKey() counts from 1. The first recorded file goes above the seven listed ones and the
    // second below them, which makes 9.
    QCOMPARE(window->ItemKey(1), folder + "/notes.txt");
    QCOMPARE(window->ItemKey(9), folder + "/more.txt");
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (9 files)"));

    Select(*window, text);
    QCOMPARE(ListRows(*window), (QStringList{"notes.txt|5", "more.txt|5"}));
}

// A result page recorded while Summaries is open must stay out of that list, since
// SearchEngineView names the other view.
void tst_FileList::recorderSearchPageUnderItsViewOnly() {
    Select(*window, FindNode(*window, "Summaries"));
    QCOMPARE(window->Count(), 0);
    CIncomingFile page;
    page.SourceType = SourceWebSearch;
    page.ProjectID = project;
    page.SourceID = keyword;
    page.FullPathname = "/s/page.html";
    page.URL = "http://r.example/";
    page.Title = "Result";
    page.SearchEngineView = SearchViewResultPages;
    page.AddFile = true;
    modIncomingFile::RecordIncomingFile(page);
    QCOMPARE(window->Count(), 0);

    Select(*window, FindNode(*window, "Webpages"));
    // The same page is recorded again. Its path is the key, so the list still holds one row.
    modIncomingFile::RecordIncomingFile(page);
    QCOMPARE(ListRows(*window), QStringList{"Result|http://r.example/"});
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (1 files)"));
    // The query's own folder lists nothing.
    Select(*window, FindNode(*window, "roses"));
    modIncomingFile::RecordIncomingFile(page);
    QCOMPARE(window->Count(), 0);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_FileList)
#include "tst_filelist.moc"
