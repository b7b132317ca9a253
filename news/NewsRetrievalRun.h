#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include "ArticlePipeline.h"
#include "DialOnDemand.h"
#include "KeywordMatch.h"
#include "NewsGroupProject.h"
#include "UseNetParts.h"
#include "WebFiles.h"

class NewsControl;
class QEventLoop;
class mMail;

namespace UseNetModule {
// The program-wide request to stop the news run. Set by a cancel inside a
// tick, by the end of the group list and by a download limit; cleared when a
// run's window loads and again once the run has ended and none of its waits
// is still on the stack.
extern bool StopNews;
} // namespace UseNetModule

// The current group's stored headers: their article numbers in ascending
// order, each row read when its tick comes.
struct GroupHeadersRecordset {
    qint32 NewsGroupID = 0;
    QList<qint32> ArticleNumbers;
    qsizetype RecordCount() const { return ArticleNumbers.size(); }

    // The Read flags, read with the article numbers in the group's one query and kept beside
    // them; the run sets one when it marks that header. A number not listed counts as read.
    QList<bool> ReadFlags;
    bool IsRead(qint32 articleNumber) const {
        const qsizetype i = IndexOf(articleNumber);
        return i < 0 || ReadFlags.value(i, true);
    }
    void SetRead(qint32 articleNumber) {
        const qsizetype i = IndexOf(articleNumber);
        if (i >= 0 && i < ReadFlags.size()) {
            ReadFlags[i] = true;
        }
    }
    qsizetype IndexOf(qint32 articleNumber) const {
        const auto at =
            std::lower_bound(ArticleNumbers.cbegin(), ArticleNumbers.cend(), articleNumber);
        return at != ArticleNumbers.cend() && *at == articleNumber
                   ? qsizetype(at - ArticleNumbers.cbegin())
                   : -1;
    }
};

// One run of a news project: group after group on its server, one stored
// header per tick of Timer1, articles fetched, decoded and catalogued through
// the article pipeline. The run needs no window: frmNews shows what it
// reports and forwards Cancel. The run's state is public under the names the
// engine's routines share.
class NewsRetrievalRun : public QObject, public UseNetModule::ArticlePipelineDriver {
    Q_OBJECT
public:
    explicit NewsRetrievalRun(QObject* parent = nullptr);
    ~NewsRetrievalRun() override;

    // The inactivity timer's interval before TimerHook scaling.
    static constexpr int kTimeoutMs = 30000;
    // Articles that fail one after another before a group is given up for the run.
    static constexpr int kMaxFailuresInARow = 100;
    static constexpr int kMaxRunNotes = 1000;
    // The low-speed rule of every wait: at least this much in two intervals of the timer.
    static constexpr qint64 kMinBytesPerWindow = 1024;
    // A tick goes on with the next header while each is passed over without a wait for the
    // server, for at most about this long; then the event loop gets its turn.
    static constexpr int kTickBudgetMs = 20;

    void setNewsGroupProject(const NewsGroupProject& project) { Project = project; }

    // --- Lifecycle (the window's events forward here) ---
    void Load();
    // First activation: statistics, folders, then the first tick.
    void Activate();
    void button_cancel_Click();
    // The close, run once whatever asks for it: gives back the dial-up line,
    // disconnects and writes the run's results into the project's row. A run
    // closed from outside before it ended by itself counts as canceled.
    void Unload();
    // Asks the window to close (which unloads the run); without a window the
    // run unloads itself.
    void CloseWindow();
    bool IsUnloaded() const { return Unloaded; }
    bool IsReleased() const { return Released_; }

    // --- The engine's routines ---
    void Timer1_Timer();
    void TimeoutTimer_Timer();
    void OpenNextGroup();
    bool Logon(const QString& host);
    bool Authenticate(const QString& userName, const QString& password);
    // Fetches one article of the current group; with makeFile a fresh article
    // file's name (created empty), otherwise "1"; "" when it timed out or the
    // run is stopping. ArticleFailed tells that the control reported an error.
    QString RetrieveArticle(qint32 articleIndex, qint32 articleNumber, const QString& extraText,
                            bool makeFile = true);

