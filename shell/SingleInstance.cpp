#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

namespace SingleInstance {
namespace {

QString& folderOverride() {
    static QString folder;
    return folder;
}

std::unique_ptr<QLockFile>& lock() {
    static std::unique_ptr<QLockFile> l;
    return l;
}

} // namespace

void SetLockFolder(const QString& folder) {
    folderOverride() = folder;
}

QString LockFilePath() {
    QString folder = qEnvironmentVariable("WENDRIN_LOCK_DIR");
    if (folder.isEmpty()) {
        folder = folderOverride();
    }
    QString name = QStringLiteral("wendrin.lock");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    if (folder.isEmpty()) {
        // The temporary folder is shared by every user: one lock each.
        folder = QDir::tempPath();
        const QString user = qEnvironmentVariable("USER");
        if (!user.isEmpty()) {
            name = QStringLiteral("wendrin-%1.lock").arg(user);
        }
    }
    return QDir(folder).filePath(name);
}

bool Acquire() {
    if (lock() && lock()->isLocked()) {
        return true;
    }
    const QString path = LockFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto l = std::make_unique<QLockFile>(path);
    // Held for the whole run: only a copy that is no longer running leaves
    // a stale lock, never the age of the file.
    l->setStaleLockTime(0);
    if (l->tryLock(0)) {
        lock() = std::move(l);
        return true;
    }
    // Only a lock held by a running copy refuses this one; a lock that cannot
    // be made at all (a read-only folder) must not keep the program from
    // starting.
    return l->error() != QLockFile::LockFailedError;
}

void Release() {
    if (lock()) {
        lock()->unlock();
        lock().reset();
    }
}

bool IsHeld() {
    return lock() && lock()->isLocked();
}

} // namespace SingleInstance
