#pragma once
#include <QSslSocket>
#include <QTcpServer>

// The loopback servers' listener: plain sockets, or with tls set every connection as a
// QSslSocket, unencrypted until the server starts a handshake on it. A server that wants
// more of each TLS socket (its certificate, an immediate handshake) does it in accepted().
class TlsCapableServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    bool tls = false;

protected:
    // A TLS socket just put among the pending connections; nobody has seen it yet, since the
    // server announces a connection only after incomingConnection() returns.
    virtual void accepted(QSslSocket*) {}

    void incomingConnection(qintptr descriptor) override {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
        accepted(socket);
    }
};
