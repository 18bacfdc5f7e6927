#pragma once
// TIFF files for the tests of the readers of TIFF: the forms ImageMagick and
// libtiff write, what libtiff says a file's first page is, the picture Qt's
// reader shows of it, and its block means at a reduction.
#include "media/decode/pictureweight.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QMetaType>
#include <tiffio.h>
#include <utility>
#include <vector>

namespace TiffFixtures {

// What a file's first page must say for its row to test the form it names.
struct Form {
    int photometric = PHOTOMETRIC_RGB;
    int bits = 8;
    int samples = 3;
    int compression = -1;  // any
    bool tiled = false;
    int orientation = ORIENTATION_TOPLEFT;
    int planar = PLANARCONFIG_CONTIG;
};

} // namespace TiffFixtures

Q_DECLARE_METATYPE(TiffFixtures::Form)

namespace TiffFixtures {

// The page's form, as libtiff reads it.
inline Form FormOf(const QString& path)
{
    Form out;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    uint16_t photometric = 0, bits = 0, samples = 0, compression = 0, orientation = 0, planar = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    out = {photometric, bits, samples, compression, bool(TIFFIsTiled(tif)), orientation, planar};
    TIFFClose(tif);
    return out;
}

inline QString Differs(const Form& want, const Form& got)
{
    if (want.photometric == got.photometric && want.bits == got.bits && want.samples == got.samples
        && (want.compression < 0 || want.compression == got.compression) && want.tiled == got.tiled
        && want.orientation == got.orientation && want.planar == got.planar)
        return {};
    return QStringLiteral("the file is photometric %1, %2 bits, %3 samples, compression %4, tiled %5, orientation %6, "
                          "planes %7")
        .arg(got.photometric)
        .arg(got.bits)
        .arg(got.samples)
        .arg(got.compression)
        .arg(got.tiled)
        .arg(got.orientation)
        .arg(got.planar);
}

// Smooth colours that run a different way on each channel (a turn or a
// mirror shows), a checkerboard of single pixels (a reduction that thins
// shows black or white, not grey), and alpha that fades across.
inline QImage Source(QSize size, bool alpha)
{
    QImage out(size, QImage::Format_ARGB32);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool checker = x >= w / 2 && x < w / 2 + 64 && y >= h / 3 && y < h / 3 + 64;
            const int v = (x + y) % 2 ? 255 : 0;
            const int a = alpha ? 255 - x * 200 / (w - 1) : 255;
            line[x] = checker ? qRgba(v, v, v, a)
                              : qRgba(x * 255 / (w - 1), y * 255 / (h - 1), 255 - (x + y) * 127 / (w + h), a);
        }
    }
    return alpha ? out : out.convertToFormat(QImage::Format_RGB32);
}

// The mean of each k x k block of `full` (premultiplied), where `size` is
// `full` at 1/k; null when it is no whole fraction of it.
inline QImage BlockMeans(const QImage& full, QSize size)
{
    const int W = full.width(), H = full.height();
    int k = 1;
    while (k <= W && ((W + k - 1) / k != size.width() || (H + k - 1) / k != size.height()))
        ++k;
    if (k > W)
        return {};
    const QImage src = full.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            quint32 s[4] = {};
            quint32 n = 0;
            for (int j = y * k; j < qMin(H, (y + 1) * k); ++j)
                for (int i = x * k; i < qMin(W, (x + 1) * k); ++i, ++n) {
                    const QRgb c = src.pixel(i, j);
                    s[0] += qAlpha(c);
                    s[1] += qRed(c);
                    s[2] += qGreen(c);
                    s[3] += qBlue(c);
                }
            const auto mean = [n](quint32 v) { return int((v + n / 2) / n); };
            out.setPixel(x, y, qRgba(mean(s[1]), mean(s[2]), mean(s[3]), mean(s[0])));
        }
    return out;
}

