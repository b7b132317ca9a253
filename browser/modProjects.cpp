/*
 * Deletes items chosen in the projects window, or a whole project or newsgroup, from both the
 * catalogue database and the disk. DeleteSelection works out whether the tree or the list has the
 * focus, and TreeDeletion or ListDeletion then picks the action from the current project's folder
 * type and asks first. The deletions share one order: read the file names from the rows, delete
 * the rows in one transaction through WriteTogether, then remove files. Reversing this would lose
 * the names or leave rows pointing at missing files. The current project and the window's list are
 * shared state, so most actions depend on what is selected when they start.
 */
#include "modProjects.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QSqlQuery>
#include <QTreeWidget>

#include "AppFolder.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "NetProject.h"
#include "PathGuard.h"
#include "WebPrepUrl.h"
#include "frmProjects.h"

namespace modProjects {
namespace {

// The path is normalised so that it can be compared with other cleaned paths and handed to
// PathGuard without doubled slashes or dot segments.
QString folderIn(const QString& name) {
    return QDir::cleanPath(AppFolder() + QLatin1Char('/') + name);
}

// The second button, No, is the default, so pressing Enter by reflex deletes nothing. Any answer
// other than Yes counts as a refusal.
bool Ask(const QString& question) {
    return Dialogs::MsgBox(question, Dialogs::vbYesNo | Dialogs::vbQuestion |
                                         Dialogs::vbDefaultButton2) == Dialogs::vbYes;
}

QString Quoted(const QString& text) {
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

// Deletes one file named by the catalogue. A name that is not strictly
// inside its folder, or that names a folder, is left alone and reported; a
// file that is gone already is passed over.
void DeleteCatalogueFile(const QString& folder, const QString& path) {
    // Callers pass on both file columns of a row unfiltered, so a blank name is an ordinary case
    // (an article without an attachment, say) and is passed over without a report.
    if (path.trimmed().isEmpty()) {
        return;
    }
    // An empty folder means that the caller could not tell where the file belongs. It is refused
    // like a path outside the folder, and the message then says "its folder" in place of a path.
    if (folder.isEmpty() || !PathGuard::IsInside(folder, path)) {
        ReportError(QStringLiteral("%1 does not lie inside %2 and was not deleted.")
                        .arg(path, folder.isEmpty() ? QStringLiteral("its folder") : folder));
        return;
    }
    const QFileInfo info(path);
    // isDir follows symbolic links, so a link to a folder would also look like a folder here. The
    // second test lets such a link through, and only the link itself is removed below, not the
    // folder it points to.
    if (info.isDir() && !info.isSymLink()) {
        ReportError(QStringLiteral("%1 is a folder and was not deleted.").arg(path));
        return;
    }
    // exists is false for a link whose target is gone, so isSymLink is needed to remove dangling
    // links too.
    if (info.exists() || info.isSymLink()) {
        QFile::remove(path);
    }
}

// Runs each statement with its values in one transaction; false (and
// nothing written) when any of them fails.
bool WriteTogether(const QList<QPair<QString, QVariantList>>& statements) {
    Catalogue::Transaction transaction;
    QSqlQuery q = Catalogue::Query();
    for (const auto& [sql, values] : statements) {
        if (!Catalogue::Exec(q, sql, values)) {
            transaction.rollback();
            return false;
        }
    }
    // Assigning an empty query drops the last statement before the commit, so that none is still
    // open on the connection when the transaction ends.
    q = QSqlQuery();
    return transaction.commit();
}

// Collects the first column of each row as text. A failed statement gives an empty list, just as a
// statement without rows does, so callers cannot tell the two apart.
QStringList TextColumn(const QString& sql, const QVariantList& values) {
    QStringList texts;
    QSqlQuery q = Catalogue::Query();
    if (Catalogue::Exec(q, sql, values)) {
        while (q.next()) {
            texts << CatalogueValue::Text(q.value(0));
        }
    }
    return texts;
}

// Looks for the path in the rows of every project and website, with no filter on either. It is
// meaningful only after the caller's own rows are deleted; asked earlier, it would find those rows
// and keep each file.
bool StillCatalogued(const QString& path) {
    QSqlQuery q = Catalogue::Query();
    return Catalogue::Exec(q,
                           QStringLiteral("SELECT 1 FROM RetrievedWebFiles WHERE FullPathname = ? "
                                          "LIMIT 1"),
                           {path}) &&
           q.next();
}

// The folder a website's files lie in: its site folder, or WebPages itself
// for a website whose address gives no site label.
QString FilesFolderOf(const QString& webSite) {
    return QDir::cleanPath(WebPrepModule::SiteMirrorFolder(
        WebPrepModule::GetSiteName(WebPrepModule::GetHostName(webSite))));
}

// What is needed to clean up a website's files once its row may be gone: the id to tell it from
// other websites, and the address from which its folder is derived.
struct Website {
    qint32 id = 0;
    QString address;
};

// Both ids must match. A failed statement and a missing row both give nullopt, and callers then
// have no address and so no folder to delete from.
std::optional<Website> WebsiteRow(qint32 ProjectID, qint32 WebsiteID) {
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT WebSite FROM Websites WHERE ProjectID = ? AND "
                                        "WebSiteID = ?"),
                         {ProjectID, WebsiteID}) ||
        !q.next()) {
        return std::nullopt;
    }
    return Website{WebsiteID, CatalogueValue::Text(q.value(0))};
}

