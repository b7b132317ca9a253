/*
 * Runs the Catalogue functions against real SQLite files and reads the tables back through SQL to
 * see what was stored. Each test builds its own TempProfile, so it does not depend on rows left by
 * another. The upgrade tests share one path: create a current catalogue, undo by hand what the
 * older version lacked, set user_version back, close the file, open it again and compare the rows.
 * Where the catalogue's own view is not enough, a second plain connection looks at the file.
 */
#include <QDate>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include "AppFolder.h"
#include "Catalogue.h"
#include "ErrorReport.h"
#include "Events.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test itself: it fills the table from which the slot of the same name is run once per row.
class tst_Catalogue : public QObject {
    Q_OBJECT
private slots:
    void createsEveryTableWithDefaultRows();
    void boundValuesSurviveQuotes();
    void failedStatementRollsBackTransaction();
    void errorInTransactionShownAfterIt_data();
    void errorInTransactionShownAfterIt();
    void eventsHeldWhileTransactionOpen_data();
    void eventsHeldWhileTransactionOpen();
    void openRefusesDamagedAndMissingFiles();
    void compactionKeepsRowsAndLeavesOneFile();
    void failedCompactionLeavesOldCatalogueWorking();
    void keptStatementsFollowTheConnection();
    void keptWritesBindAsQtSqlBinds_data();
    void keptWritesBindAsQtSqlBinds();
    void keptWritesFollowTheConnection();
    void workTablesStayOffTheFile();
    void olderCatalogueIsUpgradedOnOpen();
    void versionSixGetsSearchResultPictures();
    void failedUpgradeLeavesCatalogueAsItWas();
    void upgradeMendsWebFileTypes();
    void versionFourServersStayPlainWithTheirPorts();
    void versionSevenGainsTheFontTypes();
};

void tst_Catalogue::createsEveryTableWithDefaultRows() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    for (const char* table : {"Projects", "Websites", "RetrievedWebFiles", "TempFileCompare",
                              "RetrievedArticles", "FileTypeCategories", "FileType",
                              "ScheduledEvents", "RAS", "NewsServers", "NewsGroups",
                              "SearchEngines"}) {
        QVERIFY2(Catalogue::TableExists(QLatin1String(table)), table);
    }
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT Category FROM FileTypeCategories WHERE CatID = 1"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("WebPages"));
    QVERIFY(q.exec("SELECT Category FROM FileTypeCategories ORDER BY CatID"));
    QStringList categories;
    while (q.next()) {
        categories << q.value(0).toString();
    }
    for (const char* c : {"Images", "Audio", "Video", "Applications", "Text"}) {
        QVERIFY2(categories.contains(QLatin1String(c)), c);
    }
    // A new file must carry the current version, or the next open would take it for an old
    // catalogue and try to upgrade it.
    QVERIFY(q.exec("PRAGMA user_version"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), Catalogue::kSchemaVersion);
}

void tst_Catalogue::boundValuesSurviveQuotes() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    // Pasted into the SQL text, this value would end its literal after the O and leave a second
    // statement behind the semicolon. Bound, it is plain data: the lookup with the same value
    // finds exactly one row and Projects still exists.
    const QString title = QStringLiteral("O'Brien's \"site\"; DROP TABLE Projects; --");
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "INSERT INTO FileTypeCategories (Category) VALUES (?)", {title}));
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM FileTypeCategories WHERE Category = ?",
                            {title}));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(Catalogue::TableExists("Projects"));
}

void tst_Catalogue::failedStatementRollsBackTransaction() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM FileTypeCategories"));
    QVERIFY(q.next());
    const int before = q.value(0).toInt();
    {
        Catalogue::Transaction t;
        QVERIFY(t.active());
        // This insert succeeds, so the count taken after the block can match the earlier one only
        // if leaving the scope undid it. The failing insert after it must not end the transaction
        // with this row kept.
        QVERIFY(Catalogue::Exec(q, "INSERT INTO FileTypeCategories (Category) VALUES (?)",
                                {QStringLiteral("Fonts")}));
        QVERIFY(!Catalogue::Exec(q, "INSERT INTO NoSuchTable VALUES (1)"));
        // Leaving the scope without commit() rolls the whole write back.
    }
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM FileTypeCategories"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), before);
}

