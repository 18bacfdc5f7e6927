/*
 * Reads PSD and Targa pictures row by row into a picture already shrunk to 1/k, so a large file
 * need not be held whole. Each reader checks its header and returns nothing for forms it does not
 * take, or a failure for damage, memory or cancelling. Rows are turned into a buffer of 8-bit B,
 * G, R, A and fed to the Shrinker with the row they belong at; Flush follows the last row, and
 * Done builds the result with the full size and a resolution. ReadAt reads at fixed offsets, for
 * PSD's scattered channel rows, while Stream buffers Targa's data read in order.
 */
#include "media/decode/rowreader.h"
#include "media/decode/rowshrink.h"

#include <QtEndian>
#include <cstring>
#include <new>
#include <vector>

namespace RowReader {
namespace {

// `n` bytes at `at`, all of them, or false.
bool ReadAt(QFile& file, qint64 at, uchar* into, qint64 n)
{
    // Seeking first makes each call independent of the file's position.
    if (!file.seek(at))
        return false;
    qint64 got = 0;
    // Short reads are retried; a read of zero or less fails, so a truncated file never leaves
    // bytes unset.
    while (got < n) {
        const qint64 r = file.read(reinterpret_cast<char*>(into) + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

// The file from where it stands, in pieces.
class Stream {
public:
    // A 256 KiB buffer. Reading starts where the file stands, so the caller seeks first, as
    // ReadTga does to dataAt.
    explicit Stream(QFile& file)
        : m_file(file)
        , m_buffer(256 << 10, 0)
    {
    }
    bool Get(uchar* into, qsizetype n)
    {
        while (n > 0) {
            // The buffer is refilled only once everything in it has been handed out.
            if (m_at == m_have) {
                const qint64 r = m_file.read(m_buffer.data(), m_buffer.size());
                if (r <= 0)
                    return false;
                m_at = 0;
                m_have = qsizetype(r);
            }
            const qsizetype take = qMin(n, m_have - m_at);
            memcpy(into, m_buffer.constData() + m_at, size_t(take));
            m_at += take;
            into += take;
            n -= take;
        }
        return true;
    }

private:
    QFile& m_file;
    QByteArray m_buffer;
    // Next unread byte in m_buffer.
    qsizetype m_at = 0;
    // Bytes the last read put in m_buffer.
    qsizetype m_have = 0;
};

// ---- Photoshop ----

// Unpacks one PackBits row; false when the data does not fill it exactly.
bool UnpackBits(const uchar* in, qsizetype inSize, uchar* out, qsizetype outSize)
{
    qsizetype i = 0, o = 0;
    while (o < outSize) {
        if (i >= inSize)
            return false;
        // The count byte is signed. 0 to 127 copies n + 1 literal bytes, -1 to -127 repeats the
        // next byte 1 - n times, and -128 does nothing; 0xFE then 0x41 gives three 0x41 bytes.
        const int n = qint8(in[i++]);
        if (n >= 0) {
            const qsizetype count = n + 1;
            // Every run is checked against both buffers, so a bad count fails instead of reading
            // or writing past them.
            if (i + count > inSize || o + count > outSize)
                return false;
            memcpy(out + o, in + i, size_t(count));
            i += count;
            o += count;
        } else if (n != -128) {
            const qsizetype count = 1 - n;
            if (i >= inSize || o + count > outSize)
                return false;
            memset(out + o, in[i++], size_t(count));
            o += count;
        }
    }
    // Input left after the row is full is not looked at.
    return true;
}

// The horizontal resolution from the image resources, 72 when none is given.
int PsdResolution(QFile& file, qint64 at, qint64 length)
{
    // Each block is a 4-byte signature, a 2-byte id, a name padded to even length, a 4-byte size,
    // and data padded to even length.
    const qint64 end = at + length;
    uchar head[8];
    // 12 bytes is the smallest block: signature, id, an empty name padded to 2, and size.
    while (at + 12 <= end) {
        if (!ReadAt(file, at, head, 7) || memcmp(head, "8BIM", 4) != 0)
            return 72;
        const int id = qFromBigEndian<quint16>(head + 4);
        // Length byte plus name, rounded up to even: an empty name takes 2 bytes, a 3-letter one
        // 4.
        const qint64 name = (1 + qint64(head[6]) + 1) & ~qint64(1);
        uchar sizeBytes[4];
        if (!ReadAt(file, at + 6 + name, sizeBytes, 4))
            return 72;
        const qint64 size = qFromBigEndian<quint32>(sizeBytes);
        const qint64 data = at + 6 + name + 4;
        // Block 0x03ED is taken as 16.16 fixed-point horizontal resolution followed by a unit,
        // with unit 2 converted from per centimetre: 28.35 becomes 72.
        if (id == 0x03ED && size >= 8) {
            uchar res[8];
            if (!ReadAt(file, data, res, 8))
                return 72;
            const quint32 fixed = qFromBigEndian<quint32>(res);
            const int unit = qFromBigEndian<quint16>(res + 4);
            // 0x00480000 divided by 65536 is 72.0.
            double dpi = fixed / 65536.0;
            if (unit == 2)
                dpi *= 2.54;
            // Values below 1 or absurdly large fall back to 72.
            return dpi >= 1 && dpi < 1e6 ? qRound(dpi) : 72;
        }
        // Data is padded to an even length.
        at = data + ((size + 1) & ~qint64(1));
    }
    return 72;
}

// Skips a section that starts with its length (`bytes` of it) at `at`.
bool SkipSection(QFile& file, qint64& at, int bytes, qint64 fileSize, qint64* length = nullptr)
{
    uchar b[8];
    if (!ReadAt(file, at, b, bytes))
        return false;
    const quint64 len = bytes == 8 ? qFromBigEndian<quint64>(b) : qFromBigEndian<quint32>(b);
    // A length reaching past the file's end fails, so at never passes fileSize.
    if (len > quint64(fileSize - at - bytes))
        return false;
    if (length)
        *length = qint64(len);
    at += bytes + qint64(len);
    return true;
}

} // namespace

// PSD stores each channel as a whole plane, so every row takes one row from each plane. Where the
// rows lie is worked out and checked against the file before any pixel is made.
std::optional<DecodedPicture> ReadPsd(QFile& file, const Want& want)
{
    const qint64 fileSize = file.size();
    uchar h[26];
    // No PSD signature: not a form read here.
    if (!ReadAt(file, 0, h, 26) || memcmp(h, "8BPS", 4) != 0)
        return std::nullopt;
    const int version = qFromBigEndian<quint16>(h + 4);
    const int channels = qFromBigEndian<quint16>(h + 12);
    const quint32 height = qFromBigEndian<quint32>(h + 14);
    const quint32 width = qFromBigEndian<quint32>(h + 18);
    const int depth = qFromBigEndian<quint16>(h + 22);
    const int mode = qFromBigEndian<quint16>(h + 24);
    // Version 2 allows sides up to 300000, version 1 up to 30000.
    const quint32 maxSide = version == 2 ? 300000 : 30000;
    if ((version != 1 && version != 2) || width == 0 || height == 0 || width > maxSide || height > maxSide)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    // The forms read here; ImageMagick keeps the rest.
    enum { Grey = 1, Rgb = 3, Cmyk = 4 };
    // Any other mode gives 0 colours and nothing.
    const int colours = mode == Grey ? 1 : mode == Rgb ? 3 : mode == Cmyk ? 4 : 0;
    // At most one channel past the colours, taken as alpha; CMYK must have exactly four.
    if (colours == 0 || (depth != 8 && depth != 16) || channels < colours || channels > colours + 1
        || (mode == Cmyk && channels != 4))
        return std::nullopt;
    const bool alpha = channels > colours;

    // After the 26-byte header come three length-prefixed sections: colour mode data, image
    // resources and layers. resourcesAt is where the resource data starts, past its length.
    qint64 at = 26;
    qint64 resources = 0;
    if (!SkipSection(file, at, 4, fileSize))
        return DecodedPicture::Failed(PictureFailure::Damaged);
    const qint64 resourcesAt = at + 4;
    if (!SkipSection(file, at, 4, fileSize, &resources) || !SkipSection(file, at, version == 2 ? 8 : 4, fileSize))
        return DecodedPicture::Failed(PictureFailure::Damaged);
    uchar c[2];
    if (!ReadAt(file, at, c, 2))
        return DecodedPicture::Failed(PictureFailure::Damaged);
    // 0 is raw, 1 PackBits; anything else gives nothing.
    const int compression = qFromBigEndian<quint16>(c);
    at += 2;
    if (compression != 0 && compression != 1)
        return std::nullopt;

    // Sides within 300000 and at most five channels of two bytes keep every
    // product below far from overflow.
    const qint64 rowBytes = qint64(width) * (depth / 8);
    // Rows of every channel: row y of channel ch is row ch·height + y.
    const qint64 rows = qint64(height) * channels;
    // Where each row of each channel starts in the file, and its length;
    // every byte of it must be in the file before a pixel is taken.
    std::vector<qint64> starts;
    std::vector<quint32> lengths;
    qint64 longest = rowBytes;
    if (compression == 0) {
        // All raw planes must fit in the file.
        if (rows * rowBytes > fileSize - at)
            return DecodedPicture::Failed(PictureFailure::Damaged);
    } else {
        // One count per channel row, 4 bytes in version 2, else 2, stored before the data.
        const int countBytes = version == 2 ? 4 : 2;
        if (rows * countBytes > fileSize - at)
            return DecodedPicture::Failed(PictureFailure::Damaged);
        try {
            starts.resize(size_t(rows));
            lengths.resize(size_t(rows));
        } catch (const std::bad_alloc&) {
            return DecodedPicture::Failed(PictureFailure::TooLarge);
        }
        QByteArray table(qsizetype(rows * countBytes), Qt::Uninitialized);
        if (!ReadAt(file, at, reinterpret_cast<uchar*>(table.data()), table.size()))
            return DecodedPicture::Failed(PictureFailure::Damaged);
        const auto* t = reinterpret_cast<const uchar*>(table.constData());
        qint64 data = at + table.size();
        // PackBits at its worst spends two bytes on one.
        const qint64 maxPacked = 2 * rowBytes + 2;
        for (qint64 r = 0; r < rows; ++r) {
            const quint32 n = countBytes == 4 ? qFromBigEndian<quint32>(t + r * 4) : qFromBigEndian<quint16>(t + r * 2);
            // With 2·rowBytes + 2 as the limit, a 100-byte row may take at most 202 packed bytes.
            if (n > maxPacked)
                return DecodedPicture::Failed(PictureFailure::Damaged);
            // Packed rows follow the table back to back, in table order.
            starts[size_t(r)] = data;
            lengths[size_t(r)] = n;
            longest = qMax<qint64>(longest, n);
            data += n;
        }
        // The last row must end within the file.
        if (data > fileSize)
            return DecodedPicture::Failed(PictureFailure::Damaged);
        // Compressed rows are found through starts; the raw offset is not used.
        at = 0;
    }

    const QSize full{int(width), int(height)};
    const int k = Fraction(full, want);
    // The picture is made at 1/k of each side, with alpha only when there is an alpha channel.
    QImage image = MakeImage(full, k, alpha);
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    std::vector<uchar> packed, samples, bgra;
    try {
        // packed holds the longest row, raw or packed; samples holds one row of every channel;
        // bgra holds one output row.
        packed.resize(size_t(longest));
        samples.resize(size_t(rowBytes) * size_t(channels));
        bgra.resize(size_t(width) * 4);
    } catch (const std::bad_alloc&) {
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    }
    Shrinker shrinker(image, int(width), k);
    const qint64 rawAt = at;
    const size_t step = size_t(depth / 8);  // the high byte of a 16-bit sample comes first
    for (quint32 y = 0; y < height; ++y) {
        if (PictureDecoder::Cancelled())
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        for (int ch = 0; ch < channels; ++ch) {
            uchar* plane = samples.data() + size_t(ch) * size_t(rowBytes);
            // With height 100, row 5 of channel 2 is r = 205.
            const qint64 r = qint64(ch) * height + y;
            if (compression == 0) {
                if (!ReadAt(file, rawAt + r * rowBytes, plane, rowBytes))
                    return DecodedPicture::Failed(PictureFailure::Damaged);
            } else {
                const quint32 n = lengths[size_t(r)];
                if (!ReadAt(file, starts[size_t(r)], packed.data(), n)
                    || !UnpackBits(packed.data(), n, plane, rowBytes))
                    return DecodedPicture::Failed(PictureFailure::Damaged);
            }
        }
        const uchar* p0 = samples.data();
        const uchar* p1 = p0 + rowBytes;
        const uchar* p2 = p1 + rowBytes;
        const uchar* p3 = p2 + rowBytes;
        // The alpha plane follows the colour planes and is read only when there is alpha.
        const uchar* pa = samples.data() + size_t(colours) * size_t(rowBytes);
        uchar* o = bgra.data();
        // s moves one sample at a time, so at 16 bits only each sample's high byte is taken.
        for (size_t x = 0, s = 0; x < width; ++x, s += step, o += 4) {
            if (mode == Grey) {
                o[0] = o[1] = o[2] = p0[s];
            } else if (mode == Rgb) {
                // Planes are R, G, B; the output runs B, G, R.
                o[0] = p2[s];
                o[1] = p1[s];
                o[2] = p0[s];
            } else {
                // Stored inverted: 255 is no ink.
                const int key = p3[s];
                // Each inverted ink is scaled by the inverted black: p0 255 with key 128 gives
                // (32640 + 127) / 255 = 128 red.
                o[0] = uchar((p2[s] * key + 127) / 255);
                o[1] = uchar((p1[s] * key + 127) / 255);
                o[2] = uchar((p0[s] * key + 127) / 255);
            }
            // Opaque when there is no alpha channel.
            o[3] = alpha ? pa[s] : 255;
        }
        shrinker.Feed(int(y), bgra.data());
    }
    shrinker.Flush();
    return Done(image, full, PsdResolution(file, resourcesAt, resources));
}

// ---- Targa ----

std::optional<DecodedPicture> ReadTga(QFile& file, const Want& want)
{
    const qint64 fileSize = file.size();
    uchar h[18];
    if (!ReadAt(file, 0, h, 18))
        return std::nullopt;
    // Header fields are little-endian.
    const int idLength = h[0];
    const int mapType = h[1];
    const int type = h[2];
    const int width = qFromLittleEndian<quint16>(h + 12);
    const int height = qFromLittleEndian<quint16>(h + 14);
    const int bits = h[16];
    const int descriptor = h[17];
    // Types 2 and 10 are true colour, 3 and 11 grey; 10 and 11 are run-length coded.
    const bool grey = type == 3 || type == 11;
    const bool rle = type == 10 || type == 11;
    // True colour and grey without a colour map; any other form (and any
    // file that is no Targa) goes on as before.
    if (mapType != 0 || !(type == 2 || type == 3 || type == 10 || type == 11)
        || (grey ? bits != 8 : bits != 24 && bits != 32) || (descriptor & 0xC0) != 0)
        return std::nullopt;
    if (width == 0 || height == 0)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    const int pixelBytes = bits / 8;
    // Alpha requires 32 bits and a nonzero count of attribute bits in the low nibble.
    const bool alpha = bits == 32 && (descriptor & 0x0F) != 0;
    // Pixels follow the 18-byte header and the id field; there is no colour map.
    const qint64 dataAt = 18 + idLength;
    const qint64 pixels = qint64(width) * height;
    // Run-length coding spends at least a packet of one pixel on every 128.
    const qint64 least = rle ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    // A run-length 1000 x 1000 picture at 24 bits needs at least 7813 packets of 4 bytes, 31252
    // bytes.
    if (fileSize - dataAt < least)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    if (!file.seek(dataAt))
        return DecodedPicture::Failed(PictureFailure::Damaged);

    const QSize full{width, height};
    const int k = Fraction(full, want);
    QImage image = MakeImage(full, k, alpha);
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    // row holds one file row in its own byte order; bgra holds it converted.
    std::vector<uchar> row(size_t(width) * size_t(pixelBytes)), bgra(size_t(width) * 4);
    Shrinker shrinker(image, width, k);
    Stream in(file);
    // Bit 5 set means the first row is the top; unset, rows run bottom up. Bit 4 mirrors columns.
    const bool topDown = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    // A run may go on into the next row.
    int runLeft = 0;
    // The run's kind and its repeated pixel persist with runLeft across rows.
    bool repeat = false;
    uchar pixel[4] = {};
    for (int y = 0; y < height; ++y) {
        if (PictureDecoder::Cancelled())
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        if (!rle) {
            if (!in.Get(row.data(), qsizetype(row.size())))
                return DecodedPicture::Failed(PictureFailure::Damaged);
        } else {
            for (int x = 0; x < width;) {
                if (runLeft == 0) {
                    uchar packet;
                    if (!in.Get(&packet, 1))
                        return DecodedPicture::Failed(PictureFailure::Damaged);
                    // The high bit marks a repeat and the low seven bits hold the count less one:
                    // 0x83 repeats the next pixel 4 times, 0x03 gives 4 literal pixels.
                    repeat = packet & 0x80;
                    runLeft = (packet & 0x7F) + 1;
                    if (repeat && !in.Get(pixel, pixelBytes))
                        return DecodedPicture::Failed(PictureFailure::Damaged);
                }
                // A run is cut at the row's end, and its rest carries into the next row.
                const int n = qMin(runLeft, width - x);
                uchar* to = row.data() + size_t(x) * size_t(pixelBytes);
                if (repeat) {
                    for (int i = 0; i < n; ++i)
                        memcpy(to + i * pixelBytes, pixel, size_t(pixelBytes));
                } else if (!in.Get(to, qsizetype(n) * pixelBytes)) {
                    return DecodedPicture::Failed(PictureFailure::Damaged);
                }
                runLeft -= n;
                x += n;
            }
        }
        for (int x = 0; x < width; ++x) {
            // A right-to-left row is read from its end.
            const uchar* p = row.data() + size_t(rightToLeft ? width - 1 - x : x) * size_t(pixelBytes);
            uchar* o = bgra.data() + size_t(x) * 4;
            if (grey) {
                o[0] = o[1] = o[2] = p[0];
            } else {
                // Pixels are stored B, G, R(, A), as the output wants them.
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
            }
            o[3] = alpha ? p[3] : 255;
        }
        // Bottom-up files put their first row at height - 1.
        shrinker.Feed(topDown ? y : height - 1 - y, bgra.data());
    }
    shrinker.Flush();
    return Done(image, full, 72);
}

} // namespace RowReader
