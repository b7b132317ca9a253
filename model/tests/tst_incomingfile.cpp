/*
 * Checks how retrieved files are catalogued, listed and later removed, using Qt Test with a fresh
 * SQLite catalogue and a temporary data folder for each test. A test describes a file as a
 * CIncomingFile, passes it to RecordIncomingFile and ends the website's run with
 * RemoveStaleWebFiles, whose last argument says whether the run completed. It then compares the
 * rows in RetrievedWebFiles, the seen marks in TempFileCompare, the files on disk and the call log
 * of a fake projects window. The recorder keeps state between calls and between tests, so init()
 * has to end any website left over, and initTestCase() has to look at the starting state before
 * that happens.
 */
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "AppFolder.h"
#include "AppState.h"
#include "Catalogue.h"
#include "CatalogueRows.h"
#include "ErrorReport.h"
#include "IncomingFileRecorder.h"
#include "NetProject.h"
#include "ProjectsWindowLink.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"

using CatalogueRows::Count;
using CatalogueRows::Exec;

namespace {

// Stands in for the projects window: keeps its folders and file list and
// logs every call the recorder makes.
class FakeProjectsWindow final : public IProjectsWindow, public IProjectsFileList {
public:
    // The key identifies an item: the full path for a web file, "A" plus the article index for an
    // article (index 12 gives "A12"). What text and subItems hold depends on the form in which the
    // file is listed.
    struct Item {
        QString key;
        QString text;
        QStringList subItems;
    };
    QList<Item> items;
    // Each folder is paired with the key AddFolder made for it, in the order of adding.
    QList<QPair<QString, CFolderInfo>> folders;
    // Some tests compare this log as a whole, so the wording and order of the entries are part of
    // what they check.
    QStringList calls;

    // Returns the key of the first folder that agrees in all five ids, or an empty string if there
    // is none. Title and FolderType are not compared, so two folders differing only in those count
    // as the same folder.
    QString IsFolderPresent(qint32 projectId, qint32 sourceType, qint32 sourceId,
                            qint32 newsServerId, qint32 catId) override {
        calls << QStringLiteral("IsFolderPresent %1 %2 %3 %4 %5")
                     .arg(projectId)
                     .arg(sourceType)
                     .arg(sourceId)
                     .arg(newsServerId)
                     .arg(catId);
        for (const auto& [key, f] : folders) {
            if (f.ProjectID == projectId && f.SourceType == sourceType && f.SourceID == sourceId &&
                f.NewsServerID == newsServerId && f.CatID == catId) {
                return key;
            }
        }
        return {};
    }
    QString AddFolder(const CFolderInfo& folder) override {
        calls << QStringLiteral("AddFolder %1 %2").arg(folder.Title).arg(folder.CatID);
        // The key is taken from the size before the append, so the first folder gets "Key0" and
        // the second "Key1". Folders are not removed from this fake, which keeps the keys
        // distinct.
        const QString key = QStringLiteral("Key%1").arg(folders.size());
        folders.append({key, folder});
        return key;
    }
    void TotalFiles() override { calls << QStringLiteral("TotalFiles"); }
    // The call is logged before the lookup, so it shows up even for a key that is not listed.
    // staleFilesOfCompletedWebsite relies on this for files it never put into the list.
    void DeleteItemFromLV(const QString& key) override {
        calls << QStringLiteral("DeleteItemFromLV ") + key;
        remove(key);
    }
    // One object plays both the window and its file list, so calls to either end up in the same
    // log in their true order.
    IProjectsFileList& IDLV_Files() override { return *this; }

    int Count() const override { return int(items.size()); }
    // Positions count from 1, as in AddItem; an index outside 1 to Count() gives an empty key.
    // Reads are counted so that listedFilesLookedUpByKey can prove that the recorder does not walk
    // the list.
    QString ItemKey(int index) const override {
        ++keyReads;
        return (index >= 1 && index <= items.size()) ? items.at(index - 1).key : QString();
    }
    // Looked up as the projects window looks a key up, without reading the items' keys.
    bool IsListed(const QString& key) const override {
        // Reads the items directly instead of through ItemKey, so this lookup leaves keyReads
        // alone.
        for (const Item& i : items) {
            if (i.key == key) {
                return true;
            }
        }
        return false;
    }
    // Mutable because ItemKey is const and still has to count.
    mutable int keyReads = 0;
    // Adds an item unless its key is already listed, in which case the list stays as it is and the
    // result is false. The attempt is logged first, so refused calls can be counted too.
    bool AddItem(int position, const QString& key, const QString& text,
                 const QStringList& subItems) override {
        calls << QStringLiteral("AddItem %1 %2").arg(position).arg(key);
        for (const Item& i : items) {
            if (i.key == key) {
                return false;
            }
        }
        const Item item{key, text, subItems};
        if (position == AtEnd) {
            items.append(item);
        } else {
            // A position of 1 means the top of the list and becomes index 0 here.
            items.insert(position - 1, item);
        }
        return true;
    }
    void RemoveItem(const QString& key) override {
        calls << QStringLiteral("RemoveItem ") + key;
        remove(key);
    }
    QStringList keys() const {
        QStringList k;
        for (const Item& i : items) {
            k << i.key;
        }
        return k;
    }

private:
    // Removes the first item with this key and returns at once, since the removal shifts the later
    // indexes. An unknown key changes nothing.
    void remove(const QString& key) {
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).key == key) {
                items.removeAt(i);
                return;
            }
        }
    }
};

// One catalogue row as the tests compare it. webRows() fills it by position, so the fields must
// keep the order of the values given there. The defaults are what value(0) yields when no row
// matched.
struct WebRow {
    qint32 projectId = 0;
    qint32 sourceId = 0;
    QString fileType;
    QString title;
    qint64 length = 0;
    bool firstFile = false;
};

} // namespace

