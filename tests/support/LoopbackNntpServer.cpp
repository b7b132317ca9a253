/*
 * Answers NNTP commands from canned groups, articles and lists, and can spoil the delivery of
 * chosen answers on purpose. The listener hands each socket to onNewConnection(), which wraps it
 * in a Connection; that cuts the input into lines and takes each through admit() (log and limit),
 * behaviourFor() (how to deliver) and answerFor() (what to say). The log and the connection and
 * handshake counters are guarded by logMutex_, so a test can read them while the server runs on
 * its own thread. The setters write their members without a lock, so call them before
 * startOnOwnThread().
 */
#include "LoopbackNntpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "TlsCapableServer.h"
#include "Wait.h"

#include <sys/socket.h>

namespace {

// A command line longer than this is no client's command: the connection is dropped.
constexpr qsizetype kMaxCommandLine = 4096;

// A line without a space is the verb as a whole. Upper case lets "quit" and "QUIT" match alike.
QByteArray Verb(const QByteArray& line) {
    const qsizetype space = line.indexOf(' ');
    return (space < 0 ? line : line.left(space)).toUpper();
}

// Index 0 is the first word after the verb. Runs of white space count as one, so "GROUP  a.b"
// still gives "a.b"; a missing word gives an empty array.
QByteArray Argument(const QByteArray& line, int index) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    return index + 1 < parts.size() ? parts.at(index + 1) : QByteArray();
}

// The body of a multi-line answer with every line dot-stuffed, then the final dot.
QByteArray DotStuffed(const QByteArray& text) {
    // ".a\nb" becomes "..a\r\nb\r\n.\r\n", and an empty text becomes the final dot alone. Lines
    // may end in LF or CR LF, and the last one needs no line end.
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 8);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + at, end - at);
        if (line.endsWith('\r'))
            line.chop(1);
        // Without the extra dot, a text line holding just "." would end the answer early for the
        // client.
        if (line.startsWith('.'))
            out += '.';
        out += line;
        out += "\r\n";
        at = next;
    }
    return out + ".\r\n";
}

// Listens for plain connections, or in TLS mode hands out sockets that start the server's
// side of the handshake at once.
class NntpListener : public TlsCapableServer {
public:
    using TlsCapableServer::TlsCapableServer;
    // Copied into each socket as it is accepted, so a change affects later connections and not
    // those already open.
    QSslCertificate certificate;
    QSslKey key;

protected:
    // Certificate, key and verify mode must be set before startServerEncryption(), as the
    // handshake uses them. VerifyNone means no certificate is asked of the client.
    void accepted(QSslSocket* socket) override {
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
    }
};

} // namespace

// One client's session: the unread input, the logon and group state that answerFor() reads and
// changes, and the delivery in progress. It deletes itself once its socket disconnects, which is
// why the server keeps QPointers to it.
class LoopbackNntpServer::Connection : public QObject {
public:
    Connection(LoopbackNntpServer* server, QTcpSocket* socket)
        : QObject(server), server_(server), socket_(socket) {
        // As a child, the socket is deleted together with this object.
        socket_->setParent(this);
        slowTimer_ = new QTimer(this);
        QObject::connect(slowTimer_, &QTimer::timeout, this, [this] { sendSlowPiece(); });
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        auto* ssl = qobject_cast<QSslSocket*>(socket_);
        if (ssl && !ssl->isEncrypted()) {
            // Nothing is said before the handshake is done.
            QObject::connect(ssl, &QSslSocket::encrypted, this, [this] {
                {
                    // The inner block releases the mutex before greet() writes to the socket.
                    QMutexLocker lock(&server_->logMutex_);
                    ++server_->handshakes_;
                }
                greet();
            });
            return;
        }
        greet();
    }

    void greet() {
        // An empty greeting: a server that accepts the connection and never speaks.
        if (!server_->greeting_.isEmpty())
            socket_->write(server_->greeting_ + "\r\n");
    }

    bool isOpen() const { return socket_->state() == QAbstractSocket::ConnectedState; }

    // abort() drops whatever is still queued. The object goes by deleteLater() because close() is
    // also called from inside processBuffer(), which must still be able to return.
    void close() {
        slowTimer_->stop();
        socket_->abort();
        deleteLater();
    }

    // Sends the answer kept back by Hold, then serves the commands that arrived in the meantime.
    // holding_ has to be cleared first, or busy() would stop processBuffer() at once.
    void release() {
        if (held_.isNull() && !holding_)
            return;
        holding_ = false;
        const QByteArray out = held_;
        held_.clear();
        socket_->write(out);
        processBuffer();
    }

