#include "SearchRetrievalRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>

#include "AppFolder.h"
#include "Catalogue.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "HtmlTagScanner.h"
#include "IncomingFileRecorder.h"
#include "NetProject.h"
#include "PathGuard.h"
#include "RunEntry.h"
#include "RunStatus.h"
#include "Wait.h"
#include "WebPrepEncoding.h"
#include "WebPrepFiles.h"
#include "WebPrepUrl.h"
#include "WebRetrievalRun.h"

using namespace WebPrepModule;

using SearchRunEntry = RunEntry<SearchRetrievalRun>;

// What RetrieveSearchPage keeps while it works through one engine's links.
struct SearchRetrievalRun::LinkWork {
    QStringList links;
    int count = 0; // N: the links handled
    int index = 1; // i, from 1
    qint32 engineId = 0;
    std::function<void()> done;
    // The link in hand.
    QString link;
    QString host;
    bool isNew = false;
    QString fileName;
    QString summaryFileName;
    QString title;
    QString text;
};

namespace {

constexpr const char* kBanner = "background.jpg";
constexpr const char* kSummaryBanner = "background2.jpg";

// An address as the control takes it, read as a URL: without a scheme it is
// an http address.
QUrl addressUrl(const QString& address) {
    const QString text =
        address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address;
    return QUrl(text, QUrl::TolerantMode);
}

QString fileAddress(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file in one step once the new content is whole.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ReportError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                    file.errorString());
        return false;
    }
    return true;
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// The site label of a host; hosts without one (localhost, a dotted quad's
// odd label) are told apart by the host itself.
bool sameSite(const QString& hostA, const QString& hostB) {
    if (hostA.compare(hostB, Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QString site = GetSiteName(hostA);
    return !site.isEmpty() && site == GetSiteName(hostB);
}

// The values of src and background attributes in the tags of a page held as
// Latin-1 text, each with its span (the value and its quotes). Comments and
// the insides of script and style are passed over.
struct AttributeValue {
    qsizetype start = 0;
    qsizetype length = 0;
    QString name; // "src" or "background"
    QString value;
};

QList<AttributeValue> imageAttributeValues(QStringView page) {
    QList<AttributeValue> out;
    const qsizetype n = page.size();
    qsizetype i = 0;
    auto isSpace = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
    };
    while (i < n) {
        const qsizetype lt = page.indexOf(u'<', i);
        if (lt < 0) {
            break;
        }
        if (page.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = page.indexOf(QLatin1String("-->"), lt + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        qsizetype j = lt + 1;
        qsizetype nameStart = j;
        while (j < n && !isSpace(page[j]) && page[j] != u'>' && page[j] != u'/') {
            ++j;
        }
        const QString tagName = page.mid(nameStart, j - nameStart).toString().toLower();
        // Attributes up to the closing ">", quoted values may hold one.
        while (j < n && page[j] != u'>') {
            while (j < n && (isSpace(page[j]) || page[j] == u'/')) {
                ++j;
            }
            const qsizetype attrStart = j;
            while (j < n && !isSpace(page[j]) && page[j] != u'=' && page[j] != u'>') {
                ++j;
            }
            const QString attr = page.mid(attrStart, j - attrStart).toString().toLower();
            qsizetype k = j;
            while (k < n && isSpace(page[k])) {
                ++k;
            }
            if (k >= n || page[k] != u'=') {
                if (j == attrStart && j < n && page[j] != u'>') {
                    ++j; // a stray character
                }
                continue;
            }
            ++k;
            while (k < n && isSpace(page[k])) {
                ++k;
            }
            qsizetype valueStart = k;
            qsizetype valueEnd = k;
            QString value;
            if (k < n && (page[k] == u'"' || page[k] == u'\'')) {
                const QChar quote = page[k];
                const qsizetype close = page.indexOf(quote, k + 1);
                valueEnd = close < 0 ? n : close + 1;
                value = page.mid(k + 1, (close < 0 ? n : close) - k - 1).toString();
            } else {
                while (valueEnd < n && !isSpace(page[valueEnd]) && page[valueEnd] != u'>') {
                    ++valueEnd;
                }
                value = page.mid(k, valueEnd - k).toString();
            }
            if (attr == u"src" || attr == u"background") {
                out.append({valueStart, valueEnd - valueStart, attr, value});
            }
            j = valueEnd;
        }
        i = j < n ? j + 1 : n;
        if (tagName == u"script" || tagName == u"style") {
            const qsizetype end =
                page.indexOf(QLatin1String("</") + tagName, i, Qt::CaseInsensitive);
            i = end < 0 ? n : end;
        }
    }
    return out;
}

} // namespace

SearchRetrievalRun::SearchRetrievalRun(QObject* parent) : QObject(parent) {
    WebControl = new CIHTTP(this);
    connect(WebControl, &CIHTTP::HTTPServerConnection, this,
            &SearchRetrievalRun::WebControl_HTTPServerConnection);
    connect(WebControl, &CIHTTP::HTTPServerConnectionClosed, this,
            &SearchRetrievalRun::WebControl_HTTPServerConnectionClosed);
    connect(WebControl, &CIHTTP::SocketClosed, this, &SearchRetrievalRun::WebControl_SocketClosed);
    connect(WebControl, &CIHTTP::PacketReceived, this,
            &SearchRetrievalRun::WebControl_PacketReceived);
    connect(WebControl, &CIHTTP::FileClosed, this, &SearchRetrievalRun::WebControl_FileClosed);
    connect(WebControl, &CIHTTP::ListBoxesPopulated, this,
            &SearchRetrievalRun::WebControl_ListBoxesPopulated);
    connect(WebControl, &CIHTTP::WSAError, this, &SearchRetrievalRun::WebControl_WSAError);

    ConnectionTimer.setSingleShot(false);
    ReceiveTimer.setSingleShot(false);
    connect(&ConnectionTimer, &QTimer::timeout, this, &SearchRetrievalRun::ConnectionTimer_Timer);
    connect(&ReceiveTimer, &QTimer::timeout, this, &SearchRetrievalRun::ReceiveTimer_Timer);
}

SearchRetrievalRun::~SearchRetrievalRun() {
    ConnectionTimer.stop();
    ReceiveTimer.stop();
    if (WebControl) {
        WebControl->disconnect(this);
        WebControl->Abort();
    }
}

QString SearchRetrievalRun::ResultsFolder() {
    return AppFolder() + QStringLiteral("/SearchResults");
}

QString SearchRetrievalRun::ReceiveFile() {
    return ResultsFolder() + QStringLiteral("/IncomingFile.tmp");
}

QString SearchRetrievalRun::PageReceiveFile() {
    return ResultsFolder() + QStringLiteral("/IncomingPage.tmp");
}

qint64 SearchRetrievalRun::TickCount() {
    return RunStatus::TickCount();
}

void SearchRetrievalRun::SetStatusText(const QString& text) {
    StatusText_ = text;
    emit StatusTextChanged(text);
}

void SearchRetrievalRun::SetProgress(int percent) {
    if (Progress_ != percent) {
        Progress_ = percent;
        emit ProgressChanged(percent);
    }
}

void SearchRetrievalRun::SetBusy(bool busy) {
    emit BusyChanged(busy);
}

void SearchRetrievalRun::SetLinkProgressVisible(bool visible) {
    LinkProgressVisible_ = visible;
    emit LinkProgressVisibleChanged(visible);
}

void SearchRetrievalRun::Post(std::function<void()> step) {
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        SearchRunEntry entry(this);
        if (!Unloaded) {
            step();
        }
    });
}