void tst_Catalogue::errorInTransactionShownAfterIt_data() {
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

// Makes a statement fail inside a transaction and checks both halves of the rule: the dialog log
// is still empty while the transaction is open, and holds the message once it has ended, whichever
// way it ended.
void tst_Catalogue::errorInTransactionShownAfterIt() {
    QFETCH(bool, commit);
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    ErrOn = true;
    ScriptedDialogs dialogs;
    dialogs.expectMsgBox("NoSuchTable");
    {
        Catalogue::Transaction outer;
        QSqlQuery q;
        QVERIFY(!Catalogue::Exec(q, "INSERT INTO NoSuchTable VALUES (1)"));
        // No message box waits while the write is open.
        QVERIFY(dialogs.log().isEmpty());
        // In the other data row nothing is called here, so the destructor at the closing brace
        // does the rollback. Both endings must have let the held message out by the time the block
        // is left.
        if (commit) {
            QVERIFY(outer.commit());
        }
    }
    ErrOn = false;
    QVERIFY(dialogs.allConsumed());
    // The log was empty inside the block, so a size of one means a single box, shown after the end
    // and not repeated.
    QCOMPARE(dialogs.log().size(), 1);
}

void tst_Catalogue::eventsHeldWhileTransactionOpen_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("committed") << "commit";
    QTest::newRow("rolled back") << "rollback";
    // This row calls neither commit nor rollback and leaves the ending to the destructor.
    QTest::newRow("left") << "scope";
}

void tst_Catalogue::eventsHeldWhileTransactionOpen() {
    QFETCH(QString, ending);
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    int delivered = 0;
    // A queued call runs only when the event loop hands out events, even on the same thread, so
    // the counter tells whether DoEvents delivered anything. The lambda refers to a local, so the
    // queue must be emptied before the test returns.
    const auto post = [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { ++delivered; }, Qt::QueuedConnection);
    };

    QVERIFY(!Catalogue::InTransaction());
    post();
    QVERIFY(Events::DoEvents());
    QCOMPARE(delivered, 1);
    {
        Catalogue::Transaction outer;
        QVERIFY(outer.active());
        QVERIFY(Catalogue::InTransaction());
        post();
        // While a transaction is open DoEvents returns false and leaves the posted call in the
        // queue, so the counter stays at the 1 reached before.
        QVERIFY(!Events::DoEvents());
        QCOMPARE(delivered, 1);
        {
            // One that cannot start inside it leaves it open.
            Catalogue::Transaction inner;
            QVERIFY(!inner.active());
        }
        // Looked at after the inner object's destructor has run: an inactive transaction must not
        // roll back the outer one.
        QVERIFY(Catalogue::InTransaction());
        QVERIFY(!Events::DoEvents());
        QCOMPARE(delivered, 1);
        if (ending == u"commit") {
            QVERIFY(outer.commit());
        } else if (ending == u"rollback") {
            outer.rollback();
        }
        // In the "scope" row the transaction is still open at this point, so its end can only be
        // checked after the block.
        if (ending != u"scope") {
            QVERIFY(!Catalogue::InTransaction());
            // Ended once: a second end changes nothing.
            outer.rollback();
            QVERIFY(!outer.commit());
        }
    }
    QVERIFY(!Catalogue::InTransaction());
    QVERIFY(Events::DoEvents());
    // One call delivered before the transaction plus the one held during it; the held call is
    // neither lost nor run twice.
    QCOMPARE(delivered, 2);
}

