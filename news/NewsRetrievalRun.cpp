#include "NewsRetrievalRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlQuery>

#include <cmath>

#include "AppFolder.h"
#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Dialogs.h"
#include "EncodedWords.h"
#include "ErrorReport.h"
#include "Events.h"
#include "IncomingFileRecorder.h"
#include "KeywordMatch.h"
#include "NewsControl.h"
#include "RunEntry.h"
#include "RunStatus.h"
#include "UseNetLookups.h"
#include "Wait.h"
#include "WebPrepEncoding.h"
#include "WebPrepFiles.h"
#include "WebPrepKeywords.h"
#include "WebPrepUrl.h"
#include "mMail.h"

using namespace UseNetModule;

Q_LOGGING_CATEGORY(lcNewsRun, "wendrin.news")

namespace UseNetModule {
bool StopNews = false;
} // namespace UseNetModule

// A run closed from inside one of its waits is released only once every wait
// has returned. The run has then ended: the news reader's part search is not
// stopped by it.
struct LetPartSearchGoOn {
    void operator()() const { StopNews = false; }
};
using NewsRunEntry = RunEntry<NewsRetrievalRun, LetPartSearchGoOn>;

namespace {

constexpr qint64 kBytesPerMB = 1024000;

QString usenetFolder() {
    return ArticlePipeline::UsenetFolder();
}

void removeIfEmpty(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    if (info.isFile() && info.size() == 0) {
        QFile::remove(path);
    }
}

void removeFile(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QFile::remove(path);
    }
}

} // namespace

NewsRetrievalRun::NewsRetrievalRun(QObject* parent) : QObject(parent) {
    News = new NewsControl(this);
    Decoder = new mMail(this);
    connect(News, &NewsControl::Connected, this, &NewsRetrievalRun::News_Connected);
    connect(News, &NewsControl::Disconnected, this, &NewsRetrievalRun::News_Disconnected);
    connect(News, &NewsControl::Authenticated, this, &NewsRetrievalRun::News_Authenticated);
    connect(News, &NewsControl::GroupSelected, this, &NewsRetrievalRun::News_GroupSelected);
    connect(News, &NewsControl::IncomingData, this, &NewsRetrievalRun::News_IncomingData);
    connect(News, &NewsControl::XOVERStatus, this, &NewsRetrievalRun::News_XOVERStatus);
    connect(News, &NewsControl::XOVERFinished, this, &NewsRetrievalRun::News_XOVERFinished);
    connect(News, &NewsControl::LinesReceived, this, &NewsRetrievalRun::News_LinesReceived);
    connect(News, &NewsControl::ArticleRetrieved, this, &NewsRetrievalRun::News_ArticleRetrieved);
    connect(News, &NewsControl::Error, this, &NewsRetrievalRun::News_Error);
    connect(Decoder, &mMail::AsyncError, this, &NewsRetrievalRun::Decoder_AsyncError);

    // The run timer only hands the next header to the next turn of the
    // event loop; the inactivity timer measures silence and keeps its value.
    Timer1.setSingleShot(true);
    Timer1.setInterval(0);
    TimeoutTimer.setInterval(TimerHook::Scaled(kTimeoutMs));
    connect(&Timer1, &QTimer::timeout, this, &NewsRetrievalRun::Timer1_Timer);
    connect(&TimeoutTimer, &QTimer::timeout, this, &NewsRetrievalRun::TimeoutTimer_Timer);
}

NewsRetrievalRun::~NewsRetrievalRun() {
    Timer1.stop();
    TimeoutTimer.stop();
    News->disconnect(this);
    Decoder->disconnect(this);
    News->Abort();
}

qint64 NewsRetrievalRun::TickCount() {
    return RunStatus::TickCount();
}

bool NewsRetrievalRun::DoEvents() {
    Events::DoEvents();
    return !Unloaded;
}

void NewsRetrievalRun::SetStatusText(const QString& text) {
    StatusText_ = text;
    emit StatusTextChanged(text);
}

void NewsRetrievalRun::SetProgress(int percent) {
    if (Progress_ != percent) {
        Progress_ = percent;
        emit ProgressChanged(percent);
    }
}

void NewsRetrievalRun::SetCaption(const QString& caption) {
    Caption_ = caption;
    emit CaptionChanged(caption);
}

void NewsRetrievalRun::SetBusy(bool busy) {
    emit BusyChanged(busy);
}

// ---------------------------------------------------------------------------
// Load, activation, cancel, close

void NewsRetrievalRun::Load() {
    NewsRunEntry entry(this);
    LineUse_.Take();
    emit ShowIconsRequested();
    ListDelimiter = QString(QChar(27));
    News->setDatabase(Catalogue::Db());
    StopNews = false;
}

void NewsRetrievalRun::Activate() {
    NewsRunEntry entry(this);
    if (Activated || Unloaded) {
        return;
    }
    Activated = true;
    if (!DoEvents()) {
        return;
    }
    StartTick = TickCount();
    emit StatisticsStarted(Project.Title);
    FilesObject = WebFiles::ForFileTypes(Project.FileTypes);
    emit FilesObjectChanged();
    if (!DoEvents()) {
        return;
    }
    if (!QDir().mkpath(ArticlePipeline::AttachmentsFolder())) {
        ReportError(QStringLiteral("The folder could not be made: ") +
                    ArticlePipeline::AttachmentsFolder());
    }
    // An article larger than the project's file-size limit, or than 64 MiB without one, is
    // abandoned while it arrives.
    News->setMaxArticleBytes(Project.Limit_MaxFileSize > 0 ? qint64(Project.Limit_MaxFileSize) * 1024
                                                           : 0);
    NeedNextGroup = true;
    Timer1.start();
}

