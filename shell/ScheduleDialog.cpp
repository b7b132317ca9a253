/*
 * Lets the user choose when a project runs by itself and stores the choice as the project's
 * scheduled event. Form_Load() resets the controls, Form_Activate() fills them from the stored
 * row, and each option button's handler lays out just the boxes its kind needs. OK checks the
 * entries, works out the first run from the current time and replaces the stored row inside a
 * transaction. The remembered day and minute carry the stored values into the option handlers, so
 * they must be set before a handler runs.
 */
#include "ScheduleDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "Catalogue.h"
#include "Dialogs.h"
#include "ScheduleMaster.h"
#include "ScheduledEvents.h"
#include "WebPrepEncoding.h"

namespace {

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

const QString kMessageDay = QStringLiteral("Please select an appropriate day of the month.");
const QString kMessageDate =
    QStringLiteral("You have entered an invalid date.\nPlease select a valid date.");
const QString kMessageMinutes =
    QStringLiteral("Please enter an appropriate value for the minutes past the hour.");

// Sizes of the controls, in twips.
constexpr int kLineLeft = 120;
constexpr int kLineTop = 360;
constexpr int kGap = 100;
constexpr int kLabelDrop = 60;
constexpr int kSpinnerDrop = 30;
// The two spinner offsets are the least distance from a box's left edge to its spinner; a wider
// box pushes the spinner further right.
constexpr int kDaySpinnerOffset = 300;
constexpr int kYearSpinnerOffset = 480;
constexpr int kBoxHeight = 300;

SystemScheduleClock& systemClock() {
    static SystemScheduleClock clock;
    return clock;
}

} // namespace

// A pair of arrow buttons that report clicks as UpClick and DownClick and leave the counting to
// the owner. Holding a button repeats the click, and neither takes the focus, so the text box
// beside them keeps it.
UpDownButtons::UpDownButtons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, &UpDownButtons::UpClick);
    connect(down_, &QToolButton::clicked, this, &UpDownButtons::DownClick);
}