// After a website's rows are gone: its folder goes whole when the folder is
// its own (a site label, and no website left that maps to the folder);
// otherwise only its files that nothing else catalogues any more.
// Removes folder, and then each folder above it up to top (top itself
// stays), while it is empty.
void RemoveEmptyFolders(const QString& top, QString folder) {
    // Both paths are cleaned so that the plain string comparison in the loop recognises top. With
    // top at WebPages and folder at WebPages/site/img, an empty img goes first, then site if that
    // left it empty, and the climb ends at WebPages.
    const QString root = QDir::cleanPath(top);
    folder = QDir::cleanPath(folder);
    while (folder != root && PathGuard::IsInside(root, folder)) {
        // The climb stops at the first folder that is missing, is a link, holds anything (hidden
        // and system entries count) or cannot be removed. The folders above are then not looked
        // at.
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink() ||
            !QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot) ||
            !QDir().rmdir(folder)) {
            break;
        }
        folder = info.path();
    }
}

// The folders between each deleted file and top that the deletion left empty.
void RemoveEmptiedFolders(const QString& top, const QStringList& deleted) {
    // Several files may share a folder. The first path removes it and climbs on; for the later
    // ones the folder is missing and the climb stops at once.
    for (const QString& path : deleted) {
        RemoveEmptyFolders(top, QFileInfo(QDir::cleanPath(path)).path());
    }
}

// The run's work folder of a website (WebPages/.incoming/<label>) and the
// work folders' folder, when nothing is left in them.
void RemoveEmptyWorkFolder(const QString& siteFolder) {
    if (siteFolder.isEmpty()) {
        return;
    }
    // WebPages is passed as top, so .incoming itself also goes when this was its last work folder,
    // while WebPages stays. The last part of the site folder serves as the label: a site folder
    // ending in /abc leads to WebPages/.incoming/abc.
    const QString webPages = folderIn(QStringLiteral("WebPages"));
    const QString work =
        webPages + QStringLiteral("/.incoming/") + QFileInfo(siteFolder).fileName();
    RemoveEmptyFolders(webPages, work);
}