// The incoming file recorder, the clearing of the work table and the
// removal of files a website no longer has.
class tst_IncomingFile : public QObject {
    Q_OBJECT
private slots:
    // Runs before any init(): the recorder's state as the program starts.
    void initTestCase();
    // Qt Test runs init() before and cleanup() after each test function, and for data-driven tests
    // around each data row as well.
    void init();
    void cleanup();
    void firstFileRule();
    void fileTypeFromFileName_data();
    void fileTypeFromFileName();
    void unreadableFileHasLengthZero();
    void unchangedAndForeignPaths();
    void windowClosedTouchesNothing();
    void categoryFolders();
    void listForms_data();
    void listForms();
    void listedFileNotAddedTwice();
    void listedFilesLookedUpByKey();
    void articles();
    void searchPages();
    void unknownSourceTypeIgnored();
    void staleFilesOfCompletedWebsite();
    void stoppedWebsiteKeepsFiles();
    void staleWithWindowClosed();
    void staleNeverLeavesMirrorFolder();
    void tooManyStaleFilesAreKept_data();
    void tooManyStaleFilesAreKept();
    void emptySiteLabelKeepsWebPages();
    void sharedFolderKeepsFilesOthersCatalogue();
    void lostSeenMarkKeepsWebsiteFiles();
    void backslashBelongsToFileName();
    void clearingSparesLiveWebsite();

private:
    qint32 addWebsite(qint32 projectId, const QString& address);
    QString mirror(const QString& label) const;
    QString writeFile(const QString& path, const QByteArray& content = "data");
    CIncomingFile webFile(qint32 projectId, qint32 siteId, const QString& path,
                          const QString& title = {}, bool added = true) const;
    QList<WebRow> webRows(const QString& table, const QString& path);
    void select(qint32 projectId, qint16 sourceType, qint32 sourceId, qint16 catId,
                qint32 view = 0);

    // Holds the temporary data folder and catalogue of the running test; cleanup() lets go of it.
    std::unique_ptr<TempProfile> profile;
    // Owned by this object and deleted in cleanup(). The recorder reaches it only after
    // SetProjectsWindow(), so a fake that exists but is not registered stands for a closed window.
    FakeProjectsWindow* window = nullptr;
};

qint32 tst_IncomingFile::addWebsite(qint32 projectId, const QString& address) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO Websites (ProjectID, WebSite, Levels) VALUES (?, ?, 3)");
    q.addBindValue(projectId);
    q.addBindValue(address);
    return q.exec() ? q.lastInsertId().toInt() : -1;
}

QString tst_IncomingFile::mirror(const QString& label) const {
    return AppFolder() + "/WebPages/" + label;
}

// Creates the missing folders first, since QFile does not create them, and replaces the content of
// an existing file. The path comes back so that a call can be used directly where a path is
// needed.
QString tst_IncomingFile::writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The file is closed when f goes out of scope, so its content is on disk before the recorder
    // asks for its length.
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
    }
    return path;
}

// Describes a web file as a retrieval would report it. With added set to false the file counts as
// reported unchanged. The URL is built from the file name alone, so ".../a/two.html" gives
// "/two.html".
CIncomingFile tst_IncomingFile::webFile(qint32 projectId, qint32 siteId, const QString& path,
                                        const QString& title, bool added) const {
    CIncomingFile f;
    f.SourceType = SourceWebsite;
    f.ProjectID = projectId;
    f.SourceID = siteId;
    f.FullPathname = path;
    f.Title = title;
    f.URL = "/" + QFileInfo(path).fileName();
    f.AddFile = added;
    return f;
}

// Returns the rows for one path, oldest first, because rowid grows with each insert; tests rely on
// that to tell the first website's row from a later one. A failed query gives an empty list, just
// like a path without rows.
QList<WebRow> tst_IncomingFile::webRows(const QString& table, const QString& path) {
    QList<WebRow> rows;
    QSqlQuery q(Catalogue::Db());
    // The table name is one of two literals of this test.
    q.prepare("SELECT ProjectID, SourceID, FileType, Title, FileLength, FirstFile, SourceType "
              "FROM " +
              table + " WHERE FullPathname = ? ORDER BY rowid");
    q.addBindValue(path);
    if (q.exec()) {
        while (q.next()) {
            rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toLongLong(), q.value(5).toBool()});
        }
    }
    return rows;
}

// Sets what the projects window shows. The recorder compares an incoming file with this selection
// to decide whether it belongs in the visible list. A catId of -1 selects the source itself and
// not one of its category folders.
void tst_IncomingFile::select(qint32 projectId, qint16 sourceType, qint32 sourceId, qint16 catId,
                              qint32 view) {
    NetProject& s = CurrentProject();
    s.ProjectID = projectId;
    s.SourceType = sourceType;
    s.SourceID = sourceId;
    s.CatID = catId;
    s.NewsServerID = -1;
    s.SearchEngineView = view;
}

void tst_IncomingFile::initTestCase() {
    // The ids start at 0, whereas firstFileRule finds -1 after a website has ended. This check
    // therefore has to stay ahead of any call that ends a website.
    QCOMPARE(modIncomingFile::LastRecordedProjectID(), 0);
    QCOMPARE(modIncomingFile::LastRecordedSourceType(), 0);
    QCOMPARE(modIncomingFile::LastRecordedSourceID(), 0);
    QVERIFY(!modIncomingFile::FirstFileOfRun());
}

void tst_IncomingFile::init() {
    profile = std::make_unique<TempProfile>();
    QString error;
    // A fresh catalogue for each test is what lets the tests compare absolute row counts.
    QVERIFY2(profile->openFreshCatalogue(&error), qPrintable(error));
    LoadFileTypes();
    // Without the table, categoryFolders and listForms could not expect .html in category 1, .gif
    // in category 2 and .weird in category 0.
    QVERIFY(FileTypeTable.loaded);
    // Forget any website left over from the previous test.
    modIncomingFile::RemoveStaleWebFiles(-5, 1, -5, false);
    // CurrentProject() outlives a test, so the selection is set back to ids that no test records
    // files for.
    select(-1, -1, -1, -1);
    delete window;
    window = nullptr;
    SetProjectsWindow(nullptr);
}

void tst_IncomingFile::cleanup() {
    // Unregister before deleting, so that the recorder is not left with a pointer to a destroyed
    // window.
    SetProjectsWindow(nullptr);
    delete window;
    window = nullptr;
    profile.reset();
}

