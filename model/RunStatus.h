#pragma once
#include <QDateTime>
#include <QString>

// What a retrieval run leaves in its project's Projects row when it ends:
// the status text, when it ran, how long, and how many files and bytes it
// retrieved. The web, news and search runs each have their own three columns
// of figures and share Status and the last-updated date and time.
namespace RunStatus {

enum class RunColumns { Web, News, Search };

struct RunResults {
    QString Status;
    double ElapsedTenths = 0;
    qint64 FilesRetrieved = 0;
    qint64 BytesRetrieved = 0;
};

// "Completed successfully", or "Canceled by user on <date> at <time>" in the
// system's short date and long time formats (without a time zone).
QString ProjectStatusText(bool canceled, const QDateTime& now);

// The clock of the runs' start and end ticks, in milliseconds.
qint64 TickCount();
// A run's length in tenths of a second, from two millisecond tick counts.
double ElapsedTenths(qint64 startTick, qint64 endTick);

// Asks "Are you sure you want to cancel this project?" (Yes and No); true
// only on Yes.
bool ConfirmCancel();

// A run of a project hands its web, news and search parts to their windows
// at once, and each part writes the row as it ends. Called as the first part
// is handed out: from then on, a part that completes leaves in place the
// status that an earlier part of this run wrote when it was cancelled or did
// not complete, so the row never reports success for a run that was not.
void BeginProjectRun(qint32 projectId);

// Writes the results into the row of projectId, with `now` as its
// last-updated date and time. Nothing is written for project 0 or a project
// whose row is gone; false only when a row there could not be written.
bool WriteProjectRow(qint32 projectId, RunColumns columns, const QDateTime& now,
                     const RunResults& results);

} // namespace RunStatus
