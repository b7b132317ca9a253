/*
 * Tests how InitApplication brings up the catalogue, folders, connection settings and error texts,
 * and how the file-type table answers lookups. InitApplication returns true for failure and false
 * for success. Its results land in globals that outlive a single test, so each test first creates
 * a TempProfile and then calls resetState. Tests of damaged, unfinished or older catalogues
 * prepare the file on disk, close it, and then let start-up find it.
 */
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "AppFolder.h"
#include "AppState.h"
#include "Catalogue.h"
#include "Settings.h"
#include "TempProfile.h"

// Start-up initialisation and the file-type table.
class tst_AppState : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesCatalogueAndFolders();
    void connectionMode_data();
    void connectionMode();
    void missingResultTableFails();
    void damagedFileFails();
    void startCutOffBeforeSchemaStartsAfresh_data();
    void startCutOffBeforeSchemaStartsAfresh();
    void olderCatalogueIsUpgraded();
    void fileTypeLookups_data();
    void fileTypeLookups();
    void emptyFileTypeTableKeepsPrevious();

private:
    void resetState();
};

// Puts the start-up globals back to their state before any start. Without it, values left by an
// earlier test or data row could satisfy a check, or break one that expects nothing to be loaded.
void tst_AppState::resetState() {
    FileTypeTable = {};
    UseDialUp = false;
    ConnectionName.clear();
    for (auto& t : RasErrorText) {
        t.clear();
    }
}

void tst_AppState::firstStartCreatesCatalogueAndFolders() {
    TempProfile profile;
    resetState();
    QVERIFY(!QFile::exists(CatalogueFilePath()));
    // false is success here.
    QCOMPARE(InitApplication(), false);
    QVERIFY(QFile::exists(AppFolder() + "/Wendrin.db"));
    QVERIFY(ResultTablesReady());
    QVERIFY(QDir(AppFolder() + "/Usenet/Attachments").exists());
    QVERIFY(QDir(AppFolder() + "/SearchResults").exists());
    QVERIFY(FileTypeTable.loaded);
    // Row 0 is the built-in fallback: a lookup that finds no match returns index 0 and so reads
    // "Other".
    QCOMPARE(FileTypeTable.rows.at(0).Category, QStringLiteral("Other"));
    // The array is indexed directly by the dial-up error number.
    QCOMPARE(RasErrorText[678], QStringLiteral("No Answer"));
    // A second start opens the same file again.
    Catalogue::Close();
    // Closing first makes this start open the file from disk again, so it meets a catalogue that
    // already has its tables.
    QCOMPARE(InitApplication(), false);
}

// Only the exact text "NETWORK" turns dial-up off. Anything else, including other letter case, an
// empty value or no setting at all, means dial-up.
void tst_AppState::connectionMode_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("dialUp");
    QTest::newRow("NETWORK") << true << "NETWORK" << false;
    QTest::newRow("network, small letters") << true << "network" << true;
    QTest::newRow("RAS") << true << "RAS" << true;
    QTest::newRow("empty") << true << "" << true;
    QTest::newRow("missing") << false << "" << true;
}

void tst_AppState::connectionMode() {
    QFETCH(bool, present);
    QFETCH(QString, type);
    QFETCH(bool, dialUp);
    TempProfile profile;
    resetState();
    // Starts from the opposite of the expected value, so the check passes only if InitApplication
    // really assigned it.
    UseDialUp = !dialUp;
    if (present) {
        Settings::SaveSetting("Connection", "Type", type);
    }
    // Saved for every row: the connection name is read in network mode too.
    Settings::SaveSetting("Connection", "DialUp", "My ISP");
    QCOMPARE(InitApplication(), false);
    QCOMPARE(UseDialUp, dialUp);
    QCOMPARE(ConnectionName, QStringLiteral("My ISP"));
}

// A catalogue that has its schema but lacks one result table is reported as a failure, not
// repaired. This is the opposite of a file without any tables, which gets a new schema.
void tst_AppState::missingResultTableFails() {
    TempProfile profile;
    resetState();
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("DROP TABLE RetrievedArticles"));
    // Lets go of the connection before Close; a live query would keep it in use.
    q = QSqlQuery();
    Catalogue::Close();
    // This setting would turn UseDialUp off. The flag is set to true beforehand, so finding it
    // still true afterwards proves that the step was not reached.
    Settings::SaveSetting("Connection", "Type", "NETWORK");
    UseDialUp = true;
    QCOMPARE(InitApplication(), true);
    // The steps after the failing one did not run.
    QVERIFY(!FileTypeTable.loaded);
    QVERIFY(RasErrorText[678].isEmpty());
    QVERIFY(UseDialUp);
    QVERIFY(!QDir(AppFolder() + "/SearchResults").exists());
    QVERIFY(!ResultTablesReady());
}

