#include "media/decode/tiffrows.h"

#include "media/decode/rowshrink.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <tiffio.h>

namespace RowReader {
namespace {

// A band of raster this large at least (several strips or tiles read in one
// call), and no larger than the tallest unless one strip or tile is taller.
constexpr qint64 kBandBytes = qint64(512) << 10;
constexpr qint64 kTallestBand = qint64(128) << 20;

// libtiff's access to the file: reads at the offsets it asks for from the
// device the program's descriptor stands behind; no writing, no mapping.
QIODevice* Device(thandle_t handle)
{
    return static_cast<QIODevice*>(handle);
}
tmsize_t ReadProc(thandle_t handle, void* into, tmsize_t n)
{
    return tmsize_t(Device(handle)->read(static_cast<char*>(into), qint64(n)));
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}
toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = Device(handle);
    const qint64 base = whence == SEEK_CUR ? device->pos() : whence == SEEK_END ? device->size() : 0;
    const qint64 to = base + qint64(offset);
    if (to < 0 || !device->seek(to))
        return toff_t(-1);
    return toff_t(to);
}
int CloseProc(thandle_t)
{
    return 0;
}
toff_t SizeProc(thandle_t handle)
{
    return toff_t(Device(handle)->size());
}
int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages about this file go nowhere: the answer says what
// failed, and the handlers of the whole process belong to ImageMagick's
// TIFF coder, which reports into an exception of a read long gone.
int NoMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The first page of the file, open for reading; closed when it goes, the
// device back at its start.
class OpenTiff {
public:
    explicit OpenTiff(QIODevice& device)
        : m_device(device)
    {
        m_device.seek(0);
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options)
            return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, NoMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, NoMessage, nullptr);
        m_tif = TIFFClientOpenExt("picture", "rm", &m_device, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    ~OpenTiff()
    {
        if (m_tif)
            TIFFClose(m_tif);
        m_device.seek(0);
    }
    OpenTiff(const OpenTiff&) = delete;
    OpenTiff& operator=(const OpenTiff&) = delete;
    TIFF* tif() const { return m_tif; }

private:
    QIODevice& m_device;
    TIFF* m_tif = nullptr;
};

// libtiff's conversion of the page into colours, ended when it goes.
class Colours {
public:
    explicit Colours(TIFF* tif)
    {
        char message[1024];
        m_begun = TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&m_image, tif, 1, message);
    }
    ~Colours()
    {
        if (m_begun)
            TIFFRGBAImageEnd(&m_image);
    }
    Colours(const Colours&) = delete;
    Colours& operator=(const Colours&) = delete;
    bool begun() const { return m_begun; }
    TIFFRGBAImage& image() { return m_image; }

private:
    TIFFRGBAImage m_image{};
    bool m_begun = false;
};

// The bits a pixel takes in the picture Qt's TIFF reader makes of the page
// (1 for bilevel, 8 for grey and palettes, 16 for 16-bit grey, 64 for 16-bit
// colour, 128 for 32-bit floats, else 32): the depth the program reports,
// whichever way the file was read.
int QtDepth(TIFF* tif)
{
    uint16_t photometric = 0, bits = 1, samples = 1, sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool floats = sampleFormat == SAMPLEFORMAT_IEEEFP;
    if (grey && bits == 1 && samples == 1)
        return 1;
    if (photometric == PHOTOMETRIC_MINISBLACK && bits == 16 && samples == 1 && !floats)
        return 16;
    if ((grey || photometric == PHOTOMETRIC_PALETTE) && bits == 8 && samples == 1)
        return 8;
    const bool colour = photometric == PHOTOMETRIC_RGB || (photometric == PHOTOMETRIC_MINISBLACK && samples < 4);
    if (colour && bits == 16)
        return 64;
    if (colour && bits == 32 && floats)
        return 128;
    return 32;
}

// The horizontal resolution as Qt's reader sets it on its picture (`dpm`,
// the dots per metre a picture has when the file gives no unit it knows),
// 72 when the file gives none.
int Resolution(TIFF* tif, int dpm)
{
    float x = 0, y = 0;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x))
        return 72;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : unit == RESUNIT_INCH ? 100 / 2.54 : 0;
    const double given = double(x) * perMetre;
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) && std::isfinite(given) && given >= 0.5 && given < 2e9)
        dpm = qRound(given);
    const int dpi = qRound(dpm * 0.0254);
    return dpi > 0 ? dpi : 72;
}

// Rows read in one call: whole strips or tiles, several while they are
// small; a strip taller than the tallest band is read in parts.
uint32_t BandRows(TIFF* tif, uint32_t width, uint32_t height)
{
    uint32_t unit = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = qBound<uint32_t>(1, unit, height);
    const qint64 rowBytes = qint64(width) * 4;
    qint64 rows = unit;
    if (rows * rowBytes < kBandBytes)
        rows *= qMax<qint64>(1, kBandBytes / (rows * rowBytes));
    else if (rows * rowBytes > kTallestBand)
        rows = qMax<qint64>(16, kTallestBand / rowBytes / 16 * 16);
    return uint32_t(qMin<qint64>(rows, height));
}

