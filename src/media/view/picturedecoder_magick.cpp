#include "media/view/picturedecoder_magick.h"

#include <QFileInfo>
#include <QtEndian>
#include <Magick++.h>
#include <cstring>
#include <mutex>
#include <new>

namespace MagickDecoder {
namespace {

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

// The largest side any header may declare; none of these kinds can hold a
// longer one, and it keeps every product of sizes far from overflow.
constexpr quint32 kMaxSide = 1u << 20;


// Where a JPEG 2000 code stream's size segment starts (its marker), or -1.
qsizetype SizeSegment(const QByteArray& head)
{
    return head.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
}

// ImageMagick asks this between rows (or tiles) of every decode.
MagickCore::MagickBooleanType GoOn(const char*, const MagickCore::MagickOffsetType,
                                   const MagickCore::MagickSizeType, void*)
{
    return PictureDecoder::Cancelled() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

int U16(const QByteArray& b, qsizetype at, bool little = false)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
}

} // namespace

// Bytes a pixel costs while ImageMagick decodes: its own copy at 16 bits a
// sample (four samples), and ours at 8. OpenJPEG keeps one more copy, at 32
// bits a sample.
qint64 BytesPerPixel(const QByteArray& kind)
{
    const qint64 ours = 4 + 8;
    return kind == "JP2" || kind == "J2K" ? ours + 16 : ours;
}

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
    // Unsigned, and compared before anything is multiplied: a header's
    // fields are whatever the file says.
    quint32 w = 0, h = 0;
    if (kind == "PSD") {
        w = U32(head, 18);
        h = U32(head, 14);
    } else if (kind == "TGA") {
        w = quint32(U16(head, 12, true));
        h = quint32(U16(head, 14, true));
    } else if (kind == "PICT") {
        // A 512-byte file header, the picture's size word, then its frame.
        const int top = qint16(U16(head, 514)), left = qint16(U16(head, 516));
        const int bottom = qint16(U16(head, 518)), right = qint16(U16(head, 520));
        if (right > left && bottom > top) {
            w = quint32(right - left);
            h = quint32(bottom - top);
        }
    } else if (kind == "J2K" || kind == "JP2") {
        const qsizetype at = SizeSegment(head);
        if (at >= 0) {
            const quint32 x = U32(head, at + 8), y = U32(head, at + 12);
            const quint32 x0 = U32(head, at + 16), y0 = U32(head, at + 20);
            if (x > x0 && y > y0) {
                w = x - x0;
                h = y - y0;
            }
        }
    }
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return {};
    return QSize(int(w), int(h));
}

PictureFailure Check(const QByteArray& head, const QByteArray& kind, qint64 fileSize)
{
    if ((kind == "PSD" || kind == "JP2" || kind == "J2K") && KindOfContent(head) != kind)
        return PictureFailure::Damaged;  // named like one, but not one
    const QSize size = DeclaredSize(head, kind);
    if (!size.isValid())
        return PictureFailure::Damaged;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels * BytesPerPixel(kind) > PictureDecoder::kMaxBytes)
        return PictureFailure::TooLarge;
    if (kind == "JP2" || kind == "J2K") {
        // Every tile has a tile-part of its own, at least a start-of-tile
        // segment (12 bytes) and a start-of-data marker (2).
        const qsizetype at = SizeSegment(head);
        const quint32 tw = U32(head, at + 24), th = U32(head, at + 28);
        const quint32 tx0 = U32(head, at + 32), ty0 = U32(head, at + 36);
        const quint32 x = U32(head, at + 8), y = U32(head, at + 12);
        if (tw == 0 || th == 0 || tx0 >= x || ty0 >= y)
            return PictureFailure::Damaged;
        const qint64 tiles = ((qint64(x) - tx0 + tw - 1) / tw) * ((qint64(y) - ty0 + th - 1) / th);
        if (tiles > fileSize / 14)
            return PictureFailure::Damaged;
    }
    if (fileSize > kMaxFileBytes)
        return PictureFailure::TooLarge;
    return PictureFailure::None;
}

DecodedPicture Decode(const QByteArray& bytes, const QByteArray& kind)
{
    if (bytes.isEmpty())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    Initialise();
    try {
        const Magick::Blob blob(bytes.constData(), size_t(bytes.size()));
        Magick::Image picture;
        // The first frame alone: a Photoshop file's merged picture, not its
        // layers.
        picture.subImage(0);
        picture.subRange(1);
        MagickCore::SetImageInfoProgressMonitor(picture.imageInfo(), &GoOn, nullptr);
        try {
            picture.read(blob, Magick::Geometry(), kind.toStdString());
        } catch (const Magick::WarningCorruptImage&) {
            // Data that ends before the picture does, as for a JPEG: what
            // is missing would show as a blank.
            return DecodedPicture::Failed(PictureFailure::Damaged);
        } catch (const Magick::Warning&) {
            // Anything else it warns of leaves a whole picture.
        }
        // A decode stopped half-way gives what it had: nothing to show.
        if (PictureDecoder::Cancelled())
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        const size_t w = picture.columns();
        const size_t h = picture.rows();
        if (w == 0 || h == 0 || w > size_t(INT_MAX) || h > size_t(INT_MAX))
            return DecodedPicture::Failed(PictureFailure::Damaged);
        if (qint64(w) * qint64(h) * 4 > PictureDecoder::kMaxBytes)
            return DecodedPicture::Failed(PictureFailure::TooLarge);
        const bool alpha = picture.matte();
        QImage image(int(w), int(h), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (image.isNull())
            return DecodedPicture::Failed(PictureFailure::TooLarge);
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
        return DecodedPicture::Failed(PictureFailure::Unsupported);
    } catch (const Magick::ErrorPolicy&) {
        return DecodedPicture::Failed(PictureFailure::Unsupported);
    } catch (const Magick::ErrorModule&) {
        return DecodedPicture::Failed(PictureFailure::Unsupported);
    } catch (const Magick::ErrorResourceLimit&) {
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    } catch (const std::bad_alloc&) {
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    } catch (const Magick::Exception&) {
        return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
    }
}

} // namespace MagickDecoder
