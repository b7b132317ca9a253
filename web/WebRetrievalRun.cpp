#include "WebRetrievalRun.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include <cstdio>
#include <utility>

#include "AppFolder.h"
#include "AppState.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "DirectoryLinks.h"
#include "ErrorReport.h"
#include "Events.h"
#include "IncomingFileRecorder.h"
#include "LinkCollection.h"
#include "LinkRewriting.h"
#include "MirrorNames.h"
#include "PageProcessing.h"
#include "PageRequisites.h"
#include "PathGuard.h"
#include "RobotsFile.h"
#include "RunEntry.h"
#include "RunStatisticsList.h"
#include "RunStatus.h"
#include "Wait.h"
#include "WebPrepEncoding.h"
#include "WebPrepFiles.h"
#include "WebPrepLinks.h"
#include "WebPrepUrl.h"
#include "WebWorkTables.h"
#include "WinsockErrors.h"

using namespace WebPrepModule;

using WebRunEntry = RunEntry<WebRetrievalRun>;

namespace {

QString robotsFile(const QString& siteFolder) {
    return siteFolder + QStringLiteral("/robots.txt");
}

// The address as it goes on the request line: a link holds the bytes of the
// page it was found on, one character each, and a byte above ASCII goes out
// escaped as that byte (not as the UTF-8 form of its Latin-1 reading, which
// would ask for another name). Escapes already written stay as they are.
QString requestDocument(const QString& url) {
    QString result;
    result.reserve(url.size());
    for (const QChar c : url) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0xFF) {
            result += u'%';
            result += QString::number(int(u), 16).toUpper();
        } else {
            result += c;
        }
    }
    return result;
}

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// The folders CreatePath has made (or found) for the files of the website
// being retrieved. A folder is skipped only while it still exists, so one
// removed meanwhile is made again; the set starts afresh for another run or
// website.
struct MadeFolders {
    const void* run = nullptr;
    QString siteFolder;
    QSet<QString> folders;
};

MadeFolders& madeFolders() {
    static MadeFolders made;
    return made;
}

// CreatePath for a file's folders, once per folder while it exists.
void createPathOnce(const void* run, const QString& siteFolder, const QString& path) {
    MadeFolders& made = madeFolders();
    if (made.run != run || made.siteFolder != siteFolder) {
        made.run = run;
        made.siteFolder = siteFolder;
        made.folders.clear();
    }
    const QString folder = path.left(qMax<qsizetype>(0, path.lastIndexOf(u'/')));
    const bool absolute = folder.startsWith(u'/');
    if (absolute && made.folders.contains(folder) && QFileInfo(folder).isDir()) {
        return;
    }
    CreatePath(path);
    // Only a folder CreatePath accepted (it reports any other every time).
    if (absolute && PathGuard::IsInside(AppFolderPath(), folder) && QFileInfo(folder).isDir()) {
        made.folders.insert(folder);
    }
}

// The moment of a response's Last-Modified field (an HTTP date, GMT);
// invalid when the field is missing or no date.
QDateTime lastModifiedOf(const QString& header) {
    // Read line by line: asked of every file a run stores.
    static constexpr QLatin1StringView kField("Last-Modified:");
    const QStringView text(header);
    QString value;
    bool found = false;
    for (qsizetype at = 0; at < text.size() && !found;) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0) {
            end = text.size();
        }
        const QStringView line = text.mid(at, end - at);
        if (line.startsWith(kField, Qt::CaseInsensitive)) {
            QStringView rest = line.mid(kField.size());
            const qsizetype cr = rest.indexOf(u'\r');
            if (cr >= 0) {
                rest = rest.left(cr);
            }
            value = rest.trimmed().toString();
            found = true;
        }
        at = end + 1;
    }
    if (!found) {
        return {};
    }
    QDateTime moment =
        QLocale::c().toDateTime(value, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!moment.isValid()) {
        moment = QDateTime::fromString(value, Qt::RFC2822Date);
        return moment;
    }
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

// Gives a stored file the date of the server's copy, when it says one.
void takeLastModified(const QString& path, const QString& header) {
    const QDateTime moment = lastModifiedOf(header);
    if (!moment.isValid()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        !file.setFileTime(moment, QFileDevice::FileModificationTime)) {
        ReportError(QStringLiteral("The server's date could not be given to ") + path);
    }
}

} // namespace

WebRetrievalRun::WebRetrievalRun(QObject* parent) : QObject(parent) {
    WebControl = new CIHTTP(this);
    // An error page or an empty answer never takes the place of a stored
    // file.
    WebControl->setReplaceOnSuccessOnly(true);
    connect(WebControl, &CIHTTP::HTTPServerConnection, this,
            &WebRetrievalRun::WebControl_HTTPServerConnection);
    connect(WebControl, &CIHTTP::PacketReceived, this, &WebRetrievalRun::WebControl_PacketReceived);
    connect(WebControl, &CIHTTP::FileClosed, this, &WebRetrievalRun::WebControl_FileClosed);
    connect(WebControl, &CIHTTP::ListBoxesPopulated, this,
            &WebRetrievalRun::WebControl_ListBoxesPopulated);
    connect(WebControl, &CIHTTP::SocketClosed, this, &WebRetrievalRun::WebControl_SocketClosed);
    connect(WebControl, &CIHTTP::HTTPServerConnectionClosed, this,
            &WebRetrievalRun::WebControl_HTTPServerConnectionClosed);
    connect(WebControl, &CIHTTP::WSAError, this, &WebRetrievalRun::WebControl_WSAError);
    connect(WebControl, &CIHTTP::CertificateFailed, this,
            &WebRetrievalRun::WebControl_CertificateFailed);

    ReceiveTimer.setSingleShot(false);
    ReceiveTimer.setInterval(TimerHook::Scaled(kReceiveTimeoutMs));
    // The two hand-over timers only pass the work to the next turn of the
    // event loop, so that a handler of the control returns before the control
    // is used again; they need no delay of their own.
    NextFileTimer.setSingleShot(true);
    NextFileTimer.setInterval(0);
    ResendTimer.setSingleShot(true);
    ResendTimer.setInterval(0);
    connect(&ReceiveTimer, &QTimer::timeout, this, &WebRetrievalRun::ReceiveTimer_Timer);
    connect(&NextFileTimer, &QTimer::timeout, this, &WebRetrievalRun::NextFileTimer_Timer);
    connect(&ResendTimer, &QTimer::timeout, this, &WebRetrievalRun::ResendTimer_Timer);
    RecordTimer.setSingleShot(true);
    RecordTimer.setInterval(kRecordBatchMs);
    connect(&RecordTimer, &QTimer::timeout, this, [this] {
        WebRunEntry entry(this);
        WriteRecords();
    });
}

WebRetrievalRun::~WebRetrievalRun() {
    // A run deleted without its unload still catalogues what it stored.
    WriteRecords();
    RecordTimer.stop();
    ReceiveTimer.stop();
    NextFileTimer.stop();
    ResendTimer.stop();
    if (WebControl) {
        WebControl->disconnect(this);
        WebControl->Abort();
    }
}

