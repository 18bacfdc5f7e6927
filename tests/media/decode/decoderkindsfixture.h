#pragma once
// Valid pictures of every listed kind in the forms people's files take
// (palette, 1-bit, grey, grey with alpha, 16 bits with alpha, a 16-bit
// colour key, interlaced, run-length coded, LZW, deflate, tiles, pages, CMYK
// at 16 bits, grey and CMYK TIFF with alpha, colour-mapped and bottom-up
// Targa, CMYK Photoshop with alpha, Photoshop with extra channels, JPEG 2000
// file and bare code stream),
// each holding a known pattern, and what a decode of any of them should show
// at any size. Made by the tests: Qt's writers where they write the form,
// ImageMagick's `convert` where they do not, and by hand (BMP, Targa) where
// the form must be exactly one.
//
// The pattern: a 4 x 4 grid of cells, each of one colour (all different, so
// a picture turned or mirrored shows it), one cell a 1-pixel checkerboard of
// two colours. A sound reduction shows the checkerboard as their mean; a
// thinned one shows one of the two.
#include "badpictures.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>
#include <cstdlib>
#include "testutils/filebytes.h"

namespace DecoderKinds {

struct Pattern {
    QSize size;
    QList<QRgb> cells;  // 16, row by row; non-premultiplied
    int checker = -1;   // the cell holding the checkerboard, or none
    QRgb checkerA = 0, checkerB = 0;

    int Cell(int x, int y) const
    {
        return qMin(3, y * 4 / size.height()) * 4 + qMin(3, x * 4 / size.width());
    }
    QRgb At(int x, int y) const
    {
        const int c = Cell(x, y);
        if (c == checker)
            return (x + y) % 2 == 0 ? checkerA : checkerB;
        return cells[c];
    }
    QImage Image() const
    {
        QImage out(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = At(x, y);
        }
        return out;
    }
    // Every colour the pattern uses, the checkerboard's first.
    QList<QRgb> Palette() const
    {
        QList<QRgb> out;
        if (checker >= 0)
            out << checkerA << checkerB;
        for (int i = 0; i < cells.size(); ++i)
            if (i != checker && !out.contains(cells[i]))
                out << cells[i];
        return out;
    }
};

// Colours that every 8-bit form holds exactly.
inline Pattern Colours(QSize size, bool alpha, bool checker = true)
{
    Pattern p;
    p.size = size;
    p.cells = {qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),   qRgb(255, 255, 0),
               qRgb(0, 255, 255),   qRgb(255, 0, 255),   qRgb(255, 255, 255), qRgb(0, 0, 0),
               qRgb(128, 64, 0),    qRgb(0, 128, 64),    qRgb(64, 0, 128),  qRgb(128, 128, 128),
               qRgb(192, 160, 32),  qRgb(32, 96, 160),   qRgb(160, 32, 96), qRgb(96, 160, 32)};
    if (alpha) {
        p.cells[5] = qRgba(0, 0, 0, 0);
        p.cells[11] = qRgba(128, 128, 128, 89);  // a 35 % grey
        p.cells[14] = qRgba(200, 40, 40, 160);
    }
    if (checker) {
        p.checker = 9;
        p.checkerA = qRgb(0, 0, 0);
        p.checkerB = qRgb(255, 255, 255);
    }
    return p;
}

// Greys that a 4-bit grey form holds exactly (multiples of 17).
inline Pattern Greys(QSize size, bool alpha)
{
    Pattern p;
    p.size = size;
    for (int i = 0; i < 16; ++i) {
        const int v = ((i * 7) % 16) * 17;
        p.cells << (alpha && i % 5 == 2 ? qRgba(v, v, v, 64 + i * 8) : qRgb(v, v, v));
    }
    p.checker = 6;
    p.checkerA = qRgb(0, 0, 0);
    p.checkerB = qRgb(255, 255, 255);
    return p;
}

