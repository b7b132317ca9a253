#include "CIHTTP.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <cstdio>

#include "ErrorReport.h"
#include "HtmlTagScanner.h"
#include "WinsockErrors.h"

namespace {

// The body of one response on its way to its target: written to a temporary file beside the
// target and renamed over it when complete, so the target is only ever the old file or the
// whole new one. Unlike QSaveFile it does not sync to disk: a run writes thousands of files,
// and each sync costs more than the transfer itself.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target) : target_(target) {}
    ~ReplacingFile() { Discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool Open() {
        // A link is written through to the file it points to, not replaced by a file.
        QFileInfo existing(target_);
        for (int depth = 0; depth < 128 && existing.isSymLink(); ++depth)
            existing.setFile(existing.symLinkTarget());
        if (!existing.isSymLink())
            target_ = existing.filePath();
        const bool exists = existing.exists();
        if (exists && !existing.isWritable()) {
            error_ = QStringLiteral("the existing file is not writable");
            return false;
        }
        // Until the existing file's permissions are copied, nobody else can read the new one.
        const QFileDevice::Permissions created =
            exists ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        const QString stem = existing.absolutePath() + QStringLiteral("/.") + existing.fileName() +
                             QStringLiteral(".part");
        for (int attempt = 0; attempt < 16; ++attempt) {
            file_.setFileName(stem + QString::number(QRandomGenerator::global()->generate(), 36));
            if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly, created))
                break;
            if (file_.error() != QFileDevice::OpenError || !file_.exists()) {
                error_ = file_.errorString();
                return false;
            }
        }
        if (!file_.isOpen()) {
            error_ = QStringLiteral("no free temporary name beside it");
            return false;
        }
        created_ = true;
        if (exists)
            file_.setPermissions(existing.permissions());
        return true;
    }

    bool Write(const QByteArray& data) {
        if (file_.write(data) == data.size())
            return true;
        error_ = file_.errorString();
        return false;
    }

    bool Commit() {
        file_.close();
        if (file_.error() != QFileDevice::NoError) {
            error_ = file_.errorString();
            Discard();
            return false;
        }
        // rename(2) puts the new file in place in one step, over the old one.
        const QByteArray from = QFile::encodeName(file_.fileName());
        const QByteArray to = QFile::encodeName(target_);
        if (std::rename(from.constData(), to.constData()) != 0) {
            error_ = QStringLiteral("the finished file could not replace it");
            Discard();
            return false;
        }
        committed_ = true;
        return true;
    }

    bool IsOpen() const { return file_.isOpen(); }
    QString ErrorString() const { return error_; }

private:
    // Only a temporary file this object made is removed, never one whose name it met.
    void Discard() {
        if (!created_ || committed_)
            return;
        file_.close();
        QFile::remove(file_.fileName());
        created_ = false;
    }

    QString target_;
    QFile file_;
    QString error_;
    bool created_ = false;
    bool committed_ = false;
};

} // namespace

// What one request keeps from the settings it was sent with, so that the caller may set up
// the next request while this one is still running.
struct CIHTTP::Transfer {
    QString localFile;
    bool parse = false;
    QStringList* anchors = nullptr;
    QStringList* images = nullptr;
    QStringList* tags = nullptr;
    QString target; // host and port the request went to
    int status = 0;
    bool headerQueued = false;
    std::unique_ptr<ReplacingFile> file;
    bool fileFailed = false;
    QByteArray body; // kept for the scanner
};

namespace {

// Lets the access manager ask the control, so that the probe connection of Connect() and the
// request itself always go the same way.
class ControlProxyFactory final : public QNetworkProxyFactory {
public:
    explicit ControlProxyFactory(const CIHTTP* owner) : owner_(owner) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return owner_->ProxiesFor(query);
    }

private:
    const CIHTTP* owner_;
};

bool HasScheme(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1String("://"));
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text[i];
        const bool ok =
            (c.unicode() < 128 && c.isLetter()) ||
            (i > 0 && ((c.unicode() < 128 && c.isDigit()) || c == u'+' || c == u'-' || c == u'.'));
        if (!ok)
            return false;
    }
    return true;
}

