#pragma once
#include <QString>

// The commands that remove or mark what the projects window shows: the
// Delete command on its selection, the removal of a whole project or of a
// project's newsgroup, and the read marks of a newsgroup's headers.
//
// Rows that belong together go in one transaction, written before any file
// is touched, and never while a question waits. A file named by the
// catalogue is deleted only as a file, and only when it lies inside the
// folder it belongs to (the website's folder, Usenet, SearchResults); any
// other name is skipped and reported.
namespace modProjects {

// The web-files warning of the Delete command.
QString WebFilesWarning();

// The Delete command: acts only while the projects window is the active
// window and its tree or its file list has the focus; asks before deleting.
void DeleteSelection();
// The file list's selected items, as web files, articles or search pages of
// the selected folder.
void DeleteSelectedWebFiles();
void DeleteSelectedArticles();
void DeleteSelectedSearchPages();
// Clears the website's last-update stamp, so that its next run fetches all.
void ResetWebsiteUpdateStamp(qint32 ProjectID, qint32 WebsiteID);

// Removes a project with everything stored for it.
void DeleteProject(qint32 ProjectID);
// Removes a project's stored articles of one newsgroup: its retrieval rows
// of the group, and the articles (with their files) that no other project
// lists.
void DeleteNewsgroupArticles(qint32 ProjectID, qint32 NewsServerID, qint32 NewsgroupID);
void MarkNewsgroupRead(qint32 NewsgroupID);
void MarkNewsgroupUnread(qint32 NewsgroupID);

// The folder a website's pages are kept in, as the web run names it; "" when
// its address gives no site label.
QString SiteFolderOf(const QString& webSite);

} // namespace modProjects
