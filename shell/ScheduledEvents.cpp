/*
 * Stores project schedules as ScheduledEvents rows and wires the scheduler control to the rest of
 * the program. MakeEvent builds a row in memory, AddScheduledEvent writes it and
 * LoadScheduledEvent reads it back, so the text formats for date and time must agree on both
 * sides. RegisterScheduleServices puts two thin adapters into the window registry and connects the
 * scheduler's signals to the run dispatch. The adapters and the registration share the one
 * scheduler object that SMaster returns.
 */
#include "ScheduledEvents.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlQuery>
#include <QVariant>

#include "Catalogue.h"
#include "ErrorReport.h"
#include "MissedRunDialog.h"
#include "RunDispatch.h"
#include "ScheduleDialog.h"
#include "ScheduleMaster.h"
#include "WindowServices.h"

namespace ScheduledEvents {
namespace {

// An empty date or time is stored as NULL.
QVariant dateValue(const QDate& date) {
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

// 21:30 is stored as "21:30:00", the exact pattern LoadScheduledEvent parses; changing one without
// the other would make loaded times invalid.
QVariant timeValue(const QTime& time) {
    return time.isValid() ? QVariant(time.toString(QStringLiteral("HH:mm:ss"))) : QVariant();
}

// Only the start-up calls (up to the reload right after Start) show what
// went wrong, and that only with diagnostics on; later calls fail silently.
class SchedulerService final : public WindowServices::ScheduleMasterService {
public:
    void Database(const QSqlDatabase& db) override { SMaster().SetDatabase(db); }
    void Reload() override {
        if (!SMaster().Reload() && !startUpDone_) {
            ReportError(SMaster().LastError());
        }
        // Set after the check, so the first reload following Start can still report. With Reload,
        // Start, Reload, Reload, the first two reloads report a failure and the third is silent.
        startUpDone_ = startUpDone_ || started_;
    }
    void Start() override {
        SMaster().Start();
        started_ = true;
    }

private:
    bool started_ = false;
    bool startUpDone_ = false;
};

class ScheduleDialogService final : public WindowServices::ScheduleDialogService {
public:
    void Show(const QString& projectName, int projectId) override {
        // The two interfaces take name and id in opposite order.
        frmSchedule::ShowSchedule(projectId, projectName);
    }
};

} // namespace

// Project 42 becomes "42"; LookUpProjectOfEvent turns the name back into the number.
QString EventNameOf(qint32 projectId) {
    return QString::number(projectId);
}

ScheduledEvent MakeEvent(int eventType, qint32 projectId, const QString& projectName,
                         const QDate& date, const QTime& time, int dayOfMonth) {
    ScheduledEvent e;
    e.EventName = EventNameOf(projectId);
    e.EventDescription = projectName;
    e.ScheduledDate = date;
    e.ScheduledTime = time;
    e.EventType = eventType;
    e.SystemEvent = false;
    switch (eventType) {
    // The interval stays 0 and RecockEvent false, so the row is not moved on after it fires.
    case EventOnce:
        e.DayOfMonth = e.OriginalDayOfMonth = dayOfMonth;
        break;
    // Intervals are in minutes: 60 for an hour, 24 * 60 = 1440 for a day, 7 * 1440 = 10080 for a
    // week. The dayOfMonth argument is ignored for these three kinds.
    case EventHourly:
        e.MinutesBetweenEvents = 60;
        e.RecockEvent = true;
        break;
    case EventDaily:
        e.MinutesBetweenEvents = 1440;
        e.RecockEvent = true;
        break;
    case EventWeekly:
        e.MinutesBetweenEvents = 10080;
        e.RecockEvent = true;
        break;
    // Months differ in length, so the interval stays 0 and the day number is kept instead. A
    // chosen 31 is stored as 31 even if the date passed in is 30 April.
    case EventMonthly:
        e.DayOfMonth = e.OriginalDayOfMonth = dayOfMonth;
        e.RecockEvent = true;
        break;
    default:
        break;
    }
    return e;
}

// The row is built in a local and copied out only on success, so the caller's event is untouched
// when false is returned.
bool LoadScheduledEvent(const QString& eventName, ScheduledEvent* event) {
    QSqlQuery q;
    if (!Catalogue::Exec(
            q,
            QStringLiteral("SELECT EventName, EventDescription, ScheduledTime, ScheduledDate, "
                           "MinutesBetweenEvents, DayOfMonth, OriginalDayOfMonth, SystemEvent, "
                           "RecockEvent, EventType FROM ScheduledEvents WHERE EventName = ? "
                           "ORDER BY EventID LIMIT 1"),
            {eventName}) ||
        !q.next()) {
        return false;
    }
    ScheduledEvent e;
    e.EventName = q.value(0).toString();
    e.EventDescription = q.value(1).toString();
    // A NULL column reads as empty text, which parses to an invalid QTime or QDate; that mirrors
    // how invalid values are written.
    e.ScheduledTime = QTime::fromString(q.value(2).toString(), QStringLiteral("HH:mm:ss"));
    e.ScheduledDate = QDate::fromString(q.value(3).toString(), Qt::ISODate);
    e.MinutesBetweenEvents = q.value(4).toInt();
    e.DayOfMonth = q.value(5).toInt();
    e.OriginalDayOfMonth = q.value(6).toInt();
    e.SystemEvent = q.value(7).toInt() != 0;
    e.RecockEvent = q.value(8).toInt() != 0;
    e.EventType = q.value(9).toInt();
    *event = e;
    return true;
}

bool DeleteScheduledEvents(const QString& eventName) {
    QSqlQuery q;
    return Catalogue::Exec(q, QStringLiteral("DELETE FROM ScheduledEvents WHERE EventName = ?"),
                           {eventName});
}

// Does not look for an existing row of the same name; to keep one row per project, the caller
// deletes the old row first.
bool AddScheduledEvent(const ScheduledEvent& e) {
    QSqlQuery q;
    return Catalogue::Exec(
        q,
        QStringLiteral(
            "INSERT INTO ScheduledEvents (EventName, EventDescription, ScheduledTime, "
            "ScheduledDate, MinutesBetweenEvents, DayOfMonth, OriginalDayOfMonth, "
            "SystemEvent, RecockEvent, EventType) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {e.EventName, e.EventDescription, timeValue(e.ScheduledTime), dateValue(e.ScheduledDate),
         e.MinutesBetweenEvents, e.DayOfMonth, e.OriginalDayOfMonth, e.SystemEvent ? 1 : 0,
         e.RecockEvent ? 1 : 0, e.EventType});
}

ProjectLookup LookUpProjectOfEvent(const QString& eventName, QString* title) {
    // Empty text, non-digits and numbers beyond 32 bits all fail here and count as Missing without
    // a query.
    bool isNumber = false;
    const qint32 projectId = eventName.trimmed().toInt(&isNumber);
    if (!isNumber) {
        return ProjectLookup::Missing;
    }
    QSqlQuery q;
    if (!Catalogue::Exec(q, QStringLiteral("SELECT Title FROM Projects WHERE ProjectID = ?"),
                         {projectId})) {
        // Kept apart from Missing because the scheduler's owner check gives up a row only on
        // Missing; a database error must not cost a project its schedule.
        return ProjectLookup::Failed;
    }
    if (!q.next()) {
        return ProjectLookup::Missing;
    }
    if (title) {
        *title = q.value(0).toString();
    }
    return ProjectLookup::Found;
}

ScheduleMaster& SMaster() {
    // The application object owns the scheduler and deletes it with its other children. QPointer
    // then becomes null, where a plain pointer would dangle.
    static QPointer<ScheduleMaster> master;
    if (!master) {
        master = new ScheduleMaster(QCoreApplication::instance());
        master->setObjectName(QStringLiteral("SMaster"));
    }
    return *master;
}

void RegisterScheduleServices() {
    // Static because the registry holds bare pointers, which must stay valid for the whole run.
    static SchedulerService scheduler;
    static ScheduleDialogService scheduleDialog;
    WindowServices::Registry& registry = WindowServices::Services();
    registry.scheduleMaster = &scheduler;
    registry.scheduleDialog = &scheduleDialog;

    // A repeated call refreshes the registry pointers but stops here; connecting again would
    // deliver each due event to the dispatch twice.
    static bool tied = false;
    if (tied) {
        return;
    }
    tied = true;
    ScheduleMaster& master = SMaster();
    // A row is dropped only when its project is known to be gone; a failed
    // lookup keeps it.
    master.SetOwnerCheck([](const QString& eventName) {
        return LookUpProjectOfEvent(eventName) != ProjectLookup::Missing;
    });
    QObject::connect(&master, &ScheduleMaster::FireEvent, &master, &RunDispatch::SMaster_FireEvent);
    QObject::connect(&master, &ScheduleMaster::LostEvent, &master, &RunDispatch::SMaster_LostEvent);
    RunDispatch::SetLostEventDialog(
        [](const QString& eventName) { ShowMissedRunDialog(eventName); });
}

} // namespace ScheduledEvents