bool HasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

bool IsTokenCharacter(QChar c) {
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
        return false;
    return !QStringView(u"()<>@,;:\\\"/[]?={}").contains(c);
}

int EffectivePort(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

QString HostAndPort(const QUrl& url) {
    return url.host().toLower() + u':' + QString::number(EffectivePort(url));
}

// The normalised header block of a response: status line, Location, Content-Length, the
// other fields in the order received, and the empty line.
QByteArray HeaderBlock(QNetworkReply* reply, int status) {
    QByteArray block = "HTTP/1.1 " + QByteArray::number(status);
    const QByteArray reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray().trimmed();
    if (!reason.isEmpty())
        block += ' ' + reason;
    block += "\r\n";
    QByteArray location;
    QByteArray length;
    QByteArray others;
    for (const auto& [rawName, rawValue] : reply->rawHeaderPairs()) {
        const QByteArray name = rawName.trimmed();
        // The access manager joins repeated fields; Set-Cookie lines with a line feed.
        for (QByteArray value : rawValue.split('\n')) {
            value.replace('\r', QByteArray());
            value = value.trimmed();
            if (name.compare("Location", Qt::CaseInsensitive) == 0)
                location += "Location: " + value + "\r\n";
            else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length += "Content-Length: " + value + "\r\n";
            else
                others += name + ": " + value + "\r\n";
        }
    }
    return block + location + length + others + "\r\n";
}

// A reply that carries a status was answered by the server, even when the access manager
// counts the status as an error: 4xx and 5xx map to content and server errors, but 400 and
// 418 to ProtocolInvalidOperationError and 407 to ProxyAuthenticationRequiredError. Any other
// error (connection closed, reset, timed out) means the response broke off.
bool IsAnsweredError(QNetworkReply::NetworkError error, int status) {
    if (error == QNetworkReply::NoError)
        return true;
    if (status < 400)
        return false;
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

// Cookies are neither sent nor kept: every request of a run stands on its own.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

CIHTTP::CIHTTP(QObject* parent) : QObject(parent) {
    manager_ = new QNetworkAccessManager(this);
    manager_->setProxyFactory(new ControlProxyFactory(this));
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_->setCookieJar(new NoCookieJar(manager_));
    // No cache: nothing is set on the manager, and every request says so again.
}

CIHTTP::~CIHTTP() {
    ++generation_;
    pending_.clear();
    DropProbe();
    DropReply();
    transfer_.reset();
    // Gone before the members its proxy factory asks.
    delete manager_;
    manager_ = nullptr;
}

QString CIHTTP::HostPart() const {
    QString host = host_.trimmed();
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);
    const qsizetype slash = host.indexOf(u'/');
    if (slash >= 0)
        host.truncate(slash);
    return host;
}

QString CIHTTP::Document() const {
    if (document_.isEmpty())
        return QString();
    if (HasScheme(document_))
        return document_;
    if (document_.startsWith(u'/'))
        return QLatin1String("http://") + HostPart() + document_;
    return QLatin1String("http://") + document_;
}

QUrl CIHTTP::RequestUrl(QString* error) const {
    const QString address = Document();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QUrl();
    };
    if (address.isEmpty())
        return fail(QStringLiteral("no document to request"));
    // Outside text never reaches the request line with a line break or control character.
    if (HasControlCharacter(address))
        return fail(QStringLiteral("the address holds a control character"));
    QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return fail(QStringLiteral("the address is not an http address"));
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url;
}