    bool authenticated = false;
    // Set by AUTHINFO USER and used up by AUTHINFO PASS; empty means no USER is waiting for its
    // password.
    QByteArray pendingUser;
    QByteArray group; // lower-case key of the selected group

private:
    // A command may arrive in pieces, so input is gathered until a line end shows up.
    void onReadyRead() {
        buffer_ += socket_->readAll();
        processBuffer();
    }

    // Serves pipelined commands strictly one after another. While a delivery is unfinished the
    // rest waits in buffer_; release() and sendSlowPiece() call this again when they are done.
    void processBuffer() {
        while (!busy() && !closing_) {
            const qsizetype lf = buffer_.indexOf('\n');
            if (lf < 0) {
                if (buffer_.size() > kMaxCommandLine)
                    close();
                return;
            }
            QByteArray line = buffer_.left(lf);
            buffer_.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // admit() logs the line before it checks the limit, so the command that breaks the
            // limit is in the log although it gets no answer.
            if (!server_->admit(line)) {
                close();
                return;
            }
            const Behaviour b = server_->behaviourFor(line);
            bool closeAfter = false;
            // Raw bytes bypass answerFor(), so the command then leaves logon and group untouched,
            // and a raw answer to QUIT does not close the connection.
            QByteArray answer =
                b.raw.isEmpty() ? server_->answerFor(this, line, &closeAfter) : b.raw;
            switch (b.delivery) {
            case Delivery::Normal:
                socket_->write(answer);
                if (closeAfter) {
                    closing_ = true;
                    // Unlike abort(), this sends the queued bytes before it closes. closing_ keeps
                    // later commands from being answered meanwhile.
                    socket_->disconnectFromHost();
                }
                break;
            case Delivery::Slow:
                slowRest_ = answer;
                // At least one byte per tick, or slowRest_ would never run empty. The first piece
                // goes out after one interval, not at once: 200 bytes in pieces of 64 take four
                // ticks (64, 64, 64, 8).
                slowBytes_ = qMax(1, b.slowBytes);
                slowTimer_->start(qMax(1, b.slowIntervalMs));
                break;
            // The command has been logged and has had its effect on the session; just the answer
            // is left out, and later commands are served as usual.
            case Delivery::Silent:
                break;
            case Delivery::Hold:
                holding_ = true;
                // The answer is fixed now, from the data as it stands when the command arrives,
                // not when it is released.
                held_ = answer;
                break;
            case Delivery::Close:
                close();
                return;
            case Delivery::CloseMidway:
                // The 24 bytes of the QUIT answer, for example, are cut to the 12 of "205 closing
                // ".
                socket_->write(answer.left(answer.size() / 2));
                closing_ = true;
                socket_->disconnectFromHost();
                return;
            case Delivery::CloseAfter:
                socket_->write(answer);
                closing_ = true;
                socket_->disconnectFromHost();
                return;
            case Delivery::NoFinalDot:
                // Three bytes are the dot and its CR LF, so the last text line keeps its own line
                // end and the client goes on waiting for the dot. A single-line answer is sent
                // whole.
                if (answer.endsWith("\r\n.\r\n"))
                    answer.chop(3);
                socket_->write(answer);
                holding_ = true; // nothing more on this connection
                break;
            case Delivery::ResetMidway:
                socket_->write(answer.left(answer.size() / 2));
                // The half must be on its way before the reset, because a reset throws away data
                // not yet sent.
                socket_->flush();
                closing_ = true;
                // Once the half has reached the client, a linger of 0 turns the close into a
                // reset.
                QTimer::singleShot(50, this, [this] {
                    // The descriptor is negative if the socket was closed during the 50 ms; there
                    // is nothing to set then.
                    const qintptr fd = socket_->socketDescriptor();
                    if (fd >= 0) {
                        const linger reset{1, 0};
                        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    }
                    close();
                });
                return;
            case Delivery::Endless: {
                // The status line and the header (up to the empty line), then body lines.
                const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
                // The 4 keeps the empty line, so what follows counts as body.
                socket_->write(headerEnd < 0 ? answer : answer.left(headerEnd + 4));
                endless_ = true;
                // Each time the socket has passed on some bytes, the queue is topped up again.
                QObject::connect(socket_, &QTcpSocket::bytesWritten, this,
                                 [this] { feedEndless(); });
                feedEndless();
                return;
            }
            }
        }
    }

    // endless_ is never cleared, so a connection in endless delivery answers no further command.
    bool busy() const { return holding_ || endless_ || !slowRest_.isEmpty(); }

