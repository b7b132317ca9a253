/*
 * Runs the command that compacts the catalogue against an SQLite catalogue in a throw-away
 * profile. init() fills the catalogue and then deletes most of its projects, so that there is room
 * to win back. A case then calls Compaction::MI_TOOLS_COMPACT_Click() with the expected message
 * box scripted, and checks its result, the files on disk, the row counts and how often the
 * schedule was read again. Hooks, registered windows and services outlive a single case, so
 * cleanup() clears them before the profile goes.
 */
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QWidget>

#include "AppFolder.h"
#include "AppState.h"
#include "CSearchEngineProject.h"
#include "Catalogue.h"
#include "Compaction.h"
#include "NetProject.h"
#include "NewsGroupProject.h"
#include "RetrievalComponents.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"
#include "WindowServices.h"

namespace {

// Counts Reload() calls, which shows how far a compaction got: 1 after a successful one, 0 when it
// is refused or the catalogue cannot be reopened.
class CountingScheduler final : public WindowServices::ScheduleMasterService {
public:
    void Database(const QSqlDatabase&) override {}
    void Reload() override { ++reloads; }
    void Start() override {}
    int reloads = 0;
};

// Reports itself open from the moment it is registered, which is the state that must make the
// compaction refuse. OpenNews and OpenSearch do the same for the other two retrieval windows.
class OpenWeb final : public RetrievalComponents::WebRetrieval {
public:
    bool IsOpen() const override { return true; }
    void SetProject(NetProject) override {}
    void Show() override {}
};

class OpenNews final : public RetrievalComponents::NewsRetrieval {
public:
    bool IsOpen() const override { return true; }
    void SetNewsGroupProject(NewsGroupProject) override {}
    void Show() override {}
};

class OpenSearch final : public RetrievalComponents::SearchRetrieval {
public:
    bool IsOpen() const override { return true; }
    void SetSearchEngineProject(CSearchEngineProject) override {}
    void Show() override {}
};

// Gives -1 when the query fails, so that a failure is not taken for an empty table. The table name
// becomes part of the SQL text, as a placeholder cannot stand for one; pass literals only.
int count(const char* table) {
    QSqlQuery q;
    if (Catalogue::Exec(q, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))) &&
        q.next()) {
        return q.value(0).toInt();
    }
    return -1;
}

// The catalogue files in the data folder, without SQLite's own side files.
QStringList catalogueFiles() {
    QStringList names;
    // Folders are listed too, so one left under the catalogue's name would also be noticed.
    for (const QString& name :
         QDir(AppFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The prefix is compared without regard to case, so "Wendrin.db" counts. The -wal and -shm
        // files may exist whenever the catalogue is open and say nothing about leftovers.
        if (name.startsWith(QLatin1String("wendrin"), Qt::CaseInsensitive) &&
            !name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm"))) {
            names << name;
        }
    }
    return names;
}

// Replaces what the file held; its folder must exist. A failed QVERIFY leaves only this helper:
// the failure is recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class tst_Compaction : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void compactionKeepsEveryRowAndLeavesOneFile();
    void failedCompactionLeavesOldCatalogueWorking();
    void refusedWhileWindowsHoldTheCatalogue_data();
    void refusedWhileWindowsHoldTheCatalogue();
    void failedReopenShowsTheFatalMessage();

private:
    // Owned by the test: made in init() and deleted in cleanup(), so no case sees another's
    // catalogue.
    TempProfile* profile_ = nullptr;
    CountingScheduler scheduler_;
};

