/*
 * Checks what a finished web, news or search run leaves in the Projects table, by calling
 * RunStatus::WriteProjectRow and reading the row back with plain SQL. A test that needs a
 * catalogue opens a fresh one in its own TempProfile, makes its projects with newProject and
 * compares them through rowFigures, whose order follows kFigureColumns. The functions ending in
 * _data supply the rows for the tests they are named after. Catalogue::Close stands at the end of
 * a test because the profile is a local that is destroyed right after.
 */
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "Catalogue.h"
#include "RunStatus.h"
#include "TempProfile.h"

using RunStatus::RunColumns;

// Lets the type travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope and ahead of the first addColumn<RunColumns>.
Q_DECLARE_METATYPE(RunStatus::RunColumns)

// The results a web, news or search run leaves in its project's row.
class tst_RunStatus : public QObject {
    Q_OBJECT
private slots:
    void eachRunWritesItsOwnColumns_data();
    void eachRunWritesItsOwnColumns();
    void noRowNoWrite();
    void statusTexts();
    void laterPartKeepsAnEarlierFailure_data();
    void laterPartKeepsAnEarlierFailure();
};

namespace {

// Three groups of three: elapsed time, files, bytes. The start positions 0, 3 and 6 in the test
// data and the first six figures compared further down depend on this order.
const QStringList kFigureColumns = {
    "WebElapsedTime",    "WebNumberFilesRetrieved",    "WebNumberBytesRetrieved",
    "NewsElapsedTime",   "NewsNumberFilesRetrieved",   "NewsNumberBytesRetrieved",
    "SearchElapsedTime", "SearchNumberFilesRetrieved", "SearchNumberBytesRetrieved"};

// The figures of a row, "" for an empty column.
QStringList rowFigures(qint32 projectId) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("SELECT " + kFigureColumns.join(", ") +
              ", Status, LastUpdatedDate, "
              "LastUpdatedTime FROM Projects WHERE ProjectID = ?");
    q.addBindValue(projectId);
    QStringList out;
    // A failed query or a missing row gives an empty list, which callers notice by its size or by
    // an empty value.
    if (q.exec() && q.next()) {
        // Twelve entries in all: the nine figures at 0 to 8, then status, date and time at 9 to
        // 11.
        for (int i = 0; i < q.record().count(); ++i) {
            out << q.value(i).toString();
        }
    }
    return out;
}

// Gives 0 when the insert fails. The row starts as 'New Project', so any other status found later
// was written by the test or by the code it calls.
qint32 newProject(const QString& title) {
    QSqlQuery q(Catalogue::Db());
    q.prepare("INSERT INTO Projects (Title, Status) VALUES (?, 'New Project')");
    q.addBindValue(title);
    return q.exec() ? q.lastInsertId().toInt() : 0;
}

} // namespace

void tst_RunStatus::eachRunWritesItsOwnColumns_data() {
    QTest::addColumn<RunColumns>("columns");
    QTest::addColumn<int>("first"); // the first of its three figure columns
    QTest::newRow("web") << RunColumns::Web << 0;
    QTest::newRow("news") << RunColumns::News << 3;
    QTest::newRow("search") << RunColumns::Search << 6;
}

void tst_RunStatus::eachRunWritesItsOwnColumns() {
    QFETCH(RunColumns, columns);
    QFETCH(int, first);
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    const qint32 project = newProject("Run");
    const qint32 neighbour = newProject("Neighbour");
    QVERIFY(project != 0 && neighbour != 0);
    const QStringList neighbourBefore = rowFigures(neighbour);

    const QDateTime now(QDate(2026, 12, 26), QTime(21, 5, 9));
    // Byte counts beyond 32 bits stay whole.
    const qint64 bytes = qint64(5) * 1024 * 1024 * 1024 + 7;
    // ElapsedTenths(1000, 13300) has to give 123: the difference of 12300 milliseconds counted in
    // tenths of a second. The byte count is 5368709127.
    QVERIFY(RunStatus::WriteProjectRow(
        project, columns, now,
        {"Completed successfully", RunStatus::ElapsedTenths(1000, 13300), 42, bytes}));

    const QStringList row = rowFigures(project);
    // A mismatch ends the test here, before at() could reach past the end of a short list.
    QCOMPARE(row.size(), kFigureColumns.size() + 3);
    for (int i = 0; i < kFigureColumns.size(); ++i) {
        // Stays empty for the six columns of the other two kinds of run, which have to be left
        // unwritten.
        QString expected;
        if (i == first) {
            expected = "123";
        } else if (i == first + 1) {
            expected = "42";
        } else if (i == first + 2) {
            expected = QString::number(bytes);
        }
        QCOMPARE(row.at(i), expected);
    }
    QCOMPARE(row.mid(kFigureColumns.size()),
             (QStringList{"Completed successfully", "2026-12-26", "21:05:09"}));
    // Only the run's own project changes.
    QCOMPARE(rowFigures(neighbour), neighbourBefore);
    Catalogue::Close();
}