// Needs the website's catalogue rows to be deleted already, with their paths read beforehand into
// catalogued. Either the whole site folder goes, or just those of the listed files that no
// remaining row names. The ids in removedSites are left out when looking for other users of the
// folder.
void RemoveSiteFiles(const Website& site, const QSet<qint32>& removedSites,
                     const QStringList& catalogued) {
    const QString folder = SiteFolderOf(site.address);
    RemoveEmptyWorkFolder(folder);
    // Shared means that the folder must not be removed whole. A website without a site label has
    // no folder of its own, so it starts out as shared and goes file by file.
    bool shared = folder.isEmpty();
    if (!shared) {
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(q, QStringLiteral("SELECT WebSiteID, WebSite FROM Websites"))) {
            while (q.next() && !shared) {
                // Addresses are compared by the folder they lead to, not as text, because two
                // different addresses can give the same site label. The loop ends at the first
                // website outside removedSites that uses the folder.
                shared = !removedSites.contains(q.value(0).toInt()) &&
                         SiteFolderOf(CatalogueValue::Text(q.value(1))) == folder;
            }
        } else {
            // When the websites cannot be read, another user of the folder cannot be ruled out, so
            // the narrower, file by file deletion is chosen.
            shared = true;
        }
    }
    // removeRecursively takes everything below the folder, catalogued or not, so the folder must
    // first prove to lie inside WebPages. If it does not, the code falls through to the single
    // files, each of which is checked again.
    if (!shared && PathGuard::IsInside(folderIn(QStringLiteral("WebPages")), folder)) {
        QDir(folder).removeRecursively();
        return;
    }
    QStringList deleted;
    for (const QString& path : catalogued) {
        if (!StillCatalogued(path)) {
            DeleteCatalogueFile(FilesFolderOf(site.address), path);
            // The path is noted even if the deletion was refused or the file was already gone.
            // That does no harm, since the later step removes only folders that are empty.
            deleted << path;
        }
    }
    // The site's folder stays (another website keeps its pages there); its
    // subfolders that the deletion emptied go.
    RemoveEmptiedFolders(FilesFolderOf(site.address), deleted);
}

frmProjects* Window() {
    return frmProjects::Loaded();
}

// The projects window is the active window and its tree (true) or its list
// (false) has the focus; nullopt otherwise.
std::optional<bool> FocusOnTree(frmProjects* window) {
    if (!window || !window->isVisible() || !window->isActiveWindow()) {
        return std::nullopt;
    }
    // isActiveWindow speaks for the whole top-level window, so it is also true while another MDI
    // child is in front. The sub-window must therefore be the area's active one as well.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        if (!sub->mdiArea() || sub->mdiArea()->activeSubWindow() != sub) {
            return std::nullopt;
        }
    }
    // The focus must be on the tree or list widget itself. While an editor inside one of them has
    // the focus, the result is nullopt and a Delete key press removes nothing.
    QWidget* focus = QApplication::focusWidget();
    if (focus == window->IDT_Projects) {
        return true;
    }
    if (focus == window->IDLV_FilesView) {
        return false;
    }
    return std::nullopt;
}

void EmptyList(frmProjects* window) {
    // Items are numbered from 1 and the rest move up after a removal, so taking the first one
    // repeatedly empties the list. The loop ends only because each RemoveItem lowers Count.
    while (window->Count() > 0) {
        window->RemoveItem(window->ItemKey(1));
    }
    window->IDLV_FilesView->viewport()->update();
}

// Gives the keys rather than the positions, because callers remove items as they go and each
// removal shifts the positions after it.
QStringList SelectedKeys(frmProjects* window) {
    QStringList keys;
    for (int i = 1; i <= window->Count(); ++i) {
        if (QTreeWidgetItem* item = window->ListItem(window->ItemKey(i));
            item && item->isSelected()) {
            keys << window->ItemKey(i);
        }
    }
    return keys;
}

void DeleteWebsiteFiles(frmProjects* window, const NetProject& s) {
    EmptyList(window);
    // The paths must be read before the transaction below deletes the rows that hold them.
    const QStringList catalogued = TextColumn(
        QStringLiteral("SELECT FullPathname FROM RetrievedWebFiles WHERE ProjectID = ? AND "
                       "SourceType = ? AND SourceID = ? ORDER BY rowid"),
        {s.ProjectID, s.SourceType, s.SourceID});
    const std::optional<Website> site = WebsiteRow(s.ProjectID, s.SourceID);
    // The rows and the cleared stamp go together, then the files.
    const bool written = WriteTogether(
        {{QStringLiteral("DELETE FROM RetrievedWebFiles WHERE ProjectID = ? AND SourceType = ? "
                         "AND SourceID = ?"),
          {s.ProjectID, s.SourceType, s.SourceID}},
         {QStringLiteral("UPDATE Websites SET LastupdatedDate = NULL, LastupdatedTime = NULL "
                         "WHERE ProjectID = ? AND WebSiteID = ?"),
          {s.ProjectID, s.SourceID}}});
    // The website stays in the catalogue, only its files go. Its own id is passed as removed,
    // since its remaining Websites row would otherwise make the folder look shared and prevent its
    // removal as a whole.
    if (written && site) {
        RemoveSiteFiles(*site, {site->id}, catalogued);
    }
    window->TotalFiles();
    window->RequestRebuild();
}

