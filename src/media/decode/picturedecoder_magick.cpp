#include "media/decode/picturedecoder_magick.h"

#include <Magick++.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace MagickDecoder {
namespace {

// The largest side the weighing lets through.
constexpr qint64 kMaxSide = qint64(1) << 20;

// ImageMagick's resource limits as the memory rule sets them. A system
// policy may hold ImageMagick far below that (Debian's: 256 MiB, 16384
// pixels a side) and the resource API can only go lower than a policy, so
// they are given as a policy of our own, which ImageMagick reads from the
// first folder of its configuration path before the system's: the first
// value it finds for a resource is the one it keeps. The system's other
// rules (coders and paths it refuses) still hold. Pixels stay in memory;
// a picture that needs more is refused, never spilled to disk.
QByteArray Policy()
{
    const auto limit = [](const char* name, qint64 value) {
        return QByteArray("  <policy domain=\"resource\" name=\"") + name + "\" value=\"" + QByteArray::number(value)
            + "\"/>\n";
    };
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<policymap>\n")
        + limit("memory", PictureDecoder::kMaxBytes) + limit("map", PictureDecoder::kMaxBytes)
        + limit("area", PictureDecoder::kMaxBytes / 4) + limit("width", kMaxSide) + limit("height", kMaxSide)
        + limit("disk", 0) + "</policymap>\n";
}

// The policy above in a folder of its own, made for ImageMagick's read alone
// in `parent`; empty when none could be written there.
QByteArray WritePolicy(const QByteArray& parent)
{
    std::vector<char> made(parent.begin(), parent.end());
    const char* const kName = "/varolune-magick-XXXXXX";
    made.insert(made.end(), kName, kName + strlen(kName) + 1);
    if (!::mkdtemp(made.data()))
        return {};
    const QByteArray dir(made.data());
    const QByteArray file = dir + "/policy.xml";
    bool written = false;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        const QByteArray policy = Policy();
        written = ::write(fd, policy.constData(), size_t(policy.size())) == policy.size();
        written = ::close(fd) == 0 && written;
    }
    if (written)
        return dir;
    ::unlink(file.constData());
    ::rmdir(dir.constData());
    return {};
}

// Starts ImageMagick with the policy above, from a folder of its own that is
// removed once ImageMagick has read it. The folder is made in the memory
// file system of shared memory, which a full or read-only /tmp leaves
// alone, and in the temporary folder only where that one is missing.
void StartWithOwnPolicy()
{
    QByteArray dir;
    for (const QByteArray& parent : {QByteArray("/dev/shm"), QFile::encodeName(QDir::tempPath())}) {
        dir = WritePolicy(parent);
        if (!dir.isEmpty())
            break;
    }
    const char* const kPath = "MAGICK_CONFIGURE_PATH";
    const QByteArray before = qgetenv(kPath);
    const bool had = qEnvironmentVariableIsSet(kPath);
    if (!dir.isEmpty())
        qputenv(kPath, dir);
    Magick::InitializeMagick(nullptr);
    if (dir.isEmpty())
        return;
    if (had)
        qputenv(kPath, before);
    else
        qunsetenv(kPath);
    ::unlink((dir + "/policy.xml").constData());
    ::rmdir(dir.constData());
}

} // namespace

void Initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        StartWithOwnPolicy();
        // Never spilled to disk, even where our policy could not be given;
        // one thread a decode: the callers already decode in parallel.
        Magick::ResourceLimits::disk(0);
        Magick::ResourceLimits::thread(1);
        // Every coder loaded now, while the process may still open them.
        for (const char* coder : {"PSD", "JP2", "J2K", "PICT", "TGA", "PNG", "TIFF"}) {
            try {
                const Magick::CoderInfo info(coder);
                Q_UNUSED(info);
            } catch (const std::exception&) {
                // A coder this system lacks: its pictures fail as they would.
            }
        }
    });
}

namespace {

// ImageMagick asks this between rows (or tiles) of every decode.
MagickCore::MagickBooleanType GoOn(const char*, const MagickCore::MagickOffsetType,
                                   const MagickCore::MagickSizeType, void*)
{
    return PictureDecoder::Cancelled() ? MagickCore::MagickFalse : MagickCore::MagickTrue;
}

// Colour spaces whose samples are red, green and blue (or grey) as they
// stand.
bool RgbLike(Magick::ColorspaceType space)
{
    switch (space) {
    case Magick::UndefinedColorspace:
    case Magick::sRGBColorspace:
    case Magick::RGBColorspace:
    case Magick::GRAYColorspace:
    case Magick::TransparentColorspace:
        return true;
    default:
        return false;
    }
}

// `stored` turned as the EXIF-numbered orientation `orientation` says;
// the mirrorings a Targa's origin asks for are done in place.
QImage Upright(QImage stored, int orientation)
{
    switch (orientation) {
    case 2: return std::move(stored).mirrored(true, false);
    case 3: return std::move(stored).mirrored(true, true);
    case 4: return std::move(stored).mirrored(false, true);
    case 5:
    case 6:
    case 7:
    case 8: return PictureDecoder::ApplyOrientation(stored, orientation);
    default: return stored;
    }
}

} // namespace

