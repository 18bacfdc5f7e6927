#include "media/decode/pictweight.h"

#include "media/decode/headerbytes.h"
#include "media/decode/jpegheader.h"
#include "media/decode/magickweight.h"

#include <algorithm>

namespace PictWeight {

using namespace PictureWeight;

namespace {

using PictureDecoder::kMaxBytes;

// The opcodes are read in pieces of this size.
constexpr qint64 kPiece = qint64(64) << 10;
// A tile pixel in ImageMagick's cache: four 16-bit samples, and the
// colour index of a mapped picture.
constexpr qint64 kTilePixelBytes = 8 + 2;
// ImageMagick's own limit on the pixels of one picture (its area), beyond
// which it allocates none of them.
constexpr qint64 kMostPixels = kMaxBytes / 4;
// What a decoder process can hold at all: a charge past it is no picture
// that could be decoded.
constexpr qint64 kMostHeld = kMaxBytes * 4;

// The file as ImageMagick's reader sees it: a value read past the end is 0
// (a byte, -1) and marks the end, as a skip past it does; reaching the end
// exactly does not.
class Walk {
public:
    explicit Walk(QIODevice& file) : size(file.size()), m_file(file) {}

    const qint64 size;
    qint64 at = 0;
    bool end = false;
    bool cancelled = false;

    int Byte()
    {
        if (at >= size || !Hold(at)) {
            end = true;
            return -1;
        }
        return uchar(m_piece[at++ - m_pieceAt]);
    }
    quint16 U16() { return quint16(Number(2)); }
    quint32 U32() { return quint32(Number(4)); }
    void Skip(qint64 n)
    {
        if (n <= 0)
            return;
        if (n > size - at) {
            at = size;
            end = true;
            return;
        }
        at += n;
    }

private:
    quint64 Number(int n)
    {
        if (size - at < n) {
            at = size;
            end = true;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | quint64(Byte());
        return end ? 0 : v;
    }
    bool Hold(qint64 pos)
    {
        if (pos >= m_pieceAt && pos < m_pieceAt + m_piece.size())
            return true;
        if (PictureDecoder::Cancelled()) {
            cancelled = true;
            return false;
        }
        m_piece = ReadAt(m_file, pos, kPiece);
        m_pieceAt = pos;
        return !m_piece.isEmpty();
    }

    QIODevice& m_file;
    QByteArray m_piece;
    qint64 m_pieceAt = 0;
};

struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    qint64 Width() const { return right - left; }
    qint64 Height() const { return bottom - top; }
};

// A rectangle of four words, none negative; false when it is turned inside
// out or past the end. It may be empty.
bool ReadRect(Walk& w, Rect& r)
{
    r.top = qint16(w.U16());
    r.left = qint16(w.U16());
    r.bottom = qint16(w.U16());
    r.right = qint16(w.U16());
    return !w.end && r.top >= 0 && r.left >= 0 && r.bottom >= 0 && r.right >= 0 && r.Height() >= 0 && r.Width() >= 0;
}

struct PixMap {
    int bits = 0;
    int components = 0;
};

// A pixel map's 36-byte header; false for one the reader refuses.
bool ReadPixMap(Walk& w, PixMap& map)
{
    w.Skip(2 + 2 + 4 + 4 + 4 + 2);  // version, packing, packed size, resolutions, pixel type
    map.bits = qint16(w.U16());
    map.components = qint16(w.U16());
    const int componentSize = qint16(w.U16());
    w.Skip(4 + 4 + 4);  // plane bytes, colour table, reserved
    return !w.end && map.bits > 0 && map.bits <= 32 && map.components > 0 && map.components <= 4
        && componentSize > 0;
}

// Bytes the reader passes over after an opcode of the first table that it
// does not interpret; -1: it reads one word and nothing more.
int PlainLength(int code)
{
    if ((code >= 0x24 && code <= 0x27) || (code >= 0x2C && code <= 0x2F) || (code >= 0x92 && code <= 0x97)
        || (code >= 0x9C && code <= 0x9F))
        return -1;
    if (code >= 0x30 && code <= 0x5F)
        return (code & 0x08) ? 0 : 8;
    if (code >= 0x60 && code <= 0x67)
        return 12;
    if (code >= 0x68 && code <= 0x6F)
        return 4;
    if (code >= 0x70)
        return code == 0xA0 ? 2 : 0;
    static constexpr signed char kFirst[0x24] = {
        0, 0, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,  // 0x00
        8, 1, 0, 0, 0, 2, 2, 0, 0, 0, 6, 6, 0, 6, 0, 6,  // 0x10
        8, 4, 6, 2,                                      // 0x20
    };
    return code < 0x24 ? kFirst[code] : 0;  // 0x28-0x2B: text the reader does not pass over
}

// What the walk found: the canvas now, the largest one, and the most held
// beside it.
struct Found {
    qint64 nowWidth = 0, nowHeight = 0;
    qint64 width = 0, height = 0;
    qint64 working = 0;
    PictureFailure failure = PictureFailure::None;

