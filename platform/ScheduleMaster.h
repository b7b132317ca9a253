#pragma once
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QVector>
#include <functional>

class QSqlDatabase;

// Where the scheduler reads the time. The program uses the system clock;
// tests inject a clock they move by hand. The time zone of Now() is the one
// the schedule's wall-clock dates and times are read in.
class ScheduleClock {
public:
    virtual ~ScheduleClock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemScheduleClock final : public ScheduleClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

// The scheduler control: keeps the ScheduledEvents rows of the catalogue and
// raises FireEvent when a row's date and time come while it runs, LostEvent
// for a row whose run was missed (already past when timing began, or found
// more than a few minutes late, as after a suspend). A recurring row is moved
// on to its next run by the calendar before FireEvent is raised; a one-time
// row is removed. Rows are read at Reload only, so new, changed and removed
// rows take effect there.
class ScheduleMaster : public QObject {
    Q_OBJECT
public:
    // A row counts as missed when it is found later than this.
    static constexpr int kLateToleranceSecs = 5 * 60;
    // The longest the control sleeps between looks at the clock, so that a
    // changed system clock or a resume from suspend is noticed soon.
    static constexpr int kMaxWaitMs = 60 * 1000;

    // One ScheduledEvents row as the control uses it.
    struct Event {
        qint64 EventID = 0;
        QString EventName;
        QDate ScheduledDate;
        QTime ScheduledTime;
        int MinutesBetweenEvents = 0;
        int DayOfMonth = 0;
        int OriginalDayOfMonth = 0;
        int EventType = 0;
        bool RecockEvent = false;
    };

    explicit ScheduleMaster(QObject* parent = nullptr);
    ~ScheduleMaster() override;

    // The catalogue whose rows are kept. Only the connection's name is kept,
    // so a catalogue closed and reopened under that name (compaction) is the
    // one read afterwards.
    void SetDatabase(const QSqlDatabase& db);
    // nullptr restores the system clock. The caller keeps ownership.
    void SetClock(ScheduleClock* clock);
    // Whether an event still has something to run (the program: its project
    // exists). Rows of an event without one are deleted instead of raised.
    void SetOwnerCheck(std::function<bool(const QString& eventName)> check);

    // Rereads the table. False when it could not be read (the rows held
    // before are kept).
    bool Reload();
    // Timing begins; the first look at the clock comes on the next turn of
    // the event loop, so a Reload right after Start is seen by it.
    void Start();
    void Stop();
    bool IsStarted() const { return started_; }

    // Moves every row of that name to its first run after now; a one-time
    // row, having no next run, is removed. False when no row was changed.
    bool RearmEvent(const QString& EventName);

    // Looks at the clock and raises the first event that is due (the timer
    // calls it; further due events follow on the next turns of the loop, also
    // while a handler of an earlier one waits).
    void Tick();

    // Why the last failing read or write of the table failed. The control
    // shows nothing itself: its caller decides whether to report it.
    QString LastError() const { return lastError_; }

    const QVector<Event>& Events() const { return events_; }
    QDateTime Now() const;

    // The first run of a recurring row after `after`: hourly, daily and
    // weekly rows step by whole wall-clock intervals (so a daily run stays at
    // its time across a daylight-saving change), monthly rows to the
    // original day of each later month, cut to the month's length. False for
    // a row that does not recur or has no date.
    static bool NextRun(const Event& event, const QDateTime& after, QDate* date, QTime* time);
    // The moment a wall-clock date and time stand for in the time zone of
    // `like`; a time that the clocks skip (spring forward) means the first
    // moment after the gap.
    static QDateTime Resolve(const QDate& date, const QTime& time, const QDateTime& like);

signals:
    void FireEvent(const QString& EventName);
    void LostEvent(const QString& EventName);

private:
    QSqlDatabase db() const;
    bool readEvents(const QString& eventName, QVector<Event>* out);
    bool storeRun(qint64 eventId, const QDate& date, const QTime& time);
    bool deleteEvent(qint64 eventId);
    bool deleteEventsNamed(const QString& eventName);
    bool moveOn(const Event& event, const QDateTime& now);
    void armTimer(const QDateTime& now);
    static QString handledKey(const Event& event);

    QString connectionName_;
    QString lastError_;
    ScheduleClock* clock_ = nullptr;
    SystemScheduleClock systemClock_;
    std::function<bool(const QString&)> ownerCheck_;
    QVector<Event> events_;
    // Rows (by id, date and time) already raised or dropped in this run, so
    // a row that nobody moved on is never raised twice.
    QSet<QString> handled_;
    QTimer timer_;
    QDateTime startedAt_;
    bool started_ = false;
};
