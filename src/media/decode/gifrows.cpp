// The first picture of a GIF, read by rows into the picture at its fraction,
// showing what Qt's GIF reader shows of it: the logical screen, the frame
// painted on it, the rest of the screen filled as Qt fills it, and of a file
// cut short what its data reached. Forms Qt shows in ways of its own (a
// frame past the screen, a local table under a frame smaller than the
// screen, codes no encoder writes, pixels past the frame's end in an
// interlaced one) go on to the decoder process, which shows them as before.
#include "media/decode/releasedpicture.h"
#include "media/decode/rowreader.h"
#include "media/decode/rowshrink.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace RowReader {
namespace {

// A code of at least 3 bits stands for at most 4096 pixels: a frame that
// needs more than the bytes after its descriptor could carry is a liar.
constexpr qint64 kPixelsPerByte = 4096 * 8 / 3 + 1;
// An interlaced frame's rows come in four passes over it: its indices are
// held whole, a byte a pixel, up to this size (a picture of 8000 x 8000).
// A larger one goes to the decoder process as before.
constexpr qint64 kMaxInterlacedBytes = qint64(64) << 20;
constexpr int kMaxCodes = 4096;
// Largest first code size read here: at 12 the clear code itself lies past
// a 12-bit table.
constexpr int kMaxMinimumCodeSize = 11;

enum class Outcome { Read, Elsewhere, Damaged, Cancelled };

// The file from its start, a piece at a time; each piece hears a cancel.
class Bytes {
public:
    explicit Bytes(QFile& file)
        : m_file(file)
        , m_buffer(64 << 10)
    {
    }
    // The next byte; -1 at the end of the file or once cancelled.
    int Next()
    {
        if (m_at == m_have && !Fill())
            return -1;
        return m_buffer[size_t(m_at++)];
    }
    // Up to `n` bytes; fewer only at the end.
    int Take(uchar* into, int n)
    {
        int got = 0;
        while (got < n) {
            if (m_at == m_have && !Fill())
                break;
            const int take = qMin(n - got, m_have - m_at);
            memcpy(into + got, m_buffer.data() + m_at, size_t(take));
            m_at += take;
            got += take;
        }
        return got;
    }
    // Skips sub-blocks up to and with their terminator.
    bool SkipBlocks()
    {
        for (;;) {
            const int n = Next();
            if (n <= 0)
                return n == 0;
            for (int i = 0; i < n; ++i)
                if (Next() < 0)
                    return false;
        }
    }
    qint64 Pos() const { return m_read - (m_have - m_at); }
    Outcome Ended() const { return m_cancelled ? Outcome::Cancelled : Outcome::Damaged; }

private:
    bool Fill()
    {
        if (PictureDecoder::Cancelled()) {
            m_cancelled = true;
            return false;
        }
        const qint64 r = m_file.read(reinterpret_cast<char*>(m_buffer.data()), qint64(m_buffer.size()));
        if (r <= 0)
            return false;
        m_at = 0;
        m_have = int(r);
        m_read += r;
        return true;
    }

