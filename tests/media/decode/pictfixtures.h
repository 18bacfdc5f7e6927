#pragma once
// PICT files made by hand, opcode by opcode: a frame, then pixel maps,
// clipping regions and QuickTime JPEGs of any size, for the weighing of what
// a PICT's opcodes declare (the tests and the fuzz seeds).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace PictFixtures {

inline QByteArray Word(int v)
{
    const char bytes[2] = {char((v >> 8) & 0xFF), char(v & 0xFF)};
    return QByteArray(bytes, 2);
}
inline QByteArray Long(quint32 v)
{
    return Word(int(v >> 16)) + Word(int(v & 0xFFFF));
}
inline QByteArray Rect(int top, int left, int bottom, int right)
{
    return Word(top) + Word(left) + Word(bottom) + Word(right);
}

// A version 2 picture with a frame of `w` x `h`, up to its first drawing
// opcode; `embedded`: with the 4-byte header of a PICT kept in another
// document in place of the file's 512 bytes.
inline QByteArray Start(int w, int h, bool embedded = false)
{
    return (embedded ? QByteArray("PICT") : QByteArray(512, 0)) + Word(0) + Rect(0, 0, h, w) + Word(0x0011)
        + Word(0x02FF) + Word(0x0C00) + QByteArray(24, 0);
}

inline QByteArray End()
{
    return Word(0x00FF);
}

// A direct pixel map (DirectBitsRect) of `w` x `h` at 32 bits a pixel,
// drawn at the frame's corner, with `rows` of its rows (all of them when
// negative), each one packed run of black: the reader asks no more of a row.
inline QByteArray DirectMap(int w, int h, int rows = -1)
{
    QByteArray b = Word(0x009A) + Long(0xFF) + Word(0x8000) + Rect(0, 0, h, w);
    // Version, packing, packed size, 72 dpi each way, direct pixels of 32
    // bits in three components of 8, plane bytes, colour table, reserved.
    b += Word(0) + Word(4) + Long(0) + Long(0x00480000) + Long(0x00480000) + Word(16) + Word(32) + Word(3) + Word(8)
        + Long(0) + Long(0) + Long(0);
    b += Rect(0, 0, h, w) + Rect(0, 0, h, w) + Word(0);  // source, destination, transfer mode
    const int n = rows < 0 ? h : rows;
    // More than 200 bytes a row: each row's length is a word.
    for (int y = 0; y < n; ++y)
        b += Word(2) + QByteArray("\x81\x00", 2);
    return b;
}

// A clipping region of one rectangle of `w` x `h`.
inline QByteArray Clip(int w, int h)
{
    return Word(0x0001) + Word(10) + Rect(0, 0, h, w);
}

// A QuickTime picture (0x8200) holding a grey JPEG of `w` x `h`.
inline QByteArray QuickTimeJpeg(int w, int h)
{
    QImage grey(w, h, QImage::Format_Grayscale8);
    grey.fill(128);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(grey);
    // Matrix (24 bytes), the picture's rectangle, then the rest of the
    // 154-byte description before the JPEG itself.
    return Word(0x8200) + Long(quint32(154 + jpeg.size())) + QByteArray(24, 0) + Rect(0, 0, h, w)
        + QByteArray(122, 0) + jpeg + (jpeg.size() % 2 ? QByteArray(1, 0) : QByteArray());
}

} // namespace PictFixtures
