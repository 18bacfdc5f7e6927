// The effects that move pixels: twirl and surface wave. Each result pixel
// samples the source at a computed position, bilinearly, alpha included.
// Both report their progress.
#include "effects/routines/imageeffects.h"
#include "effects/routines/pixelwork.h"
#include "effects/routines/rowbands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <memory>
#include <vector>

using namespace PixelWork;

namespace {

// Bilinear sample at (sx, sy); a position off the picture takes the nearest
// edge, which is what edge pixels repeated outside would give.
class Sampler {
public:
    explicit Sampler(const QImage& src)
        : m_bits(src.constBits()), m_stride(src.bytesPerLine()), m_maxX(src.width() - 1), m_maxY(src.height() - 1) {}

    void Sample(double sx, double sy, uchar* out) const
    {
        // Written so that a position that is not a number lands on 0.
        sx = sx > 0 ? (sx < m_maxX ? sx : m_maxX) : 0;
        sy = sy > 0 ? (sy < m_maxY ? sy : m_maxY) : 0;
        const int x0 = int(sx);
        const int y0 = int(sy);
        // The weights in float: the four channels then fit one vector.
        const float fx = float(sx - x0);
        const float fy = float(sy - y0);
        const int x1 = std::min(x0 + 1, m_maxX);
        const int y1 = std::min(y0 + 1, m_maxY);
        const uchar* r0 = m_bits + qsizetype(y0) * m_stride;
        const uchar* r1 = m_bits + qsizetype(y1) * m_stride;
        const uchar* p00 = r0 + 4 * x0;
        const uchar* p10 = r0 + 4 * x1;
        const uchar* p01 = r1 + 4 * x0;
        const uchar* p11 = r1 + 4 * x1;
        // Never negative, so adding a half and dropping the fraction rounds
        // half away from zero; at most 255.5, which drops to 255.
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const auto load = [zero](const uchar* p) {
            int v;
            std::memcpy(&v, p, 4);
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero));
        };
        const __m128 wx = _mm_set1_ps(fx);
        const __m128 wy = _mm_set1_ps(fy);
        const __m128 a = load(p00), b = load(p10), c = load(p01), e = load(p11);
        const __m128 top = _mm_add_ps(a, _mm_mul_ps(wx, _mm_sub_ps(b, a)));
        const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(wx, _mm_sub_ps(e, c)));
        const __m128 v = _mm_add_ps(_mm_add_ps(top, _mm_mul_ps(wy, _mm_sub_ps(bottom, top))), _mm_set1_ps(0.5f));
        __m128i i = _mm_cvttps_epi32(v);
        i = _mm_packus_epi16(_mm_packs_epi32(i, i), zero);
        const int packed = _mm_cvtsi128_si32(i);
        std::memcpy(out, &packed, 4);
#else
        for (int ch = 0; ch < 4; ++ch) {
            const float top = p00[ch] + fx * (float(p10[ch]) - p00[ch]);
            const float bottom = p01[ch] + fx * (float(p11[ch]) - p01[ch]);
            out[ch] = uchar(int(top + fy * (bottom - top) + 0.5f));
        }
#endif
    }

private:
    const uchar* m_bits;
    qsizetype m_stride;
    int m_maxX;
    int m_maxY;
};

struct TwirlGeometry {
    double cx, cy, rmax, inverseRmax, radians;
};

// Sine and cosine of the twirl's turn, which runs from 0 to the whole angle:
// a table of exact values every h, and the short rest by its series, which
// at most h / 2 needs three terms for full double precision. Several times
// quicker than the library's general sincos, and as precise.
class TurnSinCos {
public:
    explicit TurnSinCos(double radians)
    {
        m_direct = !(std::abs(radians) <= kSteps * 0.01);
        if (m_direct)
            return;
        m_step = radians / kSteps;
        m_inverse = m_step != 0 ? 1 / m_step : 0;
        for (int k = 0; k <= kSteps; ++k) {
            m_at[k] = k * m_step;
            sincos(m_at[k], &m_sin[k], &m_cos[k]);
        }
    }

