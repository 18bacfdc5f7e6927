#include "media/decode/pngrows.h"

#include "media/decode/headerbytes.h"
#include "media/decode/rowshrink.h"

#include <QRgb>
#include <climits>
#include <csetjmp>
#include <new>
#include <png.h>
#include <vector>

namespace PngRows {
namespace {

// libpng reports an error by a long jump back to the function that called
// it. Each function below that calls libpng sets where it lands first, and
// holds nothing with a destructor: the structures, the picture and the rows
// belong to Read, which libpng never jumps past.

void Failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Warned(png_structp, png_const_charp) {}

void ReadFrom(png_structp png, png_bytep data, size_t n)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    while (n > 0) {
        const qint64 got = device->read(reinterpret_cast<char*>(data), qint64(n));
        if (got <= 0)
            png_error(png, "the file ends before its picture");
        data += got;
        n -= size_t(got);
    }
}

struct Structs {
    png_structp png = nullptr;
    png_infop info = nullptr;

    Structs()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Warned);
        if (png)
            info = png_create_info_struct(png);
    }
    ~Structs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    Structs(const Structs&) = delete;
    Structs& operator=(const Structs&) = delete;
};

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bits = 0;
    int colour = 0;
    bool interlaced = false;
    bool alpha = false;
    // Bits a pixel of the picture Qt's reader makes of this form.
    int depth = 32;
    int resolution = 72;
};

// What Qt's reader makes of each form: 1-bit grey or palette as one bit a
// pixel, other palettes and grey below 8 bits (or 8-bit grey with a
// transparent value) as indices, grey alone as grey, all else 32 or 64 bits.
int QtDepth(int colour, int bits, bool transparent)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
        if (bits == 16)
            return transparent ? 64 : 16;
        return bits == 1 ? 1 : 8;
    case PNG_COLOR_TYPE_PALETTE: return bits == 1 ? 1 : 8;
    default: return bits == 16 ? 64 : 32;
    }
}

// Reads the chunks up to the pixels and asks for every form as 8-bit B, G,
// R, A (or X). False when the header is no PNG's or libpng refuses it.
bool ReadHeader(const Structs& s, Header& h)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    // Sides as large as any header is weighed at; the weighing refuses
    // more before the decode.
    png_set_user_limits(s.png, png_uint_32(PictureWeight::kMaxSide), png_uint_32(PictureWeight::kMaxSide));
    png_read_info(s.png, s.info);
    int interlace = PNG_INTERLACE_NONE;
    png_get_IHDR(s.png, s.info, &h.width, &h.height, &h.bits, &h.colour, &interlace, nullptr, nullptr);
    h.interlaced = interlace != PNG_INTERLACE_NONE;
    const bool transparent = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    h.alpha = (h.colour & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
    h.depth = QtDepth(h.colour, h.bits, transparent);
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    // As Qt keeps it: pixels a metre in an int.
    if (png_get_pHYs(s.png, s.info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && x <= INT_MAX)
        h.resolution = qMax(1, qRound(x * 0.0254));
    png_set_expand(s.png);
    png_set_scale_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    if (!h.alpha)
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(s.png, s.info);
    return png_get_rowbytes(s.png, s.info) == size_t(h.width) * 4;
}

// Colours as a picture with alpha holds them, so a block's mean weighs each
// colour by how much of it shows.
void Premultiply(uchar* bgra, png_uint_32 n)
{
    auto* p = reinterpret_cast<QRgb*>(bgra);
    for (png_uint_32 i = 0; i < n; ++i)
        p[i] = qPremultiply(p[i]);
}

enum class Rows { Read, Damaged, Cancelled };

// Rows one after the other, each into the shrinker as it comes.
Rows ReadRows(const Structs& s, const Header& h, uchar* row, RowReader::Shrinker& shrinker)
{
    if (setjmp(png_jmpbuf(s.png)))
        return Rows::Damaged;
    for (png_uint_32 y = 0; y < h.height; ++y) {
        if (PictureDecoder::Cancelled())
            return Rows::Cancelled;
        png_read_row(s.png, row, nullptr);
        if (h.alpha)
            Premultiply(row, h.width);
        shrinker.Feed(int(y), row);
    }
    png_read_end(s.png, nullptr);
    return Rows::Read;
}

// An interlaced picture comes in seven passes, each a sparser grid of its
// pixels over the whole picture. Each pixel goes where it belongs: into the
// picture itself at full size, else into the sums of its block, which become
// the picture's pixels once every pass is in.
Rows ReadPasses(const Structs& s, const Header& h, uchar* row, QImage& image, int k, quint32* sums)
{
    if (setjmp(png_jmpbuf(s.png)))
        return Rows::Damaged;
    const qsizetype w = image.width();
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 cols = PNG_PASS_COLS(h.width, pass), rows = PNG_PASS_ROWS(h.height, pass);
        if (cols == 0 || rows == 0)
            continue;  // libpng passes over an empty pass
        for (png_uint_32 j = 0; j < rows; ++j) {
            if (PictureDecoder::Cancelled())
                return Rows::Cancelled;
            png_read_row(s.png, row, nullptr);
            if (h.alpha)
                Premultiply(row, cols);
            const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(j, pass);
            const auto* from = reinterpret_cast<const quint32*>(row);
            if (k == 1) {
                auto* to = reinterpret_cast<quint32*>(image.scanLine(int(y)));
                for (png_uint_32 i = 0; i < cols; ++i)
                    to[PNG_COL_FROM_PASS_COL(i, pass)] = from[i];
                continue;
            }
            quint32* line = sums + qsizetype(y / png_uint_32(k)) * w * 4;
            for (png_uint_32 i = 0; i < cols; ++i) {
                quint32* sum = line + qsizetype(PNG_COL_FROM_PASS_COL(i, pass) / png_uint_32(k)) * 4;
                const uchar* p = row + size_t(i) * 4;
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                sum[3] += p[3];
            }
        }
    }
    png_read_end(s.png, nullptr);
    return Rows::Read;
}