void NewsRetrievalRun::button_cancel_Click() {
    NewsRunEntry entry(this);
    if (Unloaded || CancelInProgress) {
        return;
    }
    const bool confirmed = RunStatus::ConfirmCancel();
    // The run went on while the question was open and may have ended.
    if (!confirmed || Unloaded) {
        return;
    }
    RunCanceled = true;
    if (Timer1.isActive()) {
        // Between ticks: nothing is waiting.
        Timer1.stop();
        News->Abort();
        CloseWindow();
        return;
    }
    // A tick is running, perhaps inside a wait: it ends on StopNews.
    CancelInProgress = true;
    SetCaption(QStringLiteral("Closing....Please wait."));
    News->Abort();
    StopNews = true;
    CloseWindow();
}

void NewsRetrievalRun::CloseWindow() {
    NewsRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    ClosingItself_ = true;
    emit CloseRequested();
    Unload();
}

void NewsRetrievalRun::Unload() {
    NewsRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    Unloaded = true;
    // Closed from outside (the program ending) before the run ended or closed
    // itself: the run did not complete, and its row must not say so.
    if (!ClosingItself_ && !RunEnded) {
        RunCanceled = true;
    }
    Timer1.stop();
    TimeoutTimer.stop();
    // A wait of a tick still on the stack ends at once.
    if (EntryDepth_ > 1) {
        StopNews = true;
    }
    SetBusy(false);
    LineUse_.Release();
    News->disconnect(this);
    Decoder->disconnect(this);
    News->Disconnect();
    EndTick = TickCount();
    WriteProjectRow();
    emit RunUnloaded();
}

QString NewsRetrievalRun::CanceledStatusText(const QDateTime& now) {
    return RunStatus::ProjectStatusText(true, now);
}

QString NewsRetrievalRun::RunStatusText(const QDateTime& now) const {
    if (RunCanceled) {
        return CanceledStatusText(now);
    }
    // A run completed when it walked at least one group to its end and was not cut off;
    // otherwise its first failure says why not, as the web run says it.
    if (FirstFailure.isEmpty() || (GroupsCompleted > 0 && !RunCutShort)) {
        return QStringLiteral("Completed successfully");
    }
    return QStringLiteral("Not completed: ") + FirstFailure;
}

void NewsRetrievalRun::AddRunNote(const QString& text) {
    qCInfo(lcNewsRun).noquote() << text;
    // A group of a million failing headers must not make a million notes.
    if (RunNotes.size() < kMaxRunNotes) {
        RunNotes.append(text);
    }
    SetStatusText(text);
}

void NewsRetrievalRun::Tell(const QString& text) {
    AddRunNote(text);
    // Nobody is there to answer a box in a scheduled run.
    if (!Unattended) {
        Dialogs::MsgBox(text, Dialogs::vbInformation);
    }
}

void NewsRetrievalRun::NoteFailure(const QString& text) {
    if (FirstFailure.isEmpty()) {
        FirstFailure = text;
    }
}

void NewsRetrievalRun::WriteProjectRow() {
    const QDateTime now = QDateTime::currentDateTime();
    RunStatus::WriteProjectRow(Project.ProjectID, RunStatus::RunColumns::News, now,
                               {RunStatusText(now), RunStatus::ElapsedTenths(StartTick, EndTick),
                                FilesObject.TotalFilesWritten(), FilesObject.TotalBytesWritten()});
}

void NewsRetrievalRun::StampProjectRow() {
    if (Project.ProjectID == 0) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery update;
    Catalogue::Exec(update,
                    QStringLiteral("UPDATE Projects SET LastUpdatedDate = ?, LastUpdatedTime = ? "
                                   "WHERE ProjectID = ?"),
                    {now.date().toString(Qt::ISODate),
                     now.time().toString(QStringLiteral("HH:mm:ss")), Project.ProjectID});
}

// ---------------------------------------------------------------------------
// Waits and the server dialogue

void NewsRetrievalRun::StartTimeout() {
    TimedOut = false;
    DataArrived = false;
    TimeoutFirings_ = 0;
    BytesAtFiring_[0] = BytesAtFiring_[1] = News->BytesReceived();
    TimeoutTimer.start(TimerHook::Scaled(kTimeoutMs));
}

void NewsRetrievalRun::StopTimeout() {
    TimeoutTimer.stop();
}

void NewsRetrievalRun::TimeoutTimer_Timer() {
    if (!DataArrived) {
        TimedOut = true;
    }
    DataArrived = false;
    // A server that drips keeps every interval from being silent: under kMinBytesPerWindow
    // in the last two intervals (60 s) ends the wait as well, as the web control does.
    const qint64 now = News->BytesReceived();
    if (++TimeoutFirings_ >= 2 && now - BytesAtFiring_[0] < kMinBytesPerWindow) {
        TimedOut = true;
    }
    BytesAtFiring_[0] = BytesAtFiring_[1];
    BytesAtFiring_[1] = now;
    WakeWait();
}

bool NewsRetrievalRun::WaitFor(const std::function<bool()>& done) {
    ++WaitsBegun_;
    WaitFailed_ = false;
    // The events that can end the wait wake its loop at once (WakeWait); the short tick only
    // catches what no event announces. A post of thousands of parts must not pay a tick for
    // every part.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    QEventLoop* const outer = WaitLoop_;
    WaitLoop_ = &loop;
    bool stopped = false;
    for (;;) {
        if (done() || TimedOut || WaitFailed_) {
            break;
        }
        if (StopNews || Unloaded) {
            stopped = true;
            break;
        }
        loop.exec();
    }
    WaitLoop_ = outer;
    Waiting_ = Waiting::Nothing;
    return !stopped;
}

