#pragma once
#include <QString>
#include <QStringList>

#include "RecordCollection.h"
#include "SearchQuery.h"

// One newsgroup of a news project, named by its server and its group name.
struct NewsGroup {
    QString NewsServer; // NewsServers.NewsServer, the server's host name
    QString NewsGroup;  // NewsGroups.NewsGroup
};

// The groups of a news run in fetch order; the news run takes entry 1 and
// removes it as it opens each group.
class NewsGroupCollection : public RecordCollection<NewsGroup> {};

// A news project as loaded for one run.
struct NewsGroupProject {
    qint32 ProjectID = 0;
    QString Title;
    NewsGroupCollection NewsGroups;
    bool SearchSubject = false;    // apply Searches to the Subject header
    bool SeachArticleBody = false; // apply Searches to the article text
    bool SearchFrom = false;       // apply Searches to the From header
    SearchQueries Searches;        // keyword texts as typed; QueryID stays 0
    QStringList FileTypes;         // extensions without the dot, by ascending category id
    QStringList FilesToDownload;   // attachment names to take
    // Limits in the units the project stores them; 0 means no limit.
    qint64 Limit_DownloadedFiles = 0;
    qint64 Limit_HTMLFiles = 0;        // loaded, not used by news runs
    qint64 Limit_MaxFileSize = 0;      // KB of 1,024 bytes
    qint64 Limit_CombinedFileSize = 0; // MB of 1,024,000 bytes
    bool DiscardBody = false;
    bool DiscardAttachment = false;
    bool DiscardArticlesWithNoAttachment = false;
    QStringList FilesToExclude; // attachment names to drop
};

namespace NewsGroupProjectModule {

// Builds the news project with the given id. Everything is read through the
// project's selected newsgroups: a project without one, or whose rows
// cannot be read, gives an empty record. Never reports an error or shows a
// message; writes nothing.
NewsGroupProject LoadNewsGroupProject(qint32 ProjectID);

// The Keyword of the Keywords row with that id; empty when there is none.
QString GetKeywordText(qint32 KeywordID);

} // namespace NewsGroupProjectModule
