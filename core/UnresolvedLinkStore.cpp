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
    int first = -1;
    int lastResolved = -1;
};

// A row as kept: a page may have hundreds of thousands, so its page and its
// site label as written are held once, by their place in the site's lists.
struct StoredRow {
    QString originalLink;
    QString resolvedFileName;
    int page;
    int label;
};

struct Page {
    int index;
    QSet<QString> links;
};

struct Site {
    std::vector<StoredRow> rows;
    QStringList pages;
    QStringList labels;
    // Each of a page's links is looked up once as it is met.
    QHash<QString, Page> linksByPage;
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

const Site* findSite(const QString& siteName) {
    const Store& rows = store();
    const auto site = rows.sites.constFind(UnresolvedLinkStore::LabelKey(siteName));
    return site == rows.sites.constEnd() ? nullptr : &*site;
}

// The page's links, made when the page has its first row.
Page& pageOf(Site& site, const QString& originalFileName) {
    auto page = site.linksByPage.find(originalFileName);
    if (page == site.linksByPage.end()) {
        page = site.linksByPage.insert(originalFileName, {int(site.pages.size()), {}});
        site.pages.append(originalFileName);
    }
    return *page;
}

// The place of the label as written among the site's spellings of it
// (as a rule there is one).
int labelOf(Site& site, const QString& siteName) {
    const qsizetype at = site.labels.lastIndexOf(siteName);
    if (at >= 0) {
        return int(at);
    }
    site.labels.append(siteName);
    return int(site.labels.size() - 1);
}

void addRow(Site& site, Page& page, int label, const QString& originalLink,
            const QString& resolvedFileName) {
    const int at = int(site.rows.size());
    site.rows.push_back({originalLink, resolvedFileName, page.index, label});
    page.links.insert(originalLink);
    LinkRows& link = site.byLink[originalLink];
    if (link.first < 0) {
        link.first = at;
    }
    if (!resolvedFileName.isEmpty()) {
        link.lastResolved = at;
    }
}

QList<UnresolvedLinkStore::Row> rowsOf(const Site& site) {
    QList<UnresolvedLinkStore::Row> rows;
    rows.reserve(qsizetype(site.rows.size()));
    for (const StoredRow& row : site.rows) {
        rows.append({site.labels.at(row.label), site.pages.at(row.page), row.originalLink,
                     row.resolvedFileName});
    }
    return rows;
}

} // namespace

namespace UnresolvedLinkStore {

QString LabelKey(const QString& siteName) {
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

bool Exists(const QString& siteName, const QString& originalFileName,
            const QString& originalLink) {
    const Site* site = findSite(siteName);
    if (!site) {
        return false;
    }
    const auto page = site->linksByPage.constFind(originalFileName);
    return page != site->linksByPage.constEnd() && page->links.contains(originalLink);
}

void Add(const QString& siteName, const QString& originalFileName, const QString& originalLink,
         const QString& resolvedFileName) {
    Site& site = store().sites[UnresolvedLinkStore::LabelKey(siteName)];
    addRow(site, pageOf(site, originalFileName), labelOf(site, siteName), originalLink,
           resolvedFileName);
}

void AddAll(const QString& siteName, const QString& originalFileName,
            const QStringList& originalLinks) {
    if (originalLinks.isEmpty()) {
        return;
    }
    Site& site = store().sites[UnresolvedLinkStore::LabelKey(siteName)];
    Page& page = pageOf(site, originalFileName);
    const int label = labelOf(site, siteName);
    // Room for a page's many links at once, still growing by doubling: room
    // made for just the rows of each page would copy the site's rows for every page.
    const size_t rows = site.rows.size() + size_t(originalLinks.size());
    if (rows > site.rows.capacity()) {
        site.rows.reserve(std::max(rows, 2 * site.rows.capacity()));
    }
    const qsizetype links = page.links.size() + originalLinks.size();
    if (links > page.links.capacity()) {
        page.links.reserve(std::max(links, 2 * page.links.capacity()));
    }
    const QString empty = QStringLiteral("");
    for (const QString& link : originalLinks) {
        addRow(site, page, label, link, empty);
    }
}

QSet<QString> LinksOfPage(const QString& siteName, const QString& originalFileName) {
    const Site* site = findSite(siteName);
    if (!site) {
        return {};
    }
    const auto page = site->linksByPage.constFind(originalFileName);
    return page == site->linksByPage.constEnd() ? QSet<QString>() : page->links;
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
    const auto site = rows.sites.find(UnresolvedLinkStore::LabelKey(siteName));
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
    for (const StoredRow& row : site->rows) {
        if (!row.resolvedFileName.isEmpty()) {
            names.append(row.resolvedFileName);
        }
    }
    return names;
}

QList<Row> Rows(const QString& siteName) {
    const Site* site = findSite(siteName);
    return site ? rowsOf(*site) : QList<Row>();
}

QList<Row> AllRows() {
    QList<Row> rows;
    for (const Site& site : std::as_const(store().sites)) {
        rows.append(rowsOf(site));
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
    store().sites.remove(UnresolvedLinkStore::LabelKey(siteName));
}

void Clear() {
    store().sites.clear();
}

} // namespace UnresolvedLinkStore