qint64 WebRetrievalRun::TickCount() {
    return RunStatus::TickCount();
}

bool WebRetrievalRun::DoEvents() {
    // One turn of the event loop costs more than the work between two of a
    // page's links: the window is kept alive, not polled after every link.
    if (EventsRan_.isValid() && EventsRan_.elapsed() < kDoEventsIntervalMs) {
        return !Unloaded;
    }
    QPointer<WebRetrievalRun> self(this);
    // Held back inside a catalogue transaction; the next pause outside one
    // lets them run.
    if (!Events::DoEvents()) {
        return !Unloaded;
    }
    if (!self) {
        return false;
    }
    EventsRan_.start();
    return !Unloaded;
}

void WebRetrievalRun::SetStatusText(const QString& text) {
    StatusText_ = text;
    emit StatusTextChanged(text);
}

void WebRetrievalRun::SetProgress(int percent) {
    if (Progress_ != percent) {
        Progress_ = percent;
        emit ProgressChanged(percent);
    }
}

// ---------------------------------------------------------------------------
// Load, activation, start, cancel, unload

void WebRetrievalRun::Load() {
    WebRunEntry entry(this);
    LineUse_.Take();
    ShowIcons();
    ListDelimiter = RunStatistics::ListDelimiter();
}

void WebRetrievalRun::Activate() {
    WebRunEntry entry(this);
    if (Activated || Unloaded) {
        return;
    }
    // Set before the pause for events, so an activation arriving inside it
    // does not start the run a second time.
    Activated = true;
    if (!DoEvents()) {
        return;
    }
    Caption_ = QStringLiteral("Web Retrieval - ") + Project.Title;
    emit CaptionChanged(Caption_);
    emit ListCaptionChanged(RunStatistics::Caption(RunStatisticsKind::Web, Project.Title));
    emit ColumnHeadingsChanged(RunStatistics::ColumnHeadings(RunStatisticsKind::Web));
    if (!DoEvents()) {
        return;
    }
    StartTick = TickCount();
    Command1_Click();
}

void WebRetrievalRun::Command1_Click() {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (!Catalogue::IsOpen()) {
        ReportError(QStringLiteral("The catalogue is not open."));
    }
    FilesObject = WebFiles::ForFileTypes(Project.FileTypes);
    ShowFilesObject();
    StartNextWebSite();
}

void WebRetrievalRun::button_cancel_Click() {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    const bool confirmed = RunStatus::ConfirmCancel();
    // The run goes on while the question is open and may have ended by itself.
    if (!confirmed || Unloaded) {
        return;
    }
    AbandonTransfer();
    StopFlag = true;
    if (WebsiteRunning || EndingWebsite) {
        EndProject();
    } else {
        // Between websites or before the first: nothing to end but the run.
        CloseWindow();
    }
}

void WebRetrievalRun::Form_KeyPress(int keyAscii) {
    if (keyAscii == 27) {
        button_cancel_Click();
    }
}

void WebRetrievalRun::CloseWindow() {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // A window closes itself (and unloads the run) on this; without one the
    // run unloads here.
    emit CloseRequested();
    Unload();
}

void WebRetrievalRun::Unload() {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    Unloaded = true;
    // Closed from outside before the run ended by itself: the run did not
    // complete, and its row must not say so.
    if (!RunEnded) {
        StopFlag = true;
    }
    AbandonTransfer();
    WebControl->disconnect(this);
    // What was stored is catalogued before the recorder lets go of the website.
    WriteRecords();
    // A website cut off before its end never reached EndProject's cleanup:
    // the recorder must still let go of it, or its TempFileCompare rows would
    // outlive every later clearing and count as seen in its next run. Nothing
    // is deleted, since the website did not complete.
    if (WebsiteRunning && !SiteStaleFilesHandled) {
        SiteStaleFilesHandled = true;
        modIncomingFile::RemoveStaleWebFiles(RunProjectID, SourceWebsite, CurrentWebsiteID, false);
    }
    // A website cut off keeps its pages as they were saved, their links
    // pointed at the folders' pages known by then.
    if (WebsiteRunning) {
        DirectoryLinks::ForgetSavedPages(SiteFolder, SiteName);
    }
    LineUse_.Release();
    EndTick = TickCount();
    WriteProjectRow();
    emit RunUnloaded();
}

void WebRetrievalRun::WriteProjectRow() {
    const QDateTime now = QDateTime::currentDateTime();
    RunStatus::WriteProjectRow(RunProjectID, RunStatus::RunColumns::Web, now,
                               {RunStatusText(now), RunStatus::ElapsedTenths(StartTick, EndTick),
                                FilesObject.TotalFilesWritten(), FilesObject.TotalBytesWritten()});
}

QString WebRetrievalRun::ProjectStatusText(bool stopped, const QDateTime& now) {
    return RunStatus::ProjectStatusText(stopped, now);
}

QString WebRetrievalRun::RunStatusText(const QDateTime& now) const {
    if (StopFlag || WebsitesCompleted > 0 || Project.WebSites.Count() == 0) {
        return ProjectStatusText(StopFlag, now);
    }
    return QStringLiteral("Not completed: ") +
           (RunNotes.isEmpty() ? QStringLiteral("no website was retrieved.") : RunNotes.last());
}

void WebRetrievalRun::AddRunNote(const QString& text) {
    RunNotes.append(text);
    SetStatusText(text);
}

// ---------------------------------------------------------------------------
// Statistics

void WebRetrievalRun::ShowIcons() {
    emit ShowIconsRequested();
}

void WebRetrievalRun::ShowFilesObject() {
    emit FilesObjectChanged();
}

void WebRetrievalRun::CountWritten(const QString& extension, qint64 bytes) {
    WebFile* entry = FilesObject.ItemOrOther(extension);
    if (!entry) {
        return;
    }
    entry->FilesWritten += 1;
    entry->BytesWritten += bytes;
    entry->FilesRetrieved += 1;
    entry->BytesReceived += bytes;
}

// ---------------------------------------------------------------------------
// Websites

