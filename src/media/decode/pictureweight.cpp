#include "media/decode/pictureweight.h"

#include <QFileInfo>
#include <QtEndian>

namespace PictureWeight {
namespace {

using PictureDecoder::kMaxBytes;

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
// Top-level boxes a JPEG 2000 file may hold before its code stream.
constexpr int kMaxBoxes = 1024;
constexpr qint64 kMaxSide = 1 << 20;
// The first bytes of a file that the headers of the kinds ImageMagick
// decodes are read from.
constexpr qint64 kHeadBytes = 1024;
// GIF extensions are read in pieces of this size.
constexpr qint64 kGifPiece = qint64(64) << 10;
// Chunks a PNG may hold before its pixel data that are looked through.
constexpr int kMaxPngChunks = 1024;

Weight Refused(PictureFailure why)
{
    Weight w;
    w.failure = why;
    return w;
}

// Reads `n` bytes at `at`; shorter (or empty) where the file ends.
QByteArray ReadAt(QIODevice& file, qint64 at, qint64 n)
{
    if (at < 0 || !file.seek(at))
        return {};
    return file.read(n);
}

struct Bytes {
    QByteArray b;
    bool little = false;
    bool Has(qsizetype at, qsizetype n) const { return at >= 0 && at + n <= b.size(); }
    quint16 U16(qsizetype at) const
    {
        if (!Has(at, 2))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }
    quint32 U32(qsizetype at) const
    {
        if (!Has(at, 4))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
    quint64 U64(qsizetype at) const
    {
        if (!Has(at, 8))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
        return little ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
    }
};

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

// Bytes a pixel costs while ImageMagick decodes `kind`: its own copy at 16
// bits a sample (four samples), and ours at 8. OpenJPEG keeps one more
// copy, at 32 bits a sample of each of the code stream's `components`
// (four when not known).
int MagickBytesPerPixel(Kind kind, int components = 4)
{
    const int ours = 4 + 8;
    return kind == Kind::Jp2 || kind == Kind::J2k ? ours + 4 * (components > 0 ? qMin(components, 16384) : 4) : ours;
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
    // Qt's reader paints every frame on a canvas of the screen's size (the
    // first frame's when the screen says none).
    if (screenW == 0 || screenH == 0) {
        screenW = frameW;
        screenH = frameH;
    }
    const qint64 data = file.size() - at - 10;
    return Judge(screenW, screenH, 4, frameW * frameH, data, kGifPixelsPerByte);
}

// What a PNG says in the chunks before its pixel data.
struct PngChunks {
    bool transparency = false;  // tRNS: a colour key, or a palette's alpha
    bool resolution = false;    // pHYs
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
        out.resolution = out.resolution || type == "pHYs";
        at += 12 + qint64(chunk.U32(0));
    }
    return out;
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
    Weight out = depth == 16 && colour == 2 && ChunksBeforeData(file).transparency
        ? ToMagick(Judge(w, h, MagickBytesPerPixel(Kind::Png), raw, file.size() - 33, kDeflatePerByte), file.size())
        : Judge(w, h, depth == 16 ? 8 : 4, raw, file.size() - 33, kDeflatePerByte);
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
        switch (tag) {
        case 256: page.w = v; break;
        case 257: page.h = v; break;
        case 258: page.bits = v; break;  // per sample; the first (the others match in practice)
        case 259: page.compression = v; break;
        case 262: page.photometric = v; break;
        case 277: page.spp = v; break;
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
    Weight out = (cmyk && (bits > 8 || spp > 4)) || (grey && spp > 1)
        ? ToMagick(Judge(w, h, MagickBytesPerPixel(Kind::Tiff), raw, file.size(), perByte), file.size())
        : Judge(w, h, bits > 8 ? 8 : 4, raw, file.size(), perByte);
    out.deep = bits > 8;
    return out;
}

// Where a JPEG 2000 code stream's size segment starts (its marker), or -1.
qsizetype SizeSegment(const QByteArray& head)
{
    return head.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
}

bool StartsWith(const QByteArray& head, const char* signature, qsizetype n)
{
    return head.startsWith(QByteArray(signature, n));
}
bool IsJp2File(const QByteArray& head) { return StartsWith(head, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12); }
bool IsCodeStream(const QByteArray& head) { return StartsWith(head, "\xFF\x4F\xFF\x51", 4); }

// The upright size the header declares for the kinds whose header is plain
// (Photoshop, PICT, Targa, a JPEG 2000 code stream's size segment); invalid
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
    } else if (kind == Kind::Pict) {
        // A 512-byte file header, the picture's size word, then its frame.
        const int top = qint16(head.U16(514)), left = qint16(head.U16(516));
        const int bottom = qint16(head.U16(518)), right = qint16(head.U16(520));
        if (right > left && bottom > top) {
            w = quint32(right - left);
            h = quint32(bottom - top);
        }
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
    out.bytesPerPixel = MagickBytesPerPixel(kind, jpeg2000 ? head.U16(SizeSegment(headBytes) + 40) : 4);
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
    case Kind::Tga: {
        // The size segment is judged as a bare code stream's, wherever it was.
        const bool jpeg2000 = kind == Kind::Jp2 || kind == Kind::J2k;
        const QByteArray head = jpeg2000 ? CodeStreamHead(file, kind) : ReadAt(file, 0, kHeadBytes);
        return WeighMagickKind(head, kind, file.size());
    }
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
