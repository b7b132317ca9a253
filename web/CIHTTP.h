#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkProxyQuery;
class QTcpSocket;

// The HTTP client control of the web and search retrieval runs: one request at a time over
// QNetworkAccessManager, reported through the signals below.
//
// What a caller can rely on:
// - Connect() opens a real TCP connection to the endpoint the request will use (the proxy
//   when one applies, otherwise Host) and raises HTTPServerConnection once it stands; a failed
//   connection raises WSAError instead. The probe connection is closed again at once: the
//   request itself goes over the access manager's own connection. A run connects once per
//   file, so when this control reached the same endpoint for the same host less than
//   ReachableWindowMs ago (its probe stood, or a response from that host was answered since),
//   no probe is opened: HTTPServerConnection is raised from the next turn of the event loop.
//   A failed probe or a transfer that breaks off forgets that, so the next Connect() probes
//   again; a host that went away within the window shows as the request's WSAError and
//   SocketClosed instead.
// - SendRequest() sends a GET for Document. Redirects are not followed, the body is asked for
//   with "Accept-Encoding: identity", nothing is cached, and no cookie is sent or kept.
//   UserName/Password go out as Basic credentials, and only to Host itself (with no Host set,
//   nowhere).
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
class CIHTTP : public QObject {
    Q_OBJECT
public:
    explicit CIHTTP(QObject* parent = nullptr);
    ~CIHTTP() override;

    // Host to connect to: a host name, optionally with ":port" (a leading "http://" and
    // anything after the host are ignored).
    QString Host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    // The address to request: a site path ("/a.html", on Host), the host followed by a path
    // ("www.site.test/robots.txt"), or a full address ("http://www.site.test/"). Reads back as
    // a full address: "http://" and Host put before a site path, "http://" before the host
    // form, a full address as it was given.
    QString Document() const;
    void setDocument(const QString& document) { document_ = document; }
    // File that receives the body of the next response; empty: none.
    QString LocalFile() const { return localFile_; }
    void setLocalFile(const QString& path) { localFile_ = path; }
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

    // How long a reached endpoint counts as reachable without a new probe.
    static constexpr qint64 ReachableWindowMs = 2000;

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

private:
    enum class EventKind { Connected, Header, Body, FileEnd, ParseEnd, Closed, Failed, PeerClosed };
    struct PendingEvent {
        quint64 generation = 0;
        EventKind kind = EventKind::Connected;
        QByteArray data;
        int code = 0;
    };
    struct Transfer;

    QUrl RequestUrl(QString* error = nullptr) const;
    QString HostPart() const;
    QUrl HostUrl() const;
    void Abandon();
    void Queue(EventKind kind, QByteArray data = {}, int code = 0);
    void ScheduleDispatch();
    void DispatchPending();
    bool Deliver(const PendingEvent& event);
    void OnProbeConnected(quint64 generation);
    void OnProbeError(quint64 generation);
    void OnMetaData(quint64 generation);
    void OnReadyRead(quint64 generation);
    void OnFinished(quint64 generation);
    bool QueueHeaderIfReady();
    void DropProbe();
    void DropReply();

    QString host_;
    QString document_;
    QString localFile_;
    bool parseLinks_ = false;
    QStringList* anchorList_ = nullptr;
    QStringList* imageList_ = nullptr;
    QStringList* tagList_ = nullptr;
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

    QNetworkAccessManager* manager_ = nullptr;
    QTcpSocket* probe_ = nullptr;
    // The endpoint (route and host) the running probe tries, the last one reached, the host
    // and port of its target, and when it was last shown to be reachable.
    QString probeEndpoint_;
    QString reachableEndpoint_;
    QString reachableTarget_;
    QString probeTarget_;
    QElapsedTimer reachableSince_;
    QNetworkReply* reply_ = nullptr;
    std::unique_ptr<Transfer> transfer_;
    quint64 generation_ = 0;
    QList<PendingEvent> pending_;
    bool dispatchScheduled_ = false;
    // The request whose signal is being delivered (0: none), so that its next event waits
    // until the handler has returned.
    quint64 deliveringGeneration_ = 0;
};