QString WebRetrievalRun::IfModifiedSinceText(const QDateTime& localStamp) {
    QDate date(1899, 12, 30);
    QString time = QStringLiteral("00:00:00");
    if (localStamp.isValid()) {
        const QDateTime gmt = localStamp.toUTC();
        date = gmt.date();
        time = gmt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    return FormatHTTPDate(date, time) + QStringLiteral(" GMT\r\n");
}

QString WebRetrievalRun::ConditionLine(const QString& localFile) const {
    if (!AskOnlyIfChanged) {
        return QStringLiteral("If-Modified-Since: ") + IfModifiedSince;
    }
    // One date for the whole website would miss a file first linked now but
    // older than the last run, and a server that compares the dates as they
    // stand would never answer "not modified".
    if (!FileExists(localFile)) {
        return {};
    }
    return QStringLiteral("If-Modified-Since: ") +
           IfModifiedSinceText(QFileInfo(localFile).lastModified());
}

void WebRetrievalRun::StartNextWebSite() {
    WebRunEntry entry(this);
    for (;;) {
        if (Unloaded) {
            return;
        }
        if (StopFlag) {
            CloseWindow();
            return;
        }
        WebsiteIndex = qint16(WebsiteIndex + 1);
        const ProjectWebSite* site = Project.WebSites.Item(WebsiteIndex);
        if (WebsiteIndex > Project.WebSites.Count() || !site) {
            RunEnded = true;
            CloseWindow();
            return;
        }
        StartURL = site->WebSite;
        SiteScheme = GetURLScheme(StartURL);
        HostName = GetHostName(StartURL);
        SiteOrigin = LinkOrigin(SiteScheme + QStringLiteral("://") + HostName, QString());
        CurrentOrigin = SiteOrigin;
        SiteName = GetSiteName(HostName);
        SiteFolder = SiteName.isEmpty() ? QString() : SiteMirrorFolder(SiteName);
        RunProjectID = Project.ProjectID;
        if (SiteFolder.isEmpty() ||
            !PathGuard::IsInside(AppFolder() + QStringLiteral("/WebPages"), SiteFolder)) {
            // No local folder can hold this site's copy (an address without
            // a site label, say): it is passed over, and the run says why.
            const QString note =
                SiteName.isEmpty()
                    ? QStringLiteral("%1 was passed over: its host %2 has no site label (a "
                                     "name with a dot, such as www.example.com) to name its "
                                     "local folder.")
                          .arg(StartURL, HostName)
                    : QStringLiteral("%1 was passed over: no local folder can be named for it.")
                          .arg(StartURL);
            AddRunNote(note);
            ReportError(note);
            continue;
        }

        WebWorkTables::DeletePagesRows(HostName);
        WebWorkTables::DeleteUnresolvedLinks(SiteName);
        DirectoryLinks::ForgetSavedPages(SiteFolder, SiteName);
        RemoveLeftoverWorkFiles();
        WebControl->setWorkFolder(WorkFolder());

        FileBytesReceived = 0;
        SiteFilesWritten = 0;
        SitePagesKept = 0;
        SiteBytesTotal = 0;
        // The last length announced on the previous website is not this one's.
        ContentLength = 0;
        StartPageFetched = false;
        SiteRequestsFailed = false;
        ConnectionFailuresInRow = 0;
        SiteGivenUp = false;
        SiteStaleFilesHandled = false;
        SiteRedirects.clear();
        SiteSavedPages.clear();

        CurrentWebsiteID = site->WebsiteID;
        SiteUserName = site->Username;
        SitePassword = site->Password;
        WebControl->setUserName(SiteUserName);
        WebControl->setPassword(SitePassword);
        SiteLevels = quint8(qBound(0, int(site->Levels), 255));

        // Only changed files are asked for on a website that is refreshed
        // that way and has completed before; any other is fetched in full.
        QDateTime stamp;
        QSqlQuery refresh;
        if (Catalogue::Exec(refresh,
                            QStringLiteral("SELECT Refresh FROM Websites WHERE ProjectID = ? AND "
                                           "WebSiteID = ?"),
                            {RunProjectID, CurrentWebsiteID}) &&
            refresh.next() && !refresh.value(0).isNull() &&
            CatalogueValue::Int(refresh.value(0), -1) == 0 &&
            site->LastUpdatedDate != CatalogueValue::ZeroDateTime() &&
            site->LastUpdatedDate.isValid() && site->LastUpdatedTime.isValid()) {
            stamp = QDateTime(site->LastUpdatedDate.date(), site->LastUpdatedTime, Qt::LocalTime);
        }
        IfModifiedSince = IfModifiedSinceText(stamp);
        AskOnlyIfChanged = stamp.isValid();

        RobotEntries.clear();
        OriginRobots.clear();
        RobotsAsked = {SiteOrigin};

        const QString startPath = GetURLPath(StartURL);
        Queue = std::make_unique<DownloadQueue>();
        CWebFiles group;
        group.BaseURL = startPath;
        CWebFile robots;
        robots.URL = HostName + QStringLiteral("/robots.txt");
        robots.Depth = 1;
        robots.LocalFileName = robotsFile(SiteFolder);
        robots.RobotsFor = SiteOrigin;
        group.Add(robots);
        CWebFile start;
        start.URL = StartURL;
        start.Depth = 1;
        start.StartPage = true;
        group.Add(start);
        Queue->Append(group);

        WebWorkTables::AddPagesRow(HostName, startPath);
        WebWorkTables::AddUnresolvedLink(SiteName, startPath, startPath);

        WebsiteRunning = true;
        GetNextFile();
        return;
    }
}

bool WebRetrievalRun::WebsiteCompleted() const {
    // A website counts as completed only when the run was not stopped, its
    // start page arrived and none of its requests was given up or failed on
    // the server's side: stored files it did not see are then really gone
    // from the site, not merely out of reach.
    return !StopFlag && !SiteGivenUp && StartPageFetched && !SiteRequestsFailed;
}

void WebRetrievalRun::StampWebsite() {
    QSqlQuery row;
    if (!Catalogue::Exec(row,
                         QStringLiteral("SELECT Refresh FROM Websites WHERE ProjectID = ? AND "
                                        "WebSiteID = ?"),
                         {RunProjectID, CurrentWebsiteID}) ||
        !row.next() || row.value(0).isNull()) {
        return;
    }
    const qint64 refresh = CatalogueValue::Int(row.value(0), -1);
    const QDateTime now = QDateTime::currentDateTime();
    const QVariant today = now.date().toString(Qt::ISODate);
    const QVariant timeOfDay = now.time().toString(QStringLiteral("HH:mm:ss"));
    QVariantList values;
    if (refresh == 0 || refresh == 1) {
        values = {today, timeOfDay, 0};
    } else if (refresh == 2) {
        values = {QVariant(), QVariant(), 2};
    } else {
        return;
    }
    values << RunProjectID << CurrentWebsiteID;
    QSqlQuery update;
    Catalogue::Exec(update,
                    QStringLiteral("UPDATE Websites SET LastUpdatedDate = ?, LastUpdatedTime = ?, "
                                   "Refresh = ? WHERE ProjectID = ? AND WebSiteID = ?"),
                    values);
}

void WebRetrievalRun::RemoveSupersededFolderPages() {
    // A folder's page gets a new generated name on every run. A completed
    // website loses the old one as a file it no longer has; one that ended
    // early deletes nothing, so the old page is removed here, once this run
    // has saved the folder anew and no saved page of the website names it.
    const DirectoryLinks::FolderPages saved =
        DirectoryLinks::StoredFolderPages(SiteFolder, SiteName);
    if (saved.isEmpty()) {
        return;
    }
    static const QRegularExpression generated(QStringLiteral("^[1-9][0-9]{0,7}\\.HTML$"));
    QSqlQuery rows;
    if (!Catalogue::Exec(rows,
                         QStringLiteral("SELECT FullPathname FROM RetrievedWebFiles WHERE "
                                        "ProjectID = ? AND SourceType = 1 AND SourceID = ?"),
                         {RunProjectID, CurrentWebsiteID})) {
        return;
    }
    QStringList pages;
    QSet<QString> superseded;
    while (rows.next()) {
        const QString path = QDir::cleanPath(rows.value(0).toString());
        const QFileInfo info(path);
        const auto folderPage = saved.constFind(info.path());
        if (folderPage != saved.constEnd() && *folderPage != path &&
            generated.match(info.fileName()).hasMatch() && PathGuard::IsInside(SiteFolder, path)) {
            superseded.insert(path);
        } else if (info.suffix().startsWith(QStringLiteral("htm"), Qt::CaseInsensitive)) {
            pages.append(path);
        }
    }
    rows.finish();
    if (superseded.isEmpty()) {
        return;
    }
    // Kept while any saved page of the website still names it.
    for (const QString& page : std::as_const(pages)) {
        QFile file(page);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = file.readAll();
        for (auto it = superseded.begin(); it != superseded.end();) {
            if (text.contains(QFileInfo(*it).fileName().toLatin1())) {
                it = superseded.erase(it);
            } else {
                ++it;
            }
        }
        if (superseded.isEmpty()) {
            return;
        }
    }
    Catalogue::Transaction transaction;
    for (const QString& path : std::as_const(superseded)) {
        QSqlQuery others;
        const bool elsewhere =
            Catalogue::Exec(others,
                            QStringLiteral("SELECT 1 FROM RetrievedWebFiles WHERE FullPathname = ? "
                                           "AND NOT (ProjectID = ? AND SourceType = 1 AND "
                                           "SourceID = ?) LIMIT 1"),
                            {path, RunProjectID, CurrentWebsiteID}) &&
            others.next();
        if (!elsewhere && QFileInfo::exists(path) && !QFile::remove(path)) {
            ReportError(QStringLiteral("%1 could not be deleted.").arg(path));
            continue;
        }
        QSqlQuery remove;
        Catalogue::Exec(remove,
                        QStringLiteral("DELETE FROM RetrievedWebFiles WHERE FullPathname = ? AND "
                                       "ProjectID = ? AND SourceType = 1 AND SourceID = ?"),
                        {path, RunProjectID, CurrentWebsiteID});
    }
    transaction.commit();
}

void WebRetrievalRun::EndProject() {
    WebRunEntry entry(this);
    // A cancel, a limit and page processing can each ask for the end while it
    // is under way or after the run has closed: the website ends once.
    if (Unloaded || EndingWebsite || !WebsiteRunning) {
        return;
    }
    EndingWebsite = true;
    AbandonTransfer();
    Queue.reset();
    WriteRecords();
    if (!StopFlag && !SiteGivenUp) {
        if (StartPageFetched) {
            ++WebsitesCompleted;
        } else {
            AddRunNote(QStringLiteral("The start page of %1 did not arrive.").arg(StartURL));
        }
    }

    SiteStaleFilesHandled = true;
    const modIncomingFile::StaleFiles stale = modIncomingFile::RemoveStaleWebFiles(
        RunProjectID, SourceWebsite, CurrentWebsiteID, WebsiteCompleted());
    SetStatusText(QStringLiteral("Resolving Links...."));
    // Shown before the links are resolved, however recently events ran.
    EventsRan_.invalidate();
    if (!DoEvents()) {
        return;
    }
    WebWorkTables::DeletePagesRows(HostName);
    ResolveLinks(SiteFolder, SiteName);
    if (!WebsiteCompleted()) {
        RemoveSupersededFolderPages();
    }
    WebWorkTables::DeleteUnresolvedLinks(SiteName);
    DirectoryLinks::ForgetSavedPages(SiteFolder, SiteName);
    if (stale.Held && !Unloaded) {
        AddRunNote(QStringLiteral("Stale files kept for %1: %2 of its %3 stored files were not "
                                  "seen in this run, too many to be gone from the site. None "
                                  "was deleted; the next completed run decides again.")
                       .arg(StartURL)
                       .arg(stale.Stale)
                       .arg(stale.Catalogued));
    }
    // A website that did not complete keeps its stamp and refresh mode, so
    // the next run fetches what this one could not.
    if (WebsiteCompleted()) {
        StampWebsite();
    }
    WebsiteRunning = false;
    EndingWebsite = false;
    StartNextWebSite();
}

// ---------------------------------------------------------------------------
// The queue and the request

QString WebRetrievalRun::LocalPathFor(const QString& sitePath) const {
    if (SiteFolder.isEmpty()) {
        return {};
    }
    return MirrorNames::LocalPath(SiteFolder, DecodeSitePath(sitePath));
}

qint64 WebRetrievalRun::MaxFileBytes() const {
    return Project.Limit_MaxFileSize > 0 ? Project.Limit_MaxFileSize * 1024 : kDefaultMaxFileBytes;
}

qint64 WebRetrievalRun::MaxResponseBytes() const {
    return PageMode ? qMin(MaxFileBytes(), kMaxPageBytes) : MaxFileBytes();
}

QString WebRetrievalRun::WorkFolder() const {
    // No site label begins with a dot, so no website's folder can be this one.
    return SiteName.isEmpty() ? QString()
                              : AppFolderPath() + QStringLiteral("/WebPages/.incoming/") + SiteName;
}

void WebRetrievalRun::RemoveLeftoverWorkFiles() {
    const QString work = WorkFolder();
    if (!work.isEmpty() && QFileInfo(work).isDir()) {
        for (const QFileInfo& file :
             QDir(work).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile::remove(file.filePath());
        }
    }
    // Left beside their targets by earlier versions: the transfer file of the site's folder
    // and hidden ".name.part..." files, unless the catalogue holds a file of that name.
    const auto catalogued = [](const QString& path) {
        QSqlQuery q;
        return Catalogue::Exec(q,
                               QStringLiteral("SELECT 1 FROM RetrievedWebFiles WHERE "
                                              "FullPathname = ? LIMIT 1"),
                               {path}) &&
               q.next();
    };
    if (!QFileInfo(SiteFolder).isDir()) {
        return;
    }
    const QString transferFile = SiteFolder + QStringLiteral("/Incoming.tmp");
    if (QFileInfo(transferFile).isFile() && !catalogued(transferFile)) {
        QFile::remove(transferFile);
    }
    static const QRegularExpression leftover(QStringLiteral("^\\..+\\.part[0-9a-z]+$"));
    QDirIterator it(SiteFolder, {QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (leftover.match(it.fileName()).hasMatch() && !catalogued(path)) {
            QFile::remove(path);
        }
    }
}

void WebRetrievalRun::AbandonTransfer() {
    ReceiveTimer.stop();
    NextFileTimer.stop();
    ResendTimer.stop();
    if (WebControl) {
        WebControl->Abort();
    }
}

void WebRetrievalRun::StartTransferTimers() {
    ReceiveTimer.setInterval(TimerHook::Scaled(kReceiveTimeoutMs));
    ReceiveTimer.start();
    NextFileTimer.stop();
}

void WebRetrievalRun::GetNextFile() {
    WebRunEntry entry(this);
    TakeNextFile(true);
}

bool WebRetrievalRun::SendNextFileEarly() {
    WebRunEntry entry(this);
    if (Unloaded || !Queue || Queue->IsEmpty()) {
        return false;
    }
    WebControl->setHoldEvents(true);
    if (!TakeNextFile(false)) {
        WebControl->setHoldEvents(false);
        return false;
    }
    return true;
}

bool WebRetrievalRun::TakeNextFile(bool mayEndWebsite) {
    if (Unloaded) {
        return false;
    }
    // Files dropped by the robots test or refused a local path are passed
    // over in this loop, so a long run of them does not deepen the stack.
    for (;;) {
        NextFileTimer.stop();
        ShowFilesObject();
        if (!Queue || Queue->IsEmpty()) {
            if (mayEndWebsite) {
                EndProject();
            }
            return false;
        }
        CWebFile file;
        Queue->TakeNext(file, CurrentBaseURL);

        const QString origin = OriginOf(file);
        if (file.RobotsFor.isEmpty() && !origin.isEmpty() && origin != SiteOrigin &&
            !RobotsAsked.contains(origin)) {
            // Another scheme or host has robots of its own, read before the
            // first of its files: the file waits in front of the queue.
            RobotsAsked.insert(origin);
            CWebFiles waiting;
            waiting.BaseURL = CurrentBaseURL;
            waiting.Add(file);
            Queue->AddFirst(waiting);
            file = CWebFile();
            file.URL = QStringLiteral("/robots.txt");
            file.Depth = 1;
            file.Origin = origin;
            file.RobotsFor = origin;
            file.LocalFileName =
                WorkFolder() + QStringLiteral("/robots-%1.txt").arg(RobotsAsked.size());
            CurrentBaseURL.clear();
        }
        if (!file.RobotsFor.isEmpty()) {
            // Asked of this origin now, whatever the answer.
            RobotsAsked.insert(origin);
        } else if (RobotsFile::IsExcluded(GetURLPath(file.URL), RobotsOf(origin))) {
            continue;
        }
        // The robots file of another origin is kept with the website's
        // temporary files, not in its copy.
        const bool originRobots = !file.RobotsFor.isEmpty() && file.RobotsFor != SiteOrigin &&
                                  PathGuard::IsInside(WorkFolder(), file.LocalFileName);

        SiteBytesTotal += ContentLength;
        ContentLength = 0;

        if (file.Depth == 0) {
            file.Depth = 1;
        }
        WebControl->setTag(QString::number(file.Depth));

        const QString extension = GetURLFileType(file.URL).toUpper();
        PageMode =
            (IsHTMLExtension(extension) && !file.Image) || file.URL == StartURL || file.StartPage;
        if (PageMode) {
            WebControl->setParseLinks(true);
            WebControl->setLocalFile(QString());
            if (file.URL != StartURL && !file.URL.startsWith(QLatin1Char('/'))) {
                file.URL.prepend(QLatin1Char('/'));
            }
        } else {
            if (!originRobots && !PathGuard::IsInside(SiteFolder, file.LocalFileName)) {
                ReportError(QStringLiteral("A file outside the website's folder was skipped: ") +
                            file.URL);
                continue;
            }
            WebControl->setParseLinks(false);
            CurrentFileName = file.LocalFileName;
            // Written beside its target and renamed over it by the control,
            // once a whole 2xx body has arrived.
            WebControl->setLocalFile(CurrentFileName);
        }
        if (file.Origin.isEmpty()) {
            WebControl->setHost(SiteScheme == QLatin1String("https") ? SiteOrigin : HostName);
            WebControl->setDocument(requestDocument(file.URL));
        } else {
            WebControl->setHost(file.Origin);
            WebControl->setDocument(file.Origin + requestDocument(GetURLPath(file.URL)));
        }
        CurrentOrigin = origin;
        WebControl->setMaxBodyBytes(MaxResponseBytes());
        WebControl->setLowSpeedLimit(kLowSpeedBytes,
                                     qMax(1, TimerHook::Scaled(kLowSpeedSeconds * 1000) / 1000));
        if (!PageMode) {
            // Its folders, the site's own among them.
            createPathOnce(this, SiteFolder, CurrentFileName);
        }
        WebControl->setAnchorList(&ListAnchors);
        WebControl->setImageList(&ListImages);
        WebControl->setTagList(&ListTags);
        WebControl->setTagFilter(&LinkCollection::TagLinesRead());
        SetStatusText(QStringLiteral("Retrieving ") + WebControl->Document());
        PageBuffer.clear();
        FirstPacket = true;
        if (!PageMode) {
            WebControl->setHeaderText(originRobots ? QString() : ConditionLine(CurrentFileName));
        }
        // The website's login goes to its own scheme and host only: never in
        // the clear to the http pages of an https website, nor to a twin host.
        const bool ownOrigin = origin == SiteOrigin;
        WebControl->setUserName(ownOrigin ? SiteUserName : QString());
        WebControl->setPassword(ownOrigin ? SitePassword : QString());

        CurrentFile = file;
        ++RequestSerial;
        SkipFileClosed = false;
        ResponseStatus = 0;
        ResponseRejected = false;
        ResponseBytes = 0;

        StartTransferTimers();
        if (WebControl->HasOpenConnection()) {
            // The connection kept from the last file carries this request at
            // once: there is nothing to wait for.
            WebControl->SendRequest();
        } else {
            WebControl->Connect();
        }
        return true;
    }
}

QString WebRetrievalRun::OriginOf(const CWebFile& file) const {
    return file.Origin.isEmpty() ? SiteOrigin : file.Origin;
}

QStringList WebRetrievalRun::RobotsOf(const QString& origin) const {
    return origin == SiteOrigin ? RobotEntries : OriginRobots.value(origin);
}

void WebRetrievalRun::TakeRobotEntries(const QStringList& entries) {
    for (const QString& origin : {CurrentFile.RobotsFor, CurrentOrigin}) {
        if (origin.isEmpty()) {
            continue;
        }
        if (origin == SiteOrigin) {
            RobotEntries = entries;
        } else if (origin == CurrentFile.RobotsFor || !OriginRobots.contains(origin)) {
            OriginRobots.insert(origin, entries);
        }
        RobotsAsked.insert(origin);
    }
}

QStringList WebRetrievalRun::ProcessRobotFile(const QString& siteName) {
    return RobotsFile::ProcessRobotFile(siteName);
}

CIncomingFile WebRetrievalRun::MakeIncomingFile(const QString& fullPathname, bool addFile,
                                                const QString& sitePath) const {
    CIncomingFile file;
    file.SourceType = SourceWebsite;
    file.SourceID = CurrentWebsiteID;
    file.FullPathname = fullPathname;
    file.AddFile = addFile;
    file.Title = WebControl->Title();
    file.URL = sitePath;
    file.ProjectID = RunProjectID;
    file.FileType = PageProcessing::StoredFileType(fullPathname, CurrentFile.Type);
    return file;
}

void WebRetrievalRun::NoteSkippedFile() {
    // The mark is taken from the catalogued rows, the ones held back included.
    WriteRecords();
    modIncomingFile::NoteSkippedWebFile(RunProjectID, SourceWebsite, CurrentWebsiteID,
                                        GetURLPath(WebControl->Document()));
}

void WebRetrievalRun::RecordFile(const CIncomingFile& file) {
    PendingRecords.append(file);
    if (PendingRecords.size() >= kRecordBatchFiles) {
        WriteRecords();
    }
    if (!PendingRecords.isEmpty() && !RecordTimer.isActive()) {
        RecordTimer.start();
    }
}

void WebRetrievalRun::WriteRecords() {
    if (PendingRecords.isEmpty() || Catalogue::InTransaction()) {
        return;
    }
    RecordTimer.stop();
    const QList<CIncomingFile> records = std::exchange(PendingRecords, {});
    // A file's RetrievedWebFiles and TempFileCompare rows go in together, with those of the
    // files stored before it.
    Catalogue::Transaction rows;
    for (const CIncomingFile& record : records) {
        modIncomingFile::RecordIncomingFile(record);
    }
    // Lost at the commit (a full disk), the seen marks would make the files
    // count as gone at the website's end.
    if (rows.active() && !rows.commit()) {
        for (const CIncomingFile& record : records) {
            modIncomingFile::NoteUnmarkedFile(record);
        }
    }
}

// ---------------------------------------------------------------------------
// Transfer events

void WebRetrievalRun::WebControl_HTTPServerConnection() {
    WebRunEntry entry(this);
    if (!Unloaded) {
        WebControl->SendRequest();
    }
}

void WebRetrievalRun::WebControl_SocketClosed() {}

void WebRetrievalRun::WebControl_HTTPServerConnectionClosed() {}

void WebRetrievalRun::WebControl_WSAError(int errorCode) {
    WebRunEntry entry(this);
    if (Unloaded || !WebsiteRunning || EndingWebsite) {
        return;
    }
    // Nothing more comes for this request: it ends now, not at the watchdog,
    // and what it would have fetched may still be on the site.
    SiteRequestsFailed = true;
    AbandonTransfer();
    PageBuffer.clear();
    FileBytesReceived = 0;
    SetProgress(0);
    ConnectionFailuresInRow += 1;
    if (ConnectionFailuresInRow >= kMaxConnectionFailures) {
        // The host has gone: the website is given up, not completed, and
        // nothing stored of it is deleted.
        QString name;
        SiteGivenUp = true;
        AddRunNote(QStringLiteral("%1 was given up after %2 failed connections in a row (%3).")
                       .arg(HostName)
                       .arg(kMaxConnectionFailures)
                       .arg(GetWinsockErrorText(errorCode, name)));
        EndProject();
        return;
    }
    NextFileTimer.start();
}

void WebRetrievalRun::WebControl_CertificateFailed(const QString& host, const QString& reason) {
    WebRunEntry entry(this);
    if (Unloaded || !WebsiteRunning || EndingWebsite) {
        return;
    }
    // Nothing of the website is fetched without the check: not by plain
    // http, not unverified. What it has stored stays.
    SiteGivenUp = true;
    SiteRequestsFailed = true;
    AbandonTransfer();
    PageBuffer.clear();
    FileBytesReceived = 0;
    SetProgress(0);
    const QString note =
        QStringLiteral("the certificate of %1 could not be verified: %2.").arg(host, reason);
    AddRunNote(note);
    SetStatusText(QStringLiteral("Not completed: ") + note);
    EndProject();
}

void WebRetrievalRun::WebControl_PacketReceived(const QString& packet, int byteCount) {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    ReceiveTimer.stop();
    ReceiveTimer.start();

    const bool headerPacket = FirstPacket;
    if (!FirstPacket) {
        if (ContentLength > 0) {
            FileBytesReceived = qMin(FileBytesReceived + byteCount, ContentLength);
            SetProgress(int(FileBytesReceived * 100 / ContentLength));
        }
        // A response that goes on beyond the size limit, whatever length it
        // announced, is given up before it fills the disk or the memory.
        ResponseBytes += byteCount;
        if (ResponseBytes > MaxResponseBytes()) {
            // Passed over, not gone from the site: its stored copy stays.
            NoteSkippedFile();
            AbandonTransfer();
            PageBuffer.clear();
            FileBytesReceived = 0;
            SetProgress(0);
            GetNextFile();
            return;
        }
    } else {
        // An answer: the host is there.
        ConnectionFailuresInRow = 0;
        ContentLength = GetContentLength(packet);
        FirstPacket = false;
        const QString status = packet.mid(9, 3);
        ResponseStatus = status.toInt();

        if (status == QLatin1String("301") || status == QLatin1String("302")) {
            const qsizetype location =
                packet.indexOf(QLatin1String("LOCATION:"), 0, Qt::CaseInsensitive);
            const qsizetype lineEnd =
                location < 0 ? -1 : packet.indexOf(QLatin1Char('\r'), location);
            if (location >= 0 && lineEnd >= 0) {
                const qsizetype start = location + 10;
                HandleRedirect(packet.mid(start, qMax<qsizetype>(0, lineEnd - start)));
                AbandonTransfer();
                if (!DoEvents()) {
                    return;
                }
                GetNextFile();
                return;
            }
        }

        if (status == QLatin1String("304") && !PageMode) {
            RecordNotModified();
            return;
        }

        // A file a limit passes over is still on the site: its stored copy
        // stays.
        if (ContentLength > MaxResponseBytes()) {
            NoteSkippedFile();
            GetNextFile();
            return;
        }
        if (Project.Limit_CombinedFileSize > 0 &&
            ContentLength + SiteBytesTotal > Project.Limit_CombinedFileSize * 1024000) {
            StopFlag = true;
            EndProject();
            return;
        }
        if (Project.Limit_DownloadedFiles > 0 && SiteFilesWritten > Project.Limit_DownloadedFiles) {
            StopFlag = true;
            EndProject();
            return;
        }
        if (Project.Limit_HTMLFiles > 0 && SitePagesKept > Project.Limit_HTMLFiles) {
            NoteSkippedFile();
            GetNextFile();
            return;
        }
        // Only a 2xx answer is kept: an error page, or a redirect without a
        // target, never takes the place of a stored file.
        ResponseRejected = ResponseStatus < 200 || ResponseStatus > 299;
        // A server error says nothing about whether the file is still there.
        if (ResponseStatus >= 500) {
            SiteRequestsFailed = true;
        }
    }

    // The header starts the page; its body is taken whole from the control when the page is
    // complete, so that the bytes are held once, not once more here.
    if (PageMode && !ResponseRejected && headerPacket) {
        PageBuffer += packet;
    }
}

void WebRetrievalRun::RecordNotModified() {
    // The stored file is still current: it is recorded as seen in this run.
    ReceiveTimer.stop();
    SkipFileClosed = true;
    if (!FileExists(CurrentFileName)) {
        // Nothing is stored to be current: nothing is catalogued, and the
        // file stays to be fetched by a later run.
        SiteRequestsFailed = true;
        NextFileTimer.start();
        return;
    }
    const quint64 request = RequestSerial;
    const CIncomingFile record =
        MakeIncomingFile(CurrentFileName, false, GetURLPath(WebControl->Document()));
    const bool isRobots = CurrentFileName == robotsFile(SiteFolder);
    const QString startAddress =
        GetURLScheme(StartURL) == QLatin1String("https") ||
                StartURL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            ? StartURL
            : QStringLiteral("http://") + StartURL;
    const bool isStart = WebControl->Document().compare(startAddress, Qt::CaseInsensitive) == 0;
    if (!DoEvents()) {
        return;
    }
    RecordFile(record);
    // A stylesheet still current still loads its fonts and pictures: they are asked about
    // too (its stored copy is already local, and stays as it is).
    if (request == RequestSerial &&
        PageRequisites::ReadsAsStylesheet(GetURLPath(WebControl->Document()),
                                          CurrentFile.Stylesheet, WebControl->HeaderText())) {
        TakeStylesheet(fileLength(CurrentFileName), true);
    }
    // The exclusions of a robots file that has not changed still hold.
    if (isRobots && request == RequestSerial) {
        TakeRobotEntries(ProcessRobotFile(SiteName));
    }
    if (!isStart && request == RequestSerial) {
        NextFileTimer.start();
    }
}

bool WebRetrievalRun::HandleRedirect(const QString& target) {
    // A target holding a control character could not be requested.
    for (const QChar c : target) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            ReportError(QStringLiteral("A redirect to an address holding a control character "
                                       "was not followed: ") +
                        WebControl->Document());
            return false;
        }
    }
    if (!IsLinkOnSite(target, SiteName)) {
        return false;
    }
    const QString targetPath = GetURLPath(target);
    const QString requestedPath = GetURLPath(WebControl->Document());
    // A move to https (or to the host's www. twin) keeps the path: the file
    // is fetched from there and stored under that path all the same.
    const QString targetOrigin =
        CurrentOrigin.isEmpty() ? QString() : LinkOrigin(target, CurrentOrigin);
    const bool samePath = targetPath == requestedPath;
    if (samePath && targetOrigin == CurrentOrigin) {
        return false;
    }
    // The robots file of another origin is read only where robots files are.
    const bool originRobots =
        !CurrentFile.RobotsFor.isEmpty() && CurrentFile.RobotsFor != SiteOrigin;
    if (originRobots && targetPath != QLatin1String("/robots.txt")) {
        return false;
    }
    if (!samePath) {
        // A link to the old name is to lead to what is stored for the new
        // one, whether it is fetched now or was queued from elsewhere.
        // A stylesheet's links and copy carry the names it is stored under.
        if (CurrentFile.Stylesheet) {
            SiteRedirects.insert(LinkCollection::StylesheetName(requestedPath),
                                 LinkCollection::StylesheetName(targetPath));
        } else {
            SiteRedirects.insert(requestedPath, targetPath);
        }
        if (WebWorkTables::PagesHasRow(HostName, targetPath)) {
            return false;
        }
    }
    if (CurrentFile.RedirectHops >= kMaxRedirectHops) {
        return false;
    }
    if (!samePath && target.endsWith(QLatin1Char('/')) &&
        !WebWorkTables::UnresolvedLinkExists(SiteName, CurrentBaseURL, requestedPath)) {
        WebWorkTables::AddUnresolvedLink(SiteName, CurrentBaseURL, requestedPath,
                                         QStringLiteral(""));
    }
    CWebFile file;
    file.Depth = quint8(qBound(0, WebControl->Tag().toInt(), 255));
    file.URL = targetPath;
    file.LocalFileName =
        !CurrentFile.RobotsFor.isEmpty() && targetPath == QLatin1String("/robots.txt")
            ? CurrentFile.LocalFileName
            : LocalPathFor(CurrentFile.Stylesheet ? LinkCollection::StylesheetName(targetPath)
                                                  : targetPath);
    file.Origin = targetOrigin == SiteOrigin ? QString() : targetOrigin;
    file.RobotsFor = CurrentFile.RobotsFor;
    file.RedirectHops = CurrentFile.RedirectHops + 1;
    file.StartPage = CurrentFile.StartPage;
    // A picture that moved is still a picture, whatever the new name.
    file.Image = CurrentFile.Image;
    file.Stylesheet = CurrentFile.Stylesheet;
    file.Type = CurrentFile.Type;
    CWebFiles group;
    group.Add(file);
    if (Queue) {
        Queue->AddFirst(group);
    }
    // Registered, so that a chain leading back here ends.
    WebWorkTables::AddPagesRow(HostName, targetPath);
    return true;
}

