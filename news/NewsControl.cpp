/*
 * Talks to a news server over one plain or TLS socket and stores the received headers and group
 * names in the catalogue. Connect queues a greeting request; after it and MODE READER are
 * answered, the callers' requests are sent one at a time, and the front of requests_ owns the
 * lines that arrive. OnReadyRead gathers bytes, ProcessLines cuts them into lines, and StatusLine,
 * DataLine and DataEnd interpret them. Results leave as queued events, stamped with generation_ so
 * that a replaced connection's events are dropped. A new request gives up the one before it, and
 * XOVER needs a group already selected.
 */
#include "NewsControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "Catalogue.h"
#include "CatalogueValues.h"
#include "Settings.h"
#include "Wait.h"
#include "WebPrepEncoding.h"

namespace {

// A line longer than this is no server's line: the connection is given up.
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;

// How long a connection let go of waits for the server's answer to QUIT.
constexpr int kQuitWaitMs = 5000;

// Ends a socket the control no longer uses. Politely, it says QUIT and stays open on its own,
// independent of the control, until the server answers (205) or closes, or the wait runs
// out; otherwise it is dropped at once.
void LetGo(QTcpSocket* s, bool polite) {
    // Takes over the socket; the caller must have cut its own signal connections first, or the
    // abort would call back into the control. The polite way needs a live connection, as QUIT
    // could not be delivered otherwise.
    if (!polite || s->state() != QAbstractSocket::ConnectedState) {
        s->abort();
        s->deleteLater();
        return;
    }
    // The control may be destroyed right after; the program's end takes the socket at the
    // latest.
    QCoreApplication* app = QCoreApplication::instance();
    // A QObject can only get a parent living in its own thread, hence the comparison. Without a
    // parent the socket is still deleted by the handlers below.
    s->setParent(app && app->thread() == s->thread() ? app : nullptr);
    s->write("QUIT\r\n");
    // Out at once, without blocking: the program may be ending.
    s->flush();
    // Shared, because the handler runs once per read and must keep an unfinished line between
    // runs. If "224 ok\r\n20" arrives first, the complete line is passed over and "20" is kept; "5
    // bye\r\n" then completes it to the awaited 205.
    auto tail = std::make_shared<QByteArray>();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, tail] {
        // Answers of abandoned requests may come first; only the status of QUIT counts.
        *tail += s->readAll();
        qsizetype at = 0;
        for (qsizetype lf; (lf = tail->indexOf('\n', at)) >= 0; at = lf + 1) {
            if (tail->sliced(at, lf - at).startsWith("205")) {
                tail->clear();
                s->disconnectFromHost();
                return;
            }
        }
        tail->remove(0, at);
    });
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    // The socket is the timer's context, so the timer is dropped with it when the server answers
    // in time.
    QTimer::singleShot(TimerHook::Scaled(kQuitWaitMs), s, [s] {
        s->abort();
        s->deleteLater();
    });
}

// The system's trust store, and the CA file of [Network] CAFile besides it when one is set.
QSslConfiguration TlsConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QString caFile = Settings::NetworkCAFile();
    if (!caFile.isEmpty()) {
        // The file is tried as PEM first and as DER when that yields no certificate. If neither
        // does, the list stays empty and the system's certificates alone apply.
        QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (extra.isEmpty())
            extra = QSslCertificate::fromPath(caFile, QSsl::Der);
        // Set as a whole: the system's certificates must stay trusted beside the file's. They
        // are read once; the file on every connection, so that a changed one counts.
        static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        config.setCaCertificates(system + extra);
    }
    // Set explicitly, so that a changed default configuration of the program cannot switch the
    // check off here.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

