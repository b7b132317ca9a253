#include "WebWorkTables.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

#include "Catalogue.h"

namespace {

// Whether the lookup finds a row; the kept statement is reset at once, so
// that it holds no read lock between links.
bool rowExists(const QString& sql, const QVariantList& values) {
    QSqlQuery* query = Catalogue::ExecCached(sql, values);
    if (!query) {
        return false;
    }
    const bool found = query->next();
    query->finish();
    return found;
}

// The Pages register, in memory: by host, compared without regard to
// letter case as the catalogue compared it, the links queued there.
QHash<QString, QSet<QString>>& pagesByHost() {
    static QHash<QString, QSet<QString>> pages;
    return pages;
}

QString hostKey(const QString& hostName) {
    // Asked once per link: a name already in lower case (as a rule) is shared,
    // not copied.
    const bool lower = std::none_of(hostName.cbegin(), hostName.cend(),
                                    [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (lower) {
        return hostName;
    }
    QString key = hostName;
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + 32);
        }
    }
    return key;
}

// The pages that have UnresolvedLinks rows, by site label (in lower case, as the table compares
// it), written on the catalogue connection of `generation`: the links of a page are collected
// once as a rule, so most pages have none, and that is known without a look at the table.
// Every row is written through this file; a row gone otherwise (a rollback) only costs a look.
struct LinkedPages {
    int generation = -1;
    QHash<QString, QSet<QString>> bySite;
};

LinkedPages& linkedPages() {
    static LinkedPages pages;
    if (pages.generation != Catalogue::Generation()) {
        pages.bySite.clear();
        pages.generation = Catalogue::Generation();
    }
    return pages;
}

void noteLinkedPage(const QString& siteName, const QString& originalFileName) {
    linkedPages().bySite[hostKey(siteName)].insert(originalFileName);
}

bool mayHaveRows(const QString& siteName, const QString& originalFileName) {
    const LinkedPages& pages = linkedPages();
    const auto site = pages.bySite.constFind(hostKey(siteName));
    return site != pages.bySite.constEnd() && site->contains(originalFileName);
}

// The texts as a JSON array, for json_each: one bound value carries them all.
QString jsonArray(const QStringList& texts, qsizetype from, qsizetype to) {
    QString json;
    json.reserve((to - from) * 16 + 2);
    json += u'[';
    for (qsizetype i = from; i < to; ++i) {
        if (i > from) {
            json += u',';
        }
        json += u'"';
        for (const QChar c : texts.at(i)) {
            if (c == u'"' || c == u'\\') {
                json += u'\\';
                json += c;
            } else if (c.unicode() < 0x20 || c.isSurrogate()) {
                json += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                json += c;
            }
        }
        json += u'"';
    }
    json += u']';
    return json;
}

} // namespace

namespace WebWorkTables {

bool PagesHasRow(const QString& hostName, const QString& url) {
    const auto host = pagesByHost().constFind(hostKey(hostName));
    return host != pagesByHost().constEnd() && host->contains(url);
}

bool AddPagesRow(const QString& hostName, const QString& url) {
    pagesByHost()[hostKey(hostName)].insert(url);
    return true;
}

void DeletePagesRows(const QString& hostName) {
    pagesByHost().remove(hostKey(hostName));
}

int PagesRowCount() {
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
    if (!mayHaveRows(siteName, originalFileName)) {
        return false;
    }
    // Found through the index on all three columns: a link such as "/" has
    // a row on every page, and a page may have hundreds of thousands.
    return rowExists(QStringLiteral("SELECT 1 FROM UnresolvedLinks WHERE HostName = ? AND "
                                    "OriginalFileName = ? AND OriginalLink = ? LIMIT 1"),
                     {siteName, originalFileName, originalLink});
}

bool AddUnresolvedLink(const QString& siteName, const QString& originalFileName,
                       const QString& originalLink, const QString& resolvedFileName) {
    const QVariant resolved = resolvedFileName.isNull() ? QVariant() : QVariant(resolvedFileName);
    noteLinkedPage(siteName, originalFileName);
    return Catalogue::ExecWrite(QStringLiteral("INSERT INTO UnresolvedLinks (HostName, "
                                               "OriginalFileName, OriginalLink, "
                                               "ResolvedFileName) VALUES (?, ?, ?, ?)"),
                                {siteName, originalFileName, originalLink, resolved});
}

bool AddUnresolvedLinks(const QString& siteName, const QString& originalFileName,
                        const QStringList& originalLinks) {
    // A statement per row would cost more than the rest of the page's work;
    // for the few rows most pages have, reading them out of a list costs more.
    constexpr qsizetype kFewRows = 8;
    bool written = true;
    if (originalLinks.size() <= kFewRows) {
        for (const QString& link : originalLinks) {
            written =
                AddUnresolvedLink(siteName, originalFileName, link, QStringLiteral("")) && written;
        }
        return written;
    }
    noteLinkedPage(siteName, originalFileName);
    constexpr qsizetype kChunk = 10000;
    for (qsizetype from = 0; from < originalLinks.size(); from += kChunk) {
        const qsizetype to = qMin(originalLinks.size(), from + kChunk);
        if (Catalogue::ExecWrite(
                QStringLiteral("INSERT INTO UnresolvedLinks (HostName, OriginalFileName, "
                               "OriginalLink, ResolvedFileName) SELECT ?, ?, value, '' FROM "
                               "json_each(?) ORDER BY key"),
                {siteName, originalFileName, jsonArray(originalLinks, from, to)})) {
            continue;
        }
        // Without JSON support in the database, one statement per row.
        for (qsizetype i = from; i < to; ++i) {
            written = AddUnresolvedLink(siteName, originalFileName, originalLinks.at(i),
                                        QStringLiteral("")) &&
                      written;
        }
    }
    return written;
}

bool AddUnresolvedLinkOnce(const QString& siteName, const QString& originalFileName,
                           const QString& originalLink) {
    if (UnresolvedLinkExists(siteName, originalFileName, originalLink)) {
        return true;
    }
    return AddUnresolvedLink(siteName, originalFileName, originalLink, QStringLiteral(""));
}

QSet<QString> UnresolvedLinksOfPage(const QString& siteName, const QString& originalFileName) {
    if (!mayHaveRows(siteName, originalFileName)) {
        return {};
    }
    // Asked for every page with a folder link: read on the SQLite connection itself.
    QStringList texts;
    Catalogue::SelectTexts(QStringLiteral("SELECT OriginalLink FROM UnresolvedLinks WHERE "
                                          "HostName = ? AND OriginalFileName = ?"),
                           {siteName, originalFileName}, &texts);
    return QSet<QString>(texts.cbegin(), texts.cend());
}

void DeleteUnresolvedLinks(const QString& siteName) {
    QSqlQuery query;
    if (Catalogue::Exec(query, QStringLiteral("DELETE FROM UnresolvedLinks WHERE HostName = ?"),
                        {siteName})) {
        linkedPages().bySite.remove(hostKey(siteName));
    }
}

} // namespace WebWorkTables