void NewsRetrievalRun::WakeWait() {
    if (WaitLoop_) {
        WaitLoop_->quit();
    }
}

bool NewsRetrievalRun::Logon(const QString& host) {
    ServerConnected = false;
    StartTimeout();
    News->Disconnect();
    ServerConnected = false;
    News->setHost(host);
    Waiting_ = Waiting::Connection;
    News->Connect();
    SetBusy(true);
    SetStatusText(QStringLiteral("Connecting to ") + host);
    if (!WaitFor([this] { return ServerConnected; })) {
        return false;
    }
    SetBusy(false);
    StopTimeout();
    return ServerConnected && !TimedOut;
}

bool NewsRetrievalRun::Authenticate(const QString& userName, const QString& password) {
    if (userName.isEmpty()) {
        return true;
    }
    News->setUserName(userName);
    News->setPassword(password);
    LogonAccepted = false;
    Waiting_ = Waiting::Logon;
    News->Authenticate();
    SetBusy(true);
    StartTimeout();
    SetStatusText(QStringLiteral("Authenticating ") + userName);
    if (!WaitFor([this] { return LogonAccepted; })) {
        return false;
    }
    SetBusy(false);
    StopTimeout();
    return LogonAccepted;
}

bool NewsRetrievalRun::SelectGroup() {
    GroupOpened = false;
    StartTimeout();
    Waiting_ = Waiting::Group;
    News->setGroup(CurrentGroup);
    SetBusy(true);
    SetStatusText(QStringLiteral("Opening ") + CurrentGroup);
    if (!WaitFor([this] { return GroupOpened; })) {
        return false;
    }
    SetBusy(false);
    StopTimeout();
    return true;
}

void NewsRetrievalRun::OpenNextGroup() {
    NewsRunEntry entry(this);
    if (Project.NewsGroups.Count() == 0) {
        StampProjectRow();
        RunEnded = true;
        StopNews = true;
        return;
    }
    NeedNextGroup = false;
    const NewsGroup group = *Project.NewsGroups.Item(1);
    Project.NewsGroups.Remove(1);
    CurrentGroup = group.NewsGroup;
    CurrentServer = group.NewsServer;
    CurrentServerID = GetNewsServerID(CurrentServer);
    // A group skipped below has no headers to walk.
    HeaderIndex = 0;
    HeaderTotal = 0;
    GroupHeaders = GroupHeadersRecordset();
    DropReadAhead();

    if (ServerRequiresLogon(CurrentServerID)) {
        CurrentUserName = GetServerUserName(CurrentServerID);
        CurrentPassword = GetServerPassword(CurrentServerID);
    } else {
        CurrentUserName.clear();
        CurrentPassword.clear();
    }
    News->setPort(GetServerPort(CurrentServerID));
    News->setUseTLS(ServerUsesTLS(CurrentServerID));
    if (SecureFailedServers.contains(CurrentServer, Qt::CaseInsensitive)) {
        return;
    }

    // A group on the server of the one before reuses its connection; a
    // connection that dropped meanwhile is made again.
    if (News->Host() != CurrentServer || !ServerConnected) {
        const bool connected = Logon(CurrentServer);
        if (StopNews || Unloaded) {
            return;
        }
        if (!connected && !News->SecureFailure().isEmpty()) {
            // Given up, never tried again in plain text.
            const QString message = News->SecureFailure();
            SecureFailedServers.append(CurrentServer);
            NoteFailure(message);
            Tell(message);
            return;
        }
        const bool accepted = Authenticate(CurrentUserName, CurrentPassword);
        if (StopNews || Unloaded) {
            return;
        }
        if (!connected || !accepted) {
            NoteFailure(connected ? QStringLiteral("Could not log on to the server.")
                                  : QStringLiteral("Could not connect to host."));
            return;
        }
    }
    SetCaption(QStringLiteral("Project:") + Project.Title + QStringLiteral(" - Newsgroup:") +
               CurrentGroup);
    CurrentGroupID = GetNewsGroupID(CurrentGroup, CurrentServerID);

    if (!SelectGroup()) {
        return;
    }
    if (!GroupOpened) {
        NoteFailure(QStringLiteral("Could not open the group."));
        Tell(QStringLiteral("Could not open the group."));
        return;
    }

    SetStatusText(QStringLiteral("Retrieving headers for ") + CurrentGroup);
    qint32 highest = 0;
    {
        QSqlQuery query;
        if (Catalogue::Exec(query,
                            QStringLiteral("SELECT MAX(ArticleNumber) FROM GroupHeaders "
                                           "WHERE NewsServerID = ? AND NewsGroupID = ?"),
                            {CurrentServerID, CurrentGroupID}) &&
            query.next()) {
            highest = qint32(CatalogueValue::Int(query.value(0)));
        }
    }
    HeadersDone = false;
    HeadersFailed = false;
    StartTimeout();
    SetBusy(true);
    Waiting_ = Waiting::Headers;
    News->XOVER(highest, 0);
    if (!WaitFor([this] { return HeadersDone; })) {
        CloseWindow();
        return;
    }
    SetBusy(false);
    StopTimeout();
    if (!HeadersDone) {
        NoteFailure(QStringLiteral("Timed out while retrieving XOVER data."));
        RunCutShort = true;
        Tell(QStringLiteral("Timed out while retrieving XOVER data."));
        CloseWindow();
        return;
    }
    if (HeadersFailed) {
        // Refused or broken off: the group is passed over, the run goes on.
        const QString text = CurrentGroup + QStringLiteral(": ") + LastErrorText;
        NoteFailure(text);
        AddRunNote(text);
        return;
    }
    ++GroupsOpened;
    GroupWalking = true;
    GroupGivenUp = false;
    FailuresInARow = 0;
    GroupFetchesFailed = 0;
    GroupFetchesCame = 0;

    SetStatusText(QStringLiteral("Searching newsgroup..."));
    GroupHeaders.NewsGroupID = CurrentGroupID;
    QSqlQuery keys;
    if (Catalogue::Exec(keys,
                        QStringLiteral("SELECT ArticleNumber, Read FROM GroupHeaders "
                                       "WHERE NewsGroupID = ? ORDER BY ArticleNumber"),
                        {CurrentGroupID})) {
        while (keys.next()) {
            GroupHeaders.ArticleNumbers.append(qint32(CatalogueValue::Int(keys.value(0))));
            GroupHeaders.ReadFlags.append(CatalogueValue::Bool(keys.value(1)));
        }
    }
    HeaderTotal = qint32(GroupHeaders.RecordCount());
    emit HeaderTotalChanged(HeaderTotal);
    HeaderIndex = 0;
}

