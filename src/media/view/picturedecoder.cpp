#include "media/view/picturedecoder.h"

#include "media/view/picturebuffers.h"
#include "media/view/viewlayout.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <cstring>
#include <optional>
#include <turbojpeg.h>

namespace PictureDecoder {
namespace {

struct Reader {
    const uchar* data;
    qsizetype size;
    bool little = false;

    bool Has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at + n <= size; }
    quint16 U16(qsizetype at) const
    {
        return little ? quint16(data[at] | data[at + 1] << 8) : quint16(data[at] << 8 | data[at + 1]);
    }
    quint32 U32(qsizetype at) const
    {
        return little ? quint32(U16(at)) | quint32(U16(at + 2)) << 16
                      : quint32(U16(at)) << 16 | quint32(U16(at + 2));
    }
};

int OrientationInTiff(const uchar* tiff, qsizetype size)
{
    Reader r{tiff, size};
    if (!r.Has(0, 8))
        return 1;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        r.little = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const qint64 ifd = r.U32(4);
    if (!r.Has(ifd, 2))
        return 1;
    const int count = r.U16(ifd);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = ifd + 2 + 12 * qint64(i);
        if (!r.Has(entry, 12))
            break;
        if (r.U16(entry) == 0x0112 && r.U16(entry + 2) == 3) {
            const int value = r.U16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The JFIF density, in dots per inch; 72 when it gives none.
int JfifResolution(const uchar* seg, qsizetype len)
{
    if (len < 12 || memcmp(seg, "JFIF\0", 5) != 0)
        return 0;
    const int units = seg[7];
    const int x = seg[8] << 8 | seg[9];
    if (x <= 0)
        return 0;
    if (units == 1)
        return x;
    if (units == 2)
        return qRound(x * 2.54);
    return 0;
}

struct JpegMarkers {
    int orientation = 1;
    int resolution = 0;
};

JpegMarkers ReadMarkers(const uchar* data, qsizetype size)
{
    JpegMarkers found;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            break;
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype len = data[pos + 2] << 8 | data[pos + 3];
        if (len < 2 || pos + 2 + len > size)
            break;
        const uchar* seg = data + pos + 4;
        const qsizetype segLen = len - 2;
        if (marker == 0xE1 && segLen > 6 && memcmp(seg, "Exif\0\0", 6) == 0)
            found.orientation = OrientationInTiff(seg + 6, segLen - 6);
        else if (marker == 0xE0 && found.resolution == 0)
            found.resolution = JfifResolution(seg, segLen);
        pos += 2 + len;
    }
    return found;
}

struct TurboHandle {
    tjhandle h = tjInitDecompress();
    ~TurboHandle() { tjDestroy(h); }
};

tjhandle Turbo()
{
    thread_local TurboHandle handle;
    return handle.h;
}

bool IsJpeg(const uchar* data, qsizetype size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

DecodedPicture ReadWithQt(const QString& path)
{
    DecodedPicture out;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(kMaxBytes >> 20));
    const QImage image = reader.read();
    if (image.isNull())
        return out;
    out.image = image;
    out.fullSize = image.size();
    out.depth = image.depth();
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    out.resolution = dpi > 0 ? dpi : 72;
    return out;
}

// Nothing when the JPEG needs QImageReader (CMYK); a null picture when it
// does not decode.
std::optional<DecodedPicture> DecodeJpeg(const uchar* data, qsizetype size, QSize fitInto)
{
    DecodedPicture out;
    tjhandle tj = Turbo();
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (!tj || tjDecompressHeader3(tj, data, (unsigned long)size, &w, &h, &subsamp, &colorspace) != 0)
        return out;
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return std::nullopt;
    const JpegMarkers markers = ReadMarkers(data, size);
    const bool turned = markers.orientation >= 5;
    const QSize stored(w, h);
    out.fullSize = turned ? stored.transposed() : stored;
    out.resolution = markers.resolution > 0 ? markers.resolution : 72;

    QSize wanted;
    if (!fitInto.isEmpty()) {
        wanted = ViewLayout::ZoomedSize(out.fullSize, ViewLayout::FitPercent(fitInto, out.fullSize));
        if (turned)
            wanted.transpose();
    }
    int eighths = ViewLayout::DecodeEighths(stored, wanted);
    const auto scaled = [&](int m) {
        return QSize(TJSCALED(w, (tjscalingfactor{m, 8})), TJSCALED(h, (tjscalingfactor{m, 8})));
    };
    while (eighths > 1 && qint64(scaled(eighths).width()) * scaled(eighths).height() * 4 > kMaxBytes)
        --eighths;
    const QSize size8 = scaled(eighths);
    QImage image = PictureBuffers::Make(size8, QImage::Format_RGB32);
    if (image.isNull())
        return out;
    if (tjDecompress2(tj, data, (unsigned long)size, image.bits(), size8.width(), int(image.bytesPerLine()),
                      size8.height(), TJPF_BGRX, 0) != 0) {
        // A warning leaves a whole picture, unless the data ended early:
        // what is missing would show as grey.
        const bool fatal = tjGetErrorCode(tj) == TJERR_FATAL;
        const QByteArray why = tjGetErrorStr2(tj);
        if (fatal || why.contains("Premature end"))
            return DecodedPicture{};
    }
    out.image = ApplyOrientation(image, markers.orientation);
    out.depth = 32;
    return out;
}

} // namespace

int ExifOrientation(const uchar* data, qsizetype size)
{
    if (!IsJpeg(data, size))
        return 1;
    return ReadMarkers(data, size).orientation;
}

QImage ApplyOrientation(const QImage& stored, int orientation)
{
    const auto turn = [](const QImage& img, int angle) {
        return img.transformed(QTransform().rotate(angle));
    };
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return turn(stored.mirrored(false, true), 90);
    case 6: return turn(stored, 90);
    case 7: return turn(stored.mirrored(true, false), 90);
    case 8: return turn(stored, 270);
    default: return stored;
    }
}

DecodedPicture Decode(const QString& path, QSize fitInto)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {};
    const qsizetype size = qsizetype(file.size());
    const uchar* data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    if (IsJpeg(data, size)) {
        if (std::optional<DecodedPicture> jpeg = DecodeJpeg(data, size, fitInto))
            return *jpeg;
    }
    return ReadWithQt(path);
}

} // namespace PictureDecoder