// A file is a first file when its project, source type or source differs from that of the file
// recorded just before. With sources 10, 10, 20, 10 the result is yes, no, yes, yes: it marks a
// change of website, not the first file a website ever had.
void tst_IncomingFile::firstFileRule() {
    const QString a = mirror("a");
    const QString b = mirror("b");
    const QString a1 = writeFile(a + "/index.html", "12345");
    const QString a2 = writeFile(a + "/two.html");
    const QString b1 = writeFile(b + "/index.html");
    const QString a3 = writeFile(a + "/three.html");
    for (const CIncomingFile& f : {webFile(1, 10, a1, "A one"), webFile(1, 10, a2),
                                   webFile(1, 20, b1), webFile(1, 10, a3)}) {
        modIncomingFile::RecordIncomingFile(f);
    }
    QVERIFY(webRows("RetrievedWebFiles", a1).value(0).firstFile);
    QVERIFY(!webRows("RetrievedWebFiles", a2).value(0).firstFile);
    QVERIFY(webRows("RetrievedWebFiles", b1).value(0).firstFile);
    QVERIFY(webRows("RetrievedWebFiles", a3).value(0).firstFile); // back from another site
    // The seen marks carry the same values.
    QVERIFY(webRows("TempFileCompare", a1).value(0).firstFile);
    QVERIFY(!webRows("TempFileCompare", a2).value(0).firstFile);
    const WebRow row = webRows("RetrievedWebFiles", a1).value(0);
    QCOMPARE(row.projectId, 1);
    QCOMPARE(row.sourceId, 10);
    QCOMPARE(row.fileType, QStringLiteral("html"));
    QCOMPARE(row.title, QStringLiteral("A one"));
    // The five bytes "12345" written above.
    QCOMPARE(row.length, 5);
    // Four different paths were recorded once each, so both tables hold four rows.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 4);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE URL = '/two.html' AND "
                   "SourceType = 1"),
             1);

    // After a website ends the next file is a first file again, even of the same site.
    modIncomingFile::RemoveStaleWebFiles(1, 1, 10, false);
    // Ending a website resets the remembered ids to -1 even when the run did not complete. The
    // next file of site 10 is thus compared with -1 and becomes a first file.
    QCOMPARE(modIncomingFile::LastRecordedProjectID(), -1);
    QCOMPARE(modIncomingFile::LastRecordedSourceType(), -1);
    QCOMPARE(modIncomingFile::LastRecordedSourceID(), -1);
    const QString a4 = writeFile(a + "/four.html");
    modIncomingFile::RecordIncomingFile(webFile(1, 10, a4));
    QVERIFY(webRows("RetrievedWebFiles", a4).value(0).firstFile);
    QVERIFY(modIncomingFile::FirstFileOfRun());
}

// The type is the text after the last dot of the file name alone, with its case kept, and empty
// when the name has no dot.
void tst_IncomingFile::fileTypeFromFileName_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("type");
    QTest::newRow("page") << "page.html"
                          << "html";
    // Only the last extension counts: "archive.tar.gz" gives "gz", not "tar.gz".
    QTest::newRow("double extension") << "files/archive.tar.gz"
                                      << "gz";
    QTest::newRow("dotted name") << "library/email.mime.html"
                                 << "html";
    QTest::newRow("version number") << "whatsnew/3.11.html"
                                    << "html";
    QTest::newRow("sharp s") << "stra\u00dfe.html"
                             << "html";
    QTest::newRow("no dot") << "README"
                            << "";
    // A leading dot is treated like any other, so the whole rest of the name becomes the type.
    QTest::newRow("leading dot") << ".profile"
                                 << "profile";
    // The last dot of this path sits in the folder name. A search over the whole path would return
    // "2/notes" instead of an empty type.
    QTest::newRow("dot in a folder name") << "v1.2/notes"
                                          << "";
    QTest::newRow("dots in folder and name") << "my.dir/pic.GIF"
                                             << "GIF";
}

// The extra ".local" folder matters most for names without a dot: for "README", a search over the
// whole path would find that dot and return "local/share/WebPages/site/README".
void tst_IncomingFile::fileTypeFromFileName() {
    QFETCH(QString, relative);
    QFETCH(QString, type);
    // The data folder itself lies below a folder with a dot in its name.
    const QString dotted = profile->dataFolder() + "/.local/share";
    QDir().mkpath(dotted);
    const QString path = writeFile(dotted + "/WebPages/site/" + relative);
    modIncomingFile::RecordIncomingFile(webFile(1, 10, path));
    QCOMPARE(webRows("RetrievedWebFiles", path).value(0).fileType, type);
    // The seen mark must carry the same type as the catalogue row.
    QCOMPARE(webRows("TempFileCompare", path).value(0).fileType, type);
}

void tst_IncomingFile::unreadableFileHasLengthZero() {
    // Nothing is written at this path, so the recorder has no file whose size it could read.
    const QString missing = mirror("a") + "/gone.html";
    modIncomingFile::RecordIncomingFile(webFile(1, 10, missing));
    QCOMPARE(webRows("RetrievedWebFiles", missing).value(0).length, 0);
    const QString empty = writeFile(mirror("a") + "/empty.txt", "");
    modIncomingFile::RecordIncomingFile(webFile(1, 10, empty));
    // The number of rows is checked as well, because a default WebRow from an empty list has
    // length 0 too.
    QCOMPARE(webRows("RetrievedWebFiles", empty).size(), 1);
    QCOMPARE(webRows("RetrievedWebFiles", empty).value(0).length, 0);
}

// A catalogue row belongs to a website and a path together, not to the path alone. Two websites
// can therefore each have a row for the same file, and recording for one must leave the other's
// row untouched.
void tst_IncomingFile::unchangedAndForeignPaths() {
    const QString page = writeFile(mirror("shared") + "/index.html");
    // Project 1's website recorded it first.
    modIncomingFile::RecordIncomingFile(webFile(1, 10, page, "Owner"));
    // Ends the first website, which clears its seen marks; the single mark found further down is
    // then the second website's.
    modIncomingFile::RemoveStaleWebFiles(1, 1, 10, false);

    // Reported unchanged (304) by another project's website.
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    // Selects the second website, so that its file also has to appear in the list.
    select(2, 1, 30, -1);
    const CIncomingFile again = webFile(2, 30, page, "Newcomer", false);
    modIncomingFile::RecordIncomingFile(again);

    // The first project's row stays as it was; the second project catalogues
    // the file too, since its run wrote it into the shared folder.
    const QList<WebRow> kept = webRows("RetrievedWebFiles", page);
    // The rows come in insert order: index 0 is the owner's, index 1 the newcomer's. The second
    // row was added although the file was reported unchanged, because website 30 had none for this
    // path.
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).projectId, 1);
    QCOMPARE(kept.at(0).sourceId, 10);
    QCOMPARE(kept.at(0).title, QStringLiteral("Owner"));
    QVERIFY(kept.at(0).firstFile);
    QCOMPARE(kept.at(1).projectId, 2);
    QCOMPARE(kept.at(1).sourceId, 30);
    QCOMPARE(kept.at(1).title, QStringLiteral("Newcomer"));
    const QList<WebRow> seen = webRows("TempFileCompare", page);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).projectId, 2);
    QCOMPARE(seen.at(0).title, QStringLiteral("Newcomer"));
    // Still listed for the selection that shows this source.
    QCOMPARE(window->keys(), QStringList{page});
    QCOMPARE(window->items.at(0).text, QStringLiteral("Newcomer"));
    // Recorded again, neither website gets a second row.
    modIncomingFile::RecordIncomingFile(again);
    // Website 30 now has its row, so another report of the unchanged file adds nothing.
    QCOMPARE(webRows("RetrievedWebFiles", page).size(), 2);
}