// A row of libtiff's raster (R, G, B, A from the low byte up) as the
// picture's pixels, mirrored when asked, premultiplied when its alpha is
// not yet.
void ToPixels(uint32_t* row, uint32_t width, bool mirror, bool premultiply)
{
    if (mirror)
        std::reverse(row, row + width);
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = row[x];
        row[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
    }
    if (premultiply)
        for (uint32_t x = 0; x < width; ++x)
            row[x] = qPremultiply(row[x]);
}

// Each row of the page in colours, in the order stored, to `take` (its
// row number and the row, which it may change). Contiguous strips are read a
// row at a time, libtiff keeping its place in the strip: a decode holds a
// coded strip and a row, never a decoded strip or the picture. Tiles,
// planes apart and subsampled colour go through libtiff's own reading of
// rectangles, whole strips or rows of tiles at a time.
template <typename Take>
PictureFailure ReadRows(TIFFRGBAImage& raster, Take take)
{
    TIFF* tif = raster.tif;
    const uint32_t width = raster.width, height = raster.height;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool byRows = !TIFFIsTiled(tif) && raster.isContig && raster.photometric != PHOTOMETRIC_YCBCR
        && compression != COMPRESSION_OJPEG;
    const uint32_t bandRows = byRows ? 1 : BandRows(tif, width, height);
    const tmsize_t scanline = byRows ? TIFFScanlineSize(tif) : 0;
    std::unique_ptr<uint32_t[]> band(new (std::nothrow) uint32_t[size_t(width) * bandRows]);
    std::unique_ptr<uchar[]> samples(scanline > 0 ? new (std::nothrow) uchar[size_t(scanline)] : nullptr);
    if (!band || (byRows && !samples))
        return PictureFailure::TooLarge;
    for (uint32_t top = 0, read = 0; top < height; top += bandRows, ++read) {
        if ((!byRows || read % 64 == 0) && PictureDecoder::Cancelled())
            return PictureFailure::Cancelled;
        const uint32_t rows = qMin(bandRows, height - top);
        if (byRows) {
            if (TIFFReadScanline(tif, samples.get(), top, 0) < 0)
                return PictureFailure::Damaged;
            raster.put.contig(&raster, band.get(), 0, top, width, 1, 0, 0, samples.get());
        } else {
            raster.row_offset = int(top);
            raster.col_offset = 0;
            if (!TIFFRGBAImageGet(&raster, band.get(), width, rows))
                return PictureFailure::Damaged;
        }
        for (uint32_t i = 0; i < rows; ++i)
            take(top + i, band.get() + size_t(i) * width);
    }
    return PictureFailure::None;
}

} // namespace

std::optional<DecodedPicture> ReadTiff(QIODevice& device, const Want& want)
{
    const OpenTiff file(device);
    TIFF* tif = file.tif();
    uint32_t width = 0, height = 0;
    if (!tif || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)
        || width == 0 || height == 0 || width > (1u << 20) || height > (1u << 20))
        return std::nullopt;
    const int depth = QtDepth(tif);
    // The whole picture within the memory: Qt's reader decodes it into the
    // memory it is shared in.
    const bool whole = want.fitInto.isEmpty() && want.longSide <= 0;
    if (whole && qint64(width) * height * qMax(4, depth / 8) <= PictureDecoder::kMaxBytes)
        return std::nullopt;
    Colours colours(tif);
    if (!colours.begun())
        return std::nullopt;
    TIFFRGBAImage& raster = colours.image();
    // The rows as stored, in the order stored; they are mirrored as they are
    // taken, and the reduced picture of a file stored on its side is
    // transposed after, so the blocks start at the upright picture's top
    // left corner, as they do in a picture reduced after it was turned.
    const int orientation = raster.orientation >= 1 && raster.orientation <= 8 ? raster.orientation : 1;
    raster.req_orientation = raster.orientation;
    const bool mirrorX = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool mirrorY = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const bool turned = orientation >= 5;
    const QSize stored{int(width), int(height)};
    const QSize upright = turned ? stored.transposed() : stored;

    // Alpha libtiff leaves as the file has it (an extra sample of no stated
    // kind) is taken as Qt takes it, unpremultiplied.
    uint16_t extraCount = 0;
    uint16_t* extras = nullptr;
    const bool alpha = raster.alpha != 0;
    const bool straight = alpha
        && (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) || extraCount == 0
            || extras[0] == EXTRASAMPLE_UNSPECIFIED);

    const int k = Fraction(upright, want);
    QImage image = MakeImage(stored, k, alpha);
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    if (alpha)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    const int resolution = Resolution(tif, image.dotsPerMeterX());
    Shrinker shrinker(image, int(width), k);
    const PictureFailure failure = ReadRows(raster, [&](uint32_t y, uint32_t* row) {
        ToPixels(row, width, mirrorX, straight);
        shrinker.Feed(int(mirrorY ? height - 1 - y : y), reinterpret_cast<const uchar*>(row));
    });
    if (failure != PictureFailure::None)
        return DecodedPicture::Failed(failure);
    shrinker.Flush();
    if (turned) {
        image = PictureDecoder::ApplyOrientation(image, 5);
        if (image.isNull())
            return DecodedPicture::Failed(PictureFailure::TooLarge);
    }
    DecodedPicture out = Done(image, upright, resolution);
    out.depth = depth;
    return out;
}

} // namespace RowReader
