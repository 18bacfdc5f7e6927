// The image-effect routines on small pictures whose every result pixel was
// worked out by hand from the arithmetic the routines promise.
#include "effects/routines/imageeffects.h"
#include "effects/routines/rowbands.h"
#include "testutils/testmain.h"

#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <sys/resource.h>

using Routine = std::function<QImage(const QImage&, const EffectRun&)>;
// Checks the image-effect routines and the row bands they run on. Gray and Ramp build small gray
// pictures whose results were worked out by hand. Noise gives seeded pictures where pixels differ,
// and Diff names the first wrong pixel. AllRoutines lists every routine with demanding parameters,
// so the format, thread, cancel and one-pixel tests cover each one, and Recorder captures progress
// reports and can act on each. Routine is a registered metatype so routines can travel through
// QTest data rows. Later tests drive RowBands directly: its own pool, Qt's global pool, and runs
// where no helper thread can start.
Q_DECLARE_METATYPE(Routine)

namespace {

// A gray picture from rows of values, alpha 255.
QImage Gray(const QList<QList<int>>& rows)
{
    // Width comes from the first row, so every row must be at least that long.
    QImage img(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int v = rows[y][x];
            img.setPixel(x, y, qRgba(v, v, v, 255));
        }
    return img;
}

// The gray picture g(x, y) = 20 x + 5 y + 50, 4 by 4.
QImage Ramp()
{
    // Values run from 50 at the top left to 125 at the bottom right.
    QList<QList<int>> rows;
    for (int y = 0; y < 4; ++y) {
        rows.append(QList<int>());
        for (int x = 0; x < 4; ++x)
            rows.last().append(20 * x + 5 * y + 50);
    }
    return Gray(rows);
}

// Every pixel different; alpha varies too.
QImage Noise(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    // Seeded from the size, so the same width and height always give the same picture; each random
    // 32-bit value sets alpha as well as colour, and the conversion comes only after filling.
    QRandomGenerator rng(w * 1000 + h);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng.generate());
    return img.convertToFormat(format);
}

// Where a result differs from what was expected, says where and how.
QString Diff(const QImage& got, const QImage& want)
{
    // Returns an empty string when the pictures match; otherwise it gives the size mismatch or the
    // first differing pixel in row order, as eight hex digits.
    if (got.size() != want.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(got.width()).arg(got.height()).arg(want.width()).arg(want.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return QStringLiteral("at %1,%2: %3, expected %4")
                    .arg(x).arg(y).arg(got.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(want.pixel(x, y), 8, 16, QLatin1Char('0'));
    return {};
}

// Turns a routine's address into a Routine; the parameter type picks the overload that takes a
// picture and an EffectRun.
Routine Bind(QImage (*f)(const QImage&, const EffectRun&)) { return f; }

// Every routine, with parameters that make it work hard.
QList<QPair<const char*, Routine>> AllRoutines()
{
    // Scaling is listed twice, once enlarging and once reducing, so both directions are covered.
    return {
        {"color filter", [](const QImage& i, const EffectRun& r) { return ColorFilterEffect::Apply(i, 40, -60, 200, r); }},
        {"contrast", [](const QImage& i, const EffectRun& r) { return ContrastEffect::Apply(i, 37, r); }},
        {"brightness", [](const QImage& i, const EffectRun& r) { return BrightnessEffect::Apply(i, -77, r); }},
        {"smooth", [](const QImage& i, const EffectRun& r) { return ConvolutionEffect::Smooth(i, 3, r); }},
        {"sharpen", Bind(ConvolutionEffect::Sharpen)},
        {"emboss", Bind(ConvolutionEffect::Emboss)},
        {"blur", Bind(ConvolutionEffect::Blur)},
        {"edge detect", Bind(ConvolutionEffect::EdgeDetect)},
        {"pixelate", [](const QImage& i, const EffectRun& r) { return Pixelate(i, 7, r); }},
        {"twirl", [](const QImage& i, const EffectRun& r) { return Twirl(i, 300, r); }},
        {"wave", [](const QImage& i, const EffectRun& r) { return SurfaceWave(i, 13.5, r); }},
        {"grayscale", [](const QImage& i, const EffectRun& r) { return GrayscaleEffect::Apply(i, 2, r); }},
        {"invert", Bind(InvertEffect::Apply)},
        {"scale up", [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 131, 77, r); }},
        {"scale down", [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 9, 23, r); }},
    };
}

// Records every (current, total) report in order and passes the current row to onReport, which
// tests use to cancel midway or to look at Qt's pool while a routine runs.
class Recorder : public IProgressHandler {
public:
    std::function<void(int)> onReport;
    QList<QPair<int, int>> reports;
    void OnProgress(qint32 current, qint32 total) override
    {
        reports.append({current, total});
        if (onReport)
            onReport(current);
    }
};

} // namespace