// Black and white, as a scan: one cell dithered.
inline Pattern Bilevel(QSize size)
{
    Pattern p;
    p.size = size;
    const QRgb k = qRgb(0, 0, 0), w = qRgb(255, 255, 255);
    p.cells = {k, w, w, k, w, w, k, w, w, k, k, w, k, k, w, w};
    p.checker = 5;
    p.checkerA = k;
    p.checkerB = w;
    return p;
}

// The 16 colours of a pattern as a 16-entry table, with its picture as
// indices into it.
inline QImage Indexed(const Pattern& p)
{
    const QList<QRgb> table = p.Palette();
    QImage out(p.size, QImage::Format_Indexed8);
    out.setColorTable(QList<QRgb>(table.begin(), table.end()));
    for (int y = 0; y < p.size.height(); ++y)
        for (int x = 0; x < p.size.width(); ++x)
            out.setPixel(x, y, uint(table.indexOf(p.At(x, y))));
    return out;
}

inline QImage Mono(const Pattern& p)
{
    QImage out(p.size, QImage::Format_Mono);
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < p.size.height(); ++y)
        for (int x = 0; x < p.size.width(); ++x)
            out.setPixel(x, y, p.At(x, y) == qRgb(0, 0, 0) ? 0 : 1);
    return out;
}

inline void Le16(QByteArray& b, int v)
{
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
inline void Le32(QByteArray& b, quint32 v)
{
    Le16(b, int(v & 0xFFFF));
    Le16(b, int(v >> 16));
}

// A bitmap of `bits` (1, 4 or 8) per pixel, bottom-up, raw or run-length
// coded (compression 1 for 8 bits, 2 for 4).
inline QByteArray Bmp(const QImage& indexed, int bits, int compression)
{
    const int w = indexed.width(), h = indexed.height();
    const QList<QRgb> table = indexed.colorTable();
    QByteArray data;
    for (int y = h - 1; y >= 0; --y) {
        const auto index = [&](int x) { return indexed.pixelIndex(x, y); };
        if (compression == 0) {
            QByteArray row;
            int acc = 0, n = 0;
            for (int x = 0; x < w; ++x) {
                acc = (acc << bits) | index(x);
                n += bits;
                if (n == 8) {
                    row += char(acc);
                    acc = n = 0;
                }
            }
            if (n > 0)
                row += char(acc << (8 - n));
            while (row.size() % 4)
                row += char(0);
            data += row;
            continue;
        }
        // Runs: a count and the byte to repeat (two alternating nibbles at
        // 4 bits), then the row's end.
        for (int x = 0; x < w;) {
            const int a = index(x), b = x + 1 < w ? index(x + 1) : a;
            int n = 1;
            while (x + n < w && n < 255 && index(x + n) == (bits == 4 && n % 2 ? b : a))
                ++n;
            data += char(n);
            data += char(bits == 4 ? (a << 4 | b) : a);
            x += n;
        }
        data += QByteArray("\0\0", 2);
    }
    if (compression != 0)
        data += QByteArray("\0\1", 2);
    QByteArray b("BM");
    const quint32 offset = 14 + 40 + 4 * quint32(1 << bits);
    Le32(b, offset + quint32(data.size()));
    Le32(b, 0);
    Le32(b, offset);
    Le32(b, 40);
    Le32(b, quint32(w));
    Le32(b, quint32(h));
    Le16(b, 1);
    Le16(b, bits);
    Le32(b, quint32(compression));
    Le32(b, quint32(data.size()));
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, quint32(1 << bits));
    Le32(b, 0);
    for (int i = 0; i < (1 << bits); ++i)
        Le32(b, i < table.size() ? (table[i] & 0xFFFFFF) : 0);
    return b + data;
}