// Builds the controls once. Those in the "Start at" frame get only a size here, as layOut() places
// them anew for each kind; they start hidden because no kind is chosen yet.
frmSchedule::frmSchedule(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSchedule"));
    setWindowTitle(QStringLiteral("Schedule Project <Put Project Name Here>"));
    // Fixed border, no control box: only a caption.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    frameRun = new QGroupBox(QStringLiteral("Run"), this);
    frameRun->setObjectName(QStringLiteral("frameRun"));
    frameRun->setGeometry(twips(120), twips(120), twips(1575), twips(2400));
    kinds_ = new QButtonGroup(this);
    // Each row ties a member pointer to its object name, caption and click handler, so the loop
    // can build the six buttons alike. The order of the rows is the order on screen.
    const struct {
        QRadioButton** button;
        const char* name;
        const char* caption;
        void (frmSchedule::*click)();
    } options[] = {
        {&option_once, "option_once", "Once", &frmSchedule::option_once_Click},
        {&option_hourly, "option_hourly", "Hourly", &frmSchedule::option_hourly_Click},
        {&option_daily, "option_daily", "Daily", &frmSchedule::option_daily_Click},
        {&option_weekly, "option_weekly", "Weekly", &frmSchedule::option_weekly_Click},
        {&option_monthly, "option_monthly", "Monthly", &frmSchedule::option_monthly_Click},
        {&option_never, "option_never", "Never", &frmSchedule::option_never_Click},
    };
    int top = 300;
    for (const auto& o : options) {
        auto* button = new QRadioButton(QString::fromLatin1(o.caption), frameRun);
        button->setObjectName(QLatin1String(o.name));
        button->setGeometry(twips(120), twips(top), twips(1335), twips(285));
        kinds_->addButton(button);
        // The clicked signal comes only from the user, not from setChecked(). That is why choose()
        // calls the handler itself.
        connect(button, &QRadioButton::clicked, this, o.click);
        *o.button = button;
        // Buttons stand 330 twips apart: the first is at 300, the sixth at 300 + 5 * 330 = 1950,
        // within the frame's height of 2400.
        top += 330;
    }

    frameStartAt = new QGroupBox(QStringLiteral("Start at"), this);
    frameStartAt->setObjectName(QStringLiteral("frameStartAt"));
    frameStartAt->setGeometry(twips(1815), twips(120), twips(5400), twips(1095));

    text_StartTime = new QLineEdit(frameStartAt);
    text_StartTime->setObjectName(QStringLiteral("text_StartTime"));
    text_StartTime->resize(twips(1095), twips(kBoxHeight));
    combo_month = new QComboBox(frameStartAt);
    combo_month->setObjectName(QStringLiteral("combo_month"));
    combo_month->resize(twips(1335), twips(kBoxHeight));
    combo_day = new QComboBox(frameStartAt);
    combo_day->setObjectName(QStringLiteral("combo_day"));
    combo_day->resize(twips(1335), twips(kBoxHeight));
    text_day = new QLineEdit(QStringLiteral("30"), frameStartAt);
    text_day->setObjectName(QStringLiteral("text_day"));
    text_day->setMaxLength(4);
    // Wide enough for its digits in the desktop's font.
    const int digit = text_day->fontMetrics().horizontalAdvance(QLatin1Char('8'));
    text_day->resize(std::max(twips(kDaySpinnerOffset), 3 * digit + 12), twips(kBoxHeight));
    scroll_day = new UpDownButtons(frameStartAt);
    scroll_day->setObjectName(QStringLiteral("scroll_day"));
    scroll_day->resize(twips(255), twips(kBoxHeight - 2 * kSpinnerDrop + 30));
    text_year = new QLineEdit(QString::number(QDate::currentDate().year()), frameStartAt);
    text_year->setObjectName(QStringLiteral("text_year"));
    text_year->setMaxLength(4);
    text_year->resize(std::max(twips(kYearSpinnerOffset), 4 * digit + 12), twips(kBoxHeight));
    Scroll_year = new UpDownButtons(frameStartAt);
    Scroll_year->setObjectName(QStringLiteral("Scroll_year"));
    Scroll_year->resize(twips(255), twips(kBoxHeight - 2 * kSpinnerDrop + 30));
    Label1 = new QLabel(frameStartAt);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(frameStartAt);
    Label2->setObjectName(QStringLiteral("Label2"));
    connect(scroll_day, &UpDownButtons::UpClick, this, &frmSchedule::scroll_day_UpClick);
    connect(scroll_day, &UpDownButtons::DownClick, this, &frmSchedule::scroll_day_DownClick);
    connect(Scroll_year, &UpDownButtons::UpClick, this, &frmSchedule::Scroll_year_UpClick);
    connect(Scroll_year, &UpDownButtons::DownClick, this, &frmSchedule::Scroll_year_DownClick);
    // The filter selects a box's text when it gets the focus.
    for (QLineEdit* box : {text_StartTime, text_day, text_year}) {
        box->installEventFilter(this);
    }

    button_ok = new QPushButton(QStringLiteral("&OK"), this);
    button_ok->setObjectName(QStringLiteral("button_ok"));
    button_ok->setGeometry(twips(4560), twips(1380), twips(1215), twips(375));
    button_ok->setDefault(true);
    button_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    button_cancel->setObjectName(QStringLiteral("button_cancel"));
    button_cancel->setGeometry(twips(6000), twips(1380), twips(1215), twips(375));
    connect(button_ok, &QPushButton::clicked, this, &frmSchedule::button_ok_Click);
    connect(button_cancel, &QPushButton::clicked, this, &frmSchedule::button_cancel_Click);

    setFixedSize(twips(7335), twips(2640));
    HideAll();
}

frmSchedule::~frmSchedule() = default;

void frmSchedule::SetClock(ScheduleClock* clock) {
    clock_ = clock;
}

// Every reading of the current time for schedule decisions goes through here, so a clock that has
// been set governs them all; without one the system clock is used.
QDateTime frmSchedule::now() const {
    return clock_ ? clock_->Now() : systemClock().Now();
}

// A twip is 1/1440 inch. At 96 dots per inch, 360 twips become 360 * 96 / 1440 = 24 pixels; the
// division drops fractions.
int frmSchedule::twips(int value) const {
    return value * logicalDpiX() / 1440;
}

