#include "media/decode/decodedforms.h"

#include "media/decode/decodesizes.h"
#include "media/decode/decoderwire.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace DecodedForms {
namespace {

// The size a reduced decode should still fill: the fitted view's, or the
// thumbnail's longer side; invalid for the full size.
QSize Wanted(QSize full, QSize fitInto, int longSide)
{
    if (!fitInto.isEmpty())
        return DecodeSizes::ZoomedSize(full, DecodeSizes::FitPercent(fitInto, full));
    if (longSide > 0) {
        const qint64 longer = qMax(full.width(), full.height());
        if (longer > longSide)
            return QSize(int((qint64(full.width()) * longSide + longer - 1) / longer),
                         int((qint64(full.height()) * longSide + longer - 1) / longer));
    }
    return {};
}

// A palette or 1-bit picture's colours, premultiplied, one for every value
// an index can take: a table shorter than its indices is padded with opaque
// black and a missing one is a grey ramp (black and white at 1 bit), as Qt
// reads them when it draws.
struct Palette {
    std::array<QRgb, 256> colours{};
    bool grey = true;
    bool opaque = true;
};

bool Indexed(const QImage& image)
{
    const QImage::Format f = image.format();
    return f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8;
}

Palette PaletteOf(const QImage& image)
{
    Palette out;
    QList<QRgb> table = image.colorTable();
    if (table.isEmpty()) {
        if (image.depth() == 1)
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        for (int i = 0; table.size() < 256 && image.depth() == 8; ++i)
            table << qRgb(i, i, i);
    }
    const int used = image.depth() == 1 ? 2 : 256;
    for (int i = 0; i < used; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.grey = out.grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
        out.opaque = out.opaque && qAlpha(c) == 255;
        out.colours[size_t(i)] = qPremultiply(c);
    }
    return out;
}

// Row `y` of an indexed picture as one index a byte.
void IndicesOf(const QImage& image, int y, uchar* into)
{
    const uchar* line = image.constScanLine(y);
    const int w = image.width();
    if (image.format() == QImage::Format_Indexed8) {
        memcpy(into, line, size_t(w));
    } else if (image.format() == QImage::Format_Mono) {
        for (int x = 0; x < w; ++x)
            into[x] = (line[x >> 3] >> (7 - (x & 7))) & 1;
    } else {
        for (int x = 0; x < w; ++x)
            into[x] = (line[x >> 3] >> (x & 7)) & 1;
    }
}

// An indexed picture in the form it is shared in: grey when every colour
// it can show is an opaque grey (a scan, a fax, a grey palette: one byte a
// pixel), else 32 bits, premultiplied where it has transparency.
QImage::Format DrawnFormat(const Palette& palette)
{
    return palette.grey && palette.opaque ? QImage::Format_Grayscale8
           : palette.opaque                ? QImage::Format_RGB32
                                          : QImage::Format_ARGB32_Premultiplied;
}

// A picture of W x H at a whole fraction 1/k of its size, in `format`
// (RGB32, premultiplied ARGB32 or grey), each pixel the mean of the k x k
// block it stands for (the part of one at the right and bottom edges).
// `row(j)` gives row j as premultiplied colours. Row by row on the caller's
// thread: the decoder process is new for each file, and a scaling of Qt's
// would start its pool's threads there, each stack, arena and page of them
// new, for every file.
QImage BlockMeans(qint64 W, qint64 H, int k, QImage::Format format, const std::function<const QRgb*(int)>& row)
{
    QImage out(int((W + k - 1) / k), int((H + k - 1) / k), format);
    if (out.isNull())
        return out;
    const int w = out.width();
    // At most 8 x 8 pixels of 255 a channel gather in a sum.
    std::vector<quint32> sums(size_t(w) * 4);
    for (int y = 0; y < out.height(); ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const qint64 top = qint64(y) * k, rows = qMin(H, top + k) - top;
        for (qint64 j = top; j < top + rows; ++j) {
            const QRgb* line = row(int(j));
            quint32* sum = sums.data();
            for (qint64 x = 0; x < W; x += k, sum += 4) {
                const qint64 end = qMin(W, x + k);
                quint32 a = 0, r = 0, g = 0, b = 0;
                for (qint64 i = x; i < end; ++i) {
                    a += qAlpha(line[i]);
                    r += qRed(line[i]);
                    g += qGreen(line[i]);
                    b += qBlue(line[i]);
                }
                sum[0] += a;
                sum[1] += r;
                sum[2] += g;
                sum[3] += b;
            }
        }
        uchar* to = out.scanLine(y);
        const quint32* sum = sums.data();
        for (int x = 0; x < w; ++x, sum += 4) {
            const quint32 n = quint32(rows * (qMin(W, qint64(x + 1) * k) - qint64(x) * k));
            const auto mean = [n](quint32 v) { return int((v + n / 2) / n); };
            if (format == QImage::Format_Grayscale8)
                to[x] = uchar(mean(sum[1]));
            else
                reinterpret_cast<QRgb*>(to)[x] = qRgba(mean(sum[1]), mean(sum[2]), mean(sum[3]),
                                                       format == QImage::Format_RGB32 ? 255 : mean(sum[0]));
        }
    }
    return out;
}

// An indexed picture at `size`, each pixel the mean of the part of the
// picture it covers (the picture's own size: its colours as they stand).
// Read straight from the indices, a row at a time, so a dithered scan
// shows its greys and no 32-bit copy of a whole large canvas is made.
QImage FromIndices(const QImage& src, QSize size)
{
    const Palette palette = PaletteOf(src);
    QImage out(size, DrawnFormat(palette));
    if (out.isNull())
        return out;
    const bool grey = out.format() == QImage::Format_Grayscale8;
    const qint64 W = src.width(), H = src.height(), w = size.width(), h = size.height();
    std::vector<uchar> indices(static_cast<size_t>(W));
    if (size == src.size()) {
        for (int y = 0; y < h; ++y) {
            IndicesOf(src, y, indices.data());
            uchar* to = out.scanLine(y);
            for (qint64 x = 0; x < w; ++x) {
                const QRgb c = palette.colours[indices[size_t(x)]];
                if (grey)
                    to[x] = uchar(qRed(c));
                else
                    reinterpret_cast<QRgb*>(to)[x] = c;
            }
        }
        return out;
    }
    // A whole fraction of it (an eighth, a quarter, a half): block means.
    for (const int k : {8, 4, 2}) {
        if ((W + k - 1) / k != w || (H + k - 1) / k != h)
            continue;
        std::vector<QRgb> colours(static_cast<size_t>(W));
        return BlockMeans(W, H, k, out.format(), [&](int j) {
            IndicesOf(src, j, indices.data());
            for (qint64 i = 0; i < W; ++i)
                colours[size_t(i)] = palette.colours[indices[size_t(i)]];
            return static_cast<const QRgb*>(colours.data());
        });
    }
    // Source pixel i covers [i*w, (i+1)*w) and target pixel x covers
    // [x*W, (x+1)*W), in units of 1/(w*W) of the width (likewise the
    // height): each source pixel falls into at most two target pixels,
    // the first taking `weight` of it and the next the rest.
    const int channels = grey ? 1 : 4;
    std::vector<int> column(static_cast<size_t>(W));
    std::vector<quint32> columnWeight(static_cast<size_t>(W));
    for (qint64 i = 0; i < W; ++i) {
        const qint64 x = i * w / W;
        column[size_t(i)] = int(x);
        columnWeight[size_t(i)] = quint32(qMin((i + 1) * w, (x + 1) * W) - i * w);
    }
    // A target pixel gathers at most 255 * W from one source row.
    std::vector<quint32> part(size_t(w * channels));
    std::vector<quint64> here(size_t(w * channels)), next(size_t(w * channels));
    const quint64 area = quint64(W) * quint64(H);
    qint64 at = 0;  // the target row `here` gathers
    const auto finish = [&](qint64 y) {
        uchar* to = out.scanLine(int(y));
        for (qint64 k = 0; k < w * channels; ++k)
            to[k] = uchar((here[size_t(k)] + area / 2) / area);
        if (!grey) {
            // Gathered as a, r, g, b; stored as the machine's 32-bit words.
            auto* px = reinterpret_cast<QRgb*>(to);
            for (qint64 x = 0; x < w; ++x) {
                const uchar* c = to + x * 4;
                px[x] = qRgba(c[1], c[2], c[3], c[0]);
            }
        }
    };
    for (qint64 j = 0; j < H; ++j) {
        const qint64 y = j * h / H;
        const quint64 wy = quint64(qMin((j + 1) * h, (y + 1) * H) - j * h);
        while (at < y) {
            finish(at++);
            here.swap(next);
            std::fill(next.begin(), next.end(), 0);
        }
        IndicesOf(src, int(j), indices.data());
        std::fill(part.begin(), part.end(), 0);
        for (qint64 i = 0; i < W; ++i) {
            const QRgb c = palette.colours[indices[size_t(i)]];
            const qint64 x = column[size_t(i)];
            const quint32 a = columnWeight[size_t(i)], b = quint32(w) - a;
            const quint32 v[4] = {quint32(qAlpha(c)), quint32(qRed(c)), quint32(qGreen(c)), quint32(qBlue(c))};
            const quint32* from = grey ? v + 1 : v;
            for (int k = 0; k < channels; ++k) {
                part[size_t(x * channels + k)] += from[k] * a;
                if (b > 0)
                    part[size_t((x + 1) * channels + k)] += from[k] * b;
            }
        }
        const quint64 rest = quint64(h) - wy;
        for (qint64 k = 0; k < w * channels; ++k) {
            here[size_t(k)] += quint64(part[size_t(k)]) * wy;
            if (rest > 0)
                next[size_t(k)] += quint64(part[size_t(k)]) * rest;
        }
    }
    while (at < h) {
        finish(at++);
        here.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
    return out;
}

// A 32-bit picture at 1/k of its size, premultiplied where it has alpha;
// null for another form.
QImage BlockMeans(const QImage& src, int k)
{
    const QImage::Format from = src.format();
    if (from != QImage::Format_RGB32 && from != QImage::Format_ARGB32 && from != QImage::Format_ARGB32_Premultiplied)
        return {};
    std::vector<QRgb> premultiplied(from == QImage::Format_ARGB32 ? size_t(src.width()) : 0);
    return BlockMeans(src.width(), src.height(), k,
                      from == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
                      [&](int j) {
                          const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(j));
                          if (premultiplied.empty())
                              return line;
                          for (size_t i = 0; i < premultiplied.size(); ++i)
                              premultiplied[i] = qPremultiply(line[i]);
                          return static_cast<const QRgb*>(premultiplied.data());
                      });
}

} // namespace