void tst_AppState::damagedFileFails() {
    TempProfile profile;
    resetState();
    QFile f(CatalogueFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is not empty and does not start with SQLite's header, so it cannot pass for a start
    // that was cut off, as a 0-byte file does.
    f.write("This is not a catalogue at all, just some text that fills a page.");
    // Writes the buffered text to disk before start-up reads the file.
    f.close();
    QCOMPARE(InitApplication(), true);
    QVERIFY(!Catalogue::IsOpen());
    // The damaged file is left for the user; it is not replaced.
    QVERIFY(QFileInfo(CatalogueFilePath()).size() > 0);
}

void tst_AppState::startCutOffBeforeSchemaStartsAfresh_data() {
    QTest::addColumn<bool>("zeroBytes");
    QTest::newRow("0-byte file") << true;
    QTest::newRow("database without tables") << false;
}

void tst_AppState::startCutOffBeforeSchemaStartsAfresh() {
    QFETCH(bool, zeroBytes);
    TempProfile profile;
    resetState();
    // Opening a file creates the file but not its folder.
    QDir().mkpath(AppFolder());
    if (zeroBytes) {
        QFile f(CatalogueFilePath());
        // Opening for writing is enough to create the file with 0 bytes; it is closed when f goes
        // out of scope.
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        // A first start that opened the file and stopped before the schema.
        {
            // A connection name of its own keeps this separate from the catalogue's connection.
            // The braces around it destroy db and q before removeDatabase, which warns when a
            // connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(CatalogueFilePath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Switching to WAL writes the database header, so the file has a size above 0 but no
            // tables.
            QVERIFY(q.exec("PRAGMA journal_mode=WAL"));
            db.close();
        }
        QSqlDatabase::removeDatabase("raw");
        QVERIFY(QFileInfo(CatalogueFilePath()).size() > 0);
    }
    QVERIFY(QFile::exists(CatalogueFilePath()));
    QCOMPARE(InitApplication(), false);
    QVERIFY(ResultTablesReady());
    QVERIFY(FileTypeTable.loaded);
    QVERIFY(Catalogue::TableExists("Projects"));
    QSqlQuery q(Catalogue::Db());
    // A new SQLite database has user_version 0, so the current number shows that the schema step
    // ran to its end.
    QVERIFY(q.exec("PRAGMA user_version") && q.next());
    QCOMPARE(q.value(0).toInt(), Catalogue::kSchemaVersion);
}

// Builds the old catalogue by taking a fresh one back: the newer column and index are removed, the
// old index is restored and the version number is lowered.
void tst_AppState::olderCatalogueIsUpgraded() {
    TempProfile profile;
    resetState();
    // A catalogue of version 1: one RetrievedWebFiles row per local path, news servers
    // without TLS.
    QVERIFY(profile.openFreshCatalogue());
    {
        // The inner scope ends the query before the catalogue is closed.
        QSqlQuery q(Catalogue::Db());
        QVERIFY(q.exec("ALTER TABLE NewsServers DROP COLUMN UseTLS"));
        QVERIFY(q.exec("DROP INDEX idx_RetrievedWebFiles_Path_Source"));
        // The old rule: a path may occur once in the whole table, whichever website it came from.
        QVERIFY(q.exec("CREATE UNIQUE INDEX idx_RetrievedWebFiles_FullPathname ON "
                       "RetrievedWebFiles (FullPathname)"));
        // Stored under the old rule, to show that the upgrade keeps existing rows.
        QVERIFY(q.exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                       "FullPathname) VALUES (1, 1, 10, '/w/example/index.html')"));
        // Marks the file as old, which is how start-up can tell that it needs upgrading.
        QVERIFY(q.exec("PRAGMA user_version=1"));
    }
    Catalogue::Close();
    QCOMPARE(InitApplication(), false);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("PRAGMA user_version") && q.next());
    QCOMPARE(q.value(0).toInt(), Catalogue::kSchemaVersion);
    // The rows stay, and another website may now catalogue the same path.
    QVERIFY(q.exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                   "FullPathname) VALUES (2, 1, 20, '/w/example/index.html')"));
    // The same path from the same source must still be refused, so the new index has to be unique
    // over both together.
    QVERIFY(!q.exec("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                    "FullPathname) VALUES (2, 1, 20, '/w/example/index.html')"));
    QVERIFY(q.exec("SELECT COUNT(*) FROM RetrievedWebFiles") && q.next());
    // The row of source 10 from before the upgrade and the new row of source 20; the refused
    // insert adds nothing.
    QCOMPARE(q.value(0).toInt(), 2);
}

