#pragma once
#include <QDateTime>
#include <QString>

// Read flags and new-group lists of the shared news routines, behind the news reader's
// commands. None reports anything: a statement that fails is passed over and the routine
// goes on; ids that name no row change nothing.
namespace UseNetModule {

// Read (or unread) every stored header of the group, in one statement.
void MarkGroupRead(qint32 NewsGroupID);
// Unread every header of the group, and deletes the group's stored articles: their files
// (only those inside the Usenet folder) and their Articles rows.
void MarkGroupUnread(qint32 NewsGroupID);
// The header of that number; articleNumber is decimal digits.
void MarkArticleRead(qint32 NewsServerID, qint32 NewsGroupID, const QString& articleNumber);
// Unreads the header and deletes the article's first stored copy (files inside the Usenet
// folder, and the row), whichever server stored it.
void MarkArticleUnread(qint32 NewsServerID, qint32 NewsGroupID, const QString& articleNumber);

// Moves the server's announced new groups into its group list: a group the list lacks
// (letter case ignored) is added, and every announcement is deleted. Events are processed
// once per group, with the hourglass shown; no transaction stays open across them.
void MergeNewNewsGroups(qint32 NewsServerID);

// The reference time of the next new-groups request, "YYMMDD HHMMSS" (local time);
// "010101 120000" before the first request.
QString GetLastNewGroupsDate();
// Stores the moment (now unless given) as that reference time.
void SaveLastNewGroupsDate(const QDateTime& moment = QDateTime::currentDateTime());

} // namespace UseNetModule
