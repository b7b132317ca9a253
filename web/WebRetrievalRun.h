#pragma once
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "CIHTTP.h"
#include "CIncomingFile.h"
#include "DialOnDemand.h"
#include "DownloadQueue.h"
#include "NetProject.h"
#include "WebFiles.h"

// One run of a web project: its websites one after another, within a website
// one file after another, driven by the events of the HTTP client control and
// three timers. The run needs no window: frmWebRetrieval only shows what the
// run reports (captions, status text, progress, statistics) and forwards
// Cancel and Esc. Tests and the benchmark drive a run directly.
//
// The run-level state is public under the names the engine's routines share,
// since every part of the engine (transfer, page processing, link collection,
// link rewriting) reads and writes it.
class WebRetrievalRun : public QObject {
    Q_OBJECT
public:
    explicit WebRetrievalRun(QObject* parent = nullptr);
    ~WebRetrievalRun() override;

    // The receive watchdog's interval before TimerHook scaling.
    static constexpr int kReceiveTimeoutMs = 15000;
    // Connections failed in a row (refused, reset, unreachable) after which a
    // website is given up.
    static constexpr int kMaxConnectionFailures = 5;
    // Largest response taken when the project sets no file-size limit.
    static constexpr qint64 kDefaultMaxFileBytes = qint64(1024) * 1024 * 1024;
    // Largest page taken whatever the project's limit: a page is held in memory whole.
    static constexpr qint64 kMaxPageBytes = qint64(64) * 1024 * 1024;
    // A transfer that receives fewer bytes than this in kLowSpeedSeconds (before TimerHook
    // scaling) is given up, however often a byte arrives.
    static constexpr int kLowSpeedBytes = 1024;
    static constexpr int kLowSpeedSeconds = 60;

    // The project to run; set before the run starts.
    void setProject(const NetProject& project) { Project = project; }

    // --- Lifecycle (the window's events forward here) ---
    // Load: takes its share of the dial-up line, asks for the file-type
    // icons and sets the list delimiter.
    void Load();
    // First activation: captions and headings, the start tick, then Start.
    // Later activations do nothing.
    void Activate();
    // Start: the run's statistics, then the first website.
    void Command1_Click();
    // Asks "Are you sure you want to cancel this project?"; on Yes aborts the
    // transfer, sets StopFlag and ends the current website.
    void button_cancel_Click();
    // Esc (27) cancels like the button.
    void Form_KeyPress(int keyAscii);
    // The closing step, run once however many paths ask for it: gives back
    // the dial-up line and writes the run's results into the project's row.
    // A run closed before it ended by itself counts as stopped.
    void Unload();
    // Closes the run's window (which unloads the run); without a window the
    // run unloads itself.
    void CloseWindow();

    // True from Unload on; nothing of the run acts any more.
    bool IsUnloaded() const { return Unloaded; }
    // True once Unload has run and no routine of the run is still on the
    // stack: the run (and its window) may then be deleted.
    bool IsReleased() const { return Released_; }

    // --- Routines shared by the engine's parts ---
    void GetNextFile();
    // GetNextFile for a request sent before the current file is finished
    // with: the answer is held back until the caller lets it through, and an
    // empty queue is left for the caller's own GetNextFile to end the website. False when no request was
    // sent (the caller then takes the next file itself).
    bool SendNextFileEarly();
    void StartNextWebSite();
    // Ends the current website (once, however often it is asked for), then
    // starts the next one or, with StopFlag set, closes the run.
    void EndProject();
    QStringList ProcessRobotFile(const QString& siteName);
    void ShowFilesObject();
    void ShowIcons();
    // A page has arrived whole in PageBuffer (header included) and the
    // control's lists hold its links: keep or discard it, save it, queue its
    // links. Called only for a 2xx page with a non-empty buffer.
    void ProcessFile();
    // Rewrites the links of a page's text for reading from the local copy.
    void ConvertLinks(QString& pageText, const QString& pagePath);
    // A stylesheet just stored: what it loads queued, its copy rewritten; its new length.
    // With storedCopy (answered "not modified"), its stored, already local copy is read.
    qint64 TakeStylesheet(qint64 length, bool storedCopy = false);
    // Writes the local names of directory pages into the site's saved pages;
    // called at every website end, before the site's UnresolvedLinks rows go.
    // With StopFlag set it closes the run's window afterwards.
    void ResolveLinks(const QString& siteFolder, const QString& siteName);
    // The local file recorded for a directory link of the site (empty while
    // it is unresolved); nullopt when the link has no row.
    std::optional<QString> GetResolvedFileName(const QString& siteName,
                                               const QString& linkPath) const;

