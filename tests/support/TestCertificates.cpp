/*
 * Runs the openssl command line to build a small certificate authority and server certificates,
 * then loads a server's pair into a Qt TLS configuration. What the methods share is files in one
 * temporary folder: create() writes the CA's key and certificate, addServer() has openssl read
 * them back to sign, and serverConfiguration() finds a pair by a name built from its id. So
 * create() must come before any SignedByCA certificate is added, and the object must outlive the
 * use of its paths.
 */
#include "TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// A file that cannot be opened reads as empty, so the caller ends up with a null certificate or
// key.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// -nodes leaves the key file unencrypted, so openssl asks for no passphrase and
// serverConfiguration() needs none.
const QStringList kEcKey{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};

} // namespace

QString TestCertificates::path(const QString& name) const {
    return dir_.filePath(name);
}

// Succeeds only on a normal exit with code 0 within 30 seconds; an openssl that cannot be started
// fails the same way, as waitForFinished() then returns false. Relative file names in the
// arguments resolve in the temporary folder.
bool TestCertificates::run(const QStringList& arguments, QString* error, QByteArray* output) const {
    QProcess openssl;
    openssl.setWorkingDirectory(dir_.path());
    // openssl reports errors on stderr; merged in, they become part of the failure text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    const bool done = openssl.waitForFinished(30000);
    if (done && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0) {
        if (output)
            *output = openssl.readAll();
        return true;
    }
    if (error)
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
    return false;
}

bool TestCertificates::create(const QStringList& names, QString* error) {
    if (!dir_.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Each set's CA has a name of its own: a verifier looks issuers up by name.
    static int sets = 0;
    // The process id keeps names apart between test processes, the counter within one: process
    // 4711 makes 4711-1, then 4711-2.
    const QString caName = QStringLiteral("/CN=Wendrin Test CA %1-%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(++sets);
    QStringList ca{QStringLiteral("req"), QStringLiteral("-x509")};
    ca << kEcKey
       << QStringList{
              QStringLiteral("-keyout"), QStringLiteral("ca.key"),
              QStringLiteral("-out"),    QStringLiteral("ca.pem"),
              QStringLiteral("-days"),   QStringLiteral("3650"),
              QStringLiteral("-subj"),   caName,
              QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
              QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
    QByteArray hash;
    if (!run(ca, error) ||
        !run({QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
              QStringLiteral("-in"), QStringLiteral("ca.pem")},
             error, &hash))
        return false;
    QDir().mkpath(caFolder());
    // OpenSSL looks a CA up in a folder by its subject name hash and a sequence number, .0 for the
    // first. trimmed() drops the line end printed after the hash.
    if (!QFile::copy(caFile(), caFolder() + u'/' + QString::fromLatin1(hash.trimmed()) +
                                   QStringLiteral(".0"))) {
        if (error)
            *error = QStringLiteral("the CA folder could not be made");
        return false;
    }
    return addServer(QString(), names, Kind::SignedByCA, error);
}

QString TestCertificates::caFolder() const {
    return path(QStringLiteral("cafolder"));
}

bool TestCertificates::addServer(const QString& id, const QStringList& names, Kind kind,
                                 QString* error) {
    // The first certificate has an empty id and is stored as server-0, so adding one with id "0"
    // would replace its files.
    const QString base = QStringLiteral("server-") + (id.isEmpty() ? QStringLiteral("0") : id);
    QStringList alternatives;
    for (const QString& name : names) {
        const bool address = QHostAddress(name).protocol() == QAbstractSocket::IPv4Protocol;
        alternatives << (address ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + name;
    }
    QFile extensions(path(base + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=" + alternatives.join(u',').toLatin1() +
                     "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Closed so that the text is on disk before openssl, a separate process, reads it.
    extensions.close();
    const QString subject = QStringLiteral("/CN=") + names.value(0, QStringLiteral("server"));
    if (kind == Kind::SelfSigned) {
        QStringList self{QStringLiteral("req"), QStringLiteral("-x509")};
        self << kEcKey << QStringList{QStringLiteral("-keyout"),
                                      base + QStringLiteral(".key"),
                                      QStringLiteral("-out"),
                                      base + QStringLiteral(".pem"),
                                      QStringLiteral("-days"),
                                      QStringLiteral("3650"),
                                      QStringLiteral("-subj"),
                                      subject,
                                      QStringLiteral("-addext"),
                                      QStringLiteral("subjectAltName=") + alternatives.join(u',')};
        return run(self, error);
    }
    QStringList request{QStringLiteral("req")};
    request << kEcKey << QStringList{QStringLiteral("-keyout"), base + QStringLiteral(".key"),
                                     QStringLiteral("-out"),    base + QStringLiteral(".csr"),
                                     QStringLiteral("-subj"),   subject};
    // Shared by all sets and raised before use: the first certificate signed gets 1001, the next
    // 1002.
    static int serial = 1000;
    const QStringList sign{
        QStringLiteral("x509"),        QStringLiteral("-req"),        QStringLiteral("-in"),
        base + QStringLiteral(".csr"), QStringLiteral("-CA"),         QStringLiteral("ca.pem"),
        QStringLiteral("-CAkey"),      QStringLiteral("ca.key"),      QStringLiteral("-set_serial"),
        QString::number(++serial),     QStringLiteral("-days"),       QStringLiteral("3650"),
        QStringLiteral("-extfile"),    base + QStringLiteral(".ext"), QStringLiteral("-out"),
        base + QStringLiteral(".pem")};
    // Signing reads the .csr that the request writes, and takes the names and usage from the .ext
    // file.
    return run(request, error) && run(sign, error);
}

QString TestCertificates::caFile() const {
    return path(QStringLiteral("ca.pem"));
}

QSslConfiguration TestCertificates::serverConfiguration(const QString& id) const {
    const QString base = QStringLiteral("server-") + (id.isEmpty() ? QStringLiteral("0") : id);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(readAll(path(base + QStringLiteral(".pem")))));
    config.setPrivateKey(QSslKey(readAll(path(base + QStringLiteral(".key"))), QSsl::Ec));
    // The server asks its clients for no certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}
