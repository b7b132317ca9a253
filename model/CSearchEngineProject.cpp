/*
 * Assembles a search project from three independent reads: the project's own row, its selected
 * engines with their ignored domains, and its queries. A read that fails leaves its part at the
 * initial values and the later reads still run, so the result can be partly filled. The queries
 * are encoded last, once they are all in the project.
 */
#include "CSearchEngineProject.h"

#include <QSqlQuery>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "WebPrepEncoding.h"

using CatalogueValue::Bool;
using CatalogueValue::Int;
using CatalogueValue::Text;

CSearchEngineProject LoadSearchEngineProject(qint32 ProjectID) {
    CSearchEngineProject project;

    {
        // The enclosing block ends this query's life before the engines are read.
        QSqlQuery q(Catalogue::Db());
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT Limit_HTML, Limit_HTML_Checked, "
                                           "Limit_TotalFiles, Limit_TotalFiles_Checked, "
                                           "RetrieveGraphics, MaxSearchResults, "
                                           "Limit_FileSize, Limit_FileSize_Checked "
                                           "FROM Projects WHERE ProjectID = ?"),
                            {ProjectID}) &&
            q.next()) {
            // Set only once the row is found, so an id of 0 in the result means the project's row
            // could not be read, even if engines or queries were loaded.
            project.ProjectID = ProjectID;
            // A stored limit whose switch is off is ignored: 500 with the switch at 0 leaves the
            // field at 0, which means no limit.
            if (Bool(q.value(1))) {
                project.Limit_HTML = Int(q.value(0));
            }
            if (Bool(q.value(3))) {
                project.Limit_CombinedFileSize = Int(q.value(2));
            }
            project.RetrieveGraphics = Bool(q.value(4));
            // A byte: null or a value outside 0..255 gives 0.
            const qint64 most = Int(q.value(5));
            // The range is checked before narrowing because a plain cast would wrap: 300 would
            // become 44, where this gives 0.
            project.MaxSearchResults = (most >= 0 && most <= 255) ? quint8(most) : 0;
            if (Bool(q.value(7))) {
                project.Limit_MaxFileSize = Int(q.value(6));
            }
        }
    }

    {
        QSqlQuery q(Catalogue::Db());
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT SearchEngines.SearchEngineID, "
                                           "SearchEngines.Name, SearchEngines.Address, "
                                           "SearchEngines.Prefix, SearchEngines.Suffix, "
                                           "SearchEngines.AllowLocalLinks "
                                           "FROM SearchEngines INNER JOIN SelectedSearchEngines "
                                           "ON SearchEngines.SearchEngineID = "
                                           "SelectedSearchEngines.SearchEngineID "
                                           "WHERE SelectedSearchEngines.ProjectID = ? "
                                           "ORDER BY SelectedSearchEngines.rowid"),
                            {ProjectID})) {
            while (q.next()) {
                // Created anew for each row, so one engine's ignored domains cannot carry over to
                // the next.
                CSearchEngine engine;
                engine.SearchEngineID = qint32(Int(q.value(0)));
                engine.Name = Text(q.value(1));
                engine.Address = Text(q.value(2));
                engine.Prefix = Text(q.value(3));
                engine.Suffix = Text(q.value(4));
                engine.AllowLocalLinks = Bool(q.value(5));
                // A second query object is needed because q is still stepping through the engines;
                // running this statement on q would discard its remaining rows. If it fails, the
                // engine is still added, with an empty list.
                QSqlQuery d(Catalogue::Db());
                if (Catalogue::Exec(d,
                                    QStringLiteral("SELECT DomainName FROM IgnoredDomains "
                                                   "WHERE SearchEngine = ? ORDER BY rowid"),
                                    {engine.SearchEngineID})) {
                    while (d.next()) {
                        engine.IgnoredDomains << Text(d.value(0));
                    }
                }
                project.SearchEngines.Add(std::move(engine));
            }
        }
    }

    project.SearchQueries = LoadSearchQueries(ProjectID);
    // The loop takes references so that the encoded text replaces the stored one. Code using these
    // queries must not encode them again, or the "%" of each escape would itself be escaped.
    for (SearchQuery& query : project.SearchQueries) {
        query.Query = WebPrepModule::EncodeQueryText(query.Query);
    }
    return project;
}