    void Canvas(qint64 w, qint64 h)
    {
        nowWidth = w;
        nowHeight = h;
        width = qMax(width, w);
        height = qMax(height, h);
        if (width * height > kMostPixels)
            failure = PictureFailure::TooLarge;
    }
    void Working(qint64 bytes)
    {
        working = qMax(working, bytes);
        if (working + width * height * MagickWeight::BytesPerPixel(Kind::Pict) > kMostHeld)
            failure = PictureFailure::TooLarge;
    }
};

// A pixel pattern (0x12-0x14): passed over as the reader passes it.
bool PassPattern(Walk& w)
{
    const int pattern = w.U16();
    w.Skip(8);
    if (pattern == 2) {
        w.Skip(5);
        return true;
    }
    if (pattern != 1)
        return false;
    if (w.U16() > w.size)
        return false;
    Rect r;
    PixMap map;
    if (!ReadRect(w, r) || !ReadPixMap(w, map))
        return false;
    w.Skip(4 + 2);  // colour table seed, flags
    qint64 length = w.U16();
    if (length > w.size)
        return false;
    w.Skip(4 * (length + 1));
    // The reader takes the rectangle's height for the width and its width
    // for the rows.
    qint64 width = r.Height();
    const qint64 rows = r.Width();
    if (map.bits <= 8)
        length &= 0x7FFF;
    if (map.bits == 16)
        width <<= 1;
    if (length == 0)
        length = width;
    if (length < 8) {
        w.Skip(length * rows);
        return true;
    }
    for (qint64 y = 0; y < rows && !w.end; ++y) {
        const qint64 n = length > 200 ? qint64(w.U16()) : qint64(w.Byte());
        if (n > w.size)
            return false;
        w.Skip(n);
    }
    return true;
}

// A pixel map (0x90, 0x91, 0x98-0x9B): its tile and unpacked rows are
// counted, then its rows are passed over as the reader unpacks them.
bool PassPixMap(Walk& w, int code, Found& found)
{
    const bool direct = code == 0x9A || code == 0x9B;
    qint64 rowBytesField = 0;
    if (direct)
        w.Skip(6);  // base address, row bytes
    else
        rowBytesField = w.U16();
    Rect tile;
    if (!ReadRect(w, tile))
        return false;
    qint64 columns = tile.Width(), rows = tile.Height();
    // An empty tile is a copy of the canvas; one of no rows unpacks nothing
    // and fails the picture.
    if (columns == 0 && rows == 0) {
        columns = found.nowWidth;
        rows = found.nowHeight;
    }
    if (columns == 0 || rows == 0)
        return false;
    if (columns * rows > kMostPixels) {
        found.failure = PictureFailure::TooLarge;
        return true;
    }
    PixMap map;
    const bool hasMap = direct || (rowBytesField & 0x8000);
    if (hasMap && !ReadPixMap(w, map))
        return false;
    qint64 colours = 0;
    if (!direct) {
        colours = 2;
        if (rowBytesField & 0x8000) {
            w.Skip(4 + 2);  // seed, flags
            colours = qint64(w.U16()) + 1;
            w.Skip(colours * 8);
        }
    }
    if (w.end)
        return false;
    Rect source, destination;
    if (!ReadRect(w, source) || !ReadRect(w, destination))
        return false;
    w.Skip(2);  // transfer mode
    if (code == 0x91 || code == 0x99 || code == 0x9B) {
        const qint64 region = w.U16();
        if (region > w.size)
            return false;
        w.Skip(region - 2);
    }
    // The rows are unpacked into a buffer of their own: a direct map's at
    // four bytes a pixel, a mapped one's at one, each row at least 32 KB
    // (128 KB for a direct map).
    const int bits = hasMap ? map.bits : 1;
    qint64 bytesPerLine = rowBytesField;
    if (bits <= 8)
        bytesPerLine &= 0x7FFF;
    qint64 width = columns;
    if (bits == 16)
        width *= 2;
    else if (bits == 32)
        width *= map.components == 4 ? 4 : 3;
    if (bytesPerLine == 0)
        bytesPerLine = width;
    const qint64 rowBytes = direct ? 4 * (columns | 0x8000) : columns | 0x8000;
    found.Working(columns * rows * kTilePixelBytes + (rows + 2) * rowBytes + colours * 8);
    if (found.failure != PictureFailure::None)
        return true;
    // A row the file does not hold fails the whole picture.
    if (bytesPerLine < 8) {
        w.Skip(rows * bytesPerLine);
        return !w.end;
    }
    for (qint64 y = 0; y < rows; ++y) {
        const qint64 n = bytesPerLine > 200 ? qint64(w.U16()) : qint64(w.Byte());
        if (n <= 0 || n >= rowBytes || n > w.size)
            return false;
        w.Skip(n);
        if (w.end)
            return false;
    }
    return true;
}

// A part of the file seen as a file of its own: an embedded JPEG.
class Window : public QIODevice {
public:
    Window(QIODevice& file, qint64 from, qint64 length) : m_file(file), m_from(from), m_length(length)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char* out, qint64 n) override
    {
        n = qMin(n, m_length - pos());
        if (n <= 0)
            return 0;
        return m_file.seek(m_from + pos()) ? m_file.read(out, n) : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_file;
    const qint64 m_from, m_length;
};

// A QuickTime picture (0x8200): the reader copies its JPEG out of the file
// and decodes it at the size the JPEG declares, then grows the canvas to it.
bool PassJpeg(Walk& w, QIODevice& file, Found& found)
{
    const qint64 length = w.U32();
    if (length > w.size)
        return false;
    if (length <= 154)
        return true;
    w.Skip(24);
    Rect frame;
    if (!ReadRect(w, frame))
        return false;
    w.Skip(122);
    const qint64 bytes = length - 154;
    if (w.end || bytes > w.size - w.at)
        return false;
    Window stream(file, w.at, bytes);
    const PictureDecoder::Jpeg::Header header = PictureDecoder::Jpeg::ReadHeader(stream);
    if (header.end == PictureDecoder::Jpeg::HeaderEnd::Cancelled) {
        w.cancelled = true;
        return false;
    }
    // More stray bytes than any damaged JPEG has, as the program's own
    // decoder refuses them.
    if (header.end == PictureDecoder::Jpeg::HeaderEnd::Refused)
        return false;
    if (header.frame) {
        const qint64 jw = header.frame->width, jh = header.frame->height;
        // Its pixels in ImageMagick's cache, and every coefficient of a
        // picture of more than one scan.
        const qint64 coefficients = header.frame->multiScan
            ? ((jw + 7) / 8) * ((jh + 7) / 8) * 128 * header.frame->components
            : 0;
        found.Canvas(qMax(found.nowWidth, jw), qMax(found.nowHeight, jh));
        found.Working(bytes + jw * jh * 8 + coefficients);
    }
    w.Skip(bytes);
    return true;
}

// One opcode of the first table (up to 0xA1); false when the reader would
// refuse the file there.
bool PassFirstTable(Walk& w, int code, Found& found)
{
    switch (code) {
    case 0x01: {  // clipping region: a rectangle one resizes the canvas
        const qint64 length = w.U16();
        if (length > w.size)
            return false;
        if (length != 10) {
            w.Skip(length - 2);
            return true;
        }
        Rect clip;
        if (!ReadRect(w, clip) || clip.Width() == 0 || clip.Height() == 0)
            return false;
        found.Canvas(clip.Width(), clip.Height());
        return true;
    }
    case 0x12:
    case 0x13:
    case 0x14: return PassPattern(w);
    case 0x1B: w.Skip(6); return true;
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77: {
        const qint64 length = w.U16();
        if (length > w.size)
            return false;
        w.Skip(length - 2);
        return true;
    }
    case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: return PassPixMap(w, code, found);
    case 0xA1: {  // long comment
        w.Skip(2);
        qint64 length = w.U16();
        if (length > w.size)
            return false;
        if (length == 0)
            return true;
        w.Skip(4);
        length -= qMin<qint64>(length, 4);
        if (length == 0)
            return true;
        if (length > w.size - w.at)
            return false;
        w.Skip(length);
        return true;
    }
    default: break;
    }
    const int length = PlainLength(code);
    if (length < 0)
        w.U16();
    else
        w.Skip(length);
    return true;
}

// Walks the opcodes from the picture's start to its end opcode or the end
// of the file; false when the reader would refuse the file.
bool WalkOpcodes(Walk& w, QIODevice& file, int version, Found& found)
{
    while (!w.end && found.failure == PictureFailure::None) {
        int code = 0;
        // Version 2 opcodes are words at even offsets.
        if (version == 1 || w.at % 2 != 0)
            code = w.Byte();
        if (version == 2)
            code = qint16(w.U16());
        code &= 0xFFFF;
        if (code == 0)
            continue;
        if (code <= 0xA1) {
            if (!PassFirstTable(w, code, found))
                return false;
            continue;
        }
        if (code == 0xC00) {
            w.Skip(24);  // the header opcode
        } else if ((code >= 0xB0 && code <= 0xCF) || (code >= 0x8000 && code <= 0x80FF)) {
            // reserved, without data
        } else if (code == 0x8200) {
            if (!PassJpeg(w, file, found))
                return false;
        } else if (code == 0xFF || code == 0xFFFF) {
            break;
        } else if ((code >= 0xD0 && code <= 0xFE) || code >= 0x8100) {
            const qint64 length = w.U16();
            if (length > w.size)
                return false;
            w.Skip(length);
        } else if (code >= 0x100 && code <= 0x7FFF) {
            w.Skip((code >> 7) & 0xFF);
        }
    }
    return true;
}

} // namespace

Weight Weigh(QIODevice& file)
{
    Walk w(file);
    // A PICT kept inside another document has a 4-byte header of its name
    // in place of the 512 bytes of a file's.
    w.at = ReadAt(file, 0, 4) == "PICT" ? 4 : 512;
    w.Skip(2);  // the picture's size word, of no use past 32 KB
    Rect frame;
    if (!ReadRect(w, frame))
        return Refused(PictureFailure::Damaged);
    int c = 0;
    while ((c = w.Byte()) == 0) {
    }
    const int version = c == 0x11 ? w.Byte() : -1;
    if ((version == 2 && w.Byte() != 0xFF) || (version != 1 && version != 2) || frame.Width() == 0
        || frame.Height() == 0)
        return Refused(w.cancelled ? PictureFailure::Cancelled : PictureFailure::Damaged);
    Found found;
    found.Canvas(frame.Width(), frame.Height());
    const bool read = WalkOpcodes(w, file, version, found);
    if (w.cancelled)
        return Refused(PictureFailure::Cancelled);
    if (found.failure != PictureFailure::None)
        return Refused(found.failure);
    if (!read)
        return Refused(PictureFailure::Damaged);
    Weight out;
    out.canvas = QSize(int(found.width), int(found.height));
    out.bytesPerPixel = MagickWeight::BytesPerPixel(Kind::Pict);
    out.working = found.working;
    out.magick = true;
    return out;
}

} // namespace PictWeight