// The month counts from 1. A month outside 1 to 12 gives 0, so with no month selected the day
// spinner has no room to step up.
int frmSchedule::GetMaxDay(int month, int year) {
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return WebPrepModule::IsLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

// Reads the number at the start of the text and ignores what follows: "15th" gives 15, "-3" gives
// -3, and text without leading digits gives 0. Callers must therefore check the range themselves.
int frmSchedule::LeadingNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i).isDigit(); ++i) {
        // Holding the value at 1000000 keeps it from overflowing, however many digits are typed.
        value = std::min<qint64>(value * 10 + text.at(i).digitValue(), 1000000);
    }
    return int(negative ? -value : value);
}

// Tries the formats in turn and returns the first that fits. Upper case and single spaces are made
// first, so "9:05  pm" is read as "9:05 PM". "14:30" fits none of the AM/PM forms and is caught by
// the 24-hour one. The ok pointer must not be null.
QTime frmSchedule::ParseStartTime(const QString& text, bool* ok) {
    const QString t = text.simplified().toUpper();
    const QLocale c = QLocale::c();
    for (const char* format :
         {"h:mm AP", "h:mm:ss AP", "h:mmAP", "h:mm:ssAP", "h AP", "hAP", "H:mm", "H:mm:ss"}) {
        const QTime time = c.toTime(t, QLatin1String(format));
        if (time.isValid()) {
            *ok = true;
            return time;
        }
    }
    *ok = false;
    return {};
}

// Uses the C locale, as ParseStartTime() does, so the text can be read back on any desktop.
// 14:05:30 becomes "02:05 PM"; the seconds are lost.
QString frmSchedule::FormatStartTime(const QTime& time) {
    return QLocale::c().toString(time, QStringLiteral("hh:mm AP"));
}

void frmSchedule::HideAll() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{text_StartTime, text_day, text_year, combo_day,
                                         combo_month, Label1, Label2, scroll_day, Scroll_year}) {
        w->hide();
    }
}

// Brings the dialog to a neutral state: this month, Sunday, the current time and year, and no kind
// chosen. It has to run before Form_Activate(), which would otherwise have its values wiped.
void frmSchedule::Form_Load() {
    const QDateTime current = now();
    combo_month->clear();
    for (const char* month : kMonths) {
        combo_month->addItem(QString::fromLatin1(month));
    }
    // Months count from 1 and list rows from 0.
    combo_month->setCurrentIndex(current.date().month() - 1);
    combo_day->clear();
    for (const char* day : kWeekdays) {
        combo_day->addItem(QString::fromLatin1(day));
    }
    combo_day->setCurrentIndex(0);
    text_StartTime->setText(FormatStartTime(current.time()));
    text_year->setText(QString::number(current.date().year()));
    // Each opening starts from its own project's row, never from the one
    // loaded for another project earlier in the run.
    RememberedDay = 0;
    RememberedMinute = 0;
    // An exclusive group doesn't let its checked button be unchecked, so the rule is lifted while
    // all of them are cleared.
    kinds_->setExclusive(false);
    for (QAbstractButton* b : kinds_->buttons()) {
        b->setChecked(false);
    }
    kinds_->setExclusive(true);
    HideAll();
}

// Loads the project's stored row and shows it. With no row the method leaves early, no kind is
// chosen and the line of boxes stays hidden.
void frmSchedule::Form_Activate() {
    setWindowTitle(QStringLiteral("Schedule project ") + ProjectName);
    ScheduledEvent row;
    if (!ScheduledEvents::LoadScheduledEvent(ScheduledEvents::EventNameOf(ProjectID), &row)) {
        return;
    }
    // Must be set before choose() below: the option handlers write the day box again from these
    // two values, replacing what the cases put there.
    RememberedDay = row.DayOfMonth;
    RememberedMinute = row.ScheduledTime.isValid() ? row.ScheduledTime.minute() : 0;
    // A row without a valid time leaves the current time that Form_Load() put in the box.
    const auto showStartTime = [&] {
        if (row.ScheduledTime.isValid()) {
            text_StartTime->setText(FormatStartTime(row.ScheduledTime));
        }
    };
    switch (row.EventType) {
    case EventOnce:
        showStartTime();
        if (row.ScheduledDate.isValid()) {
            combo_month->setCurrentIndex(row.ScheduledDate.month() - 1);
            text_year->setText(QString::number(row.ScheduledDate.year()));
        }
        text_day->setText(QString::number(row.DayOfMonth));
        choose(Once);
        break;
    case EventHourly:
        text_day->setText(QString::number(RememberedMinute));
        choose(Hourly);
        break;
    case EventDaily:
        showStartTime();
        choose(Daily);
        break;
    case EventWeekly:
        showStartTime();
        if (row.ScheduledDate.isValid()) {
            // Qt counts Monday as 1 and Sunday as 7, while the list starts with Sunday at 0. The
            // remainder turns 7 into 0 and leaves Monday to Saturday as they are.
            combo_day->setCurrentIndex(row.ScheduledDate.dayOfWeek() % 7);
        }
        choose(Weekly);
        break;
    case EventMonthly:
        showStartTime();
        text_day->setText(QString::number(row.DayOfMonth));
        choose(Monthly);
        break;
    default:
        break;
    }
}

