// The rows of a PNG placed in the picture: whole in the form Qt's reader
// gives it, or reduced to the means of its blocks.
#include "media/decode/pngreader.h"
#include "media/decode/releasedpicture.h"
#include "media/decode/rowshrink.h"

#include <new>
#include <vector>

namespace PngReader {

using RowReader::MakeImage;
using RowReader::Shrinker;

namespace {

// Qt's picture formats a PNG can be read into whole; ReadWhole turns each into a QImage::Format.
enum class QtForm { Mono, Indexed, Grey, Rgb, Argb };

// Colour type 0 is grey, 2 RGB and 3 palette. For example, 8-bit grey with a transparent value
// gives Indexed, so its key can be cleared in the table. 8-bit grey without one gives Grey, and
// RGB with a key or any alpha type gives Argb.
QtForm QtFormOf(const Header& h)
{
    if ((h.colour == 0 || h.colour == 3) && h.bits == 1)
        return QtForm::Mono;
    if (h.colour == 3 || (h.colour == 0 && (h.bits < 8 || h.transparent)))
        return QtForm::Indexed;
    if (h.colour == 0)
        return QtForm::Grey;
    return h.colour == 2 && !h.transparent ? QtForm::Rgb : QtForm::Argb;
}

// Qt's colour table for its indexed forms: a palette's colours, or a grey
// ramp (white first at one bit) with its transparent value clear.
QList<QRgb> QtTable(const Header& h)
{
    QList<QRgb> table;
    if (h.colour == 3) {
        // At one bit only the first two palette entries are taken, since a pixel can name no
        // other.
        for (int i = 0; i < (h.bits == 1 ? 2 : h.colours); ++i)
            table << h.table[size_t(i)];
        return table;
    }
    if (h.bits == 1) {
        table = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
        // At one bit the key is 0 or 1. Key 0 clears entry 1 (black, because Qt's grey puts white
        // first), and key 1 clears entry 0 (white); each keeps its shade with alpha zero.
        if (h.transparent)
            table[h.key[0] == 0 ? 1 : 0] = h.key[0] == 0 ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 0);
        return table;
    }
    // Grey below eight bits has 2^bits shades, else 256, and the ramp spreads them over 0..255.
    // For example, at 2 bits n is 4 and the shades are 0, 85, 170 and 255.
    const int n = h.bits < 8 ? 1 << h.bits : 256;
    for (int i = 0; i < n; ++i)
        table << qRgb(i * 255 / (n - 1), i * 255 / (n - 1), i * 255 / (n - 1));
    // A key outside the ramp names no pixel and is left out; the keyed entry becomes clear black.
    if (h.transparent && h.key[0] < n)
        table[h.key[0]] = 0;
    return table;
}

} // namespace

// Every row goes into a picture of the format Qt's own reader would choose. Each piece EachRow
// hands over lands at columns x0, x0 + dx, … of row y, which covers interlaced passes as well as
// whole rows.
Outcome ReadWhole(Data& data, const Header& h, QImage& image)
{
    const QtForm form = QtFormOf(h);
    const QImage::Format format = form == QtForm::Mono      ? QImage::Format_Mono
                                  : form == QtForm::Indexed ? QImage::Format_Indexed8
                                  : form == QtForm::Grey    ? QImage::Format_Grayscale8
                                  : form == QtForm::Rgb     ? QImage::Format_RGB32
                                                            : QImage::Format_ARGB32;
    // A null picture means the memory could not be had, and Elsewhere is returned.
    image = ReleasedPicture::Make(QSize(int(h.width), int(h.height)), format);
    if (image.isNull())
        return Outcome::Elsewhere;
    if (form == QtForm::Mono || form == QtForm::Indexed)
        image.setColorTable(QtTable(h));
    std::vector<uchar> indices;
    std::vector<QRgb> pixels;
    try {
        // Grey rows copy raw bytes, and a non-interlaced RGB row is decoded straight into its scan
        // line, so only the other cases need a scratch row.
        if (form == QtForm::Mono || form == QtForm::Indexed)
            indices.resize(h.width);
        else if (h.interlaced || form == QtForm::Argb)
            pixels.resize(h.width);
    } catch (const std::bad_alloc&) {
        return Outcome::Elsewhere;
    }
    const bool invert = h.colour == 0;  // Qt's grey at one bit: white first
    // An index past the palette's count fails the row; other indexed forms take any of 256.
    const int colours = h.colour == 3 ? h.colours : 256;
    return EachRow(data, h, [&](quint32 y, quint32 x0, quint32 dx, const uchar* raw, quint32 n) {
        uchar* line = image.scanLine(int(y));
        // A whole one-bit row already has Format_Mono's packing, most significant bit first, so it
        // is copied byte by byte. Grey is inverted: raw 0x80 (white, then seven blacks) becomes
        // 0x7F, entry 0 then entries 1.
        if (form == QtForm::Mono && dx == 1) {
            for (size_t i = 0, bytes = (n + 7) / 8; i < bytes; ++i)
                line[i] = invert ? uchar(~raw[i]) : raw[i];
            return true;
        }
        if (form == QtForm::Mono || form == QtForm::Indexed) {
            PngReader::Indices(raw, n, h.bits, indices.data());
            for (quint32 i = 0; i < n; ++i) {
                const uchar v = indices[i];
                if (v >= colours)
                    return false;
                // In a pass with x0 2 and dx 4, pixel i lands at column 2 + 4i.
                const quint32 x = x0 + i * dx;
                // Column x is bit 7 - (x & 7) of byte x >> 3, so column 10 is mask 0x20 in byte 1.
                // The bit is set for index 1 and cleared for index 0, with grey's inversion
                // swapping the two.
                if (form == QtForm::Indexed)
                    line[x] = v;
                else if ((v != 0) != invert)
                    line[x >> 3] |= uchar(0x80 >> (x & 7));
                else
                    line[x >> 3] &= uchar(~(0x80 >> (x & 7)));
            }
            return true;
        }
        if (form == QtForm::Grey) {
            for (quint32 i = 0; i < n; ++i)
                line[x0 + i * dx] = raw[i];
            return true;
        }
        // RGB32 and ARGB32 scan lines hold one QRgb a pixel.
        auto* to = reinterpret_cast<QRgb*>(line);
        if (dx == 1 && form == QtForm::Rgb)
            return PngReader::Pixels(h, raw, n, to, false);
        // Straight alpha (false), as Format_ARGB32 holds it.
        if (!PngReader::Pixels(h, raw, n, pixels.data(), false))
            return false;
        for (quint32 i = 0; i < n; ++i)
            to[x0 + i * dx] = pixels[i];
        return true;
    });
}


