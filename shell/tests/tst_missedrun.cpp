/*
 * Checks how frmLostEvent treats a scheduled event whose time has passed. Loading the dialog, not
 * pressing a button, moves the stored row to its next run after the test's clock, or drops the row
 * when no run is left. Most tests therefore store a row first, then build a LoadedDialog and
 * compare its labels with the row read back from the store. The last test lets the shared schedule
 * master find the missed rows and open the dialog from the event loop, with ScriptedDialogs
 * answering it.
 */
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include "Catalogue.h"
#include "MissedRunDialog.h"
#include "ScheduleDialog.h"
#include "ScheduleFixture.h"
#include "ScheduleMaster.h"
#include "ScheduledEvents.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"
#include "WindowServices.h"

namespace {

// A failing QVERIFY here returns from this helper only; the test is marked as failed but carries
// on with its next line.
void addRow(qint32 projectId, int type, const QDate& date, const QTime& time, int day = 0) {
    QVERIFY(ScheduledEvents::AddScheduledEvent(ScheduledEvents::MakeEvent(
        type, projectId, QStringLiteral("Daily news"), date, time, day)));
}

// found tells a missing row from one whose fields happen to equal the defaults.
struct Stored {
    bool found = false;
    int type = 0;
    QDate date;
    QTime time;
};

// Rows are looked up by the project number as text, so project 12 is read back as "12".
Stored stored(const QString& name) {
    Stored s;
    ScheduledEvent e;
    if (ScheduledEvents::LoadScheduledEvent(name, &e)) {
        s = {true, e.EventType, e.ScheduledDate, e.ScheduledTime};
    }
    return s;
}

// Builds the expected text with the default locale, as a fixed string would match on some machines
// only.
QString runText(const QDate& date, const QTime& time) {
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QStringLiteral(" at ") +
           locale.toString(time, QLocale::ShortFormat);
}

// The dialog loaded for one scheduled event, on a scheduler that reads the
// test's clock.
struct LoadedDialog {
    // The clock and EventName must both be set before Form_Load, which uses them to pick the row
    // and work out its next run.
    LoadedDialog(ScheduleClock* clock, const QString& eventName) : d(&master) {
        master.SetClock(clock);
        d.EventName = eventName;
        d.Form_Load();
    }
    // Declared before d, which is given its address: members are built in this order and destroyed
    // in reverse, so the scheduler outlives the dialog.
    ScheduleMaster master;
    frmLostEvent d;
};

} // namespace

class tst_MissedRun : public QObject, protected DailyNewsFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadingRearmsAndShowsTheNextRun();
    void deletedProjectShowsNoNameAndDropsItsRow();
    void noNextRunLeavesTheDateEmpty_data();
    void noNextRunLeavesTheDateEmpty();
    void rescheduleThenCancelKeepsTheRearmedRow();
    void rescheduleReplacesTheSchedule();
    void missedEventOpensDialogThenReloads();
};

void tst_MissedRun::init() {
    openCatalogue();
    // Noon on a Wednesday: a 10:00 run is already over for the day, while an 18:00 run is still to
    // come.
    clock_.now = QDateTime(QDate(2025, 6, 11), QTime(12, 0));
}

void tst_MissedRun::cleanup() {
    closeCatalogue();
}

void tst_MissedRun::loadingRearmsAndShowsTheNextRun() {
    // Daily at 10:00, last due on 3 June. At noon on the 11th that day's run has passed too, so
    // the next one is 12 June at 10:00.
    addRow(12, EventDaily, QDate(2025, 6, 3), QTime(10, 0));
    LoadedDialog loaded(&clock_, QStringLiteral("12"));
    frmLostEvent& d = loaded.d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Reschedule Project"));
    QCOMPARE(d.Label1_0->text(), QStringLiteral("The project"));
    QCOMPARE(d.lbl_EventName->text(), QStringLiteral("Daily news"));
    QCOMPARE(d.lbl_message->text(), QStringLiteral("was not able to run as scheduled."));
    QCOMPARE(d.Label1_1->text(), QStringLiteral("The project has been rescheduled to run at:"));
    QCOMPARE(d.button_Ok->text(), QStringLiteral("&OK"));
    QCOMPARE(d.button_reschedule->text(), QStringLiteral("&Reschedule"));
    // The sentence reads on after the name.
    QVERIFY(d.lbl_message->x() > d.lbl_EventName->x() + d.lbl_EventName->width());
    QCOMPARE(d.lbl_message->y(), d.lbl_EventName->y());
    // Read before OK is clicked, to show that loading alone has moved the row; the check after the
    // click shows that OK leaves it there.
    const Stored row = stored("12");
    QCOMPARE(row.date, QDate(2025, 6, 12));
    QCOMPARE(row.time, QTime(10, 0));
    QCOMPARE(d.lbl_date->text(), runText(QDate(2025, 6, 12), QTime(10, 0)));
    d.button_Ok->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(stored("12").date, QDate(2025, 6, 12));
}

void tst_MissedRun::deletedProjectShowsNoNameAndDropsItsRow() {
    // The row itself carries the title "Daily news", yet the label must stay empty, so the name
    // cannot come from the row.
    addRow(99, EventDaily, QDate(2025, 6, 3), QTime(10, 0));
    LoadedDialog loaded(&clock_, QStringLiteral("99"));
    frmLostEvent& d = loaded.d;
    QCOMPARE(d.Label1_0->text(), QStringLiteral("The project"));
    QCOMPARE(d.lbl_EventName->text(), QString());
    QCOMPARE(d.lbl_message->text(), QStringLiteral("was not able to run as scheduled."));
    QCOMPARE(d.lbl_date->text(), QString());
    QVERIFY(d.ProjectTitle.isEmpty());
    // Left alone it would be missed again at every start.
    QVERIFY(!stored("99").found);
}

