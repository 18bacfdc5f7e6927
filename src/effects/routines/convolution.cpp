// The 3x3 kernels (smooth, sharpen, emboss, edge detect), the Gaussian blur
// and pixelation. Rows are handled as plain byte arrays in which a pixel's
// left and right neighbours sit 4 bytes away; each source row is first copied
// with its edge pixels repeated, so the inner loops need no edge tests and
// the compiler can vectorise them. The alpha byte is computed along with the
// colours and then put back from the source: these effects keep alpha.
#include "effects/routines/imageeffects.h"
#include "effects/routines/pixelwork.h"
#include "effects/routines/rowbands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace PixelWork;

namespace {

// Copies a row of width pixels into pad, with margin copies of its first and
// last pixel on either side.
void PadRow(const uchar* row, int width, int margin, uchar* pad)
{
    const quint32* s = reinterpret_cast<const quint32*>(row);
    quint32* d = reinterpret_cast<quint32*>(pad);
    for (int i = 0; i < margin; ++i)
        d[i] = s[0];
    std::copy(s, s + width, d + margin);
    for (int i = 0; i < margin; ++i)
        d[margin + width + i] = s[width - 1];
}

void RestoreAlpha(const uchar* src, uchar* dst, int width)
{
    for (int x = 0; x < width; ++x)
        dst[4 * x + kAlpha] = src[4 * x + kAlpha];
}

// Runs op(above, here, below, out, bytes) for each row, where the three
// inputs are padded rows and a neighbour to the left of byte i is at i - 4.
template <typename RowOp>
QImage Convolve3x3(const QImage& picture, const EffectRun& run, RowOp op)
{
    QImage src, out;
    if (!Prepare(picture, src, out))
        return {};
    const Rows dst(out);
    const int width = src.width();
    const int height = src.height();
    const int bytes = 4 * width;
    const bool ok = RowBands::Run(height, RowBands::BandRowsFor(height, 8), run, [&](int y0, int y1) {
        uchar* pads = Scratch<uchar>(0, 3 * size_t(bytes + 8));
        uchar* pad[3] = {pads, pads + bytes + 8, pads + 2 * (bytes + 8)};
        int padded[3] = {-1, -1, -1};  // the source row each pad holds
        for (int y = y0; y < y1; ++y) {
            const int rows[3] = {std::max(0, y - 1), y, std::min(height - 1, y + 1)};
            const uchar* in[3];
            for (int k = 0; k < 3; ++k) {
                // Reuse a pad that already holds the row the sliding window needs.
                int slot = -1;
                for (int j = 0; j < 3; ++j)
                    if (padded[j] == rows[k])
                        slot = j;
                if (slot < 0) {
                    for (int j = 0; j < 3; ++j)
                        if (padded[j] != rows[0] && padded[j] != rows[1] && padded[j] != rows[2]) {
                            slot = j;
                            break;
                        }
                    PadRow(src.constScanLine(rows[k]), width, 1, pad[slot]);
                    padded[slot] = rows[k];
                }
                in[k] = pad[slot] + 4;
            }
            uchar* d = dst.Line(y);
            op(in[0], in[1], in[2], d, bytes);
            RestoreAlpha(src.constScanLine(y), d, width);
        }
    });
    return ok ? out : QImage();
}

inline uchar Clamp(int v) { return uchar(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The blur's weights: a Gaussian of sigma 2 from -6 to 6, scaled so that they
// sum to exactly 4096 (the rounding remainder goes to the centre). Both
// passes then stay in exact integers: a row sum is at most 255 * 4096 and
// the final sum at most 255 * 4096^2, which fits 32 bits.
constexpr int kBlurRadius = 6;
constexpr int kBlurTaps = 2 * kBlurRadius + 1;
constexpr int kBlurShift = 12;

std::array<quint32, kBlurTaps> BlurWeights()
{
    std::array<double, kBlurTaps> g;
    double sum = 0;
    for (int i = 0; i < kBlurTaps; ++i) {
        const double d = i - kBlurRadius;
        g[i] = std::exp(-d * d / (2 * 2.0 * 2.0));
        sum += g[i];
    }
    std::array<quint32, kBlurTaps> w;
    int total = 0;
    for (int i = 0; i < kBlurTaps; ++i) {
        w[i] = quint32(std::lround(g[i] / sum * (1 << kBlurShift)));
        total += int(w[i]);
    }
    w[kBlurRadius] += (1 << kBlurShift) - total;
    return w;
}

VARO_VECTOR_CLONES void SharpenRow(const uchar* __restrict a, const uchar* __restrict b, const uchar* __restrict c,
                                   uchar* __restrict d, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        const int ring = a[i - 4] + a[i] + a[i + 4] + b[i - 4] + b[i + 4] + c[i - 4] + c[i] + c[i + 4];
        d[i] = Clamp(9 * b[i] - ring);
    }
}

VARO_VECTOR_CLONES void EmbossRow(const uchar* __restrict a, const uchar* __restrict b, const uchar* __restrict c,
                                  uchar* __restrict d, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        const int v = -2 * a[i - 4] - a[i] - b[i - 4] + b[i] + b[i + 4] + c[i] + 2 * c[i + 4];
        d[i] = Clamp(v);
    }
}

VARO_VECTOR_CLONES void EdgeRow(const uchar* __restrict a, const uchar* __restrict b, const uchar* __restrict c,
                                uchar* __restrict d, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        const int gx = (a[i + 4] + 2 * b[i + 4] + c[i + 4]) - (a[i - 4] + 2 * b[i - 4] + c[i - 4]);
        const int gy = (c[i - 4] + 2 * c[i] + c[i + 4]) - (a[i - 4] + 2 * a[i] + a[i + 4]);
        // The square root of a whole number is never exactly n + 0.5, and
        // below 256 float is precise enough to round it right.
        const float m = std::sqrt(float(std::min(gx * gx + gy * gy, 65536)));
        d[i] = uchar(std::min(255, int(m + 0.5f)));
    }
}