// A Targa, rows from the bottom up as the format's default origin says:
// colour-mapped (type 1; type 9 run-length coded) or true colour at 16 or
// 24 bits (type 2; type 10 run-length coded).
inline QByteArray Tga(const Pattern& p, int type, int bits)
{
    const int w = p.size.width(), h = p.size.height();
    const QList<QRgb> table = p.Palette();
    const bool mapped = type == 1 || type == 9;
    const bool runs = type == 9 || type == 10;
    QByteArray b;
    b += char(0);
    b += char(mapped ? 1 : 0);
    b += char(type);
    Le16(b, 0);
    Le16(b, mapped ? int(table.size()) : 0);
    b += char(mapped ? 24 : 0);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, w);
    Le16(b, h);
    b += char(mapped ? 8 : bits);
    b += char(0);  // bottom left, no alpha
    if (mapped) {
        for (const QRgb c : table) {
            b += char(qBlue(c));
            b += char(qGreen(c));
            b += char(qRed(c));
        }
    }
    const auto pixel = [&](int x, int y) {
        const QRgb c = p.At(x, y);
        QByteArray px;
        if (mapped)
            px += char(table.indexOf(c));
        else if (bits == 16)
            Le16(px, (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3));
        else {
            px += char(qBlue(c));
            px += char(qGreen(c));
            px += char(qRed(c));
        }
        return px;
    };
    for (int y = h - 1; y >= 0; --y) {
        if (!runs) {
            for (int x = 0; x < w; ++x)
                b += pixel(x, y);
            continue;
        }
        // Runs of one pixel, and raw packets where it changes at once.
        for (int x = 0; x < w;) {
            int n = 1;
            while (x + n < w && n < 128 && p.At(x + n, y) == p.At(x, y))
                ++n;
            if (n > 1) {
                b += char(0x80 | (n - 1));
                b += pixel(x, y);
            } else {
                while (x + n < w && n < 128 && p.At(x + n, y) != p.At(x + n - 1, y))
                    ++n;
                b += char(n - 1);
                for (int i = 0; i < n; ++i)
                    b += pixel(x + i, y);
            }
            x += n;
        }
    }
    return b;
}

inline void Be16(QByteArray& b, int v)
{
    b += char((v >> 8) & 0xFF);
    b += char(v & 0xFF);
}
inline void Be32(QByteArray& b, quint32 v)
{
    Be16(b, int(v >> 16));
    Be16(b, int(v & 0xFFFF));
}

inline quint32 Crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `png` with a tRNS chunk after its header: `key`, the 16-bit samples of
// its transparent colour (one for grey, three for RGB).
inline QByteArray WithColourKey(const QByteArray& png, const QList<int>& key)
{
    QByteArray body("tRNS");
    for (const int sample : key)
        Be16(body, sample);
    QByteArray chunk;
    Be32(chunk, quint32(body.size() - 4));
    chunk += body;
    Be32(chunk, Crc32(body));
    return png.left(33) + chunk + png.mid(33);
}

// A Photoshop file of 8-bit RGB with two channels beyond the colours: an
// opaque first one and a mask (left half clear) that is no transparency.
// Rows PackBits coded, as Photoshop writes them.
inline QByteArray PsdWithExtraChannels(const Pattern& p)
{
    const int w = p.size.width(), h = p.size.height();
    constexpr int kChannels = 5;
    QByteArray b("8BPS");
    Be16(b, 1);
    b += QByteArray(6, '\0');
    Be16(b, kChannels);
    Be32(b, quint32(h));
    Be32(b, quint32(w));
    Be16(b, 8);
    Be16(b, 3);  // RGB
    Be32(b, 0);  // colour mode data
    Be32(b, 0);  // image resources
    Be32(b, 0);  // layers and masks
    Be16(b, 1);  // PackBits
    const auto pack = [](const QByteArray& row) {
        QByteArray out;
        for (qsizetype x = 0; x < row.size();) {
            qsizetype n = 1;
            while (x + n < row.size() && n < 128 && row[x + n] == row[x])
                ++n;
            if (n > 1) {
                out += char(257 - n);
                out += row[x];
            } else {
                out += char(0);
                out += row[x];
            }
            x += n;
        }
        return out;
    };
    QList<QByteArray> packed;
    packed.reserve(qsizetype(kChannels) * h);
    for (int c = 0; c < kChannels; ++c) {
        QByteArray row(w, '\0'), previous, last;
        for (int y = 0; y < h; ++y) {
            char* to = row.data();
            for (int x = 0; x < w; ++x) {
                const QRgb colour = p.At(x, y);
                to[x] = char(c == 0 ? qRed(colour) : c == 1 ? qGreen(colour) : c == 2 ? qBlue(colour) : c == 3 ? 255
                                                                                        : (x < w / 2 ? 0 : 255));
            }
            if (y == 0 || row != previous)
                last = pack(row);
            previous = row;
            packed << last;
        }
    }
    for (const QByteArray& row : packed)
        Be16(b, int(row.size()));
    for (const QByteArray& row : packed)
        b += row;
    return b;
}

