// Scaling to a given size. Each output column and row gets its source taps
// and weights once: two bilinear taps where the axis grows or shrinks by up
// to 2, the covered source pixels weighted by how much of each is covered
// where it shrinks by more. Weights are whole numbers summing to 4096, so the
// two passes (across, then down) stay exact in 32-bit integers and round
// once at the end.
#include "effects/routines/imageeffects.h"
#include "effects/routines/pixelwork.h"
#include "effects/routines/rowbands.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace PixelWork;

namespace {

constexpr int kShift = 12;
constexpr int kOne = 1 << kShift;

struct Taps {
    std::vector<int> first;     // per output pixel: its first source index
    std::vector<int> count;     // how many taps
    std::vector<int> offset;    // where its weights start in weights
    std::vector<quint32> weights;
};

void AddTaps(Taps& taps, int first, const std::vector<double>& w)
{
    taps.first.push_back(first);
    taps.count.push_back(int(w.size()));
    taps.offset.push_back(int(taps.weights.size()));
    // Whole-number weights whose sum is exactly kOne: the remainder of the
    // rounding goes to the largest weight.
    int total = 0;
    size_t largest = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const int q = int(std::lround(w[i] * kOne));
        taps.weights.push_back(quint32(q));
        total += q;
        if (w[i] > w[largest])
            largest = i;
    }
    taps.weights[taps.offset.back() + largest] += kOne - total;
}

Taps MakeTaps(int src, int dst)
{
    Taps taps;
    const double ratio = double(src) / dst;
    for (int o = 0; o < dst; ++o) {
        if (ratio > 2) {
            // The source span [o * ratio, (o + 1) * ratio), partly covered
            // pixels at both ends.
            const double a = o * ratio;
            const double b = std::min(double(src), (o + 1) * ratio);
            const int i0 = int(a);
            const int i1 = std::min(src, int(std::ceil(b)));
            std::vector<double> w;
            for (int i = i0; i < i1; ++i)
                w.push_back((std::min(b, i + 1.0) - std::max(a, double(i))) / (b - a));
            AddTaps(taps, i0, w);
        } else {
            // The output pixel's centre mapped onto the source.
            const double s = std::clamp((o + 0.5) * ratio - 0.5, 0.0, double(src - 1));
            const int i0 = std::min(int(s), src - 1);
            const double f = s - i0;
            if (i0 + 1 < src)
                AddTaps(taps, i0, {1 - f, f});
            else
                AddTaps(taps, i0, {1.0});
        }
    }
    return taps;
}

// Sums count rows of across sums, stride apart, with their weights; rounds.
VARO_VECTOR_CLONES void ScaleDown(const quint32* __restrict rows, size_t stride, int count,
                                  const quint32* __restrict w, quint32* __restrict acc, uchar* __restrict d, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        acc[i] = 1u << (2 * kShift - 1);
    for (int t = 0; t < count; ++t) {
        const quint32* __restrict h = rows + size_t(t) * stride;
        const quint32 wt = w[t];
        for (int i = 0; i < bytes; ++i)
            acc[i] += wt * h[i];
    }
    for (int i = 0; i < bytes; ++i)
        d[i] = uchar(acc[i] >> (2 * kShift));
}

} // namespace

QImage ScaleEffect::BilinearScale(const QImage& source, int dstWidth, int dstHeight, const EffectRun& run)
{
    const QImage src = Source(source);
    if (src.isNull())
        return {};
    const int dw = std::max(1, dstWidth);
    const int dh = std::max(1, dstHeight);
    QImage out = Result(src, dw, dh);
    if (out.isNull())
        return {};
    const Rows dst(out);
    const Taps across = MakeTaps(src.width(), dw);
    const Taps down = MakeTaps(src.height(), dh);
    const int bytes = 4 * dw;
    const bool ok = RowBands::Run(dh, RowBands::BandRowsFor(dh, 4), run, [&](int y0, int y1) {
        // The source rows this band reads, each scaled across once.
        const int first = down.first[y0];
        const int last = down.first[y1 - 1] + down.count[y1 - 1];
        quint32* rows = Scratch<quint32>(0, size_t(last - first) * bytes);
        for (int sy = first; sy < last; ++sy) {
            const uchar* s = src.constScanLine(sy);
            quint32* h = rows + size_t(sy - first) * bytes;
            for (int x = 0; x < dw; ++x) {
                const uchar* p = s + 4 * across.first[x];
                const quint32* w = across.weights.data() + across.offset[x];
                quint32 acc[4] = {0, 0, 0, 0};
                for (int t = 0; t < across.count[x]; ++t, p += 4)
                    for (int c = 0; c < 4; ++c)
                        acc[c] += w[t] * p[c];
                for (int c = 0; c < 4; ++c)
                    h[4 * x + c] = acc[c];
            }
        }
        quint32* acc = Scratch<quint32>(1, bytes);
        for (int y = y0; y < y1; ++y)
            ScaleDown(rows + size_t(down.first[y] - first) * bytes, bytes, down.count[y],
                      down.weights.data() + down.offset[y], acc, dst.Line(y), bytes);
    });
    return ok ? out : QImage();
}
