/*
 * Raises signals for the rows of the ScheduledEvents table when their time comes. Reload copies
 * the rows into events_, and Start sets a single-shot timer going that leads to Tick. Each Tick
 * deals with at most one due row, the earliest: it notes the run in handled_, moves the row to its
 * next time or deletes it, and emits FireEvent, or emits LostEvent for a missed run and leaves the
 * row alone. When nothing is due, armTimer sleeps towards the next run. Database failures leave
 * their text in lastError_.
 */
#include "ScheduleMaster.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>

#include "Catalogue.h"
#include "Wait.h"

namespace {

// The one kind stepped by calendar months, whose length varies; the others step by a fixed number
// of minutes.
constexpr int kMonthly = 5;

// The interval of a recurring kind whose row holds none.
int defaultMinutes(int eventType) {
    // A result of 0 makes NextRun report no next run, so a row of another kind recurs only if it
    // holds its own minutes.
    switch (eventType) {
    case 2:
        return 60;
    case 3:
        return 1440;
    case 4:
        return 10080;
    default:
        return 0;
    }
}

// Builds the time on the same clock as `like`, so the two can be compared. Callers take an invalid
// result to mean that the clocks skip this time.
QDateTime inZoneOf(const QDate& date, const QTime& time, const QDateTime& like) {
    switch (like.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime(date, time, like.timeZone());
    case Qt::UTC:
        return QDateTime(date, time, Qt::UTC);
    case Qt::OffsetFromUTC:
        return QDateTime(date, time, Qt::OffsetFromUTC, like.offsetFromUtc());
    case Qt::LocalTime:
        break;
    }
    return QDateTime(date, time);
}

QTime timeOrMidnight(const QTime& time) {
    return time.isValid() ? time : QTime(0, 0);
}

// NULL or unreadable text gives an invalid date; Tick and armTimer pass such a row over.
QDate parseDate(const QVariant& value) {
    return QDate::fromString(value.toString().trimmed(), Qt::ISODate);
}

QTime parseTime(const QVariant& value) {
    const QString text = value.toString().trimmed();
    QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    if (!t.isValid()) {
        t = QTime::fromString(text, QStringLiteral("HH:mm"));
    }
    return timeOrMidnight(t);
}

QString dateText(const QDate& date) {
    return date.toString(Qt::ISODate);
}
// Seconds are always written, so rows stored as 07:45 and 07:45:00 give the same handledKey.
QString timeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

ScheduleMaster::ScheduleMaster(QObject* parent) : QObject(parent) {
    connectionName_ = Catalogue::ConnectionName();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ScheduleMaster::Tick);
}

ScheduleMaster::~ScheduleMaster() = default;

void ScheduleMaster::SetDatabase(const QSqlDatabase& db) {
    // Only the name is kept and the connection is looked up at each use, so it must stay
    // registered under that name.
    connectionName_ = db.connectionName();
}

// The caller keeps the clock alive while it is set; null returns to the system clock.
void ScheduleMaster::SetClock(ScheduleClock* clock) {
    clock_ = clock;
}

void ScheduleMaster::SetOwnerCheck(std::function<bool(const QString&)> check) {
    ownerCheck_ = std::move(check);
}

QDateTime ScheduleMaster::Now() const {
    return clock_ ? clock_->Now() : systemClock_.Now();
}

QSqlDatabase ScheduleMaster::db() const {
    // false keeps Qt from opening a closed connection here, so readEvents can report it.
    return QSqlDatabase::database(connectionName_, false);
}

