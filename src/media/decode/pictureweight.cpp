#include "media/decode/pictureweight.h"

#include "media/decode/headerbytes.h"
#include "media/decode/magickweight.h"
#include "media/decode/pngrows.h"
#include "media/decode/rowshrink.h"

#include <QFileInfo>

namespace PictureWeight {
namespace {

using PictureDecoder::kMaxBytes;
using Bytes = HeaderBytes;
using MagickWeight::IsCodeStream;
using MagickWeight::IsJp2File;

// Pixels a byte of compressed data can stand for at most, for each coding:
// an LZW code of at least 3 bits (GIF) or 9 bits (TIFF) stands for at most
// 4096 pixels; deflate expands at most 1032 times; PackBits 64 times; an
// RLE bitmap's 4-byte jump skips at most 255 by 255 pixels. Valid files stay
// far below each; a header that needs more than its file could carry at
// that rate is a liar.
constexpr qint64 kGifPixelsPerByte = 4096 * 8 / 3 + 1;
constexpr qint64 kTiffLzwPerByte = 4096 * 8 / 9 + 1;
constexpr qint64 kDeflatePerByte = 1032;
constexpr qint64 kPackBitsPerByte = 64;
constexpr qint64 kBmpRlePixelsPerByte = 255 * 255 / 4 + 1;
// GIF extensions are read in pieces of this size.
constexpr qint64 kGifPiece = qint64(64) << 10;
// Chunks a PNG may hold before its pixel data that are looked through.
constexpr int kMaxPngChunks = 1024;

// Sides no picture has: refused before anything is counted from them, as
// a product of sides read from a header would pass what 64 bits hold.
bool ImpossibleSides(qint64 w, qint64 h)
{
    return w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide;
}

// The canvas against the pixels the file's data could stand for, then
// against the memory rule (`perByte` 0: no bound from the data).
Weight Judge(qint64 w, qint64 h, int bytesPerPixel, qint64 needPixels, qint64 dataBytes, qint64 perByte)
{
    if (ImpossibleSides(w, h))
        return Refused(PictureFailure::Damaged);
    // A header whose file cannot hold its picture is damaged, whatever its
    // size; only a picture that could be there is too large.
    if (perByte > 0 && needPixels > qMax<qint64>(0, dataBytes) * perByte)
        return Refused(PictureFailure::Damaged);
    Weight out;
    out.canvas = QSize(int(w), int(h));
    out.bytesPerPixel = bytesPerPixel;
    if (out.Bytes() > kMaxBytes)
        return Refused(PictureFailure::TooLarge);
    return out;
}

// `weight` as ImageMagick decodes it: from the whole file in memory.
Weight ToMagick(Weight weight, qint64 fileSize)
{
    if (weight.failure != PictureFailure::None)
        return weight;
    if (fileSize > kMaxBytes)
        return Refused(PictureFailure::TooLarge);
    weight.magick = true;
    return weight;
}

Weight WeighGif(QIODevice& file)
{
    Bytes head{ReadAt(file, 0, 13), true};
    if (!head.Has(0, 13))
        return Refused(PictureFailure::Damaged);
    qint64 screenW = head.U16(6), screenH = head.U16(8);
    const uchar flags = uchar(head.b[10]);
    qint64 at = 13 + ((flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0);
    // Extensions before the first picture are passed over block by block,
    // read in pieces: a file of nothing but one-byte blocks is millions of
    // them, and its weighing must still hear a cancel.
    QByteArray piece;
    qint64 pieceAt = 0;
    const auto byteAt = [&](qint64 pos) -> int {
        if (pos < pieceAt || pos >= pieceAt + piece.size()) {
            if (PictureDecoder::Cancelled())
                return -1;
            piece = ReadAt(file, pos, kGifPiece);
            pieceAt = pos;
            if (piece.isEmpty())
                return -1;
        }
        return uchar(piece[pos - pieceAt]);
    };
    for (;;) {
        const int intro = byteAt(at);
        if (intro < 0)
            return Refused(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
        if (intro == 0x21) {
            at += 2;
            for (;;) {
                const int len = byteAt(at);
                if (len < 0)
                    return Refused(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
                at += 1 + len;
                if (len == 0)
                    break;
            }
            continue;
        }
        if (intro != 0x2C)
            return Refused(PictureFailure::Damaged);  // a trailer, or garbage, before any picture
        break;
    }
    Bytes frame{ReadAt(file, at, 10), true};
    if (!frame.Has(0, 10))
        return Refused(PictureFailure::Damaged);
    const qint64 frameW = frame.U16(5), frameH = frame.U16(7);
    // Qt's reader paints every frame on a canvas of the screen's size; a
    // side the screen does not give is the first frame's reach on it, from
    // the screen's corner to the frame's far edge.
    if (screenW == 0)
        screenW = frame.U16(1) + frameW;
    if (screenH == 0)
        screenH = frame.U16(3) + frameH;
    const qint64 data = file.size() - at - 10;
    return Judge(screenW, screenH, 4, frameW * frameH, data, kGifPixelsPerByte);
}

// What a PNG says in the chunks before its pixel data.
struct PngChunks {
    bool transparency = false;  // tRNS: a colour key, or a palette's alpha
    bool resolution = false;    // pHYs in pixels a metre
};

PngChunks ChunksBeforeData(QIODevice& file)
{
    PngChunks out;
    qint64 at = 8;
    for (int i = 0; i < kMaxPngChunks; ++i) {
        const Bytes chunk{ReadAt(file, at, 8)};
        if (!chunk.Has(0, 8))
            break;
        const QByteArray type = chunk.b.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        out.transparency = out.transparency || type == "tRNS";
        // Without its unit (0), pHYs gives only the pixels' aspect ratio.
        if (type == "pHYs") {
            const QByteArray unit = ReadAt(file, at + 8 + 8, 1);
            out.resolution = out.resolution || (chunk.U32(0) == 9 && unit == QByteArray(1, '\x01'));
        }
        at += 12 + qint64(chunk.U32(0));
    }
    return out;
}

// Every chunk of a PNG, its data and end included, lies within the file:
// libpng allocates a chunk's declared length before it reads the chunk, so
// one longer than its file would cost that much for nothing. The chunks are
// passed by their headers alone, a cancel heard between them.
bool PngChunksFit(QIODevice& file)
{
    const qint64 size = file.size();
    qint64 at = 8;
    for (qint64 i = 0; at + 12 <= size; ++i) {
        if (i % kMaxPngChunks == 0 && PictureDecoder::Cancelled())
            return false;
        const Bytes chunk{ReadAt(file, at, 8)};
        if (!chunk.Has(0, 8))
            return false;
        at += 12 + qint64(chunk.U32(0));
        if (at > size)
            return false;
        if (chunk.b.mid(4, 4) == "IEND")
            break;
    }
    return true;
}

Weight WeighPng(QIODevice& file)
{
    Bytes ihdr{ReadAt(file, 8, 25)};
    if (!ihdr.Has(0, 25) || ihdr.b.mid(4, 4) != "IHDR")
        return Refused(PictureFailure::Damaged);
    const qint64 w = ihdr.U32(8), h = ihdr.U32(12);
    const int depth = uchar(ihdr.b[16]);
    const int colour = uchar(ihdr.b[17]);
    const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (channels == 0 || depth == 0 || depth > 16 || ImpossibleSides(w, h))
        return Refused(PictureFailure::Damaged);
    // Each row: a filter byte and its packed samples, all deflated.
    const qint64 rowBytes = 1 + (w * channels * depth + 7) / 8;
    const qint64 raw = h * rowBytes;
    // Qt's reader scrambles the pixels of a 16-bit RGB picture with a colour
    // key (its transparent colour).
    const bool magick = depth == 16 && colour == 2 && ChunksBeforeData(file).transparency;
    // ImageMagick's reader lets libpng allocate what any chunk declares.
    if (magick && !PngChunksFit(file))
        return Refused(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
    if (magick)
        return ToMagick(Judge(w, h, MagickWeight::BytesPerPixel(Kind::Png), raw, file.size() - 33, kDeflatePerByte),
                        file.size());
    Weight out = Judge(w, h, depth == 16 ? 8 : 4, raw, file.size() - 33, kDeflatePerByte);
    // More than Qt's reader can hold whole: the decoder reads its rows at
    // the largest fraction that fits.
    if (out.failure == PictureFailure::TooLarge) {
        const bool interlaced = ihdr.b[20] != 0;
        out = Weight{};
        out.canvas = QSize(int(w), int(h));
        out.fraction = PngRows::Fraction(out.canvas, {}, interlaced);
        out.bytesPerPixel = PngRows::BytesPerPixel(out.fraction, interlaced);
    }
    out.deep = depth == 16;
    return out;
}

Weight WeighBmp(QIODevice& file)
{
    Bytes head{ReadAt(file, 0, 34), true};
    if (!head.Has(0, 18))
        return Refused(PictureFailure::Damaged);
    const qint64 offset = head.U32(10);
    const quint32 dib = head.U32(14);
    qint64 w = 0, h = 0;
    int bpp = 0;
    quint32 compression = 0;
    if (dib == 12) {
        w = head.U16(18);
        h = head.U16(20);
        bpp = head.U16(24);
    } else if (dib >= 40 && head.Has(0, 34)) {
        w = qint32(head.U32(18));
        h = qint32(head.U32(22));
        bpp = head.U16(28);
        compression = head.U32(30);
    } else {
        return Refused(PictureFailure::Damaged);
    }
    h = qAbs(h);  // negative: rows from the top down
    const qint64 data = file.size() - offset;
    if (compression == 1 || compression == 2)
        return Judge(w, h, 4, w * h, data, kBmpRlePixelsPerByte);
    if (compression == 0 || compression == 3 || compression == 6) {
        if (bpp < 1 || bpp > 32)
            return Refused(PictureFailure::Damaged);
        Weight out = Judge(w, h, 4, 0, 0, 0);
        if (out.failure != PictureFailure::None)
            return out;
        // Uncompressed rows padded to four bytes; the last one may come
        // without its padding.
        const qint64 stride = (w * bpp + 31) / 32 * 4;
        if (offset < 14 || data < stride * (h - 1) + (w * bpp + 7) / 8)
            return Refused(PictureFailure::Damaged);
        return out;
    }
    return Judge(w, h, 4, 0, 0, 0);
}

// The tags of a TIFF's first page (classic or BigTIFF) that say its size,
// its form and whether it gives its resolution.
struct TiffPage {
    bool read = false;
    qint64 w = 0, h = 0, compression = 1, spp = 1, bits = 1;
    qint64 photometric = -1;
    bool resolution = false;
};

TiffPage FirstTiffPage(QIODevice& file)
{
    TiffPage page;
    Bytes head{ReadAt(file, 0, 16)};
    if (!head.Has(0, 8))
        return page;
    head.little = head.b[0] == 'I';
    const bool big = head.U16(2) == 43;
    const qint64 ifd = big ? qint64(head.U64(8)) : qint64(head.U32(4));
    if (ifd < 0 || ifd > file.size())
        return page;
    Bytes count{ReadAt(file, ifd, big ? 8 : 2), head.little};
    const qint64 entries = big ? qint64(qMin<quint64>(count.U64(0), 1u << 16)) : count.U16(0);
    const int entrySize = big ? 20 : 12;
    Bytes table{ReadAt(file, ifd + (big ? 8 : 2), entries * entrySize), head.little};
    if (entries == 0 || !table.Has(0, entries * entrySize))
        return page;
    for (qint64 i = 0; i < entries; ++i) {
        const qsizetype e = qsizetype(i * entrySize);
        const int tag = table.U16(e);
        const int type = table.U16(e + 2);
        const qsizetype value = e + (big ? 12 : 8);
        const int width = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        const qint64 count = big ? qint64(qMin<quint64>(table.U64(e + 4), 1u << 30)) : table.U32(e + 4);
        // The first value of the entry, inline, or where the entry points
        // when its values do not fit (bits per sample of RGB, for one).
        Bytes values{table.b.mid(value, big ? 8 : 4), head.little};
        if (width > 0 && count * width > (big ? 8 : 4))
            values.b = ReadAt(file, big ? qint64(values.U64(0)) : qint64(values.U32(0)), width);
        const qint64 v = width == 2 ? values.U16(0) : width == 4 ? values.U32(0) : width == 8 ? qint64(values.U64(0)) : -1;
        // A tag given twice: the reader may take either, so the size is
        // weighed at the larger.
        switch (tag) {
        case 256: page.w = qMax(page.w, v); break;
        case 257: page.h = qMax(page.h, v); break;
        case 258: page.bits = qMax(page.bits, v); break;  // per sample; the first (the others match in practice)
        case 259: page.compression = v; break;
        case 262: page.photometric = v; break;
        case 277: page.spp = qMax(page.spp, v); break;
        case 282: page.resolution = count > 0; break;
        default: break;
        }
    }
    page.read = true;
    return page;
}

// The first page of a TIFF: Qt's reader decodes it, but for the forms it
// shows wrong.
Weight WeighTiff(QIODevice& file)
{
    const TiffPage page = FirstTiffPage(file);
    const qint64 w = page.w, h = page.h, spp = page.spp, bits = page.bits;
    if (!page.read || bits <= 0 || bits > 64 || spp <= 0 || spp > 16 || ImpossibleSides(w, h))
        return Refused(PictureFailure::Damaged);
    const qint64 raw = h * ((w * spp * bits + 7) / 8);
    qint64 perByte = 0;  // CCITT, JPEG and the rest: the memory rule alone
    if (page.compression == 1)
        perByte = 1;
    else if (page.compression == 32773)
        perByte = kPackBitsPerByte;
    else if (page.compression == 5)
        perByte = kTiffLzwPerByte;
    else if (page.compression == 8 || page.compression == 32946)
        perByte = kDeflatePerByte;
    // Qt's reader refuses CMYK at 16 bits, and shows CMYK or grey with
    // alpha opaque.
    const bool grey = page.photometric == 0 || page.photometric == 1;
    const bool cmyk = page.photometric == 5;
    if ((cmyk && (bits > 8 || spp > 4)) || (grey && spp > 1)) {
        Weight out = ToMagick(Judge(w, h, MagickWeight::BytesPerPixel(Kind::Tiff), raw, file.size(), perByte),
                              file.size());
        out.deep = bits > 8;
        return out;
    }
    // The decoder reads a picture larger than the memory by rows, at the
    // largest fraction that fits, when its coding bounds the picture by its
    // bytes: the work of a decode is then what its file holds, as the work
    // of one within the memory is. A coding that gives no such bound keeps
    // to the memory rule.
    Weight out = Judge(w, h, perByte > 0 ? 0 : bits > 8 ? 8 : 4, raw, file.size(), perByte);
    out.bytesPerPixel = bits > 8 ? 8 : 4;
    out.deep = bits > 8;
    if (perByte > 0 && out.failure == PictureFailure::None) {
        out.fraction = RowReader::Fraction(out.canvas, {});
        if (out.fraction > 1)
            out.bytesPerPixel = 4;
    }
    return out;
}

} // namespace

Kind KindOf(const QByteArray& head, const QString& name)
{
    const auto starts = [&](const char* sig, qsizetype n) { return head.startsWith(QByteArray(sig, n)); };
    if (starts("\xFF\xD8", 2))
        return Kind::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return Kind::Png;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return Kind::Gif;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return Kind::Tiff;
    if (starts("8BPS", 4))
        return Kind::Psd;
    if (starts("BM", 2))
        return Kind::Bmp;
    if (IsJp2File(head))
        return Kind::Jp2;
    if (IsCodeStream(head))
        return Kind::J2k;
    // PICT and Targa have no signature: their name tells.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("pict") || suffix == QLatin1String("pct"))
        return Kind::Pict;
    if (suffix == QLatin1String("tga"))
        return Kind::Tga;
    return Kind::None;
}

bool NamedAsPicture(const QString& name)
{
    static const QStringList suffixes = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp"), QStringLiteral("psd"),
        QStringLiteral("pict"), QStringLiteral("pct"), QStringLiteral("jp2"), QStringLiteral("j2k"),
        QStringLiteral("j2c"), QStringLiteral("tga"),
    };
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

QByteArray FormatName(Kind kind)
{
    return FormatName(kind, ThroughMagick(kind));
}

QByteArray FormatName(Kind kind, bool magick)
{
    switch (kind) {
    // Every form of these Qt's readers show right.
    case Kind::Jpeg: return "jpeg";
    case Kind::Gif: return "gif";
    case Kind::Bmp: return "bmp";
    case Kind::Png: return magick ? "PNG" : "png";
    case Kind::Tiff: return magick ? "TIFF" : "tiff";
    case Kind::Jp2: return "JP2";
    case Kind::J2k: return "J2K";
    case Kind::Psd: return "PSD";
    case Kind::Pict: return "PICT";
    case Kind::Tga: return "TGA";
    case Kind::None: break;
    }
    return {};
}

Kind KindOfFormatName(const QByteArray& name)
{
    for (Kind kind : {Kind::Jpeg, Kind::Png, Kind::Gif, Kind::Tiff, Kind::Bmp, Kind::Jp2, Kind::J2k, Kind::Psd,
                      Kind::Pict, Kind::Tga}) {
        if (FormatName(kind, false) == name || FormatName(kind, true) == name)
            return kind;
    }
    return Kind::None;
}

bool MagickFormatName(const QByteArray& name)
{
    // Qt's name and ImageMagick's are the same for the kinds only one
    // reader decodes.
    const Kind kind = KindOfFormatName(name);
    return ThroughMagick(kind) || (FormatName(kind, true) == name && FormatName(kind, false) != name);
}

bool ThroughMagick(Kind kind)
{
    return kind == Kind::Jp2 || kind == Kind::J2k || kind == Kind::Psd || kind == Kind::Pict || kind == Kind::Tga;
}

Weight Weigh(QIODevice& file, Kind kind)
{
    switch (kind) {
    case Kind::Gif: return WeighGif(file);
    case Kind::Png: return WeighPng(file);
    case Kind::Bmp: return WeighBmp(file);
    case Kind::Tiff: return WeighTiff(file);
    case Kind::Jp2:
    case Kind::J2k:
    case Kind::Psd:
    case Kind::Pict:
    case Kind::Tga: return MagickWeight::Weigh(file, kind);
    case Kind::Jpeg:
    case Kind::None: break;
    }
    return Refused(PictureFailure::Damaged);
}

bool DeclaresResolution(QIODevice& file, Kind kind)
{
    switch (kind) {
    case Kind::Gif: return false;
    case Kind::Png: return ChunksBeforeData(file).resolution;
    case Kind::Tiff: return FirstTiffPage(file).resolution;
    case Kind::Bmp: {
        // The BITMAPINFOHEADER's horizontal pixels per metre; the oldest
        // header has none.
        const Bytes head{ReadAt(file, 0, 42), true};
        return head.Has(0, 42) && head.U32(14) >= 40 && head.U32(38) != 0;
    }
    default: return true;
    }
}

} // namespace PictureWeight
