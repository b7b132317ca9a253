#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

// Where the website's server sent requests (its redirects): the site path
// asked for, and the site path of the redirect's target.
using Redirects = QHash<QString, QString>;

// The file that a link to a redirected name leads to now, by the local path
// such a link names (query included): the file stored for the redirect's
// target, at the end of a chain of redirects, or the saved page of a target
// folder. A redirect whose target was not stored inside siteFolder is left
// out, and so is one whose old name is a folder with a saved page of its own.
using MovedFiles = QHash<QString, QString>;
MovedFiles StoredMovedFiles(const QString& siteFolder, const Redirects& redirects,
                            const FolderPages& folderPages);

// Points every link value of a saved page (HREF, SRC or BACKGROUND, in double
// or single quotes or none) that leads, read from the page's folder
// pageFolder, to a folder of folderPages at that folder's saved page: the
// value as written, a "/" if it lacks one, then the page's name; a fragment
// is kept. "./", "../", "sub/", "docs" (a folder reached through a redirect)
// and the like all resolve; an absolute link, a link with a query and a
// folder without a saved page are left alone. A value that leads to a name of
// movedFiles (its query included) becomes the path of the moved file from
// pageFolder, its fragment kept. One pass over the text. Returns how many
// values changed.
int PointFolderLinks(QString& text, const QString& pageFolder, const FolderPages& folderPages,
                     const MovedFiles& movedFiles = {});

// A saved page as the file system knows it, so that a page changed or replaced
// by anything else afterwards is not taken for the one that was saved.
struct SavedFile {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
};

// What PointLinksBeforeSaving did to a page; empty when it looked at nothing.
struct EarlyPointing {
    bool scanned = false;
    // The folders the page's links lead to that had no saved page yet (their
    // hashes, sorted), and those that had one, with that page.
    QList<size_t> unknownFolders;
    QList<QPair<QString, QString>> knownFolders;
    // Where names were put into the text: offset and length, in order.
    QList<QPair<qsizetype, qsizetype>> inserted;
};

// Points the folder links of a page that is about to be saved, as
// PointFolderLinks would, at the folders' pages saved so far on the site
// (those RecordResolvedFileName named), and tells what it did. Once the page is
// written, NoteSavedPage keeps that for the website's end, which then reads the
// page again only when a folder's page was not known yet or is another one:
// the text saved at last is the same as if every link had been pointed there.
// Nothing is pointed before the site has a folder's page. text must hold no
// character beyond Latin-1 (as it is written).
EarlyPointing PointLinksBeforeSaving(QString& text, const QString& pageFolder,
                                     const QString& siteFolder, const QString& siteName);
// The page at localFile was written, as `written` says, with what pointing did
// to it (an empty one forgets what was kept of an earlier copy).
void NoteSavedPage(const QString& localFile, EarlyPointing pointing, const SavedFile& written);
// The page at localFile was removed: no link is pointed at it any more.
void ForgetSavedPage(const QString& siteName, const QString& localFile);
// Forgets what was kept of the pages saved in siteFolder and of the folders'
// pages of siteName (a website starts, or ended without its links resolved).
void ForgetSavedPages(const QString& siteFolder, const QString& siteName);

// Writes the generated names of directory pages into the saved pages of the
// website whose copy is in siteFolder: every page named in the site's
// UnresolvedLinks rows is looked up in siteFolder (a directory page through
// its resolved name) and has its folder links pointed at the folders' saved
// pages (PointFolderLinks). When the server moved files (redirects), the
// links to their old names are pointed at the files stored for the new ones,
// in those pages and in savedPages (local paths of the pages saved for the
// website), since any page may link a moved file. A page that is not there,
// or whose name would lie outside siteFolder, is passed over; only names
// inside siteFolder are written in. Each page is read once and written once
// at most; a page whose links were pointed as it was saved (NoteSavedPage) is
// read only when that pointing does not hold or a file was moved (the page is
// then pointed anew from what it was), and one of siteFolder that the pass
// does not reach gets its links back as they were. progress (may be empty)
// is told j / n x 100 for the j-th of n pages, then 0.
void ResolveLinks(const QString& siteFolder, const QString& siteName,
                  const std::function<void(int)>& progress = {}, const Redirects& redirects = {},
                  const QStringList& savedPages = {});

} // namespace DirectoryLinks