    // The Status the run records: the cancel text; the first failure when
    // no group was opened; otherwise "Completed successfully".
    QString RunStatusText(const QDateTime& now) const;
    static QString CanceledStatusText(const QDateTime& now);

    QString Caption() const { return Caption_; }
    QString StatusText() const { return StatusText_; }
    int Progress() const { return Progress_; }
    NewsControl* News = nullptr;
    mMail* Decoder = nullptr;
    QTimer Timer1;
    QTimer TimeoutTimer;

    // --- Pipeline driver ---
    QString FetchArticle(qint32 articleNumber, const QString& label, bool makeFile) override;
    NewsControl* Control() override { return News; }
    bool AfterPart() override;
    bool AttachmentWritten(const QString& path, bool written) override;
    void ShowStatus(const QString& text) override { SetStatusText(text); }
    void AddNote(const QString& text) override { AddRunNote(text); }

    // What the run could not do, oldest first; each note is also shown in the status line.
    void AddRunNote(const QString& text);

public slots:
    void News_Connected();
    void News_Disconnected();
    void News_Authenticated();
    void News_GroupSelected();
    void News_IncomingData();
    void News_XOVERStatus(int percent);
    void News_XOVERFinished();
    void News_LinesReceived(int lines);
    void News_ArticleRetrieved();
    void News_Error(const QString& message);
    void Decoder_AsyncError(qint16 code, const QString& message);

signals:
    void CaptionChanged(const QString& caption);
    void StatisticsStarted(const QString& projectTitle);
    void ShowIconsRequested();
    void FilesObjectChanged();
    void StatusTextChanged(const QString& text);
    void ProgressChanged(int percent);
    void BusyChanged(bool busy);
    // The preview: the position in the group, the header considered or
    // fetched (with the part text of a post), each attachment decoded.
    void HeaderIndexChanged(int index);
    void HeaderTotalChanged(int total);
    void HeaderShown(const UseNetModule::ArticleHeader& header, const QString& extraText);
    void AttachmentDecoded(const QString& path);
    void CloseRequested();
    void RunUnloaded();
    void RunReleased();

public:
    // --- Run state ---
    NewsGroupProject Project;
    bool Activated = false;
    WebFiles FilesObject;
    QString ListDelimiter;
    qint64 StartTick = 0;
    qint64 EndTick = 0;
    bool RunCanceled = false;
    bool CancelInProgress = false;
    bool NeedNextGroup = false;
    qint32 HeaderIndex = 0;
    qint32 HeaderTotal = 0;
    QString CurrentGroup;
    QString CurrentServer;
    qint32 CurrentServerID = 0;
    qint32 CurrentGroupID = 0;
    QString CurrentUserName;
    QString CurrentPassword;
    GroupHeadersRecordset GroupHeaders;
    bool TimedOut = false;
    bool DataArrived = false;
    bool ServerConnected = false;
    bool LogonAccepted = false;
    bool GroupOpened = false;
    bool HeadersDone = false;
    bool ArticleDone = false;
    bool ArticleFailed = false;
    qint32 ExpectedLines = 0;
    qint64 RunFilesWritten = 0;
    qint64 RunBytesWritten = 0;
    QStringList DoneBaseSubjects;
    // Groups whose headers were fetched, and the first reason a group could
    // not be (the Status of a run that opened none).
    int GroupsOpened = 0;
    QString FirstFailure;
    QStringList RunNotes;
    // A scheduled run: nobody answers a box, so what one would say goes to the notes only.
    bool Unattended = false;
    // Groups walked to their end (not given up, not every fetch failed); a run whose failure
    // ended it before its last group.
    int GroupsCompleted = 0;
    bool RunCutShort = false;
    bool GroupWalking = false;
    bool GroupGivenUp = false;
    int FailuresInARow = 0;
    int GroupFetchesFailed = 0;
    int GroupFetchesCame = 0;
    bool HeadersFailed = false;
    QString LastErrorText;
    // Servers whose secure connection failed in this run: their other groups are skipped.
    QStringList SecureFailedServers;
    bool RunEnded = false;
    bool Unloaded = false;