void tst_Catalogue::openRefusesDamagedAndMissingFiles() {
    TempProfile profile;
    const QString path = AppFolder() + "/Wendrin.db";
    QString error;
    // SQLite by default creates a missing file when asked to open it; here a missing catalogue has
    // to be an error with a message.
    QVERIFY(!Catalogue::Open(path, &error));
    QVERIFY(!error.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file has a believable size but lacks the header that a SQLite database starts with, so
    // it must be refused for its content and not for being empty.
    f.write(QByteArray(4096, 'x'));
    f.close();
    QVERIFY(!Catalogue::Open(path, &error));
    QVERIFY(!Catalogue::IsOpen());
    // Creating over an existing file is refused: nothing the user has is lost.
    QVERIFY(!Catalogue::Create(path, &error));
    QCOMPARE(QFileInfo(path).size(), 4096);
}

void tst_Catalogue::compactionKeepsRowsAndLeavesOneFile() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q;
    {
        Catalogue::Transaction t;
        for (int i = 0; i < 200; ++i) {
            QVERIFY(Catalogue::Exec(q, "INSERT INTO FileType (CatID, FileType) VALUES (?, ?)",
                                    {2, QStringLiteral("x%1").arg(i)}));
        }
        QVERIFY(t.commit());
    }
    // Of x0 to x199 this removes x1, x10 to x19 and x100 to x199, which is 1 + 10 + 100 = 111
    // rows. The 89 others stay beside the default types, and the freed space gives compaction
    // something to do.
    QVERIFY(Catalogue::Exec(q, "DELETE FROM FileType WHERE FileType LIKE 'x1%'"));
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM FileType"));
    QVERIFY(q.next());
    const int rows = q.value(0).toInt();
    // Lets go of the statement on the old connection, since compaction closes the catalogue and
    // reopens it under the same name.
    q = QSqlQuery();
    const QString newPath = AppFolder() + "/wendrin_new.db";
    QString error;
    QVERIFY2(Catalogue::Compact(newPath, &error), qPrintable(error));
    QVERIFY(Catalogue::IsOpen());
    // The new path is a working name for the compacted copy: after success nothing is left there
    // and the catalogue is found under its usual name.
    QVERIFY(!QFile::exists(newPath));
    QVERIFY(QFile::exists(AppFolder() + "/Wendrin.db"));
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM FileType"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), rows);
}