    // The local path of a site path below SiteFolder; "" when it would not
    // lie strictly inside it (the file is then skipped).
    QString LocalPathFor(const QString& sitePath) const;
    // Counts `bytes` of a file of that extension as written (and retrieved)
    // in FilesObject, under "OTHER" when the type has no entry.
    void CountWritten(const QString& extension, qint64 bytes);
    // A catalogue record of the current request's file.
    CIncomingFile MakeIncomingFile(const QString& fullPathname, bool addFile,
                                   const QString& sitePath) const;
    // Hands a record to the recorder. The rows of the files stored one after another are
    // written together, kRecordBatchFiles or kRecordBatchMs at most after the first of them
    // (a commit per file cost more than the file's own transfer), and always before anything
    // reads them back: a skipped file's mark, the website's end, the run's unload. A crash
    // loses at most those rows; their files are on disk and the next run catalogues them.
    void RecordFile(const CIncomingFile& file);
    // Writes the records held by RecordFile, in one transaction (outside any other: inside
    // one they wait for the next call outside it).
    void WriteRecords();
    static constexpr int kRecordBatchFiles = 64;
    static constexpr int kRecordBatchMs = 500;
    // The current request's file is passed over by a limit: its stored copy
    // counts as seen.
    void NoteSkippedFile();
    // Processes pending events once, at most every kDoEventsIntervalMs (a
    // page asks once per converted link) and never inside a catalogue
    // transaction; false when the run was unloaded or deleted meanwhile (the
    // caller must return at once).
    bool DoEvents();
    static constexpr int kDoEventsIntervalMs = 10;
    // Panel 1 of the status bar.
    void SetStatusText(const QString& text);
    void SetProgress(int percent);
    QString StatusText() const { return StatusText_; }
    int Progress() const { return Progress_; }
    QString Caption() const { return Caption_; }

    // The date text of a conditional request: FormatHTTPDate of the moment
    // in GMT, " GMT", CR LF. An invalid moment gives the zero date, 30
    // December 1899 at midnight.
    static QString IfModifiedSinceText(const QDateTime& localStamp);
    // The condition line of a request for a file to be stored at localFile:
    // with AskOnlyIfChanged, "If-Modified-Since: " and the stored file's own
    // date, or nothing when no file is stored there; otherwise the line with
    // the website's IfModifiedSince.
    QString ConditionLine(const QString& localFile) const;
    // "Completed successfully", or "Canceled by user on <date> at <time>" in
    // the system's formats.
    static QString ProjectStatusText(bool stopped, const QDateTime& now);
    // The Status the run records: the cancelled text for a stopped run;
    // "Not completed: " and the last run note when the project has websites
    // and none of them completed; otherwise "Completed successfully".
    QString RunStatusText(const QDateTime& now) const;
    // Why a website did not complete, in the run's notes and the status line.
    void AddRunNote(const QString& text);

    // --- Handlers of the control's events and of the timers ---
public slots:
    void WebControl_HTTPServerConnection();
    void WebControl_PacketReceived(const QString& packet, int byteCount);
    void WebControl_FileClosed();
    void WebControl_ListBoxesPopulated();
    void WebControl_SocketClosed();
    void WebControl_HTTPServerConnectionClosed();
    // The connection failed or broke off: the request ends at once.
    void WebControl_WSAError(int errorCode);
    // An https server's certificate could not be verified: the website is
    // given up (never fetched by plain http or unverified instead).
    void WebControl_CertificateFailed(const QString& host, const QString& reason);
    void ReceiveTimer_Timer();
    void NextFileTimer_Timer();
    void ResendTimer_Timer();

signals:
    void CaptionChanged(const QString& caption);
    void ListCaptionChanged(const QString& caption);
    void ColumnHeadingsChanged(const QStringList& headings); // columns 1 and up
    void ShowIconsRequested();
    void FilesObjectChanged();
    void StatusTextChanged(const QString& text);
    void ProgressChanged(int percent);
    // A page has been handed to page processing (its path on the site).
    void PageProcessed(const QString& pagePath);
    // The run wants its window closed (the window then unloads it).
    void CloseRequested();
    // The project's row has been written.
    void RunUnloaded();
    // Unloaded and no routine of the run on the stack any more: the run and
    // its window may be deleted now.
    void RunReleased();

public:
    // --- Run-level state ---
    NetProject Project;
    bool Activated = false;
    qint64 StartTick = 0;
    qint64 EndTick = 0;
    // The run is to stop (cancel, a stopping limit, a close from outside);
    // never cleared.
    bool StopFlag = false;
    WebFiles FilesObject;
    QString ListDelimiter;
    qint16 WebsiteIndex = 0;
    qint32 RunProjectID = 0;
    QString StartURL;
    // The scheme of StartURL ("http" or "https"), and that scheme with the
    // host ("https://www.example.com", host in lower case): the website's own
    // origin, whose robots file is RobotEntries and which alone gets the
    // website's login.
    QString SiteScheme;
    QString SiteOrigin;
    QString HostName;
    QString SiteName;
    QString SiteFolder;
    qint32 CurrentWebsiteID = 0;
    QString SiteUserName;
    QString SitePassword;
    quint8 SiteLevels = 0;
    QString IfModifiedSince;
    // Only changed files are asked for on this website: each file request
    // carries its stored file's own date, and a file not stored yet none.
    bool AskOnlyIfChanged = false;
    // The current website's queue; null outside a website (released at its
    // end, so a producer that finds it null adds nothing).
    std::unique_ptr<DownloadQueue> Queue;
    QStringList RobotEntries;
    // The exclusions of the robots files of the other origins the website's
    // links and redirects lead to (its https pages on an http website, say),
    // and the origins whose robots file has been asked for.
    QHash<QString, QStringList> OriginRobots;
    QSet<QString> RobotsAsked;
    // The origin of the request in flight (SiteOrigin unless the file names
    // another): the page's links are read from there.
    QString CurrentOrigin;
    QString CurrentBaseURL;
    QString CurrentFileName;
    bool PageMode = false;
    bool FirstPacket = false;
    QString PageBuffer;
    qint64 ContentLength = 0;
    bool SkipFileClosed = false;
    qint64 FileBytesReceived = 0;
    qint64 SiteFilesWritten = 0;
    qint64 SitePagesKept = 0;
    qint64 SiteBytesTotal = 0;
    QStringList MustTerms;
    QStringList AnyTerms;
    QStringList NotTerms;
    // Filled by the control with the anchors, images and tag lines of a page.
    QStringList ListAnchors;
    QStringList ListImages;
    QStringList ListTags;

