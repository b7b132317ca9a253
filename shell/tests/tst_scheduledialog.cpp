/*
 * Drives the schedule dialog through its own widgets against a catalogue and a clock set to a
 * chosen instant, then reads the ScheduledEvents table back to see what was stored, replaced,
 * removed or left alone. A typical test opens the dialog with open(), picks a kind through
 * option(), fills the boxes, clicks OK or Cancel and compares rows() with the expected values. The
 * click on a kind has to come before the boxes are filled, because choosing a kind can rewrite the
 * day box. Message boxes are answered by an object installed before the click, either a
 * ScriptedDialogs or the WritingAnswerer. The lower tests check which controls each kind shows,
 * where the day spinner stops and how long each month is.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

#include "Catalogue.h"
#include "ScheduleDialog.h"
#include "ScheduleFixture.h"
#include "ScheduleMaster.h"
#include "ScheduledEvents.h"
#include "ScriptedDialogs.h"
#include "TempProfile.h"

namespace {

// The dot decides the format, since QDateTime::fromString wants the whole text to match it.
// "2025-06-10 10:00:00.600" keeps its 600 milliseconds, while "2025-06-10 10:00:00" is read to the
// second. Text in neither form gives an invalid QDateTime.
QDateTime at(const QString& text) {
    return QDateTime::fromString(text, text.contains(QLatin1Char('.'))
                                           ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                           : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One stored event as the tests compare it. rows() fills it by position, so the order of the
// fields here has to stay the order of the columns in its SELECT.
struct Row {
    QString EventName, EventDescription, ScheduledTime, ScheduledDate;
    int MinutesBetweenEvents = 0, DayOfMonth = 0, OriginalDayOfMonth = 0;
    int SystemEvent = 0, RecockEvent = 0, EventType = 0;
};

// Reads the whole table, whatever project the rows belong to, so a size check also notices rows
// that were added or lost elsewhere. The order by EventID makes first() the row with the lowest
// id.
QList<Row> rows() {
    QList<Row> out;
    QSqlQuery q;
    // A query that fails gives an empty list, the same answer as an empty table.
    if (!Catalogue::Exec(q, "SELECT EventName, EventDescription, ScheduledTime, ScheduledDate, "
                            "MinutesBetweenEvents, DayOfMonth, OriginalDayOfMonth, SystemEvent, "
                            "RecockEvent, EventType FROM ScheduledEvents ORDER BY EventID")) {
        return out;
    }
    while (q.next()) {
        // Values are taken by column number, 0 to 9, in the order of the SELECT. A new column
        // needs a change in the SELECT, here and in Row together.
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toInt(), q.value(5).toInt(),
                    q.value(6).toInt(), q.value(7).toInt(), q.value(8).toInt(),
                    q.value(9).toInt()});
    }
    return out;
}

// Stores an event for project 12, the same id that open() gives the dialog, so the dialog finds
// this row when it loads. The date is in ISO form and the time needs its seconds, as in
// "08:00:00".
void addRow(int type, const QString& date, const QString& time, int day) {
    ScheduledEvent e = ScheduledEvents::MakeEvent(type, 12, QStringLiteral("Daily news"),
                                                  QDate::fromString(date, Qt::ISODate),
                                                  QTime::fromString(time, "HH:mm:ss"), day);
    // A failing QVERIFY returns from this helper only. The test is then marked as failed, but its
    // body carries on after the call.
    QVERIFY(ScheduledEvents::AddScheduledEvent(e));
}

// Turns the kind word of a data row into the radio button to click or check. The callers use the
// result at once without a test for null, so a data row may only use the six words listed here.
QRadioButton* option(frmSchedule& d, const QString& kind) {
    if (kind == "once")
        return d.option_once;
    if (kind == "hourly")
        return d.option_hourly;
    if (kind == "daily")
        return d.option_daily;
    if (kind == "weekly")
        return d.option_weekly;
    if (kind == "monthly")
        return d.option_monthly;
    if (kind == "never")
        return d.option_never;
    return nullptr;
}

// These are compared with the text of the box as a whole, including the line break in the second
// one, so a change of wording in the dialog has to be repeated here.
const char* const kMessageA = "Please select an appropriate day of the month.";
const char* const kMessageB = "You have entered an invalid date.\nPlease select a valid date.";
const char* const kMessageC = "Please enter an appropriate value for the minutes past the hour.";

// Lets the long table name a message by one letter: A for a day out of range, B for a date that
// cannot be used, C for the minutes past the hour. Another letter gives an empty string.
QString messageText(const QString& letter) {
    if (letter == "A")
        return kMessageA;
    if (letter == "B")
        return kMessageB;
    if (letter == "C")
        return kMessageC;
    return {};
}

// Answers every message box after writing a row, as another window may
// while the box waits for a person.
class WritingAnswerer final : public Dialogs::Answerer {
public:
    // The member is initialised before the body runs, so previous_ holds the old answerer by the
    // time this object takes its place. The destructor puts it back, so nested answerers have to
    // be destroyed in the reverse order of their creation.
    WritingAnswerer() : previous_(Dialogs::CurrentAnswerer()) { Dialogs::SetAnswerer(this); }
    ~WritingAnswerer() override { Dialogs::SetAnswerer(previous_); }
    // The counter goes up before the title is built, so the titles end in 1, 2, 3 and so on. The
    // result of the insert is not looked at here; the test counts the written rows afterwards.
    int msgBox(const QString&, int, const QString&) override {
        QSqlQuery q;
        Catalogue::Exec(q, "INSERT INTO Projects (Title) VALUES (?)",
                        {QStringLiteral("Written meanwhile %1").arg(++boxes)});
        return Dialogs::vbOK;
    }
    // The other kinds of dialog get an empty or zero reply and write nothing, so boxes counts
    // message boxes alone.
    Dialogs::InputResult inputBox(const QString&, const QString&, const QString&) override {
        return {};
    }
    QString fileDialog(const Dialogs::FileDialogRequest&) override { return {}; }
    int execDialog(QDialog*) override { return 0; }
    int boxes = 0;

private:
    // Not owned. It is kept only to be handed back, so it has to outlive this object.
    Dialogs::Answerer* previous_;
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot ending in _data with the slot of the
// same name, which then runs once for each row. QObject has to stay the first base, as moc
// requires.
class tst_ScheduleDialog : public QObject, protected DailyNewsFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void okStoresNextRun_data();
    void okStoresNextRun();
    void messageRollsBackAndKeepsEntries_data();
    void messageRollsBackAndKeepsEntries();
    void messageWaitsWithNoTransactionOpen();
    void neverOrNoKindRemovesTheRow_data();
    void neverOrNoKindRemovesTheRow();
    void eachSaveReplacesTheProjectsRow();
    void cancelLeavesTheTableAlone();
    void activationLoadsTheRow_data();
    void activationLoadsTheRow();
    void kindShowsItsControls_data();
    void kindShowsItsControls();
    void spinnersStopAtTheirBounds_data();
    void spinnersStopAtTheirBounds();
    void getMaxDay_data();
    void getMaxDay();

private:
    // Kept out of the slots section so that Qt Test does not take it for a test.
    void open(frmSchedule& d, const QString& now);
};

// Qt Test calls this before every test function and again before every data row, so the catalogue
// is opened anew for each of them.
void tst_ScheduleDialog::init() {
    openCatalogue();
}

// Called after each test function or data row, also when a check in it failed and the test
// returned early.
void tst_ScheduleDialog::cleanup() {
    closeCatalogue();
}

// Prepares the dialog the way its caller would, then runs its load and activate steps directly.
// The clock, the project id and the name are set first, because loading uses them for the default
// start time, for finding the project's row and for the title.
void tst_ScheduleDialog::open(frmSchedule& d, const QString& now) {
    clock_.now = at(now);
    // The dialog gets a pointer to the fixture's clock, which stands still until the next call of
    // open(). The clock belongs to the test object and so outlives the dialogs, which are locals
    // of the test functions.
    d.SetClock(&clock_);
    d.ProjectID = 12;
    d.ProjectName = QStringLiteral("Daily news");
    d.Form_Load();
    d.Form_Activate();
}

// Each row gives the moment of the click on OK, what is entered and what must be stored. An empty
// string or a 0 in an input column leaves that control as the dialog loaded it. The values of a
// row follow the order of the columns, and the types have to match those fetched in the test.
void tst_ScheduleDialog::okStoresNextRun_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("month");   // once: 1..12
    QTest::addColumn<int>("weekday"); // weekly: Sunday 1 .. Saturday 7
    QTest::addColumn<QString>("year");
    // A letter for messageText(), or empty when the save must succeed. When a letter is given, the
    // three columns after it are not compared, as nothing may be stored.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // Expected in both DayOfMonth and OriginalDayOfMonth. It is the day asked for, not the day of
    // the next run, so 31 stays 31 when the run falls on 30 April.
    QTest::addColumn<int>("dayOfMonth");

    // 10 June 2025 is a Tuesday.
    QTest::newRow("hourly 15 at 23:40 runs 00:15 tomorrow") << "2025-06-10 23:40:00"
                                                            << "hourly"
                                                            << ""
                                                            << "15" << 0 << 0 << ""
                                                            << ""
                                                            << "2025-06-11"
                                                            << "00:15:00" << 0;
    // At 10:15:00 the minute 15 counts as used up, so the run moves on an hour to 11:15. The next
    // row, one second earlier at 10:14:59, still gets 10:15.
    QTest::newRow("hourly 15 at 10:15 runs 11:15") << "2025-06-10 10:15:00"
                                                   << "hourly"
                                                   << ""
                                                   << "15" << 0 << 0 << ""
                                                   << ""
                                                   << "2025-06-10"
                                                   << "11:15:00" << 0;
    QTest::newRow("hourly 15 at 10:14 runs 10:15") << "2025-06-10 10:14:59"
                                                   << "hourly"
                                                   << ""
                                                   << "15" << 0 << 0 << ""
                                                   << ""
                                                   << "2025-06-10"
                                                   << "10:15:00" << 0;
    QTest::newRow("hourly 59 is accepted") << "2025-06-10 10:14:00"
                                           << "hourly"
                                           << ""
                                           << "59" << 0 << 0 << ""
                                           << ""
                                           << "2025-06-10"
                                           << "10:59:00" << 0;
    // The minutes run from 1 to 59. The row above takes the upper end, and here 60 is one too many
    // and brings up message C.
    QTest::newRow("hourly 60 is refused") << "2025-06-10 10:14:00"
                                          << "hourly"
                                          << ""
                                          << "60" << 0 << 0 << ""
                                          << "C"
                                          << ""
                                          << "" << 0;
    // The lower end is 1, so 0 is refused although it would be a real minute on the clock.
    QTest::newRow("hourly 0 is refused") << "2025-06-10 10:14:00"
                                         << "hourly"
                                         << ""
                                         << "0" << 0 << 0 << ""
                                         << "C"
                                         << ""
                                         << "" << 0;

    // 09:59 is one minute behind the clock at 10:00, so the first run is the same time on the next
    // day, 11 June.
    QTest::newRow("daily earlier than now runs tomorrow") << "2025-06-10 10:00:00"
                                                          << "daily"
                                                          << "09:59 AM"
                                                          << "" << 0 << 0 << ""
                                                          << ""
                                                          << "2025-06-11"
                                                          << "09:59:00" << 0;
    // A daily time equal to the present second still counts as ahead, unlike the hourly minute
    // above, which moves on when it is equal.
    QTest::newRow("daily at this minute runs today") << "2025-06-10 10:00:00"
                                                     << "daily"
                                                     << "10:00 AM"
                                                     << "" << 0 << 0 << ""
                                                     << ""
                                                     << "2025-06-10"
                                                     << "10:00:00" << 0;
    // The comparison works in whole seconds. With milliseconds included, 10:00:00.000 would lie
    // before 10:00:00.600 and the run would slip to 11 June.
    QTest::newRow("daily at this second, part way into it, runs today") << "2025-06-10 10:00:00.600"
                                                                        << "daily"
                                                                        << "10:00 AM"
                                                                        << "" << 0 << 0 << ""
                                                                        << ""
                                                                        << "2025-06-10"
                                                                        << "10:00:00" << 0;
    // The lower-case "am" is deliberate input: the case of the marker makes no difference.
    QTest::newRow("daily later runs today") << "2025-06-10 10:00:00"
                                            << "daily"
                                            << "10:01 am"
                                            << "" << 0 << 0 << ""
                                            << ""
                                            << "2025-06-10"
                                            << "10:01:00" << 0;
    // The box also takes a time without AM or PM, although loading fills it in the AM/PM form.
    QTest::newRow("daily in 24-hour form") << "2025-06-10 10:00:00"
                                           << "daily"
                                           << "21:30"
                                           << "" << 0 << 0 << ""
                                           << ""
                                           << "2025-06-10"
                                           << "21:30:00" << 0;
    // "noon" cannot be read as a time and becomes 00:00:00 without a message. Midnight is already
    // past at 10:00, so the date is 11 June.
    QTest::newRow("a start that is no time is midnight") << "2025-06-10 10:00:00"
                                                         << "daily"
                                                         << "noon"
                                                         << "" << 0 << 0 << ""
                                                         << ""
                                                         << "2025-06-11"
                                                         << "00:00:00" << 0;

    // Weekday 3 is Tuesday when Sunday is 1, so this is the day of the clock itself and only the
    // time decides. 11:00 is still ahead, so no week is added.
    QTest::newRow("weekly today later runs today") << "2025-06-10 10:00:00"
                                                   << "weekly"
                                                   << "11:00 AM"
                                                   << "" << 0 << 3 << ""
                                                   << ""
                                                   << "2025-06-10"
                                                   << "11:00:00" << 0;
    // The same Tuesday, but 09:00 is past at 10:00, so a full week is added: 10 + 7 = 17 June.
    QTest::newRow("weekly today earlier runs next week") << "2025-06-10 10:00:00"
                                                         << "weekly"
                                                         << "09:00 AM"
                                                         << "" << 0 << 3 << ""
                                                         << ""
                                                         << "2025-06-17"
                                                         << "09:00:00" << 0;
    // Weekly follows the same whole-second rule as daily: 900 milliseconds into 11:00:00 still
    // counts as on time.
    QTest::newRow("weekly today at this second runs today") << "2025-06-10 11:00:00.900"
                                                            << "weekly"
                                                            << "11:00 AM"
                                                            << "" << 0 << 3 << ""
                                                            << ""
                                                            << "2025-06-10"
                                                            << "11:00:00" << 0;
    // From Tuesday, 3, to Friday, 6, is three days, which gives 13 June. That 09:00 is earlier
    // than the clock does not matter on a later day.
    QTest::newRow("weekly on a later weekday") << "2025-06-10 10:00:00"
                                               << "weekly"
                                               << "09:00 AM"
                                               << "" << 0 << 6 << ""
                                               << ""
                                               << "2025-06-13"
                                               << "09:00:00" << 0;
    // Sunday is 1, two days back in the week, so the next one is 7 - 2 = 5 days ahead, on 15 June.
    QTest::newRow("weekly on an earlier weekday") << "2025-06-10 10:00:00"
                                                  << "weekly"
                                                  << "09:00 AM"
                                                  << "" << 0 << 1 << ""
                                                  << ""
                                                  << "2025-06-15"
                                                  << "09:00:00" << 0;

    // April has no 31st, so the run is pulled back to its last day, while the stored day stays 31.
    QTest::newRow("monthly 31 on 10 April runs 30 April") << "2025-04-10 10:00:00"
                                                          << "monthly"
                                                          << "09:00 AM"
                                                          << "31" << 0 << 0 << ""
                                                          << ""
                                                          << "2025-04-30"
                                                          << "09:00:00" << 31;
    // The shortened day can also be today. 31 becomes 30 in April, and at 08:00 the 09:00 run is
    // still ahead.
    QTest::newRow("monthly 31 on 30 April before the time runs today") << "2025-04-30 08:00:00"
                                                                       << "monthly"
                                                                       << "09:00 AM"
                                                                       << "31" << 0 << 0 << ""
                                                                       << ""
                                                                       << "2025-04-30"
                                                                       << "09:00:00" << 31;
    // When the run for April is over, May is worked out from the 31 that was asked for, not from
    // the shortened 30, so the result is 31 May.
    QTest::newRow("monthly 31 on 30 April after the time runs 31 May") << "2025-04-30 10:00:00"
                                                                       << "monthly"
                                                                       << "09:00 AM"
                                                                       << "31" << 0 << 0 << ""
                                                                       << ""
                                                                       << "2025-05-31"
                                                                       << "09:00:00" << 31;
    // The 30th is already past on 31 January, so the run moves to February and is cut to its 28
    // days in 2025. The month is stepped first and the day is fitted to it afterwards.
    QTest::newRow("monthly 30 on 31 January runs 28 February") << "2025-01-31 10:00:00"
                                                               << "monthly"
                                                               << "09:00 AM"
                                                               << "30" << 0 << 0 << ""
                                                               << ""
                                                               << "2025-02-28"
                                                               << "09:00:00" << 30;
    // The same step in 2024, where the limit for February is 29.
    QTest::newRow("monthly 30 on 31 January of a leap year runs 29 February")
        << "2024-01-31 10:00:00"
        << "monthly"
        << "09:00 AM"
        << "30" << 0 << 0 << ""
        << ""
        << "2024-02-29"
        << "09:00:00" << 30;
    // Day 5 is past on 20 December, and the step to the next month has to carry into the next
    // year.
    QTest::newRow("monthly 5 on 20 December runs 5 January") << "2025-12-20 10:00:00"
                                                             << "monthly"
                                                             << "09:00 AM"
                                                             << "5" << 0 << 0 << ""
                                                             << ""
                                                             << "2026-01-05"
                                                             << "09:00:00" << 5;
    QTest::newRow("monthly 15 on the 15th with the time ahead runs today") << "2025-06-15 08:00:00"
                                                                           << "monthly"
                                                                           << "09:00 AM"
                                                                           << "15" << 0 << 0 << ""
                                                                           << ""
                                                                           << "2025-06-15"
                                                                           << "09:00:00" << 15;
    // Monthly treats an equal time as past, so the run goes to 15 July. Daily and weekly keep
    // today in the same situation, so the two comparisons must not be merged.
    QTest::newRow("monthly 15 on the 15th at the time runs next month") << "2025-06-15 09:00:00"
                                                                        << "monthly"
                                                                        << "09:00 AM"
                                                                        << "15" << 0 << 0 << ""
                                                                        << ""
                                                                        << "2025-07-15"
                                                                        << "09:00:00" << 15;
    // Days from 1 to 31 are taken whatever the month, as the rows above show with 31 in April.
    // Outside that range, here 0, message A appears and nothing is stored.
    QTest::newRow("monthly day 0 is refused") << "2025-06-10 10:00:00"
                                              << "monthly"
                                              << "09:00 AM"
                                              << "0" << 0 << 0 << ""
                                              << "A"
                                              << ""
                                              << "" << 0;
    QTest::newRow("monthly day 32 is refused") << "2025-06-10 10:00:00"
                                               << "monthly"
                                               << "09:00 AM"
                                               << "32" << 0 << 0 << ""
                                               << "A"
                                               << ""
                                               << "" << 0;
    QTest::newRow("monthly negative day is refused") << "2025-06-10 10:00:00"
                                                     << "monthly"
                                                     << "09:00 AM"
                                                     << "-3" << 0 << 0 << ""
                                                     << "A"
                                                     << ""
                                                     << "" << 0;
    // Text that is no number ends in the same message as a day out of range, so there is no
    // separate wording for it.
    QTest::newRow("monthly day that is no number is refused") << "2025-06-10 10:00:00"
                                                              << "monthly"
                                                              << "09:00 AM"
                                                              << "x" << 0 << 0 << ""
                                                              << "A"
                                                              << ""
                                                              << "" << 0;

    // A one-time run in the past would only be found missed and dropped.
    QTest::newRow("once on a date in the past is refused") << "2025-06-10 10:00:00"
                                                           << "once"
                                                           << "07:45 PM"
                                                           << "5" << 3 << 0 << "1998"
                                                           << "B"
                                                           << ""
                                                           << "" << 0;
    // The date is today's and is valid, but 09:59 is one minute behind the clock. The time
    // therefore counts too, and a one-time run is not moved on to the next day as a daily one is.
    QTest::newRow("once earlier today is refused") << "2025-06-10 10:00:00"
                                                   << "once"
                                                   << "09:59 AM"
                                                   << "10" << 6 << 0 << "2025"
                                                   << "B"
                                                   << ""
                                                   << "" << 0;
    // One minute ahead is enough. A one-time event also stores its day, here 10, in the two day
    // columns.
    QTest::newRow("once later today is accepted") << "2025-06-10 10:00:00"
                                                  << "once"
                                                  << "10:01 AM"
                                                  << "10" << 6 << 0 << "2025"
                                                  << ""
                                                  << "2025-06-10"
                                                  << "10:01:00" << 10;
    // The year 26 is taken as 2026, and 07:45 PM is stored in 24-hour form as 19:45:00.
    QTest::newRow("once with a two-digit year") << "2025-06-10 10:00:00"
                                                << "once"
                                                << "07:45 PM"
                                                << "5" << 3 << 0 << "26"
                                                << ""
                                                << "2026-03-05"
                                                << "19:45:00" << 5;
    // 12:00 AM is midnight, the start of the day, so the stored time is 00:00:00 and not 12:00:00.
    // 2028 is a leap year, so the date exists.
    QTest::newRow("once on 29 February of a leap year") << "2025-06-10 10:00:00"
                                                        << "once"
                                                        << "12:00 AM"
                                                        << "29" << 2 << 0 << "2028"
                                                        << ""
                                                        << "2028-02-29"
                                                        << "00:00:00" << 29;
    // Day 30 is within 1 to 31 and gets past the day check. The date as a whole does not exist,
    // and that gives message B instead of A.
    QTest::newRow("once on 30 February is refused") << "2025-06-10 10:00:00"
                                                    << "once"
                                                    << "07:45 PM"
                                                    << "30" << 2 << 0 << "2026"
                                                    << "B"
                                                    << ""
                                                    << "" << 0;
    QTest::newRow("once on 31 April is refused") << "2025-06-10 10:00:00"
                                                 << "once"
                                                 << "07:45 PM"
                                                 << "31" << 4 << 0 << "2026"
                                                 << "B"
                                                 << ""
                                                 << "" << 0;
    // A year that cannot be read makes the date invalid, so the message is B even though the day
    // and the month are good.
    QTest::newRow("once with a year that is no number is refused") << "2025-06-10 10:00:00"
                                                                   << "once"
                                                                   << "07:45 PM"
                                                                   << "5" << 4 << 0 << "20x6"
                                                                   << "B"
                                                                   << ""
                                                                   << "" << 0;
    // The date is impossible as well, but message A shows that the range of the day is judged
    // before the date as a whole.
    QTest::newRow("once on day 32 is refused") << "2025-06-10 10:00:00"
                                               << "once"
                                               << "07:45 PM"
                                               << "32" << 5 << 0 << "2026"
                                               << "A"
                                               << ""
                                               << "" << 0;
    QTest::newRow("once on day 0 is refused") << "2025-06-10 10:00:00"
                                              << "once"
                                              << "07:45 PM"
                                              << "0" << 4 << 0 << "2026"
                                              << "A"
                                              << ""
                                              << "" << 0;
}

// Plays one row of the table: enters the given values, clicks OK and then follows one of two
// paths, a message with nothing stored or an accepted dialog with exactly one row.
void tst_ScheduleDialog::okStoresNextRun() {
    QFETCH(QString, now);
    QFETCH(QString, kind);
    QFETCH(QString, start);
    QFETCH(QString, day);
    QFETCH(int, month);
    QFETCH(int, weekday);
    QFETCH(QString, year);
    QFETCH(QString, message);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(int, dayOfMonth);

    frmSchedule d;
    open(d, now);
    // This has to come before the boxes are filled. Choosing a kind can put its own number in the
    // day box, for example 15 for hourly, and would overwrite a value typed earlier.
    option(d, kind)->click();
    if (!start.isEmpty()) {
        d.text_StartTime->setText(start);
    }
    if (!day.isEmpty()) {
        d.text_day->setText(day);
    }
    if (month > 0) {
        // The table counts months from 1 and the combo box counts its entries from 0, so March, 3,
        // is entry 2.
        d.combo_month->setCurrentIndex(month - 1);
    }
    if (weekday > 0) {
        // The same shift for weekdays: Sunday, 1, is entry 0 and Saturday, 7, is entry 6.
        d.combo_day->setCurrentIndex(weekday - 1);
    }
    if (!year.isEmpty()) {
        d.text_year->setText(year);
    }
    ScriptedDialogs script;
    if (!message.isEmpty()) {
        // Queued before the click, because the box comes up during the click and needs its answer
        // there.
        script.expectMsgBox(messageText(message));
    }
    d.button_ok->click();
    // Fails if the expected message did not come up. With nothing queued there is nothing left
    // over to find.
    QVERIFY(script.allConsumed());
    const QList<Row> stored = rows();
    if (!message.isEmpty()) {
        QCOMPARE(script.messages(), QStringList{messageText(message)});
        QCOMPARE(script.lastStyle(), int(Dialogs::vbInformation));
        // A dialog that has not been closed also reports 0, which is Rejected, so the check is
        // only that it was not accepted.
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY(stored.isEmpty());
        return;
    }
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(stored.size(), 1);
    const Row& r = stored.first();
    QCOMPARE(r.ScheduledDate, date);
    QCOMPARE(r.ScheduledTime, time);
    // EventName holds the project's id as text, while the readable name goes into
    // EventDescription.
    QCOMPARE(r.EventName, QStringLiteral("12"));
    QCOMPARE(r.EventDescription, QStringLiteral("Daily news"));
    // Both columns get the day as entered. In the April rows both are 31 although ScheduledDate
    // says the 30th.
    QCOMPARE(r.DayOfMonth, dayOfMonth);
    QCOMPARE(r.OriginalDayOfMonth, dayOfMonth);
    QCOMPARE(r.SystemEvent, 0);
    // The position in this list plus 1 is the event type: once is 1, monthly is 5. The order is
    // part of the check and must follow the numbers of the event types.
    const QStringList kinds = {"once", "hourly", "daily", "weekly", "monthly"};
    const int type = int(kinds.indexOf(kind)) + 1;
    QCOMPARE(r.EventType, type);
    // Only the one-time event is stored with RecockEvent 0; the four repeating kinds get 1.
    QCOMPARE(r.RecockEvent, type == EventOnce ? 0 : 1);
    // Indexed by event type, with entry 0 as filler because types start at 1. Hourly is 60, daily
    // 24 * 60 = 1440 and weekly 7 * 1440 = 10080. Once does not repeat and months differ in
    // length, so both have 0.
    const int minutes[] = {0, 0, 60, 1440, 10080, 0};
    QCOMPARE(r.MinutesBetweenEvents, minutes[type]);
}

// One case for each of the three messages. The message column holds the full text here, not a
// letter as in the table above.
void tst_ScheduleDialog::messageRollsBackAndKeepsEntries_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("message");
    QTest::newRow("monthly on day 0") << "monthly"
                                      << "0" << kMessageA;
    // Only the day is given. The test itself sets February 2026 for every row, which makes this an
    // impossible date.
    QTest::newRow("once on 30 February") << "once"
                                         << "30" << kMessageB;
    QTest::newRow("hourly at 75 minutes past") << "hourly"
                                               << "75" << kMessageC;
}

// Starts from a stored daily event and tries to replace it with a kind that is refused. The old
// row must survive, the entries must stay, and a good save afterwards must work in the same
// dialog.
void tst_ScheduleDialog::messageRollsBackAndKeepsEntries() {
    QFETCH(QString, kind);
    QFETCH(QString, day);
    QFETCH(QString, message);
    addRow(EventDaily, "2025-06-11", "08:00:00", 0);
    frmSchedule d;
    open(d, "2025-06-10 10:00:00");
    // Makes sure the old row was really loaded, so that the later checks compare against a dialog
    // that started from it.
    QVERIFY(d.option_daily->isChecked());
    option(d, kind)->click();
    d.text_day->setText(day);
    d.combo_month->setCurrentIndex(1); // February
    // Month and year are set for every row, though only the one-time case depends on them.
    d.text_year->setText("2026");
    ScriptedDialogs script;
    script.expectMsgBox(message);
    d.button_ok->click();
    QVERIFY(script.allConsumed());
    // The old row is intact and the dialog stays open with the entries.
    const QList<Row> stored = rows();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().EventType, int(EventDaily));
    QCOMPARE(stored.first().ScheduledDate, QStringLiteral("2025-06-11"));
    QVERIFY(d.result() != QDialog::Accepted);
    // The refused text stays in the box, so that it can be corrected instead of typed again.
    QCOMPARE(d.text_day->text(), day);
    QVERIFY(option(d, kind)->isChecked());
    // The transaction is over: the next save goes through.
    d.option_daily->click();
    d.button_ok->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Still one row, because the good save took the place of the old one and did not add a second.
    QCOMPARE(rows().size(), 1);
}

// Checks that the dialog has ended its transaction before it shows a message. The answerer inserts
// a project while each box is up; if the rollback came only after the box was answered, it would
// take that insert with it and the count would fall short of 3.
void tst_ScheduleDialog::messageWaitsWithNoTransactionOpen() {
    addRow(EventDaily, "2025-06-11", "08:00:00", 0);
    frmSchedule d;
    open(d, "2025-06-10 10:00:00");
    // Has to be in place before the first click on OK, and stays until the end of the test, when
    // its destructor restores the previous one.
    WritingAnswerer answerer;
    // Day 0 is refused by all three kinds, for hourly as minutes past the hour, so each pass
    // raises exactly one box. The dialog stays open throughout and is used again for the next
    // kind.
    for (const char* kind : {"monthly", "once", "hourly"}) {
        option(d, kind)->click();
        d.text_day->setText(QStringLiteral("0"));
        d.button_ok->click();
    }
    QCOMPARE(answerer.boxes, 3);
    QVERIFY(d.result() != QDialog::Accepted);
    QSqlQuery q;
    // The titles all begin with "Written", so other projects in the catalogue are not counted.
    QVERIFY(Catalogue::Exec(q, "SELECT COUNT(*) FROM Projects WHERE Title LIKE 'Written%'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    // The three refused saves left the daily event as it was.
    QCOMPARE(rows().size(), 1);
    QCOMPARE(rows().first().EventType, int(EventDaily));
}

// Covers the ways in which OK ends with no event for the project: never chosen, no kind chosen at
// all, and never chosen when there was no row to remove.
void tst_ScheduleDialog::neverOrNoKindRemovesTheRow_data() {
    QTest::addColumn<int>("oldType"); // 0: no row
    QTest::addColumn<bool>("never");
    QTest::newRow("never") << int(EventMonthly) << true;
    // A row of a kind the dialog does not know loads as no kind chosen.
    QTest::newRow("no kind chosen") << 9 << false;
    // Having nothing to delete is no error, so the dialog must still be accepted.
    QTest::newRow("never without a row") << 0 << true;
}

// Places an event of project 13 beside the one under test, so that a delete that is too wide would
// show up as an empty table.
void tst_ScheduleDialog::neverOrNoKindRemovesTheRow() {
    QFETCH(int, oldType);
    QFETCH(bool, never);
    // Type 0 stands for no stored event, so the table then holds only the row of project 13.
    if (oldType != 0) {
        addRow(oldType, "2025-06-30", "08:00:00", 31);
    }
    // Another project's row is not touched.
    ScheduledEvent other =
        ScheduledEvents::MakeEvent(EventDaily, 13, "Other", QDate(2025, 6, 11), QTime(8, 0));
    QVERIFY(ScheduledEvents::AddScheduledEvent(other));
    frmSchedule d;
    open(d, "2025-06-10 10:00:00");
    // In the other case OK is clicked with no radio button set, and the outcome must be the same.
    if (never) {
        d.option_never->click();
    }
    d.button_ok->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const QList<Row> stored = rows();
    QCOMPARE(stored.size(), 1);
    // The one row left has to be that of project 13, which shows that the row of project 12 went
    // and not the other.
    QCOMPARE(stored.first().EventName, QStringLiteral("13"));
}

// Saves twice from two separate dialogs with different kinds. A save that only added would leave
// two rows, and one that matched on the kind would miss the old one-time row.
void tst_ScheduleDialog::eachSaveReplacesTheProjectsRow() {
    frmSchedule first;
    open(first, "2025-06-10 10:00:00");
    first.option_once->click();
    // Moves the run a year ahead of the clock, so that this save cannot be refused as lying in the
    // past.
    first.text_year->setText("2026");
    first.button_ok->click();
    QCOMPARE(rows().size(), 1);
    frmSchedule second;
    open(second, "2025-06-10 10:00:00");
    // The second dialog has picked up what the first one stored, so its save really is a change
    // from once to daily.
    QVERIFY(second.option_once->isChecked());
    second.option_daily->click();
    second.button_ok->click();
    const QList<Row> stored = rows();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().EventType, int(EventDaily));
}

void tst_ScheduleDialog::cancelLeavesTheTableAlone() {
    addRow(EventWeekly, "2025-06-13", "08:00:00", 0);
    frmSchedule d;
    open(d, "2025-06-10 10:00:00");
    // Never is chosen before cancelling because it is the choice that would remove the row.
    // Choosing it must change nothing in the table until OK is clicked.
    d.option_never->click();
    d.button_cancel->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(rows().size(), 1);
    QCOMPARE(rows().first().EventType, int(EventWeekly));
}

// The first four columns describe the stored row, the rest what the dialog must show after loading
// it. Here checked is the kind whose button is set, or empty for none.
void tst_ScheduleDialog::activationLoadsTheRow_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("dayText");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("weekday");
    QTest::addColumn<QString>("year");
    // Loading happens on 10 June 2025 at 10:00; untouched boxes keep what
    // loading put there.
    QTest::newRow("once") << 1 << "2026-03-05"
                          << "19:45:00" << 5 << "once"
                          << "07:45 PM"
                          << "5"
                          << "March"
                          << "Sunday"
                          << "2026";
    // For an hourly event the minutes of the stored time, 20 from 11:20, go into the day box. The
    // start box is not filled from the row and keeps 10:00 AM from the clock.
    QTest::newRow("hourly") << 2 << "2025-06-10"
                            << "11:20:00" << 0 << "hourly"
                            << "10:00 AM"
                            << "20"
                            << "June"
                            << "Sunday"
                            << "2025";
    // Only the start time comes from a daily row. The 30 in the day box, the month, the weekday
    // and the year are what loading sets beforehand.
    QTest::newRow("daily") << 3 << "2025-06-11"
                           << "06:05:00" << 0 << "daily"
                           << "06:05 AM"
                           << "30"
                           << "June"
                           << "Sunday"
                           << "2025";
    // The weekday is worked out from the stored date, 13 June 2025, which is a Friday. The other
    // kinds leave the first entry, Sunday.
    QTest::newRow("weekly") << 4 << "2025-06-13"
                            << "18:00:00" << 0 << "weekly"
                            << "06:00 PM"
                            << "30"
                            << "June"
                            << "Friday"
                            << "2025";
    // The day box shows the stored day, 31, and not the 30 of the next run. Showing the 30 would
    // lose the day asked for at the next save.
    QTest::newRow("monthly") << 5 << "2025-06-30"
                             << "08:00:00" << 31 << "monthly"
                             << "08:00 AM"
                             << "31"
                             << "June"
                             << "Sunday"
                             << "2025";
    // Type 9 matches none of the buttons, so no kind is set and the stored 08:00 is not shown
    // either.
    QTest::newRow("unknown kind") << 9 << "2025-06-30"
                                  << "08:00:00" << 0 << ""
                                  << "10:00 AM"
                                  << "30"
                                  << "June"
                                  << "Sunday"
                                  << "2025";
}

void tst_ScheduleDialog::activationLoadsTheRow() {
    QFETCH(int, type);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(int, day);
    QFETCH(QString, checked);
    QFETCH(QString, startTime);
    QFETCH(QString, dayText);
    QFETCH(QString, month);
    QFETCH(QString, weekday);
    QFETCH(QString, year);
    // The row must be in the table before open(), which is where the dialog reads it.
    addRow(type, date, time, day);
    frmSchedule d;
    open(d, "2025-06-10 10:00:00");
    QCOMPARE(d.windowTitle(), QStringLiteral("Schedule project Daily news"));
    for (const QString& kind :
         QStringList{"once", "hourly", "daily", "weekly", "monthly", "never"}) {
        // All six buttons are compared, so besides the expected one being set, the others must be
        // clear. With an empty name none of them may be set.
        QCOMPARE(option(d, kind)->isChecked(), kind == checked);
    }
    QCOMPARE(d.text_StartTime->text(), startTime);
    QCOMPARE(d.text_day->text(), dayText);
    QCOMPARE(d.combo_month->currentText(), month);
    QCOMPARE(d.combo_day->currentText(), weekday);
    QCOMPARE(d.text_year->text(), year);
}

// The names in shown are listed from left to right, because the test also uses their order to
// check positions. An empty label1 means that the kind hides that label and its text is not
// compared.
void tst_ScheduleDialog::kindShowsItsControls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("dayText");
    QTest::newRow("once") << "once"
                          << QStringList{"text_StartTime", "Label1",    "combo_month", "text_day",
                                         "scroll_day",     "text_year", "Scroll_year"}
                          << "on"
                          << "10";
    QTest::newRow("hourly") << "hourly" << QStringList{"text_day", "scroll_day", "Label1"}
                            << "minutes after the hour"
                            << "15";
    // Daily and weekly hide the day box and leave the 30 from loading in it, whereas the other
    // kinds write their own number there.
    QTest::newRow("daily") << "daily" << QStringList{"text_StartTime"} << ""
                           << "30";
    QTest::newRow("weekly") << "weekly" << QStringList{"text_StartTime", "Label1", "combo_day"}
                            << "every"
                            << "30";
    QTest::newRow("monthly") << "monthly"
                             << QStringList{"text_StartTime", "Label1", "text_day", "scroll_day",
                                            "Label2"}
                             << "on the"
                             << "10";
}

// Opens the dialog with no stored event, so it starts with all nine controls hidden, then checks
// what one click on a kind brings up.
void tst_ScheduleDialog::kindShowsItsControls() {
    QFETCH(QString, kind);
    QFETCH(QStringList, shown);
    QFETCH(QString, label1);
    QFETCH(QString, dayText);
    frmSchedule d;
    open(d, "2025-06-10 10:00:00");
    const QStringList all = {"text_StartTime", "text_day",    "text_year",
                             "combo_day",      "combo_month", "Label1",
                             "Label2",         "scroll_day",  "Scroll_year"};
    for (const QString& name : all) {
        // The controls are found by object name, so the names in the list must match those set on
        // the widgets. isHidden() is true only for a widget hidden on purpose, and so works even
        // when the dialog itself is not on the screen.
        QVERIFY2(d.findChild<QWidget*>(name)->isHidden(), qPrintable(name));
    }
    option(d, kind)->click();
    for (const QString& name : all) {
        // Checks both directions: the listed controls appear and the others stay hidden.
        QCOMPARE(d.findChild<QWidget*>(name)->isHidden(), !shown.contains(name));
    }
    if (!label1.isEmpty()) {
        QCOMPARE(d.Label1->text(), label1);
    }
    // Monthly is the only kind in the table that shows this second label.
    if (kind == "monthly") {
        QCOMPARE(d.Label2->text(), QStringLiteral("day of the month"));
    }
    QCOMPARE(d.text_day->text(), dayText);
    // Left to right on one line, labels a little lower.
    int right = -1;
    // Each control must start to the right of the last pixel of the one before. With x 10 and
    // width 50 that pixel is 59, so the next may start at 60. Starting from -1 lets the first one
    // sit at 0.
    for (const QString& name : shown) {
        QWidget* w = d.findChild<QWidget*>(name);
        QVERIFY2(w->x() > right, qPrintable(name));
        right = w->x() + w->width() - 1;
    }
    // Never keeps what was shown before.
    d.option_never->click();
    for (const QString& name : all) {
        QCOMPARE(d.findChild<QWidget*>(name)->isHidden(), !shown.contains(name));
    }
}

// Here month 0 keeps the month that loading chose, June for these clocks. The up column picks the
// arrow: true for up, false for down.
void tst_ScheduleDialog::spinnersStopAtTheirBounds_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hourly up to 59") << "2025-06-10 10:00:00"
                                     << "hourly" << 0 << "58" << true << "59";
    // At the upper bound the arrow leaves the number alone; it does not wrap round to 1.
    QTest::newRow("hourly stops at 59") << "2025-06-10 10:00:00"
                                        << "hourly" << 0 << "59" << true << "59";
    // The lower bound is 1 and holds in the same way, without wrapping to the top.
    QTest::newRow("down stops at 1") << "2025-06-10 10:00:00"
                                     << "hourly" << 0 << "1" << false << "1";
    QTest::newRow("down from 2") << "2025-06-10 10:00:00"
                                 << "monthly" << 0 << "2" << false << "1";
    // For a one-time event the upper bound is the length of the chosen month, so 30 stays 30 in
    // April and becomes 31 in May.
    QTest::newRow("once in April stops at 30") << "2025-06-10 10:00:00"
                                               << "once" << 4 << "30" << true << "30";
    QTest::newRow("once in May goes to 31") << "2025-06-10 10:00:00"
                                            << "once" << 5 << "30" << true << "31";
    // The test enters no year, so the one from the clock decides: February goes to 29 in 2024 and
    // stops at 28 in 2025.
    QTest::newRow("February this leap year goes to 29") << "2024-06-10 10:00:00"
                                                        << "once" << 2 << "28" << true << "29";
    QTest::newRow("February this common year stops at 28") << "2025-06-10 10:00:00"
                                                           << "once" << 2 << "28" << true << "28";
    // For monthly the arrow stops at the length of the present month, June with 30 days. A typed
    // 31 is still accepted on OK, so the two limits differ.
    QTest::newRow("monthly in June stops at 30") << "2025-06-10 10:00:00"
                                                 << "monthly" << 0 << "30" << true << "30";
    // The text counts as 0, so one step up gives 1.
    QTest::newRow("text that is no number goes to 1") << "2025-06-10 10:00:00"
                                                      << "monthly" << 0 << "x" << true << "1";
}

void tst_ScheduleDialog::spinnersStopAtTheirBounds() {
    QFETCH(QString, now);
    QFETCH(QString, kind);
    QFETCH(int, month);
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(QString, expected);
    frmSchedule d;
    open(d, now);
    // Choosing the kind comes first here too, or it would replace the starting number typed below.
    option(d, kind)->click();
    if (month > 0) {
        d.combo_month->setCurrentIndex(month - 1);
    }
    d.text_day->setText(start);
    if (up) {
        // The signal is emitted directly, so the test needs no mouse position and no visible
        // arrow.
        emit d.scroll_day->UpClick();
    } else {
        emit d.scroll_day->DownClick();
    }
    QCOMPARE(d.text_day->text(), expected);
}

// Covers a long month, a short one, February under the leap year rules and the month numbers just
// outside 1 to 12.
void tst_ScheduleDialog::getMaxDay_data() {
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("days");
    QTest::newRow("January") << 1 << 2025 << 31;
    QTest::newRow("April") << 4 << 2025 << 30;
    QTest::newRow("February") << 2 << 2025 << 28;
    QTest::newRow("February 2024") << 2 << 2024 << 29;
    // 1900 divides by 100 but not by 400 and is a common year with 28 days. 2000 divides by 400
    // and has 29, so a plain test for division by 4 would fail on the 1900 row.
    QTest::newRow("February 1900") << 2 << 1900 << 28;
    QTest::newRow("February 2000") << 2 << 2000 << 29;
    // A month outside 1 to 12 gives 0 days and is not moved to the nearest valid month.
    QTest::newRow("month 0") << 0 << 2025 << 0;
    QTest::newRow("month 13") << 13 << 2025 << 0;
}

// GetMaxDay is static and works from its two arguments, so no dialog is opened here.
void tst_ScheduleDialog::getMaxDay() {
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, days);
    QCOMPARE(frmSchedule::GetMaxDay(month, year), days);
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the moc output, which is required because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(tst_ScheduleDialog)
#include "tst_scheduledialog.moc"
