#include "CIHTTP.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ErrorReport.h"
#include "HtmlTagScanner.h"
#include "ReplacingFile.h"
#include "Settings.h"
#include "WinsockErrors.h"

// What one request keeps from the settings it was sent with, so that the caller may set up
// the next request while this one is still running.
struct CIHTTP::Transfer {
    ~Transfer() {
        if (headers)
            curl_slist_free_all(headers);
    }
    QString localFile;
    bool onSuccessOnly = false;
    bool parse = false;
    QStringList* anchors = nullptr;
    QStringList* images = nullptr;
    QStringList* tags = nullptr;
    QString endpoint; // where the request's connection goes
    QString host;     // the request's host, named when its certificate fails
    curl_slist* headers = nullptr;
    // The response's header section as it arrives.
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> fields;
    bool headerQueued = false;
    QString workFolder;
    std::unique_ptr<ReplacingFile> file;
    bool fileFailed = false;
    QByteArray body;      // kept for the scanner, then handed to the caller
    qint64 maxBody = 0;   // 0: no limit
    qint64 bodyBytes = 0; // received so far (at most maxBody + 1 taken)
    qint64 written = 0;   // put into the file so far (at most maxBody)
};

// libcurl calls these with the control as its user pointer; each hands on to the control.
struct CurlCallbacks {
    static int Socket(CURL*, curl_socket_t fd, int what, void* control, void*) {
        static_cast<CIHTTP*>(control)->WatchSocket(fd, what);
        return 0;
    }
    static int Timer(CURLM*, long timeoutMs, void* control) {
        auto* self = static_cast<CIHTTP*>(control);
        if (timeoutMs < 0)
            self->curlTimer_.stop();
        else
            self->curlTimer_.start(static_cast<int>(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
    static size_t Header(char* data, size_t size, size_t count, void* control) {
        static_cast<CIHTTP*>(control)->OnHeaderLine(data, size * count);
        return size * count;
    }
    static size_t Body(char* data, size_t size, size_t count, void* control) {
        return static_cast<CIHTTP*>(control)->OnBody(data, size * count);
    }
    static curl_socket_t Open(void* control, curlsocktype, curl_sockaddr* address) {
        return static_cast<CIHTTP*>(control)->OpenSocket(address->family, address->socktype,
                                                         address->protocol);
    }
    static int Close(void* control, curl_socket_t fd) {
        static_cast<CIHTTP*>(control)->CloseSocket(fd);
        return 0;
    }
};

namespace {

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

// The normalised header block of a response: status line, Location, Content-Length, the
// other fields in the order received, and the empty line.
QByteArray HeaderBlock(int status, const QByteArray& reason,
                       const QList<QPair<QByteArray, QByteArray>>& fields) {
    QByteArray block = "HTTP/1.1 " + QByteArray::number(status);
    if (!reason.isEmpty())
        block += ' ' + reason;
    block += "\r\n";
    QByteArray location;
    QByteArray length;
    QByteArray others;
    for (const auto& [name, value] : fields) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            location += "Location: " + value + "\r\n";
        else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length += "Content-Length: " + value + "\r\n";
        else
            others += name + ": " + value + "\r\n";
    }
    return block + location + length + others + "\r\n";
}

// The Winsock code of a transfer that broke off.
int WSAErrorOf(CURLcode code, long osError) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return WSAErrorFromSocketError(QAbstractSocket::HostNotFoundError);
    case CURLE_COULDNT_CONNECT:
        if (osError == ETIMEDOUT)
            return WSAErrorFromSocketError(QAbstractSocket::SocketTimeoutError);
        if (osError == ENETUNREACH || osError == EHOSTUNREACH)
            return WSAErrorFromSocketError(QAbstractSocket::NetworkError);
        return WSAErrorFromSocketError(QAbstractSocket::ConnectionRefusedError);
    case CURLE_OPERATION_TIMEDOUT:
        return WSAErrorFromSocketError(QAbstractSocket::SocketTimeoutError);
    default:
        // Closed before the answer was whole, reset, or an answer that is no HTTP.
        return WSAErrorFromSocketError(QAbstractSocket::RemoteHostClosedError);
    }
}

QString& systemCAOverride() {
    static QString path;
    return path;
}

// The bundle libcurl trusts by default: the system's store.
const QString& defaultCAFile() {
    static const QString path = [] {
        QString found;
        if (CURL* easy = curl_easy_init()) {
            char* file = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK && file)
                found = QString::fromLocal8Bit(file);
            curl_easy_cleanup(easy);
        }
        return found;
    }();
    return path;
}

