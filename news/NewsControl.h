#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

class QTcpSocket;

// The news client control of the news run, the group-list window and the news reader: one
// NNTP connection over a QTcpSocket (no proxy), reported through the signals below.
//
// What a caller can rely on:
// - Connect() opens Host at Port, reads the greeting (200 or 201) and sends MODE READER;
//   Connected follows once the server answered it. A greeting that refuses (400, 502), a
//   host that cannot be reached and a port of 0 raise Error and Disconnected.
// - Every request ends in its event, refusals and drops included: Authenticate in
//   Authenticated or Error, setGroup in GroupSelected or Error, XOVER in XOVERFinished (after
//   Error when it failed; also for an empty range), RetrieveArticle in ArticleRetrieved or
//   Error, ListGroups and NewGroups in FinishedParsingGroups (after Error when they failed).
//   A request given while none is connected fails so at once.
// - Requests go out one at a time and answers are matched to them in order. A new request
//   gives up the ones still waiting: their answers are read and dropped, never taken for the
//   new one, and they raise no event.
// - Disconnected comes whenever a connection ends. Disconnect() and Abort() close the
//   connection and raise the end events of the requests under way and then Disconnected
//   before they return; Connect() does the same for a connection it replaces. After any of
//   the three no event of the old connection arrives, from whatever handler they are called.
// - Every other signal is raised from the event loop, never from inside a call to the
//   control, and none while a handler of an earlier signal of this control is still running
//   (a handler may process events). IncomingData comes once per read of the socket.
// - XOVER stores the overview lines of the selected group as GroupHeaders rows under the ids
//   of Host's NewsServers row and of the group's NewsGroups row (nothing when either is
//   missing); a header already stored stays as it is. ListGroups adds the groups that
//   NewsGroups lacks for the server (the rows there keep their ids); NewGroups adds the
//   announced ones to NewNewsGroups. Each read's lines are stored in one transaction, before
//   that read's events; XOVERStatus and GroupsReceived come at most once per read.
// - Arguments holding CR, LF or NUL are refused (Error), as are article numbers that are not
//   digits and dates not of the form "YYMMDD HHMMSS". The password goes only into the
//   AUTHINFO PASS command: never into a signal, a log or an error text.
// - With UseTLS set, Connect() encrypts the connection from its start (implicit TLS) and
//   verifies the server's certificate against the system's trust store, with the CA file of
//   [Network] CAFile added, and against Host. Nothing is sent before that succeeded; when
//   it fails, Error says "Could not connect securely to HOST: REASON." (SecureFailure keeps
//   it) and Disconnected follows. There is no fallback to plain text. Authenticate refuses
//   to send the password over a connection that is not encrypted when UseTLS is set or
//   Host's NewsServers row is stored as secure.
class NewsControl : public QObject {
    Q_OBJECT
public:
    explicit NewsControl(QObject* parent = nullptr);
    ~NewsControl() override;

    // The catalogue connection the rows go to; the ids are looked up there too.
    QSqlDatabase Database() const;
    void setDatabase(const QSqlDatabase& db);

    QString Host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    // The port for the next Connect (the stored port, or 119 or 563).
    int Port() const { return port_; }
    void setPort(int port) { port_ = port; }
    // Implicit TLS for the next Connect (NewsServers.UseTLS).
    bool UseTLS() const { return useTLS_; }
    void setUseTLS(bool on) { useTLS_ = on; }
    // Why the last Connect could not make its secure connection, as its Error said; "" while
    // it holds, is being made, was plain, or failed otherwise.
    QString SecureFailure() const { return secureFailure_; }
    QString UserName() const { return userName_; }
    void setUserName(const QString& name) { userName_ = name; }
    QString Password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }

    // The group last asked for; setting it selects it (GroupSelected or Error).
    QString Group() const { return group_; }
    void setGroup(const QString& name);
    // The selected group's article numbers as the server gave them; 0 before a selection.
    qint32 FirstArticle() const { return firstArticle_; }
    qint32 LastArticle() const { return lastArticle_; }

    // The last article fetched; all empty again when a fetch starts, and left empty by one
    // that fails. HeaderText is the header block as received (each line ending in CR LF),
    // BodyText the text after it, dot-unstuffed with its CR LF kept, one character per byte.
    // The three header values are whole and unfolded; ArticleTime is the Date header as ISO
    // text in UTC ("" when it cannot be read).
    QString HeaderText() const { return headerText_; }
    QString BodyText() const { return bodyText_; }
    QString ContentType() const { return contentType_; }
    QString ContentTransferEncoding() const { return contentTransferEncoding_; }
    QString Organization() const { return organization_; }
    QString ArticleTime() const { return articleTime_; }

    // The largest article taken, header and body together; a larger one is abandoned with
    // Error and the connection dropped (the rest of it would have to be read). 64 MiB unless
    // set; 0 or less sets that again.
    static constexpr qint64 kDefaultMaxArticleBytes = qint64(64) * 1024 * 1024;
    qint64 MaxArticleBytes() const { return maxArticleBytes_; }
    void setMaxArticleBytes(qint64 bytes) {
        maxArticleBytes_ = bytes > 0 ? bytes : kDefaultMaxArticleBytes;
    }
    // Bytes read from the server so far, over every connection of this control.
    qint64 BytesReceived() const { return bytesReceived_; }

    // Tests reach named hosts through this: connections to host (any letter case) at port go
    // to 127.0.0.1 at loopbackPort instead. An empty host clears every route.
    static void RouteForTests(const QString& host, int port, quint16 loopbackPort);