frmSchedule::Kind frmSchedule::chosenKind() const {
    if (option_once->isChecked()) {
        return Once;
    }
    if (option_hourly->isChecked()) {
        return Hourly;
    }
    if (option_daily->isChecked()) {
        return Daily;
    }
    if (option_weekly->isChecked()) {
        return Weekly;
    }
    if (option_monthly->isChecked()) {
        return Monthly;
    }
    if (option_never->isChecked()) {
        return Never;
    }
    return NoKind;
}

// Selects a kind from code the way a click would: it checks the button and then runs its handler.
// Doing only the first would leave the boxes hidden.
void frmSchedule::choose(Kind kind) {
    switch (kind) {
    case Once:
        option_once->setChecked(true);
        option_once_Click();
        break;
    case Hourly:
        option_hourly->setChecked(true);
        option_hourly_Click();
        break;
    case Daily:
        option_daily->setChecked(true);
        option_daily_Click();
        break;
    case Weekly:
        option_weekly->setChecked(true);
        option_weekly_Click();
        break;
    case Monthly:
        option_monthly->setChecked(true);
        option_monthly_Click();
        break;
    case Never:
        option_never->setChecked(true);
        option_never_Click();
        break;
    case NoKind:
        break;
    }
}

// Puts the controls on one line, left to right: a label sits a little
// lower than the boxes; a spinner is part of the box before it.
void frmSchedule::layOut(const QList<QWidget*>& line) {
    const int top = twips(kLineTop);
    // A negative value means nothing has been placed yet, so the first control starts at the left
    // margin and gets no gap.
    int right = -1;
    QWidget* box = nullptr;
    for (QWidget* w : line) {
        if (w == scroll_day || w == Scroll_year) {
            const int offset = w == scroll_day ? kDaySpinnerOffset : kYearSpinnerOffset;
            // The spinner touches its box. For a box at x = 100 that is 33 pixels wide, with an
            // offset of 20 pixels, it goes to 100 + 33 = 133.
            const int left = box ? box->x() + std::max(twips(offset), box->width()) : right;
            w->move(left, top + twips(kSpinnerDrop));
            w->show();
            right = left + w->width();
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // The label's text changes with the kind, so its width must be brought up to date
            // before it is used to place the next control.
            label->adjustSize();
        }
        const bool isLabel = qobject_cast<QLabel*>(w) != nullptr;
        const int left = right < 0 ? twips(kLineLeft) : right + twips(kGap);
        w->move(left, isLabel ? top + twips(kLabelDrop) : top);
        w->show();
        right = left + w->width();
        box = w;
    }
}

// Fills the box that serves as minute for hourly runs and as day of the month otherwise. Zero
// means nothing is remembered: the minute then becomes 15 and the day today's.
void frmSchedule::setDayFromRemembered(bool minutes) {
    if (minutes) {
        text_day->setText(RememberedMinute != 0 ? QString::number(RememberedMinute)
                                                : QStringLiteral("15"));
    } else {
        text_day->setText(QString::number(RememberedDay != 0 ? RememberedDay : now().date().day()));
    }
}

// Each of these handlers hides everything first, so boxes of the kind chosen before don't remain,
// then shows its own line. The labels get their text before layOut() measures them.
void frmSchedule::option_once_Click() {
    HideAll();
    Label1->setText(QStringLiteral("on"));
    setDayFromRemembered(false);
    layOut({text_StartTime, Label1, combo_month, text_day, scroll_day, text_year, Scroll_year});
}

void frmSchedule::option_hourly_Click() {
    HideAll();
    Label1->setText(QStringLiteral("minutes after the hour"));
    setDayFromRemembered(true);
    layOut({text_day, scroll_day, Label1});
}