// The folder of the system's certificates, by their hashed names.
const QString& defaultCAFolder() {
    static const QString path = [] {
        QString found;
        if (CURL* easy = curl_easy_init()) {
            char* folder = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
                found = QString::fromLocal8Bit(folder);
            curl_easy_cleanup(easy);
        }
        return found.isEmpty() ? QStringLiteral("/etc/ssl/certs") : found;
    }();
    return path;
}

// The failures that mean the server's certificate could not be verified.
bool IsCertificateFailure(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_ISSUER_ERROR;
}

// libcurl's words for a failed verification, without its "SSL certificate problem: "
// heading.
QString CertificateReason(CURLcode code, const char* buffer) {
    QString reason = QString::fromLocal8Bit(buffer).trimmed();
    if (reason.isEmpty())
        reason = QString::fromLatin1(curl_easy_strerror(code));
    for (const QLatin1StringView heading :
         {QLatin1StringView("SSL certificate problem: "), QLatin1StringView("SSL: ")}) {
        if (reason.startsWith(heading, Qt::CaseInsensitive)) {
            reason = reason.mid(heading.size());
            break;
        }
    }
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

void SetUp(CURL* easy, CIHTTP* control) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The path goes out as the caller wrote it, dot segments included.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Wendrin");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, control);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::Body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, control);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlCallbacks::Open);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, control);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlCallbacks::Close);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, control);
}

} // namespace

CIHTTP::CIHTTP(QObject* parent) : QObject(parent) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        ReportError(QStringLiteral("The HTTP library could not be initialised."));
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    if (multi_) {
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::Socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlCallbacks::Timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
    if (easy_) {
        SetUp(easy_, this);
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    }
    curlTimer_.setSingleShot(true);
    connect(&curlTimer_, &QTimer::timeout, this, &CIHTTP::OnCurlTimer);
}

