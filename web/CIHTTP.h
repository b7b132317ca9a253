#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "HtmlTagScanner.h"

class QNetworkProxyQuery;
class QSocketNotifier;
class QTcpSocket;

// The HTTP client control of the web and search retrieval runs: one request at a time over
// libcurl's multi interface, driven on the caller's thread by socket notifiers and one timer,
// and reported through the signals below. One easy handle is kept for the control's lifetime,
// so the connection to a host stays open from request to request.
//
// What a caller can rely on:
// - Connect() makes sure a TCP connection to the endpoint the request will use (the proxy
//   when one applies, otherwise Host) can be had, and raises HTTPServerConnection once it can;
//   a failed connection raises WSAError instead. When the control still holds an open
//   connection to that endpoint from an earlier request, that connection is the answer and
//   HTTPServerConnection follows at once (from the event loop); otherwise a connection is
//   opened to find out and closed again, and the request gets its own. A kept connection that
//   the peer has closed meanwhile is never counted as open.
// - SendRequest() sends a GET for Document. Redirects are not followed, the body is asked for
//   with "Accept-Encoding: identity", nothing is cached, and no cookie is sent or kept.
//   UserName/Password go out as Basic credentials, and only to Host itself, its scheme and
//   port included (with no Host set, nowhere).
// - An https request verifies the server's certificate against the system's trust store and,
//   when "[Network] CAFile" names one, that file of CA certificates as well; nothing is sent
//   to a server whose certificate fails. That failure raises CertificateFailed (host and
//   reason) and then WSAError and SocketClosed, as a connection that broke off.
// - The first PacketReceived of every response is the header block alone: "HTTP/1.1 NNN
//   reason" (so characters 10 to 12 are the code), then "Location: " and "Content-Length: "
//   when present, then the other fields, then an empty line, every line ending in CR LF.
//   HeaderText() reads back that block. Later packets are the body bytes, unchanged, as
//   Latin-1 text (one character per byte); byteCount is the packet's size in bytes.
// - With LocalFile set, the body goes to that file, which is replaced only when the response
//   is complete (an abandoned transfer leaves it as it was; a 304 leaves it untouched): it is
//   written to a temporary file beside it and renamed over it, without a sync to disk per
//   file (at worst a crash leaves a stray "." + name + ".part..." file, never a cut target), and
//   FileClosed follows the end of every response. With ParseLinks set, the lists are filled
//   with this page's entries only, Title and Text are set, and ListBoxesPopulated follows
//   (after FileClosed). Without ParseLinks, Title and Text keep what the last parsed page gave.
//   HTTPServerConnectionClosed is the last event of a complete response. A transfer that
//   breaks off raises WSAError and SocketClosed, and neither FileClosed nor
//   ListBoxesPopulated.
// - Every signal is raised from the event loop, never from inside a call to the control, and
//   none while a handler of this control's previous signal for the same request is still
//   running (a handler may process events without receiving the next packet inside itself).
//   Connect(), SendRequest() and Abort() abandon whatever request came before: none of its
//   events arrives afterwards, from whatever handler they are called.
// - Received bytes wait for their handler in the control, never more than about 1 MiB of
//   them: while a handler of the request is busy (it processes events) or that much is
//   waiting, the network is not read, and the server's sending stalls with it.
class CIHTTP : public QObject {
    Q_OBJECT
public:
    explicit CIHTTP(QObject* parent = nullptr);
    ~CIHTTP() override;