void SearchRetrievalRun::StartWait(WaitKind kind, Done done) {
    ++WaitSerial_;
    Waiting_ = kind;
    WaitDone_ = std::move(done);
}

void SearchRetrievalRun::EndWait(bool result) {
    if (Waiting_ == WaitKind::None) {
        return;
    }
    Waiting_ = WaitKind::None;
    Done done = std::move(WaitDone_);
    WaitDone_ = nullptr;
    const quint64 serial = WaitSerial_;
    Post([this, done = std::move(done), result, serial] {
        // A cancel or unload in between drops whatever was waiting.
        if (serial == WaitSerial_ && !CancelRequested && done) {
            done(result);
        }
    });
}

void SearchRetrievalRun::AbandonTransfer() {
    ConnectionTimer.stop();
    ReceiveTimer.stop();
    ++WaitSerial_;
    Waiting_ = WaitKind::None;
    WaitDone_ = nullptr;
    if (WebControl) {
        WebControl->Abort();
    }
    SetBusy(false);
}

// ---------------------------------------------------------------------------
// Load, activation, the run, cancel, unload

void SearchRetrievalRun::Form_Load() {
    SearchRunEntry entry(this);
    LineUse_.Take();
    const QString folder = ResultsFolder();
    QDir().mkpath(folder);
    // The stored pages refer to the two banners beside them.
    for (const char* name : {kBanner, kSummaryBanner}) {
        const QString target = folder + u'/' + QLatin1String(name);
        if (!QFileInfo::exists(target)) {
            if (QFile::copy(QStringLiteral(":/images/") + QLatin1String(name), target)) {
                QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
            } else {
                ReportError(QStringLiteral("Cannot copy the banner picture to ") + target);
            }
        }
    }
}

void SearchRetrievalRun::Form_Activate() {
    SearchRunEntry entry(this);
    if (ActivatedOnce || Unloaded) {
        return;
    }
    ActivatedOnce = true;
    StartTicks = TickCount();
    Post([this] { button_start_Click(); });
}

void SearchRetrievalRun::button_start_Click() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (SearchEngineProject.SearchEngines.Count() == 0 ||
        SearchEngineProject.SearchQueries.Count() == 0) {
        RunEnded_ = true;
        CloseWindow();
        return;
    }
    RunImageUrls.clear();
    QueryCount_ = SearchEngineProject.SearchQueries.Count();
    RunPair(1, 1);
}

