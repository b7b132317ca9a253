#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

class QTcpServer;
class QTimer;

// An HTTP server on 127.0.0.1 (a free port) for tests. It is also a forward proxy: set
// proxy() as the application proxy (or on the client) and requests for any host name, such
// as http://www.site-a.test/, arrive here and are answered from the routes of that host.
// Requests made straight to the port go by their Host header.
//
// Every request line and header is logged for assertions. The server is bounded: it stops by
// itself after lifetimeMs (60 s unless changed) and answers no more than maxRequests (500
// unless changed); a request over the limit gets its connection closed unanswered.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    // How one route answers. The builders below give the common forms; the fields can be
    // changed on the result.
    struct Reply {
        enum class Framing { ContentLength, CloseDelimited, Chunked };
        enum class Delivery { Normal, Slow, Silent, CloseConnection, Endless, Drip };

        int status = 200;
        QByteArray reason; // empty: the usual phrase of the status
        Fields headers;    // sent in this order, before the framing field
        QByteArray body;
        Framing framing = Framing::ContentLength;
        int chunkSize = 0;       // chunked: bytes per chunk (0: the body in one chunk)
        QByteArray raw;          // not empty: these exact bytes are the whole answer
        bool closeAfter = false; // close the connection once the answer is out
        Delivery delivery = Delivery::Normal;
        int slowBytes = 64;                      // slow delivery: this many bytes ...
        int slowIntervalMs = 50;                 // ... every this many milliseconds
        bool notModifiedWhenConditional = false; // 304 when If-Modified-Since is present
        QByteArray basicUser;                    // not empty: Basic credentials required, else 401
        QByteArray basicPassword;
        // Sent as Last-Modified when valid. A request with If-Modified-Since is answered
        // 304 by the rule: when it names exactly this date (a server comparing the texts),
        // or a moment not before it (a server comparing the dates).
        enum class NotModifiedRule { Never, ExactDate, NotBefore };
        QDateTime lastModified;
        NotModifiedRule notModifiedRule = NotModifiedRule::Never;
        QByteArray pattern; // endless and drip delivery: the body repeats these bytes for ever

        static Reply Html(const QByteArray& body, int status = 200);
        static Reply Data(const QByteArray& body,
                          const QByteArray& contentType = "application/octet-stream",
                          int status = 200);
        // An empty location sends no Location field.
        static Reply Redirect(int status, const QByteArray& location,
                              const QByteArray& body = QByteArray());
        static Reply NotFound();
        // The exact bytes given (status line, fields, blank line, body), then the connection
        // is closed unless keepOpen.
        static Reply Raw(const QByteArray& bytes, bool keepOpen = false);
        static Reply Silence();         // reads the request, never answers
        static Reply CloseConnection(); // reads the request, closes without answering
        // A body that never ends, as fast as the client reads it: no Content-Length (the close
        // would end it), or chunk after chunk with chunked(). The server keeps no more than a
        // few hundred KiB of it in flight.
        static Reply Endless(const QByteArray& contentType, const QByteArray& pattern);
        // The header, then one byte of the pattern every intervalMs, for ever.
        static Reply Drip(int intervalMs, const QByteArray& contentType = "text/html",
                          const QByteArray& pattern = "x");

        Reply& withHeader(const QByteArray& name, const QByteArray& value);
        Reply& chunked(int bytesPerChunk = 0);
        Reply& withoutLength(); // no Content-Length: the close ends the body
        Reply& slow(int bytes, int intervalMs);
        Reply& requireBasic(const QByteArray& user, const QByteArray& password);
        Reply& notModifiedIfConditional();
        Reply& modifiedAt(const QDateTime& moment, NotModifiedRule rule);
    };

    struct Request {
        QByteArray requestLine; // as received, without CR LF
        QByteArray method;
        QByteArray target; // as in the request line
        QByteArray version;
        QString host;          // lower case, without port
        QByteArray path;       // path and query, as sent
        bool viaProxy = false; // the target was an absolute address
        bool tls = false;      // it came over TLS (https)
        Fields headers;        // as received, in order
        QByteArray rawHeader;  // the request line and fields, as received

        QByteArray header(const QByteArray& name) const; // first field of that name
        bool hasHeader(const QByteArray& name) const;
    };

    // A moment as HTTP writes it: "Wed, 01 Jan 2020 00:00:00 GMT".
    static QByteArray HttpDate(const QDateTime& moment);

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool start();
    void stop();
    bool isListening() const;
    quint16 port() const;
    // An HTTP proxy pointing at this server.
    QNetworkProxy proxy() const;

    // Answers requests for host (any letter case; "*" for every host) and path (path and
    // query exactly as sent; a route without query also answers the path with any query).
    void route(const QString& host, const QByteArray& path, const Reply& reply);
    // TLS mode: from now on a CONNECT to any host (a client's https through this proxy) is
    // answered "200 Connection established" and the tunnel served over TLS with config, and
    // a connection that opens with a TLS handshake (https straight to the port) is served
    // over TLS too. Plain requests are served as before. CONNECT itself is not logged.
    void enableTls(const QSslConfiguration& config);
    // Like route(), for requests that came over TLS only; looked up before route().
    void routeHttps(const QString& host, const QByteArray& path, const Reply& reply);
    // TLS handshakes that failed (the client refused the certificate, say).
    int tlsFailures() const { return tlsFailures_; }

    // What a request with no route gets (a 404 page unless changed).
    void setFallback(const Reply& reply);
    // A server gone bad, whatever its routes say: NotFoundEverywhere answers 404 to every path
    // but "/" (the start page still comes); LoginPageEverywhere answers every request with the
    // same 200 log-in page, as a captive portal does. None (the default) uses the routes.
    enum class Hostility { None, NotFoundEverywhere, LoginPageEverywhere };
    void setHostility(Hostility mode) { hostility_ = mode; }
    void setMaxRequests(int count);
    void setLifetime(int ms);

    QList<Request> requests() const { return log_; }
    QList<Request> requestsFor(const QString& host, const QByteArray& path) const;
    int requestCount() const { return static_cast<int>(log_.size()); }
    // Connections accepted, including those that never sent a request.
    int connectionCount() const { return connections_; }
    void clearLog() { log_.clear(); }
    // Runs the event loop until count requests in all have been logged, or timeoutMs passes.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(int index);

private:
    class Connection;
    friend class Connection;

    void onNewConnection();
    const Reply& replyFor(const Request& request) const;
    bool admit(); // counts a request against the limit
    void logRequest(const Request& request);

    QTcpServer* server_ = nullptr;
    bool tls_ = false;
    QSslConfiguration tlsConfig_;
    QHash<QString, Reply> httpsRoutes_;
    int tlsFailures_ = 0;
    QTimer* lifetime_ = nullptr;
    QHash<QString, Reply> routes_; // key: host + " " + path
    Reply fallback_;
    Hostility hostility_ = Hostility::None;
    Reply notFound_;
    Reply loginPage_;
    int maxRequests_ = 500;
    int lifetimeMs_ = 60000;
    int answered_ = 0;
    int connections_ = 0;
    QList<Request> log_;
    QList<QPointer<Connection>> open_;
};
