#include "TestTls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs openssl with these arguments in folder; the error text when it fails.
QString RunOpenssl(const QString& folder, const QStringList& arguments) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("the openssl command is not installed");
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, arguments);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return QStringLiteral("openssl %1 did not finish").arg(arguments.value(0));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.value(0), QString::fromLocal8Bit(p.readAll()).trimmed());
    return {};
}

TestTls Make(const QString& folder) {
    TestTls made;
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile ext(folder + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        made.error = QStringLiteral("the certificate folder cannot be written");
        return made;
    }
    ext.write("subjectAltName=DNS:news.site-a.test,DNS:news.site-b.test,DNS:localhost,"
              "IP:127.0.0.1\n"
              "basicConstraints=critical,CA:FALSE\n"
              "keyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=serverAuth\n");
    ext.close();
    for (const QStringList& step :
         {QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
              QStringList{
                  QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                  QStringLiteral("-subj"), QStringLiteral("/CN=Wendrin test CA (test data)"),
                  QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                  QStringLiteral("-addext"),
                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
          QStringList{QStringLiteral("req")} + ecKey +
              QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                          QStringLiteral("-out"), QStringLiteral("server.csr"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=news.site-a.test")},
          QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                      QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                      QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                      QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                      QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                      QStringLiteral("-extfile"), QStringLiteral("server.ext")}}) {
        made.error = RunOpenssl(folder, step);
        if (!made.ok())
            return made;
    }
    QFile cert(folder + QStringLiteral("/server.pem"));
    QFile key(folder + QStringLiteral("/server.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        made.error = QStringLiteral("openssl left no server certificate");
        return made;
    }
    made.certificate = QSslCertificate(&cert, QSsl::Pem);
    made.key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
    made.caFile = folder + QStringLiteral("/ca.pem");
    if (made.certificate.isNull() || made.key.isNull())
        made.error = QStringLiteral("the server certificate or key cannot be read");
    return made;
}

TestTls Unmade(const QString& why) {
    TestTls none;
    none.error = why;
    return none;
}

} // namespace

const TestTls& TestTls::Get() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/wendrin-tls-XXXXXX"));
    static const TestTls made =
        folder.isValid() ? Make(folder.path()) : Unmade(QStringLiteral("no temporary folder"));
    return made;
}