    // Keeps a few MiB queued, whatever the client reads.
    void feedEndless() {
        // Built once and shared by all connections: 862 lines of 78 bytes, 67236 bytes in all. No
        // line starts with a dot, so the client never sees an end.
        static const QByteArray chunk = [] {
            QByteArray line(76, 'x');
            line += "\r\n";
            return line.repeated(862); // about 64 KiB
        }();
        // The bound makes the loop return to the event loop; the queue stays below 4 MiB plus one
        // chunk.
        while (endless_ && isOpen() && socket_->bytesToWrite() < 4 * 1024 * 1024)
            socket_->write(chunk);
    }

    void sendSlowPiece() {
        if (slowRest_.isEmpty()) {
            slowTimer_->stop();
            return;
        }
        socket_->write(slowRest_.left(slowBytes_));
        slowRest_.remove(0, qMin<qsizetype>(slowBytes_, slowRest_.size()));
        if (slowRest_.isEmpty()) {
            slowTimer_->stop();
            // With slowRest_ empty busy() is false again, so commands that came during the slow
            // answer get their turn.
            processBuffer();
        }
    }

    LoopbackNntpServer* server_;
    QTcpSocket* socket_;
    QTimer* slowTimer_ = nullptr;
    QByteArray buffer_;
    QByteArray slowRest_;
    int slowBytes_ = 1;
    QByteArray held_;
    bool holding_ = false;
    // Set once a close is under way; input that still arrives is buffered but not answered.
    bool closing_ = false;
    bool endless_ = false;
};

// The listener and the timer are children of the server, so moveToThread() takes them along.
LoopbackNntpServer::LoopbackNntpServer(QObject* parent) : QObject(parent) {
    server_ = new NntpListener(this);
    lifetime_ = new QTimer(this);
    lifetime_->setSingleShot(true);
    connect(lifetime_, &QTimer::timeout, this, &LoopbackNntpServer::stop);
    connect(server_, &QTcpServer::newConnection, this, &LoopbackNntpServer::onNewConnection);
}

// With its own thread, the server must be destroyed from a different one: a blocking call to the
// thread it is made on would deadlock.
LoopbackNntpServer::~LoopbackNntpServer() {
    if (thread_) {
        // Sockets and timers go on the thread they live on.
        QMetaObject::invokeMethod(
            this,
            [this] {
                stop();
                qDeleteAll(children());
            },
            Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait(5000);
        delete thread_;
        thread_ = nullptr;
    } else {
        stop();
    }
}

// Port 0 lets the system pick a free one. Calling this while listening keeps the port and starts
// the lifetime afresh.
bool LoopbackNntpServer::start() {
    if (!server_->isListening() && !server_->listen(QHostAddress::LocalHost, 0))
        return false;
    port_ = server_->serverPort();
    lifetime_->start(lifetimeMs_);
    return true;
}

bool LoopbackNntpServer::startOnOwnThread() {
    // Qt cannot move an object with a parent to another thread, and a second thread is refused.
    if (parent() || thread_)
        return false;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("LoopbackNntpServer"));
    moveToThread(thread_);
    thread_->start();
    bool ok = false;
    // start() has to run on the new thread, since a timer can only be started on the thread it
    // lives on. Blocking makes the port known by the time this returns.
    QMetaObject::invokeMethod(
        this, [this] { return start(); }, Qt::BlockingQueuedConnection, &ok);
    return ok;
}

// Also run when the lifetime expires, and harmless when repeated. The connections delete
// themselves later, so none disappears during the loop.
void LoopbackNntpServer::stop() {
    lifetime_->stop();
    server_->close();
    for (const QPointer<Connection>& c : std::as_const(open_)) {
        if (c)
            c->close();
    }
    open_.clear();
}

void LoopbackNntpServer::setTls(const QSslCertificate& certificate, const QSslKey& key) {
    // The constructor always creates an NntpListener, so the cast holds.
    auto* server = static_cast<NntpListener*>(server_);
    server->tls = true;
    server->certificate = certificate;
    server->key = key;
}

int LoopbackNntpServer::tlsHandshakeCount() const {
    QMutexLocker lock(&logMutex_);
    return handshakes_;
}

void LoopbackNntpServer::setGreeting(const QByteArray& line) {
    greeting_ = line;
}

// An empty user means that any AUTHINFO USER is accepted without a password. Commands are refused
// before logon only if setLogonRequiredFirst() is on.
void LoopbackNntpServer::requireLogon(const QByteArray& user, const QByteArray& password) {
    user_ = user;
    password_ = password;
}

void LoopbackNntpServer::setLogonRequiredFirst(bool required) {
    logonFirst_ = required;
}