void DeleteQueryResults(qint32 ProjectID, qint32 QueryID) {
    QStringList files;
    QSqlQuery q = Catalogue::Query();
    if (Catalogue::Exec(q,
                        QStringLiteral("SELECT FileName, SummaryFileName FROM "
                                       "SearchEngineResults WHERE ProjectID = ? AND QueryID = ? "
                                       "ORDER BY SearchEnginesFound"),
                        {ProjectID, QueryID})) {
        while (q.next()) {
            files << CatalogueValue::Text(q.value(0)) << CatalogueValue::Text(q.value(1));
        }
    }
    // Releases the finished query before the transaction starts.
    q = QSqlQuery();
    // Each row adds two entries, even if blank, so an empty list means that no row was read.
    // Nothing is deleted in that case, not even from SearchEnginesFound.
    if (files.isEmpty()) {
        return;
    }
    if (!WriteTogether(
            {{QStringLiteral("DELETE FROM SearchEnginesFound WHERE QueryID = ?"), {QueryID}},
             {QStringLiteral("DELETE FROM SearchEngineResults WHERE ProjectID = ? AND "
                             "QueryID = ?"),
              {ProjectID, QueryID}}})) {
        return;
    }
    const QString folder = folderIn(QStringLiteral("SearchResults"));
    for (const QString& file : files) {
        DeleteCatalogueFile(folder, file);
    }
}

void SelectAll(frmProjects* window) {
    window->IDLV_FilesView->selectAll();
}

void TreeDeletion(frmProjects* window) {
    QTreeWidgetItem* node = window->IDT_Projects->currentItem();
    // The tree's first node stands above the deletable items, so the command does nothing on it.
    if (!node || window->Nodes().isEmpty() || node == window->Nodes().first()) {
        return;
    }
    const NetProject& s = CurrentProject();
    switch (s.FolderType) {
    case FolderWebsite:
        // A negative id means that the current project does not name a complete website source, so
        // no rows could be matched safely to it.
        if (s.ProjectID < 0 || s.SourceType < 0 || s.SourceID < 0) {
            return;
        }
        if (Ask(QStringLiteral("Delete all files for website ") + Quoted(node->text(0)) +
                QStringLiteral("?"))) {
            DeleteWebsiteFiles(window, s);
        }
        break;
    case FolderNewsgroup:
        if (Ask(QStringLiteral("Delete all articles for the newsgroup ") + Quoted(node->text(0)) +
                QStringLiteral("?"))) {
            EmptyList(window);
            window->TotalFiles();
            // Lets the emptied list and the new total appear on screen before the deletion, which
            // blocks the window until it is done.
            QCoreApplication::processEvents();
            window->IDLV_FilesView->viewport()->repaint();
            DeleteNewsgroupArticles(s.ProjectID, s.NewsServerID, s.SourceID);
        }
        break;
    case FolderSearchQuery:
        if (Ask(QStringLiteral("Delete all files for Web Search ") + Quoted(node->text(0)) +
                QStringLiteral("?"))) {
            DeleteQueryResults(s.ProjectID, s.SourceID);
        }
        break;
    case FolderFileCategory:
        if (Ask(WebFilesWarning())) {
            // The deletion works on the list's selection, so selecting everything first makes it
            // cover exactly the files the list shows for this category.
            SelectAll(window);
            DeleteSelectedWebFiles();
            window->TotalFiles();
            window->RequestRebuild();
        }
        break;
    case FolderProject:
        // A project node itself has -1 for both source fields. Any other value means that the
        // current project describes something below it, and deleting the whole project would then
        // go too far.
        if (s.ProjectID < 0 || s.SourceType != -1 || s.SourceID != -1) {
            return;
        }
        if (Ask(QStringLiteral("Delete entire project ") + Quoted(node->text(0)) +
                QStringLiteral("?"))) {
            DeleteProject(s.ProjectID);
            window->TotalFiles();
            window->RequestRebuild();
        }
        break;
    // This node lies below its search query, so the question shows the parent's caption. Only the
    // pages now in the list are deleted, unlike the query node, which works from the database.
    case FolderSearchView:
        if (Ask(QStringLiteral("Delete all files for Web Search ") +
                Quoted(node->parent() ? node->parent()->text(0) : QString()) +
                QStringLiteral("?"))) {
            if (window->Count() > 0) {
                SelectAll(window);
                DeleteSelectedSearchPages();
                window->TotalFiles();
            }
        }
        break;
    default:
        break;
    }
}

