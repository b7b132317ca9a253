#pragma once
#include <QDateTime>
#include <QDialog>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class ScheduleClock;

// An up-down spinner: two small arrow buttons beside a box.
class UpDownButtons : public QWidget {
    Q_OBJECT
public:
    explicit UpDownButtons(QWidget* parent = nullptr);

signals:
    void UpClick();
    void DownClick();

private:
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// frmSchedule: when a project runs by itself (once, hourly, daily, weekly,
// monthly or never). Activation loads the project's ScheduledEvents row
// into the controls; OK replaces that row in one transaction.
class frmSchedule : public QDialog {
    Q_OBJECT
public:
    explicit frmSchedule(QWidget* parent = nullptr);
    ~frmSchedule() override;

    // Set by the opener before the dialog is shown.
    qint32 ProjectID = 0;
    QString ProjectName;
    // The day and the minute of the row loaded at activation; 0 when none.
    int RememberedDay = 0;
    int RememberedMinute = 0;

    // nullptr restores the system clock. The caller keeps ownership.
    void SetClock(ScheduleClock* clock);

    // Fills the lists and the start time; no kind is chosen.
    void Form_Load();
    // Caption, and the project's row into the controls.
    void Form_Activate();
    void HideAll();

    void option_once_Click();
    void option_hourly_Click();
    void option_daily_Click();
    void option_weekly_Click();
    void option_monthly_Click();
    void option_never_Click();
    void scroll_day_UpClick();
    void scroll_day_DownClick();
    void Scroll_year_UpClick();
    void Scroll_year_DownClick();
    void button_ok_Click();
    void button_cancel_Click();

    // Days of the month (February by the leap-year rule); 0 for a month
    // number outside 1 to 12.
    static int GetMaxDay(int month, int year);
    // The leading whole number of a box's text; text that does not begin
    // with a number counts as 0.
    static int LeadingNumber(const QString& text);
    // A time of day as typed ("9:30 PM", "21:30", "09:30:15 am"); ok is
    // false for text that is no time of day.
    static QTime ParseStartTime(const QString& text, bool* ok);
    static QString FormatStartTime(const QTime& time); // "hh:mm AM/PM"

    // Opens the dialog modally for one project (a fresh opening each time).
    static void ShowSchedule(qint32 projectId, const QString& projectName);

    QGroupBox* frameRun = nullptr;
    QGroupBox* frameStartAt = nullptr;
    QRadioButton* option_once = nullptr;
    QRadioButton* option_hourly = nullptr;
    QRadioButton* option_daily = nullptr;
    QRadioButton* option_weekly = nullptr;
    QRadioButton* option_monthly = nullptr;
    QRadioButton* option_never = nullptr;
    QLineEdit* text_StartTime = nullptr;
    QComboBox* combo_month = nullptr;
    QComboBox* combo_day = nullptr;
    QLineEdit* text_day = nullptr;
    UpDownButtons* scroll_day = nullptr;
    QLineEdit* text_year = nullptr;
    UpDownButtons* Scroll_year = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* button_ok = nullptr;
    QPushButton* button_cancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Kind { NoKind, Once, Hourly, Daily, Weekly, Monthly, Never };
    Kind chosenKind() const;
    void choose(Kind kind);
    void layOut(const QList<QWidget*>& line);
    void setDayFromRemembered(bool minutes);
    int twips(int value) const;
    QDateTime now() const;
    QDate onceDate() const;

    ScheduleClock* clock_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
};
