#include "WebWorkTables.h"

#include <QSqlQuery>
#include <QVariant>

#include "Catalogue.h"

namespace WebWorkTables {

bool PagesHasRow(const QString& hostName, const QString& url) {
    QSqlQuery query;
    if (!Catalogue::Exec(query,
                         QStringLiteral("SELECT 1 FROM Pages WHERE HostName = ? AND URL = ? "
                                        "LIMIT 1"),
                         {hostName, url})) {
        return false;
    }
    return query.next();
}

bool AddPagesRow(const QString& hostName, const QString& url) {
    QSqlQuery query;
    return Catalogue::Exec(query, QStringLiteral("INSERT INTO Pages (HostName, URL) VALUES (?, ?)"),
                           {hostName, url});
}

void DeletePagesRows(const QString& hostName) {
    QSqlQuery query;
    Catalogue::Exec(query, QStringLiteral("DELETE FROM Pages WHERE HostName = ?"), {hostName});
}

bool UnresolvedLinkExists(const QString& siteName, const QString& originalFileName,
                          const QString& originalLink) {
    // Looked up through the page's rows ("+" keeps the link's index out):
    // a page has few rows, while a link such as "/" has one on every page.
    QSqlQuery query;
    if (!Catalogue::Exec(query,
                         QStringLiteral("SELECT 1 FROM UnresolvedLinks WHERE HostName = ? AND "
                                        "OriginalFileName = ? AND +OriginalLink = ? LIMIT 1"),
                         {siteName, originalFileName, originalLink})) {
        return false;
    }
    return query.next();
}

bool AddUnresolvedLink(const QString& siteName, const QString& originalFileName,
                       const QString& originalLink, const QString& resolvedFileName) {
    QSqlQuery query;
    const QVariant resolved = resolvedFileName.isNull() ? QVariant() : QVariant(resolvedFileName);
    return Catalogue::Exec(
        query,
        QStringLiteral("INSERT INTO UnresolvedLinks (HostName, OriginalFileName, "
                       "OriginalLink, ResolvedFileName) VALUES (?, ?, ?, ?)"),
        {siteName, originalFileName, originalLink, resolved});
}

bool AddUnresolvedLinkOnce(const QString& siteName, const QString& originalFileName,
                           const QString& originalLink) {
    if (UnresolvedLinkExists(siteName, originalFileName, originalLink)) {
        return true;
    }
    return AddUnresolvedLink(siteName, originalFileName, originalLink, QStringLiteral(""));
}

void DeleteUnresolvedLinks(const QString& siteName) {
    QSqlQuery query;
    Catalogue::Exec(query, QStringLiteral("DELETE FROM UnresolvedLinks WHERE HostName = ?"),
                    {siteName});
}

} // namespace WebWorkTables