// A reason as it stands inside a sentence: no final full stop.
QString Reason(QString text) {
    // The callers put their own full stop after the reason, so one left here would be doubled. An
    // empty reason gets a general wording, so the message does not end after its colon.
    text = text.trimmed();
    while (text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("the secure connection failed") : text;
}

// One table for the whole process, shared by the controls; a function-local static, so it exists
// on first use.
QHash<QString, quint16>& Routes() {
    static QHash<QString, quint16> routes;
    return routes;
}

// Lower case, since host names do not distinguish case: "News" with port 119 gives "news:119".
QString RouteKey(const QString& host, int port) {
    return host.toLower() + u':' + QString::number(port);
}

// Used for values that may hold blanks but go out inside a command line, where a line break would
// start a second command.
bool HasLineBreakOrNul(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

// A name sent as one word of a command: no control character and no blank.
bool IsWord(const QString& text) {
    // Applied to host and group names. A blank would split the name into two arguments. Characters
    // beyond ASCII pass; a group name is sent as UTF-8.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool IsDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Gives 0 when the line does not begin with three digits, which matches no expected code and so
// ends up with the refusals. "211 5 1 5 x" gives 2 * 100 + 1 * 10 + 1 = 211.
int StatusCode(QByteArrayView line) {
    if (line.size() < 3 || !IsDigits(line.first(3)))
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Text from the server: UTF-8 where it is valid, otherwise one character per byte.
QString ServerText(QByteArrayView bytes) {
    // Pure ASCII is the same in both encodings, so the decoder is spared for such lines.
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end count as an error too, which leads to the
    // byte-per-character reading instead of a damaged last character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// A status line as shown in an error text: printable characters only.
QString Shown(QByteArrayView line) {
    // Cut to 200 bytes, so that a very long answer does not fill an error message.
    QString text = QString::fromLatin1(line.first(qMin<qsizetype>(line.size(), 200)));
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return text.trimmed();
}

// Takes unsigned digits only. Up to 18 of them always fit a 64-bit integer, so the loop needs no
// overflow check. The zero of a failure looks like a real zero; callers must read ok to tell them
// apart.
qint64 Number(QByteArrayView text, bool* ok) {
    *ok = IsDigits(text) && text.size() <= 18;
    if (!*ok)
        return 0;
    qint64 n = 0;
    for (const char c : text)
        n = n * 10 + (c - '0');
    return n;
}

// Negative values become 0 and 5000000000 becomes 2147483647, for members and columns that hold 32
// bits.
qint32 Clamp32(qint64 n) {
    return static_cast<qint32>(qBound<qint64>(0, n, qint64(INT32_MAX)));
}

// The n-th field of a tab-separated line; empty when the line has fewer.
QByteArrayView Field(QByteArrayView line, int n) {
    // The result is a view into the line and lives no longer than it. For "7\tHello\t\tx", field 1
    // is "Hello", field 2 is empty and field 3 is "x".
    qsizetype at = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype tab = line.indexOf('\t', at);
        if (tab < 0)
            return {};
        at = tab + 1;
    }
    const qsizetype end = line.indexOf('\t', at);
    return line.sliced(at, (end < 0 ? line.size() : end) - at);
}

// The last message id of a References field.
QByteArrayView LastReference(QByteArrayView refs) {
    // Searches from the end: blanks are skipped, then the word before them is taken. "<a> <b> "
    // gives "<b>"; a field of blanks gives an empty view.
    qsizetype end = refs.size();
    while (end > 0 && (refs[end - 1] == ' ' || refs[end - 1] == '\t'))
        --end;
    qsizetype start = end;
    while (start > 0 && refs[start - 1] != ' ' && refs[start - 1] != '\t')
        --start;
    return refs.sliced(start, end - start);
}

// A missing or malformed number is stored as NULL, so that it stays distinct from a real 0.
QVariant WholeOrNull(QByteArrayView text) {
    bool ok = false;
    const qint64 n = Number(text.trimmed(), &ok);
    return ok ? QVariant(Clamp32(n)) : QVariant(QMetaType(QMetaType::Int));
}

// Whole and unfolded values of a header block: a line that begins with a blank continues
// the field before it.
QString HeaderValue(const QByteArray& header, QByteArrayView name) {
    // Returns the first field of that name. From "Subject: a\r\n b\r\nFrom: x" the value grows
    // from " a" to " a b", the From line ends the search, and trimming leaves "a b". An absent
    // field gives an empty text.
    QByteArray value;
    bool inField = false;
    qsizetype at = 0;
    while (at < header.size()) {
        qsizetype end = header.indexOf('\n', at);
        if (end < 0)
            end = header.size();
        QByteArrayView line(header.constData() + at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            if (inField)
                value += line;
            continue;
        }
        if (inField)
            break;
        const qsizetype colon = line.indexOf(':');
        // The colon must stand right after the name's length, so asking for "Date" does not match
        // a longer name that begins with it.
        if (colon == name.size() && line.first(colon).compare(name, Qt::CaseInsensitive) == 0) {
            inField = true;
            value = line.sliced(colon + 1).toByteArray();
        }
    }
    return ServerText(QByteArrayView(value).trimmed());
}

// An unreadable date gives an empty text. Times from different zones are brought to UTC, so that
// the stored texts can be compared.
QString IsoTimeUtc(const QString& date) {
    const QDateTime t = WebPrepModule::ParseArticleDate(date);
    if (!t.isValid())
        return {};
    return t.toUTC().toString(Qt::ISODate);
}

} // namespace

// One command and the state of its answer. The flags mark its progress: sent once written, data
// once the status line announced more lines, abandoned when the caller no longer wants the answer
// but it must still be read off the connection.
struct NewsControl::Request {
    enum class Kind { Greeting, ModeReader, Auth, Group, Xover, Article, List, NewGroups };
    Kind kind = Kind::Greeting;
    QByteArray command;
    bool sent = false;
    bool abandoned = false;
    bool data = false; // reading the lines of a multi-line answer
    // AUTHINFO: the PASS line, sent once the server asked for it.
    QByteArray pass;
    // GROUP
    QString group;
    // XOVER
    qint32 serverId = 0;
    qint32 groupId = 0;
    // The article range asked for, both ends included. It measures the progress and filters the
    // received rows.
    qint64 lo = 0;
    qint64 hi = 0;
    qint64 lines = 0;
    QList<QByteArray> batch; // lines of this read, not stored yet
    // ARTICLE
    QByteArray header;
    QByteArray body;
    bool inBody = false;
    int bodyLines = 0;
    bool progress = false; // lines arrived since the last progress event
    QString number;

    // False for the two requests that open the connection; these survive when waiting requests are
    // given up, as ready_ depends on them.
    bool caller() const { return kind != Kind::Greeting && kind != Kind::ModeReader; }
};

NewsControl::NewsControl(QObject* parent) : QObject(parent) {}

// Emits no events: the handlers are cut off first, and the socket says its goodbye without the
// control.
NewsControl::~NewsControl() {
    if (socket_) {
        socket_->disconnect(this);
        LetGo(socket_, true);
    }
}

// Looked up by name at each use. The false argument keeps Qt from opening a closed connection as a
// side effect.
QSqlDatabase NewsControl::Database() const {
    return QSqlDatabase::database(
        dbConnection_.isEmpty() ? Catalogue::ConnectionName() : dbConnection_, false);
}

void NewsControl::setDatabase(const QSqlDatabase& db) {
    dbConnection_ = db.connectionName();
}

// An empty host clears the whole table. Connect looks a route up when it starts, so a change does
// not touch a connection already made.
void NewsControl::RouteForTests(const QString& host, int port, quint16 loopbackPort) {
    if (host.isEmpty()) {
        Routes().clear();
        return;
    }
    Routes().insert(RouteKey(host, port), loopbackPort);
}

// ---- events ----

void NewsControl::Queue(EventKind kind, int number, const QString& text) {
    // Handlers run later from the event loop, not inside the call that caused the event. A caller
    // of Connect with a bad host name therefore gets control back before the Error arrives.
    pending_.append(PendingEvent{generation_, kind, number, text});
    ScheduleDispatch();
}

void NewsControl::ScheduleDispatch() {
    if (dispatchScheduled_)
        return;
    // One dispatch call is enough for a whole list of events, so a second is not queued while this
    // is set.
    dispatchScheduled_ = true;
    QMetaObject::invokeMethod(this, &NewsControl::DispatchPending, Qt::QueuedConnection);
}

void NewsControl::DispatchPending() {
    dispatchScheduled_ = false;
    while (!pending_.isEmpty()) {
        // A handler of an earlier event is still running (it processes events): the loop of
        // that delivery goes on once it returns.
        if (delivering_ > 0)
            return;
        // Taken out before delivery, because a handler may append events or clear the list by
        // reconnecting.
        const PendingEvent event = pending_.takeFirst();
        // Belongs to a connection that has been replaced since it was queued.
        if (event.generation != generation_)
            continue;
        if (!Deliver(event.kind, event.number, event.text))
            return;
    }
}

// Returns false when a handler destroyed the control; the caller must then return without touching
// a member. The count tells a nested DispatchPending that a handler is still running.
bool NewsControl::Deliver(EventKind kind, int number, const QString& text) {
    QPointer<NewsControl> self(this);
    ++delivering_;
    Emit(kind, number, text);
    if (!self)
        return false;
    --delivering_;
    return true;
}

// The number reaches the listener for the header percentage, the article lines and the group
// count, and the text for errors; other kinds ignore both.
void NewsControl::Emit(EventKind kind, int number, const QString& text) {
    switch (kind) {
    case EventKind::Connected:
        emit Connected();
        break;
    case EventKind::Disconnected:
        emit Disconnected();
        break;
    case EventKind::Authenticated:
        emit Authenticated();
        break;
    case EventKind::GroupSelected:
        emit GroupSelected();
        break;
    case EventKind::IncomingData:
        emit IncomingData();
        break;
    case EventKind::XOVERStatus:
        emit XOVERStatus(number);
        break;
    case EventKind::XOVERFinished:
        emit XOVERFinished();
        break;
    case EventKind::LinesReceived:
        emit LinesReceived(number);
        break;
    case EventKind::ArticleRetrieved:
        emit ArticleRetrieved();
        break;
    case EventKind::Error:
        emit Error(text);
        break;
    case EventKind::GroupsReceived:
        emit GroupsReceived(number);
        break;
    case EventKind::FinishedRetrievingGroups:
        emit FinishedRetrievingGroups();
        break;
    case EventKind::FinishedParsingGroups:
        emit FinishedParsingGroups();
        break;
    }
}

// The events that end a request that did not get its answer.
void NewsControl::EndEvents(Request& r, const QString& message, bool sync) {
    // Range and list requests report an Error and then their finishing event, so a listener that
    // waits for the end is released on failure as well. Logon, group and article requests end with
    // the Error alone. The generation in these entries is a filler, since Queue stamps its own.
    QList<PendingEvent> events;
    switch (r.kind) {
    case Request::Kind::Greeting:
    case Request::Kind::ModeReader:
        // A connection given up by the caller ends in Disconnected alone.
        if (!sync)
            events.append({0, EventKind::Error, 0, message});
        break;
    case Request::Kind::Auth:
    case Request::Kind::Group:
    case Request::Kind::Article:
        events.append({0, EventKind::Error, 0, message});
        break;
    case Request::Kind::Xover:
        events.append({0, EventKind::Error, 0, message});
        events.append({0, EventKind::XOVERFinished, 0, {}});
        break;
    case Request::Kind::List:
    case Request::Kind::NewGroups:
        events.append({0, EventKind::Error, 0, message});
        events.append({0, EventKind::FinishedParsingGroups, 0, {}});
        break;
    }
    if (!sync) {
        for (const PendingEvent& e : events)
            Queue(e.kind, e.number, e.text);
        return;
    }
    // Direct delivery can run a handler that reconnects or destroys the control; the remaining
    // events then no longer concern anyone.
    const quint64 generation = generation_;
    for (const PendingEvent& e : events) {
        if (!Deliver(e.kind, e.number, e.text) || generation_ != generation)
            return;
    }
}

// ---- connection ----

bool NewsControl::CloseConnection(bool sync, const QString& reason, bool polite) {
    // With sync the ending events are delivered before this returns and anything still queued is
    // dropped; without it they are queued behind what is already waiting. The result is false only
    // when a handler destroyed the control.
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    // The state is emptied before an event goes out, so a handler sees a closed connection and may
    // start anew without its requests being mixed with these.
    std::vector<std::unique_ptr<Request>> requests = std::move(requests_);
    requests_.clear();
    ready_ = false;
    buffer_.clear();
    bufferAt_ = 0;
    selected_.clear();
    if (s) {
        // Comes before LetGo, since an abort can signal at once and would otherwise lead back into
        // OnSocketGone.
        s->disconnect(this);
        LetGo(s, polite);
    }
    if (!sync) {
        for (const std::unique_ptr<Request>& r : requests) {
            if (!r->abandoned)
                EndEvents(*r, reason, false);
        }
        if (s)
            Queue(EventKind::Disconnected);
        return true;
    }
    // Makes the callbacks and events of the old connection recognisable as outdated.
    ++generation_;
    pending_.clear();
    const quint64 generation = generation_;
    QPointer<NewsControl> self(this);
    for (const std::unique_ptr<Request>& r : requests) {
        if (r->abandoned)
            continue;
        EndEvents(*r, reason, true);
        if (!self)
            return false;
        if (generation_ != generation)
            return true;
    }
    if (s) {
        ++delivering_;
        emit Disconnected();
        if (!self)
            return false;
        --delivering_;
    }
    // Handlers may have queued events, and a dispatch that came up while one was running returned
    // without doing anything; this schedules them again.
    if (!pending_.isEmpty())
        ScheduleDispatch();
    return true;
}

// Ends the old connection with its events first, then starts from cleared values. Failures found
// here are queued as Error and Disconnected, the same pair a failed network attempt gives.
void NewsControl::Connect() {
    QPointer<NewsControl> self(this);
    if (!CloseConnection(true, QStringLiteral("The connection was replaced by a new one."), true) ||
        !self)
        return;
    ++generation_;
    pending_.clear();
    firstArticle_ = 0;
    lastArticle_ = 0;
    secureFailure_.clear();
    sslReason_.clear();
    // Later tells a server that was not reached from one that was reached but failed to establish
    // TLS.
    tcpConnected_ = false;
    if (!IsWord(host_)) {
        Queue(EventKind::Error, 0, QStringLiteral("No valid news server name is set."));
        Queue(EventKind::Disconnected);
        return;
    }
    if (port_ < 1 || port_ > 65535) {
        Queue(EventKind::Error, 0,
              QStringLiteral("The port %1 of %2 is not valid.").arg(port_).arg(host_));
        Queue(EventKind::Disconnected);
        return;
    }
    if (useTLS_ && !QSslSocket::supportsSsl()) {
        secureFailure_ = QStringLiteral("Could not connect securely to %1: %2.")
                             .arg(host_, QStringLiteral("TLS is not available on this system"));
        Queue(EventKind::Error, 0, secureFailure_);
        Queue(EventKind::Disconnected);
        return;
    }
    QSslSocket* ssl = useTLS_ ? new QSslSocket(this) : nullptr;
    socket_ = ssl ? ssl : new QTcpSocket(this);
    // The program's or system's proxy settings are not applied to this connection.
    socket_->setProxy(QNetworkProxy::NoProxy);
    const quint64 generation = generation_;
    QTcpSocket* s = socket_;
    if (ssl) {
        ssl->setSslConfiguration(TlsConfiguration());
        // Never ignored: an unverified peer ends the connection before anything is sent.
        connect(ssl, &QSslSocket::sslErrors, this, [this, ssl](const QList<QSslError>& errors) {
            // The first error is kept as the reason, since later ones and the socket's general
            // text tend to say less about the cause.
            if (ssl == socket_ && sslReason_.isEmpty() && !errors.isEmpty())
                sslReason_ = errors.first().errorString();
        });
    }
    connect(s, &QTcpSocket::connected, this, [this, generation] { OnConnected(generation); });
    connect(s, &QTcpSocket::readyRead, this, [this, generation] { OnReadyRead(generation); });
    // One failure can raise both this signal and errorOccurred. Whichever comes first takes
    // socket_ away, so the other finds no match and the end is reported once.
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
        if (s == socket_)
            OnSocketGone(generation_);
    });
    connect(s, &QAbstractSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        if (s == socket_)
            OnSocketGone(generation_);
    });
    // The server speaks first, so the greeting is queued as already sent. Requests made before the
    // connection is ready line up behind it.
    auto greeting = std::make_unique<Request>();
    greeting->kind = Request::Kind::Greeting;
    greeting->sent = true;
    requests_.push_back(std::move(greeting));
    // The table is keyed by the configured host and port; a match changes where the socket goes,
    // not what the messages call the server.
    const auto route = Routes().constFind(RouteKey(host_, port_));
    if (ssl) {
        // The certificate must name Host, also where a test routes it to the loopback.
        if (route != Routes().constEnd())
            ssl->connectToHostEncrypted(QHostAddress(QHostAddress::LocalHost).toString(),
                                        route.value(), host_);
        else
            ssl->connectToHostEncrypted(host_, static_cast<quint16>(port_), host_);
        return;
    }
    if (route != Routes().constEnd())
        s->connectToHost(QHostAddress(QHostAddress::LocalHost), route.value());
    else
        s->connectToHost(host_, static_cast<quint16>(port_));
}

