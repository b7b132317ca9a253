#pragma once
#include <QByteArray>

// Picture files as a hostile or careless poster makes them: a header that
// declares any size, followed by next to nothing.
namespace CraftedPictures {

// A 58-byte 24-bit BMP whose header declares width x height.
QByteArray BmpClaiming(int width, int height);
// A PNG of a valid header (IHDR, its CRC right) declaring width x height,
// whose picture data is an empty stream.
QByteArray PngClaiming(int width, int height);

} // namespace CraftedPictures