void tst_Catalogue::failedCompactionLeavesOldCatalogueWorking() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QString error;
    // A target in a folder that does not exist cannot be written.
    QVERIFY(!Catalogue::Compact(AppFolder() + "/no/such/folder/new.db", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(Catalogue::IsOpen());
    QSqlQuery q;
    // IsOpen alone would not show that the connection still works, so a real query has to find the
    // default rows.
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM FileTypeCategories"));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toInt() > 0);
}

// Checks that statements kept by their SQL text are prepared anew when the connection behind them
// changes, first through compaction and then through another catalogue file. The same two texts
// are used throughout, so a stale statement would show up as a failure or a wrong count.
void tst_Catalogue::keptStatementsFollowTheConnection() {
    const QString count = QStringLiteral("SELECT COUNT(*) FROM FileType WHERE FileType LIKE ?");
    const QString insert = QStringLiteral("INSERT INTO FileType (CatID, FileType) VALUES (?, ?)");
    int generation = 0;
    {
        TempProfile profile;
        QVERIFY(profile.openFreshCatalogue());
        for (const QString& type : {QStringLiteral("kept1"), QStringLiteral("kept2")}) {
            QVERIFY(Catalogue::ExecCached(insert, {2, type}));
        }
        QSqlQuery* rows = Catalogue::ExecCached(count, {QStringLiteral("kept%")});
        QVERIFY(rows && rows->next());
        QCOMPARE(rows->value(0).toInt(), 2);
        // Left unread and unfinished: compaction must still get its lock.
        QVERIFY(Catalogue::ExecCached(QStringLiteral("SELECT FileType FROM FileType")));
        generation = Catalogue::Generation();
        QString error;
        QVERIFY2(Catalogue::Compact(AppFolder() + "/wendrin_new.db", &error), qPrintable(error));
        // The number is compared for being different, not for being larger. The query pointer is
        // fetched again after it, because the earlier one belongs to the connection that
        // compaction closed.
        QVERIFY(Catalogue::Generation() != generation);
        rows = Catalogue::ExecCached(count, {QStringLiteral("kept%")});
        QVERIFY(rows && rows->next());
        QCOMPARE(rows->value(0).toInt(), 2);
        rows->finish();
        // Fewer values than placeholders fail as they do in Exec, rather than
        // running with the values of the last call.
        QVERIFY(!Catalogue::ExecCached(insert, {2}));
        QVERIFY(Catalogue::ExecCached(insert, {2, QStringLiteral("kept3")}));
        // Taken again just before the profile goes, so that the later comparison is with the last
        // state of the first file.
        generation = Catalogue::Generation();
    }
    // Another catalogue file, opened on the same connection name.
    TempProfile other;
    QVERIFY(other.openFreshCatalogue());
    QVERIFY(Catalogue::Generation() != generation);
    QSqlQuery* rows = Catalogue::ExecCached(count, {QStringLiteral("kept%")});
    QVERIFY(rows && rows->next());
    // The rows kept1 to kept3 are in the first file. A statement still tied to it would count 3
    // here instead of 0.
    QCOMPARE(rows->value(0).toInt(), 0);
    rows->finish();
}

// A value written by ExecWrite is stored as QtSql stores it: the same storage
// class and the same value.
void tst_Catalogue::keptWritesBindAsQtSqlBinds_data() {
    QTest::addColumn<QVariant>("value");
    QTest::newRow("no value") << QVariant();
    QTest::newRow("null text") << QVariant(QString());
    QTest::newRow("empty text") << QVariant(QStringLiteral(""));
    QTest::newRow("text with quotes and UTF-8")
        << QVariant(QStringLiteral("it's \"caf\u00e9\" \u65e5\u672c"));
    QTest::newRow("null number") << QVariant(QMetaType(QMetaType::Int));
    QTest::newRow("whole number") << QVariant(qint32(-7));
    QTest::newRow("16-bit number") << QVariant::fromValue(qint16(3));
    // Needs more than 32 bits: cut to an int, 1 << 40 would be stored as 0.
    QTest::newRow("64-bit number") << QVariant(qint64(1) << 40);
    QTest::newRow("flag") << QVariant(true);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("date (through QtSql)") << QVariant(QDate(2026, 12, 26));
}

void tst_Catalogue::keptWritesBindAsQtSqlBinds() {
    QFETCH(QVariant, value);
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QSqlQuery q(Catalogue::Db());
    // Value has no declared type, so SQLite keeps the storage class it was bound with. In a TEXT
    // column the number -7 would be turned into text, and a wrong binding could pass unnoticed.
    QVERIFY(q.exec("CREATE TABLE Scratch (Way TEXT, Value)"));
    QVERIFY(
        Catalogue::ExecWrite("INSERT INTO Scratch (Way, Value) VALUES (?, ?)", {"kept", value}));
    QString error;
    QVERIFY2(Catalogue::ExecWrite("INSERT INTO Scratch (Way, Value) VALUES (?, ?)",
                                  {"kept, told", value}, &error),
             qPrintable(error));
    QVERIFY(Catalogue::Exec(q, "INSERT INTO Scratch (Way, Value) VALUES (?, ?)", {"qt", value}));
    // Sorted by Way the rows are "kept", "kept, told" and "qt", so index 0 and 1 are the two forms
    // of ExecWrite and index 2 is the QtSql reference. quote() writes a value as an SQL literal,
    // which keeps NULL apart from empty text and the number 7 apart from the text '7'.
    QVERIFY(Catalogue::Exec(q, "SELECT typeof(Value), quote(Value) FROM Scratch ORDER BY Way"));
    QStringList types, values;
    while (q.next()) {
        types << q.value(0).toString();
        values << q.value(1).toString();
    }
    QCOMPARE(types.size(), 3);
    QCOMPARE(types.at(0), types.at(2));
    QCOMPARE(types.at(1), types.at(2));
    QCOMPARE(values.at(0), values.at(2));
    QCOMPARE(values.at(1), values.at(2));
    // And a kept lookup reads it back as QtSql reads it, a NULL as a null text.
    QVERIFY(Catalogue::Exec(q, "SELECT Value FROM Scratch WHERE Way = 'qt'") && q.next());
    const QVariant read = q.value(0);
    q.finish();
    QStringList texts;
    QVERIFY(Catalogue::SelectTexts("SELECT Value FROM Scratch WHERE Way = ?", {"kept"}, &texts));
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first(), read.toString());
    // toString gives equal strings for NULL and empty text, so whether the text is null has to be
    // compared separately.
    QCOMPARE(texts.first().isNull(), read.isNull());
}