QImage Drawable(const QImage& image)
{
    if (image.isNull() || DecoderWire::IsWireFormat(image.format()))
        return image;
    if (Indexed(image))
        return FromIndices(image, image.size());
    const QPixelFormat pixel = image.pixelFormat();
    const bool deep = pixel.typeInterpretation() == QPixelFormat::FloatingPoint || pixel.redSize() > 8
        || pixel.greenSize() > 8 || pixel.blueSize() > 8;
    const bool premultiplied = pixel.premultiplied() == QPixelFormat::Premultiplied;
    QImage::Format to;
    if (!image.hasAlphaChannel())
        to = deep ? QImage::Format_RGBX64 : QImage::Format_RGB32;
    else if (deep)
        to = premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    else
        to = premultiplied || pixel.colorModel() == QPixelFormat::Alpha ? QImage::Format_ARGB32_Premultiplied
                                                                        : QImage::Format_ARGB32;
    return image.convertToFormat(to);
}

void Reduce(DecodedPicture& out, QSize fitInto, int longSide)
{
    const QSize wanted = Wanted(out.image.size(), fitInto, longSide);
    if (!wanted.isValid())
        return;
    const int eighths = DecodeSizes::DecodeEighths(out.image.size(), wanted);
    if (eighths >= 8)
        return;
    const QSize size(qMax(1, int((qint64(out.image.width()) * eighths + 7) / 8)),
                     qMax(1, int((qint64(out.image.height()) * eighths + 7) / 8)));
    if (Indexed(out.image)) {
        const QImage smaller = FromIndices(out.image, size);
        if (!smaller.isNull())
            out.image = smaller;
        return;
    }
    // Halved, quartered or an eighth: the mean of each block, as a JPEG's.
    if (8 % eighths == 0) {
        const QImage smaller = BlockMeans(out.image, 8 / eighths);
        if (!smaller.isNull()) {
            out.image = smaller;
            return;
        }
    }
    // Colours are mixed with their alpha's weight (averaged as they stand, a
    // faint pixel's colour would count as much as an opaque one's), and at 8
    // bits a channel: a reduced picture is only shown, and Qt's smooth
    // scaling of 16-bit premultiplied pixels loses their alpha.
    QImage image = out.image;
    if (image.hasAlphaChannel())
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    else if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB32);
    const QImage smaller = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!smaller.isNull())
        out.image = smaller;
}

} // namespace DecodedForms