// Where `got` differs from `want` by more than `tolerance` in a channel.
inline QString Mismatch(const QImage& got, const QImage& want, int tolerance)
{
    if (want.isNull())
        return QStringLiteral("%1 x %2 is no whole fraction of the picture").arg(got.width()).arg(got.height());
    const QImage g = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = g.pixel(x, y), b = want.pixel(x, y);
            const int diff = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                                  qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
            if (diff > tolerance)
                return QStringLiteral("at (%1, %2) of %3 x %4: #%5, Qt's #%6")
                    .arg(x)
                    .arg(y)
                    .arg(want.width())
                    .arg(want.height())
                    .arg(a, 8, 16, QLatin1Char('0'))
                    .arg(b, 8, 16, QLatin1Char('0'));
        }
    return {};
}

// A file's first page as Qt's reader shows it, with the resolution the
// program reports for it.
struct QtShows {
    QImage image;
    int resolution = 72;
};
inline QtShows ReadByQt(const QString& path)
{
    QImageReader reader(path, "tiff");
    reader.setAutoTransform(true);
    QtShows out;
    out.image = reader.read();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const int dpi = qRound(out.image.dotsPerMeterX() * 0.0254);
    if (dpi > 0 && PictureWeight::DeclaresResolution(file, PictureWeight::Kind::Tiff))
        out.resolution = dpi;
    return out;
}

// An RGB TIFF of `width` x `height` in LZW strips of `stripRows` rows, every
// strip the same coded bytes: four upright stripes of colour. Written as
// coded bytes, so a picture of hundreds of megapixels takes a moment and a
// few megabytes.
inline constexpr QRgb kStripes[4] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(128, 128, 128)};
inline bool StripedTiff(const QString& path, uint32_t width, uint32_t height, uint32_t stripRows)
{
    const auto fields = [&](TIFF* tif, uint32_t rows) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stripRows);
    };
    // One strip, coded by libtiff.
    const QByteArray onePath = QFile::encodeName(path + QStringLiteral(".strip"));
    std::vector<uchar> pixels(size_t(width) * 3 * stripRows);
    for (uint32_t y = 0; y < stripRows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const QRgb c = kStripes[x * 4 / width];
            uchar* p = pixels.data() + (size_t(y) * width + x) * 3;
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
        }
    TIFF* one = TIFFOpen(onePath.constData(), "w");
    if (!one)
        return false;
    fields(one, stripRows);
    const bool written = TIFFWriteEncodedStrip(one, 0, pixels.data(), tmsize_t(pixels.size())) >= 0;
    TIFFClose(one);
    one = TIFFOpen(onePath.constData(), "r");
    if (!written || !one)
        return false;
    std::vector<uchar> coded(size_t(TIFFRawStripSize(one, 0)));
    const bool read = TIFFReadRawStrip(one, 0, coded.data(), tmsize_t(coded.size())) == tmsize_t(coded.size());
    TIFFClose(one);
    QFile::remove(QFile::decodeName(onePath));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!read || !tif)
        return false;
    fields(tif, height);
    bool ok = true;
    for (uint32_t s = 0; ok && s < (height + stripRows - 1) / stripRows; ++s)
        ok = TIFFWriteRawStrip(tif, s, coded.data(), tmsize_t(coded.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// An uncompressed RGB TIFF of `width` x `height`, its directory before its
// pixels (grey ramps), all in one strip.
inline QByteArray Uncompressed(int width, int height)
{
    QByteArray b("II*\0", 4);
    const auto le16 = [&b](int v) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    };
    const auto le32 = [&](quint32 v) {
        le16(int(v & 0xFFFF));
        le16(int(v >> 16));
    };
    le32(8);
    const QList<std::pair<int, quint32>> tags = {{256, quint32(width)}, {257, quint32(height)}, {258, 8}, {259, 1},
                                                 {262, 2}, {273, 8 + 2 + 9 * 12 + 4}, {277, 3},
                                                 {278, quint32(height)}, {279, quint32(width * height * 3)}};
    le16(int(tags.size()));
    for (const auto& [tag, value] : tags) {
        le16(tag);
        le16(4);
        le32(1);
        le32(value);
    }
    le32(0);
    for (int i = 0; i < width * height * 3; ++i)
        b += char(i % 251);
    return b;
}

} // namespace TiffFixtures
