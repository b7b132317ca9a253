/*
 * Assembles picture files byte by byte in memory, so that a header can state a size which the data
 * behind it does not back. Small writers append fixed-width numbers, little-endian for BMP, GIF
 * and ICO and big-endian for PNG. The list of real pictures takes most of its bytes from Qt's own
 * image writers and pairs each file with the size a reader should find.
 */
#include "CraftedPictures.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace CraftedPictures {
namespace {

void Le32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void Le16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Be32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Works bit by bit with the reflected polynomial, starting from all ones and inverting at the end,
// as PNG requires. Empty data gives 0.
quint32 Crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the CRC covers type and data. IEND therefore states
// length 0 but still carries a CRC over its four letters.
void Chunk(QByteArray& out, const QByteArray& type, const QByteArray& data) {
    Be32(out, quint32(data.size()));
    out += type;
    out += data;
    Be32(out, Crc32(type + data));
}

QByteArray Saved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Something like a photograph: smooth shades with fine detail, which JPEG keeps
// at a usual ratio.
QImage Photograph(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red and green rise evenly across and down, while the XOR makes blue jump between
            // neighbours. At x = 3, y = 1 blue is (3 ^ 1) * 7 = 14.
            line[x] = qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) * 7) & 255);
        }
    }
    return image;
}

} // namespace

QByteArray BmpClaiming(int width, int height) {
    QByteArray bmp("BM");
    // The file's true length: 54 bytes of headers and 4 of pixel data, whatever size is claimed
    // below.
    Le32(bmp, 58);
    Le32(bmp, 0);
    // Where the pixel data starts: 14 bytes of file header plus 40 of info header.
    Le32(bmp, 54);
    Le32(bmp, 40);
    Le32(bmp, quint32(width));
    Le32(bmp, quint32(height));
    Le16(bmp, 1);
    Le16(bmp, 24);
    Le32(bmp, 0);
    Le32(bmp, 0);
    Le32(bmp, 2835);
    Le32(bmp, 2835);
    Le32(bmp, 0);
    Le32(bmp, 0);
    // One black pixel of three bytes, padded to the four-byte boundary BMP rows end on.
    bmp.append(4, '\0');
    return bmp;
}

QByteArray PngClaiming(int width, int height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    Be32(ihdr, quint32(width));
    Be32(ihdr, quint32(height));
    // Eight bits a channel, then colour type 2 (RGB without a palette). The three zero bytes after
    // them bring IHDR to its fixed 13 bytes.
    ihdr.append(char(8));
    ihdr.append(char(2));
    ihdr.append(3, '\0');
    Chunk(png, "IHDR", ihdr);
    // An empty deflate stream: the header is read, no row ever decodes.
    Chunk(png, "IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    Chunk(png, "IEND", {});
    return png;
}

QByteArray GifClaiming(int width, int height) {
    QByteArray gif("GIF89a");
    // GIF holds sizes in 16 bits, so a larger value wraps: 70000 is written as 4464.
    Le16(gif, quint16(width));
    Le16(gif, quint16(height));
    // A global colour table of two entries, black and white.
    gif.append("\x80\x00\x00", 3);
    // The length is given because the bytes include zeros, at which a plain C string would end.
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    // One frame of 1 x 1 at the top left: LZW of minimum code size 2, clear, 0, end.
    gif.append(',');
    Le16(gif, 0);
    Le16(gif, 0);
    Le16(gif, 1);
    Le16(gif, 1);
    gif.append("\x00\x02\x02\x44\x01\x00", 6);
    gif.append(';');
    return gif;
}

QByteArray IcoHolding(const QByteArray& picture) {
    QByteArray ico;
    Le16(ico, 0);
    Le16(ico, 1); // an icon
    Le16(ico, 1); // of one picture
    ico.append("\x14\x14\x00\x00", 4);
    Le16(ico, 1);
    Le16(ico, 32);
    Le32(ico, quint32(picture.size()));
    // The picture starts after the 6-byte directory and its single 16-byte entry.
    Le32(ico, 22);
    return ico + picture;
}

QList<RealPicture> RealPictures() {
    QList<RealPicture> pictures;
    QImage mono(4000, 3000, QImage::Format_Mono);
    // The fill value 0 is an index into this table, so every pixel is green.
    mono.setColorTable({qRgb(0, 128, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    pictures.append({QStringLiteral("PNG of 4000 x 3000 in one colour, 1 bit"),
                     QStringLiteral("plain.png"), Saved(mono, "PNG"), mono.size()});
    QImage rgb(4000, 3000, QImage::Format_RGB32);
    rgb.fill(qRgb(0, 128, 0));
    pictures.append({QStringLiteral("PNG of 4000 x 3000 in one colour, 24 bits"),
                     QStringLiteral("plain24.png"), Saved(rgb, "PNG"), rgb.size()});
    const QImage photo = Photograph(1200, 900);
    const QByteArray jpeg = Saved(photo, "JPEG");
    pictures.append({QStringLiteral("JPEG photograph"), QStringLiteral("photo.jpg"), jpeg,
                     photo.size()});
    // Qt shows what came of it, the rest grey.
    pictures.append({QStringLiteral("JPEG photograph cut after a third"),
                     QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 3), photo.size()});
    const QImage bmp = Photograph(300, 200);
    pictures.append({QStringLiteral("BMP of 24 bits"), QStringLiteral("photo.bmp"),
                     Saved(bmp, "BMP"), bmp.size()});
    pictures.append({QStringLiteral("GIF of one pixel"), QStringLiteral("dot.gif"),
                     GifClaiming(1, 1), QSize(1, 1)});
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(qRgba(0, 128, 0, 200));
    pictures.append({QStringLiteral("icon holding a PNG of 64 x 64"), QStringLiteral("site.ico"),
                     IcoHolding(Saved(icon, "PNG")), icon.size()});
    return pictures;
}

} // namespace CraftedPictures