    // The steps one header goes through (HandleHeader runs them in this order), each on the
    // working values of one tick; public so that each can be driven on its own.
    enum class Step { Next, PassOver, Stopped };
    struct HeaderTick {
        qint32 number = 0;
        UseNetModule::ArticleHeader header;
        UseNetModule::ArticleWork work;
        QList<qint32> handled; // the headers marked read when it is handled
        QStringList kept;      // attachments kept
        QString base;          // a post's base subject
        bool multiPart = false;
        bool fetched = false;
        bool keep = true;
    };
    void HandleHeader();
    Step FilterHeader(HeaderTick& t);
    Step EnsureConnected();
    Step AssemblePost(HeaderTick& t);
    Step FetchArticleText(HeaderTick& t, UseNetModule::ArticlePipeline& pipeline);
    Step DecodeArticle(HeaderTick& t, UseNetModule::ArticlePipeline& pipeline);
    Step KeepOrDrop(HeaderTick& t);
    Step MarkHandled(HeaderTick& t);
    Step RecordKept(HeaderTick& t, UseNetModule::ArticlePipeline& pipeline);

private:
    template <class, class> friend class RunEntry;
    enum class Waiting { Nothing, Connection, Logon, Group, Headers, Article };

    void EndOfTick(UseNetModule::ArticleWork* work);
    bool Reconnect();
    bool SelectGroup();
    bool MatchesAnyQuery(const QString& text) const;
    bool PassesAttachmentFilters(const QString& name) const;
    void MarkRead(const QList<qint32>& articleNumbers);
    // Counts a kept attachment in the run's totals and shows it in the preview.
    void CountKept(const QString& path);
    void RecordArticle(UseNetModule::ArticlePipeline& pipeline,
                       const UseNetModule::ArticleHeader& header, const QString& articleFile,
                       const QString& attachmentFile);
    bool WaitFor(const std::function<bool()>& done);
    // Ends the turn of the current wait's loop, so that it looks at its flags now.
    void WakeWait();
    void StartTimeout();
    void StopTimeout();
    void NoteFailure(const QString& text);
    // A note, and a box as well when somebody is there to read it.
    void Tell(const QString& text);
    void CountFetch(bool came, const QString& failure);
    void StampProjectRow();
    void WriteProjectRow();
    bool DoEvents();
    void SetStatusText(const QString& text);
    void SetProgress(int percent);
    void SetCaption(const QString& caption);
    void SetBusy(bool busy);
    static qint64 TickCount();

    DialOnDemand::LineUse LineUse_;
    int TimeoutFirings_ = 0;
    QEventLoop* WaitLoop_ = nullptr;
    qint64 BytesAtFiring_[2] = {0, 0};
    Waiting Waiting_ = Waiting::Nothing;
    bool WaitFailed_ = false;
    // The run asked for its own close (its end, a cancel, a failure).
    bool ClosingItself_ = false;
    QString Caption_;
    QString StatusText_;
    int Progress_ = 0;
    int EntryDepth_ = 0;
    bool Released_ = false;
    // Waits begun in this run: a header that began none needed no server.
    int WaitsBegun_ = 0;

    // What the header filters read of the tick's row (GetHeaderSummaries): read ahead with
    // the rows after it, in one query for a run of them, while the tick goes on.
    UseNetModule::ArticleHeader TickHeader(qint32 articleNumber);
    // Forgets the rows read ahead: the next tick reads its own.
    void DropReadAhead();
    // A tick ends by its time budget with the rest of its last run read for nothing: runs
    // stay short enough for that to cost little.
    static constexpr qsizetype kFirstReadAhead = 16;
    static constexpr qsizetype kMostReadAhead = 256;
    QList<UseNetModule::ArticleHeader> AheadHeaders_;
    qsizetype AheadFrom_ = 0; // the position in the group of AheadHeaders_'s first
    qsizetype AheadChunk_ = 0;

    // The queries, parsed and made ready once while the project's queries stay as they are.
    struct ParsedQuery {
        QString query;
        bool matchCase = false;
        UseNetModule::PreparedQuery prepared;
    };
    mutable QList<ParsedQuery> ParsedQueries_;
};
