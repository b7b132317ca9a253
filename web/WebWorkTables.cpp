/*
 * Holds the Pages links in one process-wide hash of sets and passes the UnresolvedLinks calls on
 * to UnresolvedLinkStore. The Pages functions that take a host name fold it through hostKey first,
 * so adding, asking and deleting meet in the same entry. Nothing here locks the hash, so callers
 * must not use it from several threads at once.
 */
#include "WebWorkTables.h"

#include <QHash>
#include <QSet>

#include "UnresolvedLinkStore.h"

namespace {

// The Pages register, in memory: by host, compared without regard to
// letter case as the catalogue compared it, the links queued there.
QHash<QString, QSet<QString>>& pagesByHost() {
    static QHash<QString, QSet<QString>> pages;
    return pages;
}

QString hostKey(const QString& hostName) {
    // Asked once per link.
    return UnresolvedLinkStore::LabelKey(hostName);
}

} // namespace

namespace WebWorkTables {

bool PagesHasRow(const QString& hostName, const QString& url) {
    // A find, not operator[], so asking about an unknown host leaves no empty entry behind.
    const auto host = pagesByHost().constFind(hostKey(hostName));
    return host != pagesByHost().constEnd() && host->contains(url);
}

bool AddPagesRow(const QString& hostName, const QString& url) {
    // The first link of a host creates its set here. Adding the same link again changes nothing
    // and still returns true, so the result does not tell a new link from a known one.
    pagesByHost()[hostKey(hostName)].insert(url);
    return true;
}

void DeletePagesRows(const QString& hostName) {
    pagesByHost().remove(hostKey(hostName));
}

int PagesRowCount() {
    // Three links on one host and two on another give 5.
    int count = 0;
    for (const QSet<QString>& links : std::as_const(pagesByHost())) {
        count += int(links.size());
    }
    return count;
}

void ClearPages() {
    pagesByHost().clear();
}

bool UnresolvedLinkExists(const QString& siteName, const QString& originalFileName,
                          const QString& originalLink) {
    return UnresolvedLinkStore::Exists(siteName, originalFileName, originalLink);
}

bool AddUnresolvedLink(const QString& siteName, const QString& originalFileName,
                       const QString& originalLink, const QString& resolvedFileName) {
    UnresolvedLinkStore::Add(siteName, originalFileName, originalLink, resolvedFileName);
    return true;
}

bool AddUnresolvedLinks(const QString& siteName, const QString& originalFileName,
                        const QStringList& originalLinks) {
    UnresolvedLinkStore::AddAll(siteName, originalFileName, originalLinks);
    return true;
}

bool AddUnresolvedLinkOnce(const QString& siteName, const QString& originalFileName,
                           const QString& originalLink) {
    // True comes back whether the row was added or already there.
    if (!UnresolvedLinkStore::Exists(siteName, originalFileName, originalLink)) {
        UnresolvedLinkStore::Add(siteName, originalFileName, originalLink, QStringLiteral(""));
    }
    return true;
}

QSet<QString> UnresolvedLinksOfPage(const QString& siteName, const QString& originalFileName) {
    return UnresolvedLinkStore::LinksOfPage(siteName, originalFileName);
}

void DeleteUnresolvedLinks(const QString& siteName) {
    UnresolvedLinkStore::DeleteSite(siteName);
}

} // namespace WebWorkTables
