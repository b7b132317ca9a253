#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

#include "CatalogueValues.h"
#include "RecordCollection.h"
#include "SearchQuery.h"

// Levels value meaning "follow links to any depth".
inline constexpr qint16 AllLevels = 255;
// An id field of the selection that does not apply; in CatID: all categories.
inline constexpr qint32 NotApplicableId = -1;
// The built-in file-type category "Other".
inline constexpr qint32 OtherCategoryID = 0;

// Values of every SourceType field.
enum SourceKind : qint16 { SourceWebsite = 1, SourceNewsgroup = 2, SourceWebSearch = 3 };

// Values of SearchEngineView: which pages of a search query a folder shows.
enum SearchViewKind : qint32 { SearchViewResultPages = 1, SearchViewSummaryPages = 2 };

// One website of a loaded web project.
struct ProjectWebSite {
    qint32 WebsiteID = 0; // the SourceID of every file retrieved from it
    QString WebSite;      // the start address as the user entered it
    qint16 Levels = 0;    // depth of links to follow; AllLevels = any depth
    QString Username;     // empty when the site needs no login
    QString Password;     // in plain text, ready for the HTTP request
    // Date of the website's last completed run; the zero date-time when none.
    QDateTime LastUpdatedDate = CatalogueValue::ZeroDateTime();
    // Time of that run; a null QTime when the row has none.
    QTime LastUpdatedTime;
};

// A web project's websites, retrieved one after another in this order.
class ProjectWebSites : public RecordCollection<ProjectWebSite> {};

// Two roles that never share an object: a web project as loaded for one run
// (LoadNetProject), and the program-wide selection of the projects window
// (CurrentProject). Every field is a plain value.
struct NetProject {
    // Both roles: the project; in the selection -1 when no project is selected.
    qint32 ProjectID = 0;

    // Loaded role.
    QString Title;
    ProjectWebSites WebSites;
    QStringList FileTypes;       // extensions without the dot, by ascending category id
    QStringList FilesToDownload; // file names fetched wherever they are linked
    // Unset until a loader sets it.
    std::optional<::SearchQueries> SearchQueries;
    // Limits in the units the project stores them; 0 means no limit.
    qint64 Limit_DownloadedFiles = 0;  // files written
    qint64 Limit_HTMLFiles = 0;        // HTML pages kept
    qint64 Limit_MaxFileSize = 0;      // one file, in KB of 1,024 bytes
    qint64 Limit_CombinedFileSize = 0; // all files, in MB of 1,024,000 bytes

    // Selection role (written by the projects window; -1 where a field does not apply).
    qint16 SourceType = 0;       // SourceKind of the selected source
    qint32 SourceID = 0;         // WebSiteID, NewsGroupID or KeywordID by SourceType
    qint16 CatID = 0;            // category of a category folder; 0 "Other"; -1 all
    qint32 NewsServerID = 0;     // news server of a newsgroup folder
    qint32 FolderType = 0;       // FolderKind of the selected folder
    qint32 SearchEngineView = 0; // SearchViewKind of a search-view folder, else 0
};

// The one program-wide selection of the projects window: created on first
// use, never replaced.
NetProject& CurrentProject();

// Builds the web project with the given id from the catalogue: title,
// limits (copied unscaled, only where their switch is on), keyword queries,
// websites, file types and files to download. Never fails: what cannot be
// read keeps its initial value. Writes nothing.
NetProject LoadNetProject(const QSqlDatabase& database, qint32 ProjectID);