inline bool HasConvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

using TestUtils::ReadAll;
using TestUtils::WriteAll;

inline QByteArray Encoded(const QImage& image, const char* format, int compression = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    writer.write(image);
    return out;
}

struct Row {
    QString name;     // what the row is
    QString path;     // the file, named as its kind
    Pattern pattern;  // what it shows, upright
    int tolerance = 2;  // per premultiplied channel (lossy kinds more)
    // Another program could offer its bytes (its kind is in its content).
    bool pastable = true;
    // Why the file could not be made here; empty when it was.
    QString missing;
    // What the file's header must say for the row to be the form it names:
    // bytes at an offset.
    qsizetype checkAt = -1;
    QByteArray checkBytes;
};

// The form a file was written in, from its header, so a writer that chose
// another form does not leave a row testing the wrong thing.
inline QString WrongForm(const Row& row)
{
    if (row.checkAt < 0 || !row.missing.isEmpty())
        return {};
    const QByteArray bytes = ReadAll(row.path);
    if (bytes.mid(row.checkAt, row.checkBytes.size()) != row.checkBytes)
        return QStringLiteral("%1 is not the form it names: %2 at %3, wanted %4")
            .arg(row.name, QString::fromLatin1(bytes.mid(row.checkAt, row.checkBytes.size()).toHex()))
            .arg(row.checkAt)
            .arg(QString::fromLatin1(row.checkBytes.toHex()));
    return {};
}

