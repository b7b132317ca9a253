/*
 * Makes one certificate set on the first Get() and hands the same result to every later caller. A
 * failure is kept too, not retried: it stays in error, which Unavailable() turns into a reason
 * before it checks Qt's own TLS support.
 */
#include "TestTls.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include "TestCertificates.h"

namespace {

TestTls Make() {
    // Kept for the process: the loopback servers read the files while tests run.
    static TestCertificates certificates;
    TestTls made;
    if (!certificates.create({QStringLiteral("news.site-a.test"),
                              QStringLiteral("news.site-b.test"), QStringLiteral("localhost"),
                              QStringLiteral("127.0.0.1")},
                             &made.error)) {
        // addServer() can fail without a message, when its extension file cannot be opened. ok()
        // takes an empty error for success, so some text has to be set here.
        if (made.error.isEmpty())
            made.error = QStringLiteral("the certificate folder cannot be written");
        return made;
    }
    const QSslConfiguration server = certificates.serverConfiguration();
    made.certificate = server.localCertificate();
    made.key = server.privateKey();
    made.caFile = certificates.caFile();
    if (made.certificate.isNull() || made.key.isNull())
        made.error = QStringLiteral("the server certificate or key cannot be read");
    return made;
}

} // namespace

const TestTls& TestTls::Get() {
    static const TestTls made = Make();
    return made;
}

QString TestTls::Unavailable() {
    if (!Get().ok())
        return QStringLiteral("No test certificate could be made (") + Get().error +
               QStringLiteral(")");
    if (!QSslSocket::supportsSsl())
        return QStringLiteral("Qt has no TLS backend here");
    return {};
}
