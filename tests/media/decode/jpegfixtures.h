#pragma once
// JPEGs written by libjpeg itself, with the options photo programs use that
// Qt's writer does not offer: arithmetic coding, full colour resolution,
// CMYK and YCCK with or without Adobe's marker, grey progressive. Rows come
// from a function, so a large flat picture costs no picture memory to make.
#include <QByteArray>
#include <QRgb>
#include <QtGlobal>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
// clang-format off: jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace JpegFixtures {

enum class Colour { Grey, Rgb, Cmyk, Ycck };

struct Options {
    int width = 0;
    int height = 0;
    Colour colour = Colour::Rgb;
    // The first component's sampling; 1 x 1 is full colour resolution.
    int lumaH = 2;
    int lumaV = 2;
    bool progressive = false;
    bool arithmetic = false;
    int quality = 90;
    // CMYK and YCCK: with Adobe's marker (whose readers take the inks as
    // inverted), or without it.
    bool adobe = true;
};

// Fills one row of samples: grey, RGB or CMYK bytes as `colour` says.
using RowFn = std::function<void(int y, uchar* row)>;

namespace detail {
struct Error {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
[[noreturn]] inline void Fail(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<Error*>(cinfo->err)->jump, 1);
}
} // namespace detail

// The JPEG bytes; empty when libjpeg refuses the options.
inline QByteArray Encode(const Options& o, const RowFn& fill)
{
    jpeg_compress_struct cinfo{};
    detail::Error err;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = detail::Fail;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(o.width);
    cinfo.image_height = JDIMENSION(o.height);
    const bool inks = o.colour == Colour::Cmyk || o.colour == Colour::Ycck;
    cinfo.input_components = o.colour == Colour::Grey ? 1 : inks ? 4 : 3;
    cinfo.in_color_space = o.colour == Colour::Grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (o.colour == Colour::Cmyk)
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
    else if (o.colour == Colour::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (inks)
        cinfo.write_Adobe_marker = o.adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = o.lumaH;
    cinfo.comp_info[0].v_samp_factor = o.lumaV;
    if (o.arithmetic) {
        cinfo.arith_code = TRUE;
        cinfo.optimize_coding = FALSE;
    }
    if (o.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uchar> row(size_t(o.width) * size_t(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(int(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// The samples of one pixel of RGB `colour` as `o` stores them; for CMYK,
// the inks a reader should turn back into it (inverted under Adobe's
// marker). Gives the number of samples.
inline int Samples(const Options& o, QRgb colour, uchar* px)
{
    if (o.colour == Colour::Grey) {
        px[0] = uchar(qGray(colour));
        return 1;
    }
    if (o.colour == Colour::Rgb) {
        px[0] = uchar(qRed(colour));
        px[1] = uchar(qGreen(colour));
        px[2] = uchar(qBlue(colour));
        return 3;
    }
    // No black ink: each ink is what its colour lacks.
    const int inks[4] = {255 - qRed(colour), 255 - qGreen(colour), 255 - qBlue(colour), 0};
    for (int c = 0; c < 4; ++c)
        px[c] = uchar(o.adobe ? 255 - inks[c] : inks[c]);
    return 4;
}

// Rows of the picture `colourAt(x, y)` gives.
inline RowFn Painted(const Options& o, std::function<QRgb(int x, int y)> colourAt)
{
    return [o, colourAt](int y, uchar* row) {
        for (int x = 0; x < o.width; ++x)
            row += Samples(o, colourAt(x, y), row);
    };
}

// Rows of one colour, made once.
inline RowFn Flat(const Options& o, QRgb colour)
{
    auto made = std::make_shared<std::vector<uchar>>();
    return [o, colour, made](int, uchar* row) {
        uchar px[4];
        const int n = Samples(o, colour, px);
        if (made->empty()) {
            made->resize(size_t(o.width) * size_t(n));
            for (int x = 0; x < o.width; ++x)
                std::copy(px, px + n, made->data() + size_t(x) * size_t(n));
        }
        std::copy(made->begin(), made->end(), row);
    };
}

} // namespace JpegFixtures
