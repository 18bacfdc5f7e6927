#include "media/decode/decoderanswer.h"

#include "media/decode/pictureweight.h"
#include "media/decode/releasedpicture.h"
#include "media/decode/rowshrink.h"

#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DecoderAnswer {
namespace {

using DecoderHost::Job;

// The formats a decoder may answer in, checked as a number before any
// QImage::Format is formed from it.
bool IsWireFormat(int format)
{
    return format > QImage::Format_Invalid && format < QImage::NImageFormats
        && DecoderWire::IsWireFormat(QImage::Format(format));
}

// The highest resolution whose dots per metre still fit the picture's int.
constexpr int kMaxResolution = int(qint64(INT_MAX) * 254 / 10000);
// Bits a decoder may report per pixel: up to four channels of 32-bit floats.
constexpr int kMaxDepth = 128;

// `inner` no larger than `outer`, either way round (a picture turned upright
// by its orientation is weighed as stored).
bool Within(QSize inner, QSize outer)
{
    return qMax(inner.width(), inner.height()) <= qMax(outer.width(), outer.height())
        && qMin(inner.width(), inner.height()) <= qMin(outer.width(), outer.height());
}

// The decoder reads a picture of this kind row by row at a whole fraction
// of its size, and holds only that: one larger than the memory rule comes
// back reduced even when it is wanted whole.
bool ReadByRows(const Job& job)
{
    using PictureWeight::Kind;
    return job.weighed.isValid()
        && (job.format == PictureWeight::FormatName(Kind::Png, false)
            || job.format == PictureWeight::FormatName(Kind::Tiff, false));
}

// The answer's picture, and the whole it was reduced from, within the memory
// rule in bytes at the answer's bytes a pixel (never counted below 32 bits,
// as the decoder held the whole at least so, unless it read it by rows);
// 64 bits a pixel only for a picture whose header declared deeper samples
// than 8 bits.
bool WithinMemoryRule(const DecoderWire::Answer& a, int bits, const Job& job)
{
    const qint64 bytesPerPixel = qMax(4, bits / 8);
    if (bytesPerPixel > (job.deep ? 8 : 4))
        return false;
    const qint64 pixels = PictureDecoder::kMaxBytes / bytesPerPixel;
    if (a.width <= 0 || a.height <= 0 || qint64(a.width) * a.height > pixels)
        return false;
    return a.fullWidth >= a.width && a.fullHeight >= a.height
        && (ReadByRows(job) || qint64(a.fullWidth) * a.fullHeight <= pixels);
}

// `full` is past the memory rule, and `image` is it read at a whole
// fraction 1/k of its size, no larger than the largest that fits the rule.
bool AtFraction(QSize image, QSize full)
{
    const int least = RowReader::Fraction(full, {});
    const qint64 k = qMax((qint64(full.width()) + image.width() - 1) / image.width(),
                          (qint64(full.height()) + image.height() - 1) / image.height());
    return least > 1 && k >= least && (full.width() + k - 1) / k == image.width()
        && (full.height() + k - 1) / k == image.height();
}

// Memory the decoder can no longer shrink, grow or write, of `bytes`
// rounded up to a page: mapped, it can neither fault nor change under the
// program, and none of it past the picture stays with the program for as
// long as the picture does.
bool Sealed(int fd, qint64 bytes)
{
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    static const qint64 page = qMax<qint64>(4096, ::sysconf(_SC_PAGESIZE));
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat st {};
    return seals >= 0 && (seals & kSeals) == kSeals && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size >= bytes && st.st_size <= (bytes + page - 1) / page * page;
}

} // namespace

bool Believable(const DecoderWire::Answer& a, const Job& job)
{
    if (!IsWireFormat(a.format))
        return false;
    const int bits = QImage::toPixelFormat(QImage::Format(a.format)).bitsPerPixel();
    if (!WithinMemoryRule(a, bits, job))
        return false;
    // Lines as Qt lays them out: whole 32-bit words, with no more than a
    // little room after the pixels.
    const qint64 least = (qint64(a.width) * bits + 31) / 32 * 4;
    if (a.bytesPerLine < least || a.bytesPerLine % 4 != 0 || a.bytesPerLine > least + 64)
        return false;
    if (a.depth < 1 || a.depth > kMaxDepth || a.resolution < 1 || a.resolution > kMaxResolution)
        return false;
    const QSize image(a.width, a.height);
    const QSize full(a.fullWidth, a.fullHeight);
    if (job.weighed.isValid() && !Within(full, job.weighed))
        return false;
    // A reduced picture is the smallest eighth of the whole that still fills
    // what was asked: never more than an eighth of the whole past it.
    const int longer = qMax(image.width(), image.height());
    const int past = int((qint64(qMax(full.width(), full.height())) + 7) / 8) + 1;
    if (!job.fitInto.isEmpty())
        return longer <= qMax(job.fitInto.width(), job.fitInto.height()) + past;
    if (job.longSide > 0)
        return longer <= job.longSide + past;
    return image == full || (ReadByRows(job) && AtFraction(image, full));
}

qint64 PictureBytes(const DecoderWire::Answer& a)
{
    return qint64(a.bytesPerLine) * a.height;
}

DecodedPicture Picture(const DecoderWire::Answer& answer, void* at)
{
    const qint64 bytes = PictureBytes(answer);
    DecodedPicture out;
    out.image = ReleasedPicture::OverMapping(at, bytes, QSize(answer.width, answer.height), answer.bytesPerLine,
                                             QImage::Format(answer.format));
    if (out.image.isNull())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    const int dpm = int((qint64(answer.resolution) * 10000 + 127) / 254);
    out.image.setDotsPerMeterX(dpm);
    out.image.setDotsPerMeterY(dpm);
    out.fullSize = QSize(answer.fullWidth, answer.fullHeight);
    out.resolution = answer.resolution;
    out.depth = answer.depth;
    return out;
}
} // namespace DecoderAnswer

namespace DecoderHost {

using namespace DecoderAnswer;

DecodedPicture Answered(const DecoderWire::Answer& answer, int shared, bool surplus, const Job& job, bool& lied)
{
    lied = true;
    // Pixels that were to follow on the socket come here only when their
    // answer is not believed.
    if (surplus || answer.streamed != 0)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    if (answer.failure != int(PictureFailure::None)) {
        // A failure comes alone, and is one of those a decoder can have.
        if (shared >= 0 || answer.failure < int(PictureFailure::Unreadable)
            || answer.failure > int(PictureFailure::Cancelled))
            return DecodedPicture::Failed(PictureFailure::Damaged);
        lied = false;
        return DecodedPicture::Failed(PictureFailure(answer.failure));
    }
    if (shared < 0 || !Believable(answer, job) || !Sealed(shared, PictureBytes(answer)))
        return DecodedPicture::Failed(PictureFailure::Damaged);
    lied = false;
    // The child's shared memory as the picture itself: no copy is made.
    // Private: the program's own writes (an edit in place) stay its own.
    void* at = ::mmap(nullptr, size_t(PictureBytes(answer)), PROT_READ | PROT_WRITE, MAP_PRIVATE, shared, 0);
    if (at == MAP_FAILED)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    // Its pages mapped here, in one call, on this worker: whoever reads the
    // picture first (the window, drawing it) would otherwise take a fault
    // for each. The memory is sealed at the size measured above.
    ::madvise(at, size_t(PictureBytes(answer)), MADV_POPULATE_READ);
    return Picture(answer, at);
}

} // namespace DecoderHost