void tst_Catalogue::keptWritesFollowTheConnection() {
    const QString insert = QStringLiteral("INSERT INTO FileType (CatID, FileType) VALUES (?, ?)");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM FileType WHERE FileType LIKE 'kw%'");
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    QVERIFY(Catalogue::ExecWrite(insert, {2, QStringLiteral("kw1")}));
    QString error;
    QVERIFY2(Catalogue::Compact(AppFolder() + "/wendrin_new.db", &error), qPrintable(error));
    QVERIFY(Catalogue::ExecWrite(insert, {2, QStringLiteral("kw2")}));
    // A value too few, a failing statement and one that cannot be prepared fail.
    QVERIFY(!Catalogue::ExecWrite(insert, {2}));
    QVERIFY(!Catalogue::ExecWrite(QStringLiteral("INSERT INTO Missing VALUES (?)"), {1}));
    // The same failures told to the caller in its own words.
    error.clear();
    QVERIFY(!Catalogue::ExecWrite(insert, {2}, &error));
    // This is the wording of Qt's own SQLite driver, so a caller sees the same text whichever way
    // the statement was run.
    QCOMPARE(error, QStringLiteral("Parameter count mismatch"));
    error.clear();
    QVERIFY(!Catalogue::ExecWrite(QStringLiteral("INSERT INTO Missing VALUES (?)"), {1}, &error));
    QVERIFY2(error.contains(QStringLiteral("Missing")), qPrintable(error));
    QSqlQuery q(Catalogue::Db());
    // Refuses one particular value while the statement runs, after it was prepared and bound
    // without trouble. The insert of kw4 that follows uses the same SQL text and must succeed, so
    // a kept statement has to be reset after a failure. A TEMP trigger belongs to this connection
    // and is not written to the file.
    QVERIFY(q.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON FileType WHEN NEW.FileType = "
                   "'kw3' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVERIFY(!Catalogue::ExecWrite(insert, {2, QStringLiteral("kw3")}));
    QVERIFY(Catalogue::ExecWrite(insert, {2, QStringLiteral("kw4")}));
    QVERIFY(Catalogue::Exec(q, count) && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    q.finish();
    // Kept lookups too, after the compaction; a missing table or value fails.
    QStringList names;
    QVERIFY(Catalogue::SelectTexts(
        QStringLiteral("SELECT FileType FROM FileType WHERE FileType LIKE ? ORDER BY FileType"),
        {QStringLiteral("kw%")}, &names));
    QCOMPARE(names, (QStringList{"kw1", "kw2", "kw4"}));
    QVERIFY(!Catalogue::SelectTexts(QStringLiteral("SELECT a FROM Missing"), {}, &names));
    QVERIFY(!Catalogue::SelectTexts(QStringLiteral("SELECT ?"), {}, &names));
    // Both failed lookups were given the list that already held three names, and they must leave
    // it as it was.
    QCOMPARE(names.size(), 3);
    // Inside a transaction a write is undone with it.
    {
        Catalogue::Transaction transaction;
        QVERIFY(transaction.active());
        QVERIFY(Catalogue::ExecWrite(insert, {2, QStringLiteral("kw5")}));
    }
    QVERIFY(Catalogue::Exec(q, count) && q.next());
    QCOMPARE(q.value(0).toInt(), 3);
}

// A run's work rows live on the connection only: the file never holds them, and reopening
// the catalogue (as after a crash) finds them gone, while every statement keeps its names.
void tst_Catalogue::workTablesStayOffTheFile() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q,
                            "INSERT INTO TempFileCompare (ProjectID, SourceType, SourceID, "
                            "FullPathname, FileLength) VALUES (?, ?, ?, ?, ?)",
                            {1, 1, 2, "/a/b.html", 10}));
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM TempFileCompare WHERE FullPathname = ?",
                            {"/a/b.html"}));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    q.finish();
    {
        // Another connection to the same file sees no work rows.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery look(other);
        // The select succeeds on a plain connection, so the file does have a table of this name,
        // but an empty one. SQLite looks among a connection's temporary tables first, so the same
        // unqualified name can reach the work rows in the catalogue's own connection.
        QVERIFY(look.exec(QStringLiteral("SELECT COUNT(*) FROM TempFileCompare")));
        QVERIFY(look.next());
        QCOMPARE(look.value(0).toInt(), 0);
    }
    // Called after the block, when the database handle and its query are gone; Qt warns about a
    // connection that is removed while still in use.
    QSqlDatabase::removeDatabase("other");

    Catalogue::Close();
    QVERIFY(Catalogue::Open(path, &error));
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM TempFileCompare"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

