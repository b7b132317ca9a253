#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The directory links of the website being retrieved whose local file is
// learnt later, kept in memory for as long as their site is retrieved: rows
// of (HostName, OriginalFileName, OriginalLink, ResolvedFileName) in the
// order they were added. The site label (HostName) is compared without
// regard to ASCII letter case, the other values exactly. The rows belong to
// the open catalogue: a catalogue opened or closed since finds none.
namespace UnresolvedLinkStore {

// The key a site label or host name is kept under: A-Z in lower case and nothing else, as the
// catalogue's NOCASE comparison folded them. A text already in lower case (as a rule) is
// shared, not copied.
QString LabelKey(const QString& siteName);

struct Row {
    QString hostName;
    QString originalFileName;
    QString originalLink;
    // Null when the row was added without one, unlike an empty text.
    QString resolvedFileName;
};

// Whether the page of the site label has a row with that link.
bool Exists(const QString& siteName, const QString& originalFileName,
            const QString& originalLink);
void Add(const QString& siteName, const QString& originalFileName, const QString& originalLink,
         const QString& resolvedFileName);
// One row per link, in order, each with an empty ResolvedFileName.
void AddAll(const QString& siteName, const QString& originalFileName,
            const QStringList& originalLinks);
// The links of the page's rows.
QSet<QString> LinksOfPage(const QString& siteName, const QString& originalFileName);
// The pages of the site label that have rows, in the order of their first.
QStringList PagesOf(const QString& siteName);

// The ResolvedFileName of the first row with the link (a null one read as
// empty); nullopt when the link has no row.
std::optional<QString> FirstResolved(const QString& siteName, const QString& originalLink);
// Gives the first row with the link that ResolvedFileName; false when the
// link has no row.
bool ResolveFirst(const QString& siteName, const QString& originalLink,
                  const QString& resolvedFileName);
// The ResolvedFileName of the last row with the link that has a non-empty
// one; empty when none has.
QString LastResolved(const QString& siteName, const QString& originalLink);
// Every non-empty ResolvedFileName of the site label, in the order of the rows.
QStringList ResolvedNames(const QString& siteName);

// Every row of the site label, in order.
QList<Row> Rows(const QString& siteName);
// Every row of every site label, each label's in order.
QList<Row> AllRows();
// The rows of every site label.
qsizetype RowCount();

// Every row of the site label, its memory freed.
void DeleteSite(const QString& siteName);
// Every row of every site label.
void Clear();

} // namespace UnresolvedLinkStore
