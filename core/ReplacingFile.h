#pragma once
#include <QByteArray>
#include <QString>

// A file written to a temporary file beside its target and renamed over it once complete,
// so the target is only ever the old file or the whole new one. Unlike QSaveFile it does not
// sync to disk: a run writes thousands of files, and each sync costs more than the transfer
// itself (at worst a crash leaves a stray "." + name + ".part..." file, never a cut target).
// Plain system calls: one look at the target, then open, write, close and rename. A link is
// written through to the file it points to; an existing file keeps its permissions, less any
// execute bit; the file is discarded unless Commit succeeds.
class ReplacingFile {
public:
    // The temporary file goes into workFolder when one is given (on the target's file
    // system, so that the rename stays one step), else beside the target under a name short
    // enough for any file system.
    explicit ReplacingFile(const QString& target, const QString& workFolder = QString());
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool Open();
    bool Write(const QByteArray& data);
    bool Commit();

    bool IsOpen() const { return fd_ >= 0; }
    qint64 Length() const { return length_; }
    QString ErrorString() const { return error_; }

private:
    // Only a temporary file this object made is removed, never one whose name it met.
    void Discard();

    QByteArray target_;
    QByteArray workFolder_;
    QByteArray name_; // the temporary file, once made
    int fd_ = -1;
    qint64 length_ = 0;
    QString error_;
    bool committed_ = false;
};