QUrl CIHTTP::HostUrl() const {
    const QString host = HostPart();
    const QUrl request = RequestUrl();
    if (host.isEmpty())
        return request;
    if (HasControlCharacter(host))
        return QUrl();
    QUrl url(QLatin1String("http://") + host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    // A host without a port means the default port of the request's scheme (443 for an
    // https address on that host).
    if (url.port() < 0 && request.isValid() &&
        request.host().compare(url.host(), Qt::CaseInsensitive) == 0)
        url.setScheme(request.scheme());
    return url;
}

QList<QNetworkProxy> CIHTTP::ProxiesFor(const QNetworkProxyQuery& query) const {
    if (proxy_.type() != QNetworkProxy::DefaultProxy)
        return {proxy_};
    QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(query);
    const bool none = proxies.isEmpty() ||
                      (proxies.size() == 1 && proxies.first().type() == QNetworkProxy::NoProxy);
    if (none && !QNetworkProxyFactory::usesSystemConfiguration())
        proxies = QNetworkProxyFactory::systemProxyForQuery(query);
    if (proxies.isEmpty())
        proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return proxies;
}

bool CIHTTP::setHeaderText(const QString& lines) {
    QList<QPair<QByteArray, QByteArray>> parsed;
    const QStringList parts = lines.split(QLatin1String("\r\n"));
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        const qsizetype colon = part.indexOf(u':');
        bool ok = colon > 0;
        for (qsizetype i = 0; ok && i < colon; ++i)
            ok = IsTokenCharacter(part[i]);
        for (qsizetype i = colon + 1; ok && i < part.size(); ++i) {
            const char16_t c = part[i].unicode();
            ok = (c >= 0x20 || c == u'\t') && c != 0x7F && c <= 0xFF;
        }
        if (!ok) {
            ReportError(QStringLiteral("The extra request lines were refused: each line must be "
                                       "a header field with no line break or control character "
                                       "inside it."));
            return false;
        }
        parsed.append({part.left(colon).toLatin1(), part.mid(colon + 1).trimmed().toLatin1()});
    }
    extraLines_ = parsed;
    return true;
}

void CIHTTP::DropProbe() {
    if (!probe_)
        return;
    disconnect(probe_, nullptr, this, nullptr);
    probe_->abort();
    probe_->deleteLater();
    probe_ = nullptr;
}

void CIHTTP::DropReply() {
    if (!reply_)
        return;
    disconnect(reply_, nullptr, this, nullptr);
    reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
}

void CIHTTP::Abandon() {
    ++generation_;
    pending_.clear();
    DropProbe();
    DropReply();
    // An unfinished local file is thrown away here; the target keeps what it had.
    transfer_.reset();
}

void CIHTTP::Abort() {
    Abandon();
    // The extra lines were meant for the request given up here, never for the next one.
    extraLines_.clear();
}

void CIHTTP::Connect() {
    Abandon();
    const quint64 generation = generation_;
    const QUrl target = HostUrl();
    if (!target.isValid() || target.host().isEmpty()) {
        Queue(EventKind::Failed, {}, WSAErrorFromSocketError(QAbstractSocket::HostNotFoundError));
        return;
    }
    // A real connection to where the request will go: the HTTP proxy when one applies,
    // otherwise the host (through a SOCKS proxy when that is what applies).
    const QNetworkProxy via = ProxiesFor(QNetworkProxyQuery(target)).value(0);
    const QString hostPort = HostAndPort(target);
    const QString endpoint = QString::number(static_cast<int>(via.type())) + u'|' + via.hostName() +
                             u':' + QString::number(via.port()) + u'|' + hostPort;
    if (endpoint == reachableEndpoint_ && reachableSince_.isValid() &&
        reachableSince_.elapsed() < ReachableWindowMs) {
        Queue(EventKind::Connected);
        return;
    }
    probeEndpoint_ = endpoint;
    probeTarget_ = hostPort;
    probe_ = new QTcpSocket(this);
    connect(probe_, &QTcpSocket::connected, this,
            [this, generation] { OnProbeConnected(generation); });
    connect(probe_, &QAbstractSocket::errorOccurred, this,
            [this, generation](QAbstractSocket::SocketError) { OnProbeError(generation); });
    switch (via.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        probe_->setProxy(QNetworkProxy::NoProxy);
        probe_->connectToHost(via.hostName(), via.port());
        break;
    case QNetworkProxy::Socks5Proxy:
        probe_->setProxy(via);
        probe_->connectToHost(target.host(), static_cast<quint16>(EffectivePort(target)));
        break;
    default:
        probe_->setProxy(QNetworkProxy::NoProxy);
        probe_->connectToHost(target.host(), static_cast<quint16>(EffectivePort(target)));
        break;
    }
}

