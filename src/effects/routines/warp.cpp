// The effects that move pixels: twirl and surface wave. Each result pixel
// samples the source at a computed position, bilinearly, alpha included.
// Both report their progress.
#include "effects/routines/imageeffects.h"
#include "effects/routines/pixelwork.h"
#include "effects/routines/rowbands.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace PixelWork;

namespace {

// Bilinear sample at (sx, sy); a position off the picture takes the nearest
// edge, which is what edge pixels repeated outside would give.
class Sampler {
public:
    explicit Sampler(const QImage& src)
        : m_src(src), m_maxX(src.width() - 1), m_maxY(src.height() - 1) {}

    void Sample(double sx, double sy, uchar* out) const
    {
        // Written so that a position that is not a number lands on 0.
        sx = sx > 0 ? (sx < m_maxX ? sx : m_maxX) : 0;
        sy = sy > 0 ? (sy < m_maxY ? sy : m_maxY) : 0;
        const int x0 = int(sx);
        const int y0 = int(sy);
        const double fx = sx - x0;
        const double fy = sy - y0;
        const int x1 = std::min(x0 + 1, m_maxX);
        const int y1 = std::min(y0 + 1, m_maxY);
        const uchar* r0 = m_src.constScanLine(y0);
        const uchar* r1 = m_src.constScanLine(y1);
        const uchar* p00 = r0 + 4 * x0;
        const uchar* p10 = r0 + 4 * x1;
        const uchar* p01 = r1 + 4 * x0;
        const uchar* p11 = r1 + 4 * x1;
        for (int c = 0; c < 4; ++c) {
            const double top = p00[c] + fx * (p10[c] - p00[c]);
            const double bottom = p01[c] + fx * (p11[c] - p01[c]);
            // Never negative, so adding a half and dropping the fraction
            // rounds half away from zero.
            out[c] = uchar(std::min(255.0, top + fy * (bottom - top) + 0.5));
        }
    }

private:
    const QImage& m_src;
    int m_maxX;
    int m_maxY;
};

} // namespace

QImage Twirl(const QImage& src, double angle, const EffectRun& run)
{
    const QImage in = Source(src);
    if (in.isNull())
        return {};
    QImage out = Result(in);
    if (out.isNull())
        return {};
    const int width = in.width();
    const double cx = (width - 1) / 2.0;
    const double cy = (in.height() - 1) / 2.0;
    const double rmax = std::min(width, in.height()) / 2.0;
    const double radians = angle * M_PI / 180.0;
    const Sampler sampler(in);
    const bool ok = RowBands::Run(in.height(), RowBands::BandRowsFor(in.height()), run, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const quint32* s = reinterpret_cast<const quint32*>(in.constScanLine(y));
            quint32* d = reinterpret_cast<quint32*>(out.scanLine(y));
            const double dy = y - cy;
            for (int x = 0; x < width; ++x) {
                const double dx = x - cx;
                const double r = std::sqrt(dx * dx + dy * dy);
                if (r >= rmax) {
                    d[x] = s[x];
                    continue;
                }
                // Counter-clockwise on screen, where y grows downwards.
                const double t = radians * (1 - r / rmax);
                const double c = std::cos(t);
                const double n = std::sin(t);
                sampler.Sample(cx + dx * c + dy * n, cy - dx * n + dy * c, reinterpret_cast<uchar*>(d + x));
            }
        }
    });
    return ok ? out : QImage();
}

QImage SurfaceWave(const QImage& src, double waves, const EffectRun& run)
{
    const QImage in = Source(src);
    if (in.isNull())
        return {};
    QImage out = Result(in);
    if (out.isNull())
        return {};
    const int width = in.width();
    // The shift across depends on the row and the shift down on the column.
    std::vector<double> down(width);
    for (int x = 0; x < width; ++x)
        down[x] = waves * std::sin(2 * M_PI * x / 64.0);
    const Sampler sampler(in);
    const bool ok = RowBands::Run(in.height(), RowBands::BandRowsFor(in.height()), run, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const double across = waves * std::sin(2 * M_PI * y / 64.0);
            uchar* d = out.scanLine(y);
            for (int x = 0; x < width; ++x)
                sampler.Sample(x + across, y + down[x], d + 4 * x);
        }
    });
    return ok ? out : QImage();
}