// Makes every row's file in `dir`. `large` adds the rows of large pictures
// (a 5800 x 5800 JPEG 2000, a 5100 x 6600 scan, JPEG 2000 with a side over
// 16384 pixels, an A3 CMYK Photoshop page with alpha, 34-megapixel Photoshop
// and Targa pictures of the forms ImageMagick reads), which take a while.
inline QList<Row> Make(const QString& dir, bool large = true)
{
    QList<Row> rows;
    const QDir d(dir);
    const QSize size(320, 240);
    const bool convert = HasConvert();
    if (convert && large) {
        // The writer's own limits: a system policy (Debian's holds ImageMagick
        // to 16384 pixels a side) would refuse to make the large pictures.
        const QString policy = d.filePath(QStringLiteral("writer-policy"));
        QDir().mkpath(policy);
        WriteAll(policy + QStringLiteral("/policy.xml"),
                 "<policymap>\n"
                 "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
                 "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
                 "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                 "  <policy domain=\"resource\" name=\"width\" value=\"1MP\"/>\n"
                 "  <policy domain=\"resource\" name=\"height\" value=\"1MP\"/>\n"
                 "</policymap>\n");
        qputenv("MAGICK_CONFIGURE_PATH", QFile::encodeName(policy));
    }
    const QString noConvert = QStringLiteral("ImageMagick's convert is not installed (scripts/deps.sh installs it)");
    const auto add = [&](const QString& name, const QString& file, const Pattern& p, const QByteArray& bytes) {
        Row row{name, d.filePath(file), p};
        if (bytes.isEmpty() || !WriteAll(row.path, bytes))
            row.missing = QStringLiteral("could not write %1").arg(file);
        rows << row;
        return &rows.last();
    };
    const auto converted = [&](const QString& name, const QString& file, const Pattern& p, const QImage& source,
                               const QStringList& args, const QString& kind) {
        Row row{name, d.filePath(file), p};
        if (!convert)
            row.missing = noConvert;
        else if (!BadPictures::Convert(source, kind, row.path, args))
            row.missing = QStringLiteral("convert could not write %1").arg(file);
        rows << row;
        return &rows.last();
    };
    const auto check = [](Row* row, qsizetype at, const QByteArray& bytes) {
        row->checkAt = at;
        row->checkBytes = bytes;
    };
    const Pattern colours = Colours(size, false);
    const Pattern clear = Colours(size, true);
    const Pattern greys = Greys(size, false);
    const Pattern bilevel = Bilevel(size);
    const QByteArray palette("\x03", 1);

    // PNG: IHDR's bit depth and colour type are bytes 24 and 25.
    check(add(QStringLiteral("palette PNG"), QStringLiteral("palette.png"), colours, Encoded(Indexed(colours), "png")),
          25, palette);
    check(add(QStringLiteral("palette PNG with transparency"), QStringLiteral("palette-clear.png"), clear,
              Encoded(Indexed(clear), "png")),
          25, palette);
    check(add(QStringLiteral("palette PNG named .jpg"), QStringLiteral("palette-named.jpg"), colours,
              Encoded(Indexed(colours), "png")),
          25, palette);
    // Transparent or opaque: the only alpha PNG8 keeps.
    Pattern binaryClear = colours;
    binaryClear.cells[5] = qRgba(0, 0, 0, 0);
    check(converted(QStringLiteral("palette PNG, Adam7"), QStringLiteral("palette-adam7.png"), binaryClear,
                    binaryClear.Image(),
                    {QStringLiteral("-interlace"), QStringLiteral("PNG")}, QStringLiteral("PNG8")),
          25, QByteArray("\x03\x00\x00\x01", 4));
    check(add(QStringLiteral("1-bit PNG"), QStringLiteral("bilevel.png"), bilevel, Encoded(Mono(bilevel), "png")), 24,
          QByteArray("\x01", 1));
    check(converted(QStringLiteral("4-bit grey PNG"), QStringLiteral("grey4.png"), greys, greys.Image(),
                    {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-define"),
                     QStringLiteral("png:bit-depth=4"), QStringLiteral("-define"), QStringLiteral("png:color-type=0")},
                    QStringLiteral("PNG")),
          24, QByteArray("\x04\x00", 2));
    check(add(QStringLiteral("16-bit PNG with partial alpha"), QStringLiteral("deep-alpha.png"), clear,
              Encoded(clear.Image().convertToFormat(QImage::Format_RGBA64), "png")),
          24, QByteArray("\x10\x06", 2));
    const Pattern greysClear = Greys(size, true);
    check(converted(QStringLiteral("grey PNG with alpha"), QStringLiteral("grey-alpha.png"), greysClear,
                    greysClear.Image(),
                    {QStringLiteral("-define"), QStringLiteral("png:color-type=4"), QStringLiteral("-define"),
                     QStringLiteral("png:bit-depth=8")},
                    QStringLiteral("PNG")),
          24, QByteArray("\x08\x04", 2));
    add(QStringLiteral("RGBA PNG"), QStringLiteral("rgba.png"), clear, Encoded(clear.Image(), "png"));
    {
        // Cell 5 is painted in the transparent colour the file names.
        Pattern keyed = colours;
        keyed.cells[5] = qRgba(0, 0, 0, 0);
        Pattern painted = colours;
        painted.cells[5] = qRgb(0x12, 0x34, 0x56);
        const QByteArray png = Encoded(painted.Image().convertToFormat(QImage::Format_RGBX64), "png");
        check(add(QStringLiteral("16-bit RGB PNG with a colour key"), QStringLiteral("colour-key.png"), keyed,
                  WithColourKey(png, {0x1212, 0x3434, 0x5656})),
              24, QByteArray("\x10\x02", 2));
    }

    // BMP: bits per pixel at 28, compression at 30.
    const QImage indexed = Indexed(colours);
    check(add(QStringLiteral("1-bit BMP"), QStringLiteral("bilevel.bmp"), bilevel, Bmp(Indexed(bilevel), 1, 0)), 28,
          QByteArray("\x01\x00\x00\x00\x00\x00", 6));
    check(add(QStringLiteral("4-bit BMP"), QStringLiteral("four.bmp"), colours, Bmp(indexed, 4, 0)), 28,
          QByteArray("\x04\x00\x00\x00\x00\x00", 6));
    check(add(QStringLiteral("8-bit BMP"), QStringLiteral("eight.bmp"), colours, Bmp(indexed, 8, 0)), 28,
          QByteArray("\x08\x00\x00\x00\x00\x00", 6));
    check(add(QStringLiteral("RLE4 BMP"), QStringLiteral("rle4.bmp"), colours, Bmp(indexed, 4, 2)), 28,
          QByteArray("\x04\x00\x02\x00\x00\x00", 6));
    check(add(QStringLiteral("RLE8 BMP"), QStringLiteral("rle8.bmp"), colours, Bmp(indexed, 8, 1)), 28,
          QByteArray("\x08\x00\x01\x00\x00\x00", 6));

    // TIFF.
    add(QStringLiteral("palette TIFF"), QStringLiteral("palette.tif"), colours, Encoded(indexed, "tiff"));
    converted(QStringLiteral("Group 4 TIFF"), QStringLiteral("fax.tif"), bilevel, Mono(bilevel),
              {QStringLiteral("-compress"), QStringLiteral("Group4")}, QStringLiteral("TIFF"));
    add(QStringLiteral("LZW TIFF"), QStringLiteral("lzw.tif"), colours,
        Encoded(colours.Image().convertToFormat(QImage::Format_RGB32), "tiff", 1));
    converted(QStringLiteral("deflate TIFF with alpha"), QStringLiteral("zip.tif"), clear, clear.Image(),
              {QStringLiteral("-compress"), QStringLiteral("Zip")}, QStringLiteral("TIFF"));
    converted(QStringLiteral("tiled TIFF"), QStringLiteral("tiles.tif"), colours, colours.Image(),
              {QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=64x64")}, QStringLiteral("TIFF"));
    {
        // Two pages: the first is the picture.
        Row row{QStringLiteral("TIFF of two pages"), d.filePath(QStringLiteral("pages.tif")), colours};
        const QString first = d.filePath(QStringLiteral("page1.png")), second = d.filePath(QStringLiteral("page2.png"));
        if (!convert) {
            row.missing = noConvert;
        } else {
            colours.Image().save(first);
            greys.Image().save(second);
            QProcess p;
            p.start(QStringLiteral("convert"), {first, second, QStringLiteral("TIFF:") + row.path});
            if (!p.waitForFinished(300000) || p.exitCode() != 0)
                row.missing = QStringLiteral("convert could not write pages.tif");
        }
        rows << row;
    }
    converted(QStringLiteral("16-bit CMYK TIFF"), QStringLiteral("cmyk16.tif"), colours, colours.Image(),
              {QStringLiteral("-colorspace"), QStringLiteral("CMYK"), QStringLiteral("-depth"), QStringLiteral("16")},
              QStringLiteral("TIFF"))
        ->tolerance = 4;
    converted(QStringLiteral("grey TIFF with alpha"), QStringLiteral("grey-alpha.tif"), greysClear, greysClear.Image(),
              {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-type"),
               QStringLiteral("GrayscaleAlpha")},
              QStringLiteral("TIFF"));
    converted(QStringLiteral("CMYK TIFF with alpha"), QStringLiteral("cmyk-alpha.tif"), clear, clear.Image(),
              {QStringLiteral("-colorspace"), QStringLiteral("CMYK")}, QStringLiteral("TIFF"))
        ->tolerance = 4;
    const Pattern opaque = Colours(size, false, false);
    {
        Row* row = converted(QStringLiteral("JPEG in TIFF"), QStringLiteral("jpeg.tif"), opaque, opaque.Image(),
                             {QStringLiteral("-compress"), QStringLiteral("JPEG"), QStringLiteral("-quality"),
                              QStringLiteral("95")},
                             QStringLiteral("TIFF"));
        row->tolerance = 24;
    }

    // Targa: colour-mapped raw and run-length coded, 16 and 24 bits, all
    // from the bottom up.
    const Pattern targa = Colours(size, false);
    add(QStringLiteral("colour-mapped Targa"), QStringLiteral("mapped.tga"), targa, Tga(targa, 1, 8))->pastable = false;
    add(QStringLiteral("colour-mapped Targa, RLE"), QStringLiteral("mapped-rle.tga"), targa, Tga(targa, 9, 8))->pastable = false;
    {
        Row* row = add(QStringLiteral("16-bit Targa"), QStringLiteral("sixteen.tga"), targa, Tga(targa, 2, 16));
        row->pastable = false;
        row->tolerance = 8;  // five bits a colour
    }
    add(QStringLiteral("24-bit Targa"), QStringLiteral("truecolour.tga"), targa, Tga(targa, 2, 24))->pastable = false;

    // Photoshop: RGB, and CMYK with alpha (mode 4, five channels).
    converted(QStringLiteral("RGB PSD"), QStringLiteral("rgb.psd"), colours, colours.Image(), {}, QStringLiteral("PSD"));
    {
        Row* row = converted(QStringLiteral("CMYK PSD with alpha"), QStringLiteral("cmyk-alpha.psd"), clear,
                             clear.Image(), {QStringLiteral("-colorspace"), QStringLiteral("CMYK")},
                             QStringLiteral("PSD"));
        check(row, 12, QByteArray("\x00\x05", 2));
        row->tolerance = 4;
    }

    converted(QStringLiteral("GIF"), QStringLiteral("picture.gif"), colours, colours.Image(), {}, QStringLiteral("GIF"));
    converted(QStringLiteral("GIF with transparency"), QStringLiteral("clear.gif"), binaryClear, binaryClear.Image(), {},
              QStringLiteral("GIF"));
    {
        Row* row = converted(QStringLiteral("PICT"), QStringLiteral("picture.pict"), colours, colours.Image(), {},
                             QStringLiteral("PICT"));
        row->pastable = false;
    }
    {
        Row* row = add(QStringLiteral("JPEG"), QStringLiteral("photo.jpg"), opaque, Encoded(opaque.Image(), "jpeg", -1));
        row->tolerance = 24;
    }
    converted(QStringLiteral("JPEG 2000 file"), QStringLiteral("picture.jp2"), opaque, opaque.Image(), {},
              QStringLiteral("JP2"))->tolerance = 8;
    converted(QStringLiteral("JPEG 2000 code stream"), QStringLiteral("picture.j2k"), opaque, opaque.Image(), {},
              QStringLiteral("J2K"))->tolerance = 8;

    if (large) {
        const Pattern page = Bilevel(QSize(5100, 6600));
        add(QStringLiteral("1-bit letter page of 5100 x 6600"), QStringLiteral("scan.png"), page, Encoded(Mono(page), "png"));
        // Flat cells keep the encoder quick; the decode is as large as any.
        const Pattern big = Colours(QSize(5800, 5800), false, false);
        converted(QStringLiteral("JPEG 2000 of 5800 x 5800"), QStringLiteral("large.jp2"), big, big.Image(), {},
                  QStringLiteral("JP2"))->tolerance = 8;
        // Sides over 16384 pixels, at no more pixels than the one above.
        for (const QSize side : {QSize(16500, 1000), QSize(2000, 17000)}) {
            const Pattern tall = Colours(side, false, false);
            converted(QStringLiteral("JPEG 2000 of %1 x %2").arg(side.width()).arg(side.height()),
                      QStringLiteral("side%1x%2.jp2").arg(side.width()).arg(side.height()), tall, tall.Image(), {},
                      QStringLiteral("JP2"))->tolerance = 8;
        }
        // An A3 page at 300 dpi.
        const Pattern a3 = Colours(QSize(3508, 4961), true, false);
        Row* row = converted(QStringLiteral("CMYK PSD with alpha of 3508 x 4961"), QStringLiteral("a3-cmyk-alpha.psd"),
                             a3, a3.Image(), {QStringLiteral("-colorspace"), QStringLiteral("CMYK")},
                             QStringLiteral("PSD"));
        check(row, 12, QByteArray("\x00\x05", 2));
        row->tolerance = 4;
        const Pattern mp34 = Colours(QSize(6800, 5000), false, false);
        add(QStringLiteral("PSD with extra channels of 6800 x 5000"), QStringLiteral("extra-channels.psd"), mp34,
            PsdWithExtraChannels(mp34));
        row = add(QStringLiteral("16-bit Targa of 6800 x 5000, RLE"), QStringLiteral("sixteen-large.tga"), mp34,
                  Tga(mp34, 10, 16));
        row->pastable = false;
        row->tolerance = 8;
        add(QStringLiteral("colour-mapped Targa of 6800 x 5000, RLE"), QStringLiteral("mapped-large.tga"), mp34,
            Tga(mp34, 9, 8))->pastable = false;
    }
    return rows;
}

// The premultiplied colour a sound decode of `p` shows at (x, y) of a
// picture of `shown` size: the cell's colour, or within the checkerboard
// its pixel at full size and the mean of its two colours when reduced.
inline QRgb Expected(const Pattern& p, QSize shown, int x, int y)
{
    const int fx = int((qint64(x) * 2 + 1) * p.size.width() / (qint64(shown.width()) * 2));
    const int fy = int((qint64(y) * 2 + 1) * p.size.height() / (qint64(shown.height()) * 2));
    if (shown == p.size || p.Cell(fx, fy) != p.checker)
        return qPremultiply(p.At(fx, fy));
    const QRgb a = qPremultiply(p.checkerA), b = qPremultiply(p.checkerB);
    return qRgba((qRed(a) + qRed(b) + 1) / 2, (qGreen(a) + qGreen(b) + 1) / 2, (qBlue(a) + qBlue(b) + 1) / 2,
                 (qAlpha(a) + qAlpha(b) + 1) / 2);
}

// `picture` drawn with QPainter, as the views and the thumbnails draw it,
// onto a transparent canvas of its size.
inline QImage Drawn(const QImage& picture)
{
    QImage canvas(picture.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture);
    painter.end();
    return canvas;
}

// Where `picture` (drawn) differs from what the row shows at that size, at
// the centre of each cell (and a point beside it, so a picture shifted by a
// pixel shows too); empty when it matches everywhere.
inline QString Mismatch(const QImage& picture, const Row& row)
{
    const QImage drawn = Drawn(picture);
    const QSize shown = drawn.size();
    for (int cell = 0; cell < 16; ++cell) {
        for (const int dx : {0, 1}) {
            const int x = int((qint64(cell % 4) * 2 + 1) * shown.width() / 8) + dx;
            const int y = int((qint64(cell / 4) * 2 + 1) * shown.height() / 8);
            const QRgb want = Expected(row.pattern, shown, x, y);
            const QRgb got = drawn.pixel(x, y);
            const int diff = qMax(qMax(qAbs(qRed(want) - qRed(got)), qAbs(qGreen(want) - qGreen(got))),
                                  qMax(qAbs(qBlue(want) - qBlue(got)), qAbs(qAlpha(want) - qAlpha(got))));
            if (diff > row.tolerance)
                return QStringLiteral("%1 x %2, cell %3 at (%4, %5): %6 (premultiplied), wanted %7")
                    .arg(shown.width())
                    .arg(shown.height())
                    .arg(cell)
                    .arg(x)
                    .arg(y)
                    .arg(QColor::fromRgba(got).name(QColor::HexArgb), QColor::fromRgba(want).name(QColor::HexArgb));
        }
    }
    return {};
}

} // namespace DecoderKinds