// Each output pixel is the rounded mean of its k x k block, or the part of the block inside the
// picture at the right and bottom edges.
Outcome ReadReduced(Data& data, const Header& h, QImage& image, int k)
{
    const QSize full(int(h.width), int(h.height));
    // With alpha, pixels are premultiplied before averaging so a clear pixel's colour adds nothing
    // to its block; the result is marked premultiplied only once the read succeeds.
    const bool alpha = h.Alpha();
    image = MakeImage(full, k, alpha);
    if (image.isNull())
        return Outcome::Elsewhere;
    std::vector<QRgb> pixels;
    std::vector<quint32> sums;
    try {
        pixels.resize(h.width);
        // Only interlaced rows need sums: four 32-bit counters per output pixel, zeroed by resize.
        if (h.interlaced)
            sums.resize(size_t(image.width()) * size_t(image.height()) * 4);
    } catch (const std::bad_alloc&) {
        return Outcome::Elsewhere;
    }
    Outcome read;
    if (!h.interlaced) {
        // Non-interlaced rows arrive top to bottom and whole, so the column start and step are
        // ignored.
        Shrinker shrinker(image, full.width(), k);
        read = EachRow(data, h, [&](quint32 y, quint32, quint32, const uchar* raw, quint32 n) {
            if (!PngReader::Pixels(h, raw, n, pixels.data(), alpha))
                return false;
            shrinker.Feed(int(y), reinterpret_cast<const uchar*>(pixels.data()));
            return true;
        });
        shrinker.Flush();
    } else {
        // Pixels come over the whole picture in each pass: the sums of
        // every block are held until the last.
        const size_t w = size_t(image.width());
        const auto uk = quint32(k);
        read = EachRow(data, h, [&](quint32 y, quint32 x0, quint32 dx, const uchar* raw, quint32 n) {
            if (!PngReader::Pixels(h, raw, n, pixels.data(), alpha))
                return false;
            // The block is row y / k, column (x0 + i·dx) / k; with k 4, the pixel at column 9 of
            // row 6 adds to block column 2 of block row 1.
            quint32* line = sums.data() + size_t(y / uk) * w * 4;
            const auto* p = reinterpret_cast<const uchar*>(pixels.data());
            for (quint32 i = 0; i < n; ++i, p += 4) {
                quint32* sum = line + size_t((x0 + i * dx) / uk) * 4;
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                sum[3] += p[3];
            }
            return true;
        });
        // Means are taken only after a full read; a failed one leaves blocks short of pixels.
        if (read == Outcome::Read) {
            const quint32* s = sums.data();
            for (int y = 0; y < image.height(); ++y) {
                // Edge blocks count only pixels inside the picture. At width 10 and k 4, the third
                // block column spans 10 - 8 = 2 columns, so a full-height block there averages 8
                // pixels; adding count / 2 rounds to nearest.
                const quint32 rows = quint32(qMin(k, full.height() - y * k));
                uchar* out = image.scanLine(y);
                for (int x = 0; x < image.width(); ++x, s += 4) {
                    const quint32 count = rows * quint32(qMin(k, full.width() - x * k));
                    for (int c = 0; c < 4; ++c)
                        out[x * 4 + c] = uchar((s[c] + count / 2) / count);
                }
            }
        }
    }
    if (read == Outcome::Read && alpha)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return read;
}

} // namespace PngReader
