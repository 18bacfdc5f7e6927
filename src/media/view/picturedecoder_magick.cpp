#include "media/view/picturedecoder_magick.h"

#include <QFileInfo>
#include <QtEndian>
#include <Magick++.h>
#include <cstring>
#include <mutex>
#include <new>

namespace MagickDecoder {
namespace {

DecodedPicture Failed(PictureFailure why)
{
    DecodedPicture out;
    out.failure = why;
    return out;
}

void Initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // Pixels stay in memory, within about what the other decoders may
        // take (the system's policy may set less, never more); a picture
        // that needs more is refused, never spilled to disk. One thread a
        // decode: the callers already decode in parallel.
        Magick::ResourceLimits::memory(MagickCore::MagickSizeType(PictureDecoder::kMaxBytes));
        Magick::ResourceLimits::map(MagickCore::MagickSizeType(PictureDecoder::kMaxBytes));
        Magick::ResourceLimits::area(MagickCore::MagickSizeType(PictureDecoder::kMaxBytes / 4));
        Magick::ResourceLimits::disk(0);
        Magick::ResourceLimits::thread(1);
    });
}

quint32 U32(const QByteArray& b, qsizetype at, bool little = false)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

int U16(const QByteArray& b, qsizetype at, bool little = false)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

} // namespace

QByteArray KindOfContent(const QByteArray& head)
{
    if (head.startsWith("8BPS"))
        return "PSD";
    if (head.startsWith(QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12)))
        return "JP2";
    if (head.startsWith(QByteArray("\xFF\x4F\xFF\x51", 4)))
        return "J2K";
    return {};
}

QByteArray KindOfName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("psd"))
        return "PSD";
    if (suffix == QLatin1String("pict") || suffix == QLatin1String("pct"))
        return "PICT";
    if (suffix == QLatin1String("jp2"))
        return "JP2";
    if (suffix == QLatin1String("j2k") || suffix == QLatin1String("j2c"))
        return "J2K";
    if (suffix == QLatin1String("tga"))
        return "TGA";
    return {};
}

QSize DeclaredSize(const QByteArray& head, const QByteArray& kind)
{
    QSize size;
    if (kind == "PSD") {
        size = QSize(int(U32(head, 18)), int(U32(head, 14)));
    } else if (kind == "TGA") {
        size = QSize(U16(head, 12, true), U16(head, 14, true));
    } else if (kind == "PICT") {
        // A 512-byte file header, the picture's size word, then its frame.
        const int top = qint16(U16(head, 514)), left = qint16(U16(head, 516));
        size = QSize(qint16(U16(head, 520)) - left, qint16(U16(head, 518)) - top);
    } else if (kind == "J2K") {
        size = QSize(int(U32(head, 8) - U32(head, 16)), int(U32(head, 12) - U32(head, 20)));
    } else if (kind == "JP2") {
        const qsizetype at = head.indexOf("ihdr");
        if (at >= 0)
            size = QSize(int(U32(head, at + 8)), int(U32(head, at + 4)));
    }
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

DecodedPicture Decode(const QByteArray& bytes, const QByteArray& kind)
{
    if (bytes.isEmpty())
        return Failed(PictureFailure::Damaged);
    Initialise();
    try {
        const Magick::Blob blob(bytes.constData(), size_t(bytes.size()));
        Magick::Image picture;
        // The first frame alone: a Photoshop file's merged picture, not its
        // layers.
        picture.subImage(0);
        picture.subRange(1);
        try {
            picture.read(blob, Magick::Geometry(), kind.toStdString());
        } catch (const Magick::WarningCorruptImage&) {
            // Data that ends before the picture does, as for a JPEG: what
            // is missing would show as a blank.
            return Failed(PictureFailure::Damaged);
        } catch (const Magick::Warning&) {
            // Anything else it warns of leaves a whole picture.
        }
        const size_t w = picture.columns();
        const size_t h = picture.rows();
        if (w == 0 || h == 0 || w > size_t(INT_MAX) || h > size_t(INT_MAX))
            return Failed(PictureFailure::Damaged);
        if (qint64(w) * qint64(h) * 4 > PictureDecoder::kMaxBytes)
            return Failed(PictureFailure::TooLarge);
        const bool alpha = picture.matte();
        QImage image(int(w), int(h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull())
            return Failed(PictureFailure::TooLarge);
        // ARGB32 is B, G, R, A in memory on a little-endian machine.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
        picture.write(0, 0, w, h, "BGRA", Magick::CharPixel, image.bits());
        DecodedPicture out;
        out.image = image;
        out.fullSize = image.size();
        out.depth = 32;
        const double x = picture.xResolution();
        double dpi = 0;
        if (picture.resolutionUnits() == Magick::PixelsPerInchResolution)
            dpi = x;
        else if (picture.resolutionUnits() == Magick::PixelsPerCentimeterResolution)
            dpi = x * 2.54;
        out.resolution = dpi >= 1 ? qRound(dpi) : 72;
        return out;
    } catch (const Magick::ErrorMissingDelegate&) {
        return Failed(PictureFailure::Unsupported);
    } catch (const Magick::ErrorPolicy&) {
        return Failed(PictureFailure::Unsupported);
    } catch (const Magick::ErrorModule&) {
        return Failed(PictureFailure::Unsupported);
    } catch (const Magick::ErrorResourceLimit&) {
        return Failed(PictureFailure::TooLarge);
    } catch (const std::bad_alloc&) {
        return Failed(PictureFailure::TooLarge);
    } catch (const Magick::Exception&) {
        return Failed(PictureFailure::Damaged);
    }
}

} // namespace MagickDecoder
