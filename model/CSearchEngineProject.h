#pragma once
#include <QString>
#include <QStringList>

#include "RecordCollection.h"
#include "SearchQuery.h"

// One web search engine. A request address is Address, "/", Prefix, the
// URL-encoded query and Suffix.
struct CSearchEngine {
    qint32 SearchEngineID = 0;
    QString Name;    // shown while the engine is being asked
    QString Address; // the host requests go to, without a "/" at its end
    QString Prefix;
    QString Suffix;
    // When false, result links into the engine's own site are dropped.
    bool AllowLocalLinks = false;
    // Site labels whose result links are dropped.
    QStringList IgnoredDomains;
};

// A search project's engines, in the order they were added.
class CSearchEngines : public RecordCollection<CSearchEngine> {};

// A search project as loaded for one run.
struct CSearchEngineProject {
    qint32 ProjectID = 0;
    CSearchEngines SearchEngines;
    // Each Query already URL-encoded, ready for a request address.
    ::SearchQueries SearchQueries;
    quint8 MaxSearchResults = 0; // result links followed from one answer
    bool RetrieveGraphics = false;
    qint64 Limit_HTML = 0;             // HTML pages; 0 means no limit
    qint64 Limit_CombinedFileSize = 0; // MB of 1,024,000 bytes; 0 means no limit
    qint64 Limit_MaxFileSize = 0;      // KB of 1,024 bytes per file; 0 means no limit
};

// Builds the search project with the given id from the open catalogue: its
// options and limits (limits unscaled, only where their switch is on), its
// engines with their ignored site labels, and its queries URL-encoded.
// Never fails; writes nothing.
CSearchEngineProject LoadSearchEngineProject(qint32 ProjectID);