void WebRetrievalRun::WebControl_FileClosed() {
    WebRunEntry entry(this);
    if (Unloaded || PageMode) {
        return;
    }
    if (SkipFileClosed) {
        SkipFileClosed = false;
        return;
    }
    ReceiveTimer.stop();
    if (ResponseRejected) {
        // The control left the stored file as it was.
        FileBytesReceived = 0;
        SetProgress(0);
        GetNextFile();
        return;
    }
    if (!CurrentFile.RobotsFor.isEmpty() && CurrentFile.RobotsFor != SiteOrigin &&
        CurrentFileName != robotsFile(SiteFolder)) {
        // Another origin's robots file: read, then gone; not one of the
        // website's files.
        TakeRobotEntries(RobotsFile::ReadRobotFile(CurrentFileName));
        QFile::remove(CurrentFileName);
        FileBytesReceived = 0;
        SetProgress(0);
        GetNextFile();
        return;
    }
    // The control put a whole body in place and says how long it is; an
    // empty answer left the stored file, which is counted as it stands.
    const qint64 written = WebControl->LocalFileLength();
    if (written < 0 && !QFileInfo(CurrentFileName).isFile()) {
        // Nothing is on disk under its name (the body could not be placed,
        // or came empty): it is neither counted nor catalogued.
        ReportError(QStringLiteral("The received file could not be stored and was not "
                                   "recorded: ") +
                    CurrentFileName);
        FileBytesReceived = 0;
        SetProgress(0);
        GetNextFile();
        return;
    }
    qint64 length = written >= 0 ? written : fileLength(CurrentFileName);
    if (written >= 0 &&
        PageRequisites::ReadsAsStylesheet(GetURLPath(WebControl->Document()),
                                          CurrentFile.Stylesheet, WebControl->HeaderText())) {
        length = TakeStylesheet(length);
    }
    if (written >= 0) {
        // The stored file carries the server's date, which the next run
        // asks about.
        takeLastModified(CurrentFileName, WebControl->HeaderText());
    }
    if (CurrentFileName == robotsFile(SiteFolder)) {
        TakeRobotEntries(ProcessRobotFile(SiteName));
    }
    CountWritten(CurrentFile.Type.isEmpty() ? GetURLFileType(WebControl->Document())
                                            : CurrentFile.Type,
                 length);
    CIncomingFile record =
        MakeIncomingFile(CurrentFileName, true, GetURLPath(WebControl->Document()));
    record.FileLength = length;
    // The next request goes out before this file's rows are written, so the
    // server answers while they are; its answer is handled after them.
    const bool sentEarly = SendNextFileEarly();
    const auto handOver = qScopeGuard([sentEarly, control = QPointer<CIHTTP>(WebControl)] {
        if (sentEarly && control) {
            control->setHoldEvents(false);
        }
    });
    if (!DoEvents()) {
        return;
    }
    RecordFile(record);
    SiteFilesWritten += 1;
    FileBytesReceived = 0;
    SetProgress(0);
    if (!sentEarly) {
        GetNextFile();
    }
}