void tst_RunStatus::noRowNoWrite() {
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    const QDateTime now = QDateTime::currentDateTime();
    // A run that never knew its project, or whose project was deleted
    // meanwhile, leaves the catalogue as it was and makes no row.
    QVERIFY(RunStatus::WriteProjectRow(0, RunColumns::Web, now, {"Completed successfully"}));
    // Both calls have to report success, since having no row to update does not count as an error.
    // This test inserts no project, so 4711 stands for a deleted one.
    QVERIFY(RunStatus::WriteProjectRow(4711, RunColumns::News, now, {"Completed successfully"}));
    QSqlQuery q(Catalogue::Db());
    // Counting by status finds a newly made row as well as an existing one that was changed by
    // mistake.
    QVERIFY(q.exec("SELECT COUNT(*) FROM Projects WHERE Status = 'Completed successfully'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // The query object outlives the Close below, so its open result is released first.
    q.finish();
    Catalogue::Close();
    // A catalogue that is gone is a failed write, not a silent success.
    QVERIFY(!RunStatus::WriteProjectRow(1, RunColumns::Search, now, {"Completed successfully"}));
}

void tst_RunStatus::statusTexts() {
    const QDateTime now(QDate(2026, 12, 26), QTime(21, 5, 9));
    QCOMPARE(RunStatus::ProjectStatusText(false, now), QStringLiteral("Completed successfully"));
    const QString canceled = RunStatus::ProjectStatusText(true, now);
    // The date follows the system locale, so the expected text is built from the same locale.
    QVERIFY(canceled.startsWith(QStringLiteral("Canceled by user on ") +
                                QLocale::system().toString(now.date(), QLocale::ShortFormat) +
                                QStringLiteral(" at ")));
    // Only the minutes are checked, because the locale decides whether 21 appears as 9 and whether
    // seconds are shown.
    QVERIFY(canceled.contains(QStringLiteral("05")));
}

void tst_RunStatus::laterPartKeepsAnEarlierFailure_data() {
    QTest::addColumn<bool>("begun");      // the parts belong to one run of the project
    QTest::addColumn<QString>("between"); // written by something else between the parts
    QTest::addColumn<bool>("newRun");     // a new run begins before the second part ends
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    // WriteProjectRow gets no separate failure flag in these calls, so the status text is what
    // tells a failed part from a good one.
    const QString canceled = "Canceled by user on 26.12.26 at 21:05:09";
    const QString notCompleted = "Not completed: no website was retrieved.";
    const QString ok = "Completed successfully";
    QTest::newRow("cancel, then success") << true << "" << false << canceled << ok << canceled;
    QTest::newRow("not completed, then success")
        << true << "" << false << notCompleted << ok << notCompleted;
    QTest::newRow("success, then cancel") << true << "" << false << ok << canceled << canceled;
    QTest::newRow("two failures: the later")
        << true << "" << false << canceled << notCompleted << notCompleted;
    QTest::newRow("parts of no run") << false << "" << false << canceled << ok << ok;
    // The first part's failure is no longer in the row when the second part ends, so it must not
    // be brought back.
    QTest::newRow("row rewritten meanwhile")
        << true << "New Project" << false << canceled << ok << ok;
    QTest::newRow("a new run forgets") << true << "" << true << canceled << ok << ok;
}

void tst_RunStatus::laterPartKeepsAnEarlierFailure() {
    QFETCH(bool, begun);
    QFETCH(QString, between);
    QFETCH(bool, newRun);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    TempProfile profile;
    QVERIFY(profile.openFreshCatalogue());
    const qint32 project = newProject("Run");
    const qint32 neighbour = newProject("Neighbour");
    const QDateTime now(QDate(2026, 12, 26), QTime(21, 5, 9));
    if (begun) {
        RunStatus::BeginProjectRun(project);
    }
    QVERIFY(RunStatus::WriteProjectRow(project, RunColumns::Web, now, {first, 12, 3, 400}));
    if (!between.isEmpty()) {
        QSqlQuery q(Catalogue::Db());
        q.prepare("UPDATE Projects SET Status = ? WHERE ProjectID = ?");
        q.addBindValue(between);
        q.addBindValue(project);
        QVERIFY(q.exec());
    }
    // Falls after the first part has been written, so beginning again has to drop the failure kept
    // from it.
    if (newRun) {
        RunStatus::BeginProjectRun(project);
    }
    // Another project's run in between is no part of this one.
    QVERIFY(
        RunStatus::WriteProjectRow(neighbour, RunColumns::Web, now, {"Completed successfully"}));
    QVERIFY(RunStatus::WriteProjectRow(project, RunColumns::News, now, {second, 34, 5, 600}));

    const QStringList row = rowFigures(project);
    // Position 9 is Status. value() gives an empty string for a short list, where at() would
    // assert.
    QCOMPARE(row.value(kFigureColumns.size()), expected);
    // The later part's own figures are written all the same.
    QCOMPARE(row.mid(0, 6), (QStringList{"12", "3", "400", "34", "5", "600"}));
    QCOMPARE(rowFigures(neighbour).value(kFigureColumns.size()),
             QStringLiteral("Completed successfully"));
    Catalogue::Close();
}

QTEST_MAIN(tst_RunStatus)
#include "tst_runstatus.moc"