void frmSchedule::option_daily_Click() {
    HideAll();
    layOut({text_StartTime});
}

void frmSchedule::option_weekly_Click() {
    HideAll();
    Label1->setText(QStringLiteral("every"));
    layOut({text_StartTime, Label1, combo_day});
}

void frmSchedule::option_monthly_Click() {
    HideAll();
    Label1->setText(QStringLiteral("on the"));
    Label2->setText(QStringLiteral("day of the month"));
    setDayFromRemembered(false);
    layOut({text_StartTime, Label1, text_day, scroll_day, Label2});
}

// Never has no layout of its own: what was shown stays.
void frmSchedule::option_never_Click() {}

void frmSchedule::scroll_day_DownClick() {
    const int n = LeadingNumber(text_day->text());
    if (n > 1) {
        text_day->setText(QString::number(n - 1));
    }
}

// The upper limit is 59 for minutes, otherwise the length of the month picked in the month list,
// so 30 stays 30 with April selected. A typed value above the limit is left alone.
void frmSchedule::scroll_day_UpClick() {
    const int n = LeadingNumber(text_day->text());
    const int top = option_hourly->isChecked()
                        ? 59
                        : GetMaxDay(combo_month->currentIndex() + 1, now().date().year());
    if (n < top) {
        text_day->setText(QString::number(n + 1));
    }
}

void frmSchedule::Scroll_year_DownClick() {
    const int n = LeadingNumber(text_year->text());
    if (n > 1) {
        text_year->setText(QString::number(n - 1));
        text_year->selectAll();
    }
}

// Text that isn't a number counts as 0 and so becomes 1. The new year is selected, so typing
// replaces it.
void frmSchedule::Scroll_year_UpClick() {
    text_year->setText(QString::number(LeadingNumber(text_year->text()) + 1));
    text_year->selectAll();
}

// Only adds the selection and passes the event on, so the box handles its focus as usual.
bool frmSchedule::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The one-time run's date from the month list and the day and year boxes;
// invalid when they form no date. Two-digit years read as 1930 to 2029.
QDate frmSchedule::onceDate() const {
    bool dayOk = false;
    bool yearOk = false;
    const int day = text_day->text().trimmed().toInt(&dayOk);
    int year = text_year->text().trimmed().toInt(&yearOk);
    // Unlike LeadingNumber(), toInt() refuses trailing text, so a day such as "15th" forms no date
    // here.
    if (!dayOk || !yearOk || year < 0) {
        return {};
    }
    // The typed length decides, not the value: "28" becomes 2028 and "95" becomes 1995, while
    // "0028" stays the year 28.
    if (text_year->text().trimmed().size() <= 2) {
        year += year < 30 ? 2000 : 1900;
    }
    return QDate(year, combo_month->currentIndex() + 1, day);
}

