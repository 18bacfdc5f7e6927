/*
 * Reads a picture at a whole fraction 1/k of its size. Fraction picks k; MakeImage makes the
 * output picture at that size. Shrinker takes rows in block order and keeps one set of B, G, R, A
 * sums for each output pixel of the current block row. It writes their means when a row of the
 * next block arrives, or when the caller calls Flush after the last row.
 */
#include "media/decode/rowshrink.h"

#include "media/decode/decodesizes.h"
#include "media/decode/releasedpicture.h"

#include <cstring>

namespace RowReader {

int Fraction(QSize size, const Want& want)
{
    QSize wanted;
    if (!want.fitInto.isEmpty()) {
        wanted = DecodeSizes::ZoomedSize(size, DecodeSizes::FitPercent(want.fitInto, size));
    } else if (want.longSide > 0) {
        const qint64 longer = qMax(size.width(), size.height());
        // The size is scaled so its longer side is `longSide`, rounded up: 4000x3000 with longSide
        // 400 gives 400x300, so k = 10.
        if (longer > want.longSide)
            wanted = QSize(int((qint64(size.width()) * want.longSide + longer - 1) / longer),
                           int((qint64(size.height()) * want.longSide + longer - 1) / longer));
    }
    qint64 k = 1;
    if (!wanted.isEmpty())
        k = qMax<qint64>(1, qMin(size.width() / wanted.width(), size.height() / wanted.height()));
    // k grows until the reduced picture, at 4 bytes a pixel, fits in the picture memory.
    while (((size.width() + k - 1) / k) * ((size.height() + k - 1) / k) * 4 > PictureDecoder::kMaxBytes)
        ++k;
    return int(k);
}

Shrinker::Shrinker(QImage& image, int width, int k)
    : m_image(image)
    , m_width(width)
    , m_k(k)
    , m_sums(k > 1 ? size_t(image.width()) * 4 : 0, 0)
{
}

void Shrinker::Feed(int y, const uchar* bgra)
{
    if (m_k == 1) {
        // At k 1 each row is copied straight in, with no sums.
        memcpy(m_image.scanLine(y), bgra, size_t(m_width) * 4);
        return;
    }
    // A row of a new block row writes out the previous block's means first, so rows must arrive
    // block by block.
    if (y / m_k != m_row) {
        Flush();
        m_row = y / m_k;
    }
    // Block by block: a division a pixel would cost more than the sums.
    quint32* s = m_sums.data();
    const uchar* p = bgra;
    for (int x = 0; x < m_width; s += 4) {
        const int end = qMin(m_width, x + m_k);
        quint32 b = 0, g = 0, r = 0, a = 0;
        for (; x < end; ++x, p += 4) {
            b += p[0];
            g += p[1];
            r += p[2];
            a += p[3];
        }
        s[0] += b;
        s[1] += g;
        s[2] += r;
        s[3] += a;
    }
    ++m_rows;
}

void Shrinker::Flush()
{
    if (m_row < 0 || m_rows == 0)
        return;
    uchar* out = m_image.scanLine(m_row);
    for (int x = 0; x < m_image.width(); ++x) {
        // The last block in a row can be narrower: width 10 at k 4 leaves 2 columns, and the
        // divisor counts only those.
        const quint32 cols = quint32(qMin(m_k, m_width - x * m_k));
        const quint32 n = cols * quint32(m_rows);
        for (int c = 0; c < 4; ++c) {
            quint32& s = m_sums[size_t(x) * 4 + size_t(c)];
            // Adding n/2 rounds the mean to the nearest value.
            out[x * 4 + c] = uchar((s + n / 2) / n);
            s = 0;
        }
    }
    m_rows = 0;
}

QImage MakeImage(QSize size, int k, bool alpha)
{
    return ReleasedPicture::Make(QSize((size.width() + k - 1) / k, (size.height() + k - 1) / k),
                                 alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

DecodedPicture Done(const QImage& image, QSize full, int resolution)
{
    DecodedPicture out;
    out.image = image;
    out.fullSize = full;
    out.depth = 32;
    out.resolution = resolution;
    return out;
}

} // namespace RowReader
