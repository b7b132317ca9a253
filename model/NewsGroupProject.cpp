/*
 * Loads a news project from the catalogue, starting from a join of the project with its selected
 * newsgroups. The first joined row supplies the title, switches and limits, and every row supplies
 * a pair of server and group ids. That query is released before the lists, keywords and names are
 * read. A failed or empty join ends the load at once, while a later query that fails leaves just
 * its own list empty. GetKeywordText is a separate lookup of one keyword.
 */
#include "NewsGroupProject.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "UseNetLookups.h"

using CatalogueValue::Bool;
using CatalogueValue::Int;
using CatalogueValue::Text;

namespace NewsGroupProjectModule {
namespace {

// This loader shows no error, even with ErrOn set: a step that fails is
// passed over in silence.
bool run(QSqlQuery& q, const QString& sql, qint32 id) {
    // Replaces whatever statement the caller's object held, so the query starts fresh on the
    // catalogue connection.
    q = QSqlQuery(Catalogue::Db());
    if (!q.prepare(sql)) {
        return false;
    }
    q.addBindValue(id);
    return q.exec();
}

QStringList texts(const QString& sql, qint32 id) {
    QStringList list;
    QSqlQuery q(Catalogue::Db());
    // A failed query and one without rows give the same empty list.
    if (run(q, sql, id)) {
        while (q.next()) {
            list << Text(q.value(0));
        }
    }
    return list;
}

qint64 limitValue(const QSqlQuery& q, const char* switchColumn, const char* valueColumn) {
    if (!Bool(q.value(QLatin1String(switchColumn)))) {
        return 0;
    }
    return Int(q.value(QLatin1String(valueColumn)));
}

} // namespace

NewsGroupProject LoadNewsGroupProject(qint32 ProjectID) {
    NewsGroupProject project;

    QSqlQuery a(Catalogue::Db());
    // A project with three selected groups gives three rows that repeat the Projects columns; the
    // aliases let the two ids be read by name without clashing with a column from Projects.*.
    if (!run(a,
             QStringLiteral("SELECT Projects.*, SelectedNewsgroups.NewsServerID AS SelServerID, "
                            "SelectedNewsgroups.NewsGroupID AS SelGroupID "
                            "FROM Projects INNER JOIN SelectedNewsgroups "
                            "ON Projects.ProjectID = SelectedNewsgroups.ProjectID "
                            "WHERE Projects.ProjectID = ? ORDER BY SelectedNewsgroups.rowid"),
             ProjectID) ||
        !a.next()) {
        // Nothing has been filled in yet, so ProjectID is still 0 in the returned record.
        return project;
    }

    project.ProjectID = ProjectID;
    project.Title = Text(a.value(QStringLiteral("Title")));
    project.SeachArticleBody = Bool(a.value(QStringLiteral("Search_Article_Checked")));
    project.SearchFrom = Bool(a.value(QStringLiteral("Search_From_Checked")));
    project.SearchSubject = Bool(a.value(QStringLiteral("Search_Subject_Checked")));
    project.DiscardBody = Bool(a.value(QStringLiteral("DiscardBodies")));
    project.DiscardAttachment = Bool(a.value(QStringLiteral("DiscardAttachments")));
    project.DiscardArticlesWithNoAttachment = Bool(a.value(QStringLiteral("DiscardNoAttachments")));
    project.Limit_DownloadedFiles = limitValue(a, "Limit_Files_Checked", "Limit_Files");
    project.Limit_HTMLFiles = limitValue(a, "Limit_HTML_Checked", "Limit_HTML");
    project.Limit_MaxFileSize = limitValue(a, "Limit_FileSize_Checked", "Limit_FileSize");
    project.Limit_CombinedFileSize = limitValue(a, "Limit_TotalFiles_Checked", "Limit_TotalFiles");

    // Every joined row names one selected group; keep them before the name
    // lookups run their own queries.
    QList<QPair<qint32, qint32>> groups; // (server id, group id)
    // The query already stands on its first row, so the body runs before next is called again; a
    // plain while loop would lose the first group.
    do {
        groups.append({qint32(Int(a.value(QStringLiteral("SelServerID")))),
                       qint32(Int(a.value(QStringLiteral("SelGroupID"))))});
    } while (a.next());
    // Assigning an empty query lets go of the join's statement, so no column can be read from it
    // after this.
    a = QSqlQuery();

    project.FileTypes =
        texts(QStringLiteral("SELECT FileType.FileType FROM FileType "
                             "INNER JOIN SelectedFileTypes "
                             "ON FileType.FileTypeID = SelectedFileTypes.FileTypeID "
                             "WHERE SelectedFileTypes.ProjectID = ? "
                             "ORDER BY FileType.CatID, SelectedFileTypes.rowid"),
              ProjectID);
    project.FilesToDownload = texts(
        QStringLiteral("SELECT FileName FROM FilesToDownload WHERE ProjectID = ? ORDER BY rowid"),
        ProjectID);
    project.FilesToExclude = texts(
        QStringLiteral("SELECT FileName FROM FilesToExclude WHERE ProjectID = ? ORDER BY rowid"),
        ProjectID);

    {
        QSqlQuery e(Catalogue::Db());
        // Case is quoted because it is a reserved word in SQL.
        if (run(e,
                QStringLiteral("SELECT Keyword, \"Case\" FROM Keywords WHERE ProjectID = ? "
                               "ORDER BY rowid"),
                ProjectID)) {
            while (e.next()) {
                SearchQuery query; // QueryID is not carried in news runs
                query.Query = Text(e.value(0));
                query.MatchCase = Bool(e.value(1));
                project.Searches.Add(std::move(query));
            }
        }
    }

    // Walks the pairs in the rowid order of the selection, so the groups are added in that order.
    for (const auto& [serverId, groupId] : groups) {
        NewsGroup group;
        group.NewsGroup = UseNetModule::GetNewsGroupName(groupId);
        group.NewsServer = UseNetModule::GetNewsServerName(serverId);
        project.NewsGroups.Add(std::move(group));
    }
    return project;
}

QString GetKeywordText(qint32 KeywordID) {
    QSqlQuery q(Catalogue::Db());
    // A failed query, an unknown id and a stored empty keyword cannot be told apart by the result.
    if (!run(q, QStringLiteral("SELECT Keyword FROM Keywords WHERE KeywordID = ?"), KeywordID) ||
        !q.next()) {
        return {};
    }
    return Text(q.value(0));
}

} // namespace NewsGroupProjectModule
