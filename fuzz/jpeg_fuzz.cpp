// libFuzzer target for the JPEG decoder: the header walk over the input,
// then the decode in full, fitted into a view, and as a thumbnail out of
// ordinary memory, each from a fresh memory-backed file. A crash, sanitizer
// report, over-sized allocation, a slow decode or a broken promise below is
// a finding.
#include "fuzzcheck.h"
#include "media/decode/jpegdecoder.h"
#include "memfdinput.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

// The memory rule the decoder keeps to bounds what it asks for at once: the
// picture (in pooled memory), and the coefficients a progressive picture
// keeps, which the header check holds to the rule (libjpeg allocates them
// in pieces of no more).
FUZZ_ALLOCATION_BOUND(PictureDecoder::kMaxBytes);

namespace {

bool Within(QSize inner, QSize outer)
{
    return qMax(inner.width(), inner.height()) <= qMax(outer.width(), outer.height())
        && qMin(inner.width(), inner.height()) <= qMin(outer.width(), outer.height());
}

DecodedPicture Decode(const QByteArray& bytes, const PictureDecoder::Target& target)
{
    FuzzInput::MemFile input(bytes);
    if (!input.ok())
        std::abort();
    const DecodedPicture out = PictureDecoder::Jpeg::Decode(input.file, target);
    FUZZ_CHECK(out.IsNull() == (out.failure != PictureFailure::None));
    FUZZ_CHECK(out.failure != PictureFailure::Cancelled && out.failure != PictureFailure::Unreadable);
    if (!out.IsNull())
        FUZZ_CHECK(Within(out.image.size(), out.fullSize));
    return out;
}

} // namespace

static int FuzzOne(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const PictureDecoder::Jpeg::Header header = PictureDecoder::Jpeg::ReadHeader(buffer);
    FUZZ_CHECK(header.end != PictureDecoder::Jpeg::HeaderEnd::Cancelled);

    const DecodedPicture full = Decode(bytes, {});
    if (!full.IsNull()) {
        // libjpeg decoded the frame the walk found.
        FUZZ_CHECK(header.end == PictureDecoder::Jpeg::HeaderEnd::Scan && header.frame.has_value());
        const QSize stored(header.frame->width, header.frame->height);
        FUZZ_CHECK(full.fullSize == stored || full.fullSize == stored.transposed());
        FUZZ_CHECK(full.image.size() == full.fullSize);
    }
    const DecodedPicture fitted = Decode(bytes, {QSize(64, 48), 0, true});
    const DecodedPicture small = Decode(bytes, {QSize(), 32, false});
    // The same file is as sound at any scale.
    FUZZ_CHECK(fitted.IsNull() || full.IsNull() || fitted.fullSize == full.fullSize);
    FUZZ_CHECK(small.IsNull() || full.IsNull() || small.fullSize == full.fullSize);
    return 0;
}