// Delivers its events before returning and says QUIT, which the detached socket finishes by
// itself.
void NewsControl::Disconnect() {
    CloseConnection(true, QStringLiteral("The connection was closed."), true);
}

// Like Disconnect, but the socket is dropped without QUIT, for an answer that is not worth waiting
// for.
void NewsControl::Abort() {
    CloseConnection(true, QStringLiteral("The request was abandoned."), false);
}

void NewsControl::OnConnected(quint64 generation) {
    if (generation != generation_ || !socket_)
        return;
    tcpConnected_ = true;
    // Commands are short and answered at once: no waiting to fill a segment.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void NewsControl::OnSocketGone(quint64 generation) {
    if (generation != generation_ || !socket_)
        return;
    // What arrived before the close is still read.
    if (socket_->bytesAvailable() > 0)
        OnReadyRead(generation);
    // Reading the rest may have closed the connection, for example on a refused greeting. The end
    // is then already reported.
    if (!socket_ || generation != generation_)
        return;
    auto* ssl = qobject_cast<QSslSocket*>(socket_);
    if (ssl && tcpConnected_ && !ssl->isEncrypted()) {
        // Reached, but not verified or not spoken to in TLS: that server is given up.
        secureFailure_ =
            QStringLiteral("Could not connect securely to %1: %2.")
                .arg(host_, Reason(sslReason_.isEmpty() ? socket_->errorString() : sslReason_));
        CloseConnection(false, secureFailure_, false);
        return;
    }
    // The error value may also stand at unknown when the socket ended without one; both cases read
    // as a plain close by the server.
    const QString reason =
        socket_->error() == QAbstractSocket::RemoteHostClosedError ||
                socket_->error() == QAbstractSocket::UnknownSocketError
            ? QStringLiteral("The news server %1 closed the connection.").arg(host_)
            : QStringLiteral("The connection to %1 failed: %2").arg(host_, socket_->errorString());
    CloseConnection(false, reason, false);
}

