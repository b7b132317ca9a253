#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QTcpServer;
class QThread;
class QTimer;

// A news server on 127.0.0.1 (a free port) for tests, speaking the reader commands the
// news client uses: greeting, MODE READER, AUTHINFO USER/PASS, GROUP, XOVER, ARTICLE, LIST,
// NEWGROUPS and QUIT, from scripted groups and articles. Any command can be answered
// slowly, not at all, held until the test releases it, or by a closed connection, or with
// exact bytes. Every command line is logged.
//
// The server is bounded: it stops by itself after lifetimeMs (60 s unless changed) and
// answers no more than maxCommands (10,000 unless changed); a command over the limit closes
// its connection. It can run on a thread of its own (startOnOwnThread), so that a client in
// the test's thread competes with nothing; set it up before starting it there.
class LoopbackNntpServer : public QObject {
    Q_OBJECT
public:
    enum class Delivery {
        Normal,
        Slow,        // slowBytes every slowIntervalMs
        Silent,      // read, never answered
        Hold,        // answered once releaseHeld() is called
        Close,       // the connection is closed instead of answering
        CloseMidway, // half the answer, then the connection is closed
        CloseAfter,  // the whole answer, then the connection is closed
        NoFinalDot,  // a multi-line answer without its closing dot, then nothing
        Endless,     // the status line and header of an answer, then body lines for ever
        ResetMidway, // half the answer, then the connection is reset (RST, no orderly close)
    };
    struct Behaviour {
        Delivery delivery = Delivery::Normal;
        int slowBytes = 64;
        int slowIntervalMs = 20;
        QByteArray raw;    // not empty: these exact bytes are the answer
        bool once = false; // applies to the next such command only
    };

    explicit LoopbackNntpServer(QObject* parent = nullptr);
    ~LoopbackNntpServer() override;

    bool start();
    // Moves the server to a thread of its own and starts it there. Only for a server made
    // without a parent; it stops and its thread ends when it is destroyed.
    bool startOnOwnThread();
    void stop();
    quint16 port() const { return port_; }

    // TLS mode, set before start(): every connection is encrypted from its start, as on port
    // 563, with this certificate and key; the greeting comes once the handshake is done, so a
    // client that refuses the certificate gets nothing and sends nothing. See TestTls for a
    // certificate.
    void setTls(const QSslCertificate& certificate, const QSslKey& key);
    // Connections whose handshake completed.
    int tlsHandshakeCount() const;

    // The first line a new connection gets (CR LF is added); "200 ..." unless changed. An
    // empty one: the server never speaks.
    void setGreeting(const QByteArray& line);
    // With a user set, AUTHINFO USER of that name gets 381 and the right PASS 281; a wrong
    // name or password gets 481. Without one, AUTHINFO USER gets 281 at once.
    void requireLogon(const QByteArray& user, const QByteArray& password);
    // Commands other than AUTHINFO, MODE and QUIT get 480 until the logon is accepted.
    void setLogonRequiredFirst(bool required);

    void addGroup(const QByteArray& name, qint64 first, qint64 last);
    // One overview line (the fields after the number, joined by tabs) of an article.
    void addOverview(const QByteArray& group, qint64 number, const QByteArray& fields);
    // A whole article as it is (header lines, an empty line, the body, lines ending in CR LF);
    // the server dot-stuffs it on the way out.
    void addArticle(const QByteArray& group, qint64 number, const QByteArray& article);
    // The lines of LIST (without "215" and the final dot); the groups added make them unless
    // set.
    void setListLines(const QList<QByteArray>& lines);
    void setNewGroupsLines(const QList<QByteArray>& lines);

    // How the command is answered: key is the verb ("XOVER") or the whole command line
    // ("ARTICLE 7"), which wins over the verb.
    void setBehaviour(const QByteArray& key, const Behaviour& behaviour);
    // Sends the answers being held.
    void releaseHeld();

    void setMaxCommands(int count);
    void setLifetime(int ms);

    QList<QByteArray> commands() const;
    int connectionCount() const;
    // Connections neither side has closed yet.
    int openConnectionCount() const;
    // Runs the event loop until count commands in all have been logged, or timeoutMs passes.
    bool waitForCommands(int count, int timeoutMs = 5000);

signals:
    void commandReceived(const QByteArray& line);

private:
    class Connection;
    friend class Connection;

    struct Group {
        qint64 first = 0;
        qint64 last = 0;
        QMap<qint64, QByteArray> overview;
        QMap<qint64, QByteArray> articles;
    };

    void onNewConnection();
    bool admit(const QByteArray& line); // logs and counts a command against the limit
    Behaviour behaviourFor(const QByteArray& line);
    QByteArray answerFor(Connection* c, const QByteArray& line, bool* close);

    QTcpServer* server_ = nullptr;
    QTimer* lifetime_ = nullptr;
    QThread* thread_ = nullptr;
    quint16 port_ = 0;
    QByteArray greeting_ = "200 news.site-a.test loopback news server ready";
    QByteArray user_;
    QByteArray password_;
    bool logonFirst_ = false;
    QMap<QByteArray, Group> groups_; // key: lower-case name
    QMap<QByteArray, QByteArray> groupNames_;
    QList<QByteArray> listLines_;
    bool listSet_ = false;
    QList<QByteArray> newGroupsLines_;
    QHash<QByteArray, Behaviour> behaviours_;
    int maxCommands_ = 10000;
    int lifetimeMs_ = 60000;
    int answered_ = 0;
    int connections_ = 0;
    int handshakes_ = 0;
    mutable QMutex logMutex_;
    QList<QByteArray> log_;
    QList<QPointer<Connection>> open_;
};