void SearchRetrievalRun::RunPair(int queryIndex, int engineIndex) {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (CancelRequested) {
        CloseWindow();
        return;
    }
    if (queryIndex > QueryCount_) {
        RunEnded_ = true;
        CloseWindow();
        return;
    }
    const SearchQuery* query = SearchEngineProject.SearchQueries.Item(queryIndex);
    if (!query) {
        RunPair(queryIndex + 1, 1);
        return;
    }
    if (engineIndex == 1) {
        Caption_ = QStringLiteral("Web Search - ") + query->Query;
        emit CaptionChanged(Caption_);
        CurrentQueryID = query->QueryID;
        emit SearchQueryChanged(query->Query);
        EngineCount_ = SearchEngineProject.SearchEngines.Count();
    }
    if (engineIndex > EngineCount_) {
        Post([this, queryIndex] { RunPair(queryIndex + 1, 1); });
        return;
    }
    const CSearchEngine* engine = SearchEngineProject.SearchEngines.Item(engineIndex);
    if (!engine) {
        Post([this, queryIndex, engineIndex] { RunPair(queryIndex, engineIndex + 1); });
        return;
    }
    CurrentEngineIndex = engineIndex;
    emit SearchEngineChanged(engine->Name);
    const QString url = engine->Address + u'/' + engine->Prefix + query->Query + engine->Suffix;
    RetrieveSearchPage(
        url, engine->Address, engine->SearchEngineID, [this, queryIndex, engineIndex] {
            Post([this, queryIndex, engineIndex] { RunPair(queryIndex, engineIndex + 1); });
        });
}

void SearchRetrievalRun::button_cancel_Click() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    const bool confirmed = RunStatus::ConfirmCancel();
    // The run goes on while the question is open and may have ended by itself.
    if (!confirmed || Unloaded) {
        return;
    }
    AbandonTransfer();
    CancelRequested = true;
    CloseWindow();
}

void SearchRetrievalRun::Form_KeyPress(int keyAscii) {
    if (keyAscii == 27) {
        button_cancel_Click();
    }
}

void SearchRetrievalRun::CloseWindow() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    emit CloseRequested();
    Form_Unload();
}

void SearchRetrievalRun::Form_Unload() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    Unloaded = true;
    // Closed from outside before it ended by itself: the run did not
    // complete, and its row must not say so.
    if (!RunEnded_ && !LimitReached) {
        CancelRequested = true;
    }
    AbandonTransfer();
    WebControl->disconnect(this);
    LineUse_.Release();
    EndTicks = TickCount();
    WriteProjectRow();
    QFile::remove(ReceiveFile());
    QFile::remove(PageReceiveFile());
    emit RunUnloaded();
}

void SearchRetrievalRun::WriteProjectRow() {
    const QDateTime now = QDateTime::currentDateTime();
    // The total-size limit ends a run as completed.
    const bool canceled = CancelRequested && !LimitReached;
    // A run that asked engines and got no result page from any of them
    // fetched nothing it was meant to.
    const QString status = !CancelRequested && EnginePagesAsked_ > 0 && EnginePagesAnswered_ == 0
                               ? QStringLiteral("Not completed: no search engine answered.")
                               : RunStatus::ProjectStatusText(canceled, now);
    RunStatus::WriteProjectRow(
        SearchEngineProject.ProjectID, RunStatus::RunColumns::Search, now,
        {status, RunStatus::ElapsedTenths(StartTicks, EndTicks), FilesRetrieved, RunBytes});
}

// ---------------------------------------------------------------------------
// The control's events and the timers

void SearchRetrievalRun::WebControl_HTTPServerConnection() {
    SearchRunEntry entry(this);
    IsConnected = true;
    if (Waiting_ == WaitKind::Connect) {
        EndWait(true);
    }
}

void SearchRetrievalRun::WebControl_HTTPServerConnectionClosed() {
    IsConnected = false;
}

void SearchRetrievalRun::WebControl_SocketClosed() {
    IsConnected = false;
}

void SearchRetrievalRun::WebControl_WSAError(int /*errorCode*/) {
    // The wait in progress ends by its time-out.
}

void SearchRetrievalRun::WebControl_PacketReceived(const QString& packet, int byteCount) {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    if (!AwaitingHeader) {
        // Every body byte counts, whether or not the response announced a
        // length; only the bar needs one.
        DocumentBytes += byteCount;
        RunBytes += byteCount;
        if (ContentLength > 0) {
            SetProgress(int(qMin<qint64>(100, DocumentBytes * 100 / ContentLength)));
        }
    } else {
        ContentLength = qMax<qint64>(0, GetContentLength(packet));
        DocumentBytes = 0;
        const QString status = packet.mid(9, 3);
        ResponseStatus = status.toInt();
        if (status == u"404") {
            NotFound = true;
        }
        PageModified = status != u"304";
        AwaitingHeader = false;
        if (status == u"301" || status == u"302") {
            Redirected = true;
            const qsizetype match = packet.toUpper().indexOf(QLatin1String("LOCATION:"));
            if (match >= 0) {
                const qsizetype cr = packet.indexOf(u'\r', match + 1);
                if (cr >= 0) {
                    const QString location = packet.mid(match + 10, cr - match - 10).trimmed();
                    // Read against the address that answered, so a relative
                    // target is a full address; anything but http and https
                    // is no address to follow.
                    const QUrl target = ReadLink(location, RequestUrl_);
                    RedirectAddress =
                        target.isValid() ? target.toString(QUrl::FullyEncoded) : QString();
                }
            }
        }
        if (Waiting_ == WaitKind::Header) {
            // The probe wants nothing beyond its header block.
            WebControl->Abort();
            EndWait(true);
        }
    }
    // The total-size limit: what this response announces or has brought,
    // with what the run's earlier documents brought.
    const qint64 limit = SearchEngineProject.Limit_CombinedFileSize;
    if (limit > 0 && qMax(ContentLength, DocumentBytes) + (RunBytes - DocumentBytes) >
                         limit * kBytesPerLimitMegabyte) {
        LimitReached = true;
        CancelRequested = true;
        AbandonTransfer();
        CloseWindow();
        return;
    }
    PacketSeen = true;
}

