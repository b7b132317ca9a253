#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QLocale>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include "TlsCapableServer.h"
#include "Wait.h"

namespace {

// A request header larger than this is no test's request: the connection is dropped.
constexpr qsizetype kMaxRequestHeader = 64 * 1024;

QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// A host field or authority without its port, in lower case.
QString HostWithoutPort(const QByteArray& authority) {
    const qsizetype colon = authority.indexOf(':');
    return QString::fromLatin1(colon < 0 ? authority : authority.left(colon)).trimmed().toLower();
}

// Only the host is lowered, because paths are case-sensitive. The blank is a clear divider, since
// the path of a parsed request cannot contain one.
QString RouteKey(const QString& host, const QByteArray& path) {
    return host.toLower() + u' ' + QString::fromLatin1(path);
}

} // namespace

// ---- Reply builders ----

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Html(const QByteArray& body, int status) {
    return Data(body, "text/html", status);
}

LoopbackHttpServer::Reply
LoopbackHttpServer::Reply::Data(const QByteArray& body, const QByteArray& contentType, int status) {
    Reply r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty())
        r.withHeader("Content-Type", contentType);
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Redirect(int status,
                                                              const QByteArray& location,
                                                              const QByteArray& body) {
    // An empty location gives a redirect status without a Location header, which a client cannot
    // follow.
    Reply r = Html(body, status);
    if (!location.isEmpty())
        r.withHeader("Location", location);
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::NotFound() {
    return Html("<html><head><title>Not Found</title></head><body>Not Found</body></html>", 404);
}

// These bytes replace the whole answer, status line included, so the other settings of the reply
// have no effect. Empty bytes do not count as raw: build then writes an ordinary reply.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Raw(const QByteArray& bytes, bool keepOpen) {
    Reply r;
    r.raw = bytes;
    r.closeAfter = !keepOpen;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Silence() {
    Reply r;
    r.delivery = Delivery::Silent;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::CloseConnection() {
    Reply r;
    r.delivery = Delivery::CloseConnection;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Endless(const QByteArray& contentType,
                                                             const QByteArray& pattern) {
    Reply r = Data(QByteArray(), contentType);
    r.framing = Framing::CloseDelimited;
    r.delivery = Delivery::Endless;
    // The pattern must not be empty, because its size is later used as a divisor for both the
    // endless and the dripping body.
    r.pattern = pattern.isEmpty() ? QByteArray("x") : pattern;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::Drip(int intervalMs,
                                                          const QByteArray& contentType,
                                                          const QByteArray& pattern) {
    Reply r = Endless(contentType, pattern);
    r.delivery = Delivery::Drip;
    // At least 1 ms, since a timer of 0 would fire on every turn of the event loop.
    r.slowIntervalMs = qMax(1, intervalMs);
    return r;
}

// Appends without replacing, so a name given twice is sent twice, in the order of the calls.
LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::withHeader(const QByteArray& name,
                                                                 const QByteArray& value) {
    headers.append(qMakePair(name, value));
    return *this;
}

// Also works on an endless or dripping reply, whose pieces then go out as chunks. A size of 0 or
// less puts an ordinary body into one chunk.
LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::chunked(int bytesPerChunk) {
    framing = Framing::Chunked;
    chunkSize = bytesPerChunk;
    return *this;
}

// The client then learns where the body ends only from the closing of the connection.
LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::withoutLength() {
    framing = Framing::CloseDelimited;
    return *this;
}

LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::slow(int bytes, int intervalMs) {
    delivery = Delivery::Slow;
    slowBytes = qMax(1, bytes);
    slowIntervalMs = qMax(1, intervalMs);
    return *this;
}

// Checked in build, so it has no effect on raw, silent, endless or dripping replies. An empty user
// name turns the check off.
LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::requireBasic(const QByteArray& user,
                                                                   const QByteArray& password) {
    basicUser = user;
    basicPassword = password;
    return *this;
}

LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::notModifiedIfConditional() {
    notModifiedWhenConditional = true;
    return *this;
}

LoopbackHttpServer::Reply& LoopbackHttpServer::Reply::modifiedAt(const QDateTime& moment,
                                                                 NotModifiedRule rule) {
    lastModified = moment;
    notModifiedRule = rule;
    return *this;
}

// The C locale gives English day and month names on any machine. The moment is converted first
// because the text says GMT: 14:00 at +02:00 is written as 12:00.
QByteArray LoopbackHttpServer::HttpDate(const QDateTime& moment) {
    return QLocale::c()
        .toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

// ---- Request ----

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const {
    // The first field of that name wins. A missing field and an empty one both give an empty
    // array, and hasHeader tells them apart.
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QByteArray();
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const {
    for (const auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---- One client connection ----

class LoopbackHttpServer::Connection : public QObject {
public:
    Connection(LoopbackHttpServer* server, QTcpSocket* socket)
        : QObject(server), server_(server), socket_(socket) {
        // The socket becomes a child, so it goes when the connection does. Deletion waits for the
        // event loop, because the disconnected signal comes from that very socket.
        socket_->setParent(this);
        slowTimer_ = new QTimer(this);
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        QObject::connect(slowTimer_, &QTimer::timeout, this, [this] {
            if (dripping_)
                sendDrop();
            else
                sendSlowPiece();
        });
        QObject::connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (endless_)
                topUp();
        });
    }

    // Abort throws away what is still unsent. It may also emit disconnected and so ask for
    // deletion a second time, which Qt allows.
    void closeNow() {
        slowTimer_->stop();
        socket_->abort();
        deleteLater();
    }

private:
    void onReadyRead() {
        auto* ssl = qobject_cast<QSslSocket*>(socket_);
        if (ssl && !tlsDecided_) {
            // A client that speaks TLS first opens with a handshake record (0x16).
            char first = 0;
            // Peeking leaves the byte in the socket, where the handshake still needs it. The
            // choice is made once per connection, so one port serves both plain and TLS clients.
            if (ssl->peek(&first, 1) < 1)
                return;
            tlsDecided_ = true;
            if (first == 0x16) {
                startTls(ssl);
                return;
            }
        }
        buffer_ += socket_->readAll();
        processBuffer();
    }

    void startTls(QSslSocket* ssl) {
        tls_ = true;
        ssl->setSslConfiguration(server_->tlsConfig_);
        // Connected before encryption starts, so that no early error is missed. A client that
        // hangs up during the handshake, for instance over a certificate it rejects, counts as a
        // failure; one that leaves after it does not.
        QObject::connect(
            ssl, &QAbstractSocket::errorOccurred, this,
            [this, ssl](QAbstractSocket::SocketError error) {
                if (error == QAbstractSocket::SslHandshakeFailedError ||
                    (!ssl->isEncrypted() && error == QAbstractSocket::RemoteHostClosedError))
                    ++server_->tlsFailures_;
            });
        ssl->startServerEncryption();
    }

    void processBuffer() {
        // Takes as many complete requests as the buffer holds, for clients that send several at
        // once. While an answer is still going out the loop stops, and sendSlowPiece starts it
        // again.
        while (!busy_ && !closing_) {
            qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
            qsizetype separator = 4;
            // Bare line feeds are accepted as well as CRLF. Whichever blank line comes first ends
            // the header, and its width, 2 or 4, is needed to find the body.
            const qsizetype bare = buffer_.indexOf("\n\n");
            if (bare >= 0 && (headerEnd < 0 || bare < headerEnd)) {
                headerEnd = bare;
                separator = 2;
            }
            if (headerEnd < 0) {
                // An unfinished header stays in the buffer until more bytes come, up to the limit.
                if (buffer_.size() > kMaxRequestHeader)
                    finish(true);
                return;
            }
            Request request;
            request.rawHeader = buffer_.left(headerEnd);
            QList<QByteArray> lines = request.rawHeader.split('\n');
            for (QByteArray& line : lines) {
                if (line.endsWith('\r'))
                    line.chop(1);
            }
            // value gives an empty text for a missing word, so a malformed request line leads to
            // an empty path and not to an access out of range.
            request.requestLine = lines.value(0);
            const QList<QByteArray> words = request.requestLine.split(' ');
            request.method = words.value(0);
            request.target = words.value(1);
            request.version = words.value(2);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            // The body is waited for and dropped, never stored in the request. A header of 80
            // bytes ended by CRLF CRLF with a Content-Length of 5 needs 89 bytes. A missing,
            // unreadable or negative length counts as 0.
            const qsizetype bodyLength = request.header("Content-Length").toLongLong();
            const qsizetype needed = headerEnd + separator + qMax<qsizetype>(0, bodyLength);
            if (buffer_.size() < needed)
                return;
            buffer_.remove(0, needed);

            request.tls = tls_;
            // The CONNECT itself is neither counted nor logged; the requests inside the tunnel
            // are. Once TLS runs, a further CONNECT is treated like any other request.
            if (request.method == "CONNECT" && server_->tls_ && !tls_) {
                // The client's https through this proxy: the tunnel is this connection.
                auto* ssl = qobject_cast<QSslSocket*>(socket_);
                if (!ssl) {
                    finish(true);
                    return;
                }
                tlsDecided_ = true;
                // Must be written before encryption starts, since the client reads this answer in
                // plain text and only then begins its handshake.
                socket_->write("HTTP/1.1 200 Connection established\r\n\r\n");
                startTls(ssl);
                return;
            }
            const qsizetype scheme = request.target.indexOf("://");
            if (scheme > 0 && !request.target.startsWith('/')) {
                request.viaProxy = true;
                const qsizetype slash = request.target.indexOf('/', scheme + 3);
                QByteArray authority =
                    request.target.mid(scheme + 3, slash < 0 ? -1 : slash - scheme - 3);
                request.path = slash < 0 ? QByteArray("/") : request.target.mid(slash);
                const qsizetype at = authority.lastIndexOf('@');
                if (at >= 0)
                    authority = authority.mid(at + 1);
                request.host = HostWithoutPort(authority);
            } else {
                request.host = HostWithoutPort(request.header("Host"));
                request.path = request.target;
            }

            // A request over the limit closes the connection and leaves no trace in the log.
            if (!server_->admit()) {
                finish(true);
                return;
            }
            // Logged before the reply is looked up, so a slot called directly by requestReceived
            // can still change the route for this same request.
            server_->logRequest(request);
            answer(server_->replyFor(request), request);
        }
    }

    void answer(const Reply& route, const Request& request) {
        switch (route.delivery) {
        case Reply::Delivery::Silent:
            busy_ = true; // holds the connection open and reads nothing more
            return;
        case Reply::Delivery::CloseConnection:
            finish(true);
            return;
        default:
            break;
        }
        // These replies do not pass through build, so their login, date and 304 settings are not
        // looked at.
        if (route.delivery == Reply::Delivery::Endless || route.delivery == Reply::Delivery::Drip) {
            startEndless(route);
            return;
        }
        bool close = false;
        const QByteArray bytes = build(route, request, close);
        if (route.delivery == Reply::Delivery::Slow) {
            busy_ = true;
            slowRest_ = bytes;
            slowBytes_ = route.slowBytes;
            closeAfterSlow_ = close;
            // The timer starts before the first piece, because an answer that fits into one piece
            // stops it again at once. With 300 bytes a piece, 1000 bytes go out as 300, 300, 300
            // and 100 over three intervals, header included.
            slowTimer_->start(route.slowIntervalMs);
            sendSlowPiece();
            return;
        }
        socket_->write(bytes);
        if (close)
            finish(false);
    }

    void sendSlowPiece() {
        if (slowRest_.isEmpty())
            return;
        socket_->write(slowRest_.left(slowBytes_));
        slowRest_.remove(0, qMin<qsizetype>(slowBytes_, slowRest_.size()));
        if (!slowRest_.isEmpty())
            return;
        slowTimer_->stop();
        // Has to be cleared before processBuffer, which does nothing while it is set. Requests
        // that came in meanwhile have been waiting in buffer_.
        busy_ = false;
        if (closeAfterSlow_)
            finish(false);
        else
            processBuffer();
    }

    // The header of an answer that never ends, then its body piece by piece.
    void startEndless(const Reply& route) {
        // Stays set for the rest of the connection's life, so no later request on it is read.
        busy_ = true;
        chunkedEndless_ = route.framing == Reply::Framing::Chunked;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                         (route.reason.isEmpty() ? ReasonPhrase(route.status) : route.reason) +
                         "\r\n";
        for (const auto& [name, value] : route.headers)
            out += name + ": " + value + "\r\n";
        out += chunkedEndless_ ? "Transfer-Encoding: chunked\r\n" : "Connection: close\r\n";
        socket_->write(out + "\r\n");
        if (route.delivery == Reply::Delivery::Drip) {
            dripping_ = true;
            pattern_ = route.pattern;
            slowTimer_->start(route.slowIntervalMs);
            return;
        }
        // 64 KiB pieces of the pattern.
        piece_ = route.pattern.repeated(qMax<qsizetype>(1, 65536 / route.pattern.size()));
        // Each piece is made a complete chunk. A 21-byte pattern repeats 3120 times to 65520
        // bytes, stated as fff0.
        if (chunkedEndless_)
            piece_ = QByteArray::number(piece_.size(), 16) + "\r\n" + piece_ + "\r\n";
        // Set before the first topUp, as the bytesWritten handler refills only when it sees this
        // flag.
        endless_ = true;
        topUp();
    }

    // Keeps a few pieces of the endless body waiting in the socket, no more.
    void topUp() {
        // Stops at about four pieces, so a client that reads slowly does not make the memory grow.
        // Without the check of the state, a lost connection would keep the loop going, since
        // failed writes never fill the queue.
        while (!closing_ && socket_->state() == QAbstractSocket::ConnectedState &&
               socket_->bytesToWrite() < 4 * piece_.size())
            socket_->write(piece_);
    }

    void sendDrop() {
        if (closing_)
            return;
        // Runs through the pattern and starts over at its end. With chunked framing every single
        // byte is a chunk of size 1.
        const char byte = pattern_.at(dropIndex_++ % pattern_.size());
        socket_->write(chunkedEndless_ ? "1\r\n" + QByteArray(1, byte) + "\r\n"
                                       : QByteArray(1, byte));
    }

    // Ends the connection: at once, or once what was written has gone out.
    void finish(bool abortNow) {
        // Set first: it ends the loop in processBuffer and keeps topUp and sendDrop from writing
        // any more.
        closing_ = true;
        slowTimer_->stop();
        if (abortNow)
            socket_->close();
        else
            socket_->disconnectFromHost();
    }

    static QByteArray build(const Reply& route, const Request& request, bool& close) {
        if (!route.raw.isEmpty()) {
            close = route.closeAfter;
            return route.raw;
        }
        // Works on a copy, because the login and date checks below may rewrite the reply while the
        // stored route has to stay as it is.
        Reply r = route;
        if (!r.basicUser.isEmpty()) {
            // The whole field is compared, case included: user "a" with password "b" must send
            // "Basic YTpi". A mismatch replaces the entire reply, so its dates cannot lead to a
            // 304.
            const QByteArray expected = "Basic " + (r.basicUser + ':' + r.basicPassword).toBase64();
            if (request.header("Authorization") != expected) {
                r = Reply::Html("<html><body>Unauthorized</body></html>", 401);
                r.withHeader("WWW-Authenticate", "Basic realm=\"loopback\"");
            }
        }
        bool bodyless = false;
        bool unchanged = r.notModifiedWhenConditional && request.hasHeader("If-Modified-Since");
        if (r.lastModified.isValid()) {
            const QByteArray stamp = HttpDate(r.lastModified);
            const QByteArray since = request.header("If-Modified-Since");
            // Here the text itself must match, so a date one second later still gets the full
            // answer.
            if (r.notModifiedRule == Reply::NotModifiedRule::ExactDate && since == stamp)
                unchanged = true;
            if (r.notModifiedRule == Reply::NotModifiedRule::NotBefore && !since.isEmpty()) {
                QDateTime asked = QLocale::c().toDateTime(
                    QString::fromLatin1(since), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
                // Parsing treats GMT as mere letters and yields local time. This keeps the clock
                // reading and declares it UTC; otherwise the comparison would be off by the
                // machine's offset.
                asked.setTimeZone(QTimeZone::utc());
                // A date that cannot be parsed gets the full answer. Milliseconds in lastModified
                // count here though the header cannot carry them, so the moment should be in whole
                // seconds.
                unchanged = unchanged || (asked.isValid() && asked >= r.lastModified);
            }
            r.headers.append({"Last-Modified", stamp});
        }
        // A 304 goes out without any of the route's headers, the Last-Modified just added
        // included, and with neither body nor length.
        if (unchanged) {
            r.status = 304;
            r.reason.clear();
            r.headers.clear();
            r.body.clear();
            bodyless = true;
        }
        // Without length or chunks only closing marks the end of the body. A 304 has no body, so
        // it can leave the connection open.
        close = r.closeAfter || (!bodyless && r.framing == Reply::Framing::CloseDelimited);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                         (r.reason.isEmpty() ? ReasonPhrase(r.status) : r.reason) + "\r\n";
        for (const auto& [name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        if (!bodyless) {
            if (r.framing == Reply::Framing::ContentLength)
                out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
            else if (r.framing == Reply::Framing::Chunked)
                out += "Transfer-Encoding: chunked\r\n";
        }
        if (close)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (bodyless)
            return out;
        if (r.framing != Reply::Framing::Chunked)
            return out + r.body;
        // With a chunk size of 4, a body of 10 bytes goes out as 4, 4 and 2, followed by the
        // closing chunk of size 0.
        const qsizetype step = r.chunkSize > 0 ? r.chunkSize : qMax<qsizetype>(1, r.body.size());
        for (qsizetype at = 0; at < r.body.size(); at += step) {
            const QByteArray piece = r.body.mid(at, step);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        return out + "0\r\n\r\n";
    }

    LoopbackHttpServer* server_;
    QTcpSocket* socket_;
    QTimer* slowTimer_ = nullptr;
    // Bytes received but not yet used up; it may hold part of a request or several.
    QByteArray buffer_;
    QByteArray slowRest_;
    int slowBytes_ = 1;
    bool closeAfterSlow_ = false;
    bool endless_ = false;
    bool dripping_ = false;
    bool chunkedEndless_ = false;
    QByteArray piece_;
    QByteArray pattern_;
    qint64 dropIndex_ = 0;
    // True while an answer is still being sent or withheld; the next request waits.
    bool busy_ = false;
    bool closing_ = false;
    bool tlsDecided_ = false;
    bool tls_ = false;
};

// ---- Server ----

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent) {
    server_ = new TlsCapableServer(this);
    lifetime_ = new QTimer(this);
    lifetime_->setSingleShot(true);
    connect(lifetime_, &QTimer::timeout, this, &LoopbackHttpServer::stop);
    connect(server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    // Both start out equal, but setFallback changes only this one. The other stays a 404 for the
    // mode that refuses everything.
    fallback_ = Reply::NotFound();
    notFound_ = Reply::NotFound();
    loginPage_ = Reply::Html("<html><head><title>Log in</title></head><body>\n"
                             "<form action=\"/login\" method=\"post\">Name <input name=\"u\">"
                             " Password <input type=\"password\" name=\"p\"></form>\n"
                             "</body></html>\n");
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Closes the connections while the server's members, which their handlers use, still exist.
    stop();
}

// The system picks the port, so port() and proxy() are meaningful only after this succeeds. A
// second call while listening changes nothing and does not extend the lifetime.
bool LoopbackHttpServer::start() {
    if (server_->isListening())
        return true;
    if (!server_->listen(QHostAddress::LocalHost, 0))
        return false;
    lifetime_->start(lifetimeMs_);
    return true;
}

void LoopbackHttpServer::stop() {
    lifetime_->stop();
    server_->close();
    // The list is copied and emptied first, so that closing connections cannot disturb the loop.
    // Entries may be null, because a connection deletes itself when its client leaves. Routes and
    // log survive a stop.
    const QList<QPointer<Connection>> open = open_;
    open_.clear();
    for (const QPointer<Connection>& connection : open) {
        if (connection)
            connection->closeNow();
    }
}

bool LoopbackHttpServer::isListening() const {
    return server_->isListening();
}

quint16 LoopbackHttpServer::port() const {
    return server_->serverPort();
}

QNetworkProxy LoopbackHttpServer::proxy() const {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port());
}

void LoopbackHttpServer::route(const QString& host, const QByteArray& path, const Reply& reply) {
    routes_.insert(RouteKey(host, path), reply);
}

void LoopbackHttpServer::enableTls(const QSslConfiguration& config) {
    tls_ = true;
    tlsConfig_ = config;
    // The listening server needs the flag too, so call this before the clients connect. The cast
    // relies on the constructor having created exactly this type.
    static_cast<TlsCapableServer*>(server_)->tls = true;
}

void LoopbackHttpServer::routeHttps(const QString& host, const QByteArray& path,
                                    const Reply& reply) {
    httpsRoutes_.insert(RouteKey(host, path), reply);
}

void LoopbackHttpServer::setFallback(const Reply& reply) {
    fallback_ = reply;
}

void LoopbackHttpServer::setMaxRequests(int count) {
    maxRequests_ = count;
}

// Before start the time is only stored. On a running server the countdown begins again with the
// full new time.
void LoopbackHttpServer::setLifetime(int ms) {
    lifetimeMs_ = ms;
    if (lifetime_->isActive())
        lifetime_->start(ms);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsFor(const QString& host,
                                                                   const QByteArray& path) const {
    QList<Request> found;
    for (const Request& r : log_) {
        // Logged hosts are already in lower case, so only the argument is lowered. The path must
        // match exactly, query included.
        if (r.host == host.toLower() && r.path == path)
            found.append(r);
    }
    return found;
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) {
    return Wait::Until([&] { return requestCount() >= count; }, timeoutMs) == Wait::Outcome::Done;
}

void LoopbackHttpServer::onNewConnection() {
    // One signal may stand for several waiting clients, so all of them are taken. The cleanup
    // afterwards drops entries whose connection has gone.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++connections_;
        open_.append(QPointer<Connection>(new Connection(this, socket)));
    }
    open_.removeAll(QPointer<Connection>());
}

bool LoopbackHttpServer::admit() {
    // The limit covers all connections together, and a limit of 0 refuses every request.
    if (answered_ >= maxRequests_)
        return false;
    ++answered_;
    return true;
}

void LoopbackHttpServer::logRequest(const Request& request) {
    // Appended before the signal, so the index it carries is already valid in the slot.
    log_.append(request);
    emit requestReceived(static_cast<int>(log_.size()) - 1);
}

const LoopbackHttpServer::Reply& LoopbackHttpServer::replyFor(const Request& request) const {
    const QByteArray path = request.path;
    if (hostility_ == Hostility::LoginPageEverywhere)
        return loginPage_;
    // The start page is spared in this mode and goes through the normal lookup, unlike in the
    // login mode above.
    if (hostility_ == Hostility::NotFoundEverywhere && path != "/")
        return notFound_;
    const qsizetype query = path.indexOf('?');
    for (const QByteArray& candidate : {path, query >= 0 ? path.left(query) : QByteArray()}) {
        if (candidate.isEmpty())
            continue;
        for (const QString& host : {request.host, QStringLiteral("*")}) {
            // A TLS request tries the https routes first at each step and then the plain ones, so
            // a route set for http serves https as well.
            if (request.tls) {
                const auto secure = httpsRoutes_.constFind(RouteKey(host, candidate));
                if (secure != httpsRoutes_.constEnd())
                    return *secure;
            }
            const auto it = routes_.constFind(RouteKey(host, candidate));
            if (it != routes_.constEnd())
                return *it;
        }
    }
    return fallback_;
}