QString NewsRetrievalRun::RetrieveArticle(qint32 articleIndex, qint32 articleNumber,
                                          const QString& extraText, bool makeFile) {
    NewsRunEntry entry(this);
    const ArticleHeader header = GetArticleHeader(CurrentServerID, CurrentGroupID, articleNumber);
    ExpectedLines = header.Lines;
    emit HeaderIndexChanged(articleIndex);
    emit HeaderShown(header, extraText);
    ArticleDone = false;
    ArticleFailed = false;
    StartTimeout();
    SetStatusText(QStringLiteral("Retrieving article...."));
    Waiting_ = Waiting::Article;
    News->RetrieveArticle(QString::number(articleNumber));
    if (!WaitFor([this] { return ArticleDone; })) {
        return {};
    }
    StopTimeout();
    if (!ArticleDone) {
        // A server that let a request run into the time-out is not trusted
        // with the next one: the next header connects anew.
        CountFetch(false, QStringLiteral("The article %1 did not come in time.").arg(articleNumber));
        News->Disconnect();
        return {};
    }
    CountFetch(!ArticleFailed, LastErrorText);
    if (!makeFile) {
        return QStringLiteral("1");
    }
    return WebPrepModule::GetUniqueFileName(usenetFolder(), QStringLiteral("html"));
}

bool NewsRetrievalRun::Reconnect() {
    if (!Logon(CurrentServer) || StopNews || Unloaded) {
        return false;
    }
    if (!Authenticate(CurrentUserName, CurrentPassword) || StopNews || Unloaded) {
        return false;
    }
    // A new connection has no group selected.
    return SelectGroup() && GroupOpened;
}

// ---------------------------------------------------------------------------
// Events of the controls

void NewsRetrievalRun::News_Connected() {
    ServerConnected = true;
    WakeWait();
}

void NewsRetrievalRun::News_Disconnected() {
    ServerConnected = false;
    if (Waiting_ == Waiting::Connection) {
        WaitFailed_ = true;
    }
    WakeWait();
}

void NewsRetrievalRun::News_Authenticated() {
    LogonAccepted = true;
    WakeWait();
}

void NewsRetrievalRun::News_GroupSelected() {
    GroupOpened = true;
    WakeWait();
}

void NewsRetrievalRun::News_IncomingData() {
    DataArrived = true;
}

void NewsRetrievalRun::News_XOVERStatus(int percent) {
    percent = qBound(0, percent, 100);
    SetProgress(percent);
    if (percent == 100) {
        // The inactivity time-out stays on: a server that never sends the closing dot must
        // not hold the run for ever.
        SetProgress(0);
        SetStatusText(QStringLiteral("Sorting headers..."));
    }
}

void NewsRetrievalRun::News_XOVERFinished() {
    SetProgress(0);
    HeadersDone = true;
    WakeWait();
}

void NewsRetrievalRun::News_LinesReceived(int lines) {
    if (ExpectedLines <= 0) {
        SetProgress(0);
        return;
    }
    const int percent = int(std::lround(double(lines) * 100.0 / double(ExpectedLines)));
    if (percent <= 100) {
        SetProgress(percent);
    }
}

void NewsRetrievalRun::News_ArticleRetrieved() {
    ArticleDone = true;
    SetProgress(0);
    WakeWait();
}

void NewsRetrievalRun::News_Error(const QString& message) {
    LastErrorText = message;
    if (Waiting_ == Waiting::Headers) {
        HeadersFailed = true;
    }
    ArticleFailed = true;
    ArticleDone = true;
    // A refused logon or group, or a connection that could not be made, is
    // an answer: the wait need not run into its time-out.
    if (Waiting_ == Waiting::Connection || Waiting_ == Waiting::Logon ||
        Waiting_ == Waiting::Group) {
        WaitFailed_ = true;
    }
    WakeWait();
}