void tst_Compaction::init() {
    profile_ = new TempProfile;
    // InitApplication() answers true when it fails, hence the negation. The init hook in
    // failedReopenShowsTheFatalMessage() relies on the same sense.
    QVERIFY(!InitApplication());
    WindowServices::Reset();
    scheduler_.reloads = 0;
    WindowServices::Services().scheduleMaster = &scheduler_;
    QSqlQuery q;
    // One transaction holds all 601 inserts, two for each of the 300 projects and one event, which
    // spares a commit for each.
    Catalogue::Transaction t;
    for (int i = 1; i <= 300; ++i) {
        QVERIFY(
            Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES (?)",
                            {QStringLiteral("Project %1 with a long title to take room").arg(i)}));
        QVERIFY(Catalogue::Exec(q,
                                "INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, "
                                "FileType, FullPathname, Title, URL, FileLength, FirstFile) "
                                "VALUES (?, 1, 1, 'htm', ?, 'Page', 'http://example.test/', 10, 0)",
                                {i, QStringLiteral("/data/WebPages/site/page%1.htm").arg(i)}));
    }
    QVERIFY(
        Catalogue::Exec(q, "INSERT INTO ScheduledEvents (EventName, ScheduledDate, ScheduledTime, "
                           "EventType, RecockEvent) VALUES ('1', '2025-06-11', '10:00:00', 3, 1)"));
    QVERIFY(t.commit());
    // Of the projects numbered 1 to 300 this leaves 100. SQLite keeps the freed pages in the file,
    // so compaction has something to remove.
    QVERIFY(Catalogue::Exec(q, "DELETE FROM Projects WHERE ProjectID > 100"));
}

void tst_Compaction::cleanup() {
    Compaction::SetInitHook({});
    Compaction::SetFatalExitHook({});
    Compaction::SetOpenWindowsHook({});
    RetrievalComponents::RegisterWebRetrieval(nullptr);
    RetrievalComponents::RegisterNewsRetrieval(nullptr);
    RetrievalComponents::RegisterSearchRetrieval(nullptr);
    WindowServices::Reset();
    delete profile_;
    profile_ = nullptr;
}

void tst_Compaction::compactionKeepsEveryRowAndLeavesOneFile() {
    // A copy left behind by an earlier failure does not stand in the way.
    writeFile(CompactedCatalogueFilePath(), "left over from last time");
    const int projects = count("Projects");
    const int files = count("RetrievedWebFiles");
    const int types = count("FileType");
    QCOMPARE(projects, 100);
    QSqlQuery q;
    // Moves the write-ahead log into the main file and empties it. Without this, sizeBefore would
    // miss whatever still sat in the log.
    QVERIFY(Catalogue::Exec(q, "PRAGMA wal_checkpoint(TRUNCATE)"));
    q = QSqlQuery();
    const qint64 sizeBefore = QFileInfo(CatalogueFilePath()).size();
    // Emptied on purpose: finding the table loaded afterwards then proves that the command ran the
    // start-up loading again.
    FileTypeTable = {};

    ScriptedDialogs script; // nothing is asked; what was done is told once
    script.expectMsgBox("The database was compacted.");
    QVERIFY(Compaction::MI_TOOLS_COMPACT_Click());
    QVERIFY(script.allConsumed());
    QCOMPARE(script.messages().size(), 1);
    QCOMPARE(script.lastStyle(), int(Dialogs::vbInformation));
    // The sizes it tells are the catalogue's before and after.
    const qint64 sizeAfter = QFileInfo(CatalogueFilePath()).size() +
                             QFileInfo(CatalogueFilePath() + "-wal").size();
    // The log is added to sizeAfter because the reopened catalogue may have written to it; a
    // missing log counts as 0 bytes. sizeBefore needed no such sum, as the checkpoint had emptied
    // the log.
    QCOMPARE(script.messages().first(), Compaction::CompactedMessage(sizeBefore, sizeAfter));

    // Neither the stale copy written above nor a second catalogue file may remain.
    QCOMPARE(catalogueFiles(), QStringList{QStringLiteral("Wendrin.db")});
    QVERIFY(Catalogue::IsOpen());
    QCOMPARE(Catalogue::Path(), CatalogueFilePath());
    QCOMPARE(count("Projects"), projects);
    QCOMPARE(count("RetrievedWebFiles"), files);
    QCOMPARE(count("FileType"), types);
    QCOMPARE(count("ScheduledEvents"), 1);
    QVERIFY(QFileInfo(CatalogueFilePath()).size() < sizeBefore);
    // The start-up state is back and the schedule is read again.
    QVERIFY(FileTypeTable.loaded);
    QVERIFY(ResultTablesReady());
    QCOMPARE(scheduler_.reloads, 1);
    // The catalogue takes writes again.
    QVERIFY(Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('After')"));
    QCOMPARE(count("Projects"), projects + 1);
}

void tst_Compaction::failedCompactionLeavesOldCatalogueWorking() {
    // A folder in the way of the copy: the engine cannot write it.
    QVERIFY(QDir().mkpath(CompactedCatalogueFilePath()));
    // A file inside keeps the folder from being removed by a plain file removal or an rmdir, so
    // the obstacle stays.
    writeFile(CompactedCatalogueFilePath() + "/keep", "x");
    const int projects = count("Projects");
    ScriptedDialogs script;
    script.expectMsgBox("The database could not be compacted due to the following error:\n\n");
    QVERIFY(!Compaction::MI_TOOLS_COMPACT_Click());
    QVERIFY(script.allConsumed());
    QCOMPARE(script.lastStyle(), int(Dialogs::vbCritical));
    const QString shown = script.messages().value(0);
    // The scripted text covers only the fixed opening of the message. The longer length shows that
    // an error text follows it.
    QVERIFY2(shown.size() > QStringLiteral("The database could not be compacted due to the "
                                           "following error:\n\n")
                                .size(),
             qPrintable(shown));
    QVERIFY(Catalogue::IsOpen());
    QCOMPARE(Catalogue::Path(), CatalogueFilePath());
    // The failure must cost nothing: the same file is open, with its rows, and takes a write
    // below.
    QCOMPARE(count("Projects"), projects);
    QVERIFY(ResultTablesReady());
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES ('After')"));
    QCOMPARE(count("Projects"), projects + 1);
}

void tst_Compaction::refusedWhileWindowsHoldTheCatalogue_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("refused");
    QTest::newRow("web retrieval") << "web" << true;
    QTest::newRow("news retrieval") << "news" << true;
    QTest::newRow("search retrieval") << "search" << true;
    QTest::newRow("news reader shown") << "reader" << true;
    // A reader that exists but is not shown does not hold up the compaction.
    QTest::newRow("news reader hidden") << "hidden reader" << false;
}