// The picture from the sums of its k x k blocks (the part of one at the
// right and bottom edges).
void MeansOf(const quint32* sums, QImage& image, QSize full, int k)
{
    for (int y = 0; y < image.height(); ++y) {
        const quint32 rows = quint32(qMin(k, full.height() - y * k));
        uchar* out = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, sums += 4) {
            const quint32 n = rows * quint32(qMin(k, full.width() - x * k));
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = uchar((sums[c] + n / 2) / n);
        }
    }
}

} // namespace

int BytesPerPixel(int k, bool interlaced)
{
    return interlaced && k > 1 ? 4 + 4 * int(sizeof(quint32)) : 4;
}

int Fraction(QSize size, const RowReader::Want& want, bool interlaced)
{
    int k = RowReader::Fraction(size, want);
    while (qint64((size.width() + k - 1) / k) * ((size.height() + k - 1) / k) * BytesPerPixel(k, interlaced)
           > PictureDecoder::kMaxBytes)
        ++k;
    return k;
}

std::optional<DecodedPicture> Read(QIODevice& device, const RowReader::Want& want)
{
    if (!device.seek(0))
        return DecodedPicture::Failed(PictureFailure::Damaged);
    Structs s;
    if (!s.png || !s.info)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    png_set_read_fn(s.png, &device, ReadFrom);
    Header h;
    if (!ReadHeader(s, h))
        return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
    const QSize full(int(h.width), int(h.height));
    const int k = Fraction(full, want, h.interlaced);
    // Wanted at its full size, a picture Qt's reader can hold (whole as it
    // reads it, and a palette beside it as 32 bits once it is drawn) gains
    // nothing here.
    if (k == 1 && qint64(h.width) * h.height * qMax(4, h.depth / 8) <= PictureDecoder::kMaxBytes) {
        if (!device.seek(0))
            return DecodedPicture::Failed(PictureFailure::Damaged);
        return std::nullopt;
    }
    QImage image = RowReader::MakeImage(full, k, h.alpha);
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    std::vector<uchar> row;
    std::vector<quint32> sums;
    try {
        row.resize(size_t(h.width) * 4);
        if (BytesPerPixel(k, h.interlaced) > 4)
            sums.resize(size_t(image.width()) * size_t(image.height()) * 4);
    } catch (const std::bad_alloc&) {
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    }
    Rows read;
    if (h.interlaced) {
        read = ReadPasses(s, h, row.data(), image, k, sums.data());
        if (read == Rows::Read && !sums.empty())
            MeansOf(sums.data(), image, full, k);
    } else {
        RowReader::Shrinker shrinker(image, full.width(), k);
        read = ReadRows(s, h, row.data(), shrinker);
        shrinker.Flush();
    }
    if (read != Rows::Read)
        return DecodedPicture::Failed(read == Rows::Cancelled || PictureDecoder::Cancelled() ? PictureFailure::Cancelled
                                                                                           : PictureFailure::Damaged);
    if (h.alpha)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    DecodedPicture out = RowReader::Done(image, full, h.resolution);
    out.depth = h.depth;
    return out;
}

} // namespace PngRows
