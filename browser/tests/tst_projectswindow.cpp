/*
 * Drives the frmProjects window with mouse and key events and compares what it leaves in
 * CurrentProject(), the tree, the file list, the menus and the stored settings. For every test a
 * fresh catalogue holding one project is built first; a window is then made over it, and selecting
 * a tree node fills the list. FakeHost logs the popups and holds the menu items, and
 * FakePageViewer logs what was opened, so the tests read logs instead of real menus and pages. A
 * list row opens only after a timer, so tests wait for the log entry, then wait past kLoadTimerMs
 * to show that nothing more follows.
 */
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

#include <algorithm>

#include "ErrorReport.h"
#include "FormPlacement.h"
#include "ListFormat.h"
#include "NetProject.h"
#include "ProjectsFixture.h"
#include "ScriptedDialogs.h"
#include "Settings.h"

// Qt Test runs the private slots as tests in the order declared, apart from init and cleanup,
// which it runs around each of them. A slot ending in _data supplies the rows for the slot of the
// same name, and every row gets its own init and cleanup, so no row sees the catalogue of another.
class tst_ProjectsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nodeClickCopiesSevenFields();
    void rootClickOnlyDisablesProperties();
    void listMenuBySourceType_data();
    void listMenuBySourceType();
    void markItemsForNewsgroupOnly();
    void rightPressOnTheListSelectsFirst_data();
    void rightPressOnTheListSelectsFirst();
    void rightPressSelectsTheRowUnderThePointer_data();
    void rightPressSelectsTheRowUnderThePointer();
    void clickAndReleaseOpensOnce();
    void threeQuickClicksOpenTheLast();
    void heldPressOpensAfterRelease();
    void laterReleaseOpensNothing();
    void articleOpensInViewer();
    void columnSortIsByText();
    void splitter_data();
    void splitter();
    void headerTexts();
    void deleteUnknownKeyIsSilent();
    void escClosesAndSaves();
    void longNamesScrollSideways();

private:
    // The helpers stand outside the slots section, otherwise Qt Test would run them as tests.
    void fixture();
    void open();
    QPoint rowCenter(int row) const;

    std::unique_ptr<TempProfile> profile;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<FakePageViewer> viewer;
    // A QPointer because the window can go away by itself, as it does on Escape. It then turns
    // null, so cleanup does not delete it twice and tests can watch for the closing.
    QPointer<frmProjects> window;
    // Row ids the fixture got back from the catalogue; tests compare them with the SourceID and
    // ProjectID the window copies.
    int project = 0;
    int site = 0;
    int group = 0;
    int keyword = 0;
};

// A failed check here ends init, and Qt Test then skips the test function, so no test runs without
// a catalogue. The catalogue has to be open before fixture() adds its rows.
void tst_ProjectsWindow::init() {
    profile = std::make_unique<TempProfile>();
    QString error;
    QVERIFY2(profile->openFreshCatalogue(&error), qPrintable(error));
    LoadFileTypes();
    host = std::make_unique<FakeHost>();
    viewer = std::make_unique<FakePageViewer>();
    // The current project is shared by the whole process, so values left by the previous test must
    // be overwritten. Without this a test could pass on a SourceID that an earlier click had
    // copied.
    NetProject& s = CurrentProject();
    s.ProjectID = s.SourceType = s.SourceID = s.CatID = -1;
    s.NewsServerID = s.FolderType = s.SearchEngineView = 0;
    fixture();
}

// Takes things down in the reverse of their dependence: the window goes first because deleting it
// still saves settings, and the profile goes last. Deleting a null pointer is harmless, so tests
// that closed their window need no special case.
void tst_ProjectsWindow::cleanup() {
    delete window.data();
    host.reset();
    viewer.reset();
    // deleteUnknownKeyIsSilent turns this global on; it must not stay on for the next test.
    ErrOn = false;
    profile.reset();
}

