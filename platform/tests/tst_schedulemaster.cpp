/*
 * Runs a ScheduleMaster against a fresh catalogue in a temporary profile, with time supplied by a
 * clock that the tests move by hand. A typical test inserts rows with addRow, calls Reload and
 * Start, sets the clock and calls Tick, then counts FireEvent and LostEvent. What the master wrote
 * back is read from the table through stored, not taken from its memory. The clock has to be set
 * before Start, because a row already overdue at that moment is reported as lost rather than run.
 * Two tests also depend on the event loop, one for the master's own timer and one for a handler
 * that waits.
 */
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

#include "AppFolder.h"
#include "Catalogue.h"
#include "ScheduleMaster.h"
#include "TempProfile.h"
#include "Wait.h"

namespace {

// A clock in a zone with daylight saving, moved by hand.
class FakeClock final : public ScheduleClock {
public:
    QDateTime Now() const override { return now; }
    // The date must be ISO and the time must have seconds, since a string that does not parse
    // leaves an invalid QDateTime. The values are wall-clock time in zone().
    void set(const QString& date, const QString& time) {
        now = QDateTime(QDate::fromString(date, Qt::ISODate),
                        QTime::fromString(time, QStringLiteral("HH:mm:ss")), zone());
    }
    static QTimeZone zone() { return QTimeZone("Europe/Berlin"); }
    // Public so that tests can shift it with addSecs, which counts elapsed seconds and so steps
    // over the hour skipped in spring, where set names a wall-clock time.
    QDateTime now;
};

// Returns the new row's id, or -1 when the insert fails, which is why callers test for a result
// above 0. The one day argument fills both DayOfMonth and OriginalDayOfMonth, so a later
// difference between them could only come from the master.
qint64 addRow(const QString& name, int type, int minutes, int day, const QString& date,
              const QString& time, bool recock) {
    QSqlQuery q;
    // Values are bound by position: the time goes before the date here, the reverse of the
    // parameter order.
    if (!Catalogue::Exec(
            q,
            "INSERT INTO ScheduledEvents (EventName, EventDescription, ScheduledTime, "
            "ScheduledDate, MinutesBetweenEvents, DayOfMonth, OriginalDayOfMonth, "
            "SystemEvent, RecockEvent, EventType) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
            {name, QStringLiteral("Project ") + name, time, date, minutes, day, day, recock ? 1 : 0,
             type})) {
        return -1;
    }
    return q.lastInsertId().toLongLong();
}

// found stays false when no row matched, so a removed row can be told from one with empty columns.
struct Stored {
    bool found = false;
    QString date, time;
    int day = 0, originalDay = 0;
};

// Reads the table directly, so it shows what was really saved. Only the first match is returned;
// the tests therefore give each row in a catalogue its own name.
Stored stored(const QString& name) {
    Stored s;
    QSqlQuery q;
    if (Catalogue::Exec(q,
                        "SELECT ScheduledDate, ScheduledTime, DayOfMonth, OriginalDayOfMonth "
                        "FROM ScheduledEvents WHERE EventName = ?",
                        {name}) &&
        q.next()) {
        s = {true, q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
             q.value(3).toInt()};
    }
    return s;
}

// A failed query gives -1, so it cannot pass for an empty table.
int rowCount() {
    QSqlQuery q;
    if (Catalogue::Exec(q, "SELECT COUNT(*) FROM ScheduledEvents") && q.next()) {
        return q.value(0).toInt();
    }
    return -1;
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so no rows carry
// over. The object itself is shared, and clock_ keeps the time left by the previous test until it
// is set again.
class tst_ScheduleMaster : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recurringKindsFireOnceAndRearm_data();
    void recurringKindsFireOnceAndRearm();
    void monthlyDayWalksThroughShortMonthsAndLeapYear();
    void runInSkippedHourStartsWhenClocksJump();
    void oneTimeRowFiresOnceAndIsRemoved();
    void pastRowsAtStartAreLostUntilRearmed();
    void rowFoundLateWhileRunning_data();
    void rowFoundLateWhileRunning();
    void reloadSeesNewAndRemovedRows();
    void rowsWhoseOwnerIsGoneAreDropped();
    void startUpOrderFiresWithoutManualTicks();
    void waitingHandlerHoldsNothingBack();
    void reopenedCatalogueIsReadByName();

private:
    TempProfile* profile_ = nullptr;
    // A member rather than a local, so it outlives each master that holds a pointer to it.
    FakeClock clock_;
};

// A skip or a failure here keeps the test body from running. On a skip profile_ is still null,
// which delete in cleanup accepts.
void tst_ScheduleMaster::init() {
    if (!FakeClock::zone().isValid()) {
        QSKIP("No time-zone data on this machine");
    }
    // The profile comes first because the catalogue is opened inside it, and addRow and stored
    // need that open catalogue.
    profile_ = new TempProfile;
    QString error;
    QVERIFY2(profile_->openFreshCatalogue(&error), qPrintable(error));
}

// Runs after the test function has returned, so its local master is already destroyed when the
// profile goes.
void tst_ScheduleMaster::cleanup() {
    delete profile_;
    profile_ = nullptr;
}

// Types 2, 3, 4 and 5 are the hourly, daily, weekly and monthly rows. The first three carry their
// interval in minutes (60, 1440, 10080) with day 0; monthly rows carry 0 minutes and a day. Column
// names must match the QFETCH names in the test.
void tst_ScheduleMaster::recurringKindsFireOnceAndRearm_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("nextDate");
    QTest::addColumn<QString>("nextTime");