// One padded row times the weights, summed across.
VARO_VECTOR_CLONES void BlurAcross(const uchar* __restrict p, quint32* __restrict h, int bytes,
                                   const quint32* __restrict w)
{
    for (int i = 0; i < bytes; ++i)
        h[i] = w[0] * p[i];
    for (int t = 1; t < kBlurTaps; ++t) {
        const quint32 wt = w[t];
        const uchar* __restrict pt = p + 4 * t;
        for (int i = 0; i < bytes; ++i)
            h[i] += wt * pt[i];
    }
}

// kBlurTaps rows of across sums, stride apart, summed down and rounded.
VARO_VECTOR_CLONES void BlurDown(const quint32* __restrict top, size_t stride, quint32* __restrict s,
                                 uchar* __restrict d, int bytes, const quint32* __restrict w)
{
    for (int i = 0; i < bytes; ++i)
        s[i] = w[0] * top[i] + (1u << (2 * kBlurShift - 1));
    for (int t = 1; t < kBlurTaps; ++t) {
        const quint32 wt = w[t];
        const quint32* __restrict h = top + size_t(t) * stride;
        for (int i = 0; i < bytes; ++i)
            s[i] += wt * h[i];
    }
    for (int i = 0; i < bytes; ++i)
        d[i] = uchar(s[i] >> (2 * kBlurShift));
}

} // namespace

QImage ConvolutionEffect::Smooth(const QImage& source, int weight, const EffectRun& run)
{
    // A weight below 0 would make the divisor 0 or turn the kernel inside out.
    const int w = std::clamp(weight, 0, 29);
    const int divisor = w + 8;
    // Sums are at most 37 * 255: a table turns each into its rounded mean.
    std::vector<uchar> mean(size_t(divisor) * 255 + 1);
    for (size_t s = 0; s < mean.size(); ++s)
        mean[s] = uchar((2 * s + divisor) / (2 * divisor));
    return Convolve3x3(source, run, [&](const uchar* a, const uchar* b, const uchar* c, uchar* d, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int ring = a[i - 4] + a[i] + a[i + 4] + b[i - 4] + b[i + 4] + c[i - 4] + c[i] + c[i + 4];
            d[i] = mean[ring + w * b[i]];
        }
    });
}

