#include "CraftedPictures.h"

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

void Chunk(QByteArray& out, const QByteArray& type, const QByteArray& data) {
    Be32(out, quint32(data.size()));
    out += type;
    out += data;
    Be32(out, Crc32(type + data));
}

} // namespace

QByteArray BmpClaiming(int width, int height) {
    QByteArray bmp("BM");
    Le32(bmp, 58);
    Le32(bmp, 0);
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
    bmp.append(4, '\0');
    return bmp;
}

QByteArray PngClaiming(int width, int height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    Be32(ihdr, quint32(width));
    Be32(ihdr, quint32(height));
    ihdr.append(char(8));
    ihdr.append(char(2));
    ihdr.append(3, '\0');
    Chunk(png, "IHDR", ihdr);
    // An empty deflate stream: the header is read, no row ever decodes.
    Chunk(png, "IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    Chunk(png, "IEND", {});
    return png;
}

} // namespace CraftedPictures