// The catalogue is written whether or not the window is open. The selection matches the web file,
// so the closed window is the only thing that keeps the file out of the list.
void tst_IncomingFile::windowClosedTouchesNothing() {
    window = new FakeProjectsWindow; // exists but is not registered: the window is closed
    select(1, 1, 10, -1);
    const QString page = writeFile(mirror("a") + "/index.html");
    modIncomingFile::RecordIncomingFile(webFile(1, 10, page));
    CIncomingFile article;
    article.SourceType = SourceNewsgroup;
    article.ProjectID = 1;
    article.SourceID = 10;
    article.MessageID = "<m1@x>";
    article.ArticleIndex = 4;
    modIncomingFile::RecordIncomingFile(article);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 1);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles"), 1);
    QVERIFY(window->calls.isEmpty());
}

void tst_IncomingFile::categoryFolders() {
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    // A category folder of another category is selected: nothing is listed,
    // but each file's missing category folder is still added, once.
    select(1, 1, 10, 2);
    // The extensions are chosen for their categories: .html and .htm fall into category 1, .weird
    // into category 0.
    const QString page = writeFile(mirror("a") + "/index.html");
    const QString other = writeFile(mirror("a") + "/data.weird");
    const QString page2 = writeFile(mirror("a") + "/more.htm");
    for (const QString& p : {page, other, page2}) {
        modIncomingFile::RecordIncomingFile(webFile(1, 10, p));
    }
    // The first page finds no folder for category 1 and adds one, and data.weird does the same for
    // category 0. For more.htm the lookup returns the folder added earlier, so AddFolder is
    // missing from the third group. TotalFiles follows for each file although none is listed.
    QCOMPARE(window->calls,
             (QStringList{"IsFolderPresent 1 1 10 -1 1", "AddFolder WebPages 1", "TotalFiles",
                          "IsFolderPresent 1 1 10 -1 0", "AddFolder Other 0", "TotalFiles",
                          "IsFolderPresent 1 1 10 -1 1", "TotalFiles"}));
    // This is the folder added for the first page. Its ids must equal those of the lookup, or the
    // next file of that category would not find it and would add a second one.
    const CFolderInfo& folder = window->folders.at(0).second;
    QCOMPARE(folder.FolderType, int(FolderFileCategory));
    QCOMPARE(folder.ProjectID, 1);
    QCOMPARE(folder.SourceType, 1);
    QCOMPARE(folder.SourceID, 10);
    QCOMPARE(folder.NewsServerID, -1);
    QVERIFY(window->items.isEmpty());
}

// The selected category decides the form. With -1 or 1 an item shows title and URL, and the first
// file of the run goes to the top; with 2 or 0 it shows file name and size, and files go to the
// end.
void tst_IncomingFile::listForms_data() {
    QTest::addColumn<int>("catId");        // the selected category (-1: the website itself)
    QTest::addColumn<QString>("name");     // file names recorded in turn
    QTest::addColumn<QStringList>("keys"); // the list afterwards, by file name
    QTest::addColumn<QString>("text");     // text of the item of the last file
    QTest::addColumn<QString>("sub");      // its first sub-item
    // Title form: the first file of the run goes to the top.
    QTest::newRow("website selected")
        << -1 << "b.html,c.gif,a.html" << QStringList{"b.html", "c.gif", "a.html"} << "Title a.html"
        << "/a.html";
    QTest::newRow("category 1 selected")
        << 1 << "b.html,a.html" << QStringList{"b.html", "a.html"} << "Title a.html"
        << "/a.html";
    // Name form: file name and formatted size, always at the end.
    QTest::newRow("image category")
        << 2 << "x.gif,y.png" << QStringList{"x.gif", "y.png"} << "y.png"
        << "1,234";
    // An empty file shows an empty size, not "0".
    QTest::newRow("other category, empty file")
        << 0 << "z.weird" << QStringList{"z.weird"} << "z.weird"
        << "";
}

void tst_IncomingFile::listForms() {
    QFETCH(int, catId);
    QFETCH(QString, name);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QString, sub);
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    // An item already listed from an earlier run, so "top" is visible.
    window->items.append({"earlier", "Earlier", {}});
    select(1, 1, 10, qint16(catId));
    QStringList expected;
    for (const QString& n : name.split(',')) {
        // Files other than .weird get 1234 bytes, enough for the formatted size to contain a group
        // separator.
        const QByteArray content = n.endsWith(".weird") ? QByteArray() : QByteArray(1234, 'x');
        const QString path = writeFile(mirror("a") + "/" + n, content);
        modIncomingFile::RecordIncomingFile(webFile(1, 10, path, "Title " + n));
    }
    for (const QString& k : keys) {
        expected << mirror("a") + "/" + k;
    }
    QStringList listed = window->keys();
    // In title form the first file went above "earlier" and the later ones below it. Recording b,
    // c, a gives b, earlier, c, a, so "earlier" sits at index 1; without it the order is that of
    // recording.
    if (catId == -1 || catId == 1) {
        QCOMPARE(listed.takeAt(1), QStringLiteral("earlier")); // after the first file
    } else {
        // In name form each file was appended, so the old item is still at the top.
        QCOMPARE(listed.takeFirst(), QStringLiteral("earlier"));
    }
    QCOMPARE(listed, expected);
    // Found by key, since the old item shifts the positions.
    const auto& last = window->items.at(window->keys().indexOf(expected.last()));
    QCOMPARE(last.text, text);
    QString shownSub = last.subItems.value(0);
    // The size is grouped by the system locale, so 1234 may appear with a separator other than the
    // comma written in the test data.
    shownSub.replace(QLocale::system().groupSeparator(), ",");
    QCOMPARE(shownSub, sub);
}