    QFile& m_file;
    std::vector<uchar> m_buffer;
    int m_at = 0;
    int m_have = 0;
    qint64 m_read = 0;
    bool m_cancelled = false;
};

// What the file says about its first picture.
struct Frame {
    int screenWidth = 0, screenHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int codeSize = 0;
    int transparent = -1;
    int background = -1;
    // What each index shows, as Qt's reader paints it.
    std::array<QRgb, 256> colours{};
    QRgb fill = 0;
    bool Whole() const { return left == 0 && top == 0 && width == screenWidth && height == screenHeight; }
};

// The colour table `table` of `count` entries (none when empty) as Qt's
// reader paints its indices: past the table transparent white, without any
// table black, and the transparent index its colour without alpha.
void Paint(Frame& f, const uchar* table, int count, bool present)
{
    for (int i = 0; i < 256; ++i) {
        QRgb c;
        if (i > count || (present && i == count))
            c = 0x00ffffff;
        else if (!present)
            c = 0;
        else
            c = qRgb(table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
        f.colours[size_t(i)] = i == f.transparent ? c & 0x00ffffff : c;
    }
}

// Reads up to the first frame's data; `f` says what it found.
Outcome ReadHeader(Bytes& in, qint64 fileSize, Frame& f)
{
    uchar h[13];
    if (in.Take(h, 13) < 13)
        return in.Ended();
    f.screenWidth = qFromLittleEndian<quint16>(h + 6);
    f.screenHeight = qFromLittleEndian<quint16>(h + 8);
    const bool global = h[10] & 0x80;
    const int globalCount = 2 << (h[10] & 7);
    std::array<uchar, 768> globalTable{};
    if (global) {
        f.background = h[11];
        if (in.Take(globalTable.data(), globalCount * 3) < globalCount * 3)
            return in.Ended();
    }
    for (;;) {
        const int intro = in.Next();
        if (intro == 0x2C)
            break;
        if (intro != 0x21)
            return intro < 0 ? in.Ended() : Outcome::Damaged;  // a trailer, or garbage, before any picture
        const int label = in.Next();
        if (label == 0xF9 || label == 0xFF) {
            // Qt's reader takes their first block whatever its size says.
            const int n = in.Next();
            if (n < 0)
                return in.Ended();
            if ((label == 0xF9 && n != 4) || n == 0)
                return Outcome::Elsewhere;
            uchar b[255];
            if (in.Take(b, n) < n)
                return in.Ended();
            if (label == 0xF9)
                f.transparent = (b[0] & 1) ? b[3] : -1;
        } else if (label < 0) {
            return in.Ended();
        }
        if (!in.SkipBlocks())
            return in.Ended();
    }
    uchar d[9];
    if (in.Take(d, 9) < 9)
        return in.Ended();
    // Bytes after the descriptor, as the weighing counts them.
    const qint64 data = fileSize - in.Pos();
    f.left = qFromLittleEndian<quint16>(d);
    f.top = qFromLittleEndian<quint16>(d + 2);
    f.width = qFromLittleEndian<quint16>(d + 4);
    f.height = qFromLittleEndian<quint16>(d + 6);
    f.interlaced = d[8] & 0x40;
    if (f.screenWidth == 0)
        f.screenWidth = f.left + f.width;
    if (f.screenHeight == 0)
        f.screenHeight = f.top + f.height;
    const bool local = d[8] & 0x80;
    if (f.width == 0 || f.height == 0 || f.left + f.width > f.screenWidth || f.top + f.height > f.screenHeight
        || (local && !f.Whole()))
        return Outcome::Elsewhere;
    if (qint64(f.width) * f.height > qMax<qint64>(0, data) * kPixelsPerByte)
        return Outcome::Damaged;
    std::array<uchar, 768> localTable{};
    const int localCount = local ? 2 << (d[8] & 7) : 0;
    if (local && in.Take(localTable.data(), localCount * 3) < localCount * 3)
        return in.Ended();
    if (local)
        Paint(f, localTable.data(), localCount, true);
    else
        Paint(f, globalTable.data(), globalCount, global);
    // A frame smaller than the screen stands on the transparent colour, else
    // on the background colour; memory that is zero shows elsewhere.
    if (!f.Whole())
        f.fill = f.transparent >= 0 ? f.colours[size_t(f.transparent)]
                 : f.background >= 0 ? f.colours[size_t(f.background)]
                                     : 0;
    f.codeSize = in.Next();
    if (f.codeSize < 0)
        return in.Ended();
    return f.codeSize > kMaxMinimumCodeSize ? Outcome::Elsewhere : Outcome::Read;
}

// Turns the data's bytes into strings of indices.
class Lzw {
public:
    explicit Lzw(int minimum)
        : m_minimum(minimum)
        , m_clear(1 << minimum)
    {
        for (int c = 0; c < m_clear; ++c) {
            m_suffix[size_t(c)] = uchar(c);
            m_length[size_t(c)] = 1;
        }
        Reset();
    }
    bool Ended() const { return m_ended; }
    // Takes one byte and hands each string it completes to `out(indices, n)`.
    // False on a code no encoder writes.
    template <typename Out>
    bool Feed(uchar byte, Out&& out)
    {
        m_accum |= quint32(byte) << m_bits;
        m_bits += 8;
        while (m_bits >= m_size && !m_ended) {
            const int code = int(m_accum & ((1u << m_size) - 1));
            m_accum >>= m_size;
            m_bits -= m_size;
            if (code == m_clear) {
                Reset();
            } else if (code == m_clear + 1) {
                m_ended = true;
            } else if (m_old < 0) {
                if (code > m_clear)
                    return false;
                m_string[0] = uchar(code);
                m_old = code;
                if (!out(m_string.data(), 1))
                    return false;
            } else {
                if (code > m_next || (code == m_next && m_next == kMaxCodes))
                    return false;
                // A code just made stands for the last string and its first index.
                const int source = code == m_next ? m_old : code;
                int n = m_length[size_t(source)];
                for (int c = source, i = n; i-- > 0; c = m_prefix[size_t(c)])
                    m_string[size_t(i)] = m_suffix[size_t(c)];
                if (code == m_next)
                    m_string[size_t(n++)] = m_string[0];
                if (m_next < kMaxCodes) {
                    m_prefix[size_t(m_next)] = quint16(m_old);
                    m_suffix[size_t(m_next)] = m_string[0];
                    m_length[size_t(m_next)] = quint16(m_length[size_t(m_old)] + 1);
                    if (++m_next >= m_limit && m_limit < kMaxCodes) {
                        m_limit *= 2;
                        ++m_size;
                    }
                }
                m_old = code;
                if (!out(m_string.data(), n))
                    return false;
            }
        }
        return true;
    }

private:
    void Reset()
    {
        m_size = m_minimum + 1;
        m_limit = 2 * m_clear;
        m_next = m_clear + 2;
        m_old = -1;
    }

    int m_minimum;
    int m_clear;
    int m_size = 0;
    int m_limit = 0;
    int m_next = 0;
    int m_old = -1;
    quint32 m_accum = 0;
    int m_bits = 0;
    bool m_ended = false;
    std::array<quint16, kMaxCodes> m_prefix{};
    std::array<uchar, kMaxCodes> m_suffix{};
    std::array<quint16, kMaxCodes> m_length{};
    std::array<uchar, kMaxCodes> m_string{};
};

// The screen's rows, in order, into the picture at its fraction. The
// picture starts as the fill; only the blocks the frame's rows reach are
// summed, and of them only the columns of blocks the frame's columns reach,
// so a small frame on a huge screen costs its own rows, not the screen's.
class Rows {
public:
    Rows(QImage& image, const Frame& f, int k, const std::array<QRgb, 256>& colours, QRgb fill)
        : m_image(image)
        , m_f(f)
        , m_k(k)
        , m_colours(colours)
        , m_fill(fill)
        , m_from(f.left / k * k)
        , m_window(image.bits() + size_t(m_from / k) * 4,
                   (qMin(f.screenWidth, (f.left + f.width + k - 1) / k * k) - m_from + k - 1) / k, image.height(),
                   image.bytesPerLine(), image.format())
        , m_shrinker(m_window, qMin(f.screenWidth, (f.left + f.width + k - 1) / k * k) - m_from, k)
        , m_line(size_t(qMin(f.screenWidth, (f.left + f.width + k - 1) / k * k) - m_from), fill)
    {
    }
    // The whole picture as the fill. False once cancelled.
    bool Start()
    {
        for (int y = 0; y < m_image.height() && m_fill != 0; ++y) {
            if (PictureDecoder::Cancelled())
                return false;
            std::fill_n(reinterpret_cast<QRgb*>(m_image.scanLine(y)), m_image.width(), m_fill);
        }
        return true;
    }
    // Rows up to `y` (not included) of fill only: summed when their block
    // holds a row of the frame, else the picture has them already.
    bool FillTo(int y)
    {
        y = qMin(y, m_f.screenHeight);
        if (m_next >= y)
            return true;
        if (m_next / m_k == m_open) {
            std::fill(m_line.begin(), m_line.end(), m_fill);
            const int blockEnd = qMin(y, (m_open + 1) * m_k);
            for (; m_next < blockEnd; ++m_next) {
                if (PictureDecoder::Cancelled())
                    return false;
                m_shrinker.Feed(m_next, Line());
            }
        }
        m_next = qMax(m_next, y);
        return true;
    }
    // The next row: the frame's first `n` indices over the fill.
    bool FrameRow(const uchar* indices, int n)
    {
        if (PictureDecoder::Cancelled())
            return false;
        if (m_next / m_k != m_open) {
            // The block's rows above this one are the fill.
            m_open = m_next / m_k;
            std::fill(m_line.begin(), m_line.end(), m_fill);
            for (int y = m_open * m_k; y < m_next; ++y)
                m_shrinker.Feed(y, Line());
        }
        QRgb* at = m_line.data() + (m_f.left - m_from);
        for (int x = 0; x < n; ++x)
            at[x] = m_colours[indices[x]];
        std::fill(at + n, m_line.data() + m_line.size(), m_fill);
        m_shrinker.Feed(m_next++, Line());
        return true;
    }
    bool Finish()
    {
        if (!FillTo(m_f.screenHeight))
            return false;
        m_shrinker.Flush();
        return true;
    }

private:
    const uchar* Line() const { return reinterpret_cast<const uchar*>(m_line.data()); }

    QImage& m_image;
    const Frame& m_f;
    int m_k;
    const std::array<QRgb, 256>& m_colours;
    QRgb m_fill;
    // The screen's column where the frame's first block starts, and the
    // picture's columns of the frame's blocks.
    int m_from;
    QImage m_window;
    Shrinker m_shrinker;
    std::vector<QRgb> m_line;
    int m_next = 0;
    int m_open = -1;  // the block of rows the last row of the frame is in
};

// Where the frame's pixels go, in the order the data gives them: row after
// row, or an interlaced frame's four passes (rows 0, 8, 16, ..., then 4,
// 12, ..., then 2, 6, ..., then 1, 3, ...). Qt's reader shows a pass's rows
// over the rows below them until their own pass comes (not for a frame with
// a transparent colour), which is what a file cut short shows.
class Placer {
public:
    Placer(const Frame& f, Rows& rows)
        : m_f(f)
        , m_rows(rows)
        , m_row(f.top)
    {
    }
    bool Start()
    {
        try {
            if (m_f.interlaced) {
                m_indices.resize(size_t(m_f.width) * size_t(m_f.height));
                m_valid.resize(size_t(m_f.height), 0);
            } else {
                m_indices.resize(size_t(m_f.width));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return m_rows.Start() && (m_f.interlaced || m_rows.FillTo(m_f.top));
    }
    // False when the pixels are not shown here (past an interlaced frame's
    // end) or the read was cancelled; `cancelled` tells which.
    bool Put(const uchar* indices, int n)
    {
        while (n > 0) {
            if (m_f.interlaced && m_pass == 4)
                return false;
            const int take = qMin(n, m_f.width - m_x);
            memcpy(Row() + m_x, indices, size_t(take));
            indices += take;
            n -= take;
            m_x += take;
            if (m_x == m_f.width && !RowDone())
                return false;
        }
        return true;
    }
    bool Finish()
    {
        if (!m_f.interlaced) {
            if (m_x > 0 && m_row < m_f.screenHeight && !m_rows.FrameRow(m_indices.data(), m_x))
                return false;
            return m_rows.Finish();
        }
        if (m_x > 0 && m_pass < 4)
            Valid(m_row - m_f.top) = qMax(Valid(m_row - m_f.top), m_x);
        if (!m_rows.FillTo(m_f.top))
            return false;
        for (int r = 0; r < m_f.height; ++r)
            if (!m_rows.FrameRow(m_indices.data() + size_t(r) * size_t(m_f.width), Valid(r)))
                return false;
        return m_rows.Finish();
    }
    bool cancelled = false;

private:
    uchar* Row()
    {
        return m_f.interlaced ? m_indices.data() + size_t(m_row - m_f.top) * size_t(m_f.width) : m_indices.data();
    }
    int& Valid(int r) { return m_valid[size_t(r)]; }
    bool RowDone()
    {
        m_x = 0;
        if (!m_f.interlaced) {
            // Data past the frame's end goes on below it, on the screen.
            if (m_row < m_f.screenHeight && !m_rows.FrameRow(m_indices.data(), m_f.width)) {
                cancelled = true;
                return false;
            }
            ++m_row;
            return true;
        }
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        static constexpr int kOver[] = {7, 3, 1, 0};
        const int r = m_row - m_f.top;
        Valid(r) = m_f.width;
        if (m_f.transparent < 0) {
            const int over = qMin(kOver[m_pass], m_f.height - 1 - r);
            for (int i = 1; i <= over; ++i) {
                memcpy(Row() + size_t(i) * size_t(m_f.width), Row(), size_t(m_f.width));
                Valid(r + i) = m_f.width;
            }
        }
        int next = r + kStep[m_pass];
        while (next >= m_f.height && ++m_pass < 4)
            next = kStart[m_pass];
        m_row = m_f.top + next;
        if (PictureDecoder::Cancelled()) {
            cancelled = true;
            return false;
        }
        return true;
    }

    const Frame& m_f;
    Rows& m_rows;
    std::vector<uchar> m_indices;
    std::vector<int> m_valid;
    int m_row;
    int m_x = 0;
    int m_pass = 0;
};

} // namespace

std::optional<DecodedPicture> ReadGif(QFile& file, const Want& want)
{
    uchar signature[6];
    if (!file.seek(0) || file.peek(reinterpret_cast<char*>(signature), 6) != 6
        || (memcmp(signature, "GIF87a", 6) != 0 && memcmp(signature, "GIF89a", 6) != 0))
        return std::nullopt;
    Bytes in(file);
    Frame f;
    switch (ReadHeader(in, file.size(), f)) {
    case Outcome::Read: break;
    case Outcome::Elsewhere: return std::nullopt;
    case Outcome::Damaged: return DecodedPicture::Failed(PictureFailure::Damaged);
    case Outcome::Cancelled: return DecodedPicture::Failed(PictureFailure::Cancelled);
    }
    if (f.interlaced && qint64(f.width) * f.height > kMaxInterlacedBytes)
        return std::nullopt;

    const QSize full(f.screenWidth, f.screenHeight);
    const int k = Fraction(full, want);
    // Qt's picture: ARGB32 when the file has a transparent colour, RGB32
    // (opaque whatever the table says) when not. Reduced, colours are mixed
    // with their alpha's weight, as every reduced picture is.
    const bool alpha = f.transparent >= 0;
    const bool premultiplied = alpha && k > 1;
    std::array<QRgb, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = !alpha ? f.colours[i] | 0xff000000 : premultiplied ? qPremultiply(f.colours[i]) : f.colours[i];
    const QRgb fill = !alpha ? f.fill | 0xff000000 : premultiplied ? qPremultiply(f.fill) : f.fill;
    QImage image = premultiplied ? ReleasedPicture::Make(QSize((full.width() + k - 1) / k, (full.height() + k - 1) / k),
                                                         QImage::Format_ARGB32_Premultiplied)
                                 : MakeImage(full, k, alpha);
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    Rows rows(image, f, k, colours, fill);
    Placer placer(f, rows);
    if (!placer.Start())
        return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::TooLarge);

    Lzw lzw(f.codeSize);
    const auto put = [&](const uchar* indices, int n) { return placer.Put(indices, n); };
    // Qt's reader shows a frame cut short once any of its data came.
    bool data = false;
    uchar block[255];
    for (;;) {
        const int n = in.Next();
        if (n == 0)
            break;
        const int got = n < 0 ? 0 : in.Take(block, n);
        for (int i = 0; i < got && !lzw.Ended(); ++i) {
            if (!lzw.Feed(block[i], put))
                return placer.cancelled ? DecodedPicture::Failed(PictureFailure::Cancelled) : std::optional<DecodedPicture>();
        }
        data = data || got > 0;
        if (n < 0 || got < n) {
            if (in.Ended() == Outcome::Cancelled)
                return DecodedPicture::Failed(PictureFailure::Cancelled);
            if (!data)
                return DecodedPicture::Failed(PictureFailure::Damaged);
            break;
        }
    }
    if (!placer.Finish())
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    return Done(image, full, 72);
}

} // namespace RowReader
