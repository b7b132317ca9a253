#include "PictureReading.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace PictureReading {
namespace {

constexpr qint64 kBytesPerPixel = 4;
// The start of a file, long enough for every header judged here.
constexpr qint64 kHeadBytes = 4096;
// No file holds this many pixels; judged before any arithmetic on them.
constexpr qint64 kNoFilePixels = 1LL << 40;

qint64 Pixels(const QSize& s) {
    return qint64(s.width()) * qint64(s.height());
}

qint64 LimitPixels() {
    return qint64(kAllocationLimitMb) * 1024 * 1024 / kBytesPerPixel;
}

// JPEG is decoded at a fraction of its size by the decoder itself; every
// other format is decoded whole first and scaled afterwards, whatever
// supportsOption(ScaledSize) says.
bool DecodesSmaller(const QByteArray& format) {
    return format == "jpeg" || format == "jpg";
}

// The largest size of `s`'s proportions with at most `pixels` pixels.
QSize ShrunkTo(const QSize& s, qint64 pixels) {
    const double factor = std::sqrt(double(pixels) / double(Pixels(s)));
    return {std::max(1, int(s.width() * factor)), std::max(1, int(s.height() * factor))};
}

quint8 Byte(const QByteArray& b, qsizetype at) {
    return at >= 0 && at < b.size() ? quint8(b.at(at)) : 0;
}

quint16 Le16(const QByteArray& b, qsizetype at) {
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

quint32 Le32(const QByteArray& b, qsizetype at) {
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

quint32 Be32(const QByteArray& b, qsizetype at) {
    return at >= 0 && at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

QByteArray ReadAt(const QString& path, qint64 offset, qint64 count) {
    QFile file(path);
    if (offset < 0 || !file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        return {};
    }
    return file.read(count);
}

bool IsPng(const QByteArray& b) {
    return b.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")) && b.mid(12, 4) == "IHDR";
}

// The bytes of a PNG's rows (a filter byte, then the samples) at width x height,
// by the sample depth and colour type of its IHDR; -1 when these are not PNG's.
qint64 PngRowBytes(const QByteArray& png, qint64 w, qint64 h) {
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int depth = Byte(png, 24);
    const int type = Byte(png, 25);
    if (type > 6 || kChannels[type] == 0 || depth < 1 || depth > 16) {
        return -1;
    }
    return h * (1 + (w * kChannels[type] * depth + 7) / 8);
}

// Whether a file of `size` bytes in a format not judged by its own rule can
// hold w x h pixels.
bool OtherHolds(qint64 size, qint64 w, qint64 h) {
    return w * h <= kOtherPixelsPerByte * size;
}

// An uncompressed BMP holds its rows, each padded to four bytes (the last one's
// padding may be left off); with RLE a run of pixels takes two bytes.
bool BmpHolds(const QByteArray& head, qint64 size, qint64 w, qint64 h) {
    const quint32 dib = Le32(head, 14);
    int bits = 0;
    quint32 compression = 0;
    if (dib == 12) {
        bits = Le16(head, 24);
    } else if (dib >= 40) {
        bits = Le16(head, 28);
        compression = Le32(head, 30);
    } else {
        return OtherHolds(size, w, h);
    }
    const qint64 data = size - 14 - qint64(dib);
    switch (compression) {
    case 0: // BI_RGB
    case 3: // BI_BITFIELDS
    case 6: { // BI_ALPHABITFIELDS
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            return OtherHolds(size, w, h);
        }
        const qint64 rowBits = w * bits;
        return (rowBits + 31) / 32 * 4 * (h - 1) + (rowBits + 7) / 8 <= data;
    }
    case 1: // BI_RLE8
    case 2: // BI_RLE4
        return w * h <= kRlePixelsPerByte * std::max<qint64>(data, 0);
    default:
        return OtherHolds(size, w, h);
    }
}

// PBM, PGM and PPM: "P1" to "P6", width, height and (but for bitmaps) the largest
// sample, then the samples; text ones take at least a character for each.
// -1 when the header is not read here.
qint64 PnmBytes(const QByteArray& head, qint64 w, qint64 h) {
    if (Byte(head, 0) != 'P' || Byte(head, 1) < '1' || Byte(head, 1) > '6') {
        return -1;
    }
    const int kind = Byte(head, 1) - '0';
    const int count = kind == 1 || kind == 4 ? 2 : 3;
    qint64 values[3] = {0, 0, 1};
    qsizetype at = 2;
    for (int i = 0; i < count; ++i) {
        for (;;) {
            const char c = char(Byte(head, at));
            if (c == '#') {
                while (at < head.size() && head.at(at) != '\n') {
                    ++at;
                }
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++at;
            } else {
                break;
            }
            if (at >= head.size()) {
                return -1;
            }
        }
        const qsizetype digits = at;
        values[i] = 0;
        while (at < head.size() && at - digits < 10 && head.at(at) >= '0' && head.at(at) <= '9') {
            values[i] = values[i] * 10 + (head.at(at) - '0');
            ++at;
        }
        if (at == digits) {
            return -1;
        }
    }
    const qint64 sample = values[2] > 255 ? 2 : 1;
    switch (kind) {
    case 4:
        return h * ((w + 7) / 8);
    case 5:
        return w * h * sample;
    case 6:
        return 3 * w * h * sample;
    case 3:
        return 3 * w * h;
    default:
        return w * h;
    }
}

// What the reader will make of a file, as far as its header tells, and
// whether a file of its size can hold that.
struct Judgement {
    QByteArray format;
    QSize declared;
    bool holds = true;
    qint64 fileSize = 0;
};

Judgement Judge(QImageReader& reader, const QString& path) {
    Judgement j;
    j.format = reader.format().toLower();
    j.declared = reader.size();
    const qint64 size = QFileInfo(path).size();
    j.fileSize = size;
    const QByteArray head = ReadAt(path, 0, kHeadBytes);

    if (j.format == "gif" && head.size() >= 10) {
        // The picture is as large as the logical screen, which size() does not
        // give (it gives the first frame's). Qt's decoder takes the first six
        // bytes for the signature whatever they are.
        const QSize screen(Le16(head, 6), Le16(head, 8));
        j.declared = j.declared.isValid() ? j.declared.expandedTo(screen) : screen;
    }
    if ((j.format == "ico" || j.format == "cur") && Le16(head, 4) > 0) {
        // The first picture of the directory is the one read: a PNG of any size the
        // directory does not give, or a bitmap without its file header.
        const qint64 offset = Le32(head, 6 + 12);
        const qint64 available =
            std::clamp<qint64>(std::min<qint64>(Le32(head, 6 + 8), size - offset), 0, size);
        const QByteArray entry = ReadAt(path, offset, 64);
        if (IsPng(entry)) {
            const QSize png(int(std::min<quint32>(Be32(entry, 16), INT_MAX)),
                            int(std::min<quint32>(Be32(entry, 20), INT_MAX)));
            j.declared = png;
            if (Pixels(png) > kNoFilePixels) {
                j.holds = false;
                return j;
            }
            const qint64 rows = PngRowBytes(entry, png.width(), png.height());
            j.holds = rows < 0 ? OtherHolds(available, png.width(), png.height())
                               : rows <= kPngRowBytesPerByte * available;
            return j;
        }
        const qint64 w = qint32(Le32(entry, 4));
        const qint64 h = std::abs(qint64(qint32(Le32(entry, 8)))) / 2;
        if (Le32(entry, 0) >= 40 && w > 0 && h > 0 && w <= INT_MAX) {
            j.declared = j.declared.isValid() ? j.declared.expandedTo(QSize(int(w), int(h)))
                                              : QSize(int(w), int(h));
            const qint64 bits = std::max<qint64>(1, Le16(entry, 14));
            j.holds = w * h <= kNoFilePixels && (w * bits + 7) / 8 * h <= available;
            return j;
        }
        // Not a bitmap read here: judged as any other format below.
    }
    if (!j.declared.isValid() || j.declared.isEmpty()) {
        return j; // nothing declared: the reader decides, under the allocation limit
    }
    const qint64 pixels = Pixels(j.declared);
    if (pixels > kNoFilePixels) {
        j.holds = false;
        return j;
    }
    const qint64 w = j.declared.width();
    const qint64 h = j.declared.height();
    if (j.format == "png" && IsPng(head)) {
        const qint64 rows = PngRowBytes(head, w, h);
        j.holds = rows < 0 ? OtherHolds(size, w, h) : rows <= kPngRowBytesPerByte * size;
    } else if (j.format == "bmp" && head.startsWith("BM")) {
        j.holds = BmpHolds(head, size, w, h);
    } else if (j.format == "pbm" || j.format == "pgm" || j.format == "ppm") {
        const qint64 bytes = PnmBytes(head, w, h);
        j.holds = bytes < 0 ? OtherHolds(size, w, h) : bytes <= size;
    } else if (j.format == "xbm") {
        // "0x00," and the like: eight pixels for at least one character.
        j.holds = pixels <= 8 * size;
    } else if (j.format == "xpm") {
        j.holds = pixels <= size;
    } else if (j.format == "gif") {
        j.holds = pixels <= kGifPixelsPerByte * size;
    } else if (DecodesSmaller(j.format)) {
        j.holds = pixels <= kJpegPixelsPerByte * size;
    } else {
        j.holds = OtherHolds(size, w, h);
    }
    return j;
}

Picture Refused(const Judgement& j, Outcome outcome) {
    Picture p;
    p.declaredSize = j.declared;
    p.outcome = outcome;
    return p;
}

Picture Decode(QImageReader& reader, const Judgement& j, const QSize& scaled) {
    Picture p;
    p.declaredSize = j.declared;
    if (scaled.isValid()) {
        reader.setScaledSize(scaled);
    }
    p.image = reader.read();
    if (!p.image.isNull()) {
        p.outcome = Outcome::Read;
        // More than the header declared (or than asked for) is more than the
        // checks above allowed; without a declared size, judged as it came.
        const qint64 allowed = scaled.isValid() ? Pixels(scaled) : Pixels(j.declared);
        if (j.declared.isValid()
                ? Pixels(p.image.size()) > allowed
                : !OtherHolds(j.fileSize, p.image.width(), p.image.height())) {
            p.declaredSize = p.image.size();
            p.image = QImage();
            p.outcome = Outcome::Damaged;
        }
    } else if (reader.error() == QImageReader::InvalidDataError && j.declared.isValid() &&
               Pixels(j.declared) > LimitPixels()) {
        p.outcome = Outcome::TooLarge;
    }
    return p;
}

// The picture at `size`: first to twice that by picking pixels, which costs next
// to nothing in any format, then smoothly.
QImage Reduced(const QImage& image, const QSize& size) {
    if (image.isNull() || !size.isValid() || size.isEmpty() || image.size() == size) {
        return image;
    }
    QImage step = image;
    if (image.width() > 2 * size.width() || image.height() > 2 * size.height()) {
        step = image.scaled(std::min(image.width(), 2 * size.width()),
                            std::min(image.height(), 2 * size.height()), Qt::IgnoreAspectRatio,
                            Qt::FastTransformation);
    }
    return step.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A reader of the picture in the format its bytes show. A name comes from the
// poster: a reader chosen by it decodes whatever bytes follow as its format
// (Qt's GIF decoder any six bytes as its signature), slowly where they make no
// sense.
void ReadByContent(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
}

} // namespace

void SetLimitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

Picture ReadPicture(const QString& path) {
    SetLimitOnce();
    QImageReader reader(path);
    ReadByContent(reader);
    reader.setAutoTransform(true);
    const Judgement j = Judge(reader, path);
    const bool huge = j.declared.isValid() && Pixels(j.declared) > LimitPixels();
    // Only a format that decodes at a smaller size avoids the whole picture in
    // memory; any other is not decoded at all.
    if (huge && !DecodesSmaller(j.format)) {
        return Refused(j, Outcome::TooLarge);
    }
    if (!j.holds) {
        return Refused(j, Outcome::Damaged);
    }
    return Decode(reader, j, huge ? ShrunkTo(j.declared, LimitPixels()) : QSize());
}

Picture ReadThumbnail(const QString& path, const QSize& size) {
    SetLimitOnce();
    QImageReader reader(path);
    ReadByContent(reader);
    const Judgement j = Judge(reader, path);
    const bool scalable = DecodesSmaller(j.format);
    if (j.declared.isValid() &&
        Pixels(j.declared) > (scalable ? LimitPixels() * 4 : kThumbnailMaxPixels)) {
        return Refused(j, Outcome::TooLarge);
    }
    if (!j.holds) {
        return Refused(j, Outcome::Damaged);
    }
    const bool sized = size.isValid() && !size.isEmpty();
    if (scalable) {
        return Decode(reader, j, sized ? size : QSize());
    }
    Picture p = Decode(reader, j, QSize());
    if (sized) {
        p.image = Reduced(p.image, size);
    }
    return p;
}

QString TooLargeText(const QSize& declared) {
    if (!declared.isValid()) {
        return QStringLiteral("This picture is too large to show.");
    }
    return QStringLiteral("This picture is too large to show (%1 x %2 pixels).")
        .arg(declared.width())
        .arg(declared.height());
}

QString DamagedText(const QSize& declared) {
    if (!declared.isValid()) {
        return QStringLiteral("This picture is damaged and cannot be shown.");
    }
    return QStringLiteral("This picture is damaged: its file is too small for the %1 x %2 "
                          "pixels it declares.")
        .arg(declared.width())
        .arg(declared.height());
}

} // namespace PictureReading