void NewsRetrievalRun::Decoder_AsyncError(qint16 code, const QString& message) {
    const QString text = QStringLiteral("Decoder error: ") + QString::number(code);
    AddRunNote(text + QStringLiteral(" (") + message + QLatin1Char(')'));
    // A block that decoded to nothing leaves the article as text, which the pipeline notes:
    // nobody need be asked about it. A post refused by a check is told by its subject once
    // the pipeline has it.
    if (code == mMail::NothingEncoded || Unattended || !Decoder->FailedCheck().isEmpty()) {
        return;
    }
    Dialogs::MsgBox(text, Dialogs::vbInformation);
}

// ---------------------------------------------------------------------------
// The tick

void NewsRetrievalRun::Timer1_Timer() {
    NewsRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (!DoEvents()) {
        return;
    }
    Timer1.stop();
    if (NeedNextGroup) {
        OpenNextGroup();
        if (Unloaded) {
            return;
        }
    }
    if (StopNews) {
        CloseWindow();
        return;
    }
    if (HeaderIndex >= HeaderTotal) {
        if (GroupWalking) {
            // Walked to its end; a group whose every fetch failed did not complete.
            GroupWalking = false;
            if (!GroupGivenUp && !(GroupFetchesFailed > 0 && GroupFetchesCame == 0)) {
                ++GroupsCompleted;
            }
        }
        NeedNextGroup = true;
        Timer1.start();
        return;
    }
    // Headers passed over without a word to the server (read, or refused by the filters) are
    // taken one after another in this tick: a group of a hundred thousand must not pay a turn
    // of the event loop for each. The first header that waited for the server, the group's
    // end or the time budget ends the tick; Cancel then acts before the next header.
    QElapsedTimer budget;
    budget.start();
    // The rows are read ahead for this tick only: the next one reads them afresh.
    const auto dropReadAhead = qScopeGuard([this] { DropReadAhead(); });
    for (bool first = true;; first = false) {
        ++HeaderIndex;
        if (first && !DoEvents()) {
            return;
        }
        // The figures change only with an attachment kept, which ends the tick: the list is
        // refreshed once a tick.
        if (first) {
            emit FilesObjectChanged();
        }
        if (StopNews) {
            CloseWindow();
            return;
        }
        // Download limits: no further header once one is passed.
        if (Project.Limit_DownloadedFiles > 0 && RunFilesWritten > Project.Limit_DownloadedFiles) {
            StopNews = true;
            CloseWindow();
            return;
        }
        if (Project.Limit_CombinedFileSize > 0 &&
            RunBytesWritten > Project.Limit_CombinedFileSize * kBytesPerMB) {
            StopNews = true;
            CloseWindow();
            return;
        }
        const int waits = WaitsBegun_;
        HandleHeader();
        // A tick that ended otherwise than by starting the next one (a close, a run standing
        // still) ends the walk; so does a header that waited for the server.
        if (!Timer1.isActive() || Unloaded || WaitsBegun_ != waits ||
            HeaderIndex >= HeaderTotal || budget.elapsed() >= kTickBudgetMs) {
            return;
        }
        Timer1.stop();
    }
}

bool NewsRetrievalRun::MatchesAnyQuery(const QString& text) const {
    // Asked for every header: the queries are parsed again only when the project's changed.
    bool same = ParsedQueries_.size() == Project.Searches.Count();
    qsizetype i = 0;
    for (const SearchQuery& query : Project.Searches) {
        if (!same) {
            break;
        }
        const ParsedQuery& parsed = ParsedQueries_.at(i++);
        same = parsed.query == query.Query && parsed.matchCase == query.MatchCase;
    }
    if (!same) {
        ParsedQueries_.clear();
        for (const SearchQuery& query : Project.Searches) {
            QStringList must, any, none;
            WebPrepModule::ParseSearchExpression(query.Query, must, any, none);
            ParsedQueries_.append(ParsedQuery{query.Query, query.MatchCase,
                                              PreparedQuery(must, any, none, query.MatchCase)});
        }
    }
    for (const ParsedQuery& parsed : std::as_const(ParsedQueries_)) {
        if (parsed.prepared.Matches(text)) {
            return true;
        }
    }
    return false;
}

UseNetModule::ArticleHeader NewsRetrievalRun::TickHeader(qint32 articleNumber) {
    const qsizetype at = qsizetype(HeaderIndex) - 1;
    const QList<qint32>& numbers = GroupHeaders.ArticleNumbers;
    // A header asked for outside the walk is read by itself.
    if (GroupHeaders.NewsGroupID != CurrentGroupID || at < 0 || at >= numbers.size() ||
        numbers.at(at) != articleNumber) {
        return GetArticleHeader(CurrentServerID, CurrentGroupID, articleNumber);
    }
    if (at < AheadFrom_ || at >= AheadFrom_ + AheadHeaders_.size()) {
        // A tick that goes on reads further ahead each time; one that ends soon (a header
        // that is fetched) read little it did not need.
        AheadChunk_ = AheadChunk_ == 0 ? kFirstReadAhead : qMin(AheadChunk_ * 2, kMostReadAhead);
        AheadFrom_ = at;
        AheadHeaders_ =
            GetHeaderSummaries(CurrentServerID, CurrentGroupID, numbers.mid(at, AheadChunk_));
    }
    const ArticleHeader& header = AheadHeaders_.at(at - AheadFrom_);
    // Read for another row (the group's list was changed under it): read it by itself.
    if (header.ArticleNumber != articleNumber && header.ArticleNumber != 0) {
        return GetArticleHeader(CurrentServerID, CurrentGroupID, articleNumber);
    }
    return header;
}

void NewsRetrievalRun::DropReadAhead() {
    AheadHeaders_.clear();
    AheadFrom_ = 0;
    AheadChunk_ = 0;
}