// Fills one project with a website, a newsgroup on server 3, a query and an engine. The website
// owns five files, three html and two jpg, and many tests count on exactly that: a new file here
// changes the expected 5 in them.
void tst_ProjectsWindow::fixture() {
    project = AddProject("Garden");
    site = AddWebsite(project, "www.flowers.com");
    group = AddNewsgroup(project, 3, "rec.gardens");
    keyword = AddKeyword(project, "roses");
    AddEngine(project, 1);
    AddWebFile(project, site, "/w/one.html", "html", "One", 10);
    AddWebFile(project, site, "/w/two.html", "html", "Two", 20);
    AddWebFile(project, site, "/w/three.html", "html", "Three", 30);
    // The two images have no title. Their sizes are chosen so that text order and number order
    // differ: as text "1,200" comes before "900", as numbers it comes after.
    AddWebFile(project, site, "/w/big.jpg", "jpg", "", 1200);
    AddWebFile(project, site, "/w/small.jpg", "jpg", "", 900);
}

// Makes a new window and waits until it is on screen, since item rectangles and mouse positions
// mean something only after layout. The previous window must be gone, because the pointer to it is
// simply overwritten.
void tst_ProjectsWindow::open() {
    window = new frmProjects;
    window->resize(800, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

// Gives the middle of a row in viewport coordinates, so the events must be sent to the viewport
// and not to the list itself. Rows count from 0 here but from 1 in ItemKey: rowCenter(0) belongs
// to ItemKey(1).
QPoint tst_ProjectsWindow::rowCenter(int row) const {
    QTreeWidget* list = window->IDLV_FilesView;
    return list->visualItemRect(list->topLevelItem(row)).center();
}

// Checks the copy for two kinds of node, so that every field is compared with a value that init
// had not put there, apart from CatID, which stays -1 for the newsgroup.
void tst_ProjectsWindow::nodeClickCopiesSevenFields() {
    open();
    QTreeWidgetItem* node = FindNode(*window, "rec.gardens");
    QVERIFY(node);
    const QRect rect = window->IDT_Projects->visualItemRect(node);
    QTest::mouseClick(window->IDT_Projects->viewport(), Qt::LeftButton, {}, rect.center());
    // A reference, not a copy: the second group of comparisons below sees what the second
    // selection wrote.
    const NetProject& s = CurrentProject();
    QCOMPARE(s.ProjectID, project);
    QCOMPARE(s.SourceType, qint16(2));
    QCOMPARE(s.SourceID, group);
    QCOMPARE(s.CatID, qint16(-1));
    QCOMPARE(s.NewsServerID, 3);
    QCOMPARE(s.FolderType, qint32(FolderNewsgroup));
    QCOMPARE(s.SearchEngineView, 0);
    QVERIFY(host->items.value("MI_Projects_Project_Properties")->isEnabled());

    // This node belongs to the query, so SourceID is the keyword's id. NewsServerID going from 3
    // to -1 shows that the value of the newsgroup is replaced and not left behind.
    Select(*window, FindNode(*window, "Webpages"));
    QCOMPARE(s.SourceType, qint16(3));
    QCOMPARE(s.SourceID, keyword);
    QCOMPARE(s.NewsServerID, -1);
    QCOMPARE(s.FolderType, qint32(FolderSearchView));
    QCOMPARE(s.SearchEngineView, 1);
}

// The root stands for no project. Clicking it makes it current and disables both Properties items,
// but the website selected before stays in CurrentProject() and its five files stay listed.
void tst_ProjectsWindow::rootClickOnlyDisablesProperties() {
    open();
    Select(*window, FindNode(*window, "flowers"));
    QCOMPARE(window->Count(), 5);
    // Kept for comparison at the end: the header must still describe the list that is left
    // standing.
    const QString header = window->IDP_FolderContents->text();
    QCOMPARE(CurrentProject().SourceID, site);
    QTreeWidgetItem* root = window->Nodes().first();
    QTest::mouseClick(window->IDT_Projects->viewport(), Qt::LeftButton, {},
                      window->IDT_Projects->visualItemRect(root).center());
    QCOMPARE(window->IDT_Projects->currentItem(), root);
    QVERIFY(!host->items.value("MI_Projects_Project_Properties")->isEnabled());
    QVERIFY(!host->items.value("MI_Projects_Mouse_Properties")->isEnabled());
    QCOMPARE(CurrentProject().SourceID, site);
    QCOMPARE(CurrentProject().FolderType, qint32(FolderWebsite));
    QCOMPARE(window->Count(), 5);
    QCOMPARE(window->IDP_FolderContents->text(), header);
}

// The expected popup is written as two names joined by a slash, the form in which the fake host
// logs it. An empty text means that no popup may come at all.
void tst_ProjectsWindow::listMenuBySourceType_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("popup");
    QTest::newRow("project") << "Garden"
                             << "";
    QTest::newRow("website") << "flowers"
                             << "mnu_web/mnu_web_open";
    QTest::newRow("category") << "Images"
                              << "mnu_web/mnu_web_open";
    QTest::newRow("newsgroup") << "rec.gardens"
                               << "mnu_news/mnu_newsreader_open";
    QTest::newRow("query") << "roses"
                           << "mnu_search/mnu_search_open";
    QTest::newRow("summaries") << "Summaries"
                               << "mnu_search/mnu_search_open";
}

void tst_ProjectsWindow::listMenuBySourceType() {
    QFETCH(QString, node);
    QFETCH(QString, popup);
    open();
    Select(*window, FindNode(*window, node));
    QTest::mousePress(window->IDLV_FilesView->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(window->IDLV_FilesView->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    // The empty case needs a list without entries; a list holding one empty text would not equal
    // an empty log.
    QCOMPARE(host->popups, popup.isEmpty() ? QStringList() : QStringList{popup});
}

// The two mark items and their separator are shown or hidden at each right press, according to the
// node pressed. The second press on the website proves that they are hidden again after the
// newsgroup had shown them.
void tst_ProjectsWindow::markItemsForNewsgroupOnly() {
    open();
    QAction* read = host->items.value("MI_Mouse_Menu_All_Rread");
    QAction* unread = host->items.value("MI_Mouse_Menu_All_Unread");
    QAction* sep = host->items.value("mi_project_mouse_sep");
    QTreeWidgetItem* group = FindNode(*window, "rec.gardens");
    QTreeWidgetItem* other = FindNode(*window, "flowers");
    // Starts from the website so that the press on the newsgroup has to change the selection; the
    // items must follow the pressed node and not the one selected before.
    Select(*window, other);
    QTest::mousePress(window->IDT_Projects->viewport(), Qt::RightButton, {},
                      window->IDT_Projects->visualItemRect(group).center());
    // Nothing follows the slash: this popup names no second item.
    QCOMPARE(host->popups, QStringList{"MI_Projects_Mouse_Menu/"});
    QVERIFY(read->isVisible() && unread->isVisible() && sep->isVisible());

    QTest::mousePress(window->IDT_Projects->viewport(), Qt::RightButton, {},
                      window->IDT_Projects->visualItemRect(other).center());
    QVERIFY(!read->isVisible() && !unread->isVisible() && !sep->isVisible());
}

// A right press makes the row under the pointer the selection before the menu
// comes, as a click does; beside the rows it leaves the selection alone.
void tst_ProjectsWindow::rightPressSelectsTheRowUnderThePointer_data() {
    QTest::addColumn<QString>("pressed"); // empty: below the last row
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("sourceType");
    QTest::newRow("another row") << "rec.gardens"
                                 << "rec.gardens" << 2;
    QTest::newRow("the selected row") << "flowers"
                                      << "flowers" << 1;
    // A project node has no source, hence SourceType -1, while ProjectID is still the project's
    // id.
    QTest::newRow("a project") << "Garden"
                               << "Garden" << -1;
    QTest::newRow("beside the rows") << ""
                                     << "flowers" << 1;
}

void tst_ProjectsWindow::rightPressSelectsTheRowUnderThePointer() {
    QFETCH(QString, pressed);
    QFETCH(QString, selected);
    QFETCH(int, sourceType);
    open();
    QTreeWidget* tree = window->IDT_Projects;
    // Collapsed children have no rectangle to press on, so the nodes must be unfolded before
    // positions are taken.
    tree->expandAll();
    Select(*window, FindNode(*window, "flowers"));
    QCOMPARE(CurrentProject().SourceID, site);
    QStringList menuSaw; // what the selection was when the menu came
    // Runs while the popup is being shown, so it catches a selection that would come right only
    // after the menu. For the newsgroup the entry reads "rec.gardens|2".
    host->onPopup = [&] {
        menuSaw << tree->currentItem()->text(0) + "|" + QString::number(CurrentProject().SourceType);
    };
    const QPoint at = pressed.isEmpty()
                          ? QPoint(5, tree->viewport()->height() - 3)
                          : tree->visualItemRect(FindNode(*window, pressed)).center();
    // Guards the test itself: the point near the lower edge must really miss all rows, and the
    // other points must really hit one. If the tree outgrew the pane, the "beside the rows" case
    // would otherwise test something else.
    QVERIFY(pressed.isEmpty() ? tree->itemAt(at) == nullptr : tree->itemAt(at) != nullptr);
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
    // One entry for press and release together, so the release brings no second menu.
    QCOMPARE(host->popups, QStringList{"MI_Projects_Mouse_Menu/"});
    QCOMPARE(menuSaw, QStringList{selected + "|" + QString::number(sourceType)});
    QCOMPARE(tree->currentItem(), FindNode(*window, selected));
    QCOMPARE(int(CurrentProject().SourceType), sourceType);
    QCOMPARE(CurrentProject().ProjectID, project);
}

// The list's menu comes after the list has taken the press: a row outside the
// selection becomes the selection, a row inside it keeps it, and a press beside
// the rows changes nothing, so Open and Delete act on what was right-clicked.
void tst_ProjectsWindow::rightPressOnTheListSelectsFirst_data() {
    QTest::addColumn<QList<int>>("selectedBefore");
    QTest::addColumn<int>("pressed"); // -1: below the last row
    QTest::addColumn<QList<int>>("selectedAtMenu");
    // Row 0 is selected and row 2 is pressed, so only row 2 may be selected when the menu comes.
    // With rows 0 and 2 selected, the same press keeps both.
    QTest::newRow("another row") << QList<int>{0} << 2 << QList<int>{2};
    QTest::newRow("a row of the selection") << QList<int>{0, 2} << 2 << QList<int>{0, 2};
    QTest::newRow("beside the rows") << QList<int>{1} << -1 << QList<int>{1};
}

void tst_ProjectsWindow::rightPressOnTheListSelectsFirst() {
    QFETCH(QList<int>, selectedBefore);
    QFETCH(int, pressed);
    QFETCH(QList<int>, selectedAtMenu);
    open();
    Select(*window, FindNode(*window, "flowers"));
    QTreeWidget* list = window->IDLV_FilesView;
    QCOMPARE(list->topLevelItemCount(), 5);
    // Drops whatever selection the fill left, so that exactly the rows of the test case are
    // selected before the press.
    list->clearSelection();
    for (int row : selectedBefore) {
        list->topLevelItem(row)->setSelected(true);
    }
    // Filled from top to bottom, so the rows come out ascending and can be compared directly with
    // the expected list.
    QList<int> atMenu;
    host->onPopup = [&] {
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (list->topLevelItem(row)->isSelected()) {
                atMenu << row;
            }
        }
    };
    const QPoint at =
        pressed < 0 ? QPoint(5, list->viewport()->height() - 3) : rowCenter(pressed);
    QVERIFY(pressed < 0 ? list->itemAt(at) == nullptr : list->itemAt(at) != nullptr);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(host->popups, QStringList{"mnu_web/mnu_web_open"});
    QCOMPARE(atMenu, selectedAtMenu);
    // A right press opens nothing by itself.
    QTest::qWait(frmProjects::kLoadTimerMs + 100);
    QVERIFY(viewer->opened.isEmpty());
}

// The press and the release could each start an opening; together they must lead to one.
void tst_ProjectsWindow::clickAndReleaseOpensOnce() {
    open();
    Select(*window, FindNode(*window, "flowers"));
    QTest::mouseClick(window->IDLV_FilesView->viewport(), Qt::LeftButton, {}, rowCenter(0));
    const QString key = window->ItemKey(1);
    QVERIFY(viewer->opened.isEmpty()); // not at once
    // A log entry for a file is its key, a bar and its address as a file URL. QTRY_COMPARE keeps
    // the event loop running, which the load timer needs in order to fire.
    QTRY_COMPARE(viewer->opened, QStringList{key + "|" + QUrl::fromLocalFile(key).toString()});
    // A second opening would come one timer period later, so the count is taken again only after
    // that time.
    QTest::qWait(frmProjects::kLoadTimerMs + 100);
    QCOMPARE(viewer->opened.size(), 1);
}

// The clicks follow one another without a pause, so rows 0 and 1 are given up before they open,
// and only row 2, which is ItemKey(3), reaches the viewer.
void tst_ProjectsWindow::threeQuickClicksOpenTheLast() {
    open();
    Select(*window, FindNode(*window, "flowers"));
    for (int row = 0; row < 3; ++row) {
        QTest::mouseClick(window->IDLV_FilesView->viewport(), Qt::LeftButton, {}, rowCenter(row));
    }
    const QString last = window->ItemKey(3);
    QTRY_COMPARE(viewer->opened.size(), 1);
    QVERIFY(viewer->opened.first().startsWith(last + "|"));
    QTest::qWait(frmProjects::kLoadTimerMs + 100);
    QCOMPARE(viewer->opened.size(), 1);
}

// Holds the button beyond the timer. The opening is then put off, and it happens neither during
// the hold nor inside the release event, but later from the event loop.
void tst_ProjectsWindow::heldPressOpensAfterRelease() {
    open();
    Select(*window, FindNode(*window, "flowers"));
    QWidget* vp = window->IDLV_FilesView->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, rowCenter(1));
    QVERIFY(window->ListButtonDown());
    // The load timer finds the button down and waits for the release.
    QTRY_VERIFY(window->OpenDeferred());
    QVERIFY(viewer->opened.isEmpty());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, rowCenter(1));
    QVERIFY(!window->ListButtonDown());
    // Checked before any events are processed: the release itself must not open the file directly.
    QVERIFY(viewer->opened.isEmpty());
    QTRY_COMPARE(viewer->opened.size(), 1);
    QVERIFY(viewer->opened.first().startsWith(window->ItemKey(2) + "|"));
}

