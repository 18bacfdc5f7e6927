#pragma once
// PNG files of every form written with libpng, for the tests of the readers
// that take them.
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QMetaType>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <png.h>
#include <vector>

namespace PngFixtures {

struct Form {
    int colour = PNG_COLOR_TYPE_RGB;
    int bits = 8;
    bool interlaced = false;
    bool transparent = false;  // a tRNS chunk: a palette's alphas, or one colour
    int ppm = 0;               // pixels a metre in pHYs; 0: none
    int filter = 0;            // the one filter every row gets (PNG_FILTER_*); 0: libpng's choice
};

inline int Channels(int colour)
{
    switch (colour) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

inline void WriteTo(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (out->write(reinterpret_cast<const char*>(data), qint64(n)) != qint64(n))
        png_error(png, "not written");
}

inline void Flushed(png_structp) {}

// A PNG of `form` written row by row; `sample(x, y, channel)` below
// 1 << bits.
inline bool WritePng(QIODevice& out, int w, int h, const Form& form, const std::function<uint(int, int, int)>& sample)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = Channels(form.colour);
    std::vector<png_byte> row(size_t(w) * size_t(channels) * 2);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, WriteTo, Flushed);
    if (form.filter != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, form.filter);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), form.bits, form.colour,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (form.colour == PNG_COLOR_TYPE_PALETTE) {
        png_color colours[256];
        png_byte alphas[256];
        const int n = 1 << form.bits;
        for (int i = 0; i < n; ++i) {
            colours[i] = {png_byte(i * 255 / (n - 1)), png_byte(255 - i * 255 / (n - 1)), png_byte(i * 97)};
            alphas[i] = png_byte(i % 3 * 127);
        }
        png_set_PLTE(png, info, colours, n);
        if (form.transparent)
            png_set_tRNS(png, info, alphas, n, nullptr);
    } else if (form.transparent) {
        png_color_16 key{};
        key.gray = key.red = 1;
        key.green = 2;
        key.blue = 3;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (form.ppm > 0)
        png_set_pHYs(png, info, png_uint_32(form.ppm), png_uint_32(form.ppm), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    const int passes = form.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const uint v = sample(x, y, c);
                    const size_t bit = (size_t(x) * size_t(channels) + size_t(c)) * size_t(form.bits);
                    if (form.bits == 16) {
                        row[bit / 8] = png_byte(v >> 8);
                        row[bit / 8 + 1] = png_byte(v);
                    } else {
                        row[bit / 8] |= png_byte(v << (8 - form.bits - int(bit % 8)));
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Smooth in every channel, each its own way, with flat blocks of indices
// for a palette or bits; where there is alpha, from clear to opaque.
inline uint Sample(const Form& form, int x, int y, int c)
{
    const uint top = (1u << form.bits) - 1;
    if (form.colour == PNG_COLOR_TYPE_PALETTE || form.bits < 8)
        return uint(x / 7 + y / 5 * 3) % (top + 1);
    const uint v = c == 0 ? uint(x * 255 / 202) : c == 1 ? uint(y * 255 / 150) : c == 2 ? uint((x + y) % 256) : uint(x + y) * 255 / 352;
    return form.bits == 16 ? v * 256 + uint(x % 3) * 85 : v;
}

inline QByteArray PngOf(int w, int h, const Form& form)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!WritePng(out, w, h, form, [&](int x, int y, int c) { return Sample(form, x, y, c); }))
        return {};
    return bytes;
}

// `bytes` with the check sum of the chunk whose type starts at `type` made
// again.
inline QByteArray WithCrc(QByteArray bytes, qsizetype type)
{
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + type - 4);
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = type; i < type + 4 + qsizetype(length); ++i) {
        crc ^= uchar(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian<quint32>(~crc, bytes.data() + type + 4 + length);
    return bytes;
}

} // namespace PngFixtures

Q_DECLARE_METATYPE(PngFixtures::Form)