public slots:
    void Connect();
    void Disconnect();
    void Authenticate();
    // Overview headers of the selected group from first to last (0: the group's last).
    void XOVER(qint32 first, qint32 last);
    void RetrieveArticle(const QString& articleNumber);
    void ListGroups();
    // Groups created since date, "YYMMDD HHMMSS".
    void NewGroups(const QString& date);
    void Abort();

signals:
    void Connected();
    void Disconnected();
    void Authenticated();
    void GroupSelected();
    void IncomingData();
    void XOVERStatus(int PercentComplete);
    void XOVERFinished();
    void LinesReceived(int LinesReceived);
    void ArticleRetrieved();
    void Error(const QString& ErrorMsg);
    void GroupsReceived(int GroupsReceived);
    void FinishedRetrievingGroups();
    void FinishedParsingGroups();

private:
    struct Request;
    enum class EventKind {
        Connected,
        Disconnected,
        Authenticated,
        GroupSelected,
        IncomingData,
        XOVERStatus,
        XOVERFinished,
        LinesReceived,
        ArticleRetrieved,
        Error,
        GroupsReceived,
        FinishedRetrievingGroups,
        FinishedParsingGroups
    };
    struct PendingEvent {
        quint64 generation = 0;
        EventKind kind = EventKind::Error;
        int number = 0;
        QString text;
    };

    void Queue(EventKind kind, int number = 0, const QString& text = {});
    void ScheduleDispatch();
    void DispatchPending();
    void Emit(EventKind kind, int number, const QString& text);
    // Raises one event now; false when a handler destroyed the control.
    bool Deliver(EventKind kind, int number, const QString& text);
    // Ends the connection: the end events of the requests under way, then Disconnected,
    // raised now when sync, otherwise queued. False when a handler destroyed the control.
    bool CloseConnection(bool sync, const QString& reason, bool polite);
    void GiveUpWaiting();
    void Submit(std::unique_ptr<Request> request);
    void SendNext();
    // Refuses a request before it is sent: its end events are queued.
    void Fail(std::unique_ptr<Request> request, const QString& message);
    // LIST and NEWGROUPS: refused where the server has no row in the catalogue.
    void SubmitGroupList(std::unique_ptr<Request> request);
    void EndEvents(Request& request, const QString& message, bool sync);
    void OnConnected(quint64 generation);
    void OnReadyRead(quint64 generation);
    void OnSocketGone(quint64 generation);
    void ProcessLines();
    bool StatusLine(Request& r, QByteArrayView line);
    void DataLine(Request& r, QByteArrayView line);
    void DataEnd(Request& r);
    void FlushRows(Request& r);
    void FinishFront();
    void ClearArticle();
    qint32 ServerId() const;
    // Host's NewsServers row asks for TLS.
    bool ServerStoredSecure() const;
    qint32 GroupId(qint32 serverId, const QString& group) const;

    QString host_;
    int port_ = 119;
    bool useTLS_ = false;
    QString secureFailure_;
    QString sslReason_;         // the first verification error of the connection being made
    bool tcpConnected_ = false; // the connection being made reached the server
    QString userName_;
    QString password_;
    QString group_;
    QString selected_; // the group the server has selected for this connection
    qint32 firstArticle_ = 0;
    qint32 lastArticle_ = 0;
    QString headerText_, bodyText_, contentType_, contentTransferEncoding_, organization_,
        articleTime_;
    QString dbConnection_;
    qint64 maxArticleBytes_ = kDefaultMaxArticleBytes;
    qint64 bytesReceived_ = 0;

    QTcpSocket* socket_ = nullptr;
    bool ready_ = false; // greeting and MODE READER done
    QByteArray buffer_;
    qsizetype bufferAt_ = 0;
    std::vector<std::unique_ptr<Request>> requests_; // front: the one whose answer is read

    quint64 generation_ = 0;
    QList<PendingEvent> pending_;
    bool dispatchScheduled_ = false;
    int delivering_ = 0;
};