// Reads whatever has arrived; the bytes may end in the middle of a line, and the rest of it joins
// on with the next call.
void NewsControl::OnReadyRead(quint64 generation) {
    if (generation != generation_ || !socket_)
        return;
    const QByteArray data = socket_->readAll();
    if (data.isEmpty())
        return;
    bytesReceived_ += data.size();
#ifdef TCP_QUICKACK
    // Acknowledge at once, so that a long answer keeps streaming.
    const qintptr fd = socket_->socketDescriptor();
    // Linux does not keep this option permanently, so it is set again at each read. A failure is
    // ignored, as it costs speed alone.
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
#endif
    // Queued before the lines are handled, so that it precedes the events those lines cause.
    Queue(EventKind::IncomingData);
    if (bufferAt_ > 0 && bufferAt_ == buffer_.size()) {
        buffer_.clear();
        bufferAt_ = 0;
    }
    buffer_ += data;
    ProcessLines();
}

// ---- requests ----

// Requests still waiting are given up: one not sent is dropped, the answer of one sent is
// read and dropped.
void NewsControl::GiveUpWaiting() {
    // No event is queued for what is given up here. With a sent XOVER and an unsent GROUP in the
    // list, the first is marked and stays, because its answer would otherwise be taken for the
    // next one's; the second disappears.
    for (size_t i = 0; i < requests_.size();) {
        Request& r = *requests_[i];
        if (!r.caller()) {
            ++i;
        } else if (r.sent) {
            r.abandoned = true;
            r.batch.clear();
            ++i;
        } else {
            // The index stays, since the next request has moved into this place.
            requests_.erase(requests_.begin() + i);
        }
    }
}