// A null name reads every row, while an empty one that is not null filters for it. `out` is left
// untouched on failure.
bool ScheduleMaster::readEvents(const QString& eventName, QVector<Event>* out) {
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        lastError_ = QStringLiteral("The schedule cannot be read: the catalogue is not open.");
        return false;
    }
    QSqlQuery q(d);
    q.setForwardOnly(true);
    QString sql = QStringLiteral(
        "SELECT EventID, EventName, ScheduledDate, ScheduledTime, MinutesBetweenEvents, "
        "DayOfMonth, OriginalDayOfMonth, EventType, RecockEvent FROM ScheduledEvents");
    if (!eventName.isNull()) {
        sql += QStringLiteral(" WHERE EventName = ?");
    }
    sql += QStringLiteral(" ORDER BY EventID");
    if (!q.prepare(sql)) {
        lastError_ = q.lastError().text();
        return false;
    }
    if (!eventName.isNull()) {
        q.addBindValue(eventName);
    }
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return false;
    }
    out->clear();
    while (q.next()) {
        Event e;
        e.EventID = q.value(0).toLongLong();
        e.EventName = q.value(1).toString();
        e.ScheduledDate = parseDate(q.value(2));
        e.ScheduledTime = parseTime(q.value(3));
        e.MinutesBetweenEvents = q.value(4).toInt();
        e.DayOfMonth = q.value(5).toInt();
        e.OriginalDayOfMonth = q.value(6).toInt();
        e.EventType = q.value(7).toInt();
        e.RecockEvent = q.value(8).toInt() != 0;
        out->append(e);
    }
    return true;
}

bool ScheduleMaster::Reload() {
    QVector<Event> rows;
    if (!readEvents(QString(), &rows)) {
        return false;
    }
    events_ = std::move(rows);
    // Keys of rows that have moved on or gone can never match again.
    QSet<QString> current;
    for (const Event& e : std::as_const(events_)) {
        current.insert(handledKey(e));
    }
    // A lost run that has not been rearmed keeps its key, so reloading does not raise it again.
    handled_.intersect(current);
    if (started_) {
        timer_.start(0);
    }
    return true;
}

void ScheduleMaster::Start() {
    started_ = true;
    // Runs due before this moment count as lost, however short the delay.
    startedAt_ = Now();
    timer_.start(0);
}

void ScheduleMaster::Stop() {
    started_ = false;
    timer_.stop();
}

QDateTime ScheduleMaster::Resolve(const QDate& date, const QTime& time, const QDateTime& like) {
    const QTime t = timeOrMidnight(time);
    QDateTime at = inZoneOf(date, t, like);
    if (at.isValid()) {
        return at;
    }
    // The clocks skip this time: the run belongs to the first minute after
    // the gap (gaps are never longer than a few hours).
    const QDateTime wall(date, t, Qt::UTC);
    // With clocks going from 02:00 to 03:00, a run at 02:30 tries 02:31, 02:32 and so on, and
    // settles on 03:00.
    for (int minutes = 1; minutes <= 4 * 60; ++minutes) {
        const QDateTime later = wall.addSecs(minutes * 60);
        at = inZoneOf(later.date(), later.time(), like);
        if (at.isValid()) {
            return at;
        }
    }
    return wall;
}

