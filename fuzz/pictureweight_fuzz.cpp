// libFuzzer target for the picture weighing. Each input is a file's bytes:
// its kind is told from them as the program tells it (a Targa or PICT only
// by its name, so an input of no other kind is weighed as each of those),
// then weighed, and asked whether it says its resolution. A crash,
// sanitizer report, over-sized allocation, a slow weighing or a broken
// promise below is a finding.
#include "fuzzcheck.h"
#include "media/decode/pictureweight.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

FUZZ_ALLOCATION_BOUND(qint64(64) << 20);

namespace {

void Weigh(const QByteArray& bytes, PictureWeight::Kind kind)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    const PictureWeight::Weight w = PictureWeight::Weigh(file, kind);
    FUZZ_CHECK(w.failure != PictureFailure::Cancelled && w.failure != PictureFailure::Unreadable);
    if (w.failure == PictureFailure::None) {
        // A canvas the decoder may allocate: whole, and within the rule.
        FUZZ_CHECK(w.canvas.width() > 0 && w.canvas.height() > 0);
        FUZZ_CHECK(w.bytesPerPixel > 0 && w.Bytes() <= PictureDecoder::kMaxBytes);
    }
    file.seek(0);
    PictureWeight::DeclaresResolution(file, kind);
    const QByteArray name = PictureWeight::FormatName(kind);
    FUZZ_CHECK(!name.isEmpty() && PictureWeight::KindOfFormatName(name) == kind);
}

} // namespace

static int FuzzOne(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray head = bytes.left(64);
    const PictureWeight::Kind kind = PictureWeight::KindOf(head, QStringLiteral("input"));
    if (kind == PictureWeight::Kind::Jpeg)
        return 0;  // the JPEG decoder weighs its own (jpeg_fuzz)
    if (kind != PictureWeight::Kind::None) {
        Weigh(bytes, kind);
        return 0;
    }
    for (const QString& name : {QStringLiteral("input.tga"), QStringLiteral("input.pict")}) {
        const PictureWeight::Kind named = PictureWeight::KindOf(head, name);
        FUZZ_CHECK(named != PictureWeight::Kind::None);
        Weigh(bytes, named);
    }
    return 0;
}
