// Directory links over a temporary mirror: whatever the rows of
// UnresolvedLinks and the saved page say, resolving them writes only files
// strictly inside the website's mirror folder (by the containment helper and
// by an independent comparison) and leaves every other file alone; and every
// folder page or moved file a link may be pointed at lies inside it as well.
// The input: a page's site path, a directory link, the local file its page
// was saved to (below the mirror folder unless it begins with "/"), each on
// its own line, then the page's text.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>

#include "AppFolder.h"
#include "DirectoryLinks.h"
#include "FuzzSupport.h"
#include "PathGuard.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"

using namespace WebPrepModule;

namespace {

const QString kSite = QStringLiteral("example");

// Every file of the data folder but the catalogue, with its content.
QHash<QString, QByteArray> snapshot() {
    QHash<QString, QByteArray> files;
    QDirIterator it(AppFolder(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("Wendrin.db"))) {
            continue;
        }
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return files;
}

void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Start(true);
    const QString mirror = SiteMirrorFolder(kSite);
    QDir(mirror).removeRecursively();
    // A neighbour that shares the mirror's name as a prefix, and a file
    // beside the mirror folders.
    write(SiteMirrorFolder(kSite + QStringLiteral("2")) + QStringLiteral("/index.html"),
          "<a href=\"docs/\">");
    write(AppFolder() + QStringLiteral("/WebPages/outside.html"), "<a href=\"docs/\">");

    QString pagePath;
    QString link;
    QString resolved;
    QString rest;
    FuzzSupport::SplitFirstLine(FuzzSupport::Latin1(data, size), pagePath, rest);
    FuzzSupport::SplitFirstLine(QString(rest), link, rest);
    FuzzSupport::SplitFirstLine(QString(rest), resolved, rest);
    if (!resolved.isEmpty() && !resolved.startsWith(QLatin1Char('/'))) {
        resolved = mirror + QLatin1Char('/') + resolved;
    }
    bool ok = false;
    const QString pageFile = SiteMirrorPath(kSite, pagePath, &ok);
    if (ok && !pagePath.endsWith(QLatin1Char('/'))) {
        write(pageFile, rest.toLatin1());
    }
    if (resolved.startsWith(mirror + QLatin1Char('/'))) {
        write(resolved, rest.toLatin1());
    }
    WebWorkTables::AddUnresolvedLink(kSite, pagePath, link);
    DirectoryLinks::RecordResolvedFileName(kSite, link, resolved);

    // The link was answered with the page, and the page's path, spelt
    // otherwise, with the link: links to the old names may be pointed at what
    // is stored for the new. Of the saved pages handed over, those outside
    // the mirror must stay as they are.
    const DirectoryLinks::Redirects redirects{{link, pagePath},
                                              {pagePath + QStringLiteral("x"), link}};
    const QStringList saved{
        pageFile, resolved, AppFolder() + QStringLiteral("/WebPages/outside.html"),
        SiteMirrorFolder(kSite + QStringLiteral("2")) + QStringLiteral("/index.html")};

    const QHash<QString, QByteArray> before = snapshot();
    DirectoryLinks::ResolveLinks(mirror, kSite, {}, redirects, saved);
    const QHash<QString, QByteArray> after = snapshot();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) == it.value() && before.contains(it.key())) {
            continue;
        }
        FUZZ_CHECK(PathGuard::IsInside(mirror, it.key()), it.key());
        FUZZ_CHECK(FuzzSupport::LexicallyInside(mirror, it.key()), it.key());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        FUZZ_CHECK(after.contains(it.key()), it.key());
    }

    // The folder pages that links are pointed at lie inside the mirror too.
    const DirectoryLinks::FolderPages folders = DirectoryLinks::StoredFolderPages(mirror, kSite);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        FUZZ_CHECK(PathGuard::IsInside(mirror, it.value()), it.value());
        FUZZ_CHECK(FuzzSupport::LexicallyInside(mirror, it.value()), it.value());
    }
    // And so do the files that links to moved names are pointed at.
    const DirectoryLinks::MovedFiles moved =
        DirectoryLinks::StoredMovedFiles(mirror, redirects, folders);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        FUZZ_CHECK(PathGuard::IsInside(mirror, it.value()), it.value());
        FUZZ_CHECK(FuzzSupport::LexicallyInside(mirror, it.value()), it.value());
    }
    QString text = rest;
    DirectoryLinks::PointFolderLinks(text, QFileInfo(pageFile).path(), folders, moved);
    WebWorkTables::DeleteUnresolvedLinks(kSite);
    return 0;
}