    CIHTTP* WebControl = nullptr;
    QTimer ReceiveTimer;
    QTimer NextFileTimer;
    QTimer ResendTimer;
    // Writes the held records kRecordBatchMs after the first of them.
    QTimer RecordTimer;
    // Records of stored files whose rows are not written yet, oldest first.
    QList<CIncomingFile> PendingRecords;

    // --- State of the current request and website beyond the shared table ---
    // The file in flight.
    CWebFile CurrentFile;
    // Counts requests, so a flag set for one request never acts on another.
    quint64 RequestSerial = 0;
    // Status code of the current response (0 before its first packet).
    int ResponseStatus = 0;
    // The current response is not a 2xx answer: nothing of it is kept.
    bool ResponseRejected = false;
    // Body bytes of the current response received so far.
    qint64 ResponseBytes = 0;
    // The website's start page (or the on-site target of its redirects)
    // arrived with a 2xx answer.
    bool StartPageFetched = false;
    // A request of the website was given up by the watchdog, or answered
    // with a server error: what it would have fetched may still be there.
    bool SiteRequestsFailed = false;
    // Requests of the website whose connection failed, since its last answer.
    int ConnectionFailuresInRow = 0;
    // The website was given up after kMaxConnectionFailures in a row.
    bool SiteGivenUp = false;
    // Where the website's server redirected requests on the site: the site
    // path asked for, and the target's site path. At the website's end the
    // links to the old names are pointed at what was stored for the new.
    QHash<QString, QString> SiteRedirects;
    // The local files of the pages saved for the website.
    QStringList SiteSavedPages;
    // Websites of the run that ran to their end with their start page.
    int WebsitesCompleted = 0;
    // Why websites did not complete, oldest first.
    QStringList RunNotes;
    // Between StartNextWebSite and the end of that website.
    bool WebsiteRunning = false;
    // The recorder has been told that the current website ended
    // (RemoveStaleWebFiles), by its end or by an unload that cut it off.
    bool SiteStaleFilesHandled = false;
    // EndProject is under way.
    bool EndingWebsite = false;
    // No website was left: the run ran to its end.
    bool RunEnded = false;
    bool Unloaded = false;

private:
    template <class, class> friend class RunEntry;
    void StartTransferTimers();
    bool HandleRedirect(const QString& target);
    void RecordNotModified();
    bool WebsiteCompleted() const;
    void StampWebsite();
    void RemoveSupersededFolderPages();
    void WriteProjectRow();
    void AbandonTransfer();
    qint64 MaxFileBytes() const;
    // The most bytes the current response may bring: MaxFileBytes, and for a page no more
    // than kMaxPageBytes.
    qint64 MaxResponseBytes() const;
    // The folder of the website's temporary files, outside its mirror folder.
    QString WorkFolder() const;
    // Removes what a run that was killed left behind: temporary files of bodies and pages.
    void RemoveLeftoverWorkFiles();
    static qint64 TickCount();

    bool TakeNextFile(bool mayEndWebsite);
    // Where a queued file is fetched from.
    QString OriginOf(const CWebFile& file) const;
    // The exclusions that apply to a file of that origin.
    QStringList RobotsOf(const QString& origin) const;
    // The robots file of an origin has arrived (or did not change): its
    // exclusions hold for that origin and, for a redirected robots file, for
    // the origin it was asked of.
    void TakeRobotEntries(const QStringList& entries);

    DialOnDemand::LineUse LineUse_;
    QElapsedTimer EventsRan_;
    QString StatusText_;
    QString Caption_;
    int Progress_ = 0;
    int EntryDepth_ = 0;
    bool Released_ = false;
};