void tst_AppState::fileTypeLookups_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("category");
    QTest::newRow("exact") << "gif" << "Images";
    QTest::newRow("capitals find small letters") << "JPG" << "Images";
    // "dup" is filed under Images (2) and Audio (3). Audio wins by alphabet, although its number
    // is the higher one.
    QTest::newRow("same extension in two categories: first by name") << "dup" << "Audio";
    QTest::newRow("double extension whole") << "tar.gz" << "Archives";
    // The whole extension is compared, so a stored "tar.gz" does not answer for "gz".
    QTest::newRow("last part of a double extension is not enough") << "gz" << "Other";
    QTest::newRow("empty finds no row") << "" << "Other";
    QTest::newRow("unknown") << "xyz" << "Other";
}

void tst_AppState::fileTypeLookups() {
    QFETCH(QString, extension);
    QFETCH(QString, category);
    TempProfile profile;
    resetState();
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q;
    // The fresh catalogue brings its own types and categories; both are emptied so that only the
    // rows below count.
    QVERIFY(Catalogue::Exec(q, "DELETE FROM FileType"));
    QVERIFY(Catalogue::Exec(q, "DELETE FROM FileTypeCategories"));
    const QList<QPair<int, QString>> cats = {{1, "WebPages"}, {2, "Images"}, {3, "Audio"},
                                             {7, "Archives"}, {8, "Empty category"}};
    for (const auto& c : cats) {
        QVERIFY(Catalogue::Exec(q, "INSERT INTO FileTypeCategories (CatID, Category) VALUES (?, ?)",
                                {c.first, c.second}));
    }
    // Seven types: "dup" stands in two categories, and 99 names a category that does not exist.
    const QList<QPair<int, QString>> types = {{1, "htm"}, {2, "gif"},   {2, "jpg"},  {3, "dup"},
                                              {2, "dup"}, {7, "tar.gz"}, {99, "orphan"}};
    for (const auto& t : types) {
        QVERIFY(Catalogue::Exec(q, "INSERT INTO FileType (CatID, FileType) VALUES (?, ?)",
                                {t.first, t.second}));
    }
    LoadFileTypes();
    // Seven types less the orphan make 6; row 0 with "Other" is not part of count().
    QCOMPARE(FileTypeTable.count(), 6); // the orphan type and the empty category have no row
    const int row = FindFileTypeRow(extension);
    QCOMPARE(FileTypeTable.rows.at(row).Category, category);
    // Goes from the row to its category number and back to the name. For an unknown extension this
    // runs through row 0 and must give "Other" as well.
    QCOMPARE(GetCategoryName(FileTypeTable.rows.at(row).CatID), category);
    QCOMPARE(GetCategoryName(0), QStringLiteral("Other"));
    QCOMPARE(GetCategoryName(-1), QString());
    // Category 8 is in the catalogue but has no file type, so the loaded table has no row for it
    // and its name is not found.
    QCOMPARE(GetCategoryName(8), QString());
    QCOMPARE(GetCategoryName(12345), QString());
}

void tst_AppState::emptyFileTypeTableKeepsPrevious() {
    TempProfile profile;
    resetState();
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "DELETE FROM FileType"));
    LoadFileTypes();
    // No records at start-up: no table at all.
    QVERIFY(!FileTypeTable.loaded);
    // 0 also comes back when no table is loaded, so the index alone does not tell an unknown
    // extension from a missing table.
    QCOMPARE(FindFileTypeRow("gif"), 0);
    // Category 0 has a name only once a table is loaded; before that the result is empty.
    QCOMPARE(GetCategoryName(0), QString());
    // Once loaded, a later empty query leaves the previous table in use.
    QVERIFY(Catalogue::Exec(q, "INSERT INTO FileType (CatID, FileType) VALUES (2, 'gif')"));
    // The categories were not deleted in this test, so number 2 is still the catalogue's own
    // Images and the new type finds its category.
    LoadFileTypes();
    QVERIFY(FileTypeTable.loaded);
    QVERIFY(Catalogue::Exec(q, "DELETE FROM FileType"));
    LoadFileTypes();
    // The single gif row from the previous load: a query without records does not replace the
    // table, so lookups keep working.
    QCOMPARE(FileTypeTable.count(), 1);
    QCOMPARE(FileTypeTable.rows.at(FindFileTypeRow("GIF")).Category, QStringLiteral("Images"));
}

QTEST_MAIN(tst_AppState)
#include "tst_appstate.moc"