namespace {
// Turns the open fresh catalogue into one of version 2: headers had no unique
// key, and every fetch stored the highest article number of a group again;
// news servers had no TLS.
bool downgradeToVersionTwo() {
    QSqlQuery q(Catalogue::Db());
    // The order matters: the unique index has to go before the repeated rows can be inserted, and
    // the version is set last, so it changes only if the steps before it succeeded. Five headers
    // result: article 500 three times in group 1, the same number once in group 2, and 501 in
    // group 1.
    return q.exec("ALTER TABLE NewsServers DROP COLUMN UseTLS") &&
           q.exec("DROP INDEX idx_GroupHeaders_Article") &&
           q.exec("CREATE INDEX idx_GroupHeaders_Article ON GroupHeaders "
                  "(NewsServerID, NewsGroupID, ArticleNumber)") &&
           q.exec("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, Subject) "
                  "VALUES (1, 1, 500, 'first'), (1, 1, 500, 'again'), (1, 1, 500, 'and again'), "
                  "(1, 2, 500, 'other group'), (1, 1, 501, 'next')") &&
           q.exec("PRAGMA user_version=2");
}
} // namespace

void tst_Catalogue::olderCatalogueIsUpgradedOnOpen() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    QVERIFY(downgradeToVersionTwo());
    Catalogue::Close();
    QVERIFY2(Catalogue::Open(path, &error), qPrintable(error));
    QCOMPARE(Catalogue::SchemaVersion(), Catalogue::kSchemaVersion);
    QSqlQuery q(Catalogue::Db());
    // Ordered by group and then number, the rows left are 500 and 501 of group 1 and 500 of group
    // 2, which gives "first", "next", "other group".
    QVERIFY(q.exec("SELECT Subject FROM GroupHeaders ORDER BY NewsGroupID, ArticleNumber"));
    QStringList subjects;
    while (q.next()) {
        subjects << q.value(0).toString();
    }
    // The first copy of each header stays; other groups and numbers are untouched.
    QCOMPARE(subjects, QStringList({"first", "next", "other group"}));
    // Article 501 is already there, so this insert must fail; it shows that the upgrade made the
    // index unique again.
    QVERIFY(!q.exec("INSERT INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber) "
                    "VALUES (1, 1, 501)"));
    // Opening again changes nothing.
    Catalogue::Close();
    QVERIFY2(Catalogue::Open(path, &error), qPrintable(error));
    QCOMPARE(Catalogue::SchemaVersion(), Catalogue::kSchemaVersion);
    Catalogue::Close();
}