// The folder type selected in the tree decides what the list's items are. The query and project
// folder types are not handled here, so Delete on the list does nothing for them.
void ListDeletion(frmProjects* window) {
    switch (CurrentProject().FolderType) {
    case FolderWebsite:
    case FolderFileCategory:
        if (Ask(WebFilesWarning())) {
            DeleteSelectedWebFiles();
            window->TotalFiles();
            window->RequestRebuild();
        }
        break;
    case FolderNewsgroup:
        if (Ask(QStringLiteral("Delete selected articles?"))) {
            DeleteSelectedArticles();
            window->TotalFiles();
        }
        break;
    case FolderSearchView:
        if (Ask(QStringLiteral("Delete Selected pages?"))) {
            DeleteSelectedSearchPages();
            window->TotalFiles();
        }
        break;
    default:
        break;
    }
}

} // namespace

QString WebFilesWarning() {
    return QStringLiteral("You may continue to delete but this might cause broken links.  You "
                          "can still view the existing links but some images may not appear, or "
                          "if you are moving between pages that need a file that you have "
                          "deleted, it might not load properly.") +
           QStringLiteral("\n\n") + QStringLiteral(" Delete selected files?");
}

// The cleaned result lets RemoveSiteFiles compare folders as plain strings. The empty result must
// be checked before use, as it stands for "no folder of its own" and not for WebPages.
QString SiteFolderOf(const QString& webSite) {
    const QString label = WebPrepModule::GetSiteName(WebPrepModule::GetHostName(webSite));
    return label.isEmpty() ? QString() : QDir::cleanPath(WebPrepModule::SiteMirrorFolder(label));
}

void DeleteSelection() {
    // Each setOverrideCursor needs its restore, as Qt keeps these cursors on a stack. The early
    // returns lie inside the two deletion functions, so control still reaches the restore below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmProjects* window = Window();
    const std::optional<bool> tree = FocusOnTree(window);
    if (tree) {
        if (*tree) {
            TreeDeletion(window);
        } else {
            ListDeletion(window);
        }
    }
    QApplication::restoreOverrideCursor();
}

void DeleteSelectedWebFiles() {
    frmProjects* window = Window();
    if (!window) {
        return;
    }
    const NetProject& s = CurrentProject();
    if (s.ProjectID < 0 || s.SourceType < 0 || s.SourceID < 0) {
        window->IDLV_FilesView->viewport()->update();
        return;
    }
    // The list's keys are the full pathnames here, so they serve both as values for the DELETE
    // statements and as the files to remove afterwards.
    const QStringList paths = SelectedKeys(window);
    QList<QPair<QString, QVariantList>> statements;
    for (const QString& path : paths) {
        statements.append({QStringLiteral("DELETE FROM RetrievedWebFiles WHERE ProjectID = ? AND "
                                          "SourceType = ? AND SourceID = ? AND FullPathname = ?"),
                           {s.ProjectID, s.SourceType, s.SourceID, path}});
        window->RemoveItem(path);
    }
    window->IDLV_FilesView->viewport()->update();
    if (paths.isEmpty() || !WriteTogether(statements)) {
        return;
    }
    const std::optional<Website> site = WebsiteRow(s.ProjectID, s.SourceID);
    // Without a website row the folder is empty, and DeleteCatalogueFile then refuses and reports
    // each file instead of guessing where it belongs.
    const QString folder = site ? FilesFolderOf(site->address) : QString();
    for (const QString& path : paths) {
        // A file another website or project still lists stays for it.
        if (!StillCatalogued(path)) {
            DeleteCatalogueFile(folder, path);
        }
    }
}

