#pragma once
#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// Picture files as a hostile or careless poster makes them: a header that
// declares any size, followed by next to nothing.
namespace CraftedPictures {

// A 58-byte 24-bit BMP whose header declares width x height.
QByteArray BmpClaiming(int width, int height);
// A PNG of a valid header (IHDR, its CRC right) declaring width x height,
// whose picture data is an empty stream.
QByteArray PngClaiming(int width, int height);
// A 35-byte GIF of one 1 x 1 frame on a logical screen of width x height.
QByteArray GifClaiming(int width, int height);
// An icon file whose one entry (stated 20 x 20) holds picture, a PNG or a bitmap.
QByteArray IcoHolding(const QByteArray& picture);

// Pictures as posters' programs write them, which every reader of pictures must
// go on showing: large ones of one colour (a few KB), a photograph cut short, an
// icon holding a PNG. `size` is the size of the picture each gives.
struct RealPicture {
    QString what;
    QString name;
    QByteArray bytes;
    QSize size;
};
QList<RealPicture> RealPictures();

} // namespace CraftedPictures