void CIHTTP::OnProbeConnected(quint64 generation) {
    if (generation != generation_ || !probe_)
        return;
    DropProbe();
    reachableEndpoint_ = probeEndpoint_;
    reachableTarget_ = probeTarget_;
    reachableSince_.start();
    Queue(EventKind::Connected);
}

void CIHTTP::OnProbeError(quint64 generation) {
    if (generation != generation_ || !probe_)
        return;
    const int code = WSAErrorFromSocketError(probe_->error());
    DropProbe();
    reachableEndpoint_.clear();
    Queue(EventKind::Failed, {}, code);
}

void CIHTTP::SendRequest() {
    Abandon();
    requestFlag_ = false;
    responseHeader_.clear();
    const QList<QPair<QByteArray, QByteArray>> extra = std::move(extraLines_);
    extraLines_.clear();

    QString why;
    const QUrl url = RequestUrl(&why);
    if (!url.isValid()) {
        ReportError(QStringLiteral("The request was not sent: %1.").arg(why));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Wendrin"));
    // Asking for identity keeps the access manager from decompressing: the body arrives as
    // the server sent it and Content-Length counts its bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : extra)
        request.setRawHeader(name, value);
    // Without a Host there is no host the login belongs to: it goes nowhere.
    if (!userName_.isEmpty() && !HostPart().isEmpty()) {
        const QUrl login = HostUrl();
        if (login.isValid() && login.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
            EffectivePort(login) == EffectivePort(url)) {
            const QByteArray pair = (userName_ + u':' + password_).toUtf8();
            request.setRawHeader("Authorization", "Basic " + pair.toBase64());
        }
    }

    transfer_ = std::make_unique<Transfer>();
    transfer_->localFile = localFile_;
    transfer_->parse = parseLinks_;
    transfer_->anchors = AnchorList();
    transfer_->images = ImageList();
    transfer_->tags = TagList();
    transfer_->target = HostAndPort(url);

    const quint64 generation = generation_;
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this,
            [this, generation] { OnMetaData(generation); });
    connect(reply_, &QNetworkReply::readyRead, this,
            [this, generation] { OnReadyRead(generation); });
    connect(reply_, &QNetworkReply::finished, this, [this, generation] { OnFinished(generation); });
}

bool CIHTTP::QueueHeaderIfReady() {
    if (!transfer_ || !reply_)
        return false;
    if (transfer_->headerQueued)
        return true;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    transfer_->status = status.toInt();
    transfer_->headerQueued = true;
    Queue(EventKind::Header, HeaderBlock(reply_, transfer_->status));
    return true;
}

void CIHTTP::OnMetaData(quint64 generation) {
    if (generation != generation_)
        return;
    QueueHeaderIfReady();
}

void CIHTTP::OnReadyRead(quint64 generation) {
    if (generation != generation_ || !QueueHeaderIfReady())
        return;
    const QByteArray data = reply_->readAll();
    if (!data.isEmpty())
        Queue(EventKind::Body, data);
}

void CIHTTP::OnFinished(quint64 generation) {
    if (generation != generation_ || !reply_)
        return;
    QNetworkReply* reply = reply_;
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = QueueHeaderIfReady();
    if (answered) {
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty())
            Queue(EventKind::Body, rest);
    }
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    reply_ = nullptr;
    if (answered && IsAnsweredError(error, transfer_->status)) {
        // An answer from the host last probed shows it still reachable.
        if (!reachableEndpoint_.isEmpty() && transfer_->target == reachableTarget_)
            reachableSince_.start();
        if (!transfer_->localFile.isEmpty())
            Queue(EventKind::FileEnd);
        if (transfer_->parse)
            Queue(EventKind::ParseEnd);
        Queue(EventKind::Closed);
    } else {
        reachableEndpoint_.clear();
        Queue(EventKind::Failed, {}, WSAErrorFromNetworkError(error));
        Queue(EventKind::PeerClosed);
    }
}

