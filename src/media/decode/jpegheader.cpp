#include "media/decode/jpegheader.h"

#include "media/decode/picturedecoder.h"

#include <QByteArray>
#include <QIODevice>
#include <cstring>

namespace PictureDecoder::Jpeg {
namespace {

// The header search reads the file in pieces of this size.
constexpr qint64 kSearchPiece = qint64(64) << 10;

// The file read in pieces, for the search through a JPEG's header. Stops
// reading once the decode is no longer wanted.
class PieceReader {
public:
    explicit PieceReader(QIODevice& in) : m_in(in) {}

    enum Search { Found, End, TooFar };

    bool cancelled = false;

    bool Read(uchar* out, qint64 n)
    {
        while (n > 0) {
            if (m_at == m_end && !Refill())
                return false;
            const qint64 k = qMin(n, m_end - m_at);
            memcpy(out, m_piece + m_at, size_t(k));
            m_at += k;
            out += k;
            n -= k;
        }
        return true;
    }
    bool Skip(qint64 n)
    {
        const qint64 k = qMin(n, m_end - m_at);
        m_at += k;
        n -= k;
        return n == 0 || m_in.skip(n) == n;
    }
    // Passes over the bytes before the next 0xFF and over that byte,
    // counting them in `passed`; TooFar once that is over `limit`.
    Search ToMarker(qint64 limit, qint64& passed)
    {
        for (;;) {
            if (m_at == m_end && !Refill())
                return End;
            const auto* from = m_piece + m_at;
            const auto* ff = static_cast<const uchar*>(memchr(from, 0xFF, size_t(m_end - m_at)));
            const qint64 n = ff ? ff - from + 1 : m_end - m_at;
            m_at += n;
            passed += ff ? n - 1 : n;
            if (passed > limit)
                return TooFar;
            if (ff)
                return Found;
        }
    }

private:
    bool Refill()
    {
        if (Cancelled()) {
            cancelled = true;
            return false;
        }
        m_buffer.resize(kSearchPiece);
        m_piece = reinterpret_cast<const uchar*>(m_buffer.constData());
        const qint64 n = m_in.read(m_buffer.data(), kSearchPiece);
        if (n <= 0)
            return false;
        m_at = 0;
        m_end = n;
        return true;
    }

    QIODevice& m_in;
    QByteArray m_buffer;
    const uchar* m_piece = nullptr;
    qint64 m_at = 0;
    qint64 m_end = 0;
};

} // namespace

Header ReadHeader(QIODevice& in)
{
    PieceReader r(in);
    Header out;
    const auto ended = [&](HeaderEnd why) {
        out.end = r.cancelled ? HeaderEnd::Cancelled : why;
        return out;
    };
    uchar b[2];
    if (!r.Read(b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return ended(HeaderEnd::Ended);
    // Stray bytes since the last segment, markers without a length and the
    // 0xFF bytes that may pad a marker among them.
    qint64 stray = 0;
    for (;;) {
        switch (r.ToMarker(kMaxStrayBytes, stray)) {
        case PieceReader::Found: break;
        case PieceReader::TooFar: return ended(HeaderEnd::Refused);
        case PieceReader::End: return ended(HeaderEnd::Ended);
        }
        uchar m = 0xFF;
        while (m == 0xFF) {
            if (!r.Read(&m, 1))
                return ended(HeaderEnd::Ended);
            if (++stray > kMaxStrayBytes)
                return ended(HeaderEnd::Refused);
        }
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue; // a stuffed byte, or markers without a length
        if (m == 0xD9 || !r.Read(b, 2))
            return ended(HeaderEnd::Ended);
        stray = 0;
        // libjpeg reads a length below 2 as an empty segment.
        const qint64 length = qMax(2, (b[0] << 8) | b[1]);
        qint64 rest = length - 2;
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof && rest >= 6) {
            uchar f[6 + 3 * 4];
            if (!r.Read(f, 6))
                return ended(HeaderEnd::Ended);
            rest -= 6;
            Frame frame;
            frame.height = (f[1] << 8) | f[2];
            frame.width = (f[3] << 8) | f[4];
            frame.components = f[5];
            if (frame.components >= 1 && frame.components <= 4 && rest >= 3 * frame.components) {
                if (!r.Read(f + 6, 3 * frame.components))
                    return ended(HeaderEnd::Ended);
                rest -= 3 * frame.components;
                for (int c = 0; c < frame.components; ++c) {
                    frame.h[c] = qBound(1, f[7 + 3 * c] >> 4, 4);
                    frame.v[c] = qBound(1, f[7 + 3 * c] & 0x0F, 4);
                }
                frame.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
                frame.multiScan = frame.progressive;
                out.frame = frame;
            }
        } else if (m == 0xDA) {
            // A first scan that leaves out components means more scans
            // follow, which the decoder buffers whole like a progressive one.
            uchar ns = 0;
            if (out.frame && rest >= 1 && r.Read(&ns, 1) && ns < out.frame->components)
                out.frame->multiScan = true;
            return ended(HeaderEnd::Scan);
        }
        if (!r.Skip(rest))
            return ended(HeaderEnd::Ended);
    }
}

} // namespace PictureDecoder::Jpeg
