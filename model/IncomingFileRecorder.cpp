#include "IncomingFileRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <optional>

#include "AppFolder.h"
#include "AppState.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "EncodedWords.h"
#include "ErrorReport.h"
#include "ListFormat.h"
#include "NetProject.h"
#include "PathGuard.h"
#include "ProjectsWindowLink.h"
#include "WebPrepText.h"
#include "WebPrepUrl.h"

namespace modIncomingFile {
namespace {

struct Source {
    qint32 projectId = 0;
    qint32 sourceType = 0;
    qint32 sourceId = 0;
};

Source lastRecorded;
bool firstFileOfRun = false;
// The website whose files are being recorded now: set by its first file,
// cleared when the website ends. Its TempFileCompare rows must survive a
// ClearTempFileCompare made for another project's run meanwhile.
std::optional<Source> liveWebSource;
// Websites of which a file was recorded without its seen mark (a full disk):
// at their end every file they did not mark would count as gone, the ones
// just written included, so they are not treated as completed.
QList<Source> unmarkedSources;

bool operator==(const Source& a, const Source& b) {
    return a.projectId == b.projectId && a.sourceType == b.sourceType &&
           a.sourceId == b.sourceId;
}

void noteUnmarked(const Source& source) {
    if (!unmarkedSources.contains(source)) {
        unmarkedSources.append(source);
    }
}

// A text bound as '' rather than NULL.
QString textValue(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// Local paths are taken apart at "/" only: a "\" is part of a Linux file
// name, never a separator.
QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : QDir::cleanPath(path.left(cut));
}

qint64 lengthOf(const QString& path) {
    const QFileInfo info(path);
    return (info.exists() && info.isFile()) ? info.size() : 0;
}

void RecordWebFile(const CIncomingFile& file) {
    // The first file of a source since another source's file is a first file.
    if (file.ProjectID == lastRecorded.projectId && file.SourceType == lastRecorded.sourceType &&
        file.SourceID == lastRecorded.sourceId) {
        firstFileOfRun = false;
    } else {
        firstFileOfRun = true;
        lastRecorded = {file.ProjectID, file.SourceType, file.SourceID};
    }
    liveWebSource = lastRecorded;

    // The type is what follows the last dot of the file's name, so a dot in
    // a folder name (~/.local/share) or earlier in the name does not count.
    const QString fileType = textValue(file.FileType.isEmpty()
                                           ? WebPrepModule::GetFileType(file.FullPathname)
                                           : file.FileType);
    const qint64 length = file.FileLength >= 0 ? file.FileLength : lengthOf(file.FullPathname);

    const QVariantList values = {file.ProjectID,
                                 file.SourceType,
                                 file.SourceID,
                                 fileType,
                                 textValue(file.FullPathname),
                                 textValue(file.Title),
                                 textValue(file.URL),
                                 length,
                                 firstFileOfRun ? 1 : 0};

    // One row per local path and website: websites whose hosts share a site
    // label, and one host in several projects, write into one folder, and
    // each keeps its own rows for what it wrote. A row recorded earlier stays
    // as it is: the unique index on those four columns turns the second insert
    // away (a subquery on the table being filled would have the rows copied
    // aside first, for every file). Both statements run for every file of a
    // run, so they are kept prepared.
    Catalogue::ExecWrite(QStringLiteral("INSERT OR IGNORE INTO RetrievedWebFiles (ProjectID, "
                                        "SourceType, SourceID, FileType, FullPathname, Title, "
                                        "URL, FileLength, FirstFile) VALUES (?, ?, ?, ?, ?, ?, "
                                        "?, ?, ?)"),
                         values);

    // Seen in this run, whether or not a catalogue row was added.
    if (!Catalogue::ExecWrite(
            QStringLiteral("INSERT INTO TempFileCompare (ProjectID, SourceType, "
                           "SourceID, FileType, FullPathname, Title, URL, FileLength, "
                           "FirstFile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values)) {
        noteUnmarked(lastRecorded);
    }

    IProjectsWindow* window = ProjectsWindow();
    if (!window) {
        return;
    }

    // Row 0 ("Other", id 0) when the type is not in the table.
    const int row = FindFileTypeRow(fileType);
    qint32 catId = OtherCategoryID;
    QString category = QStringLiteral("Other");
    if (row >= 0 && row < FileTypeTable.rows.size()) {
        catId = FileTypeTable.rows.at(row).CatID;
        category = FileTypeTable.rows.at(row).Category;
    }

    // The file's category folder, unless the tree has it already.
    if (window->IsFolderPresent(file.ProjectID, file.SourceType, file.SourceID, -1, catId)
            .isEmpty()) {
        CFolderInfo folder;
        folder.FolderType = FolderFileCategory;
        folder.ProjectID = file.ProjectID;
        folder.Title = category;
        folder.SourceType = file.SourceType;
        folder.SourceID = file.SourceID;
        folder.NewsServerID = -1;
        folder.CatID = catId;
        window->AddFolder(folder);
    }

    // Listed only when the list shows this source, or this category of it.
    const NetProject& selection = CurrentProject();
    if (selection.ProjectID == file.ProjectID && selection.SourceType == file.SourceType &&
        selection.SourceID == file.SourceID &&
        (selection.CatID == catId || selection.CatID == NotApplicableId)) {
        IProjectsFileList& list = window->IDLV_Files();
        // Asked for every file a run records while the list shows its source.
        if (!list.IsListed(file.FullPathname)) {
            if (selection.CatID == NotApplicableId || selection.CatID == 1) {
                list.AddItem(firstFileOfRun ? 1 : IProjectsFileList::AtEnd, file.FullPathname,
                             file.Title, {file.URL});
            } else {
                list.AddItem(IProjectsFileList::AtEnd, file.FullPathname,
                             fileNameOf(file.FullPathname), {FormatListNumber(length)});
            }
        }
    }

    window->TotalFiles();
}

void RecordArticle(const CIncomingFile& file) {
    if (file.MessageID.isEmpty()) {
        return;
    }
    QSqlQuery q = Catalogue::Query();
    Catalogue::Exec(
        q,
        QStringLiteral("INSERT INTO RetrievedArticles (ProjectID, NewsServerID, "
                       "NewsgroupID, MessageID, ArticleIndex) VALUES (?, ?, ?, ?, ?)"),
        {file.ProjectID, file.NewsServerID, file.SourceID, file.MessageID, file.ArticleIndex});

    IProjectsWindow* window = ProjectsWindow();
    if (!window) {
        return;
    }
    const NetProject& selection = CurrentProject();
    if (selection.ProjectID != file.ProjectID || selection.SourceType != file.SourceType ||
        selection.SourceID != file.SourceID) {
        return;
    }
    // A key already listed keeps its old item.
    window->IDLV_Files().AddItem(
        IProjectsFileList::AtEnd, QStringLiteral("A") + QString::number(file.ArticleIndex),
        UseNetModule::DecodeHeaderWords(file.Subject),
        {FormatListNumber(file.FileSize), FormatGeneralDate(file.Date_), file.FullPathname});
    window->TotalFiles();
}

void ShowSearchResultFile(const CIncomingFile& file) {
    IProjectsWindow* window = ProjectsWindow();
    if (!window) {
        return;
    }
    const NetProject& selection = CurrentProject();
    if (selection.ProjectID != file.ProjectID || selection.SourceType != file.SourceType ||
        selection.SourceID != file.SourceID ||
        selection.SearchEngineView != file.SearchEngineView) {
        return;
    }
    IProjectsFileList& list = window->IDLV_Files();
    // A page listed already is replaced by a new item at the end.
    list.RemoveItem(file.FullPathname);
    list.AddItem(IProjectsFileList::AtEnd, file.FullPathname, file.Title, {file.URL});
    window->TotalFiles();
}

// The root of the website's local copy, as the web run names it from the
// website's address; nothing when the website is not known.
std::optional<QString> mirrorFolderOf(qint32 SourceType, qint32 SourceID) {
    if (SourceType != SourceWebsite) {
        return std::nullopt;
    }
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q, QStringLiteral("SELECT WebSite FROM Websites WHERE WebSiteID = ?"),
                         {SourceID}) ||
        !q.next()) {
        return std::nullopt;
    }
    const QString address = CatalogueValue::Text(q.value(0));
    const QString label = WebPrepModule::GetSiteName(WebPrepModule::GetHostName(address));
    // Without a label the folder would be WebPages itself, every site's copy.
    if (label.isEmpty()) {
        return std::nullopt;
    }
    return WebPrepModule::SiteMirrorFolder(label);
}

// Whether a RetrievedWebFiles row of another website or project names the path.
bool catalogedElsewhere(const QString& path, qint32 ProjectID, qint32 SourceType,
                        qint32 SourceID) {
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(q,
                         QStringLiteral("SELECT 1 FROM RetrievedWebFiles WHERE FullPathname = ? "
                                        "AND NOT (ProjectID = ? AND SourceType = ? AND "
                                        "SourceID = ?) LIMIT 1"),
                         {path, ProjectID, SourceType, SourceID})) {
        return true; // unknown: keep the file
    }
    return q.next();
}

} // namespace