// Finds the first run strictly later than `after` and at least one step past the scheduled one.
// The outputs are set only on true and hold the nominal wall time, not the one Resolve shifts out
// of a gap, so later steps keep the original hour.
bool ScheduleMaster::NextRun(const Event& event, const QDateTime& after, QDate* date, QTime* time) {
    if (!event.RecockEvent || !event.ScheduledDate.isValid() || !after.isValid()) {
        return false;
    }
    const QTime at = timeOrMidnight(event.ScheduledTime);
    if (event.EventType == kMonthly) {
        // The original day comes first so that short months do not wear it down: 31 January goes
        // to 28 February, then back to 31 March.
        int day = event.OriginalDayOfMonth > 0 ? event.OriginalDayOfMonth : event.DayOfMonth;
        if (day <= 0) {
            day = event.ScheduledDate.day();
        }
        day = std::min(day, 31);
        const QDate first(event.ScheduledDate.year(), event.ScheduledDate.month(), 1);
        const QDate now = after.date();
        const int monthsAhead = (now.year() - first.year()) * 12 + now.month() - first.month();
        // Jumps close to `after` instead of walking through every past month. From 31 January with
        // `after` on 10 April, monthsAhead is 3: k = 2 gives 31 March, too early, and k = 3 gives
        // 30 April.
        for (int k = std::max(1, monthsAhead - 1);; ++k) {
            const QDate month = first.addMonths(k);
            const QDate candidate(month.year(), month.month(), std::min(day, month.daysInMonth()));
            if (Resolve(candidate, at, after) > after) {
                *date = candidate;
                *time = at;
                return true;
            }
        }
    }
    const int minutes = event.MinutesBetweenEvents > 0 ? event.MinutesBetweenEvents
                                                       : defaultMinutes(event.EventType);
    if (minutes <= 0) {
        return false;
    }
    // Steps are taken on the wall clock (UTC here stands for "no zone"), so
    // 10:00 stays 10:00 on the day the clocks change.
    const QDateTime base(event.ScheduledDate, at, Qt::UTC);
    const QDateTime afterWall(after.date(), after.time(), Qt::UTC);
    const qint64 step = qint64(minutes) * 60;
    const qint64 behind = base.secsTo(afterWall);
    // Daily from 1 March 10:00 with `after` on 3 March 12:00: 50 hours behind gives n = 2, still
    // too early, then n = 3, 4 March 10:00. A base in the future starts at n = 1.
    for (qint64 n = std::max<qint64>(1, behind / step);; ++n) {
        const QDateTime candidate = base.addSecs(n * step);
        // Runs less than a day apart skip a time the clocks jump over (the
        // next one follows soon); daily and longer ones run after the jump.
        if (minutes < 1440 && !inZoneOf(candidate.date(), candidate.time(), after).isValid()) {
            continue;
        }
        if (Resolve(candidate.date(), candidate.time(), after) > after) {
            *date = candidate.date();
            *time = candidate.time();
            return true;
        }
    }
}

// Leaves the day-of-month columns alone, since NextRun needs the original day later.
bool ScheduleMaster::storeRun(qint64 eventId, const QDate& date, const QTime& time) {
    QSqlQuery q(db());
    if (!q.prepare(QStringLiteral(
            "UPDATE ScheduledEvents SET ScheduledDate = ?, ScheduledTime = ? WHERE EventID = ?"))) {
        lastError_ = q.lastError().text();
        return false;
    }
    q.addBindValue(dateText(date));
    q.addBindValue(timeText(time));
    q.addBindValue(eventId);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return false;
    }
    return true;
}

bool ScheduleMaster::deleteEvent(qint64 eventId) {
    QSqlQuery q(db());
    if (!q.prepare(QStringLiteral("DELETE FROM ScheduledEvents WHERE EventID = ?"))) {
        lastError_ = q.lastError().text();
        return false;
    }
    q.addBindValue(eventId);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return false;
    }
    return true;
}

bool ScheduleMaster::deleteEventsNamed(const QString& eventName) {
    QSqlQuery q(db());
    if (!q.prepare(QStringLiteral("DELETE FROM ScheduledEvents WHERE EventName = ?"))) {
        lastError_ = q.lastError().text();
        return false;
    }
    q.addBindValue(eventName);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return false;
    }
    // The copies in memory go only once the database delete has succeeded.
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [&](const Event& e) {
                                     return e.EventName.compare(eventName, Qt::CaseInsensitive) ==
                                            0;
                                 }),
                  events_.end());
    return true;
}

