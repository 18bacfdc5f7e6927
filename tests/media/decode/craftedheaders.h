#pragma once
// Headers and boxes of picture files made byte by byte, for the decoder
// process's tests: an SVG and one that refers outside, GIFs, BMPs, TIFFs
// and WebPs that declare what they do not hold, JPEG 2000 files with boxes
// before their code stream or a colour profile of a chosen size.
#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace CraftedHeaders {

inline void Le16(QByteArray& b, quint16 v) { b += char(v & 0xFF); b += char(v >> 8); }
inline void Le32(QByteArray& b, quint32 v) { Le16(b, quint16(v)); Le16(b, quint16(v >> 16)); }
inline void Be32(QByteArray& b, quint32 v)
{
    char c[4];
    qToBigEndian<quint32>(v, c);
    b += QByteArray(c, 4);
}

inline QByteArray Svg(const QString& inner)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"100\" height=\"100\">%1</svg>\n")
        .arg(inner)
        .toUtf8();
}

// An SVG whose picture is the file `href` names.
inline QByteArray SvgReferring(const QString& href)
{
    return Svg(QStringLiteral("<image xlink:href=\"%1\" width=\"100\" height=\"100\"/>").arg(href));
}

// A GIF of a `screen` by `screen` canvas whose one frame of `frame` by
// `frame` pixels holds the code for one pixel.
inline QByteArray GifOfOnePixel(int screen, int frame)
{
    QByteArray b("GIF89a");
    Le16(b, quint16(screen));
    Le16(b, quint16(screen));
    b += QByteArray("\x80\x00\x00", 3);  // a global table of two colours
    b += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    b += char(0x2C);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, quint16(frame));
    Le16(b, quint16(frame));
    b += char(0);
    b += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);  // clear, pixel 0, end
    return b;
}

// A bitmap's 54-byte header for `w` by `h` pixels of 24 bits.
inline QByteArray BmpHeader(int w, int h, quint32 compression, quint32 fileSize)
{
    QByteArray b("BM");
    Le32(b, fileSize);
    Le32(b, 0);
    Le32(b, 54);
    Le32(b, 40);
    Le32(b, quint32(w));
    Le32(b, quint32(h));
    Le16(b, 1);
    Le16(b, compression == 1 ? 8 : 24);
    Le32(b, compression);
    Le32(b, 0);
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, 0);
    Le32(b, 0);
    return b;
}

// An uncompressed RGB TIFF of `side` by `side` whose `strips` strips all
// start at the same offset, in a file of a few kilobytes.
inline QByteArray TiffOfSharedStrips(int side, int strips)
{
    QByteArray b("II*\0", 4);
    Le32(b, 8);
    const quint16 entries = 9;
    const quint32 arrays = 8 + 2 + entries * 12 + 4;
    Le16(b, entries);
    const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        Le16(b, tag);
        Le16(b, type);
        Le32(b, count);
        Le32(b, value);
    };
    entry(256, 4, 1, quint32(side));
    entry(257, 4, 1, quint32(side));
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, quint32(strips), arrays);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, quint32((side + strips - 1) / strips));
    entry(279, 4, quint32(strips), arrays + 4 * quint32(strips));
    Le32(b, 0);
    const quint32 data = arrays + 8 * quint32(strips);
    for (int i = 0; i < strips; ++i)
        Le32(b, data);
    for (int i = 0; i < strips; ++i)
        Le32(b, 3 * quint32(side) * quint32((side + strips - 1) / strips));
    b += QByteArray(1024, char(0x80));
    return b;
}

// A lossless WebP's header claiming `w` by `h` pixels.
inline QByteArray WebpHeader(int w, int h)
{
    QByteArray b("RIFF");
    Le32(b, 22);
    b += "WEBPVP8L";
    Le32(b, 10);
    b += char(0x2F);
    Le32(b, quint32(w - 1) | quint32(h - 1) << 14);
    b += QByteArray(5, 0);
    return b;
}

// `jp2` with `box` put before its code-stream box.
inline QByteArray WithBoxBeforeCodeStream(const QByteArray& jp2, const QByteArray& box)
{
    const qsizetype at = jp2.indexOf("jp2c") - 4;
    return at < 0 ? QByteArray() : jp2.left(at) + box + jp2.mid(at);
}

inline QByteArray Box(const char* type, const QByteArray& body)
{
    QByteArray b;
    Be32(b, quint32(8 + body.size()));
    return b + QByteArray(type, 4) + body;
}

// `jp2` whose colour box holds an ICC profile of `size` bytes instead of an
// enumerated colour space.
inline QByteArray WithIccProfile(const QByteArray& jp2, int size)
{
    const qsizetype colr = jp2.indexOf("colr") - 4;
    const qsizetype jp2h = jp2.indexOf("jp2h") - 4;
    if (colr < 0 || jp2h < 0)
        return {};
    const quint32 oldColr = qFromBigEndian<quint32>(jp2.constData() + colr);
    const quint32 oldHeader = qFromBigEndian<quint32>(jp2.constData() + jp2h);
    // A profile's header: its size, then 'acsp' where profiles carry it.
    QByteArray icc(size, 0);
    qToBigEndian<quint32>(quint32(size), icc.data());
    memcpy(icc.data() + 12, "mntrRGB XYZ ", 12);
    memcpy(icc.data() + 36, "acsp", 4);
    const QByteArray colour = Box("colr", QByteArray("\x02\x00\x00", 3) + icc);
    QByteArray out = jp2.left(colr) + colour + jp2.mid(colr + oldColr);
    qToBigEndian<quint32>(oldHeader - oldColr + quint32(colour.size()), out.data() + jp2h);
    return out;
}

} // namespace CraftedHeaders
