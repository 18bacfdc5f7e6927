#pragma once
// Opening a picture file for the picture view, the thumbnails and the effects
// window. A file is decoded only as the picture kind its content shows (by
// its name only for PICT and Targa, which have no signature). JPEG photos are
// decoded with libjpeg straight into reusable picture memory, at a reduced
// scale (libjpeg's DCT scaling) when the picture is only to be shown fitted;
// Photoshop and Targa pictures of the common forms, and a GIF's first
// picture, are read by rows (reduced the same way). Every other kind (PNG,
// TIFF, BMP, JPEG 2000, PICT, and the other Photoshop, Targa and GIF forms)
// is weighed here by its header, then
// decoded by Qt's readers or ImageMagick in the decoder process, which can
// be killed (see DecoderHost). The file is read, never mapped, and only when
// it is a regular file. Before any picture memory is taken, the header is
// weighed against the memory rule and against what the bytes after it can
// carry; while decoding, the work is bounded and a cancel token is heard.
// Every picture comes out upright as its EXIF orientation says. Runs on any
// thread but the window's.
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>

// Why a decode gave no picture.
enum class PictureFailure {
    None,
    // Missing, not a regular file (a FIFO, a device, a folder), or unreadable.
    Unreadable,
    // Not a picture of its kind, or its data ends before the picture does.
    Damaged,
    // Larger than the picture memory allows.
    TooLarge,
    // A kind of picture this program cannot decode; the file may be sound.
    Unsupported,
    // Stopped because nobody wanted the picture any more.
    Cancelled,
};

struct DecodedPicture {
    // Upright; smaller than fullSize when it was decoded at a reduced scale.
    QImage image;
    // The upright size of the file's picture at 100%.
    QSize fullSize;
    // Horizontal dots per inch (72 when the file does not say) and bits per
    // pixel of the picture as opened.
    int resolution = 72;
    int depth = 32;
    // Set when image is null.
    PictureFailure failure = PictureFailure::None;

    // No picture, for the reason given.
    static DecodedPicture Failed(PictureFailure why)
    {
        DecodedPicture out;
        out.failure = why;
        return out;
    }

    bool IsNull() const { return image.isNull(); }
    bool IsReduced() const { return !image.isNull() && image.size() != fullSize; }
};

namespace PictureDecoder {

// The largest picture decoded at full size, in bytes of decoded pixels
// (about 250 megapixels); a larger JPEG, PNG, Photoshop or Targa picture is
// decoded at the largest scale that fits, any other format is refused.
constexpr qint64 kMaxBytes = qint64(1) << 30;

// Opens `path`. With a `fitInto` size (the view's size), a JPEG is decoded at
// the smallest scale that still fills the picture's fitted size; an empty
// `fitInto` asks for the full size. Null image, with the reason, when the
// file does not open as a picture (missing, not a regular file, empty,
// truncated, not a picture, too large, a kind that cannot be decoded).
DecodedPicture Decode(const QString& path, QSize fitInto = {});

// Opens `path` for a small copy (a thumbnail): a JPEG is decoded at the
// smallest scale whose longer upright side is still at least `longSide`
// pixels, into ordinary memory rather than the view's pooled buffers.
DecodedPicture DecodeSmall(const QString& path, int longSide);

// Decodes bytes that are no file (another program's offer on the
// clipboard) by their content, at full size, as a file's would be.
DecodedPicture DecodeBytes(const QByteArray& bytes);

// While a CancelScope lives, decodes on its thread stop soon after `stop`
// is set (within one row of blocks, one scan or one strip of pixels), and
// give a Cancelled failure. Every decode also stops once the program is
// asked to quit. Scopes nest; the innermost token counts.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* stop);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* m_outer;
};
// True when the decode running on this thread is no longer wanted.
bool Cancelled();

// Turns a picture decoded as stored into its upright form.
QImage ApplyOrientation(const QImage& stored, int orientation);

} // namespace PictureDecoder
