/*
 * Seals texts with libsodium's secretbox under a per-user key and opens them again. Protect and
 * Unprotect both fetch the key through userKey, which goes to the key file on every call. A sealed
 * value is the prefix followed by base64 of nonce, authentication tag and ciphertext, in the order
 * Unprotect takes them apart. A failure on either side yields an empty string, the same result as
 * for an empty text.
 */
#include "Secrets.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#include "AppFolder.h"

namespace Secrets {
namespace {

const QLatin1String kPrefix("v1:");

bool sodiumReady() {
    // sodium_init returns 1 when the library was initialised before, so 0 and 1 both count as
    // ready; the static keeps the first outcome for later calls.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads the user's key, making it on first use.
QByteArray userKey() {
    const QString path = KeyFilePath();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.readAll();
        if (key.size() == crypto_secretbox_KEYBYTES) {
            return key;
        }
        f.close();
    }
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it at commit, so a failed write leaves no
    // partial key at the path.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return {};
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    if (!out.commit()) {
        return {};
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

} // namespace

QString KeyFilePath() { return ConfigFolder() + QStringLiteral("/secret.key"); }

bool IsProtected(const QString& stored) { return stored.startsWith(kPrefix); }

QString Protect(const QString& plain) {
    if (plain.isEmpty() || !sodiumReady()) {
        return {};
    }
    const QByteArray key = userKey();
    if (key.size() != crypto_secretbox_KEYBYTES) {
        return {};
    }
    const QByteArray message = plain.toUtf8();
    // For "hello" this is 24 + 16 + 5 = 45 bytes, which base64 turns into 60 characters, 63 with
    // the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce per call makes two seals of one text differ, so stored values cannot be
    // compared for equality.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString Unprotect(const QString& stored) {
    if (!IsProtected(stored)) {
        return stored;
    }
    if (!sodiumReady()) {
        return {};
    }
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const int overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Below 40 bytes the plain size computed further down would be negative.
    if (sealed.size() < overhead) {
        return {};
    }
    const QByteArray key = userKey();
    if (key.size() != crypto_secretbox_KEYBYTES) {
        return {};
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
    // A nonzero result means the tag does not fit: another key or altered data.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size() -
                                                                   crypto_secretbox_NONCEBYTES),
                                   nonce, reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
        return {};
    }
    return QString::fromUtf8(plain);
}

} // namespace Secrets