// The differently cased item does not stop the first recording from adding its own. The second
// recording finds the key listed and does not even try to add it, hence one AddItem call for two
// recordings.
void tst_IncomingFile::listedFileNotAddedTwice() {
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    select(1, 1, 10, -1);
    const QString page = writeFile(mirror("a") + "/index.html");
    // Keys compare exactly: an item whose key differs in case is another item.
    window->items.append({page.toUpper(), "upper", {}});
    modIncomingFile::RecordIncomingFile(webFile(1, 10, page, "first"));
    modIncomingFile::RecordIncomingFile(webFile(1, 10, page, "second"));
    QCOMPARE(window->items.size(), 2);
    // The count is refreshed on each recording, also when the list did not change.
    QCOMPARE(window->calls.count("TotalFiles"), 2);
    QCOMPARE(window->calls.filter("AddItem").size(), 1);
    // Seen marks are not merged: recording the same path twice leaves two of them. Code that
    // counts or joins marks has to allow for such duplicates.
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 2);
}

// Every file a run records while the list shows its source is looked up by its key, not by
// walking the list's items (which made a long run's recording grow with its square).
void tst_IncomingFile::listedFilesLookedUpByKey() {
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    select(1, 1, 10, -1);
    for (int i = 0; i < 50; ++i) {
        const QString page = writeFile(mirror("a") + QStringLiteral("/p%1.html").arg(i));
        modIncomingFile::RecordIncomingFile(webFile(1, 10, page, "page"));
    }
    QCOMPARE(window->items.size(), 50);
    // Reading the keys of all listed items for each new file would come to 0 + 1 + ... + 49 = 1225
    // reads here.
    QCOMPARE(window->keyReads, 0);
}

// An article is listed under "A" plus its article index, with size, date and path as sub-items.
// Its SourceID is stored as NewsgroupID.
void tst_IncomingFile::articles() {
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    select(3, 2, 77, -1);
    CIncomingFile a;
    a.SourceType = SourceNewsgroup;
    a.ProjectID = 3;
    a.SourceID = 77;
    a.NewsServerID = 5;
    a.MessageID = "<one@example>";
    a.ArticleIndex = 12;
    // Listed as its poster wrote it.
    a.Subject = "=?UTF-8?Q?Pictures?= (1/2)";
    // Larger than 32 bits can hold. Cut to 32 bits it would become 705,032,704, which no longer
    // starts with the 5 checked below.
    a.FileSize = 5'000'000'000LL;
    a.Date_ = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
    a.FullPathname = AppFolder() + "/Usenet/Attachments/pic.jpg";
    modIncomingFile::RecordIncomingFile(a);

    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles WHERE ProjectID = 3 AND "
                   "NewsServerID = 5 AND NewsgroupID = 77 AND MessageID = '<one@example>' "
                   "AND ArticleIndex = 12"),
             1);
    QCOMPARE(window->keys(), QStringList{"A12"});
    const auto& item = window->items.at(0);
    QCOMPARE(item.text, QStringLiteral("Pictures (1/2)"));
    QCOMPARE(item.subItems.size(), 3);
    // Only the first digit is compared, because the rest of the formatted size depends on the
    // locale.
    QVERIFY(item.subItems.at(0).startsWith("5"));
    QCOMPARE(item.subItems.at(1),
             QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
    QCOMPARE(item.subItems.at(2), a.FullPathname);

    // The same key again: the old item stays, the count is still refreshed.
    a.Subject = "changed";
    modIncomingFile::RecordIncomingFile(a);
    QCOMPARE(window->items.size(), 1);
    QCOMPARE(window->items.at(0).text, QStringLiteral("Pictures (1/2)"));
    QCOMPARE(window->calls.count("TotalFiles"), 2);
    // Unlike web files, articles get another catalogue row when they are recorded again; only the
    // list refuses the repeated key.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles"), 2);

    // Another group selected: catalogued, not listed. The server is not compared.
    a.ArticleIndex = 13;
    // Group 78 is not the selected group 77, so index 13 must not turn up in the list.
    a.SourceID = 78;
    modIncomingFile::RecordIncomingFile(a);
    a.SourceID = 77;
    // The selection has server -1 and the article server 99, yet it is listed, because project,
    // source type and group agree.
    a.NewsServerID = 99;
    a.ArticleIndex = 14;
    modIncomingFile::RecordIncomingFile(a);
    QCOMPARE(window->keys(), (QStringList{"A12", "A14"}));

    // No Message-ID: neither catalogued nor listed.
    const QStringList before = window->calls;
    a.MessageID.clear();
    a.ArticleIndex = 15;
    modIncomingFile::RecordIncomingFile(a);
    // Four rows come from indexes 12 (twice), 13 and 14. The article without a Message-ID adds
    // none.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedArticles"), 4);
    QCOMPARE(window->calls, before);
}

// Pages of a web search live only in the window's list; neither catalogue table receives a row.
// They are listed when their view matches the selected one, here view 1.
void tst_IncomingFile::searchPages() {
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    select(4, 3, 8, -1, 1);
    auto page = [](const QString& path, qint32 view) {
        CIncomingFile f;
        f.SourceType = SourceWebSearch;
        f.ProjectID = 4;
        f.SourceID = 8;
        f.SearchEngineView = view;
        f.FullPathname = path;
        f.Title = "T " + path;
        f.URL = "http://result.example/" + path;
        f.AddFile = true;
        return f;
    };
    modIncomingFile::RecordIncomingFile(page("r1", 1));
    modIncomingFile::RecordIncomingFile(page("s1", 2)); // summary pages are another view
    modIncomingFile::RecordIncomingFile(page("r2", 1));
    // The list goes from r1, r2 to r2, r1: the old item is taken out and added again at the end,
    // whereas a web file or article that is already listed stays where it is.
    modIncomingFile::RecordIncomingFile(page("r1", 1)); // listed already: moves to the end
    QCOMPARE(window->keys(), (QStringList{"r2", "r1"}));
    QCOMPARE(window->items.at(1).subItems, QStringList{"http://result.example/r1"});
    // One refresh each for r1, r2 and the repeated r1. The page of view 2 causes none.
    QCOMPARE(window->calls.count("TotalFiles"), 3);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);
}