// Groups are found in any letter case, while groupNames_ keeps the spelling for answers. Calling
// this again changes the range and keeps the articles and overviews.
void LoopbackNntpServer::addGroup(const QByteArray& name, qint64 first, qint64 last) {
    Group& g = groups_[name.toLower()];
    g.first = first;
    g.last = last;
    groupNames_[name.toLower()] = name;
}

void LoopbackNntpServer::addOverview(const QByteArray& group, qint64 number,
                                     const QByteArray& fields) {
    // This creates the group's entry if needed, but GROUP still answers 411 until addGroup() has
    // given it a name. The fields go without the article number, which XOVER puts in front.
    groups_[group.toLower()].overview.insert(number, fields);
}

void LoopbackNntpServer::addArticle(const QByteArray& group, qint64 number,
                                    const QByteArray& article) {
    groups_[group.toLower()].articles.insert(number, article);
}

void LoopbackNntpServer::setListLines(const QList<QByteArray>& lines) {
    listLines_ = lines;
    // Tells a list set to be empty from one never set; the latter is built from the groups.
    listSet_ = true;
}

void LoopbackNntpServer::setNewGroupsLines(const QList<QByteArray>& lines) {
    newGroupsLines_ = lines;
}

// The key is a verb ("ARTICLE") or a whole command ("ARTICLE 12"). Write it with single spaces,
// because the received line is reduced to that before the lookup.
void LoopbackNntpServer::setBehaviour(const QByteArray& key, const Behaviour& behaviour) {
    behaviours_.insert(key.toUpper(), behaviour);
}

void LoopbackNntpServer::releaseHeld() {
    for (const QPointer<Connection>& c : std::as_const(open_)) {
        if (c)
            c->release();
    }
}

void LoopbackNntpServer::setMaxCommands(int count) {
    maxCommands_ = count;
}

void LoopbackNntpServer::setLifetime(int ms) {
    lifetimeMs_ = ms;
    // A running lifetime starts over with the full new time; otherwise the value waits for
    // start().
    if (lifetime_->isActive())
        lifetime_->start(ms);
}

QList<QByteArray> LoopbackNntpServer::commands() const {
    QMutexLocker lock(&logMutex_);
    return log_;
}

int LoopbackNntpServer::connectionCount() const {
    QMutexLocker lock(&logMutex_);
    return connections_;
}

int LoopbackNntpServer::openConnectionCount() const {
    int open = 0;
    // Entries of connections that have gone stay in the list as null until stop() clears it.
    for (const QPointer<Connection>& c : open_) {
        if (c && c->isOpen())
            ++open;
    }
    return open;
}

bool LoopbackNntpServer::waitForCommands(int count, int timeoutMs) {
    return Wait::Until([&] { return commands().size() >= count; }, timeoutMs) ==
           Wait::Outcome::Done;
}

void LoopbackNntpServer::onNewConnection() {
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        {
            QMutexLocker lock(&logMutex_);
            ++connections_;
        }
        open_.append(new Connection(this, socket));
    }
}

bool LoopbackNntpServer::admit(const QByteArray& line) {
    {
        QMutexLocker lock(&logMutex_);
        log_.append(line);
    }
    // Emitted after the mutex is released, so a directly connected slot can call commands()
    // without a deadlock.
    emit commandReceived(line);
    // The count runs over all connections: with a limit of 2, the third command is refused
    // whichever client sends it.
    return ++answered_ <= maxCommands_;
}

LoopbackNntpServer::Behaviour LoopbackNntpServer::behaviourFor(const QByteArray& line) {
    // The whole command is tried before the verb, so "ARTICLE 12" can behave differently from
    // other ARTICLE commands.
    for (const QByteArray& key : {line.simplified().toUpper(), Verb(line)}) {
        auto it = behaviours_.find(key);
        if (it != behaviours_.end()) {
            // Copied first, as erasing a one-time entry destroys the original.
            const Behaviour b = it.value();
            if (b.once)
                behaviours_.erase(it);
            return b;
        }
    }
    return {};
}