void SearchRetrievalRun::WebControl_FileClosed() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    DocumentClosed = true;
    // Only a document that is kept counts; an error page is thrown away.
    if (isSuccess(ResponseStatus)) {
        ++FilesRetrieved;
    }
    DocumentBytes = 0;
    SetProgress(0);
    if (Waiting_ == WaitKind::Transfer) {
        EndWait(true);
    }
}

void SearchRetrievalRun::WebControl_ListBoxesPopulated() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    ListsPopulated = true;
    DocumentBytes = 0;
    SetProgress(0);
    if (Waiting_ == WaitKind::Parse) {
        EndWait(true);
    }
}

void SearchRetrievalRun::ConnectionTimer_Timer() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    // Only a connect wait runs out: a tick that comes after its connection
    // was made must not undo it.
    if (Waiting_ != WaitKind::Connect) {
        return;
    }
    TimedOut = true;
    WebControl->Abort();
    EndWait(false);
}

void SearchRetrievalRun::ReceiveTimer_Timer() {
    SearchRunEntry entry(this);
    if (Unloaded) {
        return;
    }
    const bool seen = PacketSeen;
    PacketSeen = false;
    // A tick between the end of a wait and the step that goes on from it
    // changes nothing: the document is complete.
    if (Waiting_ != WaitKind::Transfer && Waiting_ != WaitKind::Parse &&
        Waiting_ != WaitKind::Header) {
        return;
    }
    if (!seen) {
        TimedOut = true;
        // The silent request is given up, so nothing of it arrives later.
        WebControl->Abort();
        EndWait(false);
    }
}

// ---------------------------------------------------------------------------
// Fetching

void SearchRetrievalRun::ConnectToServer(const QString& host, Done done) {
    WebControl->setHost(host);
    TimedOut = false;
    SetStatusText(QStringLiteral("Connecting to ") + host);
    ConnectionTimer.setInterval(TimerHook::Scaled(kConnectionTimeoutMs));
    ConnectionTimer.start();
    IsConnected = false;
    SetBusy(true);
    StartWait(WaitKind::Connect, [this, done = std::move(done)](bool) {
        ConnectionTimer.stop();
        SetBusy(false);
        done(IsConnected && !TimedOut);
    });
    WebControl->Connect();
}

void SearchRetrievalRun::RetrieveDocument(const QString& url, const QString& host,
                                          const QString& localFile, Done done) {
    ListAnchors.clear();
    ListImages.clear();
    ListTags.clear();
    WebControl->setParseLinks(ParseDocument);
    WebControl->setHost(host);
    WebControl->setLocalFile(localFile);
    WebControl->setRequestFlag(true);
    WebControl->setDocument(url);
    WebControl->setAnchorList(&ListAnchors);
    WebControl->setImageList(&ListImages);
    WebControl->setTagList(&ListTags);
    ConnectToServer(host, [this, url, localFile, done = std::move(done)](bool connected) {
        if (!connected) {
            done(false);
            return;
        }
        ReceiveTimer.stop();
        SetStatusText(QStringLiteral("Retrieving: ") + url);
        AwaitingHeader = true;
        ResponseStatus = 0;
        RequestUrl_ = addressUrl(WebControl->Document());
        WebControl->SendRequest();
        DocumentClosed = false;
        TimedOut = false;
        ReceiveTimer.setInterval(TimerHook::Scaled(kReceiveTimeoutMs));
        ReceiveTimer.start();
        StartWait(WaitKind::Transfer, [this, localFile, done](bool) {
            ReceiveTimer.stop();
            if (TimedOut) {
                QFile::remove(localFile);
                done(false);
                return;
            }
            if (!ParseDocument) {
                done(true);
                return;
            }
            TimedOut = false;
            ReceiveTimer.start();
            StartWait(WaitKind::Parse, [this, done](bool) {
                ReceiveTimer.stop();
                done(!TimedOut);
            });
            // The lists may have come with the document.
            if (ListsPopulated) {
                EndWait(true);
            }
        });
        // The document may have been closed before this wait began.
        if (DocumentClosed) {
            EndWait(true);
        }
    });
}