void WebRetrievalRun::WebControl_ListBoxesPopulated() {
    WebRunEntry entry(this);
    if (Unloaded || !PageMode) {
        return;
    }
    if (ResponseRejected) {
        ReceiveTimer.stop();
        FileBytesReceived = 0;
        SetProgress(0);
        NextFileTimer.start();
        return;
    }
    PageBuffer += QString::fromLatin1(WebControl->TakeBody());
    if (PageBuffer.isEmpty()) {
        ResendTimer.start();
        return;
    }
    ReceiveTimer.stop();
    FileBytesReceived = 0;
    SetProgress(0);
    if (CurrentFile.StartPage) {
        StartPageFetched = true;
    }
    const QString pagePath = GetURLPath(WebControl->Document());
    const quint64 request = RequestSerial;
    ProcessFile();
    if (Unloaded) {
        return;
    }
    emit PageProcessed(pagePath);
    if (!StopFlag && request == RequestSerial) {
        NextFileTimer.start();
    }
}

void WebRetrievalRun::ReceiveTimer_Timer() {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // Nothing arrived for the whole interval: the request is given up, and
    // with it the claim that this website was seen whole.
    SiteRequestsFailed = true;
    AbandonTransfer();
    GetNextFile();
}

void WebRetrievalRun::NextFileTimer_Timer() {
    WebRunEntry entry(this);
    NextFileTimer.stop();
    if (!Unloaded) {
        GetNextFile();
    }
}

