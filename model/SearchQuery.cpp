#include "SearchQuery.h"

#include <QSqlQuery>

#include "Catalogue.h"
#include "CatalogueValues.h"

SearchQueries LoadSearchQueries(qint32 ProjectID) {
    SearchQueries queries;
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT KeywordID, Keyword, \"Case\" FROM Keywords "
                                        "WHERE ProjectID = ? ORDER BY rowid"),
                         {ProjectID})) {
        return queries;
    }
    while (q.next()) {
        SearchQuery query;
        query.QueryID = qint32(CatalogueValue::Int(q.value(0)));
        query.Query = CatalogueValue::Text(q.value(1));
        query.MatchCase = CatalogueValue::Bool(q.value(2));
        queries.Add(std::move(query));
    }
    return queries;
}