void SearchRetrievalRun::HasFileBeenModified(const QString& url, const QString& host,
                                             const QDate& dateReceived, const QString& timeReceived,
                                             Done done) {
    WebControl->setHost(host);
    WebControl->setRequestFlag(true);
    WebControl->setDocument(url);
    // The probe only wants the status: no file, no parsing, and it is given
    // up once its header block is in.
    WebControl->setLocalFile(QString());
    WebControl->setParseLinks(false);
    ConnectToServer(
        host, [this, url, dateReceived, timeReceived, done = std::move(done)](bool connected) {
            if (!connected) {
                done(false);
                return;
            }
            SetStatusText(QStringLiteral("Checking to see if page has been modified since ") +
                          QLocale::system().toString(dateReceived, QLocale::ShortFormat) +
                          QStringLiteral(" - ") + timeReceived);
            const QTime time = QTime::fromString(timeReceived, QStringLiteral("HH:mm:ss"));
            const QDateTime stamp(dateReceived, time.isValid() ? time : QTime(0, 0), Qt::LocalTime);
            WebControl->setHeaderText(QStringLiteral("If-Modified-Since: ") +
                                      WebRetrievalRun::IfModifiedSinceText(stamp));
            AwaitingHeader = true;
            ResponseStatus = 0;
            RequestUrl_ = addressUrl(WebControl->Document());
            WebControl->SendRequest();
            TimedOut = false;
            ReceiveTimer.setInterval(TimerHook::Scaled(kReceiveTimeoutMs));
            ReceiveTimer.start();
            StartWait(WaitKind::Header, [this, done](bool) {
                ReceiveTimer.stop();
                WebControl->Abort();
                if (AwaitingHeader) {
                    AwaitingHeader = false;
                    done(false);
                    return;
                }
                done(PageModified);
            });
        });
}

// ---------------------------------------------------------------------------
// Result links

QString SearchRetrievalRun::HostOf(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':')) {
        host = u'[' + host + u']';
    }
    if (url.port() >= 0) {
        host += u':' + QString::number(url.port());
    }
    return host;
}

QUrl SearchRetrievalRun::ReadLink(const QString& anchor, const QUrl& base) {
    // The control hands links over one character per byte; a link written in
    // UTF-8 is read as such.
    QString text = anchor;
    bool latin1 = true;
    for (QChar c : anchor) {
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    }
    if (latin1) {
        const QByteArray bytes = anchor.toLatin1();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(bytes);
        if (!utf8.hasError()) {
            text = decoded;
        }
    }
    text = HtmlTagScanner::DecodeEntities(text).trimmed();
    if (text.isEmpty()) {
        return {};
    }
    const QUrl relative(text, QUrl::TolerantMode);
    if (!relative.isValid()) {
        return {};
    }
    QUrl url = base.isValid() ? base.resolved(relative) : relative;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return {};
    }
    url = url.adjusted(QUrl::RemoveFragment);
    if (url.path().isEmpty()) {
        url.setPath(QStringLiteral("/"));
    }
    return url;
}

QStringList SearchRetrievalRun::SelectResultLinks(const QStringList& anchors,
                                                  const QUrl& fetchedFrom,
                                                  const CSearchEngine& engine) {
    const QString engineSite = GetSiteName(addressUrl(engine.Address).host());
    QStringList kept;
    for (const QString& anchor : anchors) {
        const QUrl url = ReadLink(anchor, fetchedFrom);
        if (!url.isValid()) {
            continue;
        }
        const QString site = GetSiteName(url.host());
        if (!engine.AllowLocalLinks && site == engineSite) {
            continue;
        }
        if (engine.IgnoredDomains.contains(site)) {
            continue;
        }
        kept.append(url.toString(QUrl::FullyEncoded));
    }
    return kept;
}

// ---------------------------------------------------------------------------
// Generated pages

QByteArray SearchRetrievalRun::SearchSummaryPage(const QString& link, const QString& pageFile,
                                                 const QString& pageText) {
    const QByteArray crlf = "\r\n";
    QByteArray out;
    out += "<MAP NAME=wendrin>" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"81,14,309,43\" HREF=\"" + link.toLatin1() + "\">" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"83,44,371,72\" HREF=\"" + fileAddress(pageFile).toLatin1() +
           "\">" + crlf;
    out += "</MAP>" + crlf;
    out += "<TABLE ALIGN=CENTER> <TR> <TD> <img src=\"" +
           fileAddress(ResultsFolder() + u'/' + QLatin1String(kSummaryBanner)).toLatin1() +
           "\" USEMAP=#wendrin> </TD> </TR> </TABLE>";
    out += "<BR>";
    out += pageText.toLatin1();
    return out;
}

QByteArray SearchRetrievalRun::SearchResultPageHeader(const QString& link,
                                                      const QString& summaryFile) {
    const QByteArray crlf = "\r\n";
    QByteArray out;
    out += "<MAP NAME=wendrin>" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"89,13,314,40\" HREF=\"" + link.toLatin1() + "\">" + crlf;
    out += "<AREA SHAPE RECT COORDS=\"90,40,351,73\" HREF=\"" +
           fileAddress(summaryFile).toLatin1() + "\">" + crlf;
    out += "</MAP>" + crlf;
    out += "<TABLE ALIGN=CENTER> <TR> <TD> <img src=\"" +
           fileAddress(ResultsFolder() + u'/' + QLatin1String(kBanner)).toLatin1() +
           "\" USEMAP=#wendrin> </TD> </TR> </TABLE>";
    out += "<BR>";
    return out;
}