bool NewsRetrievalRun::PassesAttachmentFilters(const QString& name) const {
    bool keep = true;
    if (!Project.FileTypes.isEmpty()) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString type = dot < 0 ? QString() : name.mid(dot + 1);
        keep = false;
        for (const QString& entry : Project.FileTypes) {
            if (entry.compare(type, Qt::CaseInsensitive) == 0) {
                keep = true;
                break;
            }
        }
    }
    if (keep && !Project.FilesToExclude.isEmpty()) {
        for (const QString& entry : Project.FilesToExclude) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                keep = false;
                break;
            }
        }
    }
    if (keep && !Project.FilesToDownload.isEmpty()) {
        keep = false;
        for (const QString& entry : Project.FilesToDownload) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                keep = true;
                break;
            }
        }
    }
    return keep;
}

void NewsRetrievalRun::MarkRead(const QList<qint32>& articleNumbers) {
    Catalogue::Transaction transaction;
    QList<qint32> marked;
    for (const qint32 number : articleNumbers) {
        QSqlQuery update;
        if (Catalogue::Exec(update,
                            QStringLiteral("UPDATE GroupHeaders SET Read = 1 WHERE "
                                           "NewsServerID = ? AND NewsGroupID = ? AND "
                                           "ArticleNumber = ?"),
                            {CurrentServerID, CurrentGroupID, number})) {
            marked.append(number);
        }
    }
    // The group's flags in memory follow what was stored; a failed update leaves a flag as it
    // was. Without a transaction of their own the updates stood one by one.
    const bool stored = transaction.active() ? transaction.commit() : true;
    if (stored && GroupHeaders.NewsGroupID == CurrentGroupID) {
        for (const qint32 number : std::as_const(marked)) {
            GroupHeaders.SetRead(number);
        }
    }
}

// One header goes through these steps in turn; each says whether the next one follows, the
// header is passed over (the end of the tick, nothing of it kept) or the run has stopped (its
// window closed or the run stands still).
void NewsRetrievalRun::HandleHeader() {
    HeaderTick t;
    t.number = GroupHeaders.ArticleNumbers.value(HeaderIndex - 1);
    t.handled = {t.number};
    emit HeaderIndexChanged(HeaderIndex);
    ArticlePipeline pipeline(*this, *Decoder);
    const std::function<Step()> steps[] = {
        [&] { return FilterHeader(t); },       [&] { return EnsureConnected(); },
        [&] { return AssemblePost(t); },       [&] { return FetchArticleText(t, pipeline); },
        [&] { return DecodeArticle(t, pipeline); }, [&] { return KeepOrDrop(t); },
        [&] { return MarkHandled(t); },        [&] { return RecordKept(t, pipeline); },
    };
    for (const auto& step : steps) {
        switch (step()) {
        case Step::Next:
            continue;
        case Step::PassOver:
            EndOfTick(t.fetched ? &t.work : nullptr);
            return;
        case Step::Stopped:
            return;
        }
    }
    EndOfTick(&t.work);
}

// Filter: a header already read, or refused by the subject, From or size tests, costs no
// traffic.
NewsRetrievalRun::Step NewsRetrievalRun::FilterHeader(HeaderTick& t) {
    if (GroupHeaders.IsRead(t.number)) {
        return Step::PassOver;
    }
    t.header = TickHeader(t.number);
    bool skip = false;
    if (Project.Searches.Count() > 0 && (Project.SearchSubject || Project.SearchFrom)) {
        // Matched as their poster wrote them, encoded words decoded.
        const bool matches =
            (Project.SearchSubject && MatchesAnyQuery(DecodeHeaderWords(t.header.Subject))) ||
            (Project.SearchFrom && MatchesAnyQuery(DecodeHeaderWords(t.header.From)));
        skip = !matches;
    }
    if (Project.Limit_MaxFileSize > 0 && t.header.ArticleSize > Project.Limit_MaxFileSize * 1024) {
        skip = true;
    }
    if (skip) {
        return Step::PassOver;
    }
    // A header that passed is shown, and may be fetched and recorded: all of it is read.
    t.header = GetArticleHeader(CurrentServerID, CurrentGroupID, t.number);
    emit HeaderShown(t.header, QString());
    return Step::Next;
}

// A connection the server dropped since the group was opened is made again.
NewsRetrievalRun::Step NewsRetrievalRun::EnsureConnected() {
    if (ServerConnected) {
        return Step::Next;
    }
    if (!DialOnDemand::DialOnDemandGate(Unattended ? DialOnDemand::Attendance::Unattended
                                                   : DialOnDemand::Attendance::Attended)) {
        // The run stands still until it is cancelled.
        return Step::Stopped;
    }
    if (Unloaded) {
        return Step::Stopped;
    }
    if (!Reconnect()) {
        if (Unloaded) {
            return Step::Stopped;
        }
        if (!StopNews) {
            const QString message = News->SecureFailure().isEmpty()
                                        ? QStringLiteral("Could not connect to host.")
                                        : News->SecureFailure();
            NoteFailure(message);
            RunCutShort = true;
            Tell(message);
        }
        CloseWindow();
        return Step::Stopped;
    }
    return Step::Next;
}

