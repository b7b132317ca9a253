#pragma once
#include <QDate>
#include <QString>
#include <QTime>

class ScheduleMaster;

// Values of ScheduledEvents.EventType. A project that never runs on a
// schedule ("Never") has no row.
enum ScheduleEventType : int {
    EventOnce = 1,
    EventHourly = 2,
    EventDaily = 3,
    EventWeekly = 4,
    EventMonthly = 5,
};

// One row of ScheduledEvents: a project's schedule. EventName is the
// project's ProjectID in decimal digits; at most one row per project.
struct ScheduledEvent {
    QString EventName;
    QString EventDescription; // the project's title
    QTime ScheduledTime;      // time of the next run
    QDate ScheduledDate;      // date of the next run
    int MinutesBetweenEvents = 0;
    int DayOfMonth = 0;         // chosen day of a one-time or monthly run, never cut
    int OriginalDayOfMonth = 0; // the same day as the user gave it
    bool SystemEvent = false;   // always false in rows the program writes
    bool RecockEvent = false;   // true: the scheduler moves the row on after it fires
    int EventType = 0;          // ScheduleEventType
};

namespace ScheduledEvents {

QString EventNameOf(qint32 projectId);

// A row of that kind with the columns the kind fixes (interval, re-arm
// flag, day of month) filled in; the caller gives the next run.
ScheduledEvent MakeEvent(int eventType, qint32 projectId, const QString& projectName,
                         const QDate& date, const QTime& time, int dayOfMonth = 0);

// The first row of that event name. False when there is none or it cannot
// be read.
bool LoadScheduledEvent(const QString& eventName, ScheduledEvent* event);
// Every row of that event name goes. True when the statement ran.
bool DeleteScheduledEvents(const QString& eventName);
bool AddScheduledEvent(const ScheduledEvent& event);

// The Projects row an event name stands for: Found (with its title) when
// the name is a whole number that is the ProjectID of a project that exists,
// Missing when there is no such project, Failed when it could not be read.
enum class ProjectLookup { Found, Missing, Failed };
ProjectLookup LookUpProjectOfEvent(const QString& eventName, QString* title = nullptr);

// The program's one scheduler control (SMaster), created on first use.
ScheduleMaster& SMaster();

// Registers the scheduler, the schedule dialog and the missed-run dialog
// with the main window and the run dispatch, and ties the scheduler's due
// and missed events to the dispatch. Called once at start-up, before the
// main window's creation hands the catalogue to the scheduler.
void RegisterScheduleServices();

} // namespace ScheduledEvents