void RecordIncomingFile(const CIncomingFile& file) {
    switch (file.SourceType) {
    case SourceWebsite:
        RecordWebFile(file);
        break;
    case SourceNewsgroup:
        RecordArticle(file);
        break;
    case SourceWebSearch:
        ShowSearchResultFile(file);
        break;
    default:
        break;
    }
}

void ClearTempFileCompare() {
    QSqlQuery q = Catalogue::Query();
    if (!liveWebSource) {
        Catalogue::Exec(q, QStringLiteral("DELETE FROM TempFileCompare"));
        return;
    }
    Catalogue::Exec(q,
                    QStringLiteral("DELETE FROM TempFileCompare WHERE NOT (ProjectID IS ? AND "
                                   "SourceType IS ? AND SourceID IS ?)"),
                    {liveWebSource->projectId, liveWebSource->sourceType, liveWebSource->sourceId});
}

void NoteUnmarkedFile(const CIncomingFile& file) {
    if (file.SourceType == SourceWebsite) {
        noteUnmarked({file.ProjectID, file.SourceType, file.SourceID});
    }
}

void NoteSkippedWebFile(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                        const QString& URL) {
    if (SourceType != SourceWebsite) {
        return;
    }
    QSqlQuery q = Catalogue::Query();
    if (!Catalogue::Exec(
            q,
            QStringLiteral("INSERT INTO TempFileCompare (ProjectID, SourceType, SourceID, "
                           "FileType, FullPathname, Title, URL, FileLength, FirstFile) "
                           "SELECT ProjectID, SourceType, SourceID, FileType, FullPathname, "
                           "Title, URL, FileLength, 0 FROM RetrievedWebFiles WHERE "
                           "ProjectID = ? AND SourceType = ? AND SourceID = ? AND URL = ?"),
            {ProjectID, SourceType, SourceID, textValue(URL)})) {
        // Without the mark the stored copy would count as gone.
        noteUnmarked({ProjectID, SourceType, SourceID});
    }
}