    // Host to connect to: a host name, optionally with ":port", optionally after "http://" or
    // "https://" (anything after the host is ignored). The scheme given here (http when none)
    // is that of the forms of Document that name none. A Host without a port, unless it is
    // given as https, takes the port of its request's scheme, and so does its login; an https
    // Host's login goes to https requests only.
    QString Host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    // The address to request: a site path ("/a.html", on Host), the host followed by a path
    // ("www.site.test/robots.txt"), or a full address ("http://www.site.test/"). Reads back as
    // a full address: Host's scheme ("http" when it names none) and host put before a site
    // path, that scheme before the host form, a full address as it was given.
    QString Document() const;
    void setDocument(const QString& document) { document_ = document; }
    // File that receives the body of the next response; empty: none.
    QString LocalFile() const { return localFile_; }
    void setLocalFile(const QString& path) { localFile_ = path; }
    // With it set, only a complete 2xx response with a body replaces LocalFile: an error page,
    // a redirect or an empty answer leaves the file as it was (FileClosed still follows).
    bool ReplaceOnSuccessOnly() const { return replaceOnSuccessOnly_; }
    void setReplaceOnSuccessOnly(bool only) { replaceOnSuccessOnly_ = only; }
    // The bytes the last response put into LocalFile once it was in place; -1 when that
    // response replaced no file.
    qint64 LocalFileLength() const { return localFileLength_; }
    // Where the temporary file of a body goes (on the file system of LocalFile); empty: beside
    // LocalFile, under a name made from its own.
    QString WorkFolder() const { return workFolder_; }
    void setWorkFolder(const QString& folder) { workFolder_ = folder; }
    // The most body bytes the next request takes (0: no limit). A longer body is cut off one
    // byte beyond the limit: that byte comes as the end of the last packet, so the caller sees
    // the limit passed; LocalFile never receives more than the limit, and the transfer then
    // breaks off (WSAError, SocketClosed) unless the caller gives it up first.
    qint64 MaxBodyBytes() const { return maxBodyBytes_; }
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }
    // The body of the page last parsed (ParseLinks), handed over once: the control keeps no
    // other copy of it, and none after this call or the next request.
    QByteArray TakeBody() { return std::move(lastBody_); }
    bool ParseLinks() const { return parseLinks_; }
    void setParseLinks(bool parse) { parseLinks_ = parse; }
    // The lists a parsed page fills, bound by reference; null binds the control's own list.
    // A bound list must outlive the requests made while it is bound.
    QStringList* AnchorList() const { return anchorList_ ? anchorList_ : &ownAnchors_; }
    void setAnchorList(QStringList* list) { anchorList_ = list; }
    QStringList* ImageList() const { return imageList_ ? imageList_ : &ownImages_; }
    void setImageList(QStringList* list) { imageList_ = list; }
    QStringList* TagList() const { return tagList_ ? tagList_ : &ownTags_; }
    void setTagList(QStringList* list) { tagList_ = list; }
    // Which tags a parsed page puts in the tag list (null: every tag). A bound filter must
    // outlive the requests made while it is bound.
    void setTagFilter(const HtmlTagScanner::TagFilter* filter) { tagFilter_ = filter; }
    // Setting: extra request lines, each "Name: value" ending with CR LF, for the next request
    // only (Abort drops them with the request they were set for). A text with a CR, LF or NUL
    // inside a line, or a line that is no header field, is refused (false): the extra lines
    // stay as they were. Reading: the header block of the current response (empty until its
    // first packet).
    QString HeaderText() const { return responseHeader_; }
    bool setHeaderText(const QString& lines);
    QString UserName() const { return userName_; }
    void setUserName(const QString& name) { userName_ = name; }
    QString Password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    // Set by a caller before a request; SendRequest clears it once the request is on its way,
    // so it reads true while a request has been set up but not yet sent.
    bool RequestFlag() const { return requestFlag_; }
    void setRequestFlag(bool flag) { requestFlag_ = flag; }
    // Free text kept for the caller (the web run keeps the request's depth there).
    QString Tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    // The first title and the visible text of the last parsed page.
    QString Title() const { return title_; }
    QString Text() const { return text_; }

    // The proxy for every request. DefaultProxy (the default) follows the application's proxy
    // settings (QNetworkProxy::setApplicationProxy or an application proxy factory) and,
    // where those name none, the system's; NoProxy connects directly.
    QNetworkProxy proxy() const { return proxy_; }
    void setProxy(const QNetworkProxy& proxy) { proxy_ = proxy; }
    // The proxies a request of that query would use, in order of preference.
    QList<QNetworkProxy> ProxiesFor(const QNetworkProxyQuery& query) const;

    // True when the control holds an open connection, kept from an earlier request, to the
    // endpoint a request for Host and Document would use: SendRequest() then goes out on it
    // at once, and Connect() would only report it.
    bool HasOpenConnection();
    // While events are held, none is raised: what arrives waits, in order, and follows from the
    // event loop once the hold is released. A caller that has sent its next request before
    // it finished with the last one holds the answer back until it has.
    void setHoldEvents(bool hold);
    bool HoldEvents() const { return holdEvents_; }

    // A transfer that receives fewer than `bytes` bytes a second for `seconds` seconds on end
    // is given up (WSAError with WSAETIMEDOUT, then SocketClosed). 0 for either: no limit (the
    // default). Takes effect with the next request.
    void setLowSpeedLimit(int bytes, int seconds);
    int LowSpeedBytes() const { return lowSpeedBytes_; }
    int LowSpeedSeconds() const { return lowSpeedSeconds_; }

    // Tests only: the folder of hashed certificate names that stands for the system's
    // certificate folder (empty: the system's own).
    static void SetSystemCAFolderForTests(const QString& folder);

public slots:
    void Connect();
    void SendRequest();
    void Abort();

signals:
    void HTTPServerConnection();
    void PacketReceived(const QString& packet, int byteCount);
    void FileClosed();
    void ListBoxesPopulated();
    void SocketClosed();
    void HTTPServerConnectionClosed();
    // A socket error, as the Winsock number less 10000 (see WinsockErrors.h).
    void WSAError(int errorCode);
    // The certificate of an https server could not be verified: why, in libcurl's words
    // ("self-signed certificate", "certificate has expired", ...). WSAError follows.
    void CertificateFailed(const QString& host, const QString& reason);

