#include "DirectoryLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "Catalogue.h"
#include "ErrorReport.h"
#include "PathGuard.h"
#include "ReplacingFile.h"
#include "WebPrepFiles.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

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

// The folder's saved page for a link value read from pageFolder, as the
// value's replacement; "" when the value leads to no such folder.
QString folderPageLink(const QString& value, const QString& pageFolder,
                       const DirectoryLinks::FolderPages& folderPages) {
    if (value.isEmpty() || value.startsWith(u'#') || IsAbsoluteLink(value)) {
        return {};
    }
    const qsizetype hash = value.indexOf(u'#');
    const QString path = hash < 0 ? value : value.left(hash);
    if (path.isEmpty() || path.contains(u'?') || path.startsWith(u'/')) {
        return {};
    }
    const QString target = QDir::cleanPath(pageFolder + u'/' + DecodeSitePath(path));
    const auto page = folderPages.constFind(target);
    if (page == folderPages.constEnd()) {
        return {};
    }
    QString link = path;
    if (!link.endsWith(u'/')) {
        link += u'/';
    }
    return link + EncodeLocalLink(QFileInfo(*page).fileName()) +
           (hash < 0 ? QString() : value.mid(hash));
}

QStringList recordedPages(const QString& siteName) {
    QStringList names;
    QSqlQuery query;
    if (!Catalogue::Exec(query,
                         QStringLiteral("SELECT OriginalFileName FROM UnresolvedLinks WHERE "
                                        "HostName = ? GROUP BY OriginalFileName "
                                        "ORDER BY MIN(rowid)"),
                         {siteName})) {
        return names;
    }
    while (query.next()) {
        names.append(query.value(0).toString());
    }
    return names;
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
    if (query.numRowsAffected() == 0) {
        WebWorkTables::AddUnresolvedLink(siteName, pagePath, pagePath, localFile);
    }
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

FolderPages StoredFolderPages(const QString& siteFolder, const QString& siteName) {
    FolderPages pages;
    QSqlQuery query;
    if (!Catalogue::Exec(query,
                         QStringLiteral("SELECT ResolvedFileName FROM UnresolvedLinks WHERE "
                                        "HostName = ? AND ResolvedFileName <> '' ORDER BY rowid"),
                         {siteName})) {
        return pages;
    }
    while (query.next()) {
        const QString file = QDir::cleanPath(query.value(0).toString());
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

int PointFolderLinks(QString& text, const QString& pageFolder, const FolderPages& folderPages) {
    if (folderPages.isEmpty()) {
        return 0;
    }
    const QString folder = QDir::cleanPath(pageFolder);
    const qsizetype size = text.size();
    QString result;
    qsizetype copied = 0;
    int changed = 0;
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
        const QString replacement =
            folderPageLink(text.mid(start, end - start), folder, folderPages);
        if (!replacement.isEmpty()) {
            result += QStringView(text).mid(copied, start - copied);
            result += replacement;
            copied = end;
            ++changed;
        }
        // The next attribute begins after this value.
        equals = qMax(equals, end - 1);
    }
    if (changed > 0) {
        result += QStringView(text).mid(copied);
        text = result;
    }
    return changed;
}

void ResolveLinks(const QString& siteFolder, const QString& siteName,
                  const std::function<void(int)>& progress) {
    const FolderPages folderPages = StoredFolderPages(siteFolder, siteName);
    const QString root = QDir::cleanPath(siteFolder);
    const QStringList names = recordedPages(siteName);
    const qsizetype count = names.size();
    for (qsizetype j = 1; j <= count; ++j) {
        if (progress) {
            progress(int(j * 100 / count));
        }
        const QString& name = names.at(j - 1);
        if (name.isEmpty() || folderPages.isEmpty()) {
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
        if (file.isEmpty() || !FileExists(file)) {
            continue;
        }
        QString text;
        if (!readLatin1(file, text)) {
            ReportError(QStringLiteral("A saved page could not be read: ") + file);
            continue;
        }
        // A page none of whose links changed is left as it is on disk.
        if (PointFolderLinks(text, QFileInfo(file).path(), folderPages) > 0 &&
            !writeLatin1(file, text)) {
            ReportError(QStringLiteral("A saved page could not be rewritten: ") + file);
        }
    }
    if (progress) {
        progress(0);
    }
}

} // namespace DirectoryLinks