    QTest::newRow("hourly at 23:40 rolls into the next day") << 2 << 60 << 0 << "2025-06-10"
                                                             << "23:40:00"
                                                             << "2025-06-11"
                                                             << "00:40:00";
    // Sixty real minutes after 01:15 CET is 03:15 CEST, because 02:00 to 02:59 does not exist that
    // day.
    QTest::newRow("hourly across the hour the clocks skip") << 2 << 60 << 0 << "2025-03-30"
                                                            << "01:15:00"
                                                            << "2025-03-30"
                                                            << "03:15:00";
    // Only 23 hours lie between these two runs. Adding 1440 elapsed minutes would give 11:00, so a
    // daily step has to move the date and keep the wall-clock time.
    QTest::newRow("daily across the spring change") << 3 << 1440 << 0 << "2025-03-29"
                                                    << "10:00:00"
                                                    << "2025-03-30"
                                                    << "10:00:00";
    // The opposite case: 25 hours lie between the runs, and 1440 elapsed minutes would end at
    // 09:00.
    QTest::newRow("daily across the autumn change") << 3 << 1440 << 0 << "2025-10-25"
                                                    << "10:00:00"
                                                    << "2025-10-26"
                                                    << "10:00:00";
    QTest::newRow("weekly on the same weekday") << 4 << 10080 << 0 << "2025-06-11"
                                                << "08:15:00"
                                                << "2025-06-18"
                                                << "08:15:00";
    // 10080 elapsed minutes from 21:00 CET would end at 22:00 CEST, so weekly rows also step by
    // date.
    QTest::newRow("weekly across the spring change") << 4 << 10080 << 0 << "2025-03-27"
                                                     << "21:00:00"
                                                     << "2025-04-03"
                                                     << "21:00:00";
    // April has no 31st, so the run falls on the month's last day.
    QTest::newRow("monthly 31 into April") << 5 << 0 << 31 << "2025-03-31"
                                           << "09:00:00"
                                           << "2025-04-30"
                                           << "09:00:00";
    // Starts from a date already shortened to the 30th. The next date must come from the stored
    // day, 31; taken from the current date it would stick at the 30th.
    QTest::newRow("monthly 31 out of April") << 5 << 0 << 31 << "2025-04-30"
                                             << "09:00:00"
                                             << "2025-05-31"
                                             << "09:00:00";
    QTest::newRow("monthly 31 into February") << 5 << 0 << 31 << "2025-01-31"
                                              << "09:00:00"
                                              << "2025-02-28"
                                              << "09:00:00";
    QTest::newRow("monthly 31 into leap February") << 5 << 0 << 31 << "2024-01-31"
                                                   << "09:00:00"
                                                   << "2024-02-29"
                                                   << "09:00:00";
    // The month step from December must also raise the year.
    QTest::newRow("monthly 5 into the next year") << 5 << 0 << 5 << "2025-12-05"
                                                  << "18:30:00"
                                                  << "2026-01-05"
                                                  << "18:30:00";
}

