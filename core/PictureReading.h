#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// Pictures from the network, read with their declared size checked before
// anything is decoded: a header may claim any size, whatever the file holds.
// One allocation limit serves every reader of the program; it is set once,
// here, and nowhere else.
//
// A declared size is checked twice: against the limit (a picture too large to
// show), and against the file (a picture damaged, not big). An uncompressed
// picture (BMP without RLE, PBM/PGM/PPM, XBM, XPM) must hold the pixel data it
// declares; a compressed one cannot describe more pixels than its format's
// greatest compression gives from a file of its size, taken with a margin, so
// that no real picture is refused.
namespace PictureReading {

// The one decoding limit, in megabytes of decoded picture.
inline constexpr int kAllocationLimitMb = 128;
// A thumbnail in a format that cannot be decoded at a smaller size is decoded
// whole on the window's thread: above this many pixels (4096 x 4096, more than
// a 12-megapixel camera's picture) it is not shown.
inline constexpr qint64 kThumbnailMaxPixels = 16LL * 1024 * 1024;

// The most a file's byte can give, per format. PNG: deflate never makes more
// than 1032 bytes of one, twice that for the margin; counted in the rows' bytes
// (filter byte and samples), so that 1-bit and 16-bit pictures are judged alike.
inline constexpr qint64 kPngRowBytesPerByte = 2 * 1032;
// GIF: a 12-bit LZW code stands for at most 4096 pixels (2730 a byte); half again.
inline constexpr qint64 kGifPixelsPerByte = 4096;
// JPEG: one bit for each block of 8 x 8 pixels at the very least (512 a byte) with
// Huffman coding; four times that, for arithmetic coding and a truncated file
// that Qt still shows in part.
inline constexpr qint64 kJpegPixelsPerByte = 2048;
// BMP with RLE: a run of 255 pixels in two bytes; twice that.
inline constexpr qint64 kRlePixelsPerByte = 256;
// Any other format that a plugin may read.
inline constexpr qint64 kOtherPixelsPerByte = 4096;

enum class Outcome { Read, TooLarge, Damaged, Unreadable };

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

// A thumbnail at `size` (stretched to it): decoded straight at that size where
// the format allows, else decoded whole and reduced.
Picture ReadThumbnail(const QString& path, const QSize& size);

// The text shown in place of a picture too large to show.
QString TooLargeText(const QSize& declared);

// The text shown in place of a picture whose file cannot hold what it declares.
QString DamagedText(const QSize& declared);

} // namespace PictureReading
