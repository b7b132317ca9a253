#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// The web engine's two work tables, whose rows matter only while their
// website is retrieved: Pages, the register of every link queued on a host,
// kept in memory, and UnresolvedLinks, the directory links whose local file
// is learnt later, kept in memory too (UnresolvedLinkStore) for as long as the
// catalogue connection is open.
namespace WebWorkTables {

// Pages: whether the host already has the link registered (HostName compared
// without regard to case, URL exactly).
bool PagesHasRow(const QString& hostName, const QString& url);
// Registers a link; false when the row could not be written.
bool AddPagesRow(const QString& hostName, const QString& url);
// Every row of the host.
void DeletePagesRows(const QString& hostName);
// The links registered, on every host.
int PagesRowCount();
// Every row of every host.
void ClearPages();

// UnresolvedLinks, keyed by the site label in HostName.
bool UnresolvedLinkExists(const QString& siteName, const QString& originalFileName,
                          const QString& originalLink);
// Adds a row; a null resolvedFileName leaves the column unset. The rows are held in memory,
// so adding one cannot fail: the result is always true.
bool AddUnresolvedLink(const QString& siteName, const QString& originalFileName,
                       const QString& originalLink, const QString& resolvedFileName = {});
// Adds one row per link of the page, in order, each with an empty
// ResolvedFileName, room for them made at once; always true.
bool AddUnresolvedLinks(const QString& siteName, const QString& originalFileName,
                        const QStringList& originalLinks);
// Adds the row only when the same three values are not there yet.
bool AddUnresolvedLinkOnce(const QString& siteName, const QString& originalFileName,
                           const QString& originalLink);
// The OriginalLink values recorded so far for one page of the site label.
QSet<QString> UnresolvedLinksOfPage(const QString& siteName, const QString& originalFileName);
// Every row of the site label.
void DeleteUnresolvedLinks(const QString& siteName);

} // namespace WebWorkTables
