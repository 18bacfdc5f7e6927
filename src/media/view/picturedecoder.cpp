#include "media/view/picturedecoder.h"

#include "media/view/jpegdecoder.h"
#include "media/view/picturedecoder_magick.h"
#include "media/view/rowreader.h"
#include "platform/quit.h"
#include "platform/userfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <mutex>
#include <new>
#include <optional>

namespace PictureDecoder {
namespace {

DecodedPicture Failed(PictureFailure why)
{
    DecodedPicture out;
    out.failure = why;
    return out;
}

// The rest of an opened file, read (never mapped), when it is no larger than
// `limit`: a file cut short while it is read gives what was there.
std::optional<QByteArray> ReadAll(QFile& file, qint64 limit)
{
    const qint64 size = file.size() - file.pos();
    if (size > limit)
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    qint64 got = 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

// ---- other kinds ----

void SetQtLimit()
{
    // One limit for every reader of the program: room for 250-megapixel
    // pictures, while a header that claims far more is refused by the reader
    // instead of exhausting memory.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxBytes >> 20)); });
}

DecodedPicture ReadWithQt(QFile& file, const Target& target)
{
    SetQtLimit();
    // The opened file, never the path: the reader must not open whatever the
    // name stands for by now.
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 > kMaxBytes)
        return Failed(PictureFailure::TooLarge);
    if (target.longSide > 0 && declared.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const qint64 longer = qMax(declared.width(), declared.height());
        if (longer > target.longSide)
            reader.setScaledSize(QSize(int((qint64(declared.width()) * target.longSide + longer - 1) / longer),
                                       int((qint64(declared.height()) * target.longSide + longer - 1) / longer)));
    }
    const QImage image = reader.read();
    if (Cancelled())
        return Failed(PictureFailure::Cancelled);
    if (image.isNull()) {
        // Unsupported only when Qt has no reader for the kind the name says;
        // a file that its reader turns down is damaged.
        const QByteArray suffix = QFileInfo(file.fileName()).suffix().toLower().toLatin1();
        const bool known = QImageReader::supportedImageFormats().contains(suffix);
        return Failed(reader.error() == QImageReader::UnsupportedFormatError && !known
                          ? PictureFailure::Unsupported
                          : PictureFailure::Damaged);
    }
    DecodedPicture out;
    out.image = image;
    out.fullSize = image.size();
    if (declared.isValid() && reader.scaledSize().isValid()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        out.fullSize = turned ? declared.transposed() : declared;
    }
    out.depth = image.depth();
    const int dpi = qRound(image.dotsPerMeterX() * 0.0254);
    out.resolution = dpi > 0 ? dpi : 72;
    return out;
}

DecodedPicture DecodeFile(const QString& path, const Target& target)
{
    UserFile::Opened opened = UserFile::Open(path);
    if (!opened)
        return Failed(PictureFailure::Unreadable);
    QFile& file = *opened.file;
    const QByteArray head = file.peek(16);
    if (head.isEmpty())
        return Failed(PictureFailure::Damaged);
    if (Jpeg::IsJpeg(head)) {
        if (std::optional<DecodedPicture> jpeg = Jpeg::Decode(file, target))
            return *jpeg;
        if (!file.seek(0))
            return Failed(PictureFailure::Unreadable);
        return ReadWithQt(file, target);
    }
    QByteArray kind = MagickDecoder::KindOfContent(head);
    // Photoshop and Targa pictures of the common forms are read by rows into
    // the picture itself, within the memory rule every decode keeps to;
    // ImageMagick's 16-bit copy of the pixels would hold them to a third.
    const RowReader::Want want{target.fitInto, target.longSide};
    if (kind == "PSD" || (kind.isEmpty() && MagickDecoder::KindOfName(path) == "TGA")) {
        if (std::optional<DecodedPicture> read = kind == "PSD" ? RowReader::ReadPsd(file, want)
                                                               : RowReader::ReadTga(file, want))
            return *read;
        if (!file.seek(0))
            return Failed(PictureFailure::Unreadable);
    }
    if (kind.isEmpty()) {
        DecodedPicture qt = ReadWithQt(file, target);
        kind = MagickDecoder::KindOfName(path);
        if (!qt.IsNull() || kind.isEmpty() || qt.failure == PictureFailure::Cancelled)
            return qt;
        if (!file.seek(0))
            return Failed(PictureFailure::Unreadable);
    }
    // ImageMagick decodes from the whole file in memory: the header is
    // weighed before a byte more is read.
    const PictureFailure refused = MagickDecoder::Check(file.peek(MagickDecoder::kHeadBytes), kind, file.size());
    if (refused != PictureFailure::None)
        return Failed(refused);
    const std::optional<QByteArray> bytes = ReadAll(file, MagickDecoder::kMaxFileBytes);
    if (!bytes)
        return Failed(PictureFailure::TooLarge);
    return MagickDecoder::Decode(*bytes, kind);
}

} // namespace

namespace {
thread_local const std::atomic<bool>* t_stop = nullptr;
}

CancelScope::CancelScope(const std::atomic<bool>* stop)
    : m_outer(t_stop)
{
    t_stop = stop;
}

CancelScope::~CancelScope()
{
    t_stop = m_outer;
}

bool Cancelled()
{
    return (t_stop && t_stop->load(std::memory_order_relaxed)) || Platform::QuitRequested();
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
    return DecodeFile(path, Target{fitInto, 0, true});
}

DecodedPicture DecodeSmall(const QString& path, int longSide)
{
    return DecodeFile(path, Target{QSize(), longSide, false});
}

} // namespace PictureDecoder