// Behind the connection's own requests and abandoned answers, the new one is the only live
// request. It goes out at once if nothing is ahead of it, otherwise when FinishFront reaches it.
void NewsControl::Submit(std::unique_ptr<Request> request) {
    if (!socket_) {
        Fail(std::move(request), QStringLiteral("There is no connection to a news server."));
        return;
    }
    GiveUpWaiting();
    requests_.push_back(std::move(request));
    SendNext();
}

void NewsControl::Fail(std::unique_ptr<Request> request, const QString& message) {
    // A new request, even one refused, gives up those still waiting.
    GiveUpWaiting();
    EndEvents(*request, message, false);
}

// Without a connection the id stays 0 and Submit reports the missing connection, so the message
// about the catalogue appears only when there is one.
void NewsControl::SubmitGroupList(std::unique_ptr<Request> request) {
    // The groups are stored under the server's row.
    request->serverId = socket_ ? ServerId() : 0;
    if (socket_ && request->serverId <= 0) {
        Fail(std::move(request),
             QStringLiteral("The server %1 is not in the catalogue.").arg(host_));
        return;
    }
    Submit(std::move(request));
}

// Answers carry no reference to their command and are matched by order alone. The next command
// therefore waits until the front request is finished.
void NewsControl::SendNext() {
    if (!socket_ || requests_.empty() || !ready_)
        return;
    Request& r = *requests_.front();
    if (r.sent)
        return;
    r.sent = true;
    socket_->write(r.command + "\r\n");
}

// Prepares both lines but sends the user name first; StatusLine sends the password when the server
// answers 381.
void NewsControl::Authenticate() {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Auth;
    if (userName_.isEmpty() || HasLineBreakOrNul(userName_) || HasLineBreakOrNul(password_)) {
        Fail(std::move(r), userName_.isEmpty()
                               ? QStringLiteral("No user name is set for the logon.")
                               : QStringLiteral("The user name or password holds a line break "
                                                "or a NUL character."));
        return;
    }
    // Tests the socket in use and not just the setting, because useTLS_ may have been changed
    // after the connection was made.
    if (socket_ && !qobject_cast<QSslSocket*>(socket_) && (useTLS_ || ServerStoredSecure())) {
        // A server stored as secure never gets the password over plain text.
        Fail(std::move(r), QStringLiteral("The connection to %1 is not encrypted, so the logon "
                                          "is not sent.")
                               .arg(host_));
        return;
    }
    r->command = "AUTHINFO USER " + userName_.toUtf8();
    r->pass = "AUTHINFO PASS " + password_.toUtf8();
    Submit(std::move(r));
}

// The range is cleared at once, so the previous group's numbers are not taken for this one's while
// the answer is outstanding. It is filled again before GroupSelected is queued.
void NewsControl::setGroup(const QString& name) {
    group_ = name;
    firstArticle_ = 0;
    lastArticle_ = 0;
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Group;
    r->group = name;
    if (!IsWord(name)) {
        Fail(std::move(r), QStringLiteral("The group name is not valid."));
        return;
    }
    r->command = "GROUP " + name.toUtf8();
    Submit(std::move(r));
}

// A last of 0 stands for the group's last article. In a group from 100 to 250, (0, 0) asks for
// 100-250 and (240, 0) for 240-250, while (251, 0) finds nothing new and finishes without a
// command.
void NewsControl::XOVER(qint32 first, qint32 last) {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Xover;
    if (first < 0 || last < 0) {
        Fail(std::move(r), QStringLiteral("The article range is not valid."));
        return;
    }
    if (!socket_ || selected_.isEmpty()) {
        Fail(std::move(r), socket_ ? QStringLiteral("No group is selected.")
                                   : QStringLiteral("There is no connection to a news server."));
        return;
    }
    r->hi = last == 0 ? lastArticle_ : last;
    r->lo = qMax<qint64>(qMax<qint64>(first, firstArticle_), 1);
    // Both ids are fixed now and travel with the request, so its rows go to this group even if
    // another is selected later.
    r->serverId = ServerId();
    r->groupId = r->serverId > 0 ? GroupId(r->serverId, selected_) : 0;
    if (r->serverId <= 0 || r->groupId <= 0) {
        Fail(std::move(r), QStringLiteral("The server %1 or the group %2 is not in the catalogue.")
                               .arg(host_, selected_));
        return;
    }
    if (r->lo > r->hi) {
        // Nothing new: the request ends at once, as an empty answer would.
        GiveUpWaiting();
        Queue(EventKind::XOVERFinished);
        return;
    }
    r->command = "XOVER " + QByteArray::number(r->lo) + '-' + QByteArray::number(r->hi);
    Submit(std::move(r));
}

void NewsControl::RetrieveArticle(const QString& articleNumber) {
    // A failed fetch must not leave the previous article's values behind.
    ClearArticle();
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::Article;
    r->number = articleNumber;
    // Characters outside Latin-1 may be replaced or dropped by this conversion. A replaced one
    // fails the digit test, a dropped one the comparison of sizes.
    const QByteArray number = articleNumber.toLatin1();
    if (!IsDigits(number) || number.size() > 18 || articleNumber.size() != number.size()) {
        Fail(std::move(r), QStringLiteral("The article number is not a number."));
        return;
    }
    r->command = "ARTICLE " + number;
    Submit(std::move(r));
}

// The names go into NewsGroups; those already stored for this server are left as they are.
void NewsControl::ListGroups() {
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::List;
    r->command = "LIST";
    SubmitGroupList(std::move(r));
}

// Works like ListGroups, but its names go into a table of their own, NewNewsGroups. The digits are
// checked for form, not for being a real date; that is left to the server.
void NewsControl::NewGroups(const QString& date) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{6} [0-9]{6}$"));
    auto r = std::make_unique<Request>();
    r->kind = Request::Kind::NewGroups;
    if (!form.match(date).hasMatch()) {
        Fail(std::move(r), QStringLiteral("The date is not of the form YYMMDD HHMMSS."));
        return;
    }
    r->command = "NEWGROUPS " + date.toLatin1();
    SubmitGroupList(std::move(r));
}