private:
    enum class EventKind {
        Connected,
        Header,
        Body,
        FileEnd,
        ParseEnd,
        Closed,
        Failed,
        PeerClosed,
        CertificateFailed
    };
    struct PendingEvent {
        quint64 generation = 0;
        EventKind kind = EventKind::Connected;
        QByteArray data;
        int code = 0;
    };
    struct Transfer;
    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        bool readWanted = false; // what libcurl last asked for
    };
    friend struct CurlCallbacks;

    // The address of the request and of Host, as read from the Host and Document they were
    // read from.
    struct ParsedAddress {
        bool valid = false;
        QString host;
        QString document;
        QUrl request;
        QString error;
        QUrl hostUrl;
    };
    // The Host's own address, which stays the same from one document to the next; it hangs
    // on the request only through the request's scheme and host.
    struct ParsedHost {
        bool valid = false;
        QString host;
        bool requestValid = false;
        QString requestScheme;
        QString requestHost;
        // No Host part: the request's address is the host's.
        bool isRequest = false;
        QUrl url;
    };
    // The endpoint last named, asked again for every request to the same host.
    struct NamedEndpoint {
        bool valid = false;
        QNetworkProxy via;
        QString host;
        int port = 0;
        QString endpoint;
    };
    const ParsedAddress& Parsed() const;
    QUrl CachedHostUrl(const QUrl& request) const;
    QUrl ParseRequestUrl(QString* error) const;
    QUrl ParseHostUrl(const QUrl& request) const;
    QUrl RequestUrl(QString* error = nullptr) const;
    QString HostPart() const;
    // "http" or "https" when Host begins with that scheme, otherwise "".
    QString HostScheme() const;
    // Trust for the next https request: the system's store and the configured CA file.
    void ApplyTrust();
    QUrl HostUrl() const;
    QString EndpointOf(const QUrl& target, const QNetworkProxy& via) const;
    bool HoldsOpenConnection(const QString& endpoint);
    void Abandon();
    void Queue(EventKind kind, QByteArray data = {}, int code = 0);
    void ScheduleDispatch();
    void DispatchPending();
    bool Deliver(const PendingEvent& event);
    void OnProbeConnected(quint64 generation);
    void OnProbeError(quint64 generation);
    void DropProbe();
    void StopTransfer();
    // libcurl's side: sockets to watch, its timer, a header line, body bytes, and sockets it
    // opens and closes.
    void WatchSocket(int fd, int what);
    void OnSocketActivity(int fd, int flags);
    void OnCurlTimer();
    void CollectFinished();
    void OnHeaderLine(const char* data, size_t size);
    size_t OnBody(const char* data, size_t size);
    qint64 PendingBodyBytes() const;
    void ResumeReading();
    int OpenSocket(int family, int type, int protocol);
    void CloseSocket(int fd);

    QString host_;
    QString document_;
    QString localFile_;
    bool replaceOnSuccessOnly_ = false;
    qint64 localFileLength_ = -1;
    bool parseLinks_ = false;
    QStringList* anchorList_ = nullptr;
    QStringList* imageList_ = nullptr;
    QStringList* tagList_ = nullptr;
    const HtmlTagScanner::TagFilter* tagFilter_ = nullptr;
    mutable QStringList ownAnchors_;
    mutable QStringList ownImages_;
    mutable QStringList ownTags_;
    QList<QPair<QByteArray, QByteArray>> extraLines_;
    QString responseHeader_;
    QString userName_;
    QString password_;
    bool requestFlag_ = false;
    QString tag_;
    QString title_;
    QString text_;
    QNetworkProxy proxy_{QNetworkProxy::DefaultProxy};
    int lowSpeedBytes_ = 0;
    int lowSpeedSeconds_ = 0;
    QString workFolder_;
    mutable ParsedAddress parsed_;
    mutable ParsedHost parsedHost_;
    mutable NamedEndpoint namedEndpoint_;
    qint64 maxBodyBytes_ = 0;
    QByteArray lastBody_;
    // Body bytes waiting for a handler, beyond which the network is not read.
    static constexpr qint64 kMaxPendingBodyBytes = 1024 * 1024;
    // libcurl was told to stop reading until the waiting bytes have been handed on.
    bool readingPaused_ = false;

    void* multi_ = nullptr; // CURLM
    void* easy_ = nullptr;  // CURL, kept so that its connections are reused
    bool easyInMulti_ = false;
    QTimer curlTimer_;
    QHash<int, SocketWatch> watches_;
    // The sockets libcurl holds open, with the endpoint each was opened for.
    QHash<int, QString> openSockets_;
    QTcpSocket* probe_ = nullptr;
    QString probeEndpoint_;
    std::unique_ptr<Transfer> transfer_;
    quint64 generation_ = 0;
    QList<PendingEvent> pending_;
    bool dispatchScheduled_ = false;
    bool holdEvents_ = false;
    // The request whose signal is being delivered (0: none), so that its next event waits
    // until the handler has returned.
    quint64 deliveringGeneration_ = 0;
    // libcurl's words for why the last transfer failed.
    char errorBuffer_[256] = {};
    // The CA file whose trust the easy handle holds ("" for the system's alone).
    QString appliedCAFile_;
    bool trustApplied_ = false;
};
