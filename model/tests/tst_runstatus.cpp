#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "Catalogue.h"
#include "RunStatus.h"
#include "TempProfile.h"

using RunStatus::RunColumns;

Q_DECLARE_METATYPE(RunStatus::RunColumns)

// The results a web, news or search run leaves in its project's row.
class tst_RunStatus : public QObject {
    Q_OBJECT
private slots:
    void eachRunWritesItsOwnColumns_data();
    void eachRunWritesItsOwnColumns();
    void noRowNoWrite();
    void statusTexts();
};

namespace {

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
    if (q.exec() && q.next()) {
        for (int i = 0; i < q.record().count(); ++i) {
            out << q.value(i).toString();
        }
    }
    return out;
}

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
    QVERIFY(RunStatus::WriteProjectRow(
        project, columns, now,
        {"Completed successfully", RunStatus::ElapsedTenths(1000, 13300), 42, bytes}));

    const QStringList row = rowFigures(project);
    QCOMPARE(row.size(), kFigureColumns.size() + 3);
    for (int i = 0; i < kFigureColumns.size(); ++i) {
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
    QVERIFY(RunStatus::WriteProjectRow(4711, RunColumns::News, now, {"Completed successfully"}));
    QSqlQuery q(Catalogue::Db());
    QVERIFY(q.exec("SELECT COUNT(*) FROM Projects WHERE Status = 'Completed successfully'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    q.finish();
    Catalogue::Close();
    // A catalogue that is gone is a failed write, not a silent success.
    QVERIFY(!RunStatus::WriteProjectRow(1, RunColumns::Search, now, {"Completed successfully"}));
}

void tst_RunStatus::statusTexts() {
    const QDateTime now(QDate(2026, 12, 26), QTime(21, 5, 9));
    QCOMPARE(RunStatus::ProjectStatusText(false, now), QStringLiteral("Completed successfully"));
    const QString canceled = RunStatus::ProjectStatusText(true, now);
    QVERIFY(canceled.startsWith(QStringLiteral("Canceled by user on ") +
                                QLocale::system().toString(now.date(), QLocale::ShortFormat) +
                                QStringLiteral(" at ")));
    QVERIFY(canceled.contains(QStringLiteral("05")));
}

QTEST_MAIN(tst_RunStatus)
#include "tst_runstatus.moc"