StaleFiles RemoveStaleWebFiles(qint32 ProjectID, qint32 SourceType, qint32 SourceID,
                               bool Completed) {
    StaleFiles result;
    // The next web file recorded counts as the first of its source.
    lastRecorded = {-1, -1, -1};
    liveWebSource.reset();
    IProjectsWindow* window = ProjectsWindow();

    const Source source{ProjectID, SourceType, SourceID};
    if (unmarkedSources.removeAll(source) > 0 && Completed) {
        ReportError(QStringLiteral("Not every file of the website could be marked as seen in "
                                   "this run, so no file of it was removed as stale."));
        Completed = false;
    }
    const std::optional<QString> mirror =
        Completed ? mirrorFolderOf(SourceType, SourceID) : std::nullopt;
    if (Completed && !mirror) {
        ReportError(QStringLiteral("The website %1 has no local folder of its own, so no file "
                                   "of it was removed as stale.")
                        .arg(SourceID));
        Completed = false;
    }

    if (Completed) {
        // The website's catalogued files that no seen mark names, whichever
        // project or website left the mark.
        QStringList stale;
        QSqlQuery q = Catalogue::Query();
        if (Catalogue::Exec(
                q,
                QStringLiteral("SELECT DISTINCT r.FullPathname FROM RetrievedWebFiles r "
                               "LEFT JOIN TempFileCompare t "
                               "ON r.FullPathname = t.FullPathname "
                               "WHERE r.ProjectID = ? AND r.SourceType = ? AND "
                               "r.SourceID = ? AND t.FullPathname IS NULL "
                               "ORDER BY r.rowid"),
                {ProjectID, SourceType, SourceID})) {
            while (q.next()) {
                stale << CatalogueValue::Text(q.value(0));
            }
        }
        q = QSqlQuery();
        result.Stale = int(stale.size());
        if (!stale.isEmpty() &&
            Catalogue::Exec(q,
                            QStringLiteral("SELECT COUNT(DISTINCT FullPathname) FROM "
                                           "RetrievedWebFiles WHERE ProjectID = ? AND "
                                           "SourceType = ? AND SourceID = ?"),
                            {ProjectID, SourceType, SourceID}) &&
            q.next()) {
            result.Catalogued = q.value(0).toInt();
        }
        q = QSqlQuery();
        // More than half of the website's files gone at once, and many of
        // them: the site is more likely broken or behind a log-in page than
        // emptied. Its files and rows stay for the next completed run.
        if (result.Stale > kMaxStaleFilesTrusted && 2 * qint64(result.Stale) > result.Catalogued) {
            result.Held = true;
            stale.clear();
        }

        const QString webPages = QDir::cleanPath(AppFolder() + QStringLiteral("/WebPages"));
        const NetProject& selection = CurrentProject();
        const bool listShowsSource = selection.ProjectID == ProjectID &&
                                     selection.SourceType == SourceType &&
                                     selection.SourceID == SourceID;
        for (const QString& path : stale) {
            // A catalogued path is outside text: only a file inside the
            // website's own folder is ever deleted. A row naming another
            // place is dropped (the file stays), so it is reported once.
            if (!PathGuard::IsInside(*mirror, path)) {
                ReportError(QStringLiteral("%1 lies outside the website's folder: its catalogue "
                                           "entry was removed and the file was not deleted.")
                                .arg(path));
            } else if (!catalogedElsewhere(path, ProjectID, SourceType, SourceID)) {
                // The folder may be shared with another website (one site label)
                // or project: a file another one catalogues is theirs too.
                if (QFileInfo::exists(path) && !QFile::remove(path)) {
                    ReportError(QStringLiteral("%1 could not be deleted.").arg(path));
                }
                // Only the folder that held it, only when empty, never WebPages.
                const QString folder = folderOf(path);
                if (!folder.isEmpty() && folder != webPages &&
                    (folder == QDir::cleanPath(*mirror) || PathGuard::IsInside(*mirror, folder))) {
                    QDir().rmdir(folder);
                }
                if (window) {
                    window->DeleteItemFromLV(path);
                }
            } else if (window && listShowsSource) {
                window->DeleteItemFromLV(path);
            }
            QSqlQuery del = Catalogue::Query();
            Catalogue::Exec(del,
                            QStringLiteral("DELETE FROM RetrievedWebFiles WHERE FullPathname = ? "
                                           "AND ProjectID = ? AND SourceType = ? AND "
                                           "SourceID = ?"),
                            {path, ProjectID, SourceType, SourceID});
            ++result.Deleted;
        }
    }

    // Every seen mark of the website goes, however often a path was recorded.
    QSqlQuery q = Catalogue::Query();
    Catalogue::Exec(q,
                    QStringLiteral("DELETE FROM TempFileCompare WHERE ProjectID = ? AND "
                                   "SourceType = ? AND SourceID = ?"),
                    {ProjectID, SourceType, SourceID});

    if (window) {
        window->TotalFiles();
    }
    return result;
}

qint32 LastRecordedProjectID() {
    return lastRecorded.projectId;
}
qint32 LastRecordedSourceType() {
    return lastRecorded.sourceType;
}
qint32 LastRecordedSourceID() {
    return lastRecorded.sourceId;
}
bool FirstFileOfRun() {
    return firstFileOfRun;
}

} // namespace modIncomingFile