// Turns the chosen kind and the boxes into the project's next run. A refused entry shows a message
// and returns with the dialog open and the stored row untouched; otherwise the old row is replaced
// and the dialog closes.
void frmSchedule::button_ok_Click() {
    // The entries are checked and the row made before the transaction: a
    // message box waits for a person, and rows other windows wrote meanwhile
    // on the shared connection must not be rolled back with it.
    const Kind kind = chosenKind();
    const QDateTime current = now();
    const QDate today = current.date();
    // The time of day to the whole second, as start times are kept: a start
    // at this very second compares equal however far into it the click came.
    const QTime timeOfDay(current.time().hour(), current.time().minute(), current.time().second());
    bool timeOk = false;
    QTime start = ParseStartTime(text_StartTime->text(), &timeOk);
    if (!timeOk) {
        // A start time that can't be read counts as midnight and raises no message.
        start = QTime(0, 0); // "12:00 AM"
    }
    const auto refuse = [&](const QString& message) {
        Dialogs::MsgBox(message, Dialogs::vbInformation);
    };

    std::optional<ScheduledEvent> row;
    switch (kind) {
    case Once: {
        const int day = LeadingNumber(text_day->text());
        // This catches days that no month has. 31 with April passes here and is refused by the
        // date check below.
        if (day < 1 || day > 31) {
            refuse(kMessageDay);
            return;
        }
        const QDate date = onceDate();
        // A one-time run already past would only be found missed and dropped.
        if (!date.isValid() || date < today || (date == today && start < timeOfDay)) {
            refuse(kMessageDate);
            return;
        }
        row = ScheduledEvents::MakeEvent(EventOnce, ProjectID, ProjectName, date, start, day);
        break;
    }
    case Hourly: {
        const int minute = LeadingNumber(text_day->text());
        if (minute < 1 || minute > 59) {
            refuse(kMessageMinutes);
            return;
        }
        int hour = timeOfDay.hour();
        QDate date = today;
        // Finds the next hour at which the minute is still ahead; the current minute counts as
        // past. With minute 15, a click at 14:20 gives 15:15, and one at 23:40 gives 00:15
        // tomorrow.
        if (timeOfDay.minute() >= minute) {
            hour += 1;
            if (hour == 24) {
                hour = 0;
                date = today.addDays(1);
            }
        }
        row = ScheduledEvents::MakeEvent(EventHourly, ProjectID, ProjectName, date,
                                         QTime(hour, minute));
        break;
    }
    case Daily: {
        // A start earlier than now moves to tomorrow: 10:00 chosen at 10:30 runs tomorrow, chosen
        // at 09:00 it runs today.
        const QDate date = start < timeOfDay ? today.addDays(1) : today;
        row = ScheduledEvents::MakeEvent(EventDaily, ProjectID, ProjectName, date, start);
        break;
    }
    case Weekly: {
        const int w = combo_day->currentIndex() + 1; // Sunday 1 .. Saturday 7
        // Converts Qt's Monday 1 to Sunday 7 into the same Sunday 1 to Saturday 7 count as w, so
        // the two can be compared.
        const int t = today.dayOfWeek() % 7 + 1;
        int days = 0;
        if (t > w) {
            // The weekday has passed this week. On a Thursday (5) with Monday (2) chosen it is 7 -
            // 3 = 4 days away; Friday (6) would take the next branch and be 1 day away.
            days = 7 - (t - w);
        } else if (w > t) {
            days = w - t;
        } else {
            // On the chosen weekday itself the start time decides between today and a week from
            // now.
            days = start < timeOfDay ? 7 : 0;
        }
        row = ScheduledEvents::MakeEvent(EventWeekly, ProjectID, ProjectName, today.addDays(days),
                                         start);
        break;
    }
    case Monthly: {
        const int day = LeadingNumber(text_day->text());
        if (day < 1 || day > 31) {
            refuse(kMessageDay);
            return;
        }
        // Shortens the day to the month's length, so 31 becomes 30 in April and 28 or 29 in
        // February. The row is still given the day as entered, not the shortened one.
        const auto cut = [day](int year, int month) {
            return QDate(year, month, std::min(day, GetMaxDay(month, year)));
        };
        // This month's run when it is still ahead (today only while the start
        // time is), else next month's.
        QDate date = cut(today.year(), today.month());
        if (date < today || (date == today && start <= timeOfDay)) {
            // addMonths() also stops at the end of a shorter month, so from 31 January it lands in
            // February and no month is skipped.
            const QDate next = today.addMonths(1);
            date = cut(next.year(), next.month());
        }
        row = ScheduledEvents::MakeEvent(EventMonthly, ProjectID, ProjectName, date, start, day);
        break;
    }
    case NoKind:
    // The row stays empty, so the step below only deletes: choosing Never, or nothing at all,
    // removes the project's schedule.
    case Never:
        break;
    }
    // Delete and add are committed together, so a failure between them doesn't cost the project
    // its old schedule. The delete comes first, since by the project's event name it could
    // otherwise take the new row too.
    Catalogue::Transaction transaction;
    ScheduledEvents::DeleteScheduledEvents(ScheduledEvents::EventNameOf(ProjectID));
    if (row) {
        ScheduledEvents::AddScheduledEvent(*row);
    }
    transaction.commit();
    accept();
}

void frmSchedule::button_cancel_Click() {
    reject();
}

// Opens the dialog for one project and returns when it is closed. The id and name must be set
// before Form_Activate(), which looks up the row and builds the title from them.
void frmSchedule::ShowSchedule(qint32 projectId, const QString& projectName) {
    frmSchedule dialog(Dialogs::DialogParent());
    dialog.ProjectID = projectId;
    dialog.ProjectName = projectName;
    dialog.Form_Load();
    dialog.Form_Activate();
    Dialogs::ExecDialog(&dialog);
}
