// PNG pictures read in the program: the chunks, the deflated data streamed
// through zlib's inflate a row at a time, and the rows placed in the picture
// in the form the decoder process gives for the same file (Qt's picture when
// wanted at its full size, else the means of its blocks), so a PNG opens
// without a process of its own. Anything this reader is not sure of goes
// back to the caller untouched, and on to the decoder process.
#include "media/decode/decodedforms.h"
#include "media/decode/headerbytes.h"
#include "media/decode/pictureweight.h"
#include "media/decode/pngreader.h"
#include "media/decode/pngrows.h"
#include "media/decode/releasedpicture.h"
#include "media/decode/rowreader.h"
#include "media/decode/rowshrink.h"

#include <QtEndian>
#include <climits>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

namespace PngReader {
namespace {

constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Bytes of the file read at once.
constexpr qint64 kPiece = 64 << 10;
// Chunks passed over between two looks for a cancel.
constexpr int kChunksBetweenLooks = 1024;

// The file from where it stands, in pieces read into one buffer.
class Input {
public:
    explicit Input(QFile& file)
        : m_file(file)
        , m_buffer(size_t(kPiece))
    {
    }
    // Up to `n` of the next bytes where they lie; null at the file's end.
    // They stay until the next call.
    const uchar* Piece(size_t n, size_t& got)
    {
        if (m_at == m_have) {
            const qint64 r = m_file.read(reinterpret_cast<char*>(m_buffer.data()), kPiece);
            if (r <= 0)
                return nullptr;
            m_at = 0;
            m_have = size_t(r);
        }
        got = qMin(n, m_have - m_at);
        const uchar* p = m_buffer.data() + m_at;
        m_at += got;
        return p;
    }
    bool Get(uchar* into, size_t n)
    {
        while (n > 0) {
            size_t got = 0;
            const uchar* p = Piece(n, got);
            if (!p)
                return false;
            memcpy(into, p, got);
            into += got;
            n -= got;
        }
        return true;
    }
    bool Skip(qint64 n)
    {
        const qint64 buffered = qint64(m_have - m_at);
        if (n <= buffered) {
            m_at += size_t(n);
            return true;
        }
        const qint64 to = m_file.pos() + n - buffered;
        m_at = m_have = 0;
        return to <= m_file.size() && m_file.seek(to);
    }

private:
    QFile& m_file;
    std::vector<uchar> m_buffer;
    size_t m_at = 0;
    size_t m_have = 0;
};

struct Chunk {
    quint32 length = 0;
    char type[4]{};
    bool Is(const char* name) const { return memcmp(type, name, 4) == 0; }
    // Critical chunks (an upper-case first letter) must be understood.
    bool Critical() const { return (type[0] & 0x20) == 0; }
};

bool NextChunk(Input& in, Chunk& c)
{
    uchar head[8];
    if (!in.Get(head, 8))
        return false;
    c.length = qFromBigEndian<quint32>(head);
    memcpy(c.type, head + 4, 4);
    if (c.length > 0x7FFFFFFFu)
        return false;
    for (const char t : c.type) {
        if (!((t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z')))
            return false;
    }
    return true;
}

// The chunk's data (at most `room` bytes) and its check sum, which must
// match.
bool ChunkData(Input& in, const Chunk& c, uchar* into, size_t room)
{
    if (c.length > room)
        return false;
    uchar crc[4];
    if (!in.Get(into, c.length) || !in.Get(crc, 4))
        return false;
    uLong sum = crc32(0, reinterpret_cast<const Bytef*>(c.type), 4);
    sum = crc32(sum, into, uInt(c.length));
    return quint32(sum) == qFromBigEndian<quint32>(crc);
}

bool ValidForm(int colour, int bits)
{
    switch (colour) {
    case 0: return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
    case 3: return bits == 1 || bits == 2 || bits == 4 || bits == 8;
    case 2:
    case 4:
    case 6: return bits == 8 || bits == 16;
    default: return false;
    }
}

bool ReadIhdr(Input& in, Header& h)
{
    uchar sig[8];
    Chunk c;
    uchar d[13];
    if (!in.Get(sig, 8) || memcmp(sig, kSignature, 8) != 0 || !NextChunk(in, c) || !c.Is("IHDR") || c.length != 13
        || !ChunkData(in, c, d, sizeof d))
        return false;
    h.width = qFromBigEndian<quint32>(d);
    h.height = qFromBigEndian<quint32>(d + 4);
    h.bits = d[8];
    h.colour = d[9];
    h.interlaced = d[12] == 1;
    return h.width > 0 && h.height > 0 && h.width <= PictureWeight::kMaxSide && h.height <= PictureWeight::kMaxSide
        && ValidForm(h.colour, h.bits) && d[10] == 0 && d[11] == 0 && d[12] <= 1;
}

// The chunks up to the first IDAT, whose head is read. False for any form
// or order this reader is not sure it reads as libpng does.
bool ReadHeader(Input& in, Header& h, Chunk& idat)
{
    if (!ReadIhdr(in, h))
        return false;
    // Grey values' colours as libpng expands them.
    if (h.colour == 0 && h.bits <= 8) {
        h.colours = 1 << h.bits;
        for (int v = 0; v < h.colours; ++v) {
            const int g = v * 255 / (h.colours - 1);
            h.table[size_t(v)] = qRgb(g, g, g);
        }
    }
    bool palette = false, seenRes = false;
    uchar d[768];
    for (int i = 0;; ++i) {
        if (i % kChunksBetweenLooks == kChunksBetweenLooks - 1 && PictureDecoder::Cancelled())
            return false;
        Chunk c;
        if (!NextChunk(in, c))
            return false;
        if (c.Is("IDAT")) {
            idat = c;
            return h.colour != 3 || palette;
        }
        if (c.Is("PLTE")) {
            // A suggested palette of an RGB picture is not used.
            const quint32 n = c.length / 3;
            if (palette || h.transparent || (h.colour != 2 && h.colour != 3 && h.colour != 6) || c.length % 3 != 0
                || n == 0 || !ChunkData(in, c, d, sizeof d))
                return false;
            palette = true;
            if (h.colour != 3)
                continue;
            if (n > (1u << h.bits) || (h.bits == 1 && n < 2))
                return false;
            h.colours = int(n);
            for (quint32 j = 0; j < n; ++j)
                h.table[j] = qRgb(d[j * 3], d[j * 3 + 1], d[j * 3 + 2]);
        } else if (c.Is("tRNS")) {
            if (h.transparent || !ChunkData(in, c, d, sizeof d))
                return false;
            h.transparent = true;
            if (h.colour == 3) {
                if (!palette || c.length == 0 || c.length > quint32(h.colours))
                    return false;
                for (quint32 j = 0; j < c.length; ++j)
                    h.table[j] = (h.table[j] & 0x00ffffffu) | quint32(d[j]) << 24;
            } else if (h.colour == 0 && c.length == 2) {
                h.key[0] = qFromBigEndian<quint16>(d);
                if (h.key[0] >> h.bits)
                    return false;
                if (h.bits <= 8)
                    h.table[h.key[0]] &= 0x00ffffffu;
            } else if (h.colour == 2 && c.length == 6) {
                for (int j = 0; j < 3; ++j)
                    h.key[j] = qFromBigEndian<quint16>(d + 2 * j);
                if (((h.key[0] | h.key[1] | h.key[2]) >> h.bits) != 0)
                    return false;
            } else {
                return false;
            }
        } else if (c.Is("pHYs")) {
            if (seenRes || c.length != 9 || !ChunkData(in, c, d, sizeof d))
                return false;
            seenRes = true;
            if (d[8] == 1)
                h.ppm = qFromBigEndian<quint32>(d);
        } else if (c.Critical() || c.Is("IEND")) {
            return false;
        } else if (!in.Skip(qint64(c.length) + 4)) {
            return false;
        }
    }
}

} // namespace

// The picture's deflated data, over as many IDAT chunks as it takes.
class Data {
public:
    Data(Input& in, const Chunk& first)
        : m_in(in)
        , m_left(first.length)
    {
        m_crc = crc32(0, reinterpret_cast<const Bytef*>(first.type), 4);
        m_ok = inflateInit(&m_z) == Z_OK;
    }
    ~Data() { inflateEnd(&m_z); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // Exactly `n` inflated bytes, or false.
    bool Fill(uchar* out, size_t n)
    {
        if (!m_ok || m_ended)
            return false;
        m_z.next_out = out;
        m_z.avail_out = uInt(n);
        while (m_z.avail_out > 0) {
            if (m_z.avail_in == 0 && !Refill(true))
                return false;
            const int r = inflate(&m_z, Z_SYNC_FLUSH);
            if (r == Z_STREAM_END) {
                m_ended = true;
                return m_z.avail_out == 0;
            }
            if (r != Z_OK && !(r == Z_BUF_ERROR && m_z.avail_in == 0))
                return false;
        }
        return true;
    }

    // After the last row: the stream ends with nothing more in it, and the
    // chunks after it up to IEND are sound.
    bool Finish()
    {
        uchar spare;
        while (m_ok && !m_ended) {
            if (m_z.avail_in == 0 && !Refill(true))
                return false;
            m_z.next_out = &spare;
            m_z.avail_out = 1;
            const int r = inflate(&m_z, Z_SYNC_FLUSH);
            if (m_z.avail_out == 0 || (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && m_z.avail_in == 0)))
                return false;
            m_ended = r == Z_STREAM_END;
        }
        if (!m_ok || m_z.avail_in != 0)
            return false;
        // The rest of this chunk holds nothing but its check sum.
        if (m_left != 0 || !Refill(false))
            return false;
        for (int i = 1;; ++i) {
            if (i % kChunksBetweenLooks == 0 && PictureDecoder::Cancelled())
                return false;
            Chunk c;
            if (!NextChunk(m_in, c))
                return false;
            if (c.Is("IEND")) {
                uchar none[1];
                return c.length == 0 && ChunkData(m_in, c, none, 0);
            }
            if (c.Critical() || c.Is("tRNS") || c.Is("pHYs") || !m_in.Skip(qint64(c.length) + 4))
                return false;
        }
    }

private:
    // More of the data: the rest of this IDAT, else (when `more`) the next
    // one, once this one's check sum is found right.
    bool Refill(bool more)
    {
        for (int i = 1; m_left == 0; ++i) {
            // Empty chunks cost reads and no output: a cancel is looked
            // for among them too.
            if (i % kChunksBetweenLooks == 0 && PictureDecoder::Cancelled())
                return false;
            uchar crc[4];
            if (!m_in.Get(crc, 4) || qFromBigEndian<quint32>(crc) != quint32(m_crc))
                return false;
            if (!more)
                return true;
            Chunk c;
            if (!NextChunk(m_in, c) || !c.Is("IDAT"))
                return false;
            m_left = c.length;
            m_crc = crc32(0, reinterpret_cast<const Bytef*>(c.type), 4);
        }
        if (!more)
            return false;
        size_t got = 0;
        const uchar* p = m_in.Piece(m_left, got);
        if (!p)
            return false;
        m_crc = crc32(m_crc, p, uInt(got));
        m_left -= quint32(got);
        m_z.next_in = const_cast<Bytef*>(p);
        m_z.avail_in = uInt(got);
        return true;
    }

    Input& m_in;
    z_stream m_z{};
    quint32 m_left;
    uLong m_crc = 0;
    bool m_ok = false;
    bool m_ended = false;
};

namespace {

// Where each of Adam7's passes puts its pixels.
struct Pass {
    quint32 x0, y0, dx, dy;
};
constexpr Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

} // namespace

Outcome EachRow(Data& data, const Header& h, const RowTaker& take)
{
    const int step = h.Step();
    const size_t pad = 8;
    std::vector<uchar> a, b;
    try {
        a.assign(pad + h.RowBytes(h.width) + PngReader::kSpare, 0);
        b.assign(a.size(), 0);
    } catch (const std::bad_alloc&) {
        return Outcome::Elsewhere;
    }
    uchar* row = a.data() + pad;
    uchar* prior = b.data() + pad;
    const int passes = h.interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const Pass p = h.interlaced ? kPasses[pass] : Pass{0, 0, 1, 1};
        if (h.width <= p.x0 || h.height <= p.y0)
            continue;
        const quint32 cols = (h.width - p.x0 + p.dx - 1) / p.dx;
        const size_t n = h.RowBytes(cols);
        memset(prior, 0, n);
        for (quint32 y = p.y0; y < h.height; y += p.dy) {
            if (PictureDecoder::Cancelled())
                return Outcome::Cancelled;
            uchar filter = 0;
            if (!data.Fill(&filter, 1) || !data.Fill(row, n) || !PngReader::Unfilter(filter, row, prior, n, step))
                return PictureDecoder::Cancelled() ? Outcome::Cancelled : Outcome::Elsewhere;
            if (!take(y, p.x0, p.dx, row, cols))
                return Outcome::Elsewhere;
            std::swap(row, prior);
        }
    }
    if (!data.Finish())
        return PictureDecoder::Cancelled() ? Outcome::Cancelled : Outcome::Elsewhere;
    return Outcome::Read;
}

namespace {

// Bits a pixel of Qt's picture of this form: one bit, indices or grey, or
// 32 or 64 bits.
int QtDepth(const Header& h)
{
    if (h.colour == 0 || h.colour == 3) {
        if (h.bits == 16)
            return h.transparent ? 64 : 16;
        return h.bits == 1 ? 1 : 8;
    }
    return h.bits == 16 ? 64 : 32;
}

// Dots an inch as the decoder's two paths tell them: Qt's reader rounds a
// tiny resolution to none (72), the rows' reader to 1.
int Resolution(quint32 ppm, int k)
{
    if (ppm == 0 || ppm > quint32(INT_MAX))
        return 72;
    const int dpi = qRound(ppm * 0.0254);
    return dpi > 0 ? dpi : k > 1 ? 1 : 72;
}

} // namespace
} // namespace PngReader

namespace RowReader {

using PngReader::Header;
using PngReader::Outcome;

std::optional<DecodedPicture> ReadPng(QFile& file, const Want& want)
{
    const auto elsewhere = [&]() -> std::optional<DecodedPicture> {
        file.seek(0);
        return std::nullopt;
    };
    // The sizes against what the bytes can carry, as the decoder's path
    // weighs them, before any picture memory is taken.
    const PictureWeight::Weight weight = PictureWeight::Weigh(file, PictureWeight::Kind::Png);
    if (weight.failure != PictureFailure::None || weight.magick || !file.seek(0))
        return elsewhere();
    Header h;
    PngReader::Chunk idat;
    {
        PngReader::Input in(file);
        if (!PngReader::ReadHeader(in, h, idat))
            return PictureDecoder::Cancelled() ? DecodedPicture::Failed(PictureFailure::Cancelled) : elsewhere();
        const QSize full(int(h.width), int(h.height));
        const int k = PngRows::Fraction(full, want, h.interlaced);
        // 16 bits a sample are kept whole at the full size: the decoder's.
        if (k == 1 && h.bits == 16)
            return elsewhere();
        PngReader::Data data(in, idat);
        QImage image;
        const Outcome read = k == 1 ? PngReader::ReadWhole(data, h, image) : PngReader::ReadReduced(data, h, image, k);
        if (read == Outcome::Cancelled)
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        if (read != Outcome::Read)
            return elsewhere();
        DecodedPicture out;
        out.image = image;
        out.fullSize = full;
        // What Qt's reader says of the file: bits a pixel as it holds them,
        // its resolution when one is given in pixels a metre.
        out.depth = PngReader::QtDepth(h);
        out.resolution = PngReader::Resolution(h.ppm, k);
        DecodedForms::Reduce(out, want.fitInto, want.longSide);
        out.image = DecodedForms::Drawable(out.image);
        if (out.image.isNull())
            return DecodedPicture::Failed(PictureFailure::TooLarge);
        return out;
    }
}

} // namespace RowReader