CIHTTP::~CIHTTP() {
    ++generation_;
    pending_.clear();
    DropProbe();
    StopTransfer();
    transfer_.reset();
    // Closes the kept connections (through CloseSocket) while the members are still here.
    if (multi_)
        curl_multi_cleanup(multi_);
    multi_ = nullptr;
    if (easy_)
        curl_easy_cleanup(easy_);
    easy_ = nullptr;
    curlTimer_.stop();
    for (const SocketWatch& watch : std::as_const(watches_)) {
        delete watch.read;
        delete watch.write;
    }
    watches_.clear();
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

QString CIHTTP::HostScheme() const {
    const QString host = host_.trimmed();
    if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QStringLiteral("https");
    if (host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return QStringLiteral("http");
    return QString();
}

QString CIHTTP::Document() const {
    if (document_.isEmpty())
        return QString();
    if (HasScheme(document_))
        return document_;
    const QString scheme =
        HostScheme().isEmpty() ? QStringLiteral("http://") : HostScheme() + QStringLiteral("://");
    if (document_.startsWith(u'/'))
        return scheme + HostPart() + document_;
    return scheme + document_;
}

void CIHTTP::SetSystemCAFolderForTests(const QString& folder) {
    systemCAOverride() = folder;
}

void CIHTTP::ApplyTrust() {
    QString caFile = Settings::NetworkCAFile();
    const QString folder = systemCAOverride();
    const QString key = caFile + u'\n' + folder;
    if (trustApplied_ && key == appliedCAFile_)
        return;
    trustApplied_ = true;
    appliedCAFile_ = key;
    if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable()) {
        ReportError(QStringLiteral("The CA file %1 named in the settings could not be read; only "
                                   "the system's trust store is used.")
                        .arg(caFile));
        caFile.clear();
    }
    // The CA file takes the place of the system's bundle as libcurl's CA file; the system's
    // certificate folder is kept beside it, so that what the system trusts is still trusted.
    // The file is read when a connection is verified, not copied into every request.
    const QString bundle = caFile.isEmpty() ? defaultCAFile() : caFile;
    QString certificates = folder.isEmpty() ? defaultCAFolder() : folder;
    const QByteArray bundleName = QFile::encodeName(bundle);
    const QByteArray folderName = QFile::encodeName(certificates);
    curl_easy_setopt(easy_, CURLOPT_CAINFO, bundle.isEmpty() ? nullptr : bundleName.constData());
    curl_easy_setopt(easy_, CURLOPT_CAPATH,
                     certificates.isEmpty() ? nullptr : folderName.constData());
}

const CIHTTP::ParsedAddress& CIHTTP::Parsed() const {
    // A run asks for the same address several times per request (is a connection open, the
    // request itself, the login's host): it is read once for each Host and Document.
    if (!parsed_.valid || parsed_.host != host_ || parsed_.document != document_) {
        parsed_.host = host_;
        parsed_.document = document_;
        parsed_.error.clear();
        parsed_.request = ParseRequestUrl(&parsed_.error);
        parsed_.hostUrl = CachedHostUrl(parsed_.request);
        parsed_.valid = true;
    }
    return parsed_;
}

QUrl CIHTTP::CachedHostUrl(const QUrl& request) const {
    const bool requestValid = request.isValid();
    const QString requestScheme = requestValid ? request.scheme() : QString();
    const QString requestHost = requestValid ? request.host() : QString();
    ParsedHost& kept = parsedHost_;
    if (!kept.valid || kept.host != host_ || kept.requestValid != requestValid ||
        kept.requestScheme != requestScheme || kept.requestHost != requestHost) {
        kept.host = host_;
        kept.requestValid = requestValid;
        kept.requestScheme = requestScheme;
        kept.requestHost = requestHost;
        kept.isRequest = HostPart().isEmpty();
        kept.url = kept.isRequest ? QUrl() : ParseHostUrl(request);
        kept.valid = true;
    }
    return kept.isRequest ? request : kept.url;
}

QUrl CIHTTP::RequestUrl(QString* error) const {
    const ParsedAddress& parsed = Parsed();
    if (error)
        *error = parsed.error;
    return parsed.request;
}

QUrl CIHTTP::HostUrl() const {
    return Parsed().hostUrl;
}

QUrl CIHTTP::ParseRequestUrl(QString* error) const {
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

QUrl CIHTTP::ParseHostUrl(const QUrl& request) const {
    const QString host = HostPart();
    if (host.isEmpty())
        return request;
    if (HasControlCharacter(host))
        return QUrl();
    const QString scheme = HostScheme();
    QUrl url((scheme.isEmpty() ? QStringLiteral("http") : scheme) + QLatin1String("://") + host,
             QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    // A host without a port means the default port of the request's scheme (443 for an
    // https address on that host), unless it is pinned to https.
    if (scheme != u"https" && url.port() < 0 && request.isValid() &&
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

void CIHTTP::setLowSpeedLimit(int bytes, int seconds) {
    lowSpeedBytes_ = qMax(0, bytes);
    lowSpeedSeconds_ = qMax(0, seconds);
}

QString CIHTTP::EndpointOf(const QUrl& target, const QNetworkProxy& via) const {
    // Named twice for every request (is a connection open, the request itself), mostly for
    // the same host and route.
    const QString host = target.host();
    const int port = EffectivePort(target);
    NamedEndpoint& named = namedEndpoint_;
    if (named.valid && named.port == port && named.host == host && named.via == via)
        return named.endpoint;
    named.endpoint = QString::number(static_cast<int>(via.type())) + u'|' + via.hostName() +
                     u':' + QString::number(via.port()) + u'|' + host.toLower() + u':' +
                     QString::number(port);
    named.via = via;
    named.host = host;
    named.port = port;
    named.valid = true;
    return named.endpoint;
}

bool CIHTTP::HoldsOpenConnection(const QString& endpoint) {
    for (auto it = openSockets_.cbegin(); it != openSockets_.cend(); ++it) {
        if (it.value() != endpoint)
            continue;
        // An idle kept connection has nothing to read: a readable one was closed by the peer
        // (or holds bytes nobody asked for) and will not carry the next request.
        pollfd check{it.key(), POLLIN, 0};
        if (::poll(&check, 1, 0) == 0)
            return true;
    }
    return false;
}

bool CIHTTP::HasOpenConnection() {
    const QUrl target = HostUrl();
    if (!target.isValid() || target.host().isEmpty())
        return false;
    return HoldsOpenConnection(EndpointOf(target, ProxiesFor(QNetworkProxyQuery(target)).value(0)));
}

void CIHTTP::setHoldEvents(bool hold) {
    holdEvents_ = hold;
    if (!hold && !pending_.isEmpty())
        ScheduleDispatch();
}

void CIHTTP::DropProbe() {
    if (!probe_)
        return;
    disconnect(probe_, nullptr, this, nullptr);
    probe_->abort();
    probe_->deleteLater();
    probe_ = nullptr;
}

void CIHTTP::StopTransfer() {
    if (easyInMulti_ && multi_ && easy_) {
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    }
    easyInMulti_ = false;
}

void CIHTTP::Abandon() {
    ++generation_;
    pending_.clear();
    readingPaused_ = false;
    lastBody_.clear();
    DropProbe();
    StopTransfer();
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
        ScheduleDispatch();
        return;
    }
    // Where the request will go: the HTTP proxy when one applies, otherwise the host (through
    // a SOCKS proxy when that is what applies).
    const QNetworkProxy via = ProxiesFor(QNetworkProxyQuery(target)).value(0);
    const QString endpoint = EndpointOf(target, via);
    if (HoldsOpenConnection(endpoint)) {
        Queue(EventKind::Connected);
        ScheduleDispatch();
        return;
    }
    probeEndpoint_ = endpoint;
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
    Queue(EventKind::Connected);
    ScheduleDispatch();
}

void CIHTTP::OnProbeError(quint64 generation) {
    if (generation != generation_ || !probe_)
        return;
    const int code = WSAErrorFromSocketError(probe_->error());
    DropProbe();
    Queue(EventKind::Failed, {}, code);
    ScheduleDispatch();
}

void CIHTTP::SendRequest() {
    Abandon();
    requestFlag_ = false;
    responseHeader_.clear();
    localFileLength_ = -1;
    const QList<QPair<QByteArray, QByteArray>> extra = std::move(extraLines_);
    extraLines_.clear();

    QString why;
    const QUrl url = RequestUrl(&why);
    if (!url.isValid()) {
        ReportError(QStringLiteral("The request was not sent: %1.").arg(why));
        return;
    }
    if (!multi_ || !easy_) {
        ReportError(QStringLiteral("The request was not sent: the HTTP library is not ready."));
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->localFile = localFile_;
    transfer->workFolder = workFolder_;
    transfer->maxBody = maxBodyBytes_;
    transfer->onSuccessOnly = replaceOnSuccessOnly_;
    transfer->parse = parseLinks_;
    transfer->anchors = AnchorList();
    transfer->images = ImageList();
    transfer->tags = TagList();
    const QNetworkProxy via = ProxiesFor(QNetworkProxyQuery(url)).value(0);
    transfer->endpoint = EndpointOf(url, via);
    transfer->host = url.host();

    // Asking for identity keeps the body as the server sent it: Content-Length counts its
    // bytes, and nothing is decompressed.
    curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
    for (const auto& [name, value] : extra) {
        // "Name:" alone would tell libcurl to leave the field out; "Name;" sends it empty.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headers = curl_slist_append(headers, line.constData());
    }
    // Without a Host there is no host the login belongs to: it goes nowhere.
    if (!userName_.isEmpty() && !HostPart().isEmpty()) {
        const QUrl login = HostUrl();
        if (login.isValid() && login.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
            login.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 &&
            EffectivePort(login) == EffectivePort(url)) {
            const QByteArray pair = (userName_ + u':' + password_).toUtf8();
            headers =
                curl_slist_append(headers, ("Authorization: Basic " + pair.toBase64()).constData());
        }
    }
    transfer->headers = headers;

    const QByteArray address = url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    curl_easy_setopt(easy_, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
    QByteArray proxy;
    switch (via.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        proxy = "http://" + QUrl::toAce(via.hostName()) + ':' + QByteArray::number(via.port());
        break;
    case QNetworkProxy::Socks5Proxy:
        proxy = "socks5h://" + QUrl::toAce(via.hostName()) + ':' + QByteArray::number(via.port());
        break;
    default:
        break; // empty: straight to the host, whatever the environment says
    }
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.constData());
    const QByteArray proxyUser = via.user().toUtf8();
    const QByteArray proxyPassword = via.password().toUtf8();
    curl_easy_setopt(easy_, CURLOPT_PROXYUSERNAME,
                     proxy.isEmpty() || proxyUser.isEmpty() ? nullptr : proxyUser.constData());
    curl_easy_setopt(easy_, CURLOPT_PROXYPASSWORD,
                     proxy.isEmpty() || proxyUser.isEmpty() ? nullptr : proxyPassword.constData());
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, long(lowSpeedBytes_));
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, long(lowSpeedSeconds_));

    ApplyTrust();
    errorBuffer_[0] = '\0';

    transfer_ = std::move(transfer);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        ReportError(QStringLiteral("The request was not sent: the HTTP library refused it."));
        transfer_.reset();
        return;
    }
    easyInMulti_ = true;
    // Started here rather than from the next turn of the event loop: on a kept connection
    // the request is on its way before this returns. What it raises waits for the loop.
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    CollectFinished();
    if (!pending_.isEmpty())
        ScheduleDispatch();
}

void CIHTTP::OnHeaderLine(const char* data, size_t size) {
    Transfer* t = transfer_.get();
    if (!t || t->headerQueued)
        return; // trailers of a chunked body, or a request given up
    // Read in place: only the parts kept are copied.
    QByteArrayView line(data, static_cast<qsizetype>(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A status line starts a response (after a 1xx, the final one).
        t->fields.clear();
        t->status = 0;
        t->reason.clear();
        const qsizetype space = line.indexOf(' ');
        if (space > 0) {
            const QByteArrayView rest = line.sliced(space + 1);
            t->status = rest.first(qMin<qsizetype>(3, rest.size())).toInt();
            t->reason = rest.sliced(qMin<qsizetype>(3, rest.size())).trimmed().toByteArray();
        }
        return;
    }
    if (line.isEmpty()) {
        if (t->status >= 100 && t->status < 200)
            return; // an interim answer: the real one follows
        t->headerQueued = true;
        Queue(EventKind::Header, HeaderBlock(t->status, t->reason, t->fields));
        return;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !t->fields.isEmpty()) {
        // A folded line continues the field before it.
        t->fields.last().second += ' ' + line.trimmed().toByteArray();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    t->fields.append(
        {line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
}

size_t CIHTTP::OnBody(const char* data, size_t size) {
    Transfer* t = transfer_.get();
    if (!t || size == 0)
        return size;
    // Nothing is read while a handler of this request is busy or while much is still waiting
    // for one: the bytes stay with the network, and libcurl hands them on again once reading
    // goes on.
    if (deliveringGeneration_ == generation_ || PendingBodyBytes() >= kMaxPendingBodyBytes) {
        readingPaused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    qsizetype take = static_cast<qsizetype>(size);
    if (t->maxBody > 0 && t->bodyBytes + take > t->maxBody) {
        // One byte over the limit tells the caller; nothing beyond it is taken.
        take = static_cast<qsizetype>(t->maxBody + 1 - t->bodyBytes);
    }
    t->bodyBytes += take;
    Queue(EventKind::Body, QByteArray(data, take));
    // Past the limit the transfer ends: returning less than was given is a write error.
    return t->maxBody > 0 && t->bodyBytes > t->maxBody ? 0 : size;
}

qint64 CIHTTP::PendingBodyBytes() const {
    qint64 bytes = 0;
    for (const PendingEvent& event : pending_) {
        if (event.kind == EventKind::Body)
            bytes += event.data.size();
    }
    return bytes;
}

void CIHTTP::ResumeReading() {
    if (!readingPaused_ || !easy_ || !easyInMulti_ || deliveringGeneration_ == generation_ ||
        PendingBodyBytes() >= kMaxPendingBodyBytes)
        return;
    readingPaused_ = false;
    // May hand on the bytes held back at once, through OnBody.
    curl_easy_pause(easy_, CURLPAUSE_CONT);
    if (!pending_.isEmpty())
        ScheduleDispatch();
}

int CIHTTP::OpenSocket(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0)
        openSockets_.insert(fd, transfer_ ? transfer_->endpoint : QString());
    return fd;
}

void CIHTTP::CloseSocket(int fd) {
    const auto watch = watches_.find(fd);
    if (watch != watches_.end()) {
        // Not deleted here: this may run inside the notifier's own signal.
        for (QSocketNotifier* notifier : {watch->read, watch->write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        watches_.erase(watch);
    }
    openSockets_.remove(fd);
    ::close(fd);
}

void CIHTTP::WatchSocket(int fd, int what) {
    SocketWatch& watch = watches_[fd];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, fd] {
            const auto kept = watches_.find(fd);
            if (kept != watches_.end() && !kept->readWanted) {
                // Readable while libcurl is not reading it (a kept connection the server
                // closed): off until it is asked for again.
                kept->read->setEnabled(false);
                return;
            }
            OnSocketActivity(fd, CURL_CSELECT_IN);
        });
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, fd] { OnSocketActivity(fd, CURL_CSELECT_OUT); });
    }
    // A read watch no longer asked for stays on until it fires: on a kept connection the next
    // request asks for it again at once, and each turn off and on costs the event loop a round.
    watch.readWanted = wantRead;
    if (watch.read && wantRead && !watch.read->isEnabled())
        watch.read->setEnabled(true);
    if (watch.write && watch.write->isEnabled() != wantWrite)
        watch.write->setEnabled(wantWrite);
}

void CIHTTP::OnSocketActivity(int fd, int flags) {
    if (!multi_)
        return;
    int running = 0;
    curl_multi_socket_action(multi_, fd, flags, &running);
    CollectFinished();
    // Handed on from here, without another turn of the event loop.
    if (!pending_.isEmpty())
        DispatchPending();
}

void CIHTTP::OnCurlTimer() {
    if (!multi_)
        return;
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    CollectFinished();
    if (!pending_.isEmpty())
        DispatchPending();
}

void CIHTTP::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != easy_)
            continue;
        const CURLcode result = message->data.result;
        long osError = 0;
        curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osError);
        StopTransfer();
        Transfer* t = transfer_.get();
        if (!t)
            continue;
        if (result == CURLE_OK && t->headerQueued) {
            if (!t->localFile.isEmpty())
                Queue(EventKind::FileEnd);
            if (t->parse)
                Queue(EventKind::ParseEnd);
            Queue(EventKind::Closed);
        } else if (IsCertificateFailure(result)) {
            Queue(EventKind::CertificateFailed,
                  t->host.toUtf8() + '\n' + CertificateReason(result, errorBuffer_).toUtf8());
            Queue(EventKind::Failed, {}, WSAErrorOf(result, osError));
            Queue(EventKind::PeerClosed);
        } else {
            Queue(EventKind::Failed, {}, WSAErrorOf(result, osError));
            Queue(EventKind::PeerClosed);
        }
    }
}