QImage ConvolutionEffect::Sharpen(const QImage& source, const EffectRun& run)
{
    return Convolve3x3(source, run, SharpenRow);
}

QImage ConvolutionEffect::Emboss(const QImage& source, const EffectRun& run)
{
    return Convolve3x3(source, run, EmbossRow);
}

QImage ConvolutionEffect::EdgeDetect(const QImage& source, const EffectRun& run)
{
    return Convolve3x3(source, run, EdgeRow);
}

QImage ConvolutionEffect::Blur(const QImage& source, const EffectRun& run)
{
    QImage src, out;
    if (!Prepare(source, src, out))
        return {};
    const Rows dst(out);
    static const std::array<quint32, kBlurTaps> w = BlurWeights();
    const int width = src.width();
    const int height = src.height();
    const int bytes = 4 * width;
    const bool ok = RowBands::Run(height, 64, run, [&](int y0, int y1) {
        // Across first, for the band's rows and the radius above and below.
        const int first = y0 - kBlurRadius;
        const int count = (y1 - y0) + 2 * kBlurRadius;
        uchar* pad = Scratch<uchar>(0, size_t(4) * (width + 2 * kBlurRadius));
        quint32* across = Scratch<quint32>(1, size_t(count) * bytes);
        for (int r = 0; r < count; ++r) {
            const int y = std::clamp(first + r, 0, height - 1);
            PadRow(src.constScanLine(y), width, kBlurRadius, pad);
            BlurAcross(pad, across + size_t(r) * bytes, bytes, w.data());
        }
        // Then down, rounding once at the end.
        quint32* sum = Scratch<quint32>(2, bytes);
        for (int y = y0; y < y1; ++y) {
            uchar* d = dst.Line(y);
            BlurDown(across + size_t(y - y0) * bytes, bytes, sum, d, bytes, w.data());
            RestoreAlpha(src.constScanLine(y), d, width);
        }
    });
    return ok ? out : QImage();
}

QImage Pixelate(const QImage& src, int pixelSize, const EffectRun& run)
{
    QImage in, out;
    if (!Prepare(src, in, out))
        return {};
    const Rows dst(out);
    const int n = std::max(1, pixelSize);
    const int width = in.width();
    const int height = in.height();
    // Bands hold whole rows of blocks.
    const int bandRows = n * std::max(1, RowBands::BandRowsFor(height, 8) / n);
    const bool ok = RowBands::Run(height, bandRows, run, [&](int y0, int y1) {
        for (int by = y0; by < y1; by += n) {
            const int rows = std::min(n, y1 - by);
            for (int bx = 0; bx < width; bx += n) {
                const int cols = std::min(n, width - bx);
                quint32 sum[3] = {0, 0, 0};
                for (int y = by; y < by + rows; ++y) {
                    const uchar* s = in.constScanLine(y) + 4 * bx;
                    for (int x = 0; x < cols; ++x, s += 4) {
                        sum[0] += s[kRed];
                        sum[1] += s[kGreen];
                        sum[2] += s[kBlue];
                    }
                }
                const quint32 count = quint32(rows * cols);
                uchar mean[3];
                for (int c = 0; c < 3; ++c)
                    mean[c] = uchar((2 * sum[c] + count) / (2 * count));
                for (int y = by; y < by + rows; ++y) {
                    const uchar* s = in.constScanLine(y) + 4 * bx;
                    uchar* d = dst.Line(y) + 4 * bx;
                    for (int x = 0; x < cols; ++x, s += 4, d += 4) {
                        d[kRed] = mean[0];
                        d[kGreen] = mean[1];
                        d[kBlue] = mean[2];
                        d[kAlpha] = s[kAlpha];
                    }
                }
            }
        }
    });
    return ok ? out : QImage();
}