void NewsControl::ClearArticle() {
    headerText_.clear();
    bodyText_.clear();
    contentType_.clear();
    contentTransferEncoding_.clear();
    organization_.clear();
    articleTime_.clear();
}

// Returns 0 when the server is missing or the query fails. If a name is stored twice, the lowest
// id wins, so repeated calls agree.
qint32 NewsControl::ServerId() const {
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT NewsServerID FROM NewsServers WHERE NewsServer = ? "
                                  "ORDER BY NewsServerID LIMIT 1")))
        return 0;
    q.addBindValue(host_);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Picks its row by the same rule as ServerId, so both speak of the same entry. An unknown server
// counts as not stored as secure.
bool NewsControl::ServerStoredSecure() const {
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT UseTLS FROM NewsServers WHERE NewsServer = ? "
                                  "ORDER BY NewsServerID LIMIT 1")))
        return false;
    q.addBindValue(host_);
    return q.exec() && q.next() && CatalogueValue::Bool(q.value(0));
}

qint32 NewsControl::GroupId(qint32 serverId, const QString& group) const {
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT NewsGroupID FROM NewsGroups WHERE NewsServerID = ? AND "
                                  "NewsGroup = ? ORDER BY NewsGroupID LIMIT 1")))
        return 0;
    q.addBindValue(serverId);
    q.addBindValue(group);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// ---- answers ----

void NewsControl::ProcessLines() {
    // Handles the complete lines in the buffer and leaves a partial one for the next read. Closing
    // the connection clears the buffer the line views point into, so those branches return at
    // once.
    const quint64 generation = generation_;
    while (socket_ && generation == generation_) {
        const qsizetype lf = buffer_.indexOf('\n', bufferAt_);
        if (lf < 0) {
            // Applies to a line whose end has not arrived, which would otherwise grow in memory
            // without limit.
            if (buffer_.size() - bufferAt_ > kMaxLine) {
                CloseConnection(false, QStringLiteral("The news server sent a line too long."),
                                false);
                return;
            }
            break;
        }
        QByteArrayView line(buffer_.constData() + bufferAt_, lf - bufferAt_);
        bufferAt_ = lf + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (requests_.empty() || !requests_.front()->sent)
            continue; // nothing was asked: not an answer
        Request& r = *requests_.front();
        // The first line of an answer is its status. True means nothing follows, and the next
        // request may go; false means more lines, or that the connection was closed.
        if (!r.data) {
            if (StatusLine(r, line))
                FinishFront();
            continue;
        }
        // A lone dot ends the data. This test must precede the removal of the leading dot: a text
        // line "." is sent as "..", and after removal it would look like the end.
        if (line.size() == 1 && line[0] == '.') {
            DataEnd(r);
            FinishFront();
            continue;
        }
        if (line.startsWith('.'))
            line = line.sliced(1);
        // Checked before the line is added, so the stored text stays within the limit. Abandoned
        // articles are exempt, as nothing of them is kept.
        if (!r.abandoned && r.kind == Request::Kind::Article &&
            r.header.size() + r.body.size() + line.size() > maxArticleBytes_) {
            // An article without end must not take all memory: given up with its connection.
            CloseConnection(false,
                            QStringLiteral("The article %1 is larger than %2 bytes; it was "
                                           "abandoned.")
                                .arg(r.number)
                                .arg(maxArticleBytes_),
                            false);
            return;
        }
        if (!r.abandoned)
            DataLine(r, line);
    }
    if (!socket_ || generation != generation_)
        return;
    // What this read brought: stored in one go, then one progress event.
    if (!requests_.empty() && requests_.front()->data && !requests_.front()->abandoned) {
        Request& r = *requests_.front();
        FlushRows(r);
        if (r.progress) {
            r.progress = false;
            if (r.kind == Request::Kind::Xover) {
                // For articles 100 to 299, 200 lines are expected, so 50 received give 50 * 100 /
                // 200 = 25 percent. Gaps in the numbering keep this below 100, which DataEnd then
                // reports; the cap covers a server that sends more than asked for.
                const qint64 expected = qMax<qint64>(1, r.hi - r.lo + 1);
                Queue(EventKind::XOVERStatus,
                      static_cast<int>(qMin<qint64>(100, r.lines * 100 / expected)));
            } else if (r.kind == Request::Kind::Article) {
                Queue(EventKind::LinesReceived, r.bodyLines);
            } else {
                Queue(EventKind::GroupsReceived, static_cast<int>(r.lines));
            }
        }
    }
    // Removed once per read and not per line, since each removal may move everything behind it.
    buffer_.remove(0, bufferAt_);
    bufferAt_ = 0;
}

void NewsControl::FinishFront() {
    if (!requests_.empty())
        requests_.erase(requests_.begin());
    SendNext();
}

