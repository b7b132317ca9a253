#pragma once
#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "CIHTTP.h"
#include "CIncomingFile.h"
#include "CSearchEngineProject.h"
#include "DialOnDemand.h"

// One run of a search project: every query of the project against every
// engine chosen for it, queries outer and engines inner. For each pair the
// engine's result page is fetched, the first result links are kept, and each
// new or changed result page is stored in SearchResults with a header in
// front of it and a summary page beside it, with its pictures when the
// project asks for them.
//
// The run needs no window: frmSearchEngineProject shows what the run reports
// and forwards Stop, Esc and Help. Every wait of a fetch (for the connection,
// the document, the parsed lists, a probe's header) is a state of the run
// that the control's events, the two timers or a cancel end; the routine that
// waited goes on from the next turn of the event loop. No nested event loop.
class SearchRetrievalRun : public QObject {
    Q_OBJECT
public:
    explicit SearchRetrievalRun(QObject* parent = nullptr);
    ~SearchRetrievalRun() override;

    // Timer intervals before TimerHook scaling.
    static constexpr int kConnectionTimeoutMs = 20000;
    static constexpr int kReceiveTimeoutMs = 10000;
    // Bytes in one megabyte of the project's total-size limit.
    static constexpr qint64 kBytesPerLimitMegabyte = 1024000;
    // Largest engine page or result page taken, whatever the project's limit:
    // a page is held in memory whole.
    static constexpr qint64 kMaxPageBytes = qint64(8) * 1024 * 1024;
    // Largest document or picture taken when the project sets no file-size
    // limit.
    static constexpr qint64 kDefaultMaxFileBytes = qint64(64) * 1024 * 1024;
    // How long the window stays with a run's closing notice (before TimerHook
    // scaling) when the run kept nothing.
    static constexpr int kNoticeMs = 5000;

    void setSearchEngineProject(const CSearchEngineProject& project) {
        SearchEngineProject = project;
    }

    // The SearchResults folder under the data folder.
    static QString ResultsFolder();
    // Where each engine's result page is fetched to.
    static QString ReceiveFile();
    // Where a result page is fetched to before it is stored.
    static QString PageReceiveFile();
    // Where a picture is fetched to before it takes its place.
    static QString PictureReceiveFile();
    // The most bytes a document or picture may have, and a page.
    qint64 MaxFileBytes() const;
    qint64 MaxPageBytes() const;

    // --- Lifecycle (the window's events forward here) ---
    // Load: the dial-up share, the SearchResults folder and its two banner
    // pictures.
    void Form_Load();
    // First activation: the start tick, then the run. Later ones do nothing.
    void Form_Activate();
    // The run: queries outer, engines inner.
    void button_start_Click();
    // Asks "Are you sure you want to cancel this project?"; Yes stops the run.
    void button_cancel_Click();
    // Esc (27) asks like the Stop button.
    void Form_KeyPress(int keyAscii);
    // Writes the run's figures and status into the project's row, deletes the
    // receive files and gives back the dial-up share; once however often it
    // is asked for.
    void Form_Unload();
    // Asks the window to close (which unloads the run); without a window the
    // run unloads itself.
    void CloseWindow();

    bool IsUnloaded() const { return Unloaded; }
    // Unloaded and nothing of the run is still on the stack.
    bool IsReleased() const { return Released_; }

    // --- The fetch routines. Each reports its result to `done`, called from
    // a later turn of the event loop; after a cancel or an unload `done` is
    // not called at all, since nothing of the run may go on. ---
    using Done = std::function<void(bool)>;
    void ConnectToServer(const QString& host, Done done);
    void RetrieveDocument(const QString& url, const QString& host, const QString& localFile,
                          Done done);
    void HasFileBeenModified(const QString& url, const QString& host, const QDate& dateReceived,
                             const QString& timeReceived, Done done);
    // One query on one engine; `done` when its last link is handled.
    void RetrieveSearchPage(const QString& url, const QString& address, qint32 engineId,
                            std::function<void()> done);
    // The pictures of the result page just fetched (its lists as the fetch
    // left them), for the result link url: each fetched once per run into
    // SearchResults; NamePairs and PageImages describe them when `done` runs.
    void GetImages(const QString& url, const QString& host, std::function<void()> done);