class TestImageEffects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exactPixels_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<Routine>("routine");
        QTest::addColumn<QImage>("expected");
        const auto row = [](const char* name, const QImage& src, Routine f, const QImage& want) {
            QTest::newRow(name) << src << f << want;
        };
        const QImage dot = Gray({{80, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 36}});

        // Contrast 50 doubles the distance from 128: 100 becomes 128 - 56 = 72, and 200 would be
        // 272, clipped to 255.
        row("contrast 50 doubles around 128", Gray({{200, 100, 127, 0}}),
            [](const QImage& i, const EffectRun& r) { return ContrastEffect::Apply(i, 50, r); },
            Gray({{255, 72, 126, 0}}));
        // At -50 the distance halves: 0 becomes 64, and 255 becomes 128 + 63.5, rounded to 192.
        row("contrast -50 halves, ties away from zero", Gray({{129, 127, 0, 255}}),
            [](const QImage& i, const EffectRun& r) { return ContrastEffect::Apply(i, -50, r); },
            Gray({{129, 128, 64, 192}}));
        // At 100 anything below 128 goes to 0 and anything above goes to 255, while 128 itself
        // stays.
        row("contrast 100 is a threshold", Gray({{126, 128, 130, 0}}),
            [](const QImage& i, const EffectRun& r) { return ContrastEffect::Apply(i, 100, r); },
            Gray({{0, 128, 255, 0}}));
        // 250 + 20 stops at 255.
        row("brightness clamps", Gray({{10, 250, 100}}),
            [](const QImage& i, const EffectRun& r) { return BrightnessEffect::Apply(i, 20, r); },
            Gray({{30, 255, 120}}));
        // Smooth with weight 0 divides the eight neighbours by 8; the corner
        // pixel is its own neighbour three times over.
        row("smooth 0", dot,
            [](const QImage& i, const EffectRun& r) { return ConvolutionEffect::Smooth(i, 0, r); },
            Gray({{30, 20, 0, 0}, {20, 10, 0, 0}, {0, 0, 5, 9}, {0, 0, 9, 14}}));
        // With weight 10 the centre counts ten times and the sum is divided by 18. The corner
        // gives (10 × 80 + 3 × 80) / 18 = 57.8, which rounds to 58. Its right neighbour sees the
        // corner twice, 160 / 18 = 8.9, which rounds to 9.
        row("smooth 10", dot,
            [](const QImage& i, const EffectRun& r) { return ConvolutionEffect::Smooth(i, 10, r); },
            Gray({{58, 9, 0, 0}, {9, 4, 0, 0}, {0, 0, 2, 4}, {0, 0, 4, 26}}));
        // Results are clipped at 0 and at 255, and both ends are reached here.
        row("sharpen", Gray({{30, 30, 30}, {30, 40, 30}, {30, 30, 200}}), Bind(ConvolutionEffect::Sharpen),
            Gray({{20, 20, 20}, {20, 0, 0}, {20, 0, 255}}));
        // On a ramp a x + b y + c the kernel gives the pixel plus 6 a + 6 b.
        row("emboss", Ramp(), Bind(ConvolutionEffect::Emboss),
            Gray({{125, 205, 225, 185}, {145, 225, 245, 205}, {150, 230, 250, 210}, {140, 220, 240, 200}}));
        row("edge detect", Ramp(), Bind(ConvolutionEffect::EdgeDetect),
            Gray({{82, 161, 161, 82}, {89, 165, 165, 89}, {89, 165, 165, 89}, {82, 161, 161, 82}}));
        // Blocks start at the top left, and the last row and column get blocks only 1 pixel thick.
        // So 1, 2, 1, 2 average 1.5, which rounds to 2; 9 and 10 give 10; 50 and 60 give 55; and 7
        // stands alone.
        row("pixelate 2 with smaller edge blocks", Gray({{1, 2, 9}, {1, 2, 10}, {50, 60, 7}}),
            [](const QImage& i, const EffectRun& r) { return Pixelate(i, 2, r); },
            Gray({{2, 2, 10}, {2, 2, 10}, {55, 55, 7}}));
        // Samples sit at pixel centres, so the four outputs map to source positions -0.25, 0.25,
        // 0.75 and 1.25. Clamped to the ends, these give 0, 25, 75 and 100.
        row("scale up 2 by 1 to 4 by 1", Gray({{0, 100}}),
            [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 4, 1, r); },
            Gray({{0, 25, 75, 100}}));
        // Each output averages its 2 by 2 block: (0 + 101 + 0 + 0) / 4 = 25.25 gives 25, and (30 +
        // 30 + 10 + 11) / 4 = 20.25 gives 20.
        row("scale down by 2 takes pair means", Gray({{0, 101, 30, 30}, {0, 0, 10, 11}}),
            [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 2, 1, r); },
            Gray({{25, 20}}));
        // (10 + 20 + 30 + 40) / 4 = 25, and (0 + 0 + 0 + 1) / 4 = 0.25, which rounds to 0.
        row("scale down by 4 averages the area", Gray({{10, 20, 30, 40, 0, 0, 0, 1}}),
            [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 2, 1, r); },
            Gray({{25, 0}}));
        // Each output covers 4.5 pixels, so the middle 0 counts half for both: (4 × 90 + 0.5 × 0)
        // / 4.5 = 80.
        row("scale down by 4.5 weighs partly covered pixels", Gray({{90, 90, 90, 90, 0, 90, 90, 90, 90}}),
            [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 2, 1, r); },
            Gray({{80, 80}}));
        // A width of 0 and a negative height both become 1, and that one pixel averages all four:
        // (0 + 100 + 100 + 200) / 4 = 100.
        row("scale to zero gives one pixel", Gray({{0, 100}, {100, 200}}),
            [](const QImage& i, const EffectRun& r) { return ScaleEffect::BilinearScale(i, 0, -3, r); },
            Gray({{100}}));
    }
    void exactPixels()
    {
        QFETCH(QImage, source);
        QFETCH(Routine, routine);
        QFETCH(QImage, expected);
        // A deep copy is taken first, so the last check catches any write into the source through
        // shared data.
        const QImage before = source.copy();
        const QImage got = routine(source, EffectRun());
        QVERIFY2(Diff(got, expected).isEmpty(), qPrintable(Diff(got, expected)));
        QCOMPARE(source, before);
    }

    // Colour routines: each channel on its own, alpha kept.
    void colourChannels()
    {
        QImage src(3, 1, QImage::Format_ARGB32);
        src.setPixel(0, 0, qRgba(10, 200, 30, 100));
        src.setPixel(1, 0, qRgba(255, 0, 0, 0));
        src.setPixel(2, 0, qRgba(0, 0, 250, 255));
        const QImage before = src.copy();

        // Each offset is added to its channel and clipped: 200 - 50 = 150, 250 + 10 stops at 255,
        // and 0 - 50 stops at 0; alpha is kept, even 0.
        const QImage filtered = ColorFilterEffect::Apply(src, 100, -50, 10);
        QCOMPARE(filtered.pixel(0, 0), qRgba(110, 150, 40, 100));
        QCOMPARE(filtered.pixel(1, 0), qRgba(255, 0, 10, 0));
        QCOMPARE(filtered.pixel(2, 0), qRgba(100, 0, 255, 255));

        const QImage inverted = InvertEffect::Apply(src);
        // Inversion is 255 minus each colour channel with alpha kept, e.g. 10 becomes 245, so
        // applying it twice gives back the source.
        QCOMPARE(inverted.pixel(0, 0), qRgba(245, 55, 225, 100));
        QCOMPARE(InvertEffect::Apply(inverted), src);

        // 123.81, 76.245 and the tie 28.5.
        const QImage gray = GrayscaleEffect::Apply(src, 2);
        QCOMPARE(gray.pixel(0, 0), qRgba(124, 124, 124, 100));
        QCOMPARE(gray.pixel(1, 0), qRgba(76, 76, 76, 0));
        QCOMPARE(gray.pixel(2, 0), qRgba(29, 29, 29, 255));
        QCOMPARE(src, before);
    }

    // The fast luma arithmetic against the exact one, for every colour.
    void grayscaleEveryColour()
    {
        // 4096 × 4096 is 2^24 pixels, and y × 4096 + x read as 0xRRGGBB gives each 24-bit colour
        // exactly once.
        QImage all(4096, 4096, QImage::Format_RGB32);
        for (int y = 0; y < 4096; ++y) {
            quint32* line = reinterpret_cast<quint32*>(all.scanLine(y));
            for (int x = 0; x < 4096; ++x)
                line[x] = 0xff000000u | quint32(y * 4096 + x);
        }
        const QImage gray = GrayscaleEffect::Apply(all, 2);
        for (int y = 0; y < 4096; ++y) {
            const quint32* line = reinterpret_cast<const quint32*>(gray.constScanLine(y));
            for (int x = 0; x < 4096; ++x) {
                const quint32 c = quint32(y * 4096 + x);
                // The exact luma uses weights 299, 587 and 114 per thousand, and adding 500 makes
                // the integer division round halves up.
                const quint32 luma = (299 * (c >> 16) + 587 * ((c >> 8) & 0xff) + 114 * (c & 0xff) + 500) / 1000;
                if (line[x] != (0xff000000u | luma * 0x010101u))
                    QFAIL(qPrintable(QStringLiteral("colour %1").arg(c, 6, 16, QLatin1Char('0'))));
            }
        }
    }

    // A single bright pixel spreads as the normalised Gaussian of sigma 2;
    // a flat picture stays flat; alpha stays.
    void blur()
    {
        QImage dot(13, 13, QImage::Format_ARGB32);
        dot.fill(qRgba(0, 0, 0, 77));
        dot.setPixel(6, 6, qRgba(255, 255, 255, 200));
        // exp(-d² / 8) is the Gaussian with 2σ² = 8, that is σ = 2. Dividing by the sum normalises
        // it, and each expected pixel is the product of the horizontal and vertical weights.
        double g[13], sum = 0;
        for (int i = 0; i < 13; ++i)
            sum += g[i] = std::exp(-(i - 6) * (i - 6) / 8.0);
        const QImage out = ConvolutionEffect::Blur(dot);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) {
                const int want = int(std::lround(255 * g[x] / sum * g[y] / sum));
                // Each pixel must be within 1 of the ideal value to allow for rounding, symmetric
                // in x and y, and its alpha untouched.
                QVERIFY2(qAbs(qRed(out.pixel(x, y)) - want) <= 1, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                QCOMPARE(qRed(out.pixel(x, y)), qRed(out.pixel(y, x)));
                QCOMPARE(qAlpha(out.pixel(x, y)), x == 6 && y == 6 ? 200 : 77);
            }
        QImage flat(20, 3, QImage::Format_RGB32);
        flat.fill(qRgb(13, 200, 255));
        // A flat picture blurs to itself, edges included.
        QCOMPARE(ConvolutionEffect::Blur(flat), flat);
    }

    // On 9 by 9 the disc has radius 4.5 about (4, 4): at radius 2 an angle of
    // 324 degrees turns by 180 and one of 162 by 90, counter-clockwise.
    void twirl()
    {
        const QImage src = Noise(9, 9);
        const QImage before = src.copy();
        const QImage half = Twirl(src, 324);
        // After half a turn, (2, 4), two pixels left of the centre, ends up two pixels right of
        // it.
        QCOMPARE(half.pixel(6, 4), src.pixel(2, 4));
        QCOMPARE(half.pixel(4, 6), src.pixel(4, 2));
        QCOMPARE(half.pixel(4, 4), src.pixel(4, 4));
        const QImage quarter = Twirl(src, 162);
        QCOMPARE(quarter.pixel(6, 4), src.pixel(4, 2));
        QCOMPARE(quarter.pixel(4, 2), src.pixel(2, 4));
        // The corners lie outside radius 4.5 and keep their pixels, while (4, 0), at radius 4,
        // lies inside and is moved.
        for (const QImage& out : {half, quarter})
            for (const QPoint p : {QPoint(0, 0), QPoint(8, 1), QPoint(0, 8), QPoint(4, 0) /* radius 4 < 4.5 */})
                QCOMPARE(out.pixel(p) == src.pixel(p), p != QPoint(4, 0));
        QCOMPARE(Twirl(src, 0), src);
        QCOMPARE(src, before);
    }

    void wave()
    {
        const QImage src = Noise(32, 32);
        const QImage out = SurfaceWave(src, 2);
        // With amplitude 2 the centre and both edge midpoints sample 2 pixels further along, while
        // the corner samples itself; amplitude 0 is the identity.
        QCOMPARE(out.pixel(16, 16), src.pixel(18, 18));
        QCOMPARE(out.pixel(0, 16), src.pixel(2, 16));
        QCOMPARE(out.pixel(16, 0), src.pixel(16, 2));
        QCOMPARE(out.pixel(0, 0), src.pixel(0, 0));
        QCOMPARE(SurfaceWave(src, 0), src);
    }

    // Parameters at and past their ends: no crash, the right size, samples
    // taken from inside the picture.
    void extremeParameters_data()
    {
        QTest::addColumn<Routine>("routine");
        QTest::newRow("twirl 360") << Routine([](const QImage& i, const EffectRun& r) { return Twirl(i, 360, r); });
        QTest::newRow("twirl -1e9") << Routine([](const QImage& i, const EffectRun& r) { return Twirl(i, -1e9, r); });
        QTest::newRow("twirl nan") << Routine([](const QImage& i, const EffectRun& r) { return Twirl(i, qQNaN(), r); });
        QTest::newRow("wave 50") << Routine([](const QImage& i, const EffectRun& r) { return SurfaceWave(i, 50, r); });
        QTest::newRow("wave -1e12") << Routine([](const QImage& i, const EffectRun& r) { return SurfaceWave(i, -1e12, r); });
        QTest::newRow("wave inf") << Routine([](const QImage& i, const EffectRun& r) { return SurfaceWave(i, qInf(), r); });
        QTest::newRow("pixelate 15") << Routine([](const QImage& i, const EffectRun& r) { return Pixelate(i, 15, r); });
        QTest::newRow("pixelate -4") << Routine([](const QImage& i, const EffectRun& r) { return Pixelate(i, -4, r); });
        QTest::newRow("smooth -8") << Routine([](const QImage& i, const EffectRun& r) { return ConvolutionEffect::Smooth(i, -8, r); });
    }
    void extremeParameters()
    {
        QFETCH(Routine, routine);
        for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(40, 70)}) {
            // Two colours only: every sample must be one of them or between.
            QImage src(size, QImage::Format_ARGB32);
            src.fill(qRgba(10, 20, 30, 40));
            src.setPixel(0, 0, qRgba(110, 120, 130, 140));
            const QImage out = routine(src, EffectRun());
            QCOMPARE(out.size(), size);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb p = out.pixel(x, y);
                    QVERIFY(qRed(p) >= 10 && qRed(p) <= 110);
                    // Both colours have green 10 above red, so any blend between them, with both
                    // channels rounded alike, keeps that gap.
                    QCOMPARE(qGreen(p) - qRed(p), 10);
                }
        }
    }

    // A 1 by 1 picture: every neighbour is the pixel itself.
    void onePixel()
    {
        QImage src(1, 1, QImage::Format_ARGB32);
        src.setPixel(0, 0, qRgba(90, 140, 200, 120));
        for (const auto& [name, routine] : AllRoutines()) {
            const QImage out = routine(src, EffectRun());
            QVERIFY2(!out.isNull(), name);
            const QByteArray n(name);
            // Every neighbour equals the pixel, so edge detection gives black with alpha kept, and
            // the neighbourhood routines give the pixel back.
            if (n == "edge detect")
                QCOMPARE(out.pixel(0, 0), qRgba(0, 0, 0, 120));
            else if (n.startsWith("scale"))
                QCOMPARE(out.pixel(out.width() - 1, out.height() - 1), src.pixel(0, 0));
            else if (n == "twirl" || n == "wave" || n == "pixelate" || n == "blur" || n == "smooth"
                     || n == "sharpen" || n == "emboss")
                QVERIFY2(out.pixel(0, 0) == src.pixel(0, 0), name);
        }
    }

    // Other formats are taken as their 8-bit ARGB content; pictures without
    // alpha stay without.
    void otherFormats_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<int>("resultFormat");
        // Made from an RGB32 source, the indexed picture has no alpha and its result is RGB32; the
        // formats with alpha come back as ARGB32.
        QImage indexed = Noise(11, 7, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("indexed") << indexed << int(QImage::Format_RGB32);
        QTest::newRow("grayscale 8") << Noise(11, 7).convertToFormat(QImage::Format_Grayscale8) << int(QImage::Format_RGB32);
        QTest::newRow("16-bit with alpha") << Noise(11, 7).convertToFormat(QImage::Format_RGBA64) << int(QImage::Format_ARGB32);
        QTest::newRow("premultiplied") << Noise(11, 7).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                       << int(QImage::Format_ARGB32);
        QTest::newRow("rgb888") << Noise(11, 7).convertToFormat(QImage::Format_RGB888) << int(QImage::Format_RGB32);
    }
    void otherFormats()
    {
        QFETCH(QImage, source);
        QFETCH(int, resultFormat);
        const QImage before = source.copy();
        const QImage as32 = source.convertToFormat(QImage::Format(resultFormat));
        // EnsurePictureCompatible converts to the same 8-bit format the result should have.
        QCOMPARE(EnsurePictureCompatible(source), as32);
        for (const auto& [name, routine] : AllRoutines()) {
            const QImage out = routine(source, EffectRun());
            QCOMPARE(out.format(), QImage::Format(resultFormat));
            // Running on the original format gives the same pixels as running on the converted
            // copy.
            QVERIFY2(out == routine(as32, EffectRun()), name);
        }
        QCOMPARE(source, before);
    }

    // Bands never change a result: one thread, three, all.
    void sameOnAnyThreads()
    {
        const QImage src = Noise(97, 263);
        for (const auto& [name, routine] : AllRoutines()) {
            EffectRun one;
            // A default EffectRun is the third case beside one thread and three, and all three
            // must agree bit for bit.
            one.threads = 1;
            EffectRun three;
            three.threads = 3;
            const QImage a = routine(src, one);
            QVERIFY2(a == routine(src, EffectRun()), name);
            QVERIFY2(a == routine(src, three), name);
        }
    }

    // Reports rise in row order from 0 to all rows; on one thread there are
    // about a hundred (with helpers some may be merged, never more).
    void progress()
    {
        const QImage src = Noise(20, 250);
        for (const Routine& routine : {Routine([](const QImage& i, const EffectRun& r) { return Twirl(i, 90, r); }),
                                       Routine([](const QImage& i, const EffectRun& r) { return SurfaceWave(i, 9, r); })}) {
            // 0 is the default case with helpers allowed, while 1 keeps all work on the caller.
            for (int threads : {1, 0}) {
                Recorder recorder;
                EffectRun run;
                run.progress = &recorder;
                run.threads = threads;
                QVERIFY(!routine(src, run).isNull());
                // The first report is (0, 250) and the last (250, 250); merging may drop reports
                // but never add any, and the rows done only rise.
                QCOMPARE(recorder.reports.first(), qMakePair(0, 250));
                QCOMPARE(recorder.reports.last(), qMakePair(250, 250));
                QVERIFY(recorder.reports.size() <= 102);
                if (threads == 1)
                    QVERIFY(recorder.reports.size() >= 80);
                for (int i = 1; i < recorder.reports.size(); ++i)
                    QVERIFY(recorder.reports[i].first > recorder.reports[i - 1].first);
            }
        }
        // A picture lower than a hundred rows reports each row.
        Recorder small;
        EffectRun run;
        run.threads = 1;
        run.progress = &small;
        Twirl(Noise(5, 3), 90, run);
        // With three rows there is one report before any row and one after each row.
        QCOMPARE(small.reports, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    }

    // Cancelled before it starts or while it runs, a routine gives nothing
    // and stops early.
    void cancel()
    {
        const QImage src = Noise(50, 400);
        EffectRun run;
        run.cancel.Cancel();
        // Cancelled before the call, every routine gives a null picture.
        for (const auto& [name, routine] : AllRoutines())
            QVERIFY2(routine(src, run).isNull(), name);

        Recorder recorder;
        EffectRun midway;
        midway.threads = 1;
        midway.progress = &recorder;
        // The copied token cancels this same run: Twirl below comes back null once the report hook
        // fires it at row 100.
        const CancelToken token = midway.cancel;
        recorder.onReport = [&](int current) {
            if (current >= 100)
                token.Cancel();
        };
        QVERIFY(Twirl(src, 200, midway).isNull());
        // The last report stays below the 400 rows, so the work stopped after the cancel.
        QVERIFY(recorder.reports.last().first < 400);
    }

    // Results of many megabytes live in memory of their own; they behave as
    // any picture, also once the source is gone and when they are changed.
    void largePictures()
    {
        QImage inverted;
        // About 8.8 MB of ARGB32 pixels (1700 × 1300 × 4 bytes).
        QImage src = Noise(1700, 1300);
        {
            const QImage copy = src.copy();
            inverted = InvertEffect::Apply(copy);
        }
        QCOMPARE(inverted.format(), QImage::Format_ARGB32);
        QImage twice = InvertEffect::Apply(inverted);
        QCOMPARE(twice, src);
        // kept shares its data with twice until setPixel, which must detach twice and leave kept
        // equal to the source.
        const QImage kept = twice;
        twice.setPixel(5, 5, qRgba(1, 2, 3, 4));
        QCOMPARE(kept, src);
        QCOMPARE(twice.pixel(5, 5), qRgba(1, 2, 3, 4));
    }

    // Qt draws scaled pictures on its global pool and waits for it on the
    // GUI thread: a run leaves that pool alone, every one of its threads
    // free while the bands are worked.
    void bandsLeaveQtPoolFree()
    {
        QThreadPool* qtPool = QThreadPool::globalInstance();
        std::mutex mutex;
        QSet<QThread*> threads;
        bool qtPoolUsed = false;
        const QImage src = Noise(64, 400);
        // Each band sleeps 1 ms so other threads have time to take bands. The callback records
        // which thread ran each band, and whether Qt's global pool ran it or was busy meanwhile.
        const bool ok = RowBands::Run(400, 1, EffectRun(), [&](int, int) {
            QThread::msleep(1);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(QThread::currentThread());
            qtPoolUsed = qtPoolUsed || qtPool->contains(QThread::currentThread()) || qtPool->activeThreadCount() > 0;
        });
        QVERIFY(ok);
        QVERIFY(!qtPoolUsed);
        // More than one thread is expected only where the machine offers more than two.
        if (QThread::idealThreadCount() > 2)
            QVERIFY2(threads.size() > 1, "the bands' own pool helps the caller");
        // The twirl, the slowest routine, the same.
        qtPoolUsed = false;
        EffectRun run;
        Recorder recorder;
        // The same check is made at each report of a twirl running on the default threads.
        recorder.onReport = [&](int) { qtPoolUsed = qtPoolUsed || qtPool->activeThreadCount() > 0; };
        run.progress = &recorder;
        QVERIFY(!Twirl(Noise(300, 300), 300, run).isNull());
        QVERIFY(!qtPoolUsed);
    }

    // When no helper can start, the calling thread works every band, and no
    // helper is left waiting in the pool.
    void bandsWithoutHelpers_data()
    {
        QTest::addColumn<bool>("addressSpaceLimit");
        QTest::newRow("pool busy") << false;
        QTest::newRow("threads cannot be made") << true;
    }

    void bandsWithoutHelpers()
    {
        QFETCH(bool, addressSpaceLimit);
        QThreadPool& pool = RowBands::Pool();
        pool.waitForDone();  // no idle thread is left to take a helper
        QSemaphore release;
        rlimit before{};
        getrlimit(RLIMIT_AS, &before);
        if (addressSpaceLimit) {
            // Just above what the process maps now, and stacks larger than
            // what is left (and than any the C library keeps for reuse): a
            // pool thread cannot be made.
            QFile maps(QStringLiteral("/proc/self/statm"));
            QVERIFY(maps.open(QIODevice::ReadOnly));
            // The first field of /proc/self/statm is the process's total size in pages, here
            // counted as 4096 bytes each.
            const qint64 pages = maps.readAll().split(' ').first().toLongLong();
            rlimit tight = before;
            // This leaves 16 MiB above the current size, while each new pool thread asks for a 64
            // MiB stack.
            tight.rlim_cur = rlim_t(pages * 4096 + (16 << 20));
            pool.setStackSize(64u << 20);
            QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
        } else {
            // Otherwise every pool thread is kept busy waiting on the semaphore until it is
            // released below.
            for (int i = 0; i < pool.maxThreadCount(); ++i)
                pool.start([&release] { release.acquire(); });
        }
        std::atomic<int> onCaller{0};
        std::atomic<int> bands{0};
        QThread* caller = QThread::currentThread();
        // All 200 bands must run, and every one of them on the calling thread.
        const bool ok = RowBands::Run(200, 1, EffectRun(), [&](int, int) {
            ++bands;
            onCaller += QThread::currentThread() == caller;
        });
        // The limit, stack size and blockers are restored before any check, because a failing
        // QVERIFY returns at once and would leave the process limited or the pool blocked.
        setrlimit(RLIMIT_AS, &before);
        pool.setStackSize(0);
        release.release(pool.maxThreadCount());
        QVERIFY(ok);
        QCOMPARE(bands.load(), 200);
        QCOMPARE(onCaller.load(), 200);
        // The blockers end (threads that never started never end).
        if (!addressSpaceLimit)
            QVERIFY(pool.waitForDone(10000));
    }

    void tooLarge()
    {
        const QImage src = Noise(4, 4);
        // A 2^20 by 2^20 result cannot be made, so a null picture comes back, as it also does for
        // a null source.
        QVERIFY(ScaleEffect::BilinearScale(src, 1 << 20, 1 << 20).isNull());
        QVERIFY(ScaleEffect::BilinearScale(QImage(), 4, 4).isNull());
        // Asking EnsurePictureBits for 32 bits turns an indexed picture into ARGB32.
        QCOMPARE(EnsurePictureBits(src.convertToFormat(QImage::Format_Indexed8), 32).format(), QImage::Format_ARGB32);
    }
};

VARO_TEST_GUI_MAIN(TestImageEffects)
#include "test_imageeffects.moc"
