/*
 * Checks how Qt network and socket errors become short numeric codes and how those codes become a
 * name and a text. Qt errors go through WSAErrorFromNetworkError or WSAErrorFromSocketError, and
 * the number they return is what GetWinsockErrorText looks up. The table-driven tests pin single
 * pairs, a loop over both Qt enums ties the two steps together, and the last two tests provoke
 * real failures on the loopback interface. Zero stands for "no socket code applies" and is
 * distinct from -10000, the code for success.
 */
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "WinsockErrors.h"

namespace {

// A port on 127.0.0.1 that nothing listens on: taken from a server of our own, then freed.
quint16 ClosedLoopbackPort() {
    // Port 0 lets the system pick a free port. A result of 0 means that listening failed, so
    // callers check for it before they connect.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    // The port has to be read before close(), because a server that is not listening reports port
    // 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row.
class tst_Winsock : public QObject {
    Q_OBJECT
private slots:
    void errorText_data();
    void errorText();
    void networkErrorMapping_data();
    void networkErrorMapping();
    void socketErrorMapping_data();
    void socketErrorMapping();
    void everyMappedCodeHasARow();
    void refusedSocketConnection();
    void refusedAndClosedHttpRequests();
};

void tst_Winsock::errorText_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("first row") << 4 << "WSAEINTR"
                               << "Interrupted system call";
    QTest::newRow("timed out") << 60 << "WSAETIMEDOUT"
                               << "Connection timed out";
    QTest::newRow("apostrophe") << 49 << "WSAEADDRNOTAVAIL"
                                << "Can't assign requested address";
    QTest::newRow("93") << 93 << "WSANOTINITIALISED"
                        << "Successful WSASTARTUP not yet performed";
    QTest::newRow("host not found") << 1001 << "WSAHOST_NOT_FOUND"
                                    << "Host not found";
    QTest::newRow("last row") << 1004 << "WSANO_DATA or WSANO_ADDRESS"
                              << "Valid name, no data record of requested type *OR* No address, "
                                 "look for MX record";
    // Success has a row of its own under -10000, while 0 counts as unknown and gets an empty name.
    QTest::newRow("no error") << -10000 << "WSABASEERR"
                              << "No Error";
    QTest::newRow("zero") << 0 << ""
                          << "Unknown Error";
    // The keys are the short numbers: 60 finds WSAETIMEDOUT above, but the same error written as
    // 10060 finds nothing.
    QTest::newRow("full winsock number") << 10060 << ""
                                         << "Unknown Error";
    QTest::newRow("gap in the keys") << 72 << ""
                                     << "Unknown Error";
    QTest::newRow("negative") << -1 << ""
                              << "Unknown Error";
}

void tst_Winsock::errorText() {
    QFETCH(int, error);
    QFETCH(QString, name);
    QFETCH(QString, text);
    // The name starts out filled so that rows expecting an empty one prove that the lookup clears
    // it rather than leaving the caller's old value.
    QString got = QStringLiteral("left over");
    QCOMPARE(GetWinsockErrorText(error, got), text);
    QCOMPARE(got, name);
}

void tst_Winsock::networkErrorMapping_data() {
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("code");
    QTest::newRow("none") << QNetworkReply::NoError << -10000;
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << 61;
    QTest::newRow("closed") << QNetworkReply::RemoteHostClosedError << 54;
    QTest::newRow("host") << QNetworkReply::HostNotFoundError << 1001;
    QTest::newRow("timeout") << QNetworkReply::TimeoutError << 60;
    QTest::newRow("cancelled") << QNetworkReply::OperationCanceledError << 4;
    QTest::newRow("network down") << QNetworkReply::TemporaryNetworkFailureError << 50;
    // Proxy failures share the codes of direct ones: refused is 61, timeout 60 and not found 1001
    // in both groups.
    QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << 61;
    QTest::newRow("proxy timeout") << QNetworkReply::ProxyTimeoutError << 60;
    QTest::newRow("proxy not found") << QNetworkReply::ProxyNotFoundError << 1001;
    // Failures above the socket level, such as an HTTP status or a TLS handshake, have no Winsock
    // counterpart and give 0.
    QTest::newRow("http 404 is no socket error") << QNetworkReply::ContentNotFoundError << 0;
    QTest::newRow("tls is no socket error") << QNetworkReply::SslHandshakeFailedError << 0;
    QTest::newRow("protocol") << QNetworkReply::ProtocolFailure << 0;
}

void tst_Winsock::networkErrorMapping() {
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, code);
    QCOMPARE(WSAErrorFromNetworkError(error), code);
}

