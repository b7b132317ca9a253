#pragma once
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificates made for a test with Debian's openssl command-line tool, in a temporary folder
// removed afterwards: a CA of its own and server certificates for given names. Their keys are
// test keys, made afresh for each test and used nowhere else: nothing here is a secret.
class TestCertificates {
public:
    // How a server certificate is made.
    enum class Kind {
        SignedByCA, // by this set's CA: trusted once caFile() is
        SelfSigned, // by nobody a client trusts
    };

    TestCertificates() = default;
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Makes the CA and a first server certificate (SignedByCA) for names: host names, and
    // IPv4 addresses, which go in as IP entries. False (with why) when openssl fails.
    bool create(const QStringList& names, QString* error = nullptr);
    // One more server certificate, kept under id.
    bool addServer(const QString& id, const QStringList& names, Kind kind,
                   QString* error = nullptr);

    // The CA certificate (PEM), as [Network] CAFile names it.
    QString caFile() const;
    // A folder that holds the CA certificate under its hashed name, as the system's
    // certificate folder holds the CAs it trusts.
    QString caFolder() const;
    // What a TLS server presents: the certificate of id ("" for the first) and its key.
    QSslConfiguration serverConfiguration(const QString& id = {}) const;

private:
    bool run(const QStringList& arguments, QString* error, QByteArray* output = nullptr) const;
    QString path(const QString& name) const;

    QTemporaryDir dir_;
};