// Returns the complete answer with its line ends and updates the session in c. QUIT, MODE and
// AUTHINFO come before the logon check, or a client could never log on; every other verb, even an
// unknown one, gets 480 until then.
QByteArray LoopbackNntpServer::answerFor(Connection* c, const QByteArray& line, bool* close) {
    const QByteArray verb = Verb(line);
    if (verb == "QUIT") {
        *close = true;
        return "205 closing connection\r\n";
    }
    if (verb == "MODE")
        return "200 reader mode, posting permitted\r\n";
    if (verb == "AUTHINFO") {
        const QByteArray what = Argument(line, 0).toUpper();
        // Everything after the second space, untouched, so a password may contain spaces:
        // "AUTHINFO PASS a b" gives "a b".
        const QByteArray value = line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1);
        if (what == "USER") {
            if (user_.isEmpty()) {
                c->authenticated = true;
                return "281 authentication accepted\r\n";
            }
            c->pendingUser = value;
            return "381 password required\r\n";
        }
        if (what == "PASS") {
            if (c->pendingUser.isEmpty())
                return "482 authentication commands issued out of sequence\r\n";
            const bool ok = c->pendingUser == user_ && value == password_;
            // Each attempt needs a new USER. A failed one also ends an earlier logon on this
            // connection.
            c->pendingUser.clear();
            c->authenticated = ok;
            return ok ? "281 authentication accepted\r\n" : "481 authentication failed\r\n";
        }
        return "501 syntax error\r\n";
    }
    if (logonFirst_ && !c->authenticated)
        return "480 authentication required\r\n";
    if (verb == "GROUP") {
        const QByteArray name = Argument(line, 0);
        auto it = groups_.constFind(name.toLower());
        if (it == groups_.constEnd() || !groupNames_.contains(name.toLower()))
            return "411 no such newsgroup\r\n";
        c->group = name.toLower();
        // 5 to 9 is 5 articles; a last number below the first stands for an empty group. The count
        // comes from the range, not from the articles added.
        const qint64 count = it->last >= it->first ? it->last - it->first + 1 : 0;
        return "211 " + QByteArray::number(count) + ' ' + QByteArray::number(it->first) + ' ' +
               QByteArray::number(it->last) + ' ' + groupNames_.value(name.toLower()) + "\r\n";
    }
    if (verb == "XOVER" || verb == "OVER") {
        auto it = groups_.constFind(c->group);
        if (c->group.isEmpty() || it == groups_.constEnd())
            return "412 no newsgroup selected\r\n";
        const QByteArray range = Argument(line, 0);
        const qsizetype dash = range.indexOf('-');
        bool ok1 = true, ok2 = true;
        // "5" means 5 to 5, "5-" means 5 to the group's last number, and "5-9" is taken as
        // written. A flag whose number is not parsed stays true.
        const qint64 lo = dash < 0 ? range.toLongLong(&ok1) : range.left(dash).toLongLong(&ok1);
        const qint64 hi = dash < 0                   ? lo
                          : dash == range.size() - 1 ? it->last
                                                     : range.mid(dash + 1).toLongLong(&ok2);
        if (range.isEmpty() || !ok1 || !ok2)
            return "501 syntax error\r\n";
        QByteArray out = "224 overview information follows\r\n";
        QByteArray lines;
        // lowerBound() starts at the first number not below lo, so gaps in the numbering do no
        // harm.
        for (auto o = it->overview.lowerBound(lo); o != it->overview.constEnd() && o.key() <= hi;
             ++o) {
            lines += QByteArray::number(o.key()) + '\t' + o.value() + "\r\n";
        }
        // 420 is for a group without any overview. A range that merely matches nothing gets 224
        // and an empty body.
        if (lines.isEmpty() && it->overview.isEmpty())
            return "420 no article(s) selected\r\n";
        return out + DotStuffed(lines);
    }
    if (verb == "ARTICLE") {
        auto it = groups_.constFind(c->group);
        if (c->group.isEmpty() || it == groups_.constEnd())
            return "412 no newsgroup selected\r\n";
        // An argument that is not a number becomes 0 and is looked up as such.
        const qint64 number = Argument(line, 0).toLongLong();
        auto a = it->articles.constFind(number);
        if (a == it->articles.constEnd())
            return "423 no article with that number\r\n";
        return "220 " + QByteArray::number(number) + " <" + QByteArray::number(number) +
               "@site-a.test> article follows\r\n" + DotStuffed(a.value());
    }
    if (verb == "LIST" || verb == "NEWGROUPS") {
        QList<QByteArray> lines = verb == "LIST" ? listLines_ : newGroupsLines_;
        if (verb == "LIST" && !listSet_) {
            for (auto g = groups_.constBegin(); g != groups_.constEnd(); ++g) {
                // The last number comes before the first here, the reverse of the GROUP answer.
                lines << groupNames_.value(g.key(), g.key()) + ' ' + QByteArray::number(g->last) +
                             ' ' + QByteArray::number(g->first) + " y";
            }
        }
        QByteArray body;
        for (const QByteArray& l : lines)
            body += l + "\r\n";
        return (verb == "LIST" ? "215 list of newsgroups follows\r\n"
                               : "231 list of new newsgroups follows\r\n") +
               DotStuffed(body);
    }
    return "500 command not recognized\r\n";
}
