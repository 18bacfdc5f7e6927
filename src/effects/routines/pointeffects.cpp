// The effects that change each pixel by itself: colour filter, contrast,
// brightness, grayscale and invert. They are bound by memory, so each band
// streams its rows once.
#include "effects/routines/imageeffects.h"
#include "effects/routines/pixelwork.h"
#include "effects/routines/rowbands.h"

#include <array>
#include <cmath>

using namespace PixelWork;

namespace {

using Table = std::array<uchar, 256>;

// One table per byte of the pixel; the alpha byte's table is the identity.
QImage ApplyTables(const QImage& picture, const std::array<Table, 3>& rgb, const EffectRun& run)
{
    QImage src, out;
    if (!Prepare(picture, src, out))
        return {};
    const Rows dst(out);
    std::array<Table, 4> t;
    t[kRed] = rgb[0];
    t[kGreen] = rgb[1];
    t[kBlue] = rgb[2];
    for (int i = 0; i < 256; ++i)
        t[kAlpha][i] = uchar(i);
    const int width = src.width();
    const bool ok = RowBands::Run(src.height(), RowBands::BandRowsFor(src.height(), 16), run, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = src.constScanLine(y);
            uchar* d = dst.Line(y);
            for (int x = 0; x < width; ++x, s += 4, d += 4) {
                d[0] = t[0][s[0]];
                d[1] = t[1][s[1]];
                d[2] = t[2][s[2]];
                d[3] = t[3][s[3]];
            }
        }
    });
    return ok ? out : QImage();
}

Table AddTable(int add)
{
    Table t;
    for (int i = 0; i < 256; ++i)
        t[i] = uchar(Clamp255(i + add));
    return t;
}

// Streams 32-bit pixels through op, one band of rows at a time.
template <typename Op>
QImage MapPixels(const QImage& picture, const EffectRun& run, Op op)
{
    QImage src, out;
    if (!Prepare(picture, src, out))
        return {};
    const Rows dst(out);
    const int width = src.width();
    const bool ok = RowBands::Run(src.height(), RowBands::BandRowsFor(src.height(), 16), run, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const quint32* __restrict s = reinterpret_cast<const quint32*>(src.constScanLine(y));
            quint32* __restrict d = reinterpret_cast<quint32*>(dst.Line(y));
            for (int x = 0; x < width; ++x)
                d[x] = op(s[x]);
        }
    });
    return ok ? out : QImage();
}

} // namespace

QImage ColorFilterEffect::Apply(const QImage& source, int red, int green, int blue, const EffectRun& run)
{
    return ApplyTables(source, {AddTable(red), AddTable(green), AddTable(blue)}, run);
}

QImage ContrastEffect::Apply(const QImage& source, int value, const EffectRun& run)
{
    const double f = value <= 0 ? (100.0 + value) / 100.0 : 100.0 / std::max(1, 100 - value);
    Table t;
    for (int i = 0; i < 256; ++i)
        t[i] = RoundChannel((i - 128) * f + 128);
    return ApplyTables(source, {t, t, t}, run);
}

QImage BrightnessEffect::Apply(const QImage& source, int value, const EffectRun& run)
{
    const Table t = AddTable(value);
    return ApplyTables(source, {t, t, t}, run);
}

QImage GrayscaleEffect::Apply(const QImage& source, int grayscaleTypeValue, const EffectRun& run)
{
    Q_UNUSED(grayscaleTypeValue);
    // luma = round((299 R + 587 G + 114 B) / 1000). Dividing by 8 and then
    // multiplying by 2^22/125 (rounded up) stays in 32 bits, so the loop
    // vectorises, and is exact for every colour (the tests try them all).
    return MapPixels(source, run, [](quint32 p) {
        const quint32 sum = 299 * ((p >> 16) & 0xff) + 587 * ((p >> 8) & 0xff) + 114 * (p & 0xff) + 500;
        const quint32 luma = ((sum >> 3) * 33555u) >> 22;
        return (p & 0xff000000u) | (luma << 16) | (luma << 8) | luma;
    });
}

QImage InvertEffect::Apply(const QImage& source, const EffectRun& run)
{
    return MapPixels(source, run, [](quint32 p) { return p ^ 0x00ffffffu; });
}