    // --- Link selection and the generated pages ---
    // The result links of an engine's page: each anchor decoded and resolved
    // against the address fetched, http and https only, without a fragment;
    // the engine's own site dropped unless local links are allowed; ignored
    // site labels dropped; each address kept once, where it first appears.
    static QStringList SelectResultLinks(const QStringList& anchors, const QUrl& fetchedFrom,
                                         const CSearchEngine& engine);
    // The Location value of a redirect's header block, as received; empty
    // when it has none (*found tells the two apart).
    static QString LocationOf(const QString& headerBlock, bool* found = nullptr);
    // Text for a stored page: markup characters written as references, and
    // anything beyond Latin-1 as a numeric reference, so that the single-byte
    // page shows the text and nothing of it is read as markup.
    static QByteArray HtmlText(const QString& text);
    // A page's visible text as the control reports it (character references
    // left as written) for a stored page: only "<" and ">" become
    // references, so no tag can come of it and its references still show.
    static QByteArray HtmlPageText(const QString& text);
    // The link as a URL (entities decoded, UTF-8 read, resolved against base);
    // invalid when it is no http or https address.
    static QUrl ReadLink(const QString& anchor, const QUrl& base);
    // The host and port a request for the address goes to ("" when none).
    static QString HostOf(const QUrl& url);
    static QByteArray SearchSummaryPage(const QString& link, const QString& pageFile,
                                        const QString& pageText);
    static QByteArray SearchResultPageHeader(const QString& link, const QString& summaryFile);
    // A file name for a picture from the network: the last segment of the
    // address's path, %-decoded, reduced to letters, digits, ".", "-" and "_"
    // (others become "_"), without leading dots, at most 100 characters;
    // "picture" when nothing is left.
    static QString SafePictureName(const QUrl& address);
    // The page with each whole src and background value whose address
    // (resolved against base) is in names replaced by that local name.
    static QByteArray RewriteImageValues(const QByteArray& page, const QUrl& base,
                                         const QHash<QString, QString>& names);

    // --- Handlers of the control's events and of the timers ---
public slots:
    void WebControl_HTTPServerConnection();
    void WebControl_HTTPServerConnectionClosed();
    void WebControl_SocketClosed();
    void WebControl_PacketReceived(const QString& packet, int byteCount);
    void WebControl_FileClosed();
    void WebControl_ListBoxesPopulated();
    void WebControl_WSAError(int errorCode);
    void ConnectionTimer_Timer();
    void ReceiveTimer_Timer();

signals:
    void CaptionChanged(const QString& caption);
    void SearchEngineChanged(const QString& name);
    void SearchQueryChanged(const QString& query);
    void StatusTextChanged(const QString& text);
    void ProgressChanged(int percent);
    // The progress line of the result links: shown or hidden, its numbers.
    void LinkProgressVisibleChanged(bool visible);
    void CurrentLinkChanged(int current);
    void TotalLinksChanged(int total);
    void BusyChanged(bool busy);
    // One RetrieveSearchPage call begins (for tests and the window).
    void SearchPageStarted(const QString& url, const QString& address, qint32 engineId);
    void CloseRequested();
    // The run ended by itself with this notice on the status line; with
    // `keepShown` the window stays readable for a while (the run kept
    // nothing) instead of closing at once.
    void RunFinished(const QString& notice, bool keepShown);
    void RunUnloaded();
    void RunReleased();

public:
    // --- Run state, under the names the routines share ---
    CSearchEngineProject SearchEngineProject;
    bool CancelRequested = false;
    bool LimitReached = false;
    bool TimedOut = false;
    bool IsConnected = false;
    bool AwaitingHeader = false;
    bool DocumentClosed = false;
    bool ListsPopulated = false;
    bool PacketSeen = false;
    bool ParseDocument = false;
    qint64 ContentLength = 0;
    qint64 DocumentBytes = 0;
    qint64 RunBytes = 0;
    qint64 FilesRetrieved = 0;
    bool NotFound = false;
    bool PageModified = true;
    bool Redirected = false;
    QString RedirectAddress;
    // Status code of the current response (0 before its first block).
    int ResponseStatus = 0;
    qint32 CurrentQueryID = 0;
    int CurrentEngineIndex = 0;
    bool ActivatedOnce = false;
    qint64 StartTicks = 0;
    qint64 EndTicks = 0;
    // Picture addresses fetched in this run, with the name each is stored
    // under in SearchResults.
    QHash<QString, QString> RunImageUrls;
    // The (own name, stored name) pairs of the last GetImages, and the local
    // names of its page's pictures by address.
    QStringList NamePairs;
    QHash<QString, QString> PageImages;

