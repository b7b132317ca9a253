/*
 * Qt Test cases for the General and Limits pages of the project editor. Apart from the bare
 * spinner test, each one adds a project row, lets a page populate itself from that row, and then
 * compares the widgets, or saves and reads the columns back with SQL. The functions ending in
 * _data supply the rows for the test of the same name. The catalogue is renewed through the
 * fixture around every run, while the TimerHook scale is shared state that the held-press test has
 * to put back itself.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <cmath>

#include "EditorFixture.h"
#include "GeneralPage.h"
#include "LimitsPage.h"
#include "MList.h"
#include "RepeatSpinner.h"
#include "Wait.h"

// The contrast ratio of two colours as the accessibility guidelines define
// it: 1 for equal colours, 21 for black on white; 4.5 reads as normal text.
static double Contrast(const QColor& a, const QColor& b) {
    // The three weights add up to 1, so black gives 0 and white gives 1.
    auto luminance = [](const QColor& c) {
        // Undoes the gamma curve of one channel in the range 0 to 1: very dark values lie on a
        // straight segment, the rest on a power curve.
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. The 0.05 keeps the
    // divisor above zero: white and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class tst_GeneralLimits : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newProjectGeneral();
    void counts_data();
    void counts();
    void elapsed_data();
    void elapsed();
    void scheduleOfThisProjectOnly();
    void titleTrimmed();

    void newProjectLimits();
    void nullSwitchLoadsOff();
    void saveReadsWholeNumbers_data();
    void saveReadsWholeNumbers();
    void spinner_data();
    void spinner();
    void heldPressRepeatsToTheBound();
    void switchedOffKeepsItsNumber();

private:
    // Owned here and alive from init() to cleanup(), which Qt Test calls around each test function
    // and around each of its data rows.
    std::unique_ptr<EditorFixture> fx;
};

// A failed check here makes Qt Test skip the test function, so the tests can rely on a usable
// fixture.
void tst_GeneralLimits::init() {
    fx = std::make_unique<EditorFixture>();
    QVERIFY(fx->ok);
}

// Destroys the fixture now rather than leaving it to the assignment in init(), which would build
// the new one while the old one still existed.
void tst_GeneralLimits::cleanup() {
    fx.reset();
}

// Gives the list's rows with the column separator, character 27, turned into '|', so that expected
// rows can be written as plain literals and a column picked with section('|', n, n). The
// replacement works on a copy; the list keeps its text.
static QStringList Rows(const MList* list) {
    QStringList rows;
    for (int i = 0; i < list->ListCount(); ++i) {
        rows << QString(list->List(i)).replace(QChar(27), QLatin1Char('|'));
    }
    return rows;
}

void tst_GeneralLimits::newProjectGeneral() {
    const int id = NewProjectRow("  Garden  ");
    // The stored stamp is read back instead of being compared with the clock, so the result does
    // not depend on when the test runs.
    const QVariant date = Value("SELECT LastUpdatedDate FROM Projects WHERE ProjectID = ?", {id});
    const QVariant time = Value("SELECT LastUpdatedTime FROM Projects WHERE ProjectID = ?", {id});
    GeneralPage page;
    page.Populate_General(id, QString(QChar(27)));
    // Loading keeps the blanks around the title; they are trimmed on saving, as titleTrimmed()
    // checks.
    QCOMPARE(page.IDE_ProjectTitle->text(), QStringLiteral("  Garden  "));
    QCOMPARE(page.IDC_Schedule->text(), QStringLiteral("Not scheduled to run"));
    QCOMPARE(page.IDC_LastUpdated->text(), GeneralPage::FormatStoredDate(date) +
                                               QStringLiteral(" at ") +
                                               GeneralPage::FormatStoredTime(time));
    // The comparison above uses the page's own formatters on both sides and would also hold if
    // they returned nothing. These two checks rule that out; for a time stored as hh:mm:ss the
    // last two characters are the seconds.
    QVERIFY(!GeneralPage::FormatStoredDate(date).isEmpty());
    QVERIFY(GeneralPage::FormatStoredTime(time).contains(time.toString().right(2)));
    QCOMPARE(page.IDC_Status->text(), QStringLiteral("New Project"));
    QCOMPARE(Rows(page.list_Status),
             (QStringList{"Web|0|0|00:00:00", "News|0|0|00:00:00", "Search|0|0|00:00:00"}));
    QCOMPARE(page.IDE_ProjectTitle->toolTip(), QStringLiteral("Name of the project"));
}

void tst_GeneralLimits::counts_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // Taken from the system locale, because the page groups digits the way the machine is set up
    // to.
    const QString sep = QLocale::system().groupSeparator();
    QTest::newRow("null") << QVariant() << "0";
    QTest::newRow("zero") << QVariant(0) << "0";
    QTest::newRow("999") << QVariant(999) << "999";
    QTest::newRow("1000") << QVariant(1000) << "1" + sep + "000";
    QTest::newRow("1234567") << QVariant(1234567) << "1" + sep + "234" + sep + "567";
    // Cut to 32 bits, 5000000000 would turn into 705032704, so this row needs a 64-bit path all
    // the way from the column to the text.
    QTest::newRow("beyond 32 bits")
        << QVariant(qint64(5000000000)) << "5" + sep + "000" + sep + "000" + sep + "000";
}

void tst_GeneralLimits::counts() {
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(GeneralPage::FormatCount(value), shown);
    // Through the page, in every component's row.
    const int id = NewProjectRow("Counted");
    // One value goes into three columns that surface in different places: Web files in row 0
    // column 1, News bytes in row 1 column 2, Search files in row 2 column 1.
    Run("UPDATE Projects SET WebNumberFilesRetrieved = ?, NewsNumberBytesRetrieved = ?, "
        "SearchNumberFilesRetrieved = ? WHERE ProjectID = ?",
        {value, value, value, id});
    GeneralPage page;
    page.Populate_General(id, QString(QChar(27)));
    const QStringList rows = Rows(page.list_Status);
    QCOMPARE(rows.at(0).section('|', 1, 1), shown);
    QCOMPARE(rows.at(1).section('|', 2, 2), shown);
    QCOMPARE(rows.at(2).section('|', 1, 1), shown);
}

void tst_GeneralLimits::elapsed_data() {
    QTest::addColumn<QVariant>("tenths");
    QTest::addColumn<QString>("shown");
    QTest::newRow("null") << QVariant() << "00:00:00";
    // The input is in tenths of a second: 125 is 12.5 seconds, and the half second is dropped.
    QTest::newRow("125") << QVariant(125.0) << "00:00:12";
    // Half a tenth rounds to the even neighbour: 19.5 -> 20, 20.5 -> 20, 29.5 -> 30.
    QTest::newRow("19.5") << QVariant(19.5) << "00:00:02";
    QTest::newRow("20.5") << QVariant(20.5) << "00:00:02";
    QTest::newRow("29.5") << QVariant(29.5) << "00:00:03";
    // 36012.4 rounds to 36012 tenths, which is 3601 whole seconds: one hour and one second.
    QTest::newRow("an hour and a bit") << QVariant(36012.4) << "01:00:01";
}

void tst_GeneralLimits::elapsed() {
    QFETCH(QVariant, tenths);
    QFETCH(QString, shown);
    QCOMPARE(GeneralPage::FormatElapsed(tenths), shown);
    const int id = NewProjectRow("Timed");
    // The News component is the second row of the list and the elapsed time its last column, hence
    // at(1) and section 3 below.
    Run("UPDATE Projects SET NewsElapsedTime = ? WHERE ProjectID = ?", {tenths, id});
    GeneralPage page;
    page.Populate_General(id, QString(QChar(27)));
    QCOMPARE(Rows(page.list_Status).at(1).section('|', 3, 3), shown);
}

void tst_GeneralLimits::scheduleOfThisProjectOnly() {
    const int other = NewProjectRow("Other");
    const int id = NewProjectRow("Mine");
    // EventName holds the project's number as text, and that is what ties an event to a project.
    // With just the other project's event stored, this page has to report no schedule.
    Run("INSERT INTO ScheduledEvents (EventName, ScheduledDate, ScheduledTime) VALUES (?, ?, ?)",
        {QString::number(other), "2027-01-02", "08:30:00"});
    GeneralPage page;
    page.Populate_General(id, QString(QChar(27)));
    QCOMPARE(page.IDC_Schedule->text(), QStringLiteral("Not scheduled to run"));

    Run("INSERT INTO ScheduledEvents (EventName, ScheduledDate, ScheduledTime) VALUES (?, ?, ?)",
        {QString::number(id), "2027-03-04", "21:05:09"});
    // A fresh page, so that nothing shown by the first one can carry over into this result.
    GeneralPage mine;
    mine.Populate_General(id, QString(QChar(27)));
    const QLocale sys = QLocale::system();
    // Pins the date to the system's short format independently; the comparison after it runs the
    // page's own formatters on both sides.
    QVERIFY(mine.IDC_Schedule->text().startsWith(
        QStringLiteral("Scheduled to run on ") +
        sys.toString(QDate(2027, 3, 4), QLocale::ShortFormat) + QStringLiteral(" at ")));
    QCOMPARE(mine.IDC_Schedule->text(),
             QStringLiteral("Scheduled to run on ") + GeneralPage::FormatStoredDate("2027-03-04") +
                 QStringLiteral(" at ") + GeneralPage::FormatStoredTime("21:05:09"));
    QVERIFY(GeneralPage::FormatStoredTime("21:05:09").contains(QStringLiteral("09")));
}

void tst_GeneralLimits::titleTrimmed() {
    const int id = NewProjectRow("Garden");
    GeneralPage page;
    page.Populate_General(id, QString(QChar(27)));
    // Blanks and the tab at both ends go, while the double blank between the words has to survive.
    page.IDE_ProjectTitle->setText("   Roses and  tulips \t ");
    page.Save_General(id);
    QCOMPARE(Value("SELECT Title FROM Projects WHERE ProjectID = ?", {id}).toString(),
             QStringLiteral("Roses and  tulips"));
    // A project without a row gains none.
    page.Save_General(id + 100);
    QCOMPARE(Value("SELECT COUNT(*) FROM Projects").toInt(), 1);
}

void tst_GeneralLimits::newProjectLimits() {
    const int id = NewProjectRow("Garden");
    LimitsPage page;
    page.Populate_Limits(id);
    // In the order of the page's limit indexes; the 500 belongs to FileSize, the one limit a new
    // project has switched on.
    const QStringList expected{"1", "1", "500", "1"};
    for (int i = 0; i < LimitsPage::LimitCount; ++i) {
        const LimitsPage::Limit& l = page.limit(i);
        QCOMPARE(l.box->text(), expected.at(i));
        const bool on = i == LimitsPage::FileSize;
        QCOMPARE(l.check->isChecked(), on);
        QCOMPARE(l.box->isEnabled(), on);
        QCOMPARE(l.spinner->isEnabled(), on);
        // The Disabled background is looked up for the enabled box as well, and there it must
        // differ from kOffBackground.
        QCOMPARE(l.box->palette().color(QPalette::Disabled, QPalette::Base) ==
                     LimitsPage::kOffBackground,
                 !on);
        QCOMPARE(l.box->maxLength(), 4);
        // On or off, the number reads clearly against the box.
        const QPalette::ColorGroup group = on ? QPalette::Active : QPalette::Disabled;
        QVERIFY2(Contrast(l.box->palette().color(group, QPalette::Text),
                          l.box->palette().color(group, QPalette::Base)) >= 4.5,
                 qPrintable(l.box->objectName()));
    }
    QCOMPARE(page.limit(LimitsPage::CombinedSize).check->text(),
             QStringLiteral("Stop project if the combineed total of downloaded files exceed:"));
}

void tst_GeneralLimits::nullSwitchLoadsOff() {
    const int id = NewProjectRow("Garden");
    Run("UPDATE Projects SET Limit_FileSize_Checked = NULL, Limit_HTML = NULL WHERE ProjectID = ?",
        {id});
    LimitsPage page;
    // Both widgets get values that differ from what a new page or project would show, so the
    // checks can tell a switch that was cleared from one never touched, and a number that was kept
    // from one reloaded.
    page.limit(LimitsPage::Html).box->setText("33");
    page.limit(LimitsPage::FileSize).check->setChecked(true);
    page.Populate_Limits(id);
    QVERIFY(!page.limit(LimitsPage::FileSize).check->isChecked());
    QVERIFY(!page.limit(LimitsPage::FileSize).box->isEnabled());
    // A Null number leaves the box as it was.
    QCOMPARE(page.limit(LimitsPage::Html).box->text(), QStringLiteral("33"));
}

// The rows expecting 500 are texts that are not whole numbers: the column keeps the value a new
// project starts with. A sign is accepted, and a negative number is stored as it stands. The text
// " 12 " just fits the box's four characters.
void tst_GeneralLimits::saveReadsWholeNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("plain") << "250" << 250;
    QTest::newRow("blanks") << " 12 " << 12;
    QTest::newRow("sign") << "+7" << 7;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("letters keep") << "abc" << 500;
    QTest::newRow("empty keeps") << "" << 500;
    QTest::newRow("fraction keeps") << "2.5" << 500;
}

void tst_GeneralLimits::saveReadsWholeNumbers() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    const int id = NewProjectRow("Garden");
    LimitsPage page;
    page.Populate_Limits(id);
    page.limit(LimitsPage::FileSize).box->setText(typed);
    // Differs from the 1 a new project has, so finding 9 afterwards proves that this column was
    // written.
    page.limit(LimitsPage::Files).box->setText("9");
    page.Save_Limits(id);
    QCOMPARE(Value("SELECT Limit_FileSize FROM Projects WHERE ProjectID = ?", {id}).toInt(),
             stored);
    // The other columns are written all the same.
    QCOMPARE(Value("SELECT Limit_Files FROM Projects WHERE ProjectID = ?", {id}).toInt(), 9);
}

// Each row gives the starting text, the place pressed, the text afterwards and whether the repeat
// timer runs. In these rows the timer starts exactly when the press changed the number. Stepping
// up is stopped by 9999 alone, so 0 and -4 may still climb; stepping down stops at 1 and leaves 0
// as it is.
void tst_GeneralLimits::spinner_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("repeating");
    QTest::newRow("up") << "5"
                        << "upper"
                        << "6" << true;
    QTest::newRow("down") << "5"
                          << "lower"
                          << "4" << true;
    QTest::newRow("middle steps down") << "5"
                                       << "middle"
                                       << "4" << true;
    QTest::newRow("up at 9999") << "9999"
                                << "upper"
                                << "9999" << false;
    QTest::newRow("down at 1") << "1"
                               << "lower"
                               << "1" << false;
    QTest::newRow("zero down") << "0"
                               << "lower"
                               << "0" << false;
    QTest::newRow("zero up") << "0"
                             << "upper"
                             << "1" << true;
    QTest::newRow("negative up") << "-4"
                                 << "upper"
                                 << "-3" << true;
    QTest::newRow("letters") << "ab"
                             << "upper"
                             << "ab" << false;
    QTest::newRow("empty") << ""
                           << "lower"
                           << "" << false;
}

void tst_GeneralLimits::spinner() {
    QFETCH(QString, text);
    QFETCH(QString, where);
    QFETCH(QString, after);
    QFETCH(bool, repeating);
    QLineEdit box;
    // Declared after the box, so the spinner is destroyed first and never outlives the field it
    // steps.
    RepeatSpinner spinner(&box, "IDT_Test");
    spinner.resize(16, 20);
    box.setText(text);
    // The spinner is 20 high: 3 lies in the upper half, 17 in the lower, and 10 is the exact
    // middle, which counts as lower.
    const double y = where == "upper" ? 3 : where == "middle" ? 10 : 17;
    spinner.MouseDown(1, 0, 4, y);
    QCOMPARE(box.text(), after);
    QCOMPARE(spinner.Timer()->isActive(), repeating);
    if (repeating) {
        // The wait before the first repeat. It goes through Scaled() because the timer scale is
        // shared by the whole program.
        QCOMPARE(spinner.Timer()->interval(), TimerHook::Scaled(1000));
        QCOMPARE(spinner.Tag(), QString(where == "upper" ? "UP" : "DOWN"));
    }
    // Releasing must leave the timer stopped, also when the press never started it.
    spinner.MouseUp();
    QVERIFY(!spinner.Timer()->isActive());
}

void tst_GeneralLimits::heldPressRepeatsToTheBound() {
    const int id = NewProjectRow("Garden");
    LimitsPage page;
    // The page gets a size and is shown so that the spinner has real geometry for the mouse
    // positions computed below.
    page.resize(600, 300);
    page.show();
    page.Populate_Limits(id);
    RepeatSpinner* spinner = page.limit(LimitsPage::FileSize).spinner;
    QLineEdit* box = page.limit(LimitsPage::FileSize).box;
    box->setText("9990");
    // One pixel below the top edge is in the upper half. The press itself makes the first step,
    // from 9990 to 9991, before any timer tick.
    QTest::mousePress(spinner, Qt::LeftButton, {}, QPoint(spinner->width() / 2, 1));
    QCOMPARE(box->text(), QStringLiteral("9991"));
    QCOMPARE(spinner->Timer()->interval(), 1000);
    // The repeat: each tick 50 ms apart, one step each, up to the bound.
    for (int tick = 0; tick < 12; ++tick) {
        // The tick handler is called directly, so no time has to pass. Tick 0 gives 9992, tick 7
        // reaches 9999 and the last four change nothing. The timer keeps running at the bound
        // here, whereas a press made at the bound does not start it.
        spinner->Timer_Timer();
        QCOMPARE(spinner->Timer()->interval(), 50);
        QCOMPARE(box->text(), QString::number(std::min(9992 + tick, 9999)));
        QVERIFY(spinner->Timer()->isActive());
    }
    // Through the timer itself, shortened.
    TimerHook::SetScale(0.01);
    box->setText("9996");
    // Ends the press held since the start, so that the next one begins anew with the shortened
    // delay. It steps 9996 to 9997 at once; the last two steps have to come from the timer.
    QTest::mouseRelease(spinner, Qt::LeftButton, {}, QPoint(spinner->width() / 2, 1));
    QTest::mousePress(spinner, Qt::LeftButton, {}, QPoint(spinner->width() / 2, 1));
    QTRY_COMPARE(box->text(), QStringLiteral("9999"));
    QTest::mouseRelease(spinner, Qt::LeftButton, {}, QPoint(spinner->width() / 2, 1));
    QVERIFY(!spinner->Timer()->isActive());
    // The scale is static and outlives this page, so it is put back for whatever runs next.
    TimerHook::SetScale(1.0);
    // Down from the middle of the spinner.
    box->setText("10");
    QTest::mousePress(spinner, Qt::LeftButton, {},
                      QPoint(spinner->width() / 2, spinner->height() / 2));
    QCOMPARE(box->text(), QStringLiteral("9"));
    QTest::mouseRelease(spinner, Qt::LeftButton, {},
                        QPoint(spinner->width() / 2, spinner->height() / 2));
}

void tst_GeneralLimits::switchedOffKeepsItsNumber() {
    const int id = NewProjectRow("Garden");
    {
        // This page is gone before the second one loads, so the 750 and the cleared switch can
        // come from the database alone.
        LimitsPage page;
        page.Populate_Limits(id);
        page.limit(LimitsPage::FileSize).box->setText("750");
        page.limit(LimitsPage::FileSize).check->setChecked(false);
        QVERIFY(!page.limit(LimitsPage::FileSize).box->isEnabled());
        page.Save_Limits(id);
    }
    LimitsPage again;
    again.Populate_Limits(id);
    QVERIFY(!again.limit(LimitsPage::FileSize).check->isChecked());
    QCOMPARE(again.limit(LimitsPage::FileSize).box->text(), QStringLiteral("750"));
}

// The class is declared in this source file, so the moc output has to be included after it.
QTEST_MAIN(tst_GeneralLimits)
#include "tst_generallimits.moc"
