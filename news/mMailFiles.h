#pragma once
// mMail's own file handling, shared by its decoders.
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mMailFiles {

// Opens a new temporary file beside path (a hidden ".<name>.part<random>" in the same folder,
// so a rename moves it over path) for writing, with mode 0644 whatever the umask says. The
// descriptor, with its name in *temp; -1 with errno set when none can be made.
int OpenBeside(const QByteArray& path, QByteArray* temp);

// Advises huge pages for the whole 2 MiB pages of a large buffer about to be written: a
// fault per 4 KiB page costs more than decoding it.
void AdviseHugePages(void* data, qint64 size);

// The output of a file decode: a temporary beside the target, filled through buffers of
// kBuffer bytes, renamed over the target by Finish() and dropped if Finish() is not reached.
// While the decoder fills one buffer, two threads write the ones before at their places, so
// that the copy into the system's cache does not wait for the decoding nor the decoding for
// the copy; an output of one buffer is written without them.
class Output {
public:
    static constexpr qsizetype kBuffer = qsizetype(1) << 20;

    explicit Output(const QString& target);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // No failure so far; error() says what the first one was.
    bool ok() const;
    QString error() const;
    // Where the decoding goes on, and the end of its buffer.
    unsigned char* at() const { return at_; }
    unsigned char* limit() const { return base_ + kBuffer; }
    // The bytes decoded so far, up to at.
    qint64 written(const unsigned char* at) const { return handed_ + (at - base_); }
    // Where decoding goes on, after at, with room for at least room (at most kBuffer) bytes.
    unsigned char* Room(unsigned char* at, qsizetype room);
    // Writes what is left up to at, gives the file size bytes when size is not -1, and renames
    // it over the target.
    bool Finish(unsigned char* at, qint64 size = -1);

private:
    struct Job {
        unsigned char* data;
        qsizetype size;
        qint64 at; // in the file
    };
    void Hand(qsizetype size);
    void Write(const unsigned char* data, qsizetype size, qint64 at);
    void Fail(int code);
    void Run();
    void Stop();

    QByteArray path_;
    QByteArray temp_;
    int fd_ = -1;
    std::vector<std::unique_ptr<unsigned char[]>> buffers_;
    unsigned char* base_ = nullptr; // the buffer being filled
    unsigned char* at_ = nullptr;
    qint64 handed_ = 0;             // bytes of the buffers handed to the writer
    bool done_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;               // buffers to write, in order
    std::vector<unsigned char*> free_;   // buffers written
    bool stopping_ = false;
    bool failed_ = false;
    QString error_;
    std::vector<std::thread> writers_;
};

} // namespace mMailFiles