// Looks at the row at four moments: a minute early, on time, a second before the next run and at
// that run. Exactly two runs and no lost event may result.
void tst_ScheduleMaster::recurringKindsFireOnceAndRearm() {
    QFETCH(int, type);
    QFETCH(int, minutes);
    QFETCH(int, day);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, nextDate);
    QFETCH(QString, nextTime);

    QVERIFY(addRow("12", type, minutes, day, date, time, true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    QSignalSpy lost(&master, &ScheduleMaster::LostEvent);
    clock_.set(date, time);
    // Start must find the row still ahead, otherwise it would count as overdue.
    clock_.now = clock_.now.addSecs(-60);
    QVERIFY(master.Reload());
    master.Start();
    master.Tick();
    QCOMPARE(fired.count(), 0);

    clock_.set(date, time);
    master.Tick();
    // A second look at the same instant must find the row already moved on, or it would run twice.
    master.Tick();
    QCOMPARE(fired.count(), 1);
    // The signal's first argument is the event name, not the row id.
    QCOMPARE(fired.at(0).at(0).toString(), QStringLiteral("12"));
    const Stored row = stored("12");
    QVERIFY(row.found);
    QCOMPARE(row.date, nextDate);
    QCOMPARE(row.time, nextTime);
    QCOMPARE(row.day, day); // the chosen day is never cut
    QCOMPARE(row.originalDay, day);

    // The re-armed row comes due at its wall-clock time, not a second early.
    clock_.set(nextDate, nextTime);
    clock_.now = clock_.now.addSecs(-1);
    master.Tick();
    QCOMPARE(fired.count(), 1);
    clock_.now = clock_.now.addSecs(1);
    master.Tick();
    QCOMPARE(fired.count(), 2);
    QCOMPARE(lost.count(), 0);
}

// Fourteen runs cover a leap February, an ordinary one and a change of year. The clock follows the
// date stored by the previous run, so one wrong step would spoil those after it.
void tst_ScheduleMaster::monthlyDayWalksThroughShortMonthsAndLeapYear() {
    QVERIFY(addRow("3", 5, 0, 31, "2024-01-31", "07:00:00", true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    clock_.set("2024-01-31", "06:59:00");
    QVERIFY(master.Reload());
    master.Start();
    QStringList runs;
    for (int i = 0; i < 14; ++i) {
        // Read before Tick, since Tick replaces the date with that of the next run.
        const Stored row = stored("3");
        QVERIFY(row.found);
        runs << row.date;
        clock_.set(row.date, row.time);
        master.Tick();
        QCOMPARE(fired.count(), i + 1);
    }
    const QStringList expected = {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30",
                                  "2024-05-31", "2024-06-30", "2024-07-31", "2024-08-31",
                                  "2024-09-30", "2024-10-31", "2024-11-30", "2024-12-31",
                                  "2025-01-31", "2025-02-28"};
    QCOMPARE(runs, expected);
}

// A wall-clock time inside the skipped hour counts as reached as soon as the clock jumps past it:
// the row runs at 03:00, is not held until 03:30 and is not lost.
void tst_ScheduleMaster::runInSkippedHourStartsWhenClocksJump() {
    // 02:30 does not exist on 30 March 2025 in Berlin: 02:00 CET is 03:00 CEST.
    QVERIFY(addRow("4", 3, 1440, 0, "2025-03-30", "02:30:00", true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    QSignalSpy lost(&master, &ScheduleMaster::LostEvent);
    clock_.set("2025-03-30", "01:59:59");
    QVERIFY(master.Reload());
    master.Start();
    master.Tick();
    QCOMPARE(fired.count(), 0);
    clock_.now = clock_.now.addSecs(1); // now 03:00:00 CEST
    QCOMPARE(clock_.now.time(), QTime(3, 0));
    master.Tick();
    QCOMPARE(fired.count(), 1);
    QCOMPARE(lost.count(), 0);
    QCOMPARE(stored("4").date, QStringLiteral("2025-03-31"));
    // The next run goes back to 02:30: the stored time is kept, not replaced by the moment the row
    // really ran.
    QCOMPARE(stored("4").time, QStringLiteral("02:30:00"));
}

// Type 1 has no next run, so firing deletes the row instead of moving its date.
void tst_ScheduleMaster::oneTimeRowFiresOnceAndIsRemoved() {
    QVERIFY(addRow("5", 1, 0, 14, "2025-06-14", "16:45:00", false) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    clock_.set("2025-06-14", "16:44:00");
    QVERIFY(master.Reload());
    master.Start();
    master.Tick();
    // Half a minute past the due time is still an ordinary run.
    clock_.set("2025-06-14", "16:45:30");
    master.Tick();
    master.Tick();
    QCOMPARE(fired.count(), 1);
    QVERIFY(!stored("5").found);
    // Reads the table again, so the silence a day later shows that the row is really gone and not
    // just dropped from memory.
    QVERIFY(master.Reload());
    clock_.set("2025-06-15", "16:45:00");
    master.Tick();
    QCOMPARE(fired.count(), 1);
}

// Rows overdue at Start are announced once through LostEvent and stay in the table as they are.
// Moving them on is left to a call of RearmEvent.
void tst_ScheduleMaster::pastRowsAtStartAreLostUntilRearmed() {
    QVERIFY(addRow("20", 3, 1440, 0, "2025-06-03", "10:00:00", true) > 0);
    QVERIFY(addRow("21", 1, 0, 1, "2025-06-01", "08:00:00", false) > 0);
    QVERIFY(addRow("22", 2, 60, 0, "1998-05-01", "00:15:00", true) > 0);
    // Due a second after start: an ordinary run.
    QVERIFY(addRow("23", 3, 1440, 0, "2025-06-11", "12:00:01", true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    QSignalSpy lost(&master, &ScheduleMaster::LostEvent);
    clock_.set("2025-06-11", "12:00:00");
    QVERIFY(master.Reload());
    master.Start();
    // Repeated looks at one instant: each overdue row may be announced only once, however often
    // Tick runs.
    for (int i = 0; i < 5; ++i) {
        master.Tick();
    }
    QCOMPARE(fired.count(), 0);
    QStringList names;
    for (const auto& args : lost) {
        names << args.at(0).toString();
    }
    // Oldest first; the control itself moves none of them.
    QCOMPARE(names, QStringList({"22", "21", "20"}));
    QCOMPARE(stored("20").date, QStringLiteral("2025-06-03"));
    QVERIFY(stored("21").found);

    clock_.now = clock_.now.addSecs(1);
    master.Tick();
    QCOMPARE(fired.count(), 1);
    QCOMPARE(fired.at(0).at(0).toString(), QStringLiteral("23"));

    // The clock stands at 12:00:01 on 11 June, so that day's 10:00 has passed and the next free
    // slot is the 12th. The missed days in between are skipped, not made up.
    QVERIFY(master.RearmEvent("20"));
    QCOMPARE(stored("20").date, QStringLiteral("2025-06-12"));
    QCOMPARE(stored("20").time, QStringLiteral("10:00:00"));
    // Hourly steps keep their quarter-past phase even from a 1998 start: the first one after
    // 12:00:01 is 12:15 the same day.
    QVERIFY(master.RearmEvent("22"));
    QCOMPARE(stored("22").date, QStringLiteral("2025-06-11"));
    QCOMPARE(stored("22").time, QStringLiteral("12:15:00"));
    // A one-time row has no next run.
    QVERIFY(master.RearmEvent("21"));
    // Rearming succeeds here although it deletes the row; false is for a name that does not exist,
    // as with 99 below.
    QVERIFY(!stored("21").found);
    QVERIFY(!master.RearmEvent("99"));

    QVERIFY(master.Reload());
    master.Tick();
    // Still the three from the start: rows 20 and 22 now lie ahead and 21 is gone, so reading
    // again announces nothing new.
    QCOMPARE(lost.count(), 3);
    clock_.set("2025-06-11", "12:15:00");
    master.Tick();
    QCOMPARE(fired.count(), 2);
    QCOMPARE(fired.at(1).at(0).toString(), QStringLiteral("22"));
}

// Pins the limit itself: a delay of exactly kLateToleranceSecs still runs, one second more is
// lost.
void tst_ScheduleMaster::rowFoundLateWhileRunning_data() {
    QTest::addColumn<int>("lateSecs");
    QTest::addColumn<bool>("lost");
    QTest::newRow("on time") << 0 << false;
    QTest::newRow("a few minutes late") << ScheduleMaster::kLateToleranceSecs << false;
    QTest::newRow("later than that, as after a suspend")
        << ScheduleMaster::kLateToleranceSecs + 1 << true;
}

// The row is still ahead at Start, so the lateness arises while the master is running. That is
// judged by the tolerance, unlike a row already overdue at Start.
void tst_ScheduleMaster::rowFoundLateWhileRunning() {
    QFETCH(int, lateSecs);
    QFETCH(bool, lost);
    QVERIFY(addRow("30", 3, 1440, 0, "2025-06-11", "10:30:00", true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    QSignalSpy lostSpy(&master, &ScheduleMaster::LostEvent);
    clock_.set("2025-06-11", "10:00:00");
    QVERIFY(master.Reload());
    master.Start();
    master.Tick();
    clock_.set("2025-06-11", "10:30:00");
    clock_.now = clock_.now.addSecs(lateSecs);
    master.Tick();
    QCOMPARE(fired.count(), lost ? 0 : 1);
    QCOMPARE(lostSpy.count(), lost ? 1 : 0);
    // A run moves the row to the next day, while a lost row keeps its old date.
    QCOMPARE(stored("30").date, lost ? QStringLiteral("2025-06-11") : QStringLiteral("2025-06-12"));
}

// The master works from the rows read at its last Reload, so whoever changes the table must call
// Reload for the change to count.
void tst_ScheduleMaster::reloadSeesNewAndRemovedRows() {
    ScheduleMaster master;
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    clock_.set("2025-06-11", "10:00:00");
    QVERIFY(addRow("40", 3, 1440, 0, "2025-06-11", "10:20:00", true) > 0);
    QVERIFY(master.Reload());
    master.Start();
    master.Tick();

    QVERIFY(addRow("41", 3, 1440, 0, "2025-06-11", "10:10:00", true) > 0);
    QSqlQuery q;
    QVERIFY(Catalogue::Exec(q, "DELETE FROM ScheduledEvents WHERE EventName = ?", {"40"}));
    // Row 41 is due at this very moment, yet stays unseen until the Reload below, after which the
    // next Tick runs it.
    clock_.set("2025-06-11", "10:10:00");
    master.Tick();
    QCOMPARE(fired.count(), 0); // not read yet
    QVERIFY(master.Reload());
    master.Tick();
    QCOMPARE(fired.count(), 1);
    QCOMPARE(fired.at(0).at(0).toString(), QStringLiteral("41"));
    // Row 40 was known from the first Reload, so this also shows that reading again replaces the
    // old list instead of adding to it.
    clock_.set("2025-06-11", "10:20:00");
    master.Tick();
    QCOMPARE(fired.count(), 1); // the removed row stays quiet
}

// A row whose name the owner check refuses is deleted from the table without any signal, whether
// it is due now (7) or long overdue (9). Row 8 alone is accepted; it runs and remains.
void tst_ScheduleMaster::rowsWhoseOwnerIsGoneAreDropped() {
    QVERIFY(addRow("7", 3, 1440, 0, "2025-06-11", "10:00:00", true) > 0);
    QVERIFY(addRow("8", 3, 1440, 0, "2025-06-11", "10:00:00", true) > 0);
    QVERIFY(addRow("9", 3, 1440, 0, "2025-06-01", "10:00:00", true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    master.SetOwnerCheck([](const QString& name) { return name == QLatin1String("8"); });
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    QSignalSpy lost(&master, &ScheduleMaster::LostEvent);
    clock_.set("2025-06-11", "09:59:00");
    QVERIFY(master.Reload());
    master.Start();
    clock_.set("2025-06-11", "10:00:00");
    // Several ticks, so the test does not depend on which of them runs row 8 or clears out the
    // others.
    for (int i = 0; i < 4; ++i) {
        master.Tick();
    }
    QCOMPARE(fired.count(), 1);
    QCOMPARE(fired.at(0).at(0).toString(), QStringLiteral("8"));
    QCOMPARE(lost.count(), 0);
    QVERIFY(!stored("7").found);
    QVERIFY(!stored("9").found);
    QCOMPARE(rowCount(), 1);
}

// Tick is never called here: the master's own timer has to do the looking, which works only while
// the event loop runs inside the QTRY macros.
void tst_ScheduleMaster::startUpOrderFiresWithoutManualTicks() {
    // A small scale, so that the timer acts within the limits of two and three seconds used below.
    TimerHook::SetScale(0.01);
    ScheduleMaster master;
    master.SetDatabase(Catalogue::Db());
    master.SetClock(&clock_);
    QSignalSpy fired(&master, &ScheduleMaster::FireEvent);
    QSignalSpy lost(&master, &ScheduleMaster::LostEvent);
    clock_.set("2025-06-11", "10:00:00");
    QVERIFY(master.Reload());
    master.Start();
    // A row that lands between Start and the second Reload is seen by the
    // first look at the clock.
    QVERIFY(addRow("50", 3, 1440, 0, "2025-06-11", "10:00:00", true) > 0);
    QVERIFY(addRow("51", 3, 1440, 0, "2025-06-10", "10:00:00", true) > 0);
    QVERIFY(master.Reload());
    // Waits for the sum because the order of the two signals is not fixed: row 50 is due right now
    // and runs, row 51 is a day old and is lost.
    QTRY_COMPARE_WITH_TIMEOUT(fired.count() + lost.count(), 2, 2000);
    QCOMPARE(fired.at(0).at(0).toString(), QStringLiteral("50"));
    QCOMPARE(lost.at(0).at(0).toString(), QStringLiteral("51"));
    // Moving the clock on is noticed by the timer alone.
    clock_.set("2025-06-12", "10:00:00");
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 2, 3000);
    TimerHook::SetScale(1.0);
}

// Row 60's handler blocks in a nested event loop, and row 61 must still run on time from inside
// it. Firing therefore has to be re-entrant, with the master's state in order before a handler is
// called.
void tst_ScheduleMaster::waitingHandlerHoldsNothingBack() {
    QVERIFY(addRow("60", 3, 1440, 0, "2025-06-11", "10:00:00", true) > 0);
    QVERIFY(addRow("61", 3, 1440, 0, "2025-06-11", "10:30:00", true) > 0);
    ScheduleMaster master;
    master.SetClock(&clock_);
    clock_.set("2025-06-11", "09:00:00");
    QVERIFY(master.Reload());
    master.Start();
    // Lets the event loop turn once while both rows are still an hour or more ahead.
    QTest::qWait(10);
    // depth counts the handlers now on the stack, and deepest keeps its peak. The expected course
    // is 1 for row 60, 2 when 61 runs inside it, then back to 0.
    int depth = 0, deepest = 0;
    QStringList fired, lost;
    connect(&master, &ScheduleMaster::LostEvent, this, [&](const QString& name) { lost << name; });
    connect(&master, &ScheduleMaster::FireEvent, this, [&](const QString& name) {
        ++depth;
        deepest = std::max(deepest, depth);
        fired << name;
        // Only row 60 waits; row 61 passes straight through, so the nesting ends at two.
        if (name == QLatin1String("60")) {
            // The first run's handler waits in a dialog of its own (no reload)
            // while the second run comes due, and is still waiting well past it.
            clock_.set("2025-06-11", "10:30:00");
            Wait::Until([&] { return fired.size() == 2; }, 3000);
            // Fifteen minutes past row 61's time. It has already run and moved to the next day, so
            // it must not be announced as lost as well.
            clock_.set("2025-06-11", "10:45:00");
        }
        --depth;
    });
    clock_.set("2025-06-11", "10:00:00");
    master.Tick();
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 3000);
    QCOMPARE(fired, QStringList({"60", "61"}));
    QCOMPARE(deepest, 2); // the second ran while the first one's handler waited
    // Gives a wrong, delayed LostEvent time to show up before the list is checked.
    QTest::qWait(50);
    QVERIFY(lost.isEmpty());
    QCOMPARE(stored("61").date, QStringLiteral("2025-06-12"));
}

// The master receives the database before Compact runs, and Reload must still find row 70
// afterwards.
void tst_ScheduleMaster::reopenedCatalogueIsReadByName() {
    ScheduleMaster master;
    master.SetDatabase(Catalogue::Db());
    master.SetClock(&clock_);
    QVERIFY(addRow("70", 3, 1440, 0, "2025-06-11", "10:00:00", true) > 0);
    QString error;
    QVERIFY2(Catalogue::Compact(AppFolder() + "/wendrin_new.db", &error), qPrintable(error));
    QVERIFY(master.Reload());
    QCOMPARE(master.Events().size(), 1);
    QCOMPARE(master.Events().at(0).EventName, QStringLiteral("70"));
    // While the catalogue is closed the rows read before are kept.
    Catalogue::Close();
    // A failed read returns false, fills LastError and leaves Events untouched, so a closed
    // catalogue does not wipe the schedule in memory.
    QVERIFY(!master.Reload());
    QVERIFY(!master.LastError().isEmpty());
    QCOMPARE(master.Events().size(), 1);
}

// Supplies main with an application object, whose event loop the timers need. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ScheduleMaster)
#include "tst_schedulemaster.moc"