void DeleteSelectedArticles() {
    frmProjects* window = Window();
    if (!window) {
        return;
    }
    QStringList keys;
    for (int i = 1; i <= window->Count(); ++i) {
        // Keeps the window responsive in a long list by handling events at each 20th item: with 45
        // items, at 20 and at 40.
        if (i % 20 == 0) {
            QCoreApplication::processEvents();
        }
        const QString key = window->ItemKey(i);
        if (QTreeWidgetItem* item = window->ListItem(key); item && item->isSelected()) {
            keys << key;
        }
    }
    QStringList files;
    QList<QPair<QString, QVariantList>> statements;
    for (const QString& key : keys) {
        bool ok = false;
        // An article's key is one leading character followed by its index, so "K42" gives 42. A
        // key whose rest is not a number leaves the list but adds no statement.
        const qint64 index = key.mid(1).toLongLong(&ok);
        window->RemoveItem(key);
        if (!ok) {
            continue;
        }
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT ArticleFileName, AttachmentFileName FROM "
                                           "Articles WHERE \"Index\" = ?"),
                            {index}) &&
            q.next()) {
            // The names are read now, while the row exists. They are used only after the commit,
            // so a failed transaction leaves the files in place.
            files << CatalogueValue::Text(q.value(0)) << CatalogueValue::Text(q.value(1));
        }
        statements.append({QStringLiteral("DELETE FROM Articles WHERE \"Index\" = ?"), {index}});
        statements.append(
            {QStringLiteral("DELETE FROM RetrievedArticles WHERE ArticleIndex = ?"), {index}});
    }
    window->IDLV_FilesView->viewport()->update();
    if (statements.isEmpty() || !WriteTogether(statements)) {
        return;
    }
    const QString usenet = folderIn(QStringLiteral("Usenet"));
    for (const QString& file : files) {
        DeleteCatalogueFile(usenet, file);
    }
}

void DeleteSelectedSearchPages() {
    frmProjects* window = Window();
    if (!window) {
        return;
    }
    const NetProject& s = CurrentProject();
    // The list shows either result pages or summaries, and its keys are names from the matching
    // column. The key has to be looked up in that same column to find its row.
    const QString column = s.SearchEngineView == SearchViewResultPages
                               ? QStringLiteral("FileName")
                               : QStringLiteral("SummaryFileName");
    QStringList files;
    QList<QPair<QString, QVariantList>> statements;
    for (const QString& key : SelectedKeys(window)) {
        QSqlQuery q = Catalogue::Query();
        // The column name is one of two literals above.
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT SearchEnginesFound, FileName, SummaryFileName "
                                           "FROM SearchEngineResults WHERE ProjectID = ? AND "
                                           "QueryID = ? AND %1 = ? ORDER BY SearchEnginesFound "
                                           "LIMIT 1")
                                .arg(column),
                            {s.ProjectID, s.SourceID, key}) &&
            q.next()) {
            // Both files of the row go, whichever view is showing, since the row naming them is
            // deleted. If several rows carry the same name, the one with the lowest id is taken
            // for this key.
            const qint64 id = q.value(0).toLongLong();
            files << CatalogueValue::Text(q.value(1)) << CatalogueValue::Text(q.value(2));
            statements.append(
                {QStringLiteral("DELETE FROM SearchEnginesFound WHERE SearchEnginesFound = ?"),
                 {id}});
            statements.append(
                {QStringLiteral("DELETE FROM SearchEngineResults WHERE SearchEnginesFound = ?"),
                 {id}});
        }
        window->RemoveItem(key);
    }
    window->IDLV_FilesView->viewport()->update();
    if (statements.isEmpty() || !WriteTogether(statements)) {
        return;
    }
    const QString folder = folderIn(QStringLiteral("SearchResults"));
    for (const QString& file : files) {
        DeleteCatalogueFile(folder, file);
    }
}