    QStringList ListAnchors;
    QStringList ListImages;
    QStringList ListTags;

    CIHTTP* WebControl = nullptr;
    QTimer ConnectionTimer;
    QTimer ReceiveTimer;

    QString StatusText() const { return StatusText_; }
    // The run ended by itself and kept nothing: its window shows why for a
    // while before it closes.
    bool KeepsNoticeShown() const { return KeepNoticeShown_; }
    // Result pages stored in this run (new or fetched again).
    int ResultsKept() const { return ResultsKept_; }
    int Progress() const { return Progress_; }
    QString Caption() const { return Caption_; }
    bool LinkProgressVisible() const { return LinkProgressVisible_; }
    int CurrentLink() const { return CurrentLink_; }
    int TotalLinks() const { return TotalLinks_; }

private:
    template <class, class> friend class RunEntry;
    enum class WaitKind { None, Connect, Transfer, Parse, Header };
    // What the current request fetches, which decides the most it may bring.
    enum class FetchKind { EnginePage, ResultLink, Picture };
    struct LinkWork;

    void RunPair(int queryIndex, int engineIndex);
    void StartWait(WaitKind kind, Done done);
    void EndWait(bool result);
    void Post(std::function<void()> step);
    bool Stopped() const { return Unloaded || CancelRequested; }
    void SetStatusText(const QString& text);
    void SetProgress(int percent);
    void SetBusy(bool busy);
    void SetLinkProgressVisible(bool visible);
    void AbandonTransfer();
    // The current response is over its size cap: given up, nothing kept.
    void GiveUpResponse();
    void FinishRun();
    QString StoredPicture(const QString& address) const;
    void NotePicture(const QString& address, const QString& path);
    void WriteProjectRow();
    static qint64 TickCount();
    static QByteArray escaped(const QString& text, bool references);

    // RetrieveSearchPage's steps.
    void EnginePageFetched(const QString& address, qint32 engineId, bool redirectFollowed,
                           std::function<void()> done);
    void NextLink(std::shared_ptr<LinkWork> work);
    void FetchLink(std::shared_ptr<LinkWork> work);
    void LinkFetched(std::shared_ptr<LinkWork> work, bool ok, bool redirectFollowed);
    void StoreLink(std::shared_ptr<LinkWork> work);
    void NextImage(std::shared_ptr<QStringList> addresses, int index, QString host,
                   std::function<void()> done);

    DialOnDemand::LineUse LineUse_;
    WaitKind Waiting_ = WaitKind::None;
    Done WaitDone_;
    // Counts waits and posted steps, so that one ended or abandoned never acts
    // on a later one.
    quint64 WaitSerial_ = 0;
    QUrl RequestUrl_; // the address of the current request
    FetchKind Fetching_ = FetchKind::EnginePage;
    // The most body bytes the current response may bring (0 before its header).
    qint64 ResponseCap_ = 0;
    // Result links found on the engines' pages, sent for (new or changed),
    // and stored.
    int ResultsFound_ = 0;
    int ResultsOffered_ = 0;
    int ResultsKept_ = 0;
    bool KeepNoticeShown_ = false;
    int QueryCount_ = 0;
    int EngineCount_ = 0;
    // The engine's result page arrived (RetrieveDocument's result).
    bool EngineAnswered_ = false;
    // Engine result pages asked for in the run, and those that came with a
    // good answer.
    int EnginePagesAsked_ = 0;
    int EnginePagesAnswered_ = 0;
    // The loops ran to their end (or there was nothing to run).
    bool RunEnded_ = false;
    bool Unloaded = false;
    bool Released_ = false;
    int EntryDepth_ = 0;
    QString StatusText_;
    QString Caption_;
    int Progress_ = 0;
    bool LinkProgressVisible_ = false;
    int CurrentLink_ = 0;
    int TotalLinks_ = 0;
};
