#include "UnresolvedLinkStore.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include "Catalogue.h"

namespace {

// Where the rows of one link are: the first, and the last with a non-empty
// ResolvedFileName (-1 for none). Only the first row's ResolvedFileName is
// ever changed, so these two answer every lookup by link without a walk
// over its rows ("/" may have a row on every page).
struct LinkRows {
    qsizetype first = -1;
    qsizetype lastResolved = -1;
};

struct Site {
    std::vector<UnresolvedLinkStore::Row> rows;
    // A page may have hundreds of thousands of links, each looked up once.
    QHash<QString, QSet<QString>> linksByPage;
    QStringList pages;
    QHash<QString, LinkRows> byLink;
};

struct Store {
    int generation = -1;
    QHash<QString, Site> sites;
};

Store& store() {
    static Store rows;
    if (rows.generation != Catalogue::Generation()) {
        rows.sites.clear();
        rows.generation = Catalogue::Generation();
    }
    return rows;
}

// Only A-Z are folded, as the catalogue's NOCASE comparison folded them. A
// label already in lower case (as a rule) is shared, not copied.
QString siteKey(const QString& siteName) {
    const bool lower = std::none_of(siteName.cbegin(), siteName.cend(),
                                    [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (lower) {
        return siteName;
    }
    QString key = siteName;
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + 32);
        }
    }
    return key;
}

const Site* findSite(const QString& siteName) {
    const Store& rows = store();
    const auto site = rows.sites.constFind(siteKey(siteName));
    return site == rows.sites.constEnd() ? nullptr : &*site;
}

// The set of the page's links, made when the page has its first row.
QSet<QString>& pageLinks(Site& site, const QString& originalFileName) {
    auto page = site.linksByPage.find(originalFileName);
    if (page == site.linksByPage.end()) {
        site.pages.append(originalFileName);
        page = site.linksByPage.insert(originalFileName, {});
    }
    return *page;
}

void addRow(Site& site, QSet<QString>& links, const QString& siteName,
            const QString& originalFileName, const QString& originalLink,
            const QString& resolvedFileName) {
    const qsizetype at = qsizetype(site.rows.size());
    site.rows.push_back({siteName, originalFileName, originalLink, resolvedFileName});
    links.insert(originalLink);
    LinkRows& link = site.byLink[originalLink];
    if (link.first < 0) {
        link.first = at;
    }
    if (!resolvedFileName.isEmpty()) {
        link.lastResolved = at;
    }
}

} // namespace

namespace UnresolvedLinkStore {

bool Exists(const QString& siteName, const QString& originalFileName,
            const QString& originalLink) {
    const Site* site = findSite(siteName);
    if (!site) {
        return false;
    }
    const auto page = site->linksByPage.constFind(originalFileName);
    return page != site->linksByPage.constEnd() && page->contains(originalLink);
}

void Add(const QString& siteName, const QString& originalFileName, const QString& originalLink,
         const QString& resolvedFileName) {
    Site& site = store().sites[siteKey(siteName)];
    addRow(site, pageLinks(site, originalFileName), siteName, originalFileName, originalLink,
           resolvedFileName);
}

void AddAll(const QString& siteName, const QString& originalFileName,
            const QStringList& originalLinks) {
    if (originalLinks.isEmpty()) {
        return;
    }
    Site& site = store().sites[siteKey(siteName)];
    QSet<QString>& links = pageLinks(site, originalFileName);
    site.rows.reserve(site.rows.size() + size_t(originalLinks.size()));
    links.reserve(links.size() + originalLinks.size());
    const QString empty = QStringLiteral("");
    for (const QString& link : originalLinks) {
        addRow(site, links, siteName, originalFileName, link, empty);
    }
}

QSet<QString> LinksOfPage(const QString& siteName, const QString& originalFileName) {
    const Site* site = findSite(siteName);
    return site ? site->linksByPage.value(originalFileName) : QSet<QString>();
}

QStringList PagesOf(const QString& siteName) {
    const Site* site = findSite(siteName);
    return site ? site->pages : QStringList();
}

std::optional<QString> FirstResolved(const QString& siteName, const QString& originalLink) {
    const Site* site = findSite(siteName);
    if (!site) {
        return std::nullopt;
    }
    const auto link = site->byLink.constFind(originalLink);
    if (link == site->byLink.constEnd()) {
        return std::nullopt;
    }
    const QString& resolved = site->rows[size_t(link->first)].resolvedFileName;
    return resolved.isNull() ? QStringLiteral("") : resolved;
}

bool ResolveFirst(const QString& siteName, const QString& originalLink,
                  const QString& resolvedFileName) {
    Store& rows = store();
    const auto site = rows.sites.find(siteKey(siteName));
    if (site == rows.sites.end()) {
        return false;
    }
    const auto link = site->byLink.find(originalLink);
    if (link == site->byLink.end()) {
        return false;
    }
    site->rows[size_t(link->first)].resolvedFileName = resolvedFileName;
    if (!resolvedFileName.isEmpty()) {
        link->lastResolved = std::max(link->lastResolved, link->first);
    } else if (link->lastResolved == link->first) {
        // The first row is the earliest of the link's: when it was the last
        // with a name too, no other row has one.
        link->lastResolved = -1;
    }
    return true;
}

QString LastResolved(const QString& siteName, const QString& originalLink) {
    const Site* site = findSite(siteName);
    if (!site) {
        return {};
    }
    const auto link = site->byLink.constFind(originalLink);
    if (link == site->byLink.constEnd() || link->lastResolved < 0) {
        return {};
    }
    return site->rows[size_t(link->lastResolved)].resolvedFileName;
}

QStringList ResolvedNames(const QString& siteName) {
    QStringList names;
    const Site* site = findSite(siteName);
    if (!site) {
        return names;
    }
    for (const Row& row : site->rows) {
        if (!row.resolvedFileName.isEmpty()) {
            names.append(row.resolvedFileName);
        }
    }
    return names;
}

QList<Row> Rows(const QString& siteName) {
    const Site* site = findSite(siteName);
    return site ? QList<Row>(site->rows.cbegin(), site->rows.cend()) : QList<Row>();
}

QList<Row> AllRows() {
    QList<Row> rows;
    for (const Site& site : std::as_const(store().sites)) {
        rows.append(QList<Row>(site.rows.cbegin(), site.rows.cend()));
    }
    return rows;
}

qsizetype RowCount() {
    qsizetype count = 0;
    for (const Site& site : std::as_const(store().sites)) {
        count += qsizetype(site.rows.size());
    }
    return count;
}

void DeleteSite(const QString& siteName) {
    store().sites.remove(siteKey(siteName));
}

void Clear() {
    store().sites.clear();
}

} // namespace UnresolvedLinkStore