// After a finished click nothing may be left pending that a lone release could set off again. The
// release lands on row 1, so a wrong opening would add a second entry.
void tst_ProjectsWindow::laterReleaseOpensNothing() {
    open();
    Select(*window, FindNode(*window, "flowers"));
    QWidget* vp = window->IDLV_FilesView->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, rowCenter(0));
    QTRY_COMPARE(viewer->opened.size(), 1);
    // A release without an item click of its own (the press was elsewhere).
    QTest::mouseRelease(vp, Qt::LeftButton, {}, rowCenter(1));
    QTest::qWait(frmProjects::kLoadTimerMs + 100);
    QCOMPARE(viewer->opened.size(), 1);
}

// Follows ShowViewer through four situations with one log: an article selected, no article
// selected, and a website with no file selected. For a newsgroup the viewer is shown even when
// there is nothing to load.
void tst_ProjectsWindow::articleOpensInViewer() {
    Sql("INSERT INTO GroupHeaders (NewsGroupID, MessageID, Subject) VALUES (?, '<m1@x>', 'Hi')",
        {group});
    Sql("INSERT INTO Articles (\"Index\", NewsGroupID, NewsServerID) VALUES (42, ?, 3)", {group});
    // Ties the article to the project: the message id matches the header row and ArticleIndex 42
    // matches the article, which the list then shows under the key "A42".
    Sql("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, NewsgroupID, MessageID, "
        "ArticleIndex) VALUES (?, 3, ?, '<m1@x>', 42)",
        {project, group});
    open();
    Select(*window, FindNode(*window, "rec.gardens"));
    QCOMPARE(ListKeys(*window), QStringList{"A42"});
    window->IDLV_FilesView->setCurrentItem(window->IDLV_FilesView->topLevelItem(0));
    window->ShowViewer();
    QCOMPARE(viewer->opened, (QStringList{"article 42", "viewer shown"}));

    // Nothing selected: the viewer is still shown, nothing loaded.
    viewer->opened.clear();
    window->IDLV_FilesView->clearSelection();
    window->ShowViewer();
    QCOMPARE(viewer->opened, QStringList{"viewer shown"});
    Select(*window, FindNode(*window, "flowers"));
    window->IDLV_FilesView->clearSelection();
    // Cleared after the selection, so that only what ShowViewer logs is compared.
    viewer->opened.clear();
    window->ShowViewer();
    // Key and address are both empty, which leaves only the bar between them.
    QCOMPARE(viewer->opened, QStringList{"|"});
}