// A catalogue of version 6 gets the table of the pictures stored for search
// results, empty, and keeps its rows.
void tst_Catalogue::versionSixGetsSearchResultPictures() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    {
        // The query lives in a block of its own so that it is gone before the catalogue is closed.
        QSqlQuery q(Catalogue::Db());
        QVERIFY(q.exec("DROP TABLE SearchResultPictures"));
        QVERIFY(q.exec("INSERT INTO Projects (Title) VALUES ('Kept')"));
        QVERIFY(q.exec("PRAGMA user_version=6"));
    }
    Catalogue::Close();
    QVERIFY2(Catalogue::Open(path, &error), qPrintable(error));
    QCOMPARE(Catalogue::SchemaVersion(), Catalogue::kSchemaVersion);
    QVERIFY(Catalogue::TableExists("SearchResultPictures"));
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("INSERT INTO SearchResultPictures (ProjectID, URL, FileName) "
                   "VALUES (1, 'http://www.site.test/a.gif', '/x/a.gif')"));
    // One file per address and project.
    QVERIFY(!q.exec("INSERT INTO SearchResultPictures (ProjectID, URL, FileName) "
                    "VALUES (1, 'http://www.site.test/a.gif', '/x/b.gif')"));
    QVERIFY(q.exec("SELECT COUNT(*) FROM Projects WHERE Title = 'Kept'") && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    Catalogue::Close();
}

void tst_Catalogue::failedUpgradeLeavesCatalogueAsItWas() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    QVERIFY(downgradeToVersionTwo());
    // With the header table gone the upgrade step cannot run.
    {
        QSqlQuery q(Catalogue::Db());
        // Renaming instead of dropping takes the table away from the upgrade step but keeps its
        // rows, so they can be counted afterwards.
        QVERIFY(q.exec("ALTER TABLE GroupHeaders RENAME TO GroupHeadersGone"));
    }
    Catalogue::Close();
    QVERIFY(!Catalogue::Open(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!Catalogue::IsOpen());
    {
        // A plain connection is used because Catalogue::Open would try the upgrade again and fail.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA user_version"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY(q.exec("SELECT COUNT(*) FROM GroupHeadersGone"));
        QVERIFY(q.next());
        // The three copies of article 500 are still among the five rows, so no part of the
        // clean-up was kept.
        QCOMPARE(q.value(0).toInt(), 5);
    }
    QSqlDatabase::removeDatabase("inspect");
}

// Rows recorded with the type after the first dot of the file name get the
// type after its last dot.
void tst_Catalogue::upgradeMendsWebFileTypes() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    // Each pair is a path and the type recorded for it. The first three types are wrong and must
    // become html, html and gz. README has no dot of its own and must stay empty although its
    // folder a.b has one. The last two are right already, one of them with a letter outside ASCII
    // in its name.
    const QList<QPair<QString, QString>> rows = {
        {"/d/.local/share/Wendrin/WebPages/python/library/email.mime.html", "mime.html"},
        {"/d/.local/share/Wendrin/WebPages/python/whatsnew/3.11.html", "11.html"},
        {"/d/.local/share/Wendrin/WebPages/a.b/archive.tar.gz", "tar.gz"},
        {"/d/.local/share/Wendrin/WebPages/a.b/README", ""},
        {"/d/.local/share/Wendrin/WebPages/a/stra\u00dfe.html", "html"},
        {"/d/.local/share/Wendrin/WebPages/a/.profile", "profile"}};
    {
        QSqlQuery q(Catalogue::Db());
        for (const auto& [file, type] : rows) {
            q.prepare("INSERT INTO RetrievedWebFiles (ProjectID, SourceType, SourceID, FileType, "
                      "FullPathname) VALUES (1, 1, 1, ?, ?)");
            q.addBindValue(type);
            q.addBindValue(file);
            QVERIFY(q.exec());
        }
        // A version 4 catalogue has no column of a later step.
        QVERIFY(q.exec("ALTER TABLE NewsServers DROP COLUMN UseTLS"));
        QVERIFY(q.exec("PRAGMA user_version=4"));
    }
    Catalogue::Close();
    QVERIFY2(Catalogue::Open(path, &error), qPrintable(error));
    QCOMPARE(Catalogue::SchemaVersion(), Catalogue::kSchemaVersion);
    QSqlQuery q(Catalogue::Db());
    // Row ids follow the order of insertion, so the types line up with the list of paths above.
    QVERIFY(q.exec("SELECT FileType FROM RetrievedWebFiles ORDER BY rowid"));
    QStringList types;
    while (q.next()) {
        types << q.value(0).toString();
    }
    QCOMPARE(types, (QStringList{"html", "html", "gz", "", "html", "profile"}));
    q.finish();
    Catalogue::Close();
}

