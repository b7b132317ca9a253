/*
 * Reads a web project out of the catalogue in four separate queries, each bound to the same
 * project id, and holds the program-wide selection object. LoadNetProject sends its queries
 * through run, which reports a failed prepare or exec and returns false, so a failed step leaves
 * its part at the initial value and the later steps still execute. The Projects row decides
 * whether ProjectID and the limits are set; the website, file type and file name lists are filled
 * without regard to it.
 */
#include "NetProject.h"

#include <QSqlError>
#include <QSqlQuery>

#include "ErrorReport.h"
#include "Secrets.h"

using CatalogueValue::Bool;
using CatalogueValue::Int;
using CatalogueValue::Text;

NetProject& CurrentProject() {
    static NetProject selection;
    return selection;
}

namespace {

bool run(QSqlQuery& q, const QString& sql, qint32 id) {
    if (!q.prepare(sql)) {
        ReportError(q.lastError().text());
        return false;
    }
    q.addBindValue(id);
    if (!q.exec()) {
        ReportError(q.lastError().text());
        return false;
    }
    return true;
}

// A limit counts only while its switch is on; otherwise it stays 0, no limit.
qint64 limitValue(const QSqlQuery& q, const char* switchColumn, const char* valueColumn) {
    // With Limit_Files at 500 and its switch off the result is 0, so the stored 500 is not passed
    // on.
    if (!Bool(q.value(QLatin1String(switchColumn)))) {
        return 0;
    }
    return Int(q.value(QLatin1String(valueColumn)));
}

} // namespace

NetProject LoadNetProject(const QSqlDatabase& database, qint32 ProjectID) {
    NetProject project;

    {
        QSqlQuery q(database);
        // False both for a failed query and for an id with no row; run must come first, since next
        // needs an executed statement.
        const bool found =
            run(q,
                QStringLiteral("SELECT Title, Limit_Files, Limit_Files_Checked, Limit_HTML, "
                               "Limit_HTML_Checked, Limit_FileSize, Limit_FileSize_Checked, "
                               "Limit_TotalFiles, Limit_TotalFiles_Checked "
                               "FROM Projects WHERE ProjectID = ?"),
                ProjectID) &&
            q.next();
        if (found) {
            project.ProjectID = ProjectID;
            project.Title = Text(q.value(0));
            project.SearchQueries = LoadSearchQueries(ProjectID);
            // These columns are looked up by name, so both the value and its switch must stay in
            // the SELECT list.
            project.Limit_DownloadedFiles = limitValue(q, "Limit_Files_Checked", "Limit_Files");
            project.Limit_HTMLFiles = limitValue(q, "Limit_HTML_Checked", "Limit_HTML");
            project.Limit_MaxFileSize = limitValue(q, "Limit_FileSize_Checked", "Limit_FileSize");
            project.Limit_CombinedFileSize =
                limitValue(q, "Limit_TotalFiles_Checked", "Limit_TotalFiles");
        } else {
            // ProjectID stays 0 here, yet the optional is given an empty collection, so it holds a
            // value on both paths.
            project.SearchQueries = SearchQueries();
        }
    }

    {
        QSqlQuery q(database);
        if (run(q,
                QStringLiteral("SELECT Levels, WebSite, WebSiteID, UserName, Password, "
                               "LastUpdatedDate, LastUpdatedTime FROM Websites "
                               "WHERE ProjectID = ? ORDER BY rowid"),
                ProjectID)) {
            while (q.next()) {
                ProjectWebSite site;
                // AllLevels, 255, fits in qint16; a stored value above 32767 would not survive the
                // narrowing.
                site.Levels = qint16(Int(q.value(0)));
                site.WebSite = Text(q.value(1));
                site.WebsiteID = qint32(Int(q.value(2)));
                site.Username = Text(q.value(3));
                // Stored protected; the HTTP request needs the plain text.
                site.Password = Secrets::Unprotect(Text(q.value(4)));
                site.LastUpdatedDate = CatalogueValue::Date(q.value(5));
                site.LastUpdatedTime = CatalogueValue::Time(q.value(6));
                project.WebSites.Add(std::move(site));
            }
        }
    }

    {
        QSqlQuery q(database);
        // The inner join drops a selected id that has no FileType row; within one category the
        // types keep the order of their selection rows.
        if (run(q,
                QStringLiteral("SELECT FileType.FileType FROM FileType "
                               "INNER JOIN SelectedFileTypes "
                               "ON FileType.FileTypeID = SelectedFileTypes.FileTypeID "
                               "WHERE SelectedFileTypes.ProjectID = ? "
                               "ORDER BY FileType.CatID, SelectedFileTypes.rowid"),
                ProjectID)) {
            while (q.next()) {
                project.FileTypes << Text(q.value(0));
            }
        }
    }

    {
        QSqlQuery q(database);
        if (run(q,
                QStringLiteral("SELECT FileName FROM FilesToDownload WHERE ProjectID = ? "
                               "ORDER BY rowid"),
                ProjectID)) {
            while (q.next()) {
                project.FilesToDownload << Text(q.value(0));
            }
        }
    }

    return project;
}