// A recurring row goes to its next run; a row that cannot recur is done.
bool ScheduleMaster::moveOn(const Event& event, const QDateTime& now) {
    // Looked up by ID because RearmEvent passes rows from its own read, which events_ may not
    // hold. The iterator stays valid, as storeRun and deleteEvent do not touch events_.
    const auto kept = std::find_if(events_.begin(), events_.end(),
                                   [&](const Event& e) { return e.EventID == event.EventID; });
    QDate date;
    QTime time;
    if (NextRun(event, now, &date, &time)) {
        if (!storeRun(event.EventID, date, time)) {
            return false;
        }
        if (kept != events_.end()) {
            kept->ScheduledDate = date;
            kept->ScheduledTime = time;
        }
        return true;
    }
    if (!deleteEvent(event.EventID)) {
        return false;
    }
    if (kept != events_.end()) {
        events_.erase(kept);
    }
    return true;
}

bool ScheduleMaster::RearmEvent(const QString& EventName) {
    QVector<Event> rows;
    if (!readEvents(EventName, &rows)) {
        return false;
    }
    const QDateTime now = Now();
    bool changed = false;
    for (const Event& e : rows) {
        // moveOn stands before the ||, otherwise the first success would keep the remaining rows
        // from being moved.
        changed = moveOn(e, now) || changed;
    }
    return changed;
}

// Joins row and run time, such as 12|2024-03-01|07:45:00, so a row moved to a new time counts as
// not yet handled.
QString ScheduleMaster::handledKey(const Event& event) {
    return QStringLiteral("%1|%2|%3")
        .arg(event.EventID)
        .arg(dateText(event.ScheduledDate), timeText(event.ScheduledTime));
}

void ScheduleMaster::Tick() {
    if (!started_) {
        return;
    }
    const QDateTime now = Now();
    int pick = -1;
    QDateTime pickAt;
    for (int i = 0; i < events_.size(); ++i) {
        const Event& e = events_.at(i);
        if (!e.ScheduledDate.isValid() || handled_.contains(handledKey(e))) {
            continue;
        }
        const QDateTime at = Resolve(e.ScheduledDate, e.ScheduledTime, now);
        // The strict comparison lets the lowest EventID win among runs due at the same time, as
        // rows are read in that order.
        if (at <= now && (pick < 0 || at < pickAt)) {
            pick = i;
            pickAt = at;
        }
    }
    if (pick < 0) {
        armTimer(now);
        return;
    }
    // A copy, because moveOn and deleteEventsNamed may erase the element from events_ before the
    // name is emitted.
    const Event event = events_.at(pick);
    // Noted before any signal, so a Tick run from inside a handler's event loop cannot pick the
    // same run again.
    handled_.insert(handledKey(event));
    if (ownerCheck_ && !ownerCheck_(event.EventName)) {
        // Nothing left to run (the project was deleted): the row goes.
        deleteEventsNamed(event.EventName);
        timer_.start(0);
        return;
    }
    // Lost means due before Start, or found too late, for instance after the machine slept.
    const bool lost = pickAt < startedAt_ || pickAt.secsTo(now) > kLateToleranceSecs;
    if (!lost) {
        moveOn(event, now);
    }
    // The next look at the clock is armed before the event is raised: a
    // handler that waits (a missed-run dialog, any message box) runs the event
    // loop, and every other event still comes when its time does instead of
    // being held back and found missed afterwards.
    timer_.start(0);
    if (lost) {
        emit LostEvent(event.EventName);
    } else {
        emit FireEvent(event.EventName);
    }
}

void ScheduleMaster::armTimer(const QDateTime& now) {
    QDateTime next;
    for (const Event& e : std::as_const(events_)) {
        if (!e.ScheduledDate.isValid() || handled_.contains(handledKey(e))) {
            continue;
        }
        const QDateTime at = Resolve(e.ScheduledDate, e.ScheduledTime, now);
        if (!next.isValid() || at < next) {
            next = at;
        }
    }
    if (!next.isValid()) {
        timer_.stop();
        return;
    }
    // A far-off run is approached in capped waits: the Tick in between finds nothing due and arms
    // again, which also picks up changes to the system clock.
    const qint64 wait = std::clamp<qint64>(now.msecsTo(next), 0, TimerHook::Scaled(kMaxWaitMs));
    timer_.start(int(wait));
}