void tst_IncomingFile::unknownSourceTypeIgnored() {
    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    // Apart from its source type this is a valid web file, so nothing else can be the reason for
    // ignoring it.
    CIncomingFile f = webFile(1, 10, writeFile(mirror("a") + "/x.html"));
    // The values used elsewhere are 1 for websites, 2 for newsgroups and 3 for web searches; 0 and
    // 4 lie just outside that range.
    for (qint16 type : {qint16(0), qint16(4), qint16(-1)}) {
        f.SourceType = type;
        modIncomingFile::RecordIncomingFile(f);
    }
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
    QVERIFY(window->calls.isEmpty());
}

// After a completed run, a file is stale when the website has a catalogue row for it but the run
// left no seen mark. Stale files lose their row, their file on disk and their list item. The paths
// here cover the cases that decide between keeping and removing.
void tst_IncomingFile::staleFilesOfCompletedWebsite() {
    const qint32 site = addWebsite(1, "www.site.example");
    const qint32 otherSite = addWebsite(2, "www.site.example"); // shares the folder
    const QString root = mirror("site");
    const QString kept = writeFile(root + "/index.html");
    const QString unchanged = writeFile(root + "/old/unchanged.gif");
    const QString gone = writeFile(root + "/lonely/gone.html");
    const QString goneBeside = writeFile(root + "/busy/gone.gif");
    const QString stays = writeFile(root + "/busy/stays.txt");
    // Catalogued without ever being written, so its row has to go although there is no file to
    // delete.
    const QString missing = root + "/missing.html";
    const QString seenElsewhere = writeFile(root + "/elsewhere.html");
    const QString ofOtherSite = writeFile(root + "/theirs.html");

    // A previous run catalogued all of them.
    for (const QString& p : {kept, unchanged, gone, goneBeside, stays, missing, seenElsewhere}) {
        modIncomingFile::RecordIncomingFile(webFile(1, site, p));
    }
    modIncomingFile::RecordIncomingFile(webFile(2, otherSite, ofOtherSite));
    // Both websites end without completing. That clears their marks but keeps files and rows, so
    // the run below starts like a second visit.
    modIncomingFile::RemoveStaleWebFiles(2, 1, otherSite, false);
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);

    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    for (const QString& p : {kept, gone, stays}) {
        window->items.append({p, p, {}});
    }
    // This run sees two of them again, one reported unchanged and one twice;
    // another website records a third path meanwhile.
    modIncomingFile::RecordIncomingFile(webFile(1, site, kept));
    // A file reported unchanged gets a seen mark as well; without one it would be removed as
    // stale.
    modIncomingFile::RecordIncomingFile(webFile(1, site, unchanged, {}, false));
    modIncomingFile::RecordIncomingFile(webFile(1, site, kept));
    modIncomingFile::RecordIncomingFile(webFile(1, site, stays));
    QVERIFY(Exec("INSERT INTO TempFileCompare (ProjectID, SourceType, SourceID, FullPathname) "
                 "VALUES (9, 1, 99, ?)",
                 {seenElsewhere}));
    // Drops the calls made while recording, so the checks below see only what the removal did.
    window->calls.clear();

    // Of the website's seven rows four have no mark of its own. The mark of website 99 spares
    // elsewhere.html, which leaves three to remove.
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);

    for (const QString& p : {kept, unchanged, stays, seenElsewhere, ofOtherSite}) {
        QVERIFY2(QFile::exists(p), qPrintable(p));
        // Exactly one row each, also for index.html, which was recorded three times in total.
        QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE FullPathname = ?", {p}), 1);
    }
    for (const QString& p : {gone, goneBeside, missing}) {
        QVERIFY2(!QFile::exists(p), qPrintable(p));
        QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE FullPathname = ?", {p}), 0);
        // The window is told about each removed file, including two that were not in its list.
        QVERIFY(window->calls.contains("DeleteItemFromLV " + p));
    }
    QVERIFY(!QDir(root + "/lonely").exists()); // its last entry went
    QVERIFY(QDir(root + "/busy").exists());    // still holds a file
    QCOMPARE(window->keys(), (QStringList{kept, stays}));
    // The total is refreshed after the last item is gone, so it counts the final state.
    QCOMPARE(window->calls.last(), QStringLiteral("TotalFiles"));
    // Every seen mark of the website went; the other website's stays.
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare WHERE SourceID = ?", {site}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 1);
}

// A run that was stopped did not visit everything, so a missing mark proves nothing. b.html stays
// although this run did not see it, while the marks are cleared and the website counts as ended.
void tst_IncomingFile::stoppedWebsiteKeepsFiles() {
    const qint32 site = addWebsite(1, "www.site.example");
    const QString a = writeFile(mirror("site") + "/a.html");
    const QString b = writeFile(mirror("site") + "/b.html");
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RecordIncomingFile(webFile(1, site, b));
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    // Stopped after one file this time.
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    QVERIFY(QFile::exists(b));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);
    const QString c = writeFile(mirror("site") + "/c.html");
    modIncomingFile::RecordIncomingFile(webFile(1, site, c));
    // The stopped run reset the remembered ids too, so c.html starts a new run.
    QVERIFY(webRows("RetrievedWebFiles", c).value(0).firstFile);
}

// Removal works on disk and catalogue without a window. No file was recorded between the two
// calls, so the single catalogued page is stale.
void tst_IncomingFile::staleWithWindowClosed() {
    const qint32 site = addWebsite(1, "www.site.example");
    const QString a = writeFile(mirror("site") + "/a.html");
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    window = new FakeProjectsWindow; // not registered
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QVERIFY(!QFile::exists(a));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
    QVERIFY(window->calls.isEmpty());
}

