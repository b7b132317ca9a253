#include "DirectoryLinks.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "Catalogue.h"
#include "ErrorReport.h"
#include "PathGuard.h"
#include "WebPrepFiles.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"

using namespace WebPrepModule;

namespace {

// Whether the text at `at` begins a link value: right after a quote or "=",
// or after a run of "../" that itself begins right after one of them.
bool standsAsValue(const QString& text, qsizetype at) {
    static const QString up = QStringLiteral("../");
    qsizetype start = at;
    while (start >= up.size() && QStringView(text).mid(start - up.size(), up.size()) == up) {
        start -= up.size();
    }
    if (start == 0) {
        return false;
    }
    const QChar before = text.at(start - 1);
    return before == u'"' || before == u'\'' || before == u'=';
}

// The path of a file below the folder, beginning with "/"; "" when the file
// does not lie strictly inside it.
QString pathBelow(const QString& folder, const QString& file) {
    if (!PathGuard::IsInside(folder, file)) {
        return {};
    }
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    return QDir::cleanPath(QDir(folder).absoluteFilePath(file)).mid(root.size());
}

QStringList recordedPages() {
    QStringList names;
    QSqlQuery query;
    if (!Catalogue::Exec(query, QStringLiteral("SELECT OriginalFileName FROM UnresolvedLinks "
                                               "GROUP BY OriginalFileName ORDER BY MIN(rowid)"))) {
        return names;
    }
    while (query.next()) {
        names.append(query.value(0).toString());
    }
    return names;
}

QStringList linksOfPage(const QString& siteName, const QString& pageName) {
    QStringList links;
    QSqlQuery query;
    if (!Catalogue::Exec(
            query,
            QStringLiteral("SELECT OriginalLink FROM UnresolvedLinks WHERE HostName = ? "
                           "AND OriginalFileName = ? ORDER BY rowid"),
            {siteName, pageName})) {
        return links;
    }
    while (query.next()) {
        // A null link counts as empty.
        links.append(query.value(0).toString());
    }
    return links;
}

bool readLatin1(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text = QString::fromLatin1(file.readAll());
    return true;
}

bool writeLatin1(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.toLatin1());
    return file.commit();
}

} // namespace

namespace DirectoryLinks {

void RecordResolvedFileName(const QString& siteName, const QString& pagePath,
                            const QString& localFile) {
    QSqlQuery query;
    Catalogue::Exec(query,
                    QStringLiteral("UPDATE UnresolvedLinks SET ResolvedFileName = ? WHERE rowid = "
                                   "(SELECT rowid FROM UnresolvedLinks WHERE HostName = ? AND "
                                   "OriginalLink = ? ORDER BY rowid LIMIT 1)"),
                    {localFile, siteName, pagePath});
}

std::optional<QString> GetResolvedFileName(const QString& siteName, const QString& linkPath) {
    QSqlQuery query;
    if (!Catalogue::Exec(query,
                         QStringLiteral("SELECT ResolvedFileName FROM UnresolvedLinks WHERE "
                                        "HostName = ? AND OriginalLink = ? ORDER BY rowid LIMIT 1"),
                         {siteName, linkPath}) ||
        !query.next()) {
        return std::nullopt;
    }
    return query.value(0).toString();
}

int ReplaceDirectoryLink(QString& text, const QString& link,
                         const std::function<QString()>& resolve) {
    if (link.isEmpty()) {
        return 0;
    }
    int replaced = 0;
    bool asked = false;
    QString replacement;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(link, from, Qt::CaseSensitive);
        if (at < 0) {
            break;
        }
        const qsizetype after = at + link.size();
        const bool counts = after < text.size() &&
                            (text.at(after) == u'"' || text.at(after) == u' ') &&
                            standsAsValue(text, at);
        if (!counts) {
            from = at + 1;
            continue;
        }
        if (!asked) {
            replacement = resolve ? resolve() : QString();
            asked = true;
        }
        if (replacement.isEmpty()) {
            from = after;
            continue;
        }
        text.replace(at, link.size(), replacement);
        from = at + replacement.size();
        ++replaced;
    }
    return replaced;
}

void ResolveLinks(const QString& siteFolder, const QString& siteName,
                  const std::function<void(int)>& progress) {
    // The local path below siteFolder of each directory's saved page, by the
    // directory's site path ("" when it has none, or none inside siteFolder).
    QHash<QString, QString> resolvedPaths;
    const auto pathOfDirectory = [&](const QString& linkPath) -> QString {
        const auto known = resolvedPaths.constFind(linkPath);
        if (known != resolvedPaths.constEnd()) {
            return *known;
        }
        QString path;
        const std::optional<QString> resolved = GetResolvedFileName(siteName, linkPath);
        if (resolved && !resolved->isEmpty()) {
            path = pathBelow(siteFolder, *resolved);
            if (path.isEmpty()) {
                ReportError(QStringLiteral("A directory page outside the website's folder was "
                                           "not linked: ") +
                            *resolved);
            }
        }
        resolvedPaths.insert(linkPath, path);
        return path;
    };

    const QStringList names = recordedPages();
    const qsizetype count = names.size();
    for (qsizetype j = 1; j <= count; ++j) {
        if (progress) {
            progress(int(j * 100 / count));
        }
        const QString& name = names.at(j - 1);
        if (name.isEmpty()) {
            continue;
        }
        QString relative = name;
        if (name.endsWith(u'/')) {
            relative = LookupResolvedLink(name, siteName);
            if (relative.isEmpty()) {
                continue;
            }
            if (!relative.startsWith(u'/')) {
                relative.prepend(u'/');
            }
        }
        bool inside = false;
        const QString file = PathGuard::ResolveInside(siteFolder, relative, &inside);
        if (!inside || !FileExists(file)) {
            continue;
        }
        const QStringList links = linksOfPage(siteName, name);
        if (links.isEmpty()) {
            continue;
        }
        QString text;
        if (!readLatin1(file, text)) {
            ReportError(QStringLiteral("A saved page could not be read: ") + file);
            continue;
        }
        int replaced = 0;
        for (const QString& originalLink : links) {
            const QString link = originalLink.mid(1);
            if (link.isEmpty()) {
                continue;
            }
            replaced += ReplaceDirectoryLink(text, link, [&]() -> QString {
                QString path = pathOfDirectory(u'/' + link);
                if (path.isEmpty()) {
                    return path;
                }
                if (!link.startsWith(u'/')) {
                    path.remove(0, 1);
                }
                return path;
            });
        }
        // A page none of whose links changed is left as it is on disk.
        if (replaced > 0 && !writeLatin1(file, text)) {
            ReportError(QStringLiteral("A saved page could not be rewritten: ") + file);
        }
    }
    if (progress) {
        progress(0);
    }
}

} // namespace DirectoryLinks