void tst_Compaction::refusedWhileWindowsHoldTheCatalogue() {
    QFETCH(QString, open);
    QFETCH(bool, refused);
    OpenWeb web;
    OpenNews news;
    OpenSearch search;
    QWidget reader;
    // The reader is registered nowhere; its object name and whether it is visible are all the
    // command has to go by. The "hidden reader" row matches no branch below, so the widget exists
    // but is never shown.
    reader.setObjectName("frmNewsReader");
    if (open == "web") {
        RetrievalComponents::RegisterWebRetrieval(&web);
    } else if (open == "news") {
        RetrievalComponents::RegisterNewsRetrieval(&news);
    } else if (open == "search") {
        RetrievalComponents::RegisterSearchRetrieval(&search);
    } else if (open == "reader") {
        reader.show();
    }
    // The stale copy is removed by a compaction, and only by one.
    writeFile(CompactedCatalogueFilePath(), "stale");
    ScriptedDialogs script;
    if (refused) {
        script.expectMsgBox("cannot be compacted while");
    } else {
        script.expectMsgBox("The database was compacted.");
    }
    QCOMPARE(Compaction::MI_TOOLS_COMPACT_Click(), !refused);
    QVERIFY(script.allConsumed());
    // The stale copy doubles as a witness: still there after a refusal, gone after a compaction.
    QCOMPARE(QFile::exists(CompactedCatalogueFilePath()), refused);
    QVERIFY(Catalogue::IsOpen());
    if (refused) {
        QCOMPARE(script.lastStyle(), int(Dialogs::vbInformation));
        QCOMPARE(scheduler_.reloads, 0);
    }
}

void tst_Compaction::failedReopenShowsTheFatalMessage() {
    int ended = 0;
    // Answering true makes the initialization after the compaction fail.
    Compaction::SetInitHook([] { return true; });
    // Counts the fatal exit instead of letting it end the test program. It refers to the local
    // counter, so cleanup() must clear the hook.
    Compaction::SetFatalExitHook([&] { ++ended; });
    ScriptedDialogs script;
    script.expectMsgBox("Wendrin was unable to initialize the program.");
    QVERIFY(!Compaction::MI_TOOLS_COMPACT_Click());
    QVERIFY(script.allConsumed());
    QCOMPARE(script.lastStyle(), int(Dialogs::vbCritical));
    QCOMPARE(ended, 1);
    QCOMPARE(scheduler_.reloads, 0);
}

QTEST_MAIN(tst_Compaction)
#include "tst_compaction.moc"