void tst_MissedRun::noNextRunLeavesTheDateEmpty_data() {
    QTest::addColumn<bool>("oneTimeRow");
    QTest::newRow("no row any more") << false;
    QTest::newRow("a one-time run has no next one") << true;
}

void tst_MissedRun::noNextRunLeavesTheDateEmpty() {
    QFETCH(bool, oneTimeRow);
    if (oneTimeRow) {
        // Due once on 1 June at 08:00, ten days before the clock, so there is no later run and
        // loading removes the row.
        addRow(12, EventOnce, QDate(2025, 6, 1), QTime(8, 0), 1);
    }
    LoadedDialog loaded(&clock_, QStringLiteral("12"));
    frmLostEvent& d = loaded.d;
    // The name is shown even in the case without a row, because project 12 still exists.
    QCOMPARE(d.lbl_EventName->text(), QStringLiteral("Daily news"));
    QCOMPARE(d.lbl_date->text(), QString());
    QVERIFY(!stored("12").found);
}

void tst_MissedRun::rescheduleThenCancelKeepsTheRearmedRow() {
    // Weekly from Wednesday 4 June at 18:00: seven days on is 11 June at 18:00, six hours after
    // the clock, so the next run is today.
    addRow(12, EventWeekly, QDate(2025, 6, 4), QTime(18, 0));
    LoadedDialog loaded(&clock_, QStringLiteral("12"));
    frmLostEvent& d = loaded.d;
    QCOMPARE(stored("12").date, QDate(2025, 6, 11));
    ScriptedDialogs script;
    QString caption;
    // Scripted before the click, which does not return until the schedule dialog has been
    // answered.
    script.expectDialog([&](QDialog* dialog) {
        auto* schedule = qobject_cast<frmSchedule*>(dialog);
        caption = dialog->windowTitle();
        if (schedule) {
            // It opens on the re-armed row.
            if (!schedule->option_weekly->isChecked()) {
                // QVERIFY cannot be used in a lambda that returns a value, so the mismatch is
                // added to the caption and fails the comparison below.
                caption += QStringLiteral(" (weekly not loaded)");
            }
            // Changes the choice and then cancels, so a schedule saved in spite of Cancel would
            // show up in the row.
            schedule->option_never->click();
            schedule->button_cancel->click();
        }
        return dialog->result();
    });
    d.button_reschedule->click();
    QVERIFY(script.allConsumed());
    QCOMPARE(caption, QStringLiteral("Schedule project Daily news"));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const Stored row = stored("12");
    QCOMPARE(row.type, int(EventWeekly));
    QCOMPARE(row.date, QDate(2025, 6, 11));
    QCOMPARE(row.time, QTime(18, 0));
}

void tst_MissedRun::rescheduleReplacesTheSchedule() {
    addRow(12, EventWeekly, QDate(2025, 6, 4), QTime(18, 0));
    LoadedDialog loaded(&clock_, QStringLiteral("12"));
    frmLostEvent& d = loaded.d;
    ScriptedDialogs script;
    script.expectDialog([](QDialog* dialog) {
        auto* schedule = qobject_cast<frmSchedule*>(dialog);
        if (!schedule) {
            // With another kind of dialog nothing is changed, and the type check at the end then
            // fails on the weekly row.
            return int(QDialog::Rejected);
        }
        schedule->option_daily->click();
        schedule->button_ok->click();
        return schedule->result();
    });
    d.button_reschedule->click();
    QVERIFY(script.allConsumed());
    QCOMPARE(stored("12").type, int(EventDaily));
}

void tst_MissedRun::missedEventOpensDialogThenReloads() {
    WindowServices::Reset();
    ScheduledEvents::RegisterScheduleServices();
    ScheduleMaster& master = ScheduledEvents::SMaster();
    master.SetClock(&clock_);
    addRow(12, EventDaily, QDate(2025, 6, 3), QTime(10, 0));
    addRow(99, EventDaily, QDate(2025, 6, 3), QTime(10, 0));
    WindowServices::Services().scheduleMaster->Database(Catalogue::Db());
    WindowServices::Services().scheduleMaster->Reload();
    WindowServices::Services().scheduleMaster->Start();
    WindowServices::Services().scheduleMaster->Reload();

    ScriptedDialogs script;
    QString shownFor;
    QDate rowDateWhileShown;
    // Runs later, inside the waiting loop below, and writes to these locals by reference.
    script.expectDialog([&](QDialog* dialog) {
        if (auto* lost = qobject_cast<frmLostEvent*>(dialog)) {
            shownFor = lost->EventName;
        }
        // Re-armed as the dialog loaded.
        rowDateWhileShown = stored("12").date;
        return int(QDialog::Accepted);
    });
    QTRY_VERIFY_WITH_TIMEOUT(script.allConsumed(), 2000);
    QCOMPARE(shownFor, QStringLiteral("12"));
    QCOMPARE(rowDateWhileShown, QDate(2025, 6, 12));
    // Reloaded after the dialog closed; the deleted project's row is gone
    // without a dialog.
    QTRY_COMPARE_WITH_TIMEOUT(master.Events().size(), 1, 2000);
    QCOMPARE(master.Events().first().ScheduledDate, QDate(2025, 6, 12));
    QVERIFY(!stored("99").found);
    // Gives a second dialog, such as one for project 99, time to appear before the log is counted.
    QTest::qWait(20);
    QCOMPARE(script.log().size(), 1);
    // The master is shared and holds a pointer to this test's clock, so it must not run on after
    // the test.
    master.Stop();
}

QTEST_MAIN(tst_MissedRun)
#include "tst_missedrun.moc"