// Handles the first line of an answer. True when the answer is complete.
bool NewsControl::StatusLine(Request& r, QByteArrayView line) {
    const int code = StatusCode(line);
    const bool quiet = r.abandoned;
    switch (r.kind) {
    case Request::Kind::Greeting:
        // The codes differ in whether posting is allowed, which makes no difference for reading.
        if (code == 200 || code == 201) {
            auto mode = std::make_unique<Request>();
            mode->kind = Request::Kind::ModeReader;
            mode->command = "MODE READER";
            // Written here and marked as sent, because SendNext holds commands back until ready_
            // is set by this very answer.
            mode->sent = true;
            socket_->write(mode->command + "\r\n");
            // Replaces the greeting at the front; the callers' requests stay behind it.
            requests_.insert(requests_.begin() + 1, std::move(mode));
            return true;
        }
        Queue(EventKind::Error, 0,
              QStringLiteral("The news server %1 refused the connection: %2")
                  .arg(host_, Shown(line)));
        r.abandoned = true; // its Error is the one above
        CloseConnection(false, QString(), false);
        return false;
    case Request::Kind::ModeReader:
        // A server that knows no MODE READER is a reader server already.
        ready_ = true;
        // FinishFront runs right after and sends a request that was made before the connection was
        // ready.
        Queue(EventKind::Connected);
        return true;
    case Request::Kind::Auth:
        // The exchange is completed for an abandoned logon too, so that the server is not left
        // waiting for a password when the next command comes. Since pass is emptied here, a second
        // 381 is treated as a refusal.
        if (code == 381 && !r.pass.isEmpty()) {
            socket_->write(r.pass + "\r\n");
            r.pass.fill('\0');
            r.pass.clear();
            return false;
        }
        r.pass.fill('\0');
        r.pass.clear();
        if (quiet)
            return true;
        if (code == 281)
            Queue(EventKind::Authenticated);
        else
            Queue(EventKind::Error, 0,
                  QStringLiteral("The news server refused the logon (%1).").arg(code));
        return true;
    case Request::Kind::Group:
        if (code == 211) {
            // "211 count first last name"
            const QList<QByteArray> parts = line.toByteArray().simplified().split(' ');
            // "211 151 100 250 name" gives 100 and 250. The count is not used, and a missing or
            // malformed number becomes 0.
            bool ok1 = false, ok2 = false;
            const qint64 first = parts.size() > 2 ? Number(parts.at(2), &ok1) : 0;
            const qint64 last = parts.size() > 3 ? Number(parts.at(3), &ok2) : 0;
            if (!quiet) {
                firstArticle_ = ok1 ? Clamp32(first) : 0;
                lastArticle_ = ok2 ? Clamp32(last) : 0;
                // Set by the answer, not by the request, so a refused name does not become the
                // group XOVER works on.
                selected_ = r.group;
                Queue(EventKind::GroupSelected);
            }
            return true;
        }
        if (!quiet)
            Queue(EventKind::Error, 0,
                  QStringLiteral("The group %1 could not be opened: %2").arg(r.group, Shown(line)));
        return true;
    case Request::Kind::Xover:
        if (code == 224) {
            r.data = true;
            return false;
        }
        if (!quiet) {
            // No article in the range is an empty overview, not a failure.
            if (code != 420 && code != 423)
                Queue(EventKind::Error, 0,
                      QStringLiteral("The headers could not be fetched: %1").arg(Shown(line)));
            // Queued after a failure as well as after an empty range, so the listener sees an end
            // either way.
            Queue(EventKind::XOVERFinished);
        }
        return true;
    case Request::Kind::Article:
        if (code == 220) {
            r.data = true;
            return false;
        }
        if (!quiet)
            Queue(EventKind::Error, 0,
                  QStringLiteral("The article %1 could not be fetched: %2")
                      .arg(r.number, Shown(line)));
        return true;
    case Request::Kind::List:
    case Request::Kind::NewGroups:
        // The two codes belong to LIST and NEWGROUPS; either is accepted for both, since the lines
        // that follow have the same form.
        if (code == 215 || code == 231) {
            r.data = true;
            return false;
        }
        if (!quiet) {
            Queue(EventKind::Error, 0,
                  QStringLiteral("The group list could not be fetched: %1").arg(Shown(line)));
            Queue(EventKind::FinishedParsingGroups);
        }
        return true;
    }
    return true;
}

// Called for data lines of live requests, with the leading dot already removed. Articles are
// collected in memory as a whole; overview and group lines wait in the batch for FlushRows.
void NewsControl::DataLine(Request& r, QByteArrayView line) {
    r.progress = true;
    switch (r.kind) {
    case Request::Kind::Article:
        // The first empty line separates header and body and is not stored. Later empty lines
        // belong to the body and count as lines.
        if (r.inBody) {
            r.body += line;
            r.body += "\r\n";
            ++r.bodyLines;
        } else if (line.isEmpty()) {
            r.inBody = true;
        } else {
            r.header += line;
            r.header += "\r\n";
        }
        break;
    case Request::Kind::Xover:
    case Request::Kind::List:
    case Request::Kind::NewGroups:
        ++r.lines;
        // Copied, because the view ends with the buffer it points into.
        r.batch.append(line.toByteArray());
        break;
    default:
        break;
    }
}

void NewsControl::DataEnd(Request& r) {
    if (r.abandoned)
        return;
    // The rest goes into the database before the finishing event is queued, so a handler of that
    // event finds the rows there.
    FlushRows(r);
    switch (r.kind) {
    case Request::Kind::Xover:
        Queue(EventKind::XOVERStatus, 100);
        Queue(EventKind::XOVERFinished);
        break;
    case Request::Kind::Article:
        // One character per byte keeps the original bytes recoverable, whatever character set or
        // transfer encoding the article uses.
        headerText_ = QString::fromLatin1(r.header);
        bodyText_ = QString::fromLatin1(r.body);
        contentType_ = HeaderValue(r.header, "Content-Type");
        contentTransferEncoding_ = HeaderValue(r.header, "Content-Transfer-Encoding");
        organization_ = HeaderValue(r.header, "Organization");
        articleTime_ = IsoTimeUtc(HeaderValue(r.header, "Date"));
        // Progress is cleared after each read, so this reports the lines of the last read and is
        // left out when they were already announced.
        if (r.progress)
            Queue(EventKind::LinesReceived, r.bodyLines);
        Queue(EventKind::ArticleRetrieved);
        break;
    case Request::Kind::List:
    case Request::Kind::NewGroups:
        Queue(EventKind::GroupsReceived, static_cast<int>(r.lines));
        Queue(EventKind::FinishedRetrievingGroups);
        Queue(EventKind::FinishedParsingGroups);
        break;
    default:
        break;
    }
    r.progress = false;
}

