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
constexpr int kShortString = kRowSlack;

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
// end, kept for the next row. The state lives in locals while a row is
// decoded: the row's bytes may alias anything, and the state would be
// reloaded after every byte written.
struct StripRows::Lzw {
    // A code's string: its prefix's and one byte more, `suffix`; a string
    // of at most 8 bytes is also held whole, and written with one store.
    struct alignas(16) Entry {
        uchar bytes[kShortString];
        quint16 prefix;
        quint16 length;
        uchar suffix;
        uchar first;
    };
    Entry table[kTableSize];
    uchar pending[kTableSize + kShortString];
    int pendingAt = 0, pendingHave = 0;
    int next = kFirstFree;
    int bits = 9;
    int previous = -1;
    bool cleared = false;
    quint32 held = 0;
    int heldBits = 0;
    // The coded bytes taken from the strip and not yet read.
    const uchar* in = nullptr;
    const uchar* inEnd = nullptr;

    Lzw()
    {
        for (int i = 0; i < 256; ++i)
            table[i] = {{uchar(i)}, 0, 1, uchar(i), uchar(i)};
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
        in = inEnd = nullptr;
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
    int at = qMax(0, qMin(n, z.pendingHave - z.pendingAt));
    memcpy(into, z.pending + z.pendingAt, size_t(at));
    z.pendingAt += at;
    const Lzw::Entry* table = z.table;
    const uchar* in = z.in;
    const uchar* inEnd = z.inEnd;
    quint32 held = z.held;
    int heldBits = z.heldBits, bits = z.bits, next = z.next, previous = z.previous;
    bool cleared = z.cleared, ok = true;
    while (at < n) {
        // Two bytes at once while there are: a code never takes more.
        if (heldBits < bits && inEnd - in >= 2) {
            held = (held << 16) | quint32(in[0]) << 8 | in[1];
            in += 2;
            heldBits += 16;
        }
        while (heldBits < bits) {
            if (in == inEnd) {
                int got = 0;
                in = m_bytes.Piece(kPieceBytes, got);
                inEnd = in + got;
                if (got == 0)
                    break;
            }
            held = (held << 8) | *in++;
            heldBits += 8;
        }
        if (heldBits < bits) {
            ok = false;
            break;
        }
        heldBits -= bits;
        const int code = int((held >> heldBits) & ((1u << bits) - 1));
        held &= (1u << heldBits) - 1;
        if (code == kClear) {
            next = kFirstFree;
            bits = 9;
            previous = -1;
            cleared = true;
            continue;
        }
        // Every encoder starts with a clear; a stream that does not is of
        // the old form, which the decoder process reads.
        if (code == kEnd || !cleared) {
            ok = false;
            break;
        }
        if (previous < 0) {
            if (code > 255) {
                ok = false;
                break;
            }
        } else {
            if (code > next || next >= kTableSize) {
                ok = false;
                break;
            }
            const int grown = next++;
            const Lzw::Entry& before = table[previous];
            Lzw::Entry& e = z.table[grown];
            memcpy(e.bytes, before.bytes, sizeof e.bytes);
            e.prefix = quint16(previous);
            e.length = quint16(before.length + 1);
            e.suffix = code < grown ? table[code].first : before.first;
            e.first = before.first;
            if (before.length < kShortString)
                e.bytes[before.length] = e.suffix;
            if (next == (1 << bits) - 1 && bits < kMaxBits)
                ++bits;
        }
        previous = code;
        const int length = table[code].length;
        const bool fits = length <= n - at;
        if (fits && length <= kShortString) {
            memcpy(into + at, table[code].bytes, kShortString);
            at += length;
            continue;
        }
        uchar* end = fits ? into + at + length : z.pending + length;
        int c = code;
        for (uchar* p = end - length; end > p;) {
            *--end = table[c].suffix;
            c = table[c].prefix;
        }
        if (fits) {
            at += length;
        } else {
            memcpy(into + at, z.pending, size_t(n - at));
            z.pendingAt = n - at;
            z.pendingHave = length;
            at = n;
        }
    }
    z.in = in;
    z.inEnd = inEnd;
    z.held = held;
    z.heldBits = heldBits;
    z.bits = bits;
    z.next = next;
    z.previous = previous;
    z.cleared = cleared;
    return ok;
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
