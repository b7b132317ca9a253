#pragma once
#include <QString>

#include "RecordCollection.h"

// One keyword query of a project.
struct SearchQuery {
    // KeywordID of the query's Keywords row; the SourceID of its search results.
    qint32 QueryID = 0;
    // The keyword expression: as typed in web and news records, URL-encoded in
    // a search project's record.
    QString Query;
    // Match the expression with letter case significant.
    bool MatchCase = false;
};

// A project's keyword queries, in the order they were added.
class SearchQueries : public RecordCollection<SearchQuery> {};

// The Keywords rows of a project, with their texts as typed. Empty when the
// project has none or they cannot be read. Reads the open catalogue only.
SearchQueries LoadSearchQueries(qint32 ProjectID);