// Stores the lines gathered so far, in one transaction.
void NewsControl::FlushRows(Request& r) {
    if (r.batch.isEmpty())
        return;
    QSqlDatabase db = Database();
    // False when no transaction could be started, for instance because one is already open on this
    // connection. Commit and rollback below are then left to whoever owns it.
    const bool own = db.transaction();
    QSqlQuery q(db);
    bool ok = true;
    QString failure;
    if (r.kind == Request::Kind::Xover) {
        // Many rows per statement: the per-statement cost, not SQLite, bounds a large group.
        constexpr int kRowsPerStatement = 64;
        // A row that would break a uniqueness constraint is skipped without failing its statement,
        // so fetching a range again does no harm there.
        const QString head = QStringLiteral(
            "INSERT OR IGNORE INTO GroupHeaders (NewsServerID, NewsGroupID, ArticleNumber, "
            "Subject, \"From\", \"Date\", MessageID, Reply, ArticleSize, Lines, Read) VALUES ");
        const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
        // Builds one INSERT for the given number of rows; 64 rows of ten placeholders take 640
        // values. The eleventh column, Read, is a fixed 0.
        auto statement = [&](int rows) {
            QString sql = head;
            for (int i = 0; i < rows; ++i) {
                if (i)
                    sql += u',';
                sql += row;
            }
            return sql;
        };
        QSqlQuery many(db);
        bool manyReady = false;
        QVariantList values;
        values.reserve(kRowsPerStatement * 10);
        int rows = 0;
        auto run = [&](QSqlQuery& query) {
            for (qsizetype i = 0; i < values.size(); ++i)
                query.bindValue(static_cast<int>(i), values.at(i));
            // Safe to empty before exec, since the query already holds its bound copies.
            values.clear();
            rows = 0;
            return query.exec();
        };
        // On the catalogue's own connection the values are bound by SQLite itself: QtSql's
        // binding of a line's ten values cost as much as storing it. The statement of many rows
        // is kept; what is left of a batch goes in row by row, through one kept statement.
        const bool native = db.connectionName() == Catalogue::ConnectionName();
        QString manySql;
        auto runNative = [&](const QString& sql) {
            const bool done = Catalogue::ExecWrite(sql, values, &failure);
            values.clear();
            rows = 0;
            return done;
        };
        for (qsizetype i = 0; ok && i < r.batch.size(); ++i) {
            const QByteArrayView line(r.batch.at(i));
            bool numbered = false;
            const qint64 number = Number(Field(line, 0).trimmed(), &numbered);
            // Lines without a number, or outside the range asked for, are skipped; the upper limit
            // keeps the cast to 32 bits below exact.
            if (!numbered || number > INT32_MAX || number < r.lo || number > r.hi)
                continue;
            // The order must follow the columns in head: the two ids, the number, subject, sender,
            // date, message id, the last reference as Reply, size and lines. Missing fields become
            // empty texts or NULL.
            values << r.serverId << r.groupId << static_cast<qint32>(number)
                   << ServerText(Field(line, 1)) << ServerText(Field(line, 2))
                   << ServerText(Field(line, 3)) << ServerText(Field(line, 4).trimmed())
                   << ServerText(LastReference(Field(line, 5))) << WholeOrNull(Field(line, 6))
                   << WholeOrNull(Field(line, 7));
            // 150 lines make two statements of 64 rows and leave 22. On the catalogue's connection
            // these go in one by one, elsewhere as a single statement of 22.
            if (++rows == kRowsPerStatement) {
                if (native) {
                    if (manySql.isEmpty())
                        manySql = statement(kRowsPerStatement);
                    ok = runNative(manySql);
                    continue;
                }
                if (!manyReady)
                    manyReady = ok = many.prepare(statement(kRowsPerStatement));
                ok = ok && run(many);
                if (!ok)
                    failure = many.lastError().text();
            }
        }
        if (ok && rows > 0 && native) {
            const QString one = statement(1);
            // Moved out, because runNative sends and clears values itself; the loop refills it
            // with ten values per row.
            const QVariantList left = std::exchange(values, {});
            constexpr qsizetype kValuesPerRow = 10;
            for (qsizetype at = 0; ok && at < left.size(); at += kValuesPerRow) {
                values = left.mid(at, kValuesPerRow);
                ok = runNative(one);
            }
        } else if (ok && rows > 0) {
            ok = q.prepare(statement(rows)) && run(q);
        }
    } else {
        const bool list = r.kind == Request::Kind::List;
        // NOT EXISTS keeps a name from being stored twice for one server. A known group keeps its
        // total and its Subscribed flag, as the row is not updated.
        ok = q.prepare(
            list ? QStringLiteral("INSERT INTO NewsGroups (NewsServerID, NewsGroup, TotalArticles, "
                                  "Subscribed) SELECT ?, ?, ?, 0 WHERE NOT EXISTS (SELECT 1 FROM "
                                  "NewsGroups WHERE NewsServerID = ? AND NewsGroup = ?)")
                 : QStringLiteral("INSERT INTO NewNewsGroups (NewsServerID, NewsGroup, "
                                  "TotalArticles) SELECT ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM "
                                  "NewNewsGroups WHERE NewsServerID = ? AND NewsGroup = ?)"));
        for (qsizetype i = 0; ok && i < r.batch.size(); ++i) {
            // "name last first flags"
            const QList<QByteArray> parts = r.batch.at(i).simplified().split(' ');
            const QString name = ServerText(parts.value(0));
            if (name.isEmpty())
                continue;
            bool ok1 = false, ok2 = false;
            const qint64 last = Number(parts.value(1), &ok1);
            const qint64 first = Number(parts.value(2), &ok2);
            // "name 250 100 y" gives 250 - 100 + 1 = 151. A last number below the first marks an
            // empty group and gives 0, as do missing numbers.
            const qint64 total = ok1 && ok2 && last >= first ? last - first + 1 : 0;
            q.bindValue(0, r.serverId);
            q.bindValue(1, name);
            q.bindValue(2, total);
            q.bindValue(3, r.serverId);
            q.bindValue(4, name);
            ok = q.exec();
        }
    }
    // Emptied on failure too, so the same lines are not tried again with the next read.
    r.batch.clear();
    if (!ok) {
        const QString error = failure.isEmpty() ? q.lastError().text() : failure;
        if (own)
            db.rollback();
        // The request is not ended by this: later lines are still stored where possible, and the
        // finishing events still follow.
        Queue(EventKind::Error, 0,
              QStringLiteral("The received lines could not be stored: %1").arg(error));
        return;
    }
    if (own && !db.commit()) {
        // A failed commit can leave the transaction open, which would make the next flush unable
        // to start its own.
        db.rollback();
        Queue(EventKind::Error, 0, QStringLiteral("The received lines could not be stored."));
    }
}