void ResetWebsiteUpdateStamp(qint32 ProjectID, qint32 WebsiteID) {
    QSqlQuery q = Catalogue::Query();
    Catalogue::Exec(q,
                    QStringLiteral("UPDATE Websites SET LastupdatedDate = NULL, LastupdatedTime = "
                                   "NULL WHERE ProjectID = ? AND WebSiteID = ?"),
                    {ProjectID, WebsiteID});
}

void DeleteProject(qint32 ProjectID) {
    // What the rows name, read before they go.
    QList<Website> sites;
    QHash<qint32, QStringList> siteFiles;
    QSet<qint32> siteIds;
    {
        // The block ends the query's life before the next step, so that no read is left open when
        // the transaction begins. The blocks further down do the same.
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT WebSiteID, WebSite FROM Websites WHERE "
                                           "ProjectID = ? ORDER BY rowid"),
                            {ProjectID})) {
            while (q.next()) {
                sites.append({q.value(0).toInt(), CatalogueValue::Text(q.value(1))});
                siteIds.insert(sites.last().id);
            }
        }
    }
    for (const Website& site : std::as_const(sites)) {
        // The paths are kept per website, because each website's files are checked against that
        // website's own folder later.
        siteFiles.insert(site.id,
                         TextColumn(QStringLiteral("SELECT FullPathname FROM "
                                                   "RetrievedWebFiles WHERE ProjectID = "
                                                   "? AND SourceType = 1 AND SourceID = ?"),
                                    {ProjectID, site.id}));
    }
    // Articles no other project lists go with their files.
    const QString orphanArticles = QStringLiteral(
        "SELECT a.ArticleFileName, a.AttachmentFileName FROM Articles a "
        "WHERE a.\"Index\" IN (SELECT ArticleIndex FROM RetrievedArticles WHERE ProjectID = ?) "
        "AND NOT EXISTS (SELECT 1 FROM RetrievedArticles o WHERE o.ArticleIndex = a.\"Index\" "
        "AND o.ProjectID <> ?)");
    // The project id is bound twice, once to find the project's articles and once to spot other
    // projects. If projects 1 and 2 both list article 7, deleting project 1 removes only its
    // retrieval row, and the article and its files stay for project 2.
    QStringList articleFiles;
    {
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(q, orphanArticles, {ProjectID, ProjectID})) {
            while (q.next()) {
                articleFiles << CatalogueValue::Text(q.value(0))
                             << CatalogueValue::Text(q.value(1));
            }
        }
    }
    QStringList searchFiles;
    {
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT FileName, SummaryFileName FROM "
                                           "SearchEngineResults WHERE ProjectID = ? ORDER BY "
                                           "SearchEnginesFound"),
                            {ProjectID})) {
            while (q.next()) {
                searchFiles << CatalogueValue::Text(q.value(0)) << CatalogueValue::Text(q.value(1));
            }
        }
    }

    const QVariantList id = {ProjectID};
    // The order matters where a statement selects through another table: Articles goes before
    // RetrievedArticles, and SearchEnginesFound before SearchEngineResults and Keywords. Turned
    // round, the subqueries would find nothing and leave orphaned rows. ScheduledEvents stores the
    // project's id as text in EventName, so project 12 is matched as "12".
    const bool written = WriteTogether(
        {{QStringLiteral("DELETE FROM RetrievedWebFiles WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM Websites WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM Articles WHERE \"Index\" IN (SELECT ArticleIndex FROM "
                         "RetrievedArticles WHERE ProjectID = ?) AND NOT EXISTS (SELECT 1 FROM "
                         "RetrievedArticles o WHERE o.ArticleIndex = Articles.\"Index\" AND "
                         "o.ProjectID <> ?)"),
          {ProjectID, ProjectID}},
         {QStringLiteral("DELETE FROM RetrievedArticles WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM SelectedNewsgroups WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM SearchEnginesFound WHERE QueryID IN (SELECT QueryID FROM "
                         "SearchEngineResults WHERE ProjectID = ?) OR QueryID IN (SELECT "
                         "KeywordID FROM Keywords WHERE ProjectID = ?)"),
          {ProjectID, ProjectID}},
         {QStringLiteral("DELETE FROM SearchEngineResults WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM SelectedSearchEngines WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM Keywords WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM SelectedFileTypes WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM FilesToDownload WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM FilesToExclude WHERE ProjectID = ?"), id},
         {QStringLiteral("DELETE FROM ScheduledEvents WHERE EventName = ?"),
          {QString::number(ProjectID)}},
         {QStringLiteral("DELETE FROM Projects WHERE ProjectID = ?"), id}});
    // Files are touched only after the commit. From then on the project's own rows no longer
    // count, so the checks for other users of a file or folder see only what remains.
    if (written) {
        for (const Website& site : std::as_const(sites)) {
            RemoveSiteFiles(site, siteIds, siteFiles.value(site.id));
        }
        const QString usenet = folderIn(QStringLiteral("Usenet"));
        for (const QString& file : std::as_const(articleFiles)) {
            DeleteCatalogueFile(usenet, file);
        }
        const QString results = folderIn(QStringLiteral("SearchResults"));
        for (const QString& file : std::as_const(searchFiles)) {
            DeleteCatalogueFile(results, file);
        }
    }
    // The project may be deleted while its window is not loaded, so the window is optional here.
    if (frmProjects* window = Window()) {
        EmptyList(window);
    }
}