void tst_IncomingFile::staleNeverLeavesMirrorFolder() {
    // An address with a scheme and a page name still leads to the folder "site".
    const qint32 site = addWebsite(1, "http://www.site.example/start.html");
    const QString inside = writeFile(mirror("site") + "/page.html");
    // Catalogued paths that lie outside the website's folder: another site's
    // folder, the data folder, and a path that climbs out of the mirror.
    const QString neighbour = writeFile(mirror("sitex") + "/page.html");
    const QString data = writeFile(AppFolder() + "/important.txt");
    // As text this path begins with the website's folder, but it resolves to the page in "other".
    // The ".." has to be resolved before the comparison.
    const QString climbing = mirror("site") + "/../other/page.html";
    writeFile(mirror("other") + "/page.html");
    for (const QString& p : {inside, neighbour, data, climbing}) {
        // The rows are written directly and not through the recorder, which would also leave seen
        // marks. Without marks all four paths are stale.
        QVERIFY(Exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                     "FileType, FullPathname, FileLength, FirstFile) VALUES (1, 1, ?, 'html', ?, "
                     "4, 0)",
                     {site, p}));
    }
    // With ErrOn set, the refusals appear as message boxes, which ScriptedDialogs expects and
    // answers. The flag is global and is therefore set back after the block.
    ErrOn = true;
    {
        ScriptedDialogs dialogs;
        // Three of the four paths lie outside the folder, and each is reported on its own.
        for (int i = 0; i < 3; ++i) {
            dialogs.expectMsgBox("lies outside the website's folder");
        }
        modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
        QVERIFY(dialogs.allConsumed());
        QVERIFY(!QFile::exists(inside));
        QVERIFY(QFile::exists(neighbour));
        QVERIFY(QFile::exists(data));
        QVERIFY(QFile::exists(mirror("other") + "/page.html"));
        QVERIFY(QDir(mirror("other")).exists());
        // The refused rows are dropped with the files kept, so the next
        // completed run has nothing more to report.
        QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
        modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
        // Still three boxes after the second call, so that call had nothing to report.
        QVERIFY(dialogs.log().size() == 3);
    }
    ErrOn = false;

    // A website the catalogue no longer knows: nothing is deleted from disk.
    const QString orphan = writeFile(mirror("site") + "/orphan.html");
    QVERIFY(Exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, FullPathname) "
                 "VALUES (1, 1, 555, ?)",
                 {orphan}));
    // Website 555 has no row in Websites, so there is no address from which its folder could be
    // worked out.
    modIncomingFile::RemoveStaleWebFiles(1, 1, 555, true);
    QVERIFY(QFile::exists(orphan));
}

// The rows pin down when a removal is held back: more than 20 stale files that are also more than
// half of the catalogued ones. The columns give catalogued and seen files; the stale ones are the
// difference.
void tst_IncomingFile::tooManyStaleFilesAreKept_data() {
    QTest::addColumn<int>("catalogued");
    QTest::addColumn<int>("seen");
    QTest::addColumn<bool>("held");
    // A site that suddenly shows none but its start page (404 everywhere) or
    // none of its files (a log-in page in place of each) has not lost them.
    QTest::newRow("all but one gone") << 602 << 1 << true;
    QTest::newRow("all gone") << 602 << 0 << true;
    // 21 stale files are more than 20, and also more than half of 41, so this is the smallest case
    // that is held.
    QTest::newRow("21 of 41 gone") << 41 << 20 << true;
    // 21 stale files again, but exactly half of 42 is not more than half, so they are removed.
    QTest::newRow("exactly half gone") << 42 << 21 << false;
    // Everything is gone, yet 20 files do not exceed the limit of 20. Small websites can thus lose
    // all their files in one run.
    QTest::newRow("20 of 20 gone") << 20 << 0 << false;
    QTest::newRow("a few gone") << 30 << 27 << false;
}

void tst_IncomingFile::tooManyStaleFilesAreKept() {
    QFETCH(int, catalogued);
    QFETCH(int, seen);
    QFETCH(bool, held);
    const qint32 site = addWebsite(1, "http://www.site.example/");
    QStringList paths;
    for (int i = 0; i < catalogued; ++i) {
        paths << writeFile(mirror("site") + QStringLiteral("/f%1.html").arg(i));
        // Catalogued directly, so that no seen marks arise; the loop below then marks exactly as
        // many files as the data row says.
        QVERIFY(Exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                     "FileType, FullPathname, FileLength, FirstFile) VALUES (1, 1, ?, 'html', ?, "
                     "4, 0)",
                     {site, paths.last()}));
    }
    for (int i = 0; i < seen; ++i) {
        modIncomingFile::RecordIncomingFile(webFile(1, site, paths[i], {}, false));
    }
    const modIncomingFile::StaleFiles result =
        modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QCOMPARE(result.Held, held);
    // Stale and Catalogued are reported in both cases, so the caller can tell how many files a
    // held removal concerned.
    QCOMPARE(result.Stale, catalogued - seen);
    QCOMPARE(result.Catalogued, catalogued);
    QCOMPARE(result.Deleted, held ? 0 : catalogued - seen);
    // Holding back applies to the whole set: either no stale file goes or all of them do.
    const int left = held ? catalogued : seen;
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), left);
    int onDisk = 0;
    for (const QString& p : paths) {
        onDisk += QFile::exists(p) ? 1 : 0;
    }
    QCOMPARE(onDisk, left);
    // The seen marks go either way: the next completed run decides afresh.
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);
}

void tst_IncomingFile::emptySiteLabelKeepsWebPages() {
    // "localhost" has no site label: its folder would be WebPages itself, the
    // copy of every site. Stale removal passes such a website over.
    const qint32 site = addWebsite(1, "localhost");
    const QString webPages = AppFolder() + "/WebPages";
    const QString page = writeFile(webPages + "/index.html");
    const QString othersPage = writeFile(mirror("other") + "/index.html");
    // This page lies below WebPages, so it would pass for a file of the website if WebPages itself
    // were accepted as its folder, and it would be deleted.
    QVERIFY(Exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, FullPathname) "
                 "VALUES (1, 1, ?, ?)",
                 {site, othersPage}));
    modIncomingFile::RecordIncomingFile(webFile(1, site, page));
    // Clears the mark of index.html, which makes both catalogued pages stale for the completed run
    // below.
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    ErrOn = true;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMsgBox("no file of it was removed");
        modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
        QVERIFY(dialogs.allConsumed());
    }
    ErrOn = false;
    QVERIFY(QFile::exists(page));
    QVERIFY(QFile::exists(othersPage));
    // Both rows stay along with the files, but the seen marks are cleared as after any other run.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);
}