void CIHTTP::Queue(EventKind kind, QByteArray data, int code) {
    // Body bytes that arrive before the last ones were handed on go out as one packet.
    if (kind == EventKind::Body && !pending_.isEmpty() && pending_.last().kind == EventKind::Body &&
        pending_.last().generation == generation_) {
        pending_.last().data += data;
        return;
    }
    pending_.append(PendingEvent{generation_, kind, std::move(data), code});
}

void CIHTTP::ScheduleDispatch() {
    if (dispatchScheduled_)
        return;
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(this, &CIHTTP::DispatchPending, Qt::QueuedConnection);
}

void CIHTTP::DispatchPending() {
    dispatchScheduled_ = false;
    while (!pending_.isEmpty() && !holdEvents_) {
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
    ResumeReading();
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
        const bool success = t && t->status >= 200 && t->status <= 299;
        if (t && !t->localFile.isEmpty() && t->status != 304 && !t->fileFailed &&
            (success || !t->onSuccessOnly)) {
            if (!t->file) {
                t->file = std::make_unique<ReplacingFile>(t->localFile, t->workFolder);
                if (!t->file->Open()) {
                    ReportError(QStringLiteral("Cannot write %1: %2")
                                    .arg(t->localFile, t->file->ErrorString()));
                    t->file.reset();
                    t->fileFailed = true;
                }
            }
            // The file never holds more than the limit, to the byte.
            const QByteArray& data = t->maxBody > 0 && t->written + event.data.size() > t->maxBody
                                         ? event.data.left(qMax<qint64>(0, t->maxBody - t->written))
                                         : event.data;
            t->written += data.size();
            if (t->file && !t->file->Write(data)) {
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
        // A 304 has no body: the file keeps the copy it already holds. So does any other
        // answer than a 2xx with a body, when only those may replace it.
        const bool success = t && t->status >= 200 && t->status <= 299;
        if (t && t->status != 304 && !t->fileFailed &&
            (!t->onSuccessOnly || (success && t->file))) {
            if (!t->file) {
                t->file = std::make_unique<ReplacingFile>(t->localFile, t->workFolder);
                if (!t->file->Open())
                    ReportError(QStringLiteral("Cannot write %1: %2")
                                    .arg(t->localFile, t->file->ErrorString()));
            }
            if (t->file->IsOpen()) {
                if (t->file->Commit())
                    localFileLength_ = t->file->Length();
                else
                    ReportError(QStringLiteral("Cannot write %1: %2")
                                    .arg(t->localFile, t->file->ErrorString()));
            }
        }
        if (t)
            t->file.reset();
        emit FileClosed();
        break;
    }
    case EventKind::ParseEnd: {
        if (Transfer* t = transfer_.get()) {
            HtmlTagScanner::Result page;
            HtmlTagScanner::Scan(QByteArrayView(t->body), page, tagFilter_);
            // The one copy of the page's bytes, kept for the caller to take.
            lastBody_ = std::move(t->body);
            t->body = QByteArray();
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
    case EventKind::CertificateFailed: {
        const qsizetype newline = event.data.indexOf('\n');
        emit CertificateFailed(QString::fromUtf8(event.data.left(newline)),
                               QString::fromUtf8(event.data.mid(newline + 1)));
        break;
    }
    }
    return !self.isNull();
}