// A catalogue of version 4 knew no TLS: its servers are kept as plain ones, their ports
// (also those a newer program stored above 255) as they were.
void tst_Catalogue::versionFourServersStayPlainWithTheirPorts() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    {
        QSqlQuery q(Catalogue::Db());
        QVERIFY(q.exec("ALTER TABLE NewsServers DROP COLUMN UseTLS"));
        QVERIFY(q.exec("INSERT INTO NewsServers (NewsServer, Port) VALUES ('news.site-a.test', "
                       "119), ('news.site-b.test', 8119)"));
        QVERIFY(q.exec("PRAGMA user_version=4"));
    }
    Catalogue::Close();
    QVERIFY2(Catalogue::Open(path, &error), qPrintable(error));
    QCOMPARE(Catalogue::SchemaVersion(), Catalogue::kSchemaVersion);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT NewsServer, Port, UseTLS FROM NewsServers ORDER BY NewsServerID"));
    QStringList rows;
    while (q.next()) {
        rows << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString();
    }
    // Each entry reads server, port, UseTLS. The port 8119 comes through uncut, and rows written
    // before the column existed read 0.
    QCOMPARE(rows, QStringList({"news.site-a.test 119 0", "news.site-b.test 8119 0"}));
    // UseTLS is left out here, so what is read back is the column's default in the upgraded table.
    QVERIFY(q.exec("INSERT INTO NewsServers (NewsServer, Port) VALUES ('news.site-c.test', 563)"));
    QVERIFY(q.exec("SELECT UseTLS FROM NewsServers WHERE NewsServer = 'news.site-c.test'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    Catalogue::Close();
}

// A catalogue of version 7 knew no font types: each is added once, in the category of
// stylesheets and scripts, and one the user had added already is kept as it was.
void tst_Catalogue::versionSevenGainsTheFontTypes() {
    TempProfile profile;
    QString error;
    QVERIFY2(profile.openFreshCatalogue(&error), qPrintable(error));
    const QString path = Catalogue::Path();
    {
        QSqlQuery q(Catalogue::Db());
        QVERIFY(q.exec("DELETE FROM FileType WHERE FileType IN ('woff', 'woff2', 'ttf', 'otf', "
                       "'eot')"));
        QVERIFY(q.exec("UPDATE FileType SET CatID = 5 WHERE FileType = 'svg'"));
        // Stands for a type the user added, in capitals and in another category. The upgrade must
        // see that it is the same type as woff and neither add a second row nor move this one.
        QVERIFY(q.exec("INSERT INTO FileType (FileType, CatID) VALUES ('WOFF', 5)"));
        QVERIFY(q.exec("PRAGMA user_version=7"));
    }
    Catalogue::Close();
    QVERIFY2(Catalogue::Open(path, &error), qPrintable(error));
    QCOMPARE(Catalogue::SchemaVersion(), Catalogue::kSchemaVersion);
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT FileType, CatID FROM FileType WHERE FileType IN ('woff', 'woff2', "
                   "'ttf', 'otf', 'eot', 'svg') ORDER BY FileTypeID"));
    QStringList rows;
    while (q.next()) {
        rows << q.value(0).toString() + ' ' + q.value(1).toString();
    }
    // Sorted by id, the two rows that were there before come first, both still in category 5. The
    // four missing types follow in category 6, where the upgrade puts them. WOFF is found by the
    // lower-case list above, so the column compares without regard to case.
    QCOMPARE(rows, QStringList({"svg 5", "WOFF 5", "woff2 6", "ttf 6", "otf 6", "eot 6"}));
    q.finish();
    Catalogue::Close();
}

// Supplies main with the application object that the queued calls through qApp need. The moc file
// is included after it because the Q_OBJECT class is declared in a .cpp file; without it the class
// would have no meta-object to link with.
QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
