/*
 * Runs whole requests of a CIHTTP control against a LoopbackHttpServer and checks the events
 * raised, the requests sent and the files left on disk. Before each test, init starts a fresh
 * server, makes it the application-wide proxy and creates a temporary folder; cleanup undoes this.
 * A Recorder attached to the control logs its signals, sends the request as soon as the connect
 * event comes, and waits in fetch for an event that ends the response. The tests then compare the
 * log with the expected order of kinds, header and body. A function ending in _data supplies the
 * rows for the test of the same name.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/resource.h>

#include "CIHTTP.h"
#include "LoopbackHttpServer.h"
#include "Wait.h"
#include "WinsockErrors.h"

// Lets a Reply travel in a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)

namespace {

// Everything a control raised, in order.
struct Event {
    QString kind; // connect, header, body, file, lists, closed, socketclosed, wsa
    QByteArray bytes;
    // The length the control reported for a header or body packet, the error code for wsa, and 0
    // for the other kinds.
    int count = 0;
};

// Turns the control's signals into a list of events that a test can compare as text. The connected
// functions use the recorder itself but are tied to the control's lifetime, so the recorder must
// stay alive for as long as the control can still raise anything.
class Recorder {
public:
    explicit Recorder(CIHTTP* control) : control_(control) {
        QObject::connect(control, &CIHTTP::HTTPServerConnection, control, [this] {
            add("connect");
            // A new connection makes the next packet a header again. This is reset before
            // SendRequest, so the answer cannot be taken for more of an earlier body.
            sawHeader_ = false;
            if (sendOnConnect)
                control_->SendRequest(); // as the engines do, from inside the event
        });
        QObject::connect(control, &CIHTTP::PacketReceived, control,
                         [this](const QString& packet, int count) {
                             // The signal does not say what a packet is: the first one after a
                             // reset counts as the header and later ones as body. A packet carries
                             // one character per byte, so toLatin1 gives the bytes back.
                             add(sawHeader_ ? "body" : "header", packet.toLatin1(), count);
                             // Set before onPacket is called, because a handler may call
                             // expectHeader; setting it afterwards would undo that and log the
                             // next header as body.
                             sawHeader_ = true;
                             // The handler gets a reference into events. It must read what it
                             // needs before it does anything that can append another event, such
                             // as processing events, since the list may then move its items.
                             if (onPacket)
                                 onPacket(events.last());
                         });
        QObject::connect(control, &CIHTTP::FileClosed, control, [this] { add("file"); });
        QObject::connect(control, &CIHTTP::ListBoxesPopulated, control, [this] { add("lists"); });
        QObject::connect(control, &CIHTTP::HTTPServerConnectionClosed, control, [this] {
            add("closed");
            sawHeader_ = false;
        });
        QObject::connect(control, &CIHTTP::SocketClosed, control, [this] {
            add("socketclosed");
            sawHeader_ = false;
        });
        QObject::connect(control, &CIHTTP::WSAError, control,
                         [this](int code) { add("wsa", {}, code); });
    }

    // Connects and waits until the response has ended (or failed), at most timeoutMs.
    bool fetch(int timeoutMs = 5000) {
        // Only events after this point count, so the end of an earlier fetch does not satisfy the
        // wait at once.
        const qsizetype before = events.size();
        control_->Connect();
        // True means that the response ended, not that it succeeded: a wsa event ends the wait
        // too. Tests that care look at the kinds afterwards.
        return Wait::Until([&] { return endedSince(before); }, timeoutMs) == Wait::Outcome::Done;
    }
    bool endedSince(qsizetype from) const {
        for (qsizetype i = from; i < events.size(); ++i) {
            const QString& k = events[i].kind;
            if (k == u"closed" || k == u"socketclosed" || k == u"wsa")
                return true;
        }
        return false;
    }
    // The kinds in order, runs of body packets shown once.
    QString kinds(qsizetype from = 0) const {
        // The number of body packets depends on how the bytes happen to arrive, so neighbouring
        // ones are folded: connect, header, body, body, closed reads "connect header body closed".
        // Bodies separated by another event stay separate.
        QStringList out;
        for (qsizetype i = from; i < events.size(); ++i) {
            if (events[i].kind == u"body" && !out.isEmpty() && out.last() == u"body")
                continue;
            out.append(events[i].kind);
        }
        return out.join(u' ');
    }
    // Gives the first header in the log, so after several fetches without clear it is still the
    // oldest one. When no header was logged the result is empty.
    QByteArray header() const {
        for (const Event& e : events) {
            if (e.kind == u"header")
                return e.bytes;
        }
        return {};
    }
    // Joins the body packets from the given position on. A test that fetches repeatedly passes the
    // log size taken before the fetch, or it would get earlier bodies as well.
    QByteArray body(qsizetype from = 0) const {
        QByteArray all;
        for (qsizetype i = from; i < events.size(); ++i) {
            if (events[i].kind == u"body")
                all += events[i].bytes;
        }
        return all;
    }
    // Also makes the next packet a header, which matters when a request goes out on an open
    // connection and no connect event resets that. sendOnConnect and onPacket stay as they were
    // set.
    void clear() {
        events.clear();
        sawHeader_ = false;
    }
    // The next packet starts a response (a request sent without a new connection).
    void expectHeader() { sawHeader_ = false; }

    QList<Event> events;
    // False leaves a connection standing without a request, so a test can abort it or send later.
    bool sendOnConnect = true;
    std::function<void(const Event&)> onPacket;

private:
    void add(const char* kind, const QByteArray& bytes = {}, int count = 0) {
        events.append({QString::fromLatin1(kind), bytes, count});
    }
    CIHTTP* control_;
    bool sawHeader_ = false;
};

// The marker keeps a file that cannot be opened apart from an empty one, which reads as no bytes;
// several tests expect exactly an empty file.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// A failing QVERIFY marks the test as failed but returns only from this helper, so the calling
// test goes on to its next line.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The HTTP client control against the loopback server, which the tests use as the proxy so
// that named hosts such as www.site-a.test reach it.
class tst_CIHTTP : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstPacket_data();
    void firstPacket();
    void localFileEnds_data();
    void localFileEnds();
    void onlySuccessReplaces_data();
    void onlySuccessReplaces();
    void localFileKeepsPermissions_data();
    void localFileKeepsPermissions();
    void parsedPageReplacesTheLists();
    void requestShape_data();
    void requestShape();
    void headerLines_data();
    void headerLines();
    void headerLinesGoWithAnAbortedRequest();
    void credentialsGoToTheSameHostOnly_data();
    void credentialsGoToTheSameHostOnly();
    void cookiesAreNotKept();
    void abandonedTransferRaisesNothingMore_data();
    void abandonedTransferRaisesNothingMore();
    void noEventInsideItsOwnHandler();
    void deletedInsideItsOwnEvent();
    void transportFailures_data();
    void transportFailures();
    void keptConnectionCarriesTheNextRequests();
    void closedKeptConnectionIsNotTakenForOpen();
    void keptConnectionClosedWhileIdleCostsNothing();
    void lowSpeedLimitGivesUpATrickle();
    void heldEventsFollowInOrder();
    void bodyLimitHoldsToTheByte_data();
    void bodyLimitHoldsToTheByte();
    void nothingIsReadWhileAHandlerIsBusy();
    void workFolderHoldsTheTemporaryFile();
    void pageBodyIsHandedOverOnce();

private:
    LoopbackHttpServer* server_ = nullptr;
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls this before every data row as well, so request counts start at 0 and neither
// routes nor files carry over from one row to the next.
void tst_CIHTTP::init() {
    server_ = new LoopbackHttpServer;
    QVERIFY(server_->start());
    QNetworkProxy::setApplicationProxy(server_->proxy());
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void tst_CIHTTP::cleanup() {
    // The proxy setting is process-wide, so it is taken back before the server it points to is
    // deleted.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    delete server_;
    server_ = nullptr;
    // Deletes the folder with whatever the test left in it.
    dir_.reset();
}

// The expected header is not a copy of what the server sent. The control writes the status line as
// HTTP/1.1, puts Location and then Content-Length first, and lets the other fields follow in the
// order received. In the first row Content-Length arrives last and is expected first, ahead of
// Server and Content-Type.
void tst_CIHTTP::firstPacket_data() {
    using Reply = LoopbackHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200 with length")
        << Reply::Raw("HTTP/1.1 200 OK\r\nServer: loop\r\nContent-Type: text/html\r\n"
                      "Content-Length: 5\r\n\r\nhello",
                      true)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: loop\r\n"
                      "Content-Type: text/html\r\n\r\n")
        << QByteArray("hello");
    // The answer comes as HTTP/1.0 and is reported as HTTP/1.1. Without a length the end of the
    // connection ends the body, and no Content-Length is made up for it.
    QTest::newRow("200 without length, HTTP/1.0")
        << Reply::Raw("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the close")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n")
        << QByteArray("until the close");
    QTest::newRow("301 without Location")
        << Reply::Raw("HTTP/1.1 301 Moved Permanently\r\nContent-Length: 4\r\n\r\nmove", true)
        << QByteArray("HTTP/1.1 301 Moved Permanently\r\nContent-Length: 4\r\n\r\n")
        << QByteArray("move");
    // The names arrive in lower case and are reported as Location and Content-Length. The relative
    // address itself is handed on as received, not completed with the host.
    QTest::newRow("302 relative, lower-case names")
        << Reply::Raw("HTTP/1.1 302 Found\r\ncontent-length: 0\r\nDate: today\r\n"
                      "location: /new/place.html\r\n\r\n",
                      true)
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /new/place.html\r\nContent-Length: 0\r\n"
                      "Date: today\r\n\r\n")
        << QByteArray();
    QTest::newRow("302 absolute")
        << Reply::Redirect(302, "http://www.site-b.test/x.html")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://www.site-b.test/x.html\r\n"
                      "Content-Length: 0\r\nContent-Type: text/html\r\n\r\n")
        << QByteArray();
    QTest::newRow("304")
        << Reply::Raw("HTTP/1.1 304 Not Modified\r\nDate: Sun, 01 Jan 2023 00:00:00 GMT\r\n\r\n",
                      true)
        << QByteArray("HTTP/1.1 304 Not Modified\r\nDate: Sun, 01 Jan 2023 00:00:00 GMT\r\n\r\n")
        << QByteArray();
    QTest::newRow("404 with a page")
        << Reply::Raw("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                      "Content-Length: 9\r\n\r\nnot found",
                      true)
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nContent-Type: text/html\r\n"
                      "\r\n")
        << QByteArray("not found");
    // The chunk framing is taken off: chunks of 5 and 6 bytes become the 11 bytes "hello world".
    // The Transfer-Encoding field stays in the header, and no length is added.
    QTest::newRow("chunked") << Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
                                           true)
                             << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                             << QByteArray("hello world");
    QTest::newRow("chunked in small pieces")
        << Reply::Html("hello chunked world").chunked(4)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n")
        << QByteArray("hello chunked world");
    QTest::newRow("no length, the close ends the body")
        << Reply::Html("no length").withoutLength()
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n")
        << QByteArray("no length");
    // Both fields must survive as separate lines, in order; they are not joined into one.
    QTest::newRow("repeated Set-Cookie")
        << Reply::Raw("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
                      "Content-Length: 2\r\n\r\nok",
                      true)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: a=1\r\n"
                      "Set-Cookie: b=2\r\n\r\n")
        << QByteArray("ok");
    QByteArray binary;
    // Since 7 and 256 have no common factor, the pattern runs through all 256 byte values, NUL and
    // the upper half included. A length of 100000 does not fit in 16 bits: a counter of that size
    // would show 34464.
    for (int i = 0; i < 100000; ++i)
        binary += static_cast<char>((i * 7) & 0xFF);
    QTest::newRow("binary body past 16 bits")
        << Reply::Data(binary)
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n")
        << binary;
}

void tst_CIHTTP::firstPacket() {
    QFETCH(LoopbackHttpServer::Reply, reply);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    server_->route("www.site-a.test", "/doc", reply);

    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/doc");
    QVERIFY(log.fetch());

    QCOMPARE(log.kinds().section(u' ', 0, 1), QStringLiteral("connect header"));
    QCOMPARE(log.header(), header);
    // The log starts with connect, so position 1 is the header. The reported count has to equal
    // its length in bytes, blank line included.
    QCOMPARE(log.events[1].count, header.size());
    QCOMPARE(control.HeaderText(), QString::fromLatin1(header));
    // Characters 10 to 12 of the first packet are the status code.
    QCOMPARE(log.header().mid(9, 3), header.mid(9, 3));
    QCOMPARE(log.body(), body);
    // The same holds for each body packet: the count and the bytes handed over must agree, also
    // when the body holds NULs.
    for (const Event& e : log.events) {
        if (e.kind == u"body")
            QCOMPARE(e.count, e.bytes.size());
    }
    // With neither a local file nor parsing asked for, the file and lists events must stay out and
    // closed comes last.
    QVERIFY(log.kinds().endsWith(u"closed"));
    QVERIFY(!log.kinds().contains(u"file"));
    QVERIFY(!log.kinds().contains(u"lists"));
}

// The kinds column fixes the whole order of events: file comes after the last body packet, lists
// after file, and closed at the end. A response without body bytes, such as an empty 200 or a 304,
// raises no body event but still raises file.
void tst_CIHTTP::localFileEnds_data() {
    using Reply = LoopbackHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("conditional");
    QTest::addColumn<bool>("parse");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QByteArray>("file");

    const QByteArray page("<html><a href=\"x.html\">x</a></html>");
    QTest::newRow("200 replaces the file")
        << Reply::Html(page) << false << false << QStringLiteral("connect header body file closed")
        << page;
    QTest::newRow("404 page is written too")
        << Reply::Html("gone", 404) << false << false
        << QStringLiteral("connect header body file closed") << QByteArray("gone");
    // Error statuses are answers all the same.
    QTest::newRow("400 page is written too")
        << Reply::Html("bad request", 400) << false << false
        << QStringLiteral("connect header body file closed") << QByteArray("bad request");
    QTest::newRow("418 page, parsed")
        << Reply::Html("<a href=\"tea.html\">tea</a>", 418) << false << true
        << QStringLiteral("connect header body file lists closed")
        << QByteArray("<a href=\"tea.html\">tea</a>");
    // The control has no user name here, so the server answers with its own 401 page instead of
    // the routed one, and that page is what lands in the file.
    QTest::newRow("401 without credentials")
        << Reply::Html(page).requireBasic("user", "secret") << false << false
        << QStringLiteral("connect header body file closed")
        << QByteArray("<html><body>Unauthorized</body></html>");
    QTest::newRow("407 from the proxy")
        << Reply::Html("proxy login", 407).withHeader("Proxy-Authenticate", "Basic realm=\"p\"")
        << false << false << QStringLiteral("connect header body file closed")
        << QByteArray("proxy login");
    // In this default mode an empty answer replaces the file too. onlySuccessReplaces checks the
    // other mode, where the earlier copy stays.
    QTest::newRow("empty 200 empties the file")
        << Reply::Html("") << false << false << QStringLiteral("connect header file closed")
        << QByteArray();
    // This reply turns into a 304 only when the request carries a condition, which the conditional
    // column makes the test add.
    QTest::newRow("304 keeps the file, still closes it")
        << Reply::Html(page).notModifiedIfConditional() << true << false
        << QStringLiteral("connect header file closed") << QByteArray("earlier copy");
    QTest::newRow("304 with parsing")
        << Reply::Html(page).notModifiedIfConditional() << true << true
        << QStringLiteral("connect header file lists closed") << QByteArray("earlier copy");
    QTest::newRow("parsed page: file first, then lists")
        << Reply::Html(page) << false << true
        << QStringLiteral("connect header body file lists closed") << page;
}

void tst_CIHTTP::localFileEnds() {
    QFETCH(LoopbackHttpServer::Reply, reply);
    QFETCH(bool, conditional);
    QFETCH(bool, parse);
    QFETCH(QString, kinds);
    QFETCH(QByteArray, file);
    server_->route("www.site-a.test", "/f.html", reply);
    const QString target = dir_->filePath("Incoming.tmp");
    // Known earlier contents tell the three outcomes apart: replaced, emptied or left alone.
    WriteFile(target, "earlier copy");

    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/f.html");
    control.setLocalFile(target);
    control.setParseLinks(parse);
    // Has to be set before fetch, since the extra lines go out with the next request.
    if (conditional)
        QVERIFY(control.setHeaderText("If-Modified-Since: Sun, 01 Jan 2023 10:00:00 GMT\r\n"));
    QVERIFY(log.fetch());

    QCOMPARE(log.kinds(), kinds);
    QCOMPARE(ReadFile(target), file);
    // Nothing but the target may remain, so a temporary file left beside it fails the test.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"Incoming.tmp"});
    // The reply of the 401 row still carries the status of the page it guards, so the expected 401
    // is worked out from the presence of a required user.
    const int status = !reply.basicUser.isEmpty() ? 401 : reply.status;
    QCOMPARE(control.HeaderText().mid(9, 3),
             conditional ? QStringLiteral("304") : QString::number(status));
    // A 304 brings no page to parse, so the links are compared only for full answers. No list was
    // set by the test; AnchorList then gives the control's own.
    if (parse && !conditional)
        QCOMPARE(*control.AnchorList(), QStringList{status == 418 ? QStringLiteral("tea.html")
                                                                  : QStringLiteral("x.html")});
}

// A length of -1 says that the file was not replaced; otherwise it is the size of the new file, 11
// for "fresh bytes" and 19 for "fresh chunked bytes".
void tst_CIHTTP::onlySuccessReplaces_data() {
    using Reply = LoopbackHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("length");

    QTest::newRow("200 replaces") << Reply::Data("fresh bytes") << QByteArray("fresh bytes")
                                  << qint64(11);
    QTest::newRow("200 in chunks") << Reply::Data("fresh chunked bytes").chunked(3)
                                   << QByteArray("fresh chunked bytes") << qint64(19);
    // A success without any bytes counts as nothing to store here, unlike in the default mode.
    QTest::newRow("empty 200 leaves it")
        << Reply::Data("") << QByteArray("earlier copy") << qint64(-1);
    QTest::newRow("404 page leaves it")
        << Reply::Html("gone", 404) << QByteArray("earlier copy") << qint64(-1);
    QTest::newRow("302 leaves it")
        << Reply::Redirect(302, "/x.gif", "moved") << QByteArray("earlier copy") << qint64(-1);
    QTest::newRow("500 leaves it")
        << Reply::Html("broken", 500) << QByteArray("earlier copy") << qint64(-1);
}

// A run's target file is written in place by the control: only a whole 2xx body may replace
// what the earlier run stored, and the control says how long the new file is.
void tst_CIHTTP::onlySuccessReplaces() {
    QFETCH(LoopbackHttpServer::Reply, reply);
    QFETCH(QByteArray, file);
    QFETCH(qint64, length);
    server_->route("www.site-a.test", "/img/p.gif", reply);
    const QString target = dir_->filePath("p.gif");
    WriteFile(target, "earlier copy");

    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/img/p.gif");
    control.setLocalFile(target);
    control.setReplaceOnSuccessOnly(true);
    QVERIFY(log.fetch());

    // The file event comes even when the earlier copy was kept, so it is no sign of a replacement;
    // LocalFileLength is what tells the two apart.
    QVERIFY(log.kinds().endsWith(u"file closed"));
    QCOMPARE(ReadFile(target), file);
    QCOMPARE(control.LocalFileLength(), length);
    // Hidden files are listed too, so a temporary file with a leading dot would show up.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.gif"});
}

void tst_CIHTTP::localFileKeepsPermissions_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file: as any file made here") << false;
    QTest::newRow("replaced file: its own permissions") << true;
}

// The body is written to a temporary file first: the file put in place must not come out
// with that file's permissions.
void tst_CIHTTP::localFileKeepsPermissions() {
    QFETCH(bool, existing);
    server_->route("www.site-a.test", "/p.gif", LoopbackHttpServer::Reply::Data("GIF89a"));
    const QString target = dir_->filePath("p.tmp");
    QFileDevice::Permissions expected;
    if (existing) {
        WriteFile(target, "earlier copy");
        // Qt reports the owner's rights and those of the current user as separate flags, so both
        // sets are needed for the comparison below to match. In Unix terms this is mode 0640.
        expected = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                   QFileDevice::WriteUser | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(target, expected));
    } else {
        // The rights of a new file depend on the umask of the process, so they are read off a file
        // made here instead of being written down as a fixed value.
        const QString reference = dir_->filePath("reference");
        WriteFile(reference, "x");
        expected = QFileInfo(reference).permissions();
    }

    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/p.gif");
    control.setLocalFile(target);
    QVERIFY(log.fetch());

    QCOMPARE(log.kinds(), QStringLiteral("connect header body file closed"));
    QCOMPARE(ReadFile(target), QByteArray("GIF89a"));
    QCOMPARE(QFileInfo(target).permissions(), expected);
    // The pattern leaves out the reference file but still catches a temporary file whose name is
    // built around the target's.
    QCOMPARE(QDir(dir_->path()).entryList({"*p.tmp*"}, QDir::Files | QDir::Hidden),
             QStringList{"p.tmp"});
}

void tst_CIHTTP::parsedPageReplacesTheLists() {
    using Reply = LoopbackHttpServer::Reply;
    // The page mixes what the parser has to cope with: entities and outer blanks in the title, a
    // tag in capitals and an attribute value without quotes.
    server_->route("www.site-a.test", "/page.html",
                   Reply::Html("<html><head><title> Caf&eacute; &amp; bar </title></head>"
                               "<body><a href=\"one.html\">One</a> and <IMG SRC=pic.gif>"
                               "</body></html>"));
    server_->route("www.site-a.test", "/pic.gif", Reply::Data("GIF89a", "image/gif"));

    // The lists belong to the test and start with an entry that must be gone afterwards: parsing
    // replaces their contents rather than adding to them.
    QStringList anchors{"stale"}, images{"stale"}, tags{"stale"};
    CIHTTP control;
    Recorder log(&control);
    control.setAnchorList(&anchors);
    control.setImageList(&images);
    control.setTagList(&tags);
    control.setHost("www.site-a.test");
    control.setDocument("/page.html");
    control.setParseLinks(true);
    QVERIFY(log.fetch());

    QCOMPARE(log.kinds(), QStringLiteral("connect header body lists closed"));
    QCOMPARE(anchors, QStringList{"one.html"});
    QCOMPARE(images, QStringList{"pic.gif"});
    // Tags are kept as written in the page, capitals and missing quotes included.
    QCOMPARE(tags.first(), QStringLiteral("<html>"));
    QVERIFY(tags.contains(QStringLiteral("<IMG SRC=pic.gif>")));
    // Entities are decoded and the outer blanks dropped. The page text likewise loses its trailing
    // blank and does not include the title.
    QCOMPARE(control.Title(), QStringLiteral("Caf\u00e9 & bar"));
    QCOMPARE(control.Text(), QStringLiteral("One and"));
    // The header cut off by its length leaves the page.
    const QByteArray all = log.header() + log.body();
    // Callers can join the packets and cut the header off by the length of HeaderText, which works
    // only if that text has exactly as many characters as the first packet.
    QVERIFY(all.mid(control.HeaderText().size()).startsWith("<html>"));

    // An image fetched without parsing leaves lists, title and text as the page set them.
    log.clear();
    control.setParseLinks(false);
    control.setDocument("/pic.gif");
    QVERIFY(log.fetch());
    QCOMPARE(log.kinds(), QStringLiteral("connect header body closed"));
    QCOMPARE(anchors, QStringList{"one.html"});
    QCOMPARE(control.Title(), QStringLiteral("Caf\u00e9 & bar"));
    QCOMPARE(control.Text(), QStringLiteral("One and"));
}

void tst_CIHTTP::requestShape_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("loggedHost");
    QTest::addColumn<QByteArray>("loggedPath");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("site path") << "www.site-a.test"
                               << "/dir/a.html"
                               << "www.site-a.test" << QByteArray("/dir/a.html")
                               << "http://www.site-a.test/dir/a.html";
    QTest::newRow("host and path")
        << "www.site-a.test"
        << "www.site-b.test/robots.txt"
        << "www.site-b.test" << QByteArray("/robots.txt") << "http://www.site-b.test/robots.txt";
    // The request line needs a path, so "/" goes out, while the address read back stays without
    // the slash.
    QTest::newRow("host alone") << "www.site-a.test"
                                << "www.site-a.test"
                                << "www.site-a.test" << QByteArray("/") << "http://www.site-a.test";
    QTest::newRow("full address with a query")
        << "www.site-a.test"
        << "http://www.site-a.test/search?q=a+b&n=1"
        << "www.site-a.test" << QByteArray("/search?q=a+b&n=1")
        << "http://www.site-a.test/search?q=a+b&n=1";
    QTest::newRow("host given with http://")
        << "http://www.site-a.test"
        << "/x.html"
        << "www.site-a.test" << QByteArray("/x.html") << "http://www.site-a.test/x.html";
}

void tst_CIHTTP::requestShape() {
    QFETCH(QString, host);
    QFETCH(QString, document);
    QFETCH(QString, loggedHost);
    QFETCH(QByteArray, loggedPath);
    QFETCH(QString, readBack);
    // Every answer is a redirect, which the control must not follow.
    server_->setFallback(LoopbackHttpServer::Reply::Redirect(302, "/elsewhere.html"));

    CIHTTP control;
    Recorder log(&control);
    control.setHost(host);
    control.setDocument(document);
    QCOMPARE(control.Document(), readBack);
    QVERIFY(log.fetch());
    // Gives a followed redirect time to reach the server, so the count of 1 below really shows
    // that none was sent.
    Wait::Pause(100);

    QCOMPARE(server_->requestCount(), 1);
    const LoopbackHttpServer::Request request = server_->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.host, loggedHost);
    QCOMPARE(request.path, loggedPath);
    // Asking for identity tells the server not to compress the body.
    QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(log.header().mid(9, 3), QByteArray("302"));
}

// A text is accepted only as well-formed "Name: value" lines ending in CR LF. The refused rows
// hold a control character inside a line, no field name, or a blank in the name.
void tst_CIHTTP::headerLines_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("two lines")
        << QStringLiteral("If-Modified-Since: Sun, 01 Jan 2023 10:00:00 GMT\r\nX-Extra: 1\r\n")
        << true;
    // Passed on as it is, the lone CR could be read as a line end and start a field of its own.
    QTest::newRow("CR inside a line") << QStringLiteral("X-A: 1\rInjected: 2\r\n") << false;
    QTest::newRow("LF inside a line") << QStringLiteral("X-A: 1\nInjected: 2\r\n") << false;
    QTest::newRow("NUL inside a value")
        << (QStringLiteral("X-A: 1") + QChar(0) + QStringLiteral("Injected: 2\r\n")) << false;
    QTest::newRow("no field name") << QStringLiteral("just text\r\n") << false;
    QTest::newRow("blank in the name") << QStringLiteral("Bad Name: 1\r\n") << false;
}

void tst_CIHTTP::headerLines() {
    QFETCH(QString, lines);
    QFETCH(bool, accepted);
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/h.html");
    // Lines that are already waiting show what the next call does to them: an accepted text
    // replaces them, a refused one leaves them in force.
    QVERIFY(control.setHeaderText("X-Earlier: kept\r\n"));
    QCOMPARE(control.setHeaderText(lines), accepted);
    QVERIFY(log.fetch());

    // value(0) gives an empty request when none arrived, where first() would not be allowed on an
    // empty list.
    const LoopbackHttpServer::Request first = server_->requests().value(0);
    QVERIFY(!first.hasHeader("Injected"));
    if (accepted) {
        QCOMPARE(first.header("If-Modified-Since"), QByteArray("Sun, 01 Jan 2023 10:00:00 GMT"));
        QCOMPARE(first.header("X-Extra"), QByteArray("1"));
        QVERIFY(!first.hasHeader("X-Earlier"));
    } else {
        // A refused text is dropped as a whole; its well-formed beginning, X-A, must not be sent
        // either.
        QVERIFY(!first.hasHeader("X-A"));
        QCOMPARE(first.header("X-Earlier"), QByteArray("kept"));
    }

    // The lines went with that request only.
    QVERIFY(log.fetch());
    const LoopbackHttpServer::Request second = server_->requests().value(1);
    QCOMPARE(second.path, QByteArray("/h.html"));
    QVERIFY(!second.hasHeader("If-Modified-Since"));
    QVERIFY(!second.hasHeader("X-Extra"));
    QVERIFY(!second.hasHeader("X-Earlier"));
}

// An aborted request takes its extra lines with it: a file's conditional line must not reach
// the page requested after a watchdog gave the file up.
void tst_CIHTTP::headerLinesGoWithAnAbortedRequest() {
    server_->setFallback(LoopbackHttpServer::Reply::Silence());
    server_->route("www.site-a.test", "/page.html", LoopbackHttpServer::Reply::Html("page"));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/file.gif");
    QVERIFY(control.setHeaderText("If-Modified-Since: Sun, 01 Jan 2023 10:00:00 GMT\r\n"));
    log.sendOnConnect = false; // the connection is made, the request never goes out
    control.Connect();
    // The log has to read exactly "connect", which shows that the connection stands and nothing
    // more has happened when Abort is called.
    QVERIFY(Wait::Until([&] { return log.kinds() == u"connect"; }, 5000) == Wait::Outcome::Done);
    control.Abort();

    log.sendOnConnect = true;
    control.setDocument("/page.html");
    QVERIFY(log.fetch());
    // The aborted request never left, so the server has seen only the page request.
    QCOMPARE(server_->requestCount(), 1);
    QCOMPARE(server_->requests().first().path, QByteArray("/page.html"));
    QVERIFY(!server_->requests().first().hasHeader("If-Modified-Since"));
}

// The credentials go out only when the document's host and port match those of setHost, with
// letter case ignored. A document naming port 8080 does not match a host set without a port, and
// with no host set nothing can match.
void tst_CIHTTP::credentialsGoToTheSameHostOnly_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("sent");

    const QString site("www.site-a.test");
    QTest::newRow("site path") << site << "/private.html" << true;
    QTest::newRow("host and path") << site << "www.site-a.test/private.html" << true;
    QTest::newRow("full address, other letter case")
        << site << "http://WWW.Site-A.test/private.html" << true;
    QTest::newRow("image on another host") << site << "www.site-b.test/img.gif" << false;
    QTest::newRow("full address of another host") << site << "http://elsewhere.test/" << false;
    QTest::newRow("same host, other port") << site << "www.site-a.test:8080/private.html" << false;
    QTest::newRow("no host set") << QString() << "http://www.site-a.test/private.html" << false;
}

void tst_CIHTTP::credentialsGoToTheSameHostOnly() {
    QFETCH(QString, host);
    QFETCH(QString, document);
    QFETCH(bool, sent);
    // The password contains a colon on purpose. In Basic authentication the first colon ends the
    // user name, so "user:pa:ss" must still mean the password "pa:ss".
    server_->route("www.site-a.test", "/private.html",
                   LoopbackHttpServer::Reply::Html("members").requireBasic("user", "pa:ss"));

    CIHTTP control;
    Recorder log(&control);
    control.setHost(host);
    control.setUserName("user");
    control.setPassword("pa:ss");
    control.setDocument(document);
    QVERIFY(log.fetch());

    const LoopbackHttpServer::Request request = server_->requests().value(0);
    if (sent) {
        QCOMPARE(request.header("Authorization"), "Basic " + QByteArray("user:pa:ss").toBase64());
        QCOMPARE(log.header().mid(9, 3), QByteArray("200"));
        QCOMPARE(log.body(), QByteArray("members"));
    } else {
        // Only the missing field is checked here, not the answer, because the hosts and paths of
        // these rows are partly not routed.
        QVERIFY(!request.hasHeader("Authorization"));
    }
}

// One control fetches twice and a second one once. That covers a cookie kept inside a control as
// well as one shared between controls: none of the 3 requests may carry it.
void tst_CIHTTP::cookiesAreNotKept() {
    server_->route("www.site-a.test", "/c.html",
                   LoopbackHttpServer::Reply::Html("c").withHeader("Set-Cookie", "run=1; Path=/"));
    {
        CIHTTP first;
        Recorder log(&first);
        first.setHost("www.site-a.test");
        first.setDocument("/c.html");
        QVERIFY(log.fetch());
        // The field is reported, but the control does not hand it back.
        QVERIFY(log.header().contains("Set-Cookie: run=1; Path=/\r\n"));
        QVERIFY(log.fetch());
    }
    CIHTTP second;
    Recorder log(&second);
    second.setHost("www.site-a.test");
    second.setDocument("/c.html");
    QVERIFY(log.fetch());
    QCOMPARE(server_->requestCount(), 3);
    for (const LoopbackHttpServer::Request& request : server_->requests())
        QVERIFY(!request.hasHeader("Cookie"));
}

void tst_CIHTTP::abandonedTransferRaisesNothingMore_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Connect inside the packet event") << "connect";
    QTest::newRow("SendRequest inside the packet event") << "send";
    QTest::newRow("Abort inside the packet event") << "abort";
    QTest::newRow("Connect inside the header event") << "connect-at-header";
}

// Gives up a transfer from inside its own packet handler, in one of four ways. From then on no
// event and no byte of the old transfer may appear, its file must not come into being, and the new
// request must run to its end.
void tst_CIHTTP::abandonedTransferRaisesNothingMore() {
    using Reply = LoopbackHttpServer::Reply;
    QFETCH(QString, action);
    // The old body consists of A and is sent slowly, so it is still arriving when the handler
    // acts. The new body consists of B, so a mix-up shows at once.
    server_->route("www.site-a.test", "/old.bin", Reply::Data(QByteArray(4000, 'A')).slow(200, 15));
    server_->route("www.site-a.test", "/new.html", Reply::Html(QByteArray(10, 'B')));
    const QString oldFile = dir_->filePath("old.tmp");
    const QString newFile = dir_->filePath("new.tmp");
    QFile::remove(oldFile);
    QFile::remove(newFile);

    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/old.bin");
    control.setLocalFile(oldFile);
    control.setParseLinks(true);
    // Stays -1 until the handler has acted and then holds the log size of that moment, so
    // kinds(mark) and body(mark) show only what came later.
    qsizetype mark = -1;
    log.onPacket = [&](const Event& e) {
        // Acts once: on the header packet, which starts with HTTP, for the last row and on the
        // first body packet for the others.
        if (mark >= 0 || !e.bytes.startsWith(action == u"connect-at-header" ? "HTTP" : "A"))
            return;
        mark = log.events.size();
        // The next request is set up while the old one is still in flight, as the engines do.
        control.setDocument("/new.html");
        control.setLocalFile(newFile);
        if (action == u"abort")
            control.Abort();
        else if (action == u"send") {
            control.SendRequest();
            // SendRequest raises no connect event, so nothing else tells the recorder that the
            // next packet is a header.
            log.expectHeader();
        } else
            control.Connect();
    };
    control.Connect();
    QVERIFY(Wait::Until([&] { return mark >= 0; }, 5000) == Wait::Outcome::Done);
    // Abort raises no ending event, so waiting for one would only run into the timeout.
    if (action != u"abort")
        QVERIFY(Wait::Until([&] { return log.endedSince(mark); }, 5000) == Wait::Outcome::Done);
    Wait::Pause(400); // the old body would have gone on arriving meanwhile

    // After Abort the log must stay empty, without even closed. After SendRequest the connect
    // event is missing, because the request uses the connection that is there. The lists event
    // comes since parsing was switched on at the start.
    const QString expected = action == u"abort" ? QString()
                             : action == u"send"
                                 ? QStringLiteral("header body file lists closed")
                                 : QStringLiteral("connect header body file lists closed");
    QCOMPARE(log.kinds(mark), expected);
    QVERIFY(!log.body(mark).contains('A'));
    QVERIFY(!QFile::exists(oldFile));
    if (action != u"abort")
        QCOMPARE(ReadFile(newFile), QByteArray(10, 'B'));
    // Looks for temporary files of either transfer as well, not just for the two targets.
    QCOMPARE(QDir(dir_->path()).entryList({"*.tmp*"}, QDir::Files),
             action == u"abort" ? QStringList() : QStringList{"new.tmp"});
}

// Checks that the control does not raise an event while a handler of an earlier one is still
// running, even when that handler processes events. The depth goes up on entry and down on
// leaving, so a nested call would make deepest 2.
void tst_CIHTTP::noEventInsideItsOwnHandler() {
    server_->route("www.site-a.test", "/s.html",
                   LoopbackHttpServer::Reply::Html(QByteArray(1000, 'x')).slow(100, 5));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/s.html");
    control.setParseLinks(true);
    int depth = 0;
    int deepest = 0;
    auto enter = [&] {
        deepest = qMax(deepest, ++depth);
        Wait::Pause(20); // the handler processes events, as the engines' handlers do
        --depth;
    };
    connect(&control, &CIHTTP::PacketReceived, &control, enter);
    connect(&control, &CIHTTP::ListBoxesPopulated, &control, enter);
    // Each packet costs at least the 20 ms of the handler's pause, so the wait is longer than
    // usual.
    QVERIFY(log.fetch(10000));
    QCOMPARE(deepest, 1);
    QCOMPARE(log.kinds(), QStringLiteral("connect header body lists closed"));
    QCOMPARE(log.body(), QByteArray(1000, 'x'));
}

// Deletes the control in the middle of its own signal, with more of the body still to come. It
// works without a Recorder, which keeps a plain pointer to the control; the QPointer here turns
// null and so shows that the deletion took place.
void tst_CIHTTP::deletedInsideItsOwnEvent() {
    server_->route("www.site-a.test", "/d.html",
                   LoopbackHttpServer::Reply::Html(QByteArray(3000, 'd')).slow(500, 10));
    QPointer<CIHTTP> control = new CIHTTP;
    int packets = 0;
    connect(control, &CIHTTP::HTTPServerConnection, control, [&] { control->SendRequest(); });
    connect(control, &CIHTTP::PacketReceived, control, [&] {
        // Counted before the delete, because the handler must not touch the control afterwards.
        ++packets;
        delete control.data();
    });
    control->setHost("www.site-a.test");
    control->setDocument("/d.html");
    control->Connect();
    QVERIFY(Wait::Until([&] { return control.isNull(); }, 5000) == Wait::Outcome::Done);
    Wait::Pause(200);
    QCOMPARE(packets, 1);
}

// A failure before the connection stands raises wsa alone; after it, wsa is followed by
// socketclosed. Neither closed nor file appears in these rows.
void tst_CIHTTP::transportFailures_data() {
    using Reply = LoopbackHttpServer::Reply;
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("kinds");

    QTest::newRow("connection refused") << Reply() << true << QStringLiteral("wsa");
    QTest::newRow("closed without an answer")
        << Reply::CloseConnection() << false << QStringLiteral("connect wsa socketclosed");
    // Only 9 of the 100 announced bytes arrive. They are still delivered as body, but the transfer
    // counts as failed and no file is put in place.
    QTest::newRow("closed in the middle of the body")
        << Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part") << false
        << QStringLiteral("connect header body wsa socketclosed");
    QTest::newRow("silence") << Reply::Silence() << false << QStringLiteral("connect");
}

void tst_CIHTTP::transportFailures() {
    QFETCH(LoopbackHttpServer::Reply, reply);
    QFETCH(bool, refused);
    QFETCH(QString, kinds);
    server_->route("www.site-a.test", "/t.html", reply);

    CIHTTP control;
    Recorder log(&control);
    control.setLocalFile(dir_->filePath("t.tmp"));
    control.setDocument("/t.html");
    if (refused) {
        // A port that was free a moment ago, reached directly.
        LoopbackHttpServer gone;
        QVERIFY(gone.start());
        const quint16 port = gone.port();
        gone.stop();
        // The request has to go straight to the dead port; through the proxy the loopback server
        // would answer in its place.
        control.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        control.setHost(QStringLiteral("127.0.0.1:%1").arg(port));
    } else {
        control.setHost("www.site-a.test");
    }
    // Silence is expected to run into the timeout, so a short one will do; the other rows end by
    // themselves.
    const bool ended = log.fetch(kinds == u"connect" ? 500 : 5000);
    QCOMPARE(ended, kinds != u"connect");
    // fetch can return at wsa already. The pause lets socketclosed follow and would also show an
    // event too many.
    Wait::Pause(100);
    QCOMPARE(log.kinds(), kinds);
    // The codes come without the Winsock base of 10000, so 10061 is reported as 61 and 10054 as
    // 54.
    for (const Event& e : log.events) {
        if (e.kind == u"wsa")
            QCOMPARE(e.count, refused ? 61 : 54); // WSAECONNREFUSED, WSAECONNRESET
    }
    QVERIFY(!QFile::exists(dir_->filePath("t.tmp")));
}

// A run connects once per file: requests one after another go over the connection kept from
// the first, with no connection of their own.
void tst_CIHTTP::keptConnectionCarriesTheNextRequests() {
    server_->route("www.site-a.test", "/r.html", LoopbackHttpServer::Reply::Html("r"));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/r.html");
    QVERIFY(log.fetch());
    // Taken after the first fetch, so the test does not depend on how many connections that one
    // needed, only on there being none afterwards.
    const int connections = server_->connectionCount();
    QVERIFY(connections >= 1);
    for (int i = 0; i < 3; ++i) {
        const qsizetype from = log.events.size();
        QVERIFY(log.fetch());
        // Connect still raises its event on a kept connection, so callers see the same order
        // whether or not a new one was made.
        QCOMPARE(log.kinds(from), QStringLiteral("connect header body closed"));
    }
    QCOMPARE(server_->connectionCount(), connections);
    QCOMPARE(server_->requestCount(), 4);
}

// A kept connection that its peer closed is never taken for an open one: a server that closes
// after each answer still answers every request, and a host that went away is reported by the
// next Connect itself.
void tst_CIHTTP::closedKeptConnectionIsNotTakenForOpen() {
    // A server of its own, reached without the proxy, so the test can stop it and the control
    // notices the closed connection directly.
    LoopbackHttpServer site;
    QVERIFY(site.start());
    site.route(QStringLiteral("127.0.0.1"), "/g.html", LoopbackHttpServer::Reply::Html("g"));
    LoopbackHttpServer::Reply closing = LoopbackHttpServer::Reply::Html("c");
    closing.closeAfter = true;
    site.route(QStringLiteral("127.0.0.1"), "/c.html", closing);
    CIHTTP control;
    Recorder log(&control);
    control.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    control.setHost(QStringLiteral("127.0.0.1:%1").arg(site.port()));
    control.setDocument("/c.html");
    // The second round meets a connection that the server closed after the first answer and must
    // still succeed.
    for (int i = 0; i < 2; ++i) {
        const qsizetype from = log.events.size();
        QVERIFY(log.fetch());
        QCOMPARE(log.kinds(from), QStringLiteral("connect header body closed"));
        QCOMPARE(log.body(from), QByteArray("c"));
    }
    // This answer does not ask for a close, so a kept connection is there when the server stops.
    control.setDocument("/g.html");
    QVERIFY(log.fetch());
    site.stop();

    const qsizetype from = log.events.size();
    QVERIFY(log.fetch());
    Wait::Pause(50);
    // The connect event must be missing: raised on the dead connection, it would announce one that
    // no longer exists.
    QCOMPARE(log.kinds(from), QStringLiteral("wsa"));
    QCOMPARE(log.events.last().count, 61); // WSAECONNREFUSED
}

// A kept connection that the server closes while nothing is asked of it wakes the control
// once at most: the idle wait does not turn into a busy one, and the next request still goes.
void tst_CIHTTP::keptConnectionClosedWhileIdleCostsNothing() {
    LoopbackHttpServer site;
    QVERIFY(site.start());
    site.route(QStringLiteral("127.0.0.1"), "/g.html", LoopbackHttpServer::Reply::Html("g"));
    CIHTTP control;
    Recorder log(&control);
    control.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    control.setHost(QStringLiteral("127.0.0.1:%1").arg(site.port()));
    control.setDocument("/g.html");
    QVERIFY(log.fetch());
    QVERIFY(log.fetch());
    site.stop();

    // Measures processor time, user and system together, of the calling thread only. A thread that
    // sleeps adds next to nothing, while one that spins adds about as much as the clock: 1 s and
    // 250000 microseconds give 1250 ms.
    const auto threadCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const qint64 before = threadCpuMs();
    Wait::Pause(500);
    // A watch left on over a closed socket would spin the whole half second.
    QVERIFY2(threadCpuMs() - before < 200,
             qPrintable(QStringLiteral("%1 ms of processor time while idle")
                            .arg(threadCpuMs() - before)));

    // The new server has another port, so the control has to connect afresh. Its different body, h
    // instead of g, proves which server answered.
    LoopbackHttpServer again;
    QVERIFY(again.start());
    again.route(QStringLiteral("127.0.0.1"), "/g.html", LoopbackHttpServer::Reply::Html("h"));
    control.setHost(QStringLiteral("127.0.0.1:%1").arg(again.port()));
    const qsizetype from = log.events.size();
    QVERIFY(log.fetch());
    QCOMPARE(log.kinds(from), QStringLiteral("connect header body closed"));
    QCOMPARE(log.body(from), QByteArray("h"));
}

// A transfer that goes on too slowly is given up once a low-speed limit is set.
void tst_CIHTTP::lowSpeedLimitGivesUpATrickle() {
    server_->route("www.site-a.test", "/trickle.bin",
                   LoopbackHttpServer::Reply::Data(QByteArray(2000, 't')).slow(1, 400));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/trickle.bin");
    control.setLocalFile(dir_->filePath("trickle.bin"));
    // The limit is given as bytes, then seconds. The server trickles far below it, so the control
    // itself ends the transfer.
    control.setLowSpeedLimit(100, 1);
    QCOMPARE(control.LowSpeedBytes(), 100);
    QCOMPARE(control.LowSpeedSeconds(), 1);
    QVERIFY(log.fetch(10000));
    // Only the end is compared, since how much of the body arrives before the limit strikes does
    // not matter here.
    QVERIFY(log.kinds().endsWith(u"wsa socketclosed"));
    for (const Event& e : log.events) {
        if (e.kind == u"wsa")
            QCOMPARE(e.count, 60); // WSAETIMEDOUT
    }
    QVERIFY(!QFile::exists(dir_->filePath("trickle.bin")));
}

// A caller that sends its next request before it is done with the last one holds the events
// back: none arrives while held, the request goes out on the kept connection without Connect,
// and everything follows in order once released.
void tst_CIHTTP::heldEventsFollowInOrder() {
    server_->route("www.site-a.test", "/one.gif", LoopbackHttpServer::Reply::Data("first"));
    server_->route("www.site-a.test", "/two.gif", LoopbackHttpServer::Reply::Data("second"));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/one.gif");
    QVERIFY(!control.HasOpenConnection());
    QVERIFY(log.fetch());
    QVERIFY(control.HasOpenConnection());

    // Clearing also prepares the recorder for a header without a connect event, as the next
    // request goes out without Connect.
    log.clear();
    control.setHoldEvents(true);
    QVERIFY(control.HoldEvents());
    control.setDocument("/two.gif");
    control.SendRequest();
    // Shows that holding stops the events only: the request itself reaches the server while they
    // are held.
    QVERIFY(server_->waitForRequests(2, 5000));
    Wait::Pause(200); // the answer arrives meanwhile, and waits
    QCOMPARE(log.kinds(), QString());
    control.setHoldEvents(false);
    QVERIFY(Wait::Until([&] { return log.endedSince(0); }, 5000) == Wait::Outcome::Done);
    // No connect in front: the whole answer was held back and follows in its usual order on
    // release.
    QCOMPARE(log.kinds(), QStringLiteral("header body closed"));
    QCOMPARE(log.body(), QByteArray("second"));
    QCOMPARE(server_->requests().value(1).path, QByteArray("/two.gif"));
}

// These bodies are sent without a length, so the control cannot refuse them by the header and has
// to count while reading. The limit itself is still allowed: 1000 bytes are stored, 1001 are not.
void tst_CIHTTP::bodyLimitHoldsToTheByte_data() {
    QTest::addColumn<LoopbackHttpServer::Reply>("reply");
    QTest::addColumn<bool>("stored");
    using Reply = LoopbackHttpServer::Reply;
    QTest::newRow("exactly the limit")
        << Reply::Data(QByteArray(1000, 'a')).withoutLength() << true;
    QTest::newRow("one byte more") << Reply::Data(QByteArray(1001, 'b')).withoutLength() << false;
    QTest::newRow("endless") << Reply::Endless("application/octet-stream", "c") << false;
    QTest::newRow("endless chunks")
        << Reply::Endless("application/octet-stream", "d").chunked() << false;
}

// Past the limit nothing more is taken: the packets end one byte beyond it, the file never
// holds more than the limit and is not put in place, and nothing is left beside it.
void tst_CIHTTP::bodyLimitHoldsToTheByte() {
    QFETCH(LoopbackHttpServer::Reply, reply);
    QFETCH(bool, stored);
    server_->route("www.site-a.test", "/f.bin", reply);
    const QString target = dir_->filePath("f.bin");
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/f.bin");
    control.setLocalFile(target);
    control.setMaxBodyBytes(1000);
    QVERIFY(log.fetch(10000));
    if (stored) {
        QCOMPARE(log.kinds(), QStringLiteral("connect header body file closed"));
        QCOMPARE(ReadFile(target).size(), 1000);
    } else {
        // The byte after the 1000th is what shows that the limit was passed, so it is still
        // delivered, and nothing after it.
        QCOMPARE(log.body().size(), 1001);
        QVERIFY(log.kinds().endsWith(u"wsa socketclosed"));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// While the handler of a packet waits (it processes events meanwhile), the endless body is
// not read on: what arrives after it stays small, and the server's sending stalls.
void tst_CIHTTP::nothingIsReadWhileAHandlerIsBusy() {
    server_->route("www.site-a.test", "/endless.bin",
                   LoopbackHttpServer::Reply::Endless("application/octet-stream", "e"));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/endless.bin");
    control.setLocalFile(dir_->filePath("endless.bin"));
    // High enough that the limit does not end this endless body first; the test stops it with
    // Abort after the fourth packet.
    control.setMaxBodyBytes(64 * 1024 * 1024);
    int bodies = 0;
    qint64 largest = 0;
    log.onPacket = [&](const Event& e) {
        if (e.kind != u"body")
            return;
        ++bodies;
        // Read before the pause below, during which the log may grow and e no longer be valid.
        largest = qMax<qint64>(largest, e.count);
        // Whatever the control reads during this pause would come out in the packets after it, so
        // the third and fourth show how much had piled up.
        if (bodies == 2)
            Wait::Pause(300); // a busy handler
        if (bodies == 4)
            control.Abort();
    };
    control.Connect();
    QVERIFY(Wait::Until([&] { return bodies >= 4; }, 10000) == Wait::Outcome::Done);
    // About 1 MiB may wait for a handler; the socket's own buffers hold the rest.
    QVERIFY2(largest <= 2 * 1024 * 1024, qPrintable(QString::number(largest)));
}

void tst_CIHTTP::workFolderHoldsTheTemporaryFile() {
    QString seen;
    server_->route("www.site-a.test", "/f.bin",
                   LoopbackHttpServer::Reply::Data(QByteArray(200000, 'w')).slow(65536, 20));
    const QString work = dir_->filePath("work");
    const QString target = dir_->filePath("site/f.bin");
    // Only the target's folder is made here. The work folder is not, so the control has to create
    // it.
    QVERIFY(QDir().mkpath(dir_->filePath("site")));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/f.bin");
    control.setLocalFile(target);
    control.setWorkFolder(work);
    log.onPacket = [&](const Event& e) {
        // The first body packet is the moment to look: the body is still incomplete, so its
        // temporary file must be in the work folder and the target's folder still empty.
        if (e.kind == u"body" && seen.isEmpty()) {
            const QStringList files = QDir(work).entryList(QDir::Files | QDir::Hidden);
            seen = files.join(u',');
            QCOMPARE(QDir(dir_->filePath("site")).entryList(QDir::Files | QDir::Hidden),
                     QStringList());
        }
    };
    QVERIFY(log.fetch(10000));
    QVERIFY2(seen.startsWith(u"body.part"), qPrintable(seen));
    QCOMPARE(ReadFile(target), QByteArray(200000, 'w'));
    // Once the body is in place nothing of it may remain in the work folder.
    QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// After parsing, the page's bytes can be taken from the control without a local file. The first
// TakeBody gives them away, so the second finds nothing; a caller that needs them twice has to
// keep the first result.
void tst_CIHTTP::pageBodyIsHandedOverOnce() {
    const QByteArray page = "<html><body><a href=\"x.html\">x</a></body></html>";
    server_->route("www.site-a.test", "/p.html", LoopbackHttpServer::Reply::Html(page));
    CIHTTP control;
    Recorder log(&control);
    control.setHost("www.site-a.test");
    control.setDocument("/p.html");
    control.setParseLinks(true);
    QVERIFY(log.fetch());
    QCOMPARE(*control.AnchorList(), QStringList{"x.html"});
    QCOMPARE(control.TakeBody(), page);
    QCOMPARE(control.TakeBody(), QByteArray());
}

// Makes a main with an event loop but no graphical application, so the tests run without a
// display.
QTEST_GUILESS_MAIN(tst_CIHTTP)
#include "tst_cihttp.moc"