// Clicks the headings to choose the sort column, then checks that the order holds through a new
// fill and through single additions.
void tst_ProjectsWindow::columnSortIsByText() {
    open();
    Select(*window, FindNode(*window, "Images"));
    QCOMPARE(Headings(*window), (QStringList{"Filename", "Filesize"}));
    const QString big = FormatListNumber(1200);
    QHeaderView* header = window->IDLV_FilesView->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    // Sizes sort as text: "1,200" before "900".
    QCOMPARE(ListRows(*window), (QStringList{"big.jpg|" + big, "small.jpg|900"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    // A second click on the same heading keeps the order ascending; it does not turn it round.
    QCOMPARE(ListRows(*window), (QStringList{"big.jpg|" + big, "small.jpg|900"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    QCOMPARE(ListRows(*window), (QStringList{"big.jpg|" + big, "small.jpg|900"}));
    // Sorting stays on across fills and additions.
    Select(*window, FindNode(*window, "flowers"));
    // The first two rows are skipped: they are the images, whose empty titles sort ahead of any
    // text. "Three" comes before "Two" because h precedes w.
    QCOMPARE(ListRows(*window).mid(2), (QStringList{"One|http://site.example//w/one.html",
                                                    "Three|http://site.example//w/three.html",
                                                    "Two|http://site.example//w/two.html"}));
    // Position 1 is asked for, but the sort wins and "Zebra" goes to the end.
    window->AddItem(1, "/w/zz.html", "Zebra", {"u"});
    QCOMPARE(ListRows(*window).last(), QStringLiteral("Zebra|u"));
    // A file joining the sorted list goes to its place; the rows already
    // listed are not sorted again.
    QSignalSpy resorted(window->IDLV_FilesView->model(), &QAbstractItemModel::layoutChanged);
    window->AddItem(IProjectsFileList::AtEnd, "/w/p.html", "Peach", {"p"});
    window->AddItem(1, "/w/t.html", "Three", {"t"});
    // An empty text must find its place among the other empty ones at the top, although the end is
    // asked for.
    window->AddItem(IProjectsFileList::AtEnd, "/w/0.html", "", {"0"});
    QCOMPARE(resorted.count(), 0);
    QStringList texts;
    for (const QString& row : ListRows(*window)) {
        texts << row.section(QLatin1Char('|'), 0, 0);
    }
    QStringList sorted = texts;
    // The expected order is worked out from the listed texts themselves, with a comparison that
    // respects case.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QCOMPARE(texts, sorted);
    // Equal texts keep the order they came in.
    QCOMPARE(ListRows(*window).indexOf("Three|t"),
             ListRows(*window).indexOf("Three|http://site.example//w/three.html") + 1);
}

// Stored widths are twips kept as text. The window is 9000 twips wide, so 3000 fits as a third of
// it, while 99999 cannot; unusable values must leave the designed split.
void tst_ProjectsWindow::splitter_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("applied");
    // A null text, not an empty one, marks the setting as missing; the test asks isNull() to tell
    // them apart.
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-300" << false;
    QTest::newRow("too wide") << "99999" << false;
    QTest::newRow("no number") << "wide" << false;
    QTest::newRow("fits") << "3000" << true;
}

void tst_ProjectsWindow::splitter() {
    QFETCH(QString, stored);
    QFETCH(bool, applied);
    // Returns the width of the first pane in a new window, or -1 if the window never appears;
    // QVERIFY cannot be used here because it returns without a value.
    auto firstPane = [this] {
        window = new frmProjects;
        window->resize(TwipsToPixelsX(9000), 400);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            return -1;
        }
        window->Form_Activate();
        const int first = window->SSSplitter1->sizes().value(0);
        delete window.data(); // saves its own split
        return first;
    };
    // Measured first, with nothing stored by this test. Deleting that window writes the setting,
    // so the value under test must be stored, or removed, after this call.
    const int designed = firstPane();
    QVERIFY(designed > 0);
    if (stored.isNull()) {
        Settings::DeleteSetting("Settings", "frmProjectsSplitter");
    } else {
        Settings::SaveSetting("Settings", "frmProjectsSplitter", stored);
    }
    const int first = firstPane();
    if (applied) {
        QVERIFY2(qAbs(first - TwipsToPixelsX(stored.toInt())) <= 2,
                 qPrintable(QString::number(first)));
        // If 3000 twips happened to equal the designed width, the check above would prove nothing.
        QVERIFY(qAbs(first - designed) > 2);
    } else {
        QVERIFY2(qAbs(first - designed) <= 2, qPrintable(QString::number(first)));
    }
}

void tst_ProjectsWindow::headerTexts() {
    window = new frmProjects;
    // Loads the form without showing it: the header text does not depend on a visible window.
    // Until a node is selected it carries no count.
    window->Form_Load();
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents"));
    Select(*window, FindNode(*window, "Garden"));
    // A project node lists no files, but the list still has one column, with an empty heading.
    QCOMPARE(Headings(*window), QStringList{QString()});
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (0 files)"));
    Select(*window, FindNode(*window, "flowers"));
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (5 files)"));
    window->DeleteItemFromLV("/w/one.html");
    window->DeleteItemFromLV("/w/two.html");
    window->DeleteItemFromLV("/w/three.html");
    window->DeleteItemFromLV("/w/big.jpg");
    // Counts again after the deletions: five files less four leaves one, and the text keeps the
    // plural.
    window->TotalFiles();
    QCOMPARE(window->IDP_FolderContents->text(), QStringLiteral(" Folder Contents (1 files)"));
}

void tst_ProjectsWindow::deleteUnknownKeyIsSilent() {
    ScriptedDialogs dialogs; // any prompt fails the test
    // With error reporting on, a failure that was passed to the user would show up in the dialog
    // log.
    ErrOn = true;
    open();
    Select(*window, FindNode(*window, "flowers"));
    window->DeleteItemFromLV("/not/listed.html");
    QCOMPARE(window->Count(), 5);
    window->DeleteItemFromLV("/w/two.html");
    QCOMPARE(window->Count(), 4);
    QVERIFY(dialogs.log().isEmpty());
}

void tst_ProjectsWindow::escClosesAndSaves() {
    open();
    window->move(40, 30);
    window->SSSplitter1->setSizes({TwipsToPixelsX(2500), 400});
    // Read back instead of computed, because QSplitter spreads the requested sizes over the width
    // it has.
    const int first = window->SSSplitter1->sizes().value(0);
    Select(*window, FindNode(*window, "flowers"));
    window->IDLV_FilesView->setFocus();
    QTest::keyClick(window->IDLV_FilesView, Qt::Key_Escape);
    // The window is destroyed through the event loop, so the pointer is polled until it turns
    // null.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(ProjectsWindow(), nullptr);
    QCOMPARE(frmProjects::Loaded(), nullptr);
    const QString split = Settings::GetSetting("Settings", "frmProjectsSplitter");
    // The split is stored in twips and compared in pixels; two pixels are allowed for rounding
    // both ways.
    QVERIFY2(qAbs(TwipsToPixelsX(split.toInt()) - first) <= 2, qPrintable(split));
    QVERIFY(!Settings::GetSetting("Settings", "frmProjectsWidth").isEmpty());
    QVERIFY(!Settings::GetSetting("Settings", "frmProjectsLeft").isEmpty());

    // From the tree as well.
    open();
    window->IDT_Projects->setFocus();
    QTest::keyClick(window->IDT_Projects, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
}

// A name wider than the tree is shown whole: the tree scrolls sideways
// instead of cutting the name short.
void tst_ProjectsWindow::longNamesScrollSideways() {
    const QString name = QStringLiteral("A project with a very long name that no narrow tree "
                                        "pane can show in full without scrolling sideways");
    // Added before the window is opened, so that the tree is built with the name in it.
    AddProject(name);
    open();
    window->SSSplitter1->setSizes({120, 600});
    QTreeWidget* tree = window->IDT_Projects;
    QTreeWidgetItem* node = FindNode(*window, name);
    QVERIFY(node);
    // The column must be wider than the text alone, since it also holds the indentation. Polled
    // because the width is settled only after layout.
    QTRY_VERIFY(tree->columnWidth(0) > tree->fontMetrics().horizontalAdvance(name));
    QVERIFY(tree->columnWidth(0) > tree->viewport()->width());
    QTRY_VERIFY(tree->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(tree->textElideMode(), Qt::ElideNone);
}

QTEST_MAIN(tst_ProjectsWindow)
#include "tst_projectswindow.moc"
