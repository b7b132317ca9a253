#pragma once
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
// rows of the same link stay empty; the lookups take the filled one.
void RecordResolvedFileName(const QString& siteName, const QString& pagePath,
                            const QString& localFile);

// The ResolvedFileName of the first row (in table order) of the site label
// whose OriginalLink is the link path: empty when that row is not resolved,
// nullopt when there is no such row.
std::optional<QString> GetResolvedFileName(const QString& siteName, const QString& linkPath);

// Replaces link (a site path without its leading "/") by its resolved form
// wherever it stands in the text as a whole link value: directly after a
// quote, "=" or a run of "../" that itself follows one of them, and directly
// before a double quote or a space. A part of a longer path is never
// touched. resolve gives the replacement for the link, or "" to leave it.
// Returns how many occurrences were replaced.
int ReplaceDirectoryLink(QString& text, const QString& link,
                         const std::function<QString()>& resolve);

// Writes the generated names of directory pages into the saved pages of the
// website whose copy is in siteFolder. Every page named in UnresolvedLinks is
// looked up in siteFolder (a directory page through its resolved name); a
// page that is not there, or whose name would lie outside siteFolder, is
// passed over. Only the rows of siteName rewrite a page, and only with a
// name that lies inside siteFolder. Each page is read once and written once
// at most. progress (may be empty) is told j / n x 100 for the j-th of n
// pages, then 0.
void ResolveLinks(const QString& siteFolder, const QString& siteName,
                  const std::function<void(int)>& progress = {});

} // namespace DirectoryLinks