void tst_Winsock::socketErrorMapping_data() {
    QTest::addColumn<QAbstractSocket::SocketError>("error");
    QTest::addColumn<int>("code");
    QTest::newRow("refused") << QAbstractSocket::ConnectionRefusedError << 61;
    QTest::newRow("closed") << QAbstractSocket::RemoteHostClosedError << 54;
    QTest::newRow("host") << QAbstractSocket::HostNotFoundError << 1001;
    QTest::newRow("access") << QAbstractSocket::SocketAccessError << 13;
    QTest::newRow("resources") << QAbstractSocket::SocketResourceError << 55;
    QTest::newRow("timeout") << QAbstractSocket::SocketTimeoutError << 60;
    QTest::newRow("datagram") << QAbstractSocket::DatagramTooLargeError << 40;
    QTest::newRow("network") << QAbstractSocket::NetworkError << 50;
    QTest::newRow("in use") << QAbstractSocket::AddressInUseError << 48;
    QTest::newRow("not available") << QAbstractSocket::SocketAddressNotAvailableError << 49;
    QTest::newRow("unsupported") << QAbstractSocket::UnsupportedSocketOperationError << 45;
    QTest::newRow("unfinished") << QAbstractSocket::UnfinishedSocketOperationError << 37;
    QTest::newRow("operation") << QAbstractSocket::OperationError << 22;
    QTest::newRow("would block") << QAbstractSocket::TemporaryError << 35;
    QTest::newRow("proxy timeout") << QAbstractSocket::ProxyConnectionTimeoutError << 60;
    QTest::newRow("unknown") << QAbstractSocket::UnknownSocketError << 0;
    QTest::newRow("tls") << QAbstractSocket::SslHandshakeFailedError << 0;
}

void tst_Winsock::socketErrorMapping() {
    QFETCH(QAbstractSocket::SocketError, error);
    QFETCH(int, code);
    QCOMPARE(WSAErrorFromSocketError(error), code);
}

// A mapping that names a code the table lacks would show "Unknown Error" for a real error.
void tst_Winsock::everyMappedCodeHasARow() {
    // Walking the meta enum also covers values that the hand-written rows leave out, including
    // ones that a newer Qt adds.
    const QMetaEnum replyErrors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    for (int i = 0; i < replyErrors.keyCount(); ++i) {
        const int code =
            WSAErrorFromNetworkError(QNetworkReply::NetworkError(replyErrors.value(i)));
        QString name;
        GetWinsockErrorText(code, name);
        // Code 0 may go without a name, but any other code needs one. The enum key is the failure
        // message, so the log names the Qt error at fault.
        QVERIFY2(code == 0 || !name.isEmpty(), replyErrors.key(i));
    }
    const QMetaEnum socketErrors = QMetaEnum::fromType<QAbstractSocket::SocketError>();
    for (int i = 0; i < socketErrors.keyCount(); ++i) {
        const int code =
            WSAErrorFromSocketError(QAbstractSocket::SocketError(socketErrors.value(i)));
        QString name;
        GetWinsockErrorText(code, name);
        QVERIFY2(code == 0 || !name.isEmpty(), socketErrors.key(i));
        // The socket enum has no success value: its 0 is ConnectionRefusedError, which gives 61,
        // whereas 0 in the reply enum is NoError and gives -10000. A socket error must therefore
        // not turn into the success code.
        QVERIFY2(code != WinsockNoError, socketErrors.key(i));
    }
}

void tst_Winsock::refusedSocketConnection() {
    const quint16 port = ClosedLoopbackPort();
    QVERIFY(port != 0);
    QTcpSocket socket;
    // The spy is attached before the attempt starts, and wait() then runs the event loop for up to
    // 5000 ms until the error arrives.
    QSignalSpy errors(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(errors.wait(5000));
    QString name;
    const QString text = GetWinsockErrorText(WSAErrorFromSocketError(socket.error()), name);
    QCOMPARE(name, QStringLiteral("WSAECONNREFUSED"));
    QCOMPARE(text, QStringLiteral("Connection refused"));
}

void tst_Winsock::refusedAndClosedHttpRequests() {
    QNetworkAccessManager manager;
    // Without this, a proxy set for the application could answer in place of the closed port and
    // change the error.
    manager.setProxy(QNetworkProxy::NoProxy);

    const quint16 closedPort = ClosedLoopbackPort();
    QVERIFY(closedPort != 0);
    QNetworkReply* refused =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    // get() returns before the request has finished, so the spy can still be attached here in time
    // for the signal.
    QSignalSpy refusedDone(refused, &QNetworkReply::finished);
    QVERIFY(refusedDone.wait(5000));
    QCOMPARE(WSAErrorFromNetworkError(refused->error()), 61);
    refused->deleteLater();

    // A server that hangs up on every connection before answering.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            // Hanging up waits until request bytes have arrived, so the client sees a close in
            // place of an answer. The input is read first because closing a socket with unread
            // data can reset the connection.
            connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                peer->readAll();
                peer->disconnectFromHost();
            });
            // Peers are children of the server, but this frees them as soon as they disconnect.
            connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    QNetworkReply* closed = manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    // The server lives in this same thread, so its handlers run inside the event loop that wait()
    // starts.
    QSignalSpy closedDone(closed, &QNetworkReply::finished);
    QVERIFY(closedDone.wait(5000));
    QCOMPARE(WSAErrorFromNetworkError(closed->error()), 54);
    closed->deleteLater();
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end.
QTEST_MAIN(tst_Winsock)
#include "tst_winsock.moc"
