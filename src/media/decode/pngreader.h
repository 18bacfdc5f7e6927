#pragma once
// The parts of the program's own PNG reader (RowReader::ReadPng) that its
// two files share: the file's chunks as the reader found them before the
// pixel data, and each row's samples turned into pixels.
#include <QImage>
#include <QRgb>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <functional>

namespace PngReader {

// What the chunks before the pixel data say.
struct Header {
    quint32 width = 0;
    quint32 height = 0;
    int bits = 0;
    int colour = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    // Palette colours with their alphas (tRNS), or for grey of 8 bits or
    // fewer each value's colour; `colours` of them hold.
    std::array<QRgb, 256> table{};
    int colours = 0;
    // A tRNS chunk: a palette's alphas or one transparent value or colour.
    bool transparent = false;
    quint16 key[3]{};
    // Pixels a metre (pHYs with its unit), 0 when none.
    quint32 ppm = 0;

    int Samples() const { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }
    size_t RowBytes(quint32 pixels) const { return (size_t(pixels) * size_t(Samples() * bits) + 7) / 8; }
    // Bytes a filter looks back by.
    int Step() const { return qMax(1, Samples() * bits / 8); }
    bool Alpha() const { return (colour & 4) != 0 || transparent; }
};

// Undoes a row's filter in place; `prior` is the row above, zero before the
// first, and both have Step() zero bytes before them and kSpare bytes of
// room after them. False for a filter no PNG has.
constexpr size_t kSpare = 8;
bool Unfilter(int filter, uchar* row, const uchar* prior, size_t n, int step);

// A row's `n` samples as one index a byte (palette, or grey of 8 bits or
// fewer).
void Indices(const uchar* raw, quint32 n, int bits, uchar* out);

// A row's `n` pixels as Qt's 32-bit pixels (B, G, R, A in memory), 16-bit
// samples scaled to 8, premultiplied when asked. False when a palette index
// has no colour.
bool Pixels(const Header& h, const uchar* raw, quint32 n, QRgb* out, bool premultiplied);

enum class Outcome { Read, Elsewhere, Cancelled };

// The picture's deflated data, from the first IDAT on.
class Data;

// Takes row `y` (`n` pixels of raw samples, unfiltered), whose pixels go
// at x0, x0 + dx, ... of the picture's row; false to stop.
using RowTaker = std::function<bool(quint32 y, quint32 x0, quint32 dx, const uchar* raw, quint32 n)>;

// Each row of the picture, pass by pass when interlaced, then the chunks
// after the data up to IEND.
Outcome EachRow(Data& data, const Header& h, const RowTaker& take);

// The picture at its full size in the form Qt's reader gives it (one bit,
// indices, grey, RGB32 or ARGB32), at most 8 bits a sample.
Outcome ReadWhole(Data& data, const Header& h, QImage& image);
// The picture at 1/k of its size, each pixel the mean of its block,
// premultiplied when it has transparency.
Outcome ReadReduced(Data& data, const Header& h, QImage& image, int k);

} // namespace PngReader
