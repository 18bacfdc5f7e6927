#include "media/decode/picturedecoder.h"

#include "media/decode/decoderhost.h"
#include "media/decode/jpegdecoder.h"
#include "media/decode/pictureweight.h"
#include "media/decode/rowreader.h"
#include "platform/quit.h"
#include "platform/userfile.h"

#include <QFile>
#include <QTransform>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace PictureDecoder {
namespace {

// ---- other kinds ----

// Kinds that readers the program does not own decode: weighed here, then
// decoded in the decoder process from the descriptor opened here.
DecodedPicture DecodeElsewhere(QFile& file, PictureWeight::Kind kind, const Target& target)
{
    QSize weighed;
    bool deep = false;
    // The form chooses the reader as well as the kind.
    QByteArray format = PictureWeight::FormatName(kind);
    if (kind != PictureWeight::Kind::Jpeg) {
        const PictureWeight::Weight weight = PictureWeight::Weigh(file, kind);
        if (weight.failure != PictureFailure::None)
            return DecodedPicture::Failed(weight.failure);
        weighed = weight.canvas;
        format = PictureWeight::FormatName(kind, weight.magick);
        deep = weight.deep;
    }
    return DecoderHost::Decode(file.handle(), {format, target.fitInto, target.longSide, weighed, deep, file.size()});
}

// `name` tells the kinds without a signature (PICT, Targa); the content
// decides every other kind.
DecodedPicture DecodeOpened(QFile& file, const QString& name, const Target& target)
{
    const QByteArray head = file.peek(16);
    if (head.isEmpty())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    const PictureWeight::Kind kind = PictureWeight::KindOf(head, name);
    // Every JPEG, CMYK ones included, goes through the program's own bounded
    // decoder.
    if (kind == PictureWeight::Kind::Jpeg)
        return Jpeg::Decode(file, target);
    if (kind == PictureWeight::Kind::None)
        return DecodedPicture::Failed(PictureWeight::NamedAsPicture(name) ? PictureFailure::Damaged : PictureFailure::Unsupported);
    // Photoshop and Targa pictures of the common forms are read by rows into
    // the picture itself, within the memory rule every decode keeps to;
    // ImageMagick's 16-bit copy of the pixels would hold them to a third. A
    // GIF's first picture, a PNG, and a TIFF's first page in strips of the
    // common forms, are read the same way, here rather than in a new decoder
    // process, and reduced as they are read, but for the forms their readers
    // leave to the decoder.
    const RowReader::Want want{target.fitInto, target.longSide};
    std::optional<DecodedPicture> read;
    if (kind == PictureWeight::Kind::Psd)
        read = RowReader::ReadPsd(file, want);
    else if (kind == PictureWeight::Kind::Tga)
        read = RowReader::ReadTga(file, want);
    else if (kind == PictureWeight::Kind::Gif)
        read = RowReader::ReadGif(file, want);
    else if (kind == PictureWeight::Kind::Tiff)
        read = RowReader::ReadTiffStrips(file, want);
    else if (kind == PictureWeight::Kind::Png)
        read = RowReader::ReadPng(file, want);
    if (read)
        return *read;
    return DecodeElsewhere(file, kind, target);
}

DecodedPicture DecodeFile(const QString& path, const Target& target)
{
    UserFile::Opened opened = UserFile::Open(path);
    if (!opened)
        return DecodedPicture::Failed(PictureFailure::Unreadable);
    return DecodeOpened(*opened.file, path, target);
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

DecodedPicture DecodeBytes(const QByteArray& bytes)
{
    // Through a file of their own in memory, so the same decoders (and the
    // decoder process) take them as they take a file.
    const int fd = ::memfd_create("pasted", MFD_CLOEXEC);
    if (fd < 0)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    QFile file;
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.seek(0))
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    return DecodeOpened(file, QString(), Target{QSize(), 0, false});
}

} // namespace PictureDecoder