void DeleteNewsgroupArticles(qint32 ProjectID, qint32 NewsServerID, qint32 NewsgroupID) {
    // The three values match the placeholders for project, server and newsgroup in this order, and
    // are used both for the search and for the final DELETE. The search adds the project id once
    // more as its fourth value, to look for other projects.
    const QVariantList group = {ProjectID, NewsServerID, NewsgroupID};
    const QString orphans = QStringLiteral(
        "FROM Articles a WHERE a.\"Index\" IN (SELECT ArticleIndex FROM RetrievedArticles "
        "WHERE ProjectID = ? AND NewsServerID = ? AND NewsgroupID = ?) AND NOT EXISTS (SELECT 1 "
        "FROM RetrievedArticles o WHERE o.ArticleIndex = a.\"Index\" AND o.ProjectID <> ?)");
    QStringList files;
    QList<qint64> indexes;
    {
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(q,
                            QStringLiteral("SELECT a.\"Index\", a.AttachmentFileName, "
                                           "a.ArticleFileName ") +
                                orphans,
                            group + QVariantList{ProjectID})) {
            while (q.next()) {
                indexes << q.value(0).toLongLong();
                files << CatalogueValue::Text(q.value(1)) << CatalogueValue::Text(q.value(2));
            }
        }
    }
    QList<QPair<QString, QVariantList>> statements;
    // The articles are deleted by the indexes collected above, so these statements do not depend
    // on the retrieval rows still being there.
    for (const qint64 index : std::as_const(indexes)) {
        statements.append({QStringLiteral("DELETE FROM Articles WHERE \"Index\" = ?"), {index}});
    }
    // Added even when no article was found to delete: articles that another project lists stay,
    // but this project's link to them must still go.
    statements.append({QStringLiteral("DELETE FROM RetrievedArticles WHERE ProjectID = ? AND "
                                      "NewsServerID = ? AND NewsgroupID = ?"),
                       group});
    if (!WriteTogether(statements)) {
        return;
    }
    const QString usenet = folderIn(QStringLiteral("Usenet"));
    for (const QString& file : std::as_const(files)) {
        DeleteCatalogueFile(usenet, file);
    }
}

// Matches by newsgroup alone, so the mark applies to all stored headers of the group and is not
// kept separately for each project.
void MarkNewsgroupRead(qint32 NewsgroupID) {
    QSqlQuery q = Catalogue::Query();
    Catalogue::Exec(q, QStringLiteral("UPDATE GroupHeaders SET Read = 1 WHERE NewsGroupID = ?"),
                    {NewsgroupID});
}

void MarkNewsgroupUnread(qint32 NewsgroupID) {
    QSqlQuery q = Catalogue::Query();
    Catalogue::Exec(q, QStringLiteral("UPDATE GroupHeaders SET Read = 0 WHERE NewsGroupID = ?"),
                    {NewsgroupID});
}

} // namespace modProjects