// ---------------------------------------------------------------------------
// One query on one engine

void SearchRetrievalRun::RetrieveSearchPage(const QString& url, const QString& address,
                                            qint32 engineId, std::function<void()> done) {
    SearchRunEntry entry(this);
    emit SearchPageStarted(url, address, engineId);
    ++EnginePagesAsked_;
    ListsPopulated = false;
    Redirected = false;
    NotFound = false;
    RedirectAddress.clear();
    ParseDocument = true;
    RetrieveDocument(url, address, ReceiveFile(),
                     [this, address, engineId, done = std::move(done)](bool ok) {
                         EngineAnswered_ = ok;
                         EnginePageFetched(address, engineId, false, done);
                     });
}

void SearchRetrievalRun::EnginePageFetched(const QString& address, qint32 engineId,
                                           bool redirectFollowed, std::function<void()> done) {
    SearchRunEntry entry(this);
    if (CancelRequested) {
        CloseWindow();
        return;
    }
    if (!redirectFollowed && Redirected) {
        Redirected = false;
        ListsPopulated = false;
        NotFound = false;
        QFile::remove(ReceiveFile());
        if (!RedirectAddress.isEmpty()) {
            const QString target = RedirectAddress;
            RedirectAddress.clear();
            RetrieveDocument(target, HostOf(QUrl(target)), ReceiveFile(),
                             [this, address, engineId, done](bool ok) {
                                 EngineAnswered_ = ok;
                                 EnginePageFetched(address, engineId, true, done);
                             });
            return;
        }
        EngineAnswered_ = false;
    }
    // Only a good answer has result links; an error page has none.
    QStringList anchors;
    if (EngineAnswered_ && isSuccess(ResponseStatus)) {
        anchors = ListAnchors;
        ++EnginePagesAnswered_;
    }
    const CSearchEngine* engine = SearchEngineProject.SearchEngines.Item(CurrentEngineIndex);
    auto work = std::make_shared<LinkWork>();
    if (engine) {
        work->links = SelectResultLinks(anchors, RequestUrl_, *engine);
    }
    work->count = qMin<int>(SearchEngineProject.MaxSearchResults, int(work->links.size()));
    work->engineId = engineId;
    work->done = std::move(done);
    TotalLinks_ = work->count;
    emit TotalLinksChanged(work->count);
    if (work->count > 1) {
        SetLinkProgressVisible(true);
    }
    NextLink(work);
}

void SearchRetrievalRun::NextLink(std::shared_ptr<LinkWork> work) {
    SearchRunEntry entry(this);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (;;) {
        if (Unloaded) {
            return;
        }
        if (work->index > work->count) {
            SetLinkProgressVisible(false);
            Post(work->done);
            return;
        }
        if (CancelRequested) {
            return;
        }
        work->link = work->links.at(work->index - 1);
        work->host = HostOf(QUrl(work->link));
        work->isNew = false;
        work->fileName.clear();
        work->summaryFileName.clear();

        qint64 key = 0;
        bool found = false;
        QString dateReceived;
        QString timeReceived;
        QSqlQuery* row = Catalogue::ExecCached(
            QStringLiteral("SELECT SearchEnginesFound, FileName, SummaryFileName, DateReceived, "
                           "TimeReceived FROM SearchEngineResults WHERE URL = ? "
                           "ORDER BY SearchEnginesFound LIMIT 1"),
            {work->link});
        if (row && row->next()) {
            found = true;
            key = row->value(0).toLongLong();
            work->fileName = row->value(1).toString();
            work->summaryFileName = row->value(2).toString();
            dateReceived = row->value(3).toString();
            timeReceived = row->value(4).toString();
        }
        if (row) {
            row->finish();
        }

        if (!found) {
            work->isNew = true;
            CurrentLink_ = work->index;
            emit CurrentLinkChanged(work->index);
            FetchLink(work);
            return;
        }
        if (dateReceived == today) {
            // Stored today: only the engine is added to what found it.
            QSqlQuery engines(Catalogue::Db());
            bool any = false;
            bool thisEngine = false;
            if (Catalogue::Exec(engines,
                                QStringLiteral("SELECT SearchEngineID FROM SearchEnginesFound "
                                               "WHERE SearchEnginesFound = ?"),
                                {key})) {
                while (engines.next()) {
                    any = true;
                    thisEngine = thisEngine || engines.value(0).toLongLong() == work->engineId;
                }
            }
            engines.finish();
            if (any && !thisEngine) {
                QSqlQuery insert(Catalogue::Db());
                Catalogue::Exec(insert,
                                QStringLiteral("INSERT INTO SearchEnginesFound "
                                               "(SearchEnginesFound, SearchEngineID, QueryID) "
                                               "VALUES (?, ?, ?)"),
                                {key, work->engineId, CurrentQueryID});
            }
            CurrentLink_ = work->index;
            emit CurrentLinkChanged(work->index);
            ++work->index;
            continue;
        }
        // Stored on an earlier day: fetched again only when it changed.
        HasFileBeenModified(work->link, work->host, QDate::fromString(dateReceived, Qt::ISODate),
                            timeReceived, [this, work](bool modified) {
                                CurrentLink_ = work->index;
                                emit CurrentLinkChanged(work->index);
                                const QString folder = ResultsFolder();
                                if (modified &&
                                    (!PathGuard::IsInside(folder, work->fileName) ||
                                     !PathGuard::IsInside(folder, work->summaryFileName))) {
                                    ReportError(QStringLiteral("A stored search result outside "
                                                               "the SearchResults folder was "
                                                               "skipped: ") +
                                                work->link);
                                    modified = false;
                                }
                                if (!modified) {
                                    ++work->index;
                                    NextLink(work);
                                    return;
                                }
                                FetchLink(work);
                            });
        return;
    }
}

