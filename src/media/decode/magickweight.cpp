#include "media/decode/magickweight.h"

#include "media/decode/headerbytes.h"
#include "media/decode/pictweight.h"

namespace MagickWeight {

using namespace PictureWeight;

namespace {

using Bytes = HeaderBytes;
using PictureDecoder::kMaxBytes;

// Top-level boxes a JPEG 2000 file may hold before its code stream.
constexpr int kMaxBoxes = 1024;
// The first bytes of a file that the headers of the kinds ImageMagick
// decodes are read from.
constexpr qint64 kHeadBytes = 1024;

// Where a JPEG 2000 code stream's size segment starts (its marker), or -1.
qsizetype SizeSegment(const QByteArray& head)
{
    return head.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
}

bool StartsWith(const QByteArray& head, const char* signature, qsizetype n)
{
    return head.startsWith(QByteArray(signature, n));
}
// The upright size the header declares for the kinds whose header is plain
// (Photoshop, Targa, a JPEG 2000 code stream's size segment); invalid
// when it cannot be read. Unsigned, and compared before anything is
// multiplied: a header's fields are whatever the file says.
QSize MagickDeclaredSize(const Bytes& head, Kind kind)
{
    quint32 w = 0, h = 0;
    if (kind == Kind::Psd) {
        w = head.U32(18);
        h = head.U32(14);
    } else if (kind == Kind::Tga) {
        w = head.U16(12);
        h = head.U16(14);
    } else if (kind == Kind::J2k || kind == Kind::Jp2) {
        const qsizetype at = SizeSegment(head.b);
        if (at >= 0) {
            const quint32 x = head.U32(at + 8), y = head.U32(at + 12);
            const quint32 x0 = head.U32(at + 16), y0 = head.U32(at + 20);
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

// Samples of more than 8 bits, as the header of a Photoshop picture (its
// depth) or a JPEG 2000 size segment (each component's precision) says.
bool DeepSamples(const Bytes& head, Kind kind)
{
    if (kind == Kind::Psd)
        return head.U16(22) > 8;
    if (kind != Kind::J2k && kind != Kind::Jp2)
        return false;
    const qsizetype at = SizeSegment(head.b);
    const int components = at >= 0 ? qMin<int>(head.U16(at + 40), 16384) : 0;
    for (int c = 0; c < components; ++c) {
        const qsizetype precision = at + 42 + qsizetype(c) * 3;
        if (!head.Has(precision, 1))
            break;
        if ((uchar(head.b[precision]) & 0x7F) + 1 > 8)
            return true;
    }
    return false;
}

// Weighs a file of a kind ImageMagick decodes by its first bytes (for
// JPEG 2000, its code stream's) and its size: a header whose size cannot be
// read or cannot be, a picture whose decode would take more than the
// picture memory, or more tiles than the file has room for, is refused.
Weight WeighMagickKind(const QByteArray& headBytes, Kind kind, qint64 fileSize)
{
    const bool jpeg2000 = kind == Kind::Jp2 || kind == Kind::J2k;
    if ((kind == Kind::Psd && !headBytes.startsWith("8BPS")) || (jpeg2000 && !IsCodeStream(headBytes)))
        return Refused(PictureFailure::Damaged);  // named like one, but not one
    const Bytes head{headBytes, kind == Kind::Tga};
    const QSize size = MagickDeclaredSize(head, kind);
    if (!size.isValid())
        return Refused(PictureFailure::Damaged);
    Weight out;
    out.canvas = size;
    out.bytesPerPixel = BytesPerPixel(kind, jpeg2000 ? head.U16(SizeSegment(headBytes) + 40) : 4);
    out.magick = true;
    out.deep = DeepSamples(head, kind);
    if (out.Bytes() > kMaxBytes)
        return Refused(PictureFailure::TooLarge);
    if (jpeg2000) {
        // Every tile has a tile-part of its own, at least a start-of-tile
        // segment (12 bytes) and a start-of-data marker (2).
        const qsizetype at = SizeSegment(headBytes);
        const quint32 tw = head.U32(at + 24), th = head.U32(at + 28);
        const quint32 tx0 = head.U32(at + 32), ty0 = head.U32(at + 36);
        const quint32 x = head.U32(at + 8), y = head.U32(at + 12);
        if (tw == 0 || th == 0 || tx0 >= x || ty0 >= y)
            return Refused(PictureFailure::Damaged);
        const qint64 tiles = ((qint64(x) - tx0 + tw - 1) / tw) * ((qint64(y) - ty0 + th - 1) / th);
        if (tiles > fileSize / 14)
            return Refused(PictureFailure::Damaged);
    }
    // ImageMagick decodes from the whole file in memory.
    if (fileSize > kMaxBytes)
        return Refused(PictureFailure::TooLarge);
    return out;
}

// A JPEG 2000 code stream's first bytes: at the start of a bare code
// stream, or inside the JP2 file's code-stream box, after whatever boxes
// (colour profiles, metadata) come first.
QByteArray CodeStreamHead(QIODevice& file, Kind kind)
{
    if (kind == Kind::J2k)
        return ReadAt(file, 0, kHeadBytes);
    qint64 at = 0;
    const qint64 size = file.size();
    for (int box = 0; box < kMaxBoxes && at + 8 <= size; ++box) {
        Bytes header{ReadAt(file, at, 16)};
        if (!header.Has(0, 8))
            return {};
        qint64 length = header.U32(0);
        qint64 body = 8;
        if (length == 1) {
            length = qint64(qMin<quint64>(header.U64(8), quint64(size)));
            body = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (header.b.mid(4, 4) == "jp2c")
            return ReadAt(file, at + body, kHeadBytes);
        if (length < body)
            return {};
        at += length;
    }
    return {};
}

} // namespace

bool IsJp2File(const QByteArray& head) { return StartsWith(head, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12); }
bool IsCodeStream(const QByteArray& head) { return StartsWith(head, "\xFF\x4F\xFF\x51", 4); }


int BytesPerPixel(Kind kind, int components)
{
    const int ours = 4 + 8;
    return kind == Kind::Jp2 || kind == Kind::J2k ? ours + 4 * (components > 0 ? qMin(components, 16384) : 4) : ours;
}

Weight Weigh(QIODevice& file, Kind kind)
{
    if (kind == Kind::Pict) {
        // ImageMagick decodes from the whole file in memory.
        const Weight pict = PictWeight::Weigh(file);
        return pict.failure == PictureFailure::None && file.size() > kMaxBytes ? Refused(PictureFailure::TooLarge) : pict;
    }
    // The size segment is judged as a bare code stream's, wherever it was.
    const bool jpeg2000 = kind == Kind::Jp2 || kind == Kind::J2k;
    const QByteArray head = jpeg2000 ? CodeStreamHead(file, kind) : ReadAt(file, 0, kHeadBytes);
    return WeighMagickKind(head, kind, file.size());
}

} // namespace MagickWeight
