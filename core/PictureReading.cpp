#include "PictureReading.h"

#include <QImageReader>

#include <cmath>
#include <mutex>

namespace PictureReading {
namespace {

constexpr qint64 kBytesPerPixel = 4;

qint64 Pixels(const QSize& s) {
    return qint64(s.width()) * qint64(s.height());
}

qint64 LimitPixels() {
    return qint64(kAllocationLimitMb) * 1024 * 1024 / kBytesPerPixel;
}

// JPEG is decoded at a fraction of its size by the decoder itself; every
// other format is decoded whole first and scaled afterwards, whatever
// supportsOption(ScaledSize) says.
bool DecodesSmaller(QImageReader& reader) {
    const QByteArray format = reader.format().toLower();
    return format == "jpeg" || format == "jpg";
}

// The largest size of `s`'s proportions with at most `pixels` pixels.
QSize ShrunkTo(const QSize& s, qint64 pixels) {
    const double factor = std::sqrt(double(pixels) / double(Pixels(s)));
    return {std::max(1, int(s.width() * factor)), std::max(1, int(s.height() * factor))};
}

Picture Decode(QImageReader& reader, const QSize& declared, const QSize& scaled) {
    Picture p;
    p.declaredSize = declared;
    if (scaled.isValid()) {
        reader.setScaledSize(scaled);
    }
    p.image = reader.read();
    if (!p.image.isNull()) {
        p.outcome = Outcome::Read;
    } else if (reader.error() == QImageReader::InvalidDataError && declared.isValid() &&
               Pixels(declared) > LimitPixels()) {
        p.outcome = Outcome::TooLarge;
    }
    return p;
}

} // namespace

void SetLimitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

Picture ReadPicture(const QString& path) {
    SetLimitOnce();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() && !declared.isEmpty() && Pixels(declared) > LimitPixels()) {
        // Only a format that decodes at a smaller size avoids the whole
        // picture in memory; any other is not decoded at all.
        if (!DecodesSmaller(reader)) {
            Picture p;
            p.declaredSize = declared;
            p.outcome = Outcome::TooLarge;
            return p;
        }
        return Decode(reader, declared, ShrunkTo(declared, LimitPixels()));
    }
    return Decode(reader, declared, {});
}

Picture ReadThumbnail(const QString& path, const QSize& size) {
    SetLimitOnce();
    QImageReader reader(path);
    const QSize declared = reader.size();
    if (declared.isValid() && !declared.isEmpty()) {
        const bool scalable = DecodesSmaller(reader);
        if (Pixels(declared) > (scalable ? LimitPixels() * 4 : kThumbnailMaxPixels)) {
            Picture p;
            p.declaredSize = declared;
            p.outcome = Outcome::TooLarge;
            return p;
        }
    }
    return Decode(reader, declared, size.isEmpty() ? QSize() : size);
}

QString TooLargeText(const QSize& declared) {
    if (!declared.isValid()) {
        return QStringLiteral("This picture is too large to show.");
    }
    return QStringLiteral("This picture is too large to show (%1 x %2 pixels).")
        .arg(declared.width())
        .arg(declared.height());
}

} // namespace PictureReading
