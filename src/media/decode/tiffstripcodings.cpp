#include "media/decode/tiffstrips.h"

#include <cstring>
#include <zlib.h>

namespace RowReader::TiffStrips {
namespace {

constexpr int kPieceBytes = 64 << 10;
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;
constexpr int kMaxBits = 12;

} // namespace

StripBytes::StripBytes(QFile& file)
    : m_file(file)
    , m_buffer(kPieceBytes)
{
}

void StripBytes::Start(qint64 offset, qint64 count)
{
    m_next = offset;
    m_left = count;
    m_at = m_have = 0;
}

bool StripBytes::Fill()
{
    if (m_left <= 0 || !m_file.seek(m_next))
        return false;
    const qint64 r = m_file.read(reinterpret_cast<char*>(m_buffer.data()), qMin<qint64>(m_left, kPieceBytes));
    if (r <= 0) {
        m_left = 0;
        return false;
    }
    m_next += r;
    m_left -= r;
    m_at = 0;
    m_have = int(r);
    return true;
}

const uchar* StripBytes::Piece(int most, int& got)
{
    got = 0;
    if (m_at == m_have && !Fill())
        return nullptr;
    got = qMin(most, m_have - m_at);
    const uchar* p = m_buffer.data() + m_at;
    m_at += got;
    return p;
}

bool StripBytes::Take(uchar* into, int n)
{
    while (n > 0) {
        if (m_at == m_have && !Fill())
            return false;
        const int take = qMin(n, m_have - m_at);
        memcpy(into, m_buffer.data() + m_at, size_t(take));
        m_at += take;
        into += take;
        n -= take;
    }
    return true;
}

// TIFF's LZW: codes of 9 to 12 bits, the highest bit first, each width
// taken one code early; a table of fixed size. The string a code stands
// for is written straight into the row, or, where it runs past the row's
// end, kept for the next row.
struct StripRows::Lzw {
    quint16 prefix[kTableSize];
    uchar suffix[kTableSize];
    uchar first[kTableSize];
    quint16 length[kTableSize];
    uchar pending[kTableSize];
    int pendingAt = 0, pendingHave = 0;
    int next = kFirstFree;
    int bits = 9;
    int previous = -1;
    bool cleared = false;
    quint32 held = 0;
    int heldBits = 0;

    Lzw()
    {
        for (int i = 0; i < 256; ++i) {
            prefix[i] = 0;
            suffix[i] = first[i] = uchar(i);
            length[i] = 1;
        }
    }
    void Restart()
    {
        pendingAt = pendingHave = 0;
        next = kFirstFree;
        bits = 9;
        previous = -1;
        cleared = false;
        held = 0;
        heldBits = 0;
    }
    int Code(StripBytes& in)
    {
        while (heldBits < bits) {
            const int b = in.Next();
            if (b < 0)
                return -1;
            held = (held << 8) | quint32(b);
            heldBits += 8;
        }
        heldBits -= bits;
        const int code = int((held >> heldBits) & ((1u << bits) - 1));
        held &= (1u << heldBits) - 1;
        return code;
    }
    void Write(int code, uchar* end)
    {
        for (int i = length[code]; i > 0; --i) {
            *--end = suffix[code];
            code = prefix[code];
        }
    }
};

struct StripRows::Inflate {
    z_stream stream{};
    bool begun = false;
    ~Inflate()
    {
        if (begun)
            inflateEnd(&stream);
    }
};

StripRows::StripRows(QFile& file, Coding coding)
    : m_coding(coding)
    , m_bytes(file)
{
    if (coding == Coding::Lzw)
        m_lzw = std::make_unique<Lzw>();
    if (coding == Coding::Deflate)
        m_inflate = std::make_unique<Inflate>();
}

StripRows::~StripRows() = default;

bool StripRows::Start(qint64 offset, qint64 count)
{
    m_bytes.Start(offset, count);
    if (m_lzw)
        m_lzw->Restart();
    if (m_inflate) {
        z_stream& z = m_inflate->stream;
        const int r = m_inflate->begun ? inflateReset(&z) : inflateInit(&z);
        m_inflate->begun = m_inflate->begun || r == Z_OK;
        z.next_in = nullptr;
        z.avail_in = 0;
        return r == Z_OK;
    }
    return true;
}

bool StripRows::Row(uchar* into, int n)
{
    switch (m_coding) {
    case Coding::None: return m_bytes.Take(into, n);
    case Coding::Lzw: return LzwRow(into, n);
    case Coding::PackBits: return PackBitsRow(into, n);
    case Coding::Deflate: return DeflateRow(into, n);
    }
    return false;
}

bool StripRows::LzwRow(uchar* into, int n)
{
    Lzw& z = *m_lzw;
    int at = qMin(n, z.pendingHave - z.pendingAt);
    memcpy(into, z.pending + z.pendingAt, size_t(qMax(0, at)));
    z.pendingAt += qMax(0, at);
    at = qMax(0, at);
    while (at < n) {
        const int code = z.Code(m_bytes);
        if (code < 0 || code == kEnd)
            return false;
        if (code == kClear) {
            z.next = kFirstFree;
            z.bits = 9;
            z.previous = -1;
            z.cleared = true;
            continue;
        }
        // Every encoder starts with a clear; a stream that does not is of
        // the old form, which the decoder process reads.
        if (!z.cleared)
            return false;
        if (z.previous < 0) {
            if (code > 255)
                return false;
        } else {
            if (code > z.next || z.next >= kTableSize)
                return false;
            const int grown = z.next++;
            z.prefix[grown] = quint16(z.previous);
            z.first[grown] = z.first[z.previous];
            z.suffix[grown] = code < grown ? z.first[code] : z.first[z.previous];
            z.length[grown] = quint16(z.length[z.previous] + 1);
            if (z.next == (1 << z.bits) - 1 && z.bits < kMaxBits)
                ++z.bits;
        }
        z.previous = code;
        const int length = z.length[code];
        if (length <= n - at) {
            z.Write(code, into + at + length);
            at += length;
        } else {
            z.Write(code, z.pending + length);
            memcpy(into + at, z.pending, size_t(n - at));
            z.pendingAt = n - at;
            z.pendingHave = length;
            at = n;
        }
    }
    return true;
}

// Runs end with their row: one that crosses into the next is read
// differently by different readers, so such a file goes elsewhere.
bool StripRows::PackBitsRow(uchar* into, int n)
{
    int at = 0;
    while (at < n) {
        const int b = m_bytes.Next();
        if (b < 0)
            return false;
        if (b < 128) {
            if (b + 1 > n - at || !m_bytes.Take(into + at, b + 1))
                return false;
            at += b + 1;
        } else if (b > 128) {
            const int count = 257 - b;
            const int v = m_bytes.Next();
            if (count > n - at || v < 0)
                return false;
            memset(into + at, v, size_t(count));
            at += count;
        }
    }
    return true;
}

bool StripRows::DeflateRow(uchar* into, int n)
{
    z_stream& z = m_inflate->stream;
    z.next_out = into;
    z.avail_out = uInt(n);
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            int got = 0;
            const uchar* piece = m_bytes.Piece(kPieceBytes, got);
            if (got == 0)
                return false;
            z.next_in = const_cast<Bytef*>(piece);
            z.avail_in = uInt(got);
        }
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END)
            return z.avail_out == 0;
        // Input there and no progress: the data is spoilt.
        if (r != Z_OK && !(r == Z_BUF_ERROR && z.avail_in == 0))
            return false;
    }
    return true;
}

} // namespace RowReader::TiffStrips