DecodedPicture Decode(const QByteArray& bytes, const QByteArray& kind)
{
    if (bytes.isEmpty())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    Initialise();
    try {
        const Magick::Blob blob(bytes.constData(), size_t(bytes.size()));
        const bool jpeg2000 = kind == "JP2" || kind == "J2K";
        QSize full;
        if (jpeg2000) {
            Magick::Image probe;
            probe.magick(kind.toStdString());
            probe.ping(blob);
            full = QSize(int(qMin<size_t>(probe.columns(), INT_MAX)), int(qMin<size_t>(probe.rows(), INT_MAX)));
        }
        // ImageMagick holds a picture it decodes in memory only up to its
        // memory limit (the system's policy may hold it below ours), at 16
        // bits a sample: a larger JPEG 2000 picture is decoded in bands of
        // rows that each fit, every band straight from the code stream.
        const qint64 cacheBytes = qint64(qMin<MagickCore::MagickSizeType>(
            MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource), MagickCore::MagickSizeType(1) << 40));
        const qint64 band = jpeg2000 && full.isValid()
            ? qMax<qint64>(1, cacheBytes * 7 / 8 / (qint64(full.width()) * 8))
            : 0;
        QImage image;
        Magick::Image picture;
        const qint64 bands = band > 0 ? (full.height() + band - 1) / band : 1;
        for (qint64 index = 0; index < bands; ++index) {
            const qint64 top = index * band;
            picture = Magick::Image();
            // The first frame alone: a Photoshop file's merged picture, not
            // its layers.
            picture.subImage(0);
            picture.subRange(1);
            MagickCore::SetImageInfoProgressMonitor(picture.imageInfo(), &GoOn, nullptr);
            const qint64 rows = band > 0 ? qMin<qint64>(band, full.height() - top) : 0;
            if (bands > 1) {
                const std::string area = QStringLiteral("%1x%2+0+%3").arg(full.width()).arg(rows).arg(top).toStdString();
                MagickCore::CloneString(&picture.imageInfo()->extract, area.c_str());
            }
            try {
                picture.read(blob, Magick::Geometry(), kind.toStdString());
            } catch (const Magick::WarningCorruptImage&) {
                // Data that ends before the picture does, as for a JPEG:
                // what is missing would show as a blank.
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
            // Pixels are taken as sRGB: a CMYK or Lab picture (a Photoshop
            // file's) is turned first, or its inks would be read as colours.
            if (!RgbLike(picture.colorSpace()))
                picture.colorSpace(Magick::sRGBColorspace);
            if (image.isNull()) {
                const QSize size = band > 0 ? full : QSize(int(w), int(h));
                if (qint64(size.width()) * size.height() * 4 > PictureDecoder::kMaxBytes)
                    return DecodedPicture::Failed(PictureFailure::TooLarge);
                image = QImage(size, picture.matte() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
                if (image.isNull())
                    return DecodedPicture::Failed(PictureFailure::TooLarge);
            }
            if (qint64(w) != image.width() || (bands > 1 ? qint64(h) != rows : qint64(h) != image.height()))
                return DecodedPicture::Failed(PictureFailure::Damaged);  // a band that is not the one asked
            // ARGB32 is B, G, R, A in memory on a little-endian machine.
            static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
            picture.write(0, 0, w, h, "BGRA", Magick::CharPixel, image.scanLine(int(top)));
            // A picture without alpha is opaque whatever its pixels' alpha
            // samples hold: RGB32 is drawn as stored, alpha byte included.
            if (image.format() == QImage::Format_RGB32) {
                for (qint64 y = top; y < top + qint64(h); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
                    for (size_t x = 0; x < w; ++x)
                        line[x] |= 0xFF000000u;
                }
            }
        }
        // Rows come as the file stores them, with the corner they start from
        // beside them (a Targa's bottom-left origin).
        image = Upright(std::move(image), int(picture.orientation()));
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