void SearchRetrievalRun::FetchLink(std::shared_ptr<LinkWork> work) {
    ListsPopulated = false;
    NotFound = false;
    Redirected = false;
    RedirectAddress.clear();
    ParseDocument = true;
    QFile::remove(PageReceiveFile());
    RetrieveDocument(work->link, work->host, PageReceiveFile(),
                     [this, work](bool ok) { LinkFetched(work, ok, false); });
}

void SearchRetrievalRun::LinkFetched(std::shared_ptr<LinkWork> work, bool ok,
                                     bool redirectFollowed) {
    SearchRunEntry entry(this);
    if (CancelRequested || Unloaded) {
        return;
    }
    if (!redirectFollowed && Redirected) {
        QFile::remove(PageReceiveFile());
        ListsPopulated = false;
        NotFound = false;
        Redirected = false;
        const QString target = RedirectAddress;
        RedirectAddress.clear();
        if (!target.isEmpty()) {
            RetrieveDocument(target, HostOf(QUrl(target)), PageReceiveFile(),
                             [this, work](bool fetched) { LinkFetched(work, fetched, true); });
            return;
        }
        ok = false;
    }
    // Anything but a good answer after the one redirect is a page not found:
    // no error page is ever stored, and a stored copy stays as it was.
    if (!ok || NotFound || !isSuccess(ResponseStatus)) {
        QFile::remove(PageReceiveFile());
        ++work->index;
        NextLink(work);
        return;
    }
    work->title = WebControl->Title();
    work->text = WebControl->Text();

    if (work->isNew) {
        const QString folder = ResultsFolder();
        work->fileName = GetUniqueFileName(folder, QStringLiteral("html"));
        work->summaryFileName = GetUniqueFileName(folder, QStringLiteral("html"));
        if (work->fileName.isEmpty() || work->summaryFileName.isEmpty()) {
            ReportError(QStringLiteral("No file name for the search result ") + work->link);
            QFile::remove(PageReceiveFile());
            ++work->index;
            NextLink(work);
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        Catalogue::Transaction rows;
        QSqlQuery insert(Catalogue::Db());
        if (Catalogue::Exec(insert,
                            QStringLiteral("INSERT INTO SearchEngineResults (ProjectID, QueryID, "
                                           "URL, FileName, SummaryFileName, Title, DateReceived, "
                                           "TimeReceived, InCurrentProject) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                            {SearchEngineProject.ProjectID, CurrentQueryID, work->link,
                             work->fileName, work->summaryFileName, work->title,
                             now.date().toString(Qt::ISODate),
                             now.time().toString(QStringLiteral("HH:mm:ss"))})) {
            const QVariant key = insert.lastInsertId();
            QSqlQuery found(Catalogue::Db());
            Catalogue::Exec(found,
                            QStringLiteral("INSERT INTO SearchEnginesFound (SearchEnginesFound, "
                                           "SearchEngineID, QueryID) VALUES (?, ?, ?)"),
                            {key, work->engineId, CurrentQueryID});
        }
        rows.commit();
    }

    if (SearchEngineProject.RetrieveGraphics) {
        GetImages(work->link, work->host, [this, work] { StoreLink(work); });
        return;
    }
    PageImages.clear();
    StoreLink(work);
}

void SearchRetrievalRun::StoreLink(std::shared_ptr<LinkWork> work) {
    SearchRunEntry entry(this);
    if (CancelRequested || Unloaded) {
        return;
    }
    QByteArray page = readWhole(PageReceiveFile());
    if (SearchEngineProject.RetrieveGraphics) {
        page = RewriteImageValues(page, QUrl(work->link), PageImages);
    }
    writeWhole(work->summaryFileName, SearchSummaryPage(work->link, work->fileName, work->text));
    writeWhole(work->fileName, SearchResultPageHeader(work->link, work->summaryFileName) + page);
    QFile::remove(PageReceiveFile());

    CIncomingFile file;
    file.SourceType = SourceWebSearch;
    file.SourceID = CurrentQueryID;
    file.ProjectID = SearchEngineProject.ProjectID;
    file.FullPathname = work->fileName;
    file.URL = work->link;
    file.Title = work->title;
    file.SearchEngineView = 1;
    file.AddFile = true;
    modIncomingFile::RecordIncomingFile(file);
    file.FullPathname = work->summaryFileName;
    file.SearchEngineView = 2;
    modIncomingFile::RecordIncomingFile(file);

    ++work->index;
    Post([this, work] { NextLink(work); });
}

// ---------------------------------------------------------------------------
// Pictures

QString SearchRetrievalRun::SafePictureName(const QUrl& address) {
    const QString path = address.path(QUrl::FullyDecoded);
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                           (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'_';
        if (!plain) {
            c = u'_';
        }
    }
    while (name.startsWith(u'.')) {
        name.remove(0, 1);
    }
    constexpr qsizetype kMaxLength = 100;
    if (name.size() > kMaxLength) {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot > 0 && name.size() - dot <= 10 ? name.mid(dot) : QString();
        name = name.left(kMaxLength - extension.size()) + extension;
    }
    return name.isEmpty() ? QStringLiteral("picture") : name;
}

QByteArray SearchRetrievalRun::RewriteImageValues(const QByteArray& page, const QUrl& base,
                                                  const QHash<QString, QString>& names) {
    if (names.isEmpty()) {
        return page;
    }
    const QString text = QString::fromLatin1(page);
    const QList<AttributeValue> values = imageAttributeValues(text);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    for (const AttributeValue& value : values) {
        const QUrl address = ReadLink(value.value, base);
        if (!address.isValid()) {
            continue;
        }
        const auto name = names.constFind(address.toString(QUrl::FullyEncoded));
        if (name == names.constEnd()) {
            continue;
        }
        out += QStringView(text).mid(at, value.start - at);
        out += u'"' + name.value() + u'"';
        at = value.start + value.length;
    }
    out += QStringView(text).mid(at);
    return out.toLatin1();
}

void SearchRetrievalRun::GetImages(const QString& url, const QString& host,
                                   std::function<void()> done) {
    NamePairs.clear();
    PageImages.clear();
    const QUrl page(url);
    // The page's pictures and background pictures on its own site, read
    // against the result link (not a redirect's target), in order.
    QStringList raw = ListImages;
    for (const QString& tag : std::as_const(ListTags)) {
        for (const AttributeValue& value : imageAttributeValues(tag)) {
            if (value.name == u"background") {
                raw.append(value.value);
            }
        }
    }
    auto addresses = std::make_shared<QStringList>();
    for (const QString& link : std::as_const(raw)) {
        const QUrl address = ReadLink(link, page);
        if (address.isValid() && sameSite(address.host(), page.host())) {
            addresses->append(address.toString(QUrl::FullyEncoded));
        }
    }
    if (addresses->isEmpty()) {
        Post(std::move(done));
        return;
    }
    NextImage(addresses, 0, host, std::move(done));
}

void SearchRetrievalRun::NextImage(std::shared_ptr<QStringList> addresses, int index, QString host,
                                   std::function<void()> done) {
    SearchRunEntry entry(this);
    const QString folder = ResultsFolder();
    for (;;) {
        if (Unloaded) {
            return;
        }
        if (CancelRequested) {
            CloseWindow();
            return;
        }
        if (index >= addresses->size()) {
            Post(std::move(done));
            return;
        }
        const QString address = addresses->at(index);
        const QString own = SafePictureName(QUrl(address));
        const auto met = RunImageUrls.constFind(address);
        if (met != RunImageUrls.constEnd()) {
            // Fetched earlier in this run: the page points at the name it
            // was stored under.
            PageImages.insert(address, met.value());
            if (met.value() != own) {
                NamePairs << own << met.value();
            }
            ++index;
            continue;
        }
        QString local = folder + u'/' + own;
        bool ok = false;
        const QString inside = PathGuard::ResolveInside(folder, own, &ok);
        if (!ok || inside.isEmpty()) {
            ReportError(QStringLiteral("A picture outside the SearchResults folder was "
                                       "skipped: ") +
                        address);
            ++index;
            continue;
        }
        local = inside;
        if (QFileInfo::exists(local)) {
            // Never over a file that is there already: a fresh number name.
            const QString extension = QFileInfo(own).suffix();
            local =
                GetUniqueFileName(folder, extension.isEmpty() ? QStringLiteral("img") : extension);
            if (local.isEmpty()) {
                ++index;
                continue;
            }
            NamePairs << own << QFileInfo(local).fileName();
        }
        const QString stored = QFileInfo(local).fileName();
        RunImageUrls.insert(address, stored);
        PageImages.insert(address, stored);
        ParseDocument = false;
        RetrieveDocument(address, HostOf(QUrl(address)), local,
                         [this, addresses, index, host, local, done](bool fetched) {
                             // The file is the picture's own (no file was there,
                             // or a fresh name): nothing of a failed fetch or an
                             // error answer is kept in it.
                             if (!fetched || !isSuccess(ResponseStatus)) {
                                 QFile::remove(local);
                             }
                             NextImage(addresses, index + 1, host, done);
                         });
        return;
    }
}