void WebRetrievalRun::ResendTimer_Timer() {
    WebRunEntry entry(this);
    ResendTimer.stop();
    if (!Unloaded) {
        FirstPacket = true;
        WebControl->Connect();
    }
}

// ---------------------------------------------------------------------------
// Pages: processing, link rewriting, directory links

void WebRetrievalRun::ProcessFile() {
    WebRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    PageProcessing::PageRun page;
    page.Project = &Project;
    page.HostName = HostName;
    page.SiteName = SiteName;
    page.SiteFolder = SiteFolder;
    page.SiteOrigin = SiteOrigin;
    page.WorkFolder = WorkFolder();
    page.SiteLevels = SiteLevels;
    page.CurrentWebsiteID = CurrentWebsiteID;
    page.RunProjectID = RunProjectID;
    // The page is the page's own from here: the next file's request, sent
    // while it is worked on, starts a buffer of its own.
    QString pageText = std::move(PageBuffer);
    PageBuffer.clear();
    page.PageBuffer = &pageText;
    page.SitePagesKept = &SitePagesKept;
    page.FilesObject = &FilesObject;
    page.Queue = &Queue;
    page.StopFlag = &StopFlag;
    page.Unloaded = &Unloaded;
    page.MustTerms = &MustTerms;
    page.AnyTerms = &AnyTerms;
    page.NotTerms = &NotTerms;
    page.Document = WebControl->Document();
    page.Text = WebControl->Text();
    page.Title = WebControl->Title();
    page.HeaderText = WebControl->HeaderText();
    page.Tag = WebControl->Tag();
    page.Anchors = ListAnchors;
    page.Images = ListImages;
    page.Tags = ListTags;
    page.DoEvents = [this] { DoEvents(); };
    page.SetStatusText = [this](const QString& text) { SetStatusText(text); };
    page.SetProgress = [this](int percent) { SetProgress(percent); };
    page.EndProject = [this] { EndProject(); };
    page.Unload = [this] { CloseWindow(); };
    page.SendNextFileEarly = [this] { return SendNextFileEarly(); };
    page.RecordIncomingFile = [this](const CIncomingFile& record) { RecordFile(record); };
    page.PointFolderLinksOnSave = true;
    // The answer of a request sent early is handled once the page is done.
    const auto handOver = qScopeGuard([control = QPointer<CIHTTP>(WebControl)] {
        if (control) {
            control->setHoldEvents(false);
        }
    });
    const PageProcessing::PageOutcome outcome = PageProcessing::ProcessFile(page);
    // A full batch held back by the page's own transaction.
    if (PendingRecords.size() >= kRecordBatchFiles) {
        WriteRecords();
    }
    if (outcome.Keep && outcome.Saved && !outcome.LocalFile.isEmpty()) {
        SiteSavedPages.append(outcome.LocalFile);
    }
}