// Assemble: a multi-part post is taken up through its part 0 or 1 header, once a run, when
// every part is stored and it is not too large; its parts are put in order.
NewsRetrievalRun::Step NewsRetrievalRun::AssemblePost(HeaderTick& t) {
    if (!IsMultiPartSubject(t.header.Subject)) {
        return Step::Next;
    }
    t.multiPart = true;
    t.base = GetBaseSubject(t.header.Subject);
    const qint16 part = GetPartNumber(t.header.Subject);
    const qint16 count = GetPartCount(t.header.Subject);
    if (DoneBaseSubjects.contains(t.base) || (part != 0 && part != 1)) {
        return Step::PassOver;
    }
    if (count <= 1) {
        MarkRead({t.number});
        return Step::PassOver;
    }
    SetStatusText(QStringLiteral("Examining headers for rest of article parts....."));
    const FoundArticleParts found = FindArticleParts(
        t.base, CurrentGroupID, count, [this](const QString& text) { SetStatusText(text); },
        [this](int p) { SetProgress(p); }, [] { return StopNews; });
    if (StopNews || Unloaded) {
        CloseWindow();
        return Step::Stopped;
    }
    if (!found.HasAllParts(count)) {
        // Incomplete: tried again on a later run.
        return Step::PassOver;
    }
    DoneBaseSubjects.append(t.base);
    t.work.PartList = ArticlePipeline::OrderParts(found);
    qint64 size = 0;
    for (const qint32 partNumber : std::as_const(t.work.PartList)) {
        size += GetArticleSize(CurrentServerID, CurrentGroupID, QString::number(partNumber));
    }
    if (Project.Limit_MaxFileSize != 0 && size > Project.Limit_MaxFileSize * 1024) {
        return Step::PassOver;
    }
    return Step::Next;
}

// Fetch: the article, or every part of the post into one article file; a post that is not
// whole keeps nothing. Then the body test and the control's verdict on the last fetch.
NewsRetrievalRun::Step NewsRetrievalRun::FetchArticleText(HeaderTick& t,
                                                           ArticlePipeline& pipeline) {
    t.fetched = true;
    ArticleWork& work = t.work;
    if (!t.multiPart) {
        pipeline.FetchSingle(work, t.number);
    } else {
        work.ArticleNumber = t.number;
        const bool came = pipeline.FetchParts(work);
        if (StopNews || Unloaded || work.Stopped) {
            // A post cut off keeps nothing: only a recorded file stays.
            removeFile(work.ArticleFile);
            CloseWindow();
            return Step::Stopped;
        }
        if (!came) {
            // A part did not come: nothing of the post is kept and its headers stay unread,
            // so a later run tries it again.
            removeFile(work.ArticleFile);
            work.ArticleFile.clear();
            const int k = work.MissingPart;
            AddRunNote(QStringLiteral("The post \"%1\" was passed over: part %2 of %3 "
                                      "(article %4) did not come.")
                           .arg(t.base.trimmed())
                           .arg(k)
                           .arg(work.PartList.size())
                           .arg(work.PartList.value(k - 1)));
        }
        t.handled = work.PartList;
        if (!t.handled.contains(t.number)) {
            t.handled.append(t.number);
        }
    }
    if (StopNews || Unloaded) {
        removeFile(work.ArticleFile);
        CloseWindow();
        return Step::Stopped;
    }
    if (work.ArticleFile.isEmpty()) {
        return Step::PassOver;
    }
    if (Project.SeachArticleBody && Project.Searches.Count() > 0 &&
        !MatchesAnyQuery(News->BodyText())) {
        removeFile(work.ArticleFile);
        work.ArticleFile.clear();
        return Step::PassOver;
    }
    if (ArticleFailed) {
        return Step::PassOver;
    }
    return Step::Next;
}

// Decode: attachments out of the article's text.
NewsRetrievalRun::Step NewsRetrievalRun::DecodeArticle(HeaderTick& t, ArticlePipeline& pipeline) {
    ArticleWork& work = t.work;
    work.Subject = DecodeHeaderWords(t.multiPart ? t.base.trimmed() : t.header.Subject);
    pipeline.AnalyseAndDecode(work);
    if (StopNews || Unloaded || work.Stopped) {
        // Nothing of an article left unrecorded stays behind.
        removeFile(work.ArticleFile);
        for (const QString& file : std::as_const(work.AttachmentFiles)) {
            removeFile(file);
        }
        CloseWindow();
        return Step::Stopped;
    }
    if (work.Refused) {
        // Encoded data that failed its checks keeps nothing; its headers stay unread, so a
        // later run tries it again (the pipeline noted why; a person is told as well).
        if (!Unattended && !work.RefusedText.isEmpty()) {
            Dialogs::MsgBox(work.RefusedText, Dialogs::vbInformation);
        }
        removeFile(work.ArticleFile);
        work.ArticleFile.clear();
        for (const QString& file : std::as_const(work.AttachmentFiles)) {
            removeFile(file);
        }
        work.AttachmentFiles.clear();
        return Step::PassOver;
    }
    // An article file left empty (nothing but the encoded data) is no text to keep: no row
    // may name a file that goes.
    if (QFileInfo(work.ArticleFile).size() == 0) {
        removeFile(work.ArticleFile);
        work.ArticleFile.clear();
    }
    return Step::Next;
}