// Websites with the same label write into the same folder, so a file may be deleted only when no
// other website has a catalogue row for it. The website's own row goes in either case.
void tst_IncomingFile::sharedFolderKeepsFilesOthersCatalogue() {
    // Both hosts give the label "example"; the first also belongs to project 2.
    const qint32 com = addWebsite(1, "www.example.com");
    const qint32 org = addWebsite(1, "www.example.org");
    const qint32 com2 = addWebsite(2, "www.example.com");
    const QString root = mirror("example");
    const QString index = writeFile(root + "/index.html");
    const QString a = writeFile(root + "/a.html");
    const QString b = writeFile(root + "/docs/b.html");
    // Plays one whole run: records the given paths and then ends the website, as completed or not.
    const auto run = [&](qint32 project, qint32 site, const QStringList& paths, bool completed) {
        for (const QString& p : paths) {
            modIncomingFile::RecordIncomingFile(webFile(project, site, p));
        }
        modIncomingFile::RemoveStaleWebFiles(project, 1, site, completed);
    };
    run(1, com, {index, a}, false);
    run(1, org, {index, b}, false);
    run(2, com2, {index, a}, false);
    // Every website has rows for what it wrote.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE FullPathname = ?", {index}), 3);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE ProjectID = 2"), 2);

    window = new FakeProjectsWindow;
    SetProjectsWindow(window);
    select(1, 1, org, -1);
    window->items.append({index, index, {}});
    window->items.append({b, b, {}});

    // The .com website of project 1 no longer has any of its files.
    run(1, com, {}, true);
    QVERIFY(QFile::exists(index));
    QVERIFY(QFile::exists(a));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE SourceID = ?", {com}), 0);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE SourceID = ?", {org}), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE SourceID = ?", {com2}), 2);
    QCOMPARE(window->keys(), (QStringList{index, b})); // the .org list keeps its items

    // Project 2's website drops a.html too: nobody catalogues it any more.
    run(2, com2, {index}, true);
    QVERIFY(!QFile::exists(a));
    QVERIFY(QFile::exists(index));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE FullPathname = ?", {a}), 0);
    // The rows of the .org website and of project 2 remain.
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles WHERE FullPathname = ?", {index}), 2);
}

// A file whose seen mark was lost looks exactly like one the website no longer has. The recorder
// therefore remembers that a mark is missing and removes nothing at the end of that run.
void tst_IncomingFile::lostSeenMarkKeepsWebsiteFiles() {
    const qint32 site = addWebsite(1, "www.site.example");
    const QString a = writeFile(mirror("site") + "/a.html");
    const QString b = writeFile(mirror("site") + "/b.html");
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);

    // The disk fills up: the seen marks cannot be written, the new file's
    // catalogue row was.
    QVERIFY(Exec("CREATE TEMP TRIGGER fullDisk BEFORE INSERT ON TempFileCompare "
                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RecordIncomingFile(webFile(1, site, b));
    QVERIFY(Exec("DROP TRIGGER fullDisk"));
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);
    // The table has no marks, so without the remembered loss both files would count as stale and
    // be deleted; two files are too few for the limit on large removals to help.
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QVERIFY(QFile::exists(a));
    QVERIFY(QFile::exists(b));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 2);

    // A mark lost after recording (its write was not committed) counts alike.
    const CIncomingFile lost = webFile(1, site, b);
    modIncomingFile::RecordIncomingFile(lost);
    // Tells the recorder about a mark that was written at first and lost later. a.html was not
    // seen in this run and still has to stay, since the marks as a whole can no longer be relied
    // on.
    modIncomingFile::NoteUnmarkedFile(lost);
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QVERIFY(QFile::exists(a));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 2);

    // The next run that marks every file removes what it did not see.
    modIncomingFile::RecordIncomingFile(webFile(1, site, b));
    // The remembered loss ended with the previous run. This one marked b.html without trouble, so
    // the unseen a.html is removed.
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QVERIFY(!QFile::exists(a));
    QVERIFY(QFile::exists(b));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 1);
}

void tst_IncomingFile::backslashBelongsToFileName() {
    // A "\" is a character of a Linux file name: the folder that held
    // "keep\gone.html" is the mirror folder, not the site's empty "keep".
    const qint32 site = addWebsite(1, "www.site.example");
    const QString keep = mirror("site") + "/keep";
    QVERIFY(QDir().mkpath(keep));
    // The C++ escape stands for a single backslash in the file name. Read as a separator, it would
    // place the file in "keep".
    const QString page = writeFile(mirror("site") + "/keep\\gone.html");
    modIncomingFile::RecordIncomingFile(webFile(1, site, page));
    QCOMPARE(webRows("RetrievedWebFiles", page).value(0).fileType, QStringLiteral("html"));
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QVERIFY(!QFile::exists(page));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 0);
    // Removing a file also removes its folder once that is empty. "keep" is empty from the start,
    // so it would vanish if the backslash were taken for a slash.
    QVERIFY(QDir(keep).exists());
}

// Starting another project clears the work table, but the marks of a website still being retrieved
// must survive, as its end compares the catalogue with them.
void tst_IncomingFile::clearingSparesLiveWebsite() {
    const qint32 site = addWebsite(1, "www.live.example");
    const QString a = writeFile(mirror("live") + "/a.html");
    const QString b = writeFile(mirror("live") + "/b.html");
    // A previous run catalogued both; rows of an ended run linger.
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RecordIncomingFile(webFile(1, site, b));
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, false);
    // A mark of a website that is not under way, like one left by a run that never reached its
    // end.
    QVERIFY(Exec("INSERT INTO TempFileCompare (ProjectID, SourceType, SourceID, FullPathname) "
                 "VALUES (7, 1, 70, '/left/over')"));
    // With no website under way the whole table goes.
    modIncomingFile::ClearTempFileCompare();
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);

    // The website is retrieved again; while it runs another project is
    // started, which clears the work table first.
    modIncomingFile::RecordIncomingFile(webFile(1, site, a));
    modIncomingFile::RecordIncomingFile(webFile(1, site, b));
    QVERIFY(Exec("INSERT INTO TempFileCompare (ProjectID, SourceType, SourceID, FullPathname) "
                 "VALUES (7, 1, 70, '/left/over')"));
    modIncomingFile::ClearTempFileCompare();
    // The two marks of the running website stay and the leftover row goes.
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 2);

    // At its end the website keeps every file it saw.
    modIncomingFile::RemoveStaleWebFiles(1, 1, site, true);
    QVERIFY(QFile::exists(a));
    QVERIFY(QFile::exists(b));
    QCOMPARE(Count("SELECT COUNT(*) FROM RetrievedWebFiles"), 2);
    QCOMPARE(Count("SELECT COUNT(*) FROM TempFileCompare"), 0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_IncomingFile)
#include "tst_incomingfile.moc"