void CIHTTP::Queue(EventKind kind, QByteArray data, int code) {
    pending_.append(PendingEvent{generation_, kind, std::move(data), code});
    ScheduleDispatch();
}

void CIHTTP::ScheduleDispatch() {
    if (dispatchScheduled_)
        return;
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(this, &CIHTTP::DispatchPending, Qt::QueuedConnection);
}

void CIHTTP::DispatchPending() {
    dispatchScheduled_ = false;
    while (!pending_.isEmpty()) {
        // A handler of this request's previous event is still running (it processes events):
        // the loop of that delivery goes on once the handler returns.
        if (deliveringGeneration_ != 0 && deliveringGeneration_ == generation_)
            return;
        const PendingEvent event = pending_.takeFirst();
        if (event.generation != generation_)
            continue;
        const quint64 outer = deliveringGeneration_;
        deliveringGeneration_ = event.generation;
        if (!Deliver(event))
            return; // the control was deleted by the handler
        deliveringGeneration_ = outer;
    }
}

bool CIHTTP::Deliver(const PendingEvent& event) {
    QPointer<CIHTTP> self(this);
    switch (event.kind) {
    case EventKind::Connected:
        emit HTTPServerConnection();
        break;
    case EventKind::Header:
        responseHeader_ = QString::fromLatin1(event.data);
        emit PacketReceived(responseHeader_, static_cast<int>(event.data.size()));
        break;
    case EventKind::Body: {
        Transfer* t = transfer_.get();
        if (t && !t->localFile.isEmpty() && t->status != 304 && !t->fileFailed) {
            if (!t->file) {
                t->file = std::make_unique<ReplacingFile>(t->localFile);
                if (!t->file->Open()) {
                    ReportError(QStringLiteral("Cannot write %1: %2")
                                    .arg(t->localFile, t->file->ErrorString()));
                    t->file.reset();
                    t->fileFailed = true;
                }
            }
            if (t->file && !t->file->Write(event.data)) {
                ReportError(QStringLiteral("Cannot write %1: %2")
                                .arg(t->localFile, t->file->ErrorString()));
                t->file.reset();
                t->fileFailed = true;
            }
        }
        if (t && t->parse)
            t->body += event.data;
        emit PacketReceived(QString::fromLatin1(event.data), static_cast<int>(event.data.size()));
        break;
    }
    case EventKind::FileEnd: {
        Transfer* t = transfer_.get();
        // A 304 has no body: the file keeps the copy it already holds.
        if (t && t->status != 304 && !t->fileFailed) {
            if (!t->file) {
                t->file = std::make_unique<ReplacingFile>(t->localFile);
                if (!t->file->Open())
                    ReportError(QStringLiteral("Cannot write %1: %2")
                                    .arg(t->localFile, t->file->ErrorString()));
            }
            if (t->file->IsOpen() && !t->file->Commit())
                ReportError(QStringLiteral("Cannot write %1: %2")
                                .arg(t->localFile, t->file->ErrorString()));
            t->file.reset();
        }
        emit FileClosed();
        break;
    }
    case EventKind::ParseEnd: {
        if (Transfer* t = transfer_.get()) {
            HtmlTagScanner::Result page = HtmlTagScanner::Scan(QByteArrayView(t->body));
            t->body.clear();
            *t->anchors = std::move(page.anchors);
            *t->images = std::move(page.images);
            *t->tags = std::move(page.tags);
            title_ = page.title;
            text_ = page.text;
        }
        emit ListBoxesPopulated();
        break;
    }
    case EventKind::Closed:
        transfer_.reset();
        emit HTTPServerConnectionClosed();
        break;
    case EventKind::Failed:
        emit WSAError(event.code);
        break;
    case EventKind::PeerClosed:
        transfer_.reset();
        emit SocketClosed();
        break;
    }
    return !self.isNull();
}