    void Get(double t, double* sine, double* cosine) const
    {
        if (m_direct) {
            sincos(t, sine, cosine);
            return;
        }
        const int k = std::clamp(int(t * m_inverse + 0.5), 0, kSteps);
        const double d = t - m_at[k];
        const double d2 = d * d;
        const double sd = d * (1 - d2 * (1.0 / 6) * (1 - d2 * (1.0 / 20)));
        const double cd = 1 - d2 * 0.5 * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30)));
        *sine = m_sin[k] * cd + m_cos[k] * sd;
        *cosine = m_cos[k] * cd - m_sin[k] * sd;
    }

private:
    static constexpr int kSteps = 4096;
    bool m_direct = true;
    double m_step = 0;
    double m_inverse = 0;
    double m_at[kSteps + 1];
    double m_sin[kSteps + 1];
    double m_cos[kSteps + 1];
};

// Pixels x0 to x1 of row y.
VARO_VECTOR_CLONES void TwirlRow(const Sampler& sampler, const TwirlGeometry& g, const TurnSinCos& turn, int y,
                                 int x0, int x1, const quint32* s, quint32* d)
{
    const double dy = y - g.cy;
    for (int x = x0; x < x1; ++x) {
        const double dx = x - g.cx;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r >= g.rmax) {
            d[x] = s[x];
            continue;
        }
        // Counter-clockwise on screen, where y grows downwards.
        const double t = g.radians * (1 - r * g.inverseRmax);
        double n, c;
        turn.Get(t, &n, &c);
        sampler.Sample(g.cx + dx * c + dy * n, g.cy - dx * n + dy * c, reinterpret_cast<uchar*>(d + x));
    }
}

VARO_VECTOR_CLONES void WaveRow(const Sampler& sampler, double y, double across, const double* down, int width,
                                uchar* d)
{
    for (int x = 0; x < width; ++x)
        sampler.Sample(x + across, y + down[x], d + 4 * x);
}

} // namespace

QImage Twirl(const QImage& src, double angle, const EffectRun& run)
{
    QImage in, out;
    if (!Prepare(src, in, out))
        return {};
    const Rows dst(out);
    const int width = in.width();
    const double rmax = std::min(width, in.height()) / 2.0;
    const TwirlGeometry g{(width - 1) / 2.0, (in.height() - 1) / 2.0, rmax, 1 / rmax, angle * M_PI / 180.0};
    const Sampler sampler(in);
    const auto turn = std::make_unique<TurnSinCos>(g.radians);
    const bool ok = RowBands::Run(in.height(), RowBands::BandRowsFor(in.height()), run, [&](int y0, int y1) {
        // In tiles: a turned tile reads a compact patch of the source, where
        // a whole turned row would read a new cache line and page per pixel.
        constexpr int kTile = 64;
        for (int x0 = 0; x0 < width; x0 += kTile)
            for (int y = y0; y < y1; ++y)
                TwirlRow(sampler, g, *turn, y, x0, std::min(width, x0 + kTile),
                         reinterpret_cast<const quint32*>(in.constScanLine(y)),
                         reinterpret_cast<quint32*>(dst.Line(y)));
    });
    return ok ? out : QImage();
}

QImage SurfaceWave(const QImage& src, double waves, const EffectRun& run)
{
    QImage in, out;
    if (!Prepare(src, in, out))
        return {};
    const Rows dst(out);
    const int width = in.width();
    // The shift across depends on the row and the shift down on the column.
    std::vector<double> down(width);
    for (int x = 0; x < width; ++x)
        down[x] = waves * std::sin(2 * M_PI * x / 64.0);
    const Sampler sampler(in);
    const bool ok = RowBands::Run(in.height(), RowBands::BandRowsFor(in.height()), run, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const double across = waves * std::sin(2 * M_PI * y / 64.0);
            WaveRow(sampler, y, across, down.data(), width, dst.Line(y));
        }
    });
    return ok ? out : QImage();
}
