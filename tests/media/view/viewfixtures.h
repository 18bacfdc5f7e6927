#pragma once
// Small pictures for the picture view's tests: JPEGs with an EXIF
// orientation, a truncated JPEG, a PNG header that claims a huge picture.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <initializer_list>
#include "testutils/filebytes.h"

namespace ViewFixtures {

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray a;
    for (int v : values)
        a.append(char(v & 0xff));
    return a;
}

// Red left half, blue right half: a turn shows where the red went.
inline QImage HalfAndHalf(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return img;
}

inline QImage Noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng->generate() | 0xff000000u);
    return img;
}

inline QByteArray Jpeg(const QImage& img, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", quality);
    return bytes;
}

// The JPEG with an EXIF segment holding only the orientation, right after SOI.
inline QByteArray WithOrientation(const QByteArray& jpeg, int orientation, bool littleEndian = false)
{
    QByteArray tiff = littleEndian ? QByteArray("II*\0\x08\0\0\0", 8) : QByteArray("MM\0*\0\0\0\x08", 8);
    auto u16 = [&](int v) {
        tiff += littleEndian ? Bytes({v, v >> 8}) : Bytes({v >> 8, v});
    };
    auto u32 = [&](quint32 v) {
        if (littleEndian) { u16(int(v & 0xffff)); u16(int(v >> 16)); }
        else { u16(int(v >> 16)); u16(int(v & 0xffff)); }
    };
    u16(1);                     // one entry
    u16(0x0112); u16(3); u32(1); u16(orientation); u16(0);
    u32(0);                     // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int len = int(payload.size()) + 2;
    return jpeg.left(2) + Bytes({0xFF, 0xE1, len >> 8, len}) + payload
        + jpeg.mid(2);
}

inline quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and header of a `w` by `h` RGBA picture, with no data.
inline QByteArray PngHeaderOnly(quint32 w, quint32 h)
{
    auto be = [](quint32 v) { return Bytes({int(v >> 24), int(v >> 16), int(v >> 8), int(v)}); };
    const QByteArray ihdr = QByteArray("IHDR") + be(w) + be(h) + QByteArray("\x08\x06\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(Crc32(ihdr))
        + be(0) + QByteArray("IEND") + be(Crc32("IEND"));
}

using TestUtils::WriteAll;

inline bool Reddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
inline bool Bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

} // namespace ViewFixtures