qint64 WebRetrievalRun::TakeStylesheet(qint64 length, bool storedCopy) {
    LinkCollection::LinkSite site;
    site.HostName = HostName;
    site.SiteName = SiteName;
    site.SiteFolder = SiteFolder;
    site.SiteLevels = SiteLevels;
    site.FileTypes = Project.FileTypes;
    site.FilesToDownload = Project.FilesToDownload;
    if (!SiteOrigin.isEmpty()) {
        site.SiteOrigin = SiteOrigin;
        site.PageOrigin = LinkOrigin(WebControl->Document(), SiteOrigin);
    }
    // Its links are read from the name it is stored under (a stylesheet without a css name
    // is stored with ".css" after it: the same folder and depth).
    return PageRequisites::TakeStylesheet(CurrentFileName,
                                          LinkCollection::StylesheetName(
                                              GetURLPath(WebControl->Document())),
                                          quint8(qBound(1, int(CurrentFile.Depth), 255)), length,
                                          Queue.get(), site, storedCopy);
}

void WebRetrievalRun::ConvertLinks(QString& pageText, const QString& pagePath) {
    WebRunEntry entry(this);
    LinkRewriting::ConvertLinks(pageText, pagePath,
                                {HostName, SiteName, [this](int percent) { SetProgress(percent); },
                                 [this] { DoEvents(); }});
}

void WebRetrievalRun::ResolveLinks(const QString& siteFolder, const QString& siteName) {
    WebRunEntry entry(this);
    DirectoryLinks::ResolveLinks(
        siteFolder, siteName, [this](int percent) { SetProgress(percent); }, SiteRedirects,
        SiteSavedPages);
    // A stopped run ends with the website whose links were just resolved.
    if (StopFlag) {
        CloseWindow();
    }
}

std::optional<QString> WebRetrievalRun::GetResolvedFileName(const QString& siteName,
                                                            const QString& linkPath) const {
    return DirectoryLinks::GetResolvedFileName(siteName, linkPath);
}
