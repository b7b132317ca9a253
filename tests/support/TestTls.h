#pragma once
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// Test data only: a certificate authority and a server certificate signed by it, made once
// per test process (by TestCertificates) for the loopback servers' TLS mode. The server
// certificate names news.site-a.test, news.site-b.test, localhost and 127.0.0.1, and nothing
// else. Nothing here is trusted anywhere but in a test that points [Network] CAFile at
// caFile.
struct TestTls {
    QString caFile; // the CA certificate (PEM)
    QSslCertificate certificate;
    QSslKey key;
    QString error; // why the files could not be made; empty when they were

    bool ok() const { return error.isEmpty(); }
    // Made on first use; the same files for the rest of the process.
    static const TestTls& Get();
    // Why TLS cannot be tested here (no certificate, or no TLS backend in Qt), for a test's
    // QSKIP; empty when it can.
    static QString Unavailable();
};
