/*
 * Carries decoded bytes from memory to disk and lets the target name change only when everything
 * has succeeded. The decoder asks Room() for space; a buffer too full for the request goes through
 * Hand() into a job queue, which Run() empties on the writer threads with Write(). Emptied buffers
 * return through a free list, and one mutex guards both lists and the failure state. Finish() must
 * come last: it drains the queue before closing and renaming.
 */
#include "mMailFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mMailFiles {

int OpenBeside(const QByteArray& path, QByteArray* temp) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray stem = path.left(slash + 1) + '.' + path.mid(slash + 1) + ".part";
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        *temp = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a name already taken is worth another random try; any other error would just
        // repeat.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd >= 0)
        ::fchmod(fd, 0644);
    return fd;
}

void AdviseHugePages(void* data, qint64 size) {
    constexpr quintptr kHuge = 2 * 1024 * 1024;
    if (size < qint64(4 * kHuge))
        return;
    const auto at = reinterpret_cast<quintptr>(data);
    // The start is rounded up and the end down, so only pages wholly inside the buffer are
    // advised. 8 MiB at 0x300000 gives 0x400000 to 0xA00000, that is 6 MiB.
    const quintptr from = (at + kHuge - 1) & ~(kHuge - 1);
    const quintptr to = (at + quintptr(size)) & ~(kHuge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Two writers, each with a buffer, one buffer filling and one spare for an uneven pace: the
// system's cache takes pages slower than one thread decodes them.
constexpr int kWriters = 2;
constexpr int kBuffers = kWriters + 2;

Output::Output(const QString& target) : path_(QFile::encodeName(target)) {
    fd_ = OpenBeside(path_, &temp_);
    if (fd_ < 0)
        Fail(errno);
    // Allocated even when the open failed, so at() and Room() still give usable memory.
    buffers_.emplace_back(new unsigned char[kBuffer]);
    base_ = at_ = buffers_.front().get();
}

Output::~Output() {
    // The writers use the descriptor and the buffers, so they are joined before either goes away.
    Stop();
    if (fd_ >= 0)
        ::close(fd_);
    if (!done_ && !temp_.isEmpty())
        ::unlink(temp_.constData());
}

bool Output::ok() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

QString Output::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void Output::Fail(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) {
        failed_ = true;
        error_ = QString::fromLocal8Bit(std::strerror(code));
    }
}

void Output::Write(const unsigned char* data, qsizetype size, qint64 at) {
    while (size > 0) {
        const ssize_t w = ::pwrite(fd_, data, static_cast<size_t>(size), at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A return of 0 sets no errno and would loop forever, so it counts as a full disk.
            Fail(w < 0 ? errno : ENOSPC);
            return;
        }
        data += w;
        size -= w;
        at += w;
    }
}

void Output::Run() {
    ::pthread_setname_np(::pthread_self(), "mMail writer");
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return; // stopping, all written
        const Job job = jobs_.front();
        jobs_.pop_front();
        // After a failure jobs are still taken and their buffers freed, or Hand() could wait
        // forever.
        const bool skip = failed_;
        lock.unlock();
        if (!skip)
            Write(job.data, job.size, job.at);
        lock.lock();
        free_.push_back(job.data);
        changed_.notify_all();
    }
}

// Hands the buffer being filled, size bytes of it, to the writer and takes a free one.
void Output::Hand(qsizetype size) {
    // Each job carries its own file offset, so the two writers may finish in either order.
    const qint64 at = handed_;
    handed_ += size;
    if (fd_ < 0 || size == 0) {
        at_ = base_;
        return;
    }
    if (writers_.empty()) {
        // More than one buffer: from here on written beside the decoding.
        for (int i = 1; i < kBuffers; ++i) {
            buffers_.emplace_back(new unsigned char[kBuffer]);
            free_.push_back(buffers_.back().get());
        }
        for (int i = 0; i < kWriters; ++i)
            writers_.emplace_back([this] { Run(); });
    }
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.push_back({base_, size, at});
    changed_.notify_all();
    // Blocks the decoder while no buffer is free, which caps memory at kBuffers buffers.
    changed_.wait(lock, [&] { return !free_.empty(); });
    base_ = at_ = free_.back();
    free_.pop_back();
}

void Output::Stop() {
    if (writers_.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& writer : writers_)
        writer.join();
    writers_.clear();
}

unsigned char* Output::Room(unsigned char* at, qsizetype room) {
    at_ = at;
    // With 1,000,000 bytes filled, 48,576 are left; a request for 131,072 hands over the partly
    // filled buffer.
    if (limit() - at_ < room)
        Hand(at_ - base_);
    return at_;
}

bool Output::Finish(unsigned char* at, qint64 size) {
    at_ = at;
    const qsizetype last = at_ - base_;
    if (!writers_.empty()) {
        Hand(last);
        Stop();
    } else if (fd_ >= 0) {
        Write(base_, last, handed_);
        handed_ += last;
    }
    at_ = base_;
    if (fd_ < 0)
        return false;
    if (size >= 0 && ok() && ::ftruncate(fd_, size) != 0)
        Fail(errno);
    // A late write error can surface here, so it prevents the rename.
    if (::close(fd_) != 0)
        Fail(errno);
    fd_ = -1;
    if (ok() && std::rename(temp_.constData(), path_.constData()) != 0)
        Fail(errno);
    done_ = ok();
    return done_;
}

} // namespace mMailFiles
