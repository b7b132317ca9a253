#pragma once
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// Directory links (site paths ending in "/") name no file: the page a server
// answers for a directory is saved under a generated name, often after the
// pages that link to it. Each directory link is recorded in UnresolvedLinks
// when it is met, the generated name when the directory's page is saved, and
// at the website's end the saved pages that link to a directory get that
// name written into their links.
namespace DirectoryLinks {

// Gives the first row (in table order) of the site label whose OriginalLink
// is the directory page's own site path the page's full local path. Other
// rows of the same link stay empty; the lookups take the filled one. Without
// such a row (a folder reached through a redirect), one is added for the
// page itself, so that the website's end knows the folder's page.
void RecordResolvedFileName(const QString& siteName, const QString& pagePath,
                            const QString& localFile);

// The ResolvedFileName of the first row (in table order) of the site label
// whose OriginalLink is the link path: empty when that row is not resolved,
// nullopt when there is no such row.
std::optional<QString> GetResolvedFileName(const QString& siteName, const QString& linkPath);

// The saved page of every folder that the run stored a page for, by the
// folder's cleaned local path: the files named in the site's resolved rows
// that lie inside siteFolder and exist.
using FolderPages = QHash<QString, QString>;
FolderPages StoredFolderPages(const QString& siteFolder, const QString& siteName);

// Points every link value of a saved page (HREF, SRC or BACKGROUND, in double
// or single quotes or none) that leads, read from the page's folder
// pageFolder, to a folder of folderPages at that folder's saved page: the
// value as written, a "/" if it lacks one, then the page's name; a fragment
// is kept. "./", "../", "sub/", "docs" (a folder reached through a redirect)
// and the like all resolve; an absolute link, a link with a query and a
// folder without a saved page are left alone. One pass over the text.
// Returns how many values changed.
int PointFolderLinks(QString& text, const QString& pageFolder, const FolderPages& folderPages);

// Writes the generated names of directory pages into the saved pages of the
// website whose copy is in siteFolder: every page named in the site's
// UnresolvedLinks rows is looked up in siteFolder (a directory page through
// its resolved name) and has its folder links pointed at the folders' saved
// pages (PointFolderLinks). A page that is not there, or whose name would lie
// outside siteFolder, is passed over; only names inside siteFolder are
// written in. Each page is read once and written once at most. progress (may be empty) is told j /
// n x 100 for the j-th of n pages, then 0.
void ResolveLinks(const QString& siteFolder, const QString& siteName,
                  const std::function<void(int)>& progress = {});

} // namespace DirectoryLinks
