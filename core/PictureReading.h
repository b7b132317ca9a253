#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// Pictures from the network, read with their declared size checked before
// anything is decoded: a header may claim any size, whatever the file holds.
// One allocation limit serves every reader of the program; it is set once,
// here, and nowhere else.
namespace PictureReading {

// The one decoding limit, in megabytes of decoded picture.
inline constexpr int kAllocationLimitMb = 128;
// A thumbnail in a format that cannot be decoded at a smaller size is decoded
// whole on the window's thread: above this many pixels it is not shown.
inline constexpr qint64 kThumbnailMaxPixels = 8LL * 1024 * 1024;

enum class Outcome { Read, TooLarge, Unreadable };

struct Picture {
    QImage image;
    Outcome outcome = Outcome::Unreadable;
    QSize declaredSize; // as the file states it; invalid when it states none
};

// Sets the process-wide limit (QImageReader::setAllocationLimit) once.
void SetLimitOnce();

// A picture to show at its own size: decoded smaller (at most the limit)
// where the format allows, refused as too large where it does not.
Picture ReadPicture(const QString& path);

// A thumbnail decoded straight at `size` (stretched to it).
Picture ReadThumbnail(const QString& path, const QSize& size);

// The text shown in place of a picture too large to show.
QString TooLargeText(const QSize& declared);

} // namespace PictureReading
