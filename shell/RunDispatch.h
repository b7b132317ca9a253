#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// How a project run starts: by the Run Project command on the projects
// window's selection, or by the scheduler when a project's event falls due.
// The dispatch makes sure the Internet can be reached, empties the
// recorder's work table, loads one record per kind of work the project has
// and hands each to its retrieval window, which then runs by itself. It
// never hands a new record to a window that is already open.
namespace RunDispatch {

// The texts told to the user when a kind of work is already running.
QString AlreadyRunningMessage(const QString& firstLine);
// Run Project with no project selected (the root node of the projects tree).
QString NoProjectSelectedMessage();
inline const char* const kWebRunning = "A Web Retrieval component is already running.";
inline const char* const kNewsRunning = "A News Retrieval component is already running.";
inline const char* const kSearchRunning = "A Search Engine Retrieval component is already running.";

// Run Project (MI_Projects_Mouse_Menu_Run_Project_Click): the projects menu,
// the projects context menu and the project editor's "Run this project now!".
void MI_Projects_Mouse_Menu_Run_Project_Click();

// The scheduler's due event: the event name is the project's id. Starts only
// the web and news parts, shows nothing, and gives up the run (noting why)
// rather than wait for anyone.
void SMaster_FireEvent(const QString& eventName);

// The scheduler's missed event: shows the missed-run dialog modally, then
// has the scheduler reread its rows.
void SMaster_LostEvent(const QString& eventName);
// The missed-run dialog (frmLostEvent with its EventName), shown modally.
void SetLostEventDialog(std::function<void(const QString& eventName)> show);

// What scheduled runs gave up or skipped, oldest first (also logged under
// "wendrin.dispatch"); a few hundred notes are kept.
QStringList ScheduledRunNotes();
void ClearScheduledRunNotes();

// Registers Run Project (with the main window, and for the project editor
// through RetrievalComponents::RunProject), the first-run wizard and the
// connection dialog, and the dial-up service behind the dial-on-demand gate
// and the line count. Called once at start-up.
void RegisterDispatchServices();

} // namespace RunDispatch