// Keep or drop: each attachment by the file filters, then the discard options.
NewsRetrievalRun::Step NewsRetrievalRun::KeepOrDrop(HeaderTick& t) {
    ArticleWork& work = t.work;
    for (qsizetype i = 0; i < work.AttachmentFiles.size(); ++i) {
        if (PassesAttachmentFilters(work.AttachmentNames.at(i))) {
            t.kept.append(work.AttachmentFiles.at(i));
        } else {
            removeFile(work.AttachmentFiles.at(i));
        }
    }
    t.keep = work.AttachmentFiles.isEmpty() || !t.kept.isEmpty();
    if (Project.DiscardArticlesWithNoAttachment && t.kept.isEmpty()) {
        t.keep = false;
        removeFile(work.ArticleFile);
        work.ArticleFile.clear();
    }
    if (Project.DiscardBody) {
        removeFile(work.ArticleFile);
        work.ArticleFile.clear();
    }
    if (Project.DiscardAttachment) {
        for (const QString& file : std::as_const(t.kept)) {
            removeFile(file);
        }
        t.kept.clear();
    }
    if (work.ArticleFile.isEmpty() && t.kept.isEmpty()) {
        t.keep = false;
    }
    return Step::Next;
}

// Mark: every header of what was handled is read now, kept or not, so the other part-0 or
// part-1 header of a post does not fetch it again next run.
NewsRetrievalRun::Step NewsRetrievalRun::MarkHandled(HeaderTick& t) {
    MarkRead(t.handled);
    if (!t.keep) {
        removeFile(t.work.ArticleFile);
        for (const QString& file : std::as_const(t.kept)) {
            removeFile(file);
        }
        t.work.ArticleFile.clear();
        t.work.AttachmentFile.clear();
        t.work.AttachmentFiles.clear();
        return Step::PassOver;
    }
    return Step::Next;
}

// Record: the kept attachments count in the run's totals; one row per attachment kept, the
// first also holding the article text.
NewsRetrievalRun::Step NewsRetrievalRun::RecordKept(HeaderTick& t, ArticlePipeline& pipeline) {
    for (const QString& file : std::as_const(t.kept)) {
        CountKept(file);
    }
    if (t.kept.isEmpty()) {
        RecordArticle(pipeline, t.header, t.work.ArticleFile, QString());
    } else {
        for (qsizetype i = 0; i < t.kept.size(); ++i) {
            RecordArticle(pipeline, t.header, i == 0 ? t.work.ArticleFile : QString(),
                          t.kept.at(i));
        }
    }
    t.work.AttachmentFiles = t.kept;
    return Step::Next;
}

void NewsRetrievalRun::RecordArticle(ArticlePipeline& pipeline, const ArticleHeader& header,
                                     const QString& articleFile, const QString& attachmentFile) {
    const qint32 index = pipeline.Record(CurrentServerID, CurrentGroupID, header.ArticleNumber,
                                         articleFile, attachmentFile);
    if (index == 0) {
        return;
    }
    CIncomingFile file;
    file.Subject = header.Subject;
    const QDateTime date = WebPrepModule::ParseArticleDate(header.Date);
    file.Date_ = date.isValid() ? date : CatalogueValue::ZeroDateTime();
    file.FileSize = header.ArticleSize;
    file.ProjectID = Project.ProjectID;
    file.SourceType = 2;
    file.NewsServerID = CurrentServerID;
    file.MessageID = header.MessageID;
    file.SourceID = CurrentGroupID;
    file.ArticleIndex = index;
    file.FullPathname = attachmentFile;
    modIncomingFile::RecordIncomingFile(file);
}

void NewsRetrievalRun::CountFetch(bool came, const QString& failure) {
    if (came) {
        FailuresInARow = 0;
        ++GroupFetchesCame;
        return;
    }
    ++FailuresInARow;
    ++GroupFetchesFailed;
    NoteFailure(failure);
    AddRunNote(failure);
}

void NewsRetrievalRun::EndOfTick(ArticleWork* work) {
    if (StopNews || Unloaded) {
        CloseWindow();
        return;
    }
    if (GroupWalking && !GroupGivenUp && FailuresInARow >= kMaxFailuresInARow) {
        // A server that refuses everything would cost one request per header.
        GroupGivenUp = true;
        AddRunNote(QStringLiteral("The group %1 was given up for this run: %2 articles in a row "
                                  "could not be fetched.")
                       .arg(CurrentGroup)
                       .arg(FailuresInARow));
        HeaderIndex = HeaderTotal;
    }
    if (work) {
        for (const QString& file : std::as_const(work->AttachmentFiles)) {
            removeIfEmpty(file);
        }
        removeIfEmpty(work->ArticleFile);
    }
    Timer1.start();
}

// ---------------------------------------------------------------------------
// Pipeline decisions

QString NewsRetrievalRun::FetchArticle(qint32 articleNumber, const QString& label, bool makeFile) {
    const QString came = RetrieveArticle(HeaderIndex, articleNumber, label, makeFile);
    // A part the server refused did not come: a post is kept whole or not at all.
    if (!makeFile && ArticleFailed) {
        return {};
    }
    return came;
}

bool NewsRetrievalRun::AfterPart() {
    return !(StopNews || Unloaded);
}

bool NewsRetrievalRun::AttachmentWritten(const QString& path, bool written) {
    Q_UNUSED(path);
    Q_UNUSED(written);
    // Attachments count once they are kept (CountKept), not when decoded: the file filters
    // and discard options may still throw them away.
    return !(StopNews || Unloaded);
}

void NewsRetrievalRun::CountKept(const QString& path) {
    const qint64 size = QFileInfo(path).size();
    ++RunFilesWritten;
    RunBytesWritten += size;
    const QString type = WebPrepModule::GetURLExtension(QFileInfo(path).fileName());
    if (WebFile* entry = FilesObject.ItemOrOther(type)) {
        entry->BytesWritten += size;
        ++entry->FilesWritten;
    }
    emit AttachmentDecoded(path);
}
