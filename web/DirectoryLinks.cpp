#include "DirectoryLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <iterator>

#include "DownloadQueue.h"
#include "ErrorReport.h"
#include "MirrorNames.h"
#include "PathGuard.h"
#include "ReplacingFile.h"
#include "UnresolvedLinkStore.h"
#include "WebPrepFiles.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

#include <sys/stat.h>

using namespace WebPrepModule;

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':';
}

bool isLinkAttribute(QStringView name) {
    return name.compare(QLatin1StringView("HREF"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1StringView("SRC"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1StringView("BACKGROUND"), Qt::CaseInsensitive) == 0;
}

// A link value that may lead to a folder: the path as written, its fragment
// (with its "#") and the cleaned local folder it names, read from the page's folder.
struct FolderLink {
    QString path;
    QString fragment;
    QString target;
};

// False when the value can lead to no folder, whatever folders have pages.
bool folderLinkOf(const QString& value, const QString& pageFolder, FolderLink* link) {
    if (value.isEmpty() || value.startsWith(u'#') || IsAbsoluteLink(value)) {
        return false;
    }
    const qsizetype hash = value.indexOf(u'#');
    const QString path = hash < 0 ? value : value.left(hash);
    if (path.isEmpty() || path.contains(u'?') || path.startsWith(u'/')) {
        return false;
    }
    link->target = QDir::cleanPath(pageFolder + u'/' + DecodeSitePath(path));
    link->path = path;
    link->fragment = hash < 0 ? QString() : value.mid(hash);
    return true;
}

// The value that points the link at the folder's saved page: the path as
// written, a "/" if it lacks one, the page's name, the fragment.
QString pointedLink(const FolderLink& link, const QString& page) {
    QString result = link.path;
    if (!result.endsWith(u'/')) {
        result += u'/';
    }
    return result + EncodeLocalLink(QFileInfo(page).fileName()) + link.fragment;
}

// The local path a site path names below siteFolder, as a link value of a
// saved page is read to it.
QString namedPath(const QString& siteFolder, const QString& sitePath) {
    return QDir::cleanPath(QDir::cleanPath(siteFolder) + u'/' + DecodeSitePath(sitePath));
}

// The value that points a link to a moved name at the moved file, read from
// pageFolder (cleaned); "" when the value names no moved file. The file's
// path is escaped as a browser reads it back, "?" too, which in a name is no
// query; the fragment is kept.
QString movedLink(const QString& value, const QString& pageFolder,
                  const DirectoryLinks::MovedFiles& movedFiles) {
    if (movedFiles.isEmpty() || value.isEmpty() || value.startsWith(u'#') ||
        IsAbsoluteLink(value)) {
        return {};
    }
    const qsizetype hash = value.indexOf(u'#');
    const QString path = hash < 0 ? value : value.left(hash);
    if (path.isEmpty() || path.startsWith(u'/')) {
        return {};
    }
    const auto moved =
        movedFiles.constFind(QDir::cleanPath(pageFolder + u'/' + DecodeSitePath(path)));
    if (moved == movedFiles.constEnd()) {
        return {};
    }
    return EncodeLocalLink(QDir(pageFolder).relativeFilePath(*moved))
               .replace(u'?', QLatin1StringView("%3F")) +
           (hash < 0 ? QString() : value.mid(hash));
}

// Walks the link values (HREF, SRC or BACKGROUND) of a page's text in order:
// visit(start, end) is told where each value lies, its quotes left out.
template <typename Visit> void forEachLinkValue(const QString& text, Visit visit) {
    const qsizetype size = text.size();
    for (qsizetype equals = text.indexOf(u'='); equals >= 0;
         equals = text.indexOf(u'=', equals + 1)) {
        qsizetype nameEnd = equals;
        while (nameEnd > 0 && isBlank(text.at(nameEnd - 1))) {
            --nameEnd;
        }
        qsizetype nameStart = nameEnd;
        while (nameStart > 0 && isNameCharacter(text.at(nameStart - 1))) {
            --nameStart;
        }
        if (!isLinkAttribute(QStringView(text).mid(nameStart, nameEnd - nameStart))) {
            continue;
        }
        qsizetype start = equals + 1;
        while (start < size && isBlank(text.at(start))) {
            ++start;
        }
        if (start >= size) {
            break;
        }
        qsizetype end = start;
        const QChar quote = text.at(start);
        if (quote == u'"' || quote == u'\'') {
            ++start;
            end = text.indexOf(quote, start);
            if (end < 0) {
                break;
            }
        } else {
            while (end < size && !isBlank(text.at(end)) && text.at(end) != u'>') {
                ++end;
            }
        }
        visit(start, end);
        // The next attribute begins after this value.
        equals = qMax(equals, end - 1);
    }
}

bool readLatin1(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text = QString::fromLatin1(file.readAll());
    return true;
}

// Replaced in one step, without a sync per page: a website's end may
// rewrite every page it saved.
bool writeLatin1(const QString& path, const QString& text) {
    ReplacingFile file(path);
    return file.Open() && file.Write(text.toLatin1()) && file.Commit();
}

// A page saved with its folder links pointed, as it was written.
struct KeptPage {
    DirectoryLinks::EarlyPointing pointing;
    DirectoryLinks::SavedFile file;
};

// What the pointing at save time keeps between a page's save and its
// website's end: the pages it pointed, by their cleaned local paths, and the
// folders' pages of each site label as they were recorded.
struct EarlyPointingState {
    QHash<QString, KeptPage> pages;
    QHash<QString, DirectoryLinks::FolderPages> folderPages;
    // Folder pages found inside the website's folder they were checked for.
    QHash<QString, QString> insideFolder;
};

EarlyPointingState& earlyState() {
    static EarlyPointingState state;
    return state;
}

// Site labels are folded as the link rows fold them, so that a site's folder pages and its
// rows are found under the same label.
QString siteKey(const QString& siteName) {
    return UnresolvedLinkStore::LabelKey(siteName);
}

bool isSameFile(const QString& path, const DirectoryLinks::SavedFile& saved) {
    struct stat now {};
    if (::stat(QFile::encodeName(path).constData(), &now) != 0) {
        return false;
    }
    return quint64(now.st_dev) == saved.device && quint64(now.st_ino) == saved.inode &&
           qint64(now.st_size) == saved.size &&
           qint64(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec == saved.modifiedNs;
}

// Whether every link the page was pointed by leads where the website's end
// would point it: each folder that had a page then has the same one, and none
// that had none has one now (told by its hash: a false alarm only costs a
// reading).
bool pointingHolds(const DirectoryLinks::EarlyPointing& pointing,
                   const DirectoryLinks::FolderPages& folderPages,
                   const QSet<size_t>& folderHashes) {
    for (const auto& [folder, page] : pointing.knownFolders) {
        if (folderPages.value(folder) != page) {
            return false;
        }
    }
    for (const size_t folder : pointing.unknownFolders) {
        if (folderHashes.contains(folder)) {
            return false;
        }
    }
    return true;
}

// The text as it was before its links were pointed.
void unpoint(QString& text, const DirectoryLinks::EarlyPointing& pointing) {
    for (auto it = pointing.inserted.crbegin(); it != pointing.inserted.crend(); ++it) {
        text.remove(it->first, it->second);
    }
}

} // namespace

namespace DirectoryLinks {

void RecordResolvedFileName(const QString& siteName, const QString& pagePath,
                            const QString& localFile) {
    if (!UnresolvedLinkStore::ResolveFirst(siteName, pagePath, localFile)) {
        WebWorkTables::AddUnresolvedLink(siteName, pagePath, pagePath, localFile);
    }
    // The folder's page from now on, for the pages saved after it.
    const QString file = QDir::cleanPath(localFile);
    earlyState().folderPages[siteKey(siteName)].insert(QFileInfo(file).path(), file);
}

std::optional<QString> GetResolvedFileName(const QString& siteName, const QString& linkPath) {
    return UnresolvedLinkStore::FirstResolved(siteName, linkPath);
}

FolderPages StoredFolderPages(const QString& siteFolder, const QString& siteName) {
    FolderPages pages;
    for (const QString& resolved : UnresolvedLinkStore::ResolvedNames(siteName)) {
        const QString file = QDir::cleanPath(resolved);
        if (!PathGuard::IsInside(siteFolder, file)) {
            ReportError(
                QStringLiteral("A directory page outside the website's folder was not linked: ") +
                file);
            continue;
        }
        const QFileInfo info(file);
        // A page that was discarded (or never written) is nothing to link to.
        if (info.isFile()) {
            pages.insert(info.path(), file);
        }
    }
    return pages;
}

MovedFiles StoredMovedFiles(const QString& siteFolder, const Redirects& redirects,
                            const FolderPages& folderPages) {
    MovedFiles moved;
    for (auto it = redirects.cbegin(); it != redirects.cend(); ++it) {
        // A name that is a folder with a saved page of its own stays that.
        const QString old = namedPath(siteFolder, it.key());
        if (folderPages.contains(old)) {
            continue;
        }
        // A chain of redirects is followed as far as the run followed it.
        QString target = it.value();
        for (int hop = 1; hop < kMaxRedirectHops && redirects.contains(target); ++hop) {
            target = redirects.value(target);
        }
        QString stored;
        if (target.endsWith(u'/')) {
            stored = folderPages.value(namedPath(siteFolder, target));
        } else {
            stored = MirrorNames::LocalPath(siteFolder, DecodeSitePath(target));
            if (!QFileInfo(stored).isFile()) {
                stored.clear();
            }
        }
        if (!stored.isEmpty() && stored != old && PathGuard::IsInside(siteFolder, stored)) {
            moved.insert(old, QDir::cleanPath(stored));
        }
    }
    return moved;
}

int PointFolderLinks(QString& text, const QString& pageFolder, const FolderPages& folderPages,
                     const MovedFiles& movedFiles) {
    if (folderPages.isEmpty() && movedFiles.isEmpty()) {
        return 0;
    }
    const QString folder = QDir::cleanPath(pageFolder);
    QString result;
    qsizetype copied = 0;
    int changed = 0;
    FolderLink link;
    forEachLinkValue(text, [&](qsizetype start, qsizetype end) {
        const QString value = text.mid(start, end - start);
        QString replacement;
        if (folderLinkOf(value, folder, &link)) {
            const auto page = folderPages.constFind(link.target);
            if (page != folderPages.constEnd()) {
                replacement = pointedLink(link, *page);
            }
        }
        if (replacement.isEmpty()) {
            replacement = movedLink(value, folder, movedFiles);
        }
        if (replacement.isEmpty()) {
            return;
        }
        result += QStringView(text).mid(copied, start - copied);
        result += replacement;
        copied = end;
        ++changed;
    });
    if (changed > 0) {
        result += QStringView(text).mid(copied);
        text = result;
    }
    return changed;
}

EarlyPointing PointLinksBeforeSaving(QString& text, const QString& pageFolder,
                                     const QString& siteFolder, const QString& siteName) {
    EarlyPointing done;
    EarlyPointingState& state = earlyState();
    const auto known = state.folderPages.constFind(siteKey(siteName));
    if (known == state.folderPages.constEnd() || known->isEmpty()) {
        return done;
    }
    done.scanned = true;
    // A folder's page is linked from many pages: it is checked once.
    const auto isInside = [&](const QString& page) {
        const auto checked = state.insideFolder.constFind(page);
        if (checked != state.insideFolder.constEnd() && *checked == siteFolder) {
            return true;
        }
        if (!PathGuard::IsInside(siteFolder, page)) {
            return false;
        }
        state.insideFolder.insert(page, siteFolder);
        return true;
    };
    const QString folder = QDir::cleanPath(pageFolder);
    QString result;
    qsizetype copied = 0;
    QSet<size_t> unknown;
    QHash<QString, QString> pointedAt;
    FolderLink link;
    forEachLinkValue(text, [&](qsizetype start, qsizetype end) {
        if (!folderLinkOf(text.mid(start, end - start), folder, &link)) {
            return;
        }
        const auto page = known->constFind(link.target);
        // Only a name inside the website's folder is ever written in.
        if (page == known->constEnd() || !isInside(*page)) {
            unknown.insert(qHash(link.target));
            return;
        }
        pointedAt.insert(link.target, *page);
        const QString pointed = pointedLink(link, *page);
        result += QStringView(text).mid(copied, start - copied);
        // The name goes in after the path as written, before the fragment.
        done.inserted.append({result.size() + link.path.size(), pointed.size() - (end - start)});
        result += pointed;
        copied = end;
    });
    if (!done.inserted.isEmpty()) {
        result += QStringView(text).mid(copied);
        text = result;
    }
    done.unknownFolders = QList<size_t>(unknown.cbegin(), unknown.cend());
    std::sort(done.unknownFolders.begin(), done.unknownFolders.end());
    for (auto it = pointedAt.cbegin(); it != pointedAt.cend(); ++it) {
        done.knownFolders.append({it.key(), it.value()});
    }
    return done;
}

void NoteSavedPage(const QString& localFile, EarlyPointing pointing, const SavedFile& written) {
    const QString key = QDir::cleanPath(localFile);
    if (!pointing.scanned) {
        earlyState().pages.remove(key);
        return;
    }
    earlyState().pages.insert(key, KeptPage{std::move(pointing), written});
}

void ForgetSavedPage(const QString& siteName, const QString& localFile) {
    EarlyPointingState& state = earlyState();
    const QString key = QDir::cleanPath(localFile);
    state.pages.remove(key);
    const auto folders = state.folderPages.find(siteKey(siteName));
    if (folders == state.folderPages.end()) {
        return;
    }
    for (auto it = folders->begin(); it != folders->end();) {
        it = it.value() == key ? folders->erase(it) : std::next(it);
    }
}

void ForgetSavedPages(const QString& siteFolder, const QString& siteName) {
    EarlyPointingState& state = earlyState();
    state.folderPages.remove(siteKey(siteName));
    state.insideFolder.clear();
    if (siteFolder.isEmpty()) {
        return;
    }
    const QString below = QDir::cleanPath(siteFolder) + u'/';
    for (auto it = state.pages.begin(); it != state.pages.end();) {
        it = it.key().startsWith(below) ? state.pages.erase(it) : std::next(it);
    }
}

void ResolveLinks(const QString& siteFolder, const QString& siteName,
                  const std::function<void(int)>& progress, const Redirects& redirects,
                  const QStringList& savedPages) {
    const FolderPages folderPages = StoredFolderPages(siteFolder, siteName);
    const MovedFiles movedFiles = StoredMovedFiles(siteFolder, redirects, folderPages);
    QSet<size_t> folderHashes;
    for (auto it = folderPages.cbegin(); it != folderPages.cend(); ++it) {
        folderHashes.insert(qHash(it.key()));
    }
    QHash<QString, KeptPage>& kept = earlyState().pages;
    const QString root = QDir::cleanPath(siteFolder);
    const QStringList names = UnresolvedLinkStore::PagesOf(siteName);
    // Any saved page may link a moved file, not only the pages with rows.
    const QStringList others = movedFiles.isEmpty() ? QStringList() : savedPages;
    const qsizetype count = names.size() + others.size();
    QSet<QString> done;
    // What was pointed as the page at file was saved, when it is still the
    // file then written; forgotten either way.
    const auto takePointing = [&kept](const QString& file) {
        std::optional<EarlyPointing> pointed;
        if (!kept.isEmpty()) {
            const auto page = kept.find(QDir::cleanPath(file));
            if (page != kept.end()) {
                if (isSameFile(file, page->file)) {
                    pointed = std::move(page->pointing);
                }
                kept.erase(page);
            }
        }
        return pointed;
    };
    // Reads the page, points its links from what they were before any
    // pointing at save time, and writes it when that changes what is on disk.
    const auto pointLinks = [&](const QString& file, const std::optional<EarlyPointing>& pointed,
                                const FolderPages& folders) {
        if (!FileExists(file)) {
            return;
        }
        QString text;
        if (!readLatin1(file, text)) {
            ReportError(QStringLiteral("A saved page could not be read: ") + file);
            return;
        }
        const QString onDisk = pointed ? text : QString();
        if (pointed) {
            unpoint(text, *pointed);
        }
        // A page none of whose links changed is left as it is on disk.
        const bool changed =
            PointFolderLinks(text, QFileInfo(file).path(), folders, movedFiles) > 0;
        if ((pointed ? text != onDisk : changed) && !writeLatin1(file, text)) {
            ReportError(QStringLiteral("A saved page could not be rewritten: ") + file);
        }
    };
    for (qsizetype j = 1; j <= names.size(); ++j) {
        if (progress) {
            progress(int(j * 100 / count));
        }
        const QString& name = names.at(j - 1);
        if (name.isEmpty() || (folderPages.isEmpty() && movedFiles.isEmpty())) {
            continue;
        }
        QString file;
        if (name.endsWith(u'/')) {
            // A directory page: the saved page of its folder.
            bool inside = false;
            const QString local = DecodeSitePath(name);
            const QString folder = QDir::cleanPath(root + u'/' + local) == root
                                       ? root
                                       : PathGuard::ResolveInside(siteFolder, local, &inside);
            file = folderPages.value(folder);
        } else {
            bool inside = false;
            file = PathGuard::ResolveInside(siteFolder, DecodeSitePath(name), &inside);
            if (!inside) {
                continue;
            }
        }
        if (file.isEmpty() || done.contains(QDir::cleanPath(file))) {
            continue;
        }
        done.insert(QDir::cleanPath(file));
        // A page whose links were pointed as it was saved, and that is still
        // the file then written, is read only when that pointing no longer
        // holds or a file was moved; it is then pointed anew from what it was.
        const std::optional<EarlyPointing> pointed = takePointing(file);
        if (pointed && movedFiles.isEmpty() && pointingHolds(*pointed, folderPages, folderHashes)) {
            continue;
        }
        pointLinks(file, pointed, folderPages);
    }
    // The other saved pages have no folder links to point (or they would have
    // rows): only their links to moved names change.
    for (qsizetype j = names.size() + 1; j <= count; ++j) {
        if (progress) {
            progress(int(j * 100 / count));
        }
        const QString file = QDir::cleanPath(others.at(j - names.size() - 1));
        if (done.contains(file) || !PathGuard::IsInside(siteFolder, file)) {
            continue;
        }
        done.insert(file);
        pointLinks(file, takePointing(file), FolderPages());
    }
    // Pages of the website pointed as they were saved that the pass did not
    // reach get their links back as they were.
    const QString below = root + u'/';
    for (auto page = kept.begin(); page != kept.end();) {
        if (!page.key().startsWith(below)) {
            ++page;
            continue;
        }
        const QString file = page.key();
        if (!page->pointing.inserted.isEmpty() && isSameFile(file, page->file)) {
            QString text;
            if (readLatin1(file, text)) {
                unpoint(text, page->pointing);
                if (!writeLatin1(file, text)) {
                    ReportError(QStringLiteral("A saved page could not be rewritten: ") + file);
                }
            } else {
                ReportError(QStringLiteral("A saved page could not be read: ") + file);
            }
        }
        page = kept.erase(page);
    }
    if (progress) {
        progress(0);
    }
}

} // namespace DirectoryLinks
