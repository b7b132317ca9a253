#include "ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReplacingFile::ReplacingFile(const QString& target, const QString& workFolder)
    : target_(QFile::encodeName(target)), workFolder_(QFile::encodeName(workFolder)) {}

ReplacingFile::~ReplacingFile() {
    Discard();
}

bool ReplacingFile::Open() {
    struct stat existing {};
    bool exists = ::lstat(target_.constData(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        // A link is written through to the file it points to, not replaced by a file.
        QFileInfo link(QFile::decodeName(target_));
        for (int depth = 0; depth < 128 && link.isSymLink(); ++depth)
            link.setFile(link.symLinkTarget());
        if (!link.isSymLink())
            target_ = QFile::encodeName(link.filePath());
        exists = ::stat(target_.constData(), &existing) == 0;
    }
    if (exists && ::access(target_.constData(), W_OK) != 0) {
        error_ = QStringLiteral("the existing file is not writable");
        return false;
    }
    QByteArray stem;
    if (!workFolder_.isEmpty()) {
        stem = workFolder_ + "/body.part";
    } else {
        // A name of 255 bytes leaves no room for more: the temporary one takes its start.
        const qsizetype slash = target_.lastIndexOf('/');
        stem = target_.left(slash + 1) + '.' + target_.mid(slash + 1).left(200) + ".part";
    }
    // Until the existing file's permissions are copied, nobody else can read the new one.
    const mode_t created = exists ? 0600 : 0666;
    // The work folder is made only when it is missing: it is there for nearly every file.
    bool folderMade = workFolder_.isEmpty();
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        name_ = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
        if (fd_ < 0 && errno == ENOENT && !folderMade) {
            folderMade = true;
            QDir().mkpath(QFile::decodeName(workFolder_));
            fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
        }
        if (fd_ < 0 && errno != EEXIST) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    if (fd_ < 0) {
        error_ = QStringLiteral("no free temporary name beside it");
        return false;
    }
    // A downloaded file never gets an execute bit, whatever the old one had.
    if (exists)
        ::fchmod(fd_, existing.st_mode & 0666);
    return true;
}

bool ReplacingFile::Write(const QByteArray& data) {
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        at += written;
        left -= written;
        length_ += written;
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (fd_ < 0) {
        error_ = QStringLiteral("the file was never opened");
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        Discard();
        return false;
    }
    // rename(2) puts the new file in place in one step, over the old one.
    if (std::rename(name_.constData(), target_.constData()) != 0) {
        error_ = QStringLiteral("the finished file could not replace it");
        Discard();
        return false;
    }
    committed_ = true;
    return true;
}

void ReplacingFile::Discard() {
    if (name_.isEmpty() || committed_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(name_.constData());
    name_.clear();
}
