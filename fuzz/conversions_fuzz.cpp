// libFuzzer target for the decoder's conversions of what the readers give:
// a palette or 1-bit picture turned into one the program draws as it
// stands, 16-bit pictures kept deep, every one reduced for a view or a
// thumbnail. An input is either a picture file (PNG, BMP, GIF or TIFF) for
// the decoder, or a picture's own pixels, colour table and form, handed to
// it as a PNG of exactly that form. Each result is converted once more as
// the view converts, in pieces, which must match Qt's own conversion. A
// crash, sanitizer report, over-sized allocation, a slow conversion or a
// broken promise below is a finding.
#include "fuzzcheck.h"
#include "media/decode/decoderchild.h"
#include "media/decode/decoderwire.h"
#include "media/decode/pictureconversion.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdint>
#include <cstdlib>

namespace {

struct Input {
    const uint8_t* at;
    size_t left;
    quint8 Byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *at++;
    }
};

// The forms the readers hand over that the decoder has to turn or keep.
constexpr QImage::Format kForms[] = {
    QImage::Format_Mono,        QImage::Format_MonoLSB, QImage::Format_Indexed8,
    QImage::Format_RGBA64,      QImage::Format_RGBX64,  QImage::Format_RGBA64_Premultiplied,
    QImage::Format_Grayscale16, QImage::Format_ARGB32,  QImage::Format_Grayscale8,
};

// A picture of the input's form, size, colours and pixels.
QImage Picture(Input& in)
{
    const QImage::Format form = kForms[in.Byte() % std::size(kForms)];
    const int w = 1 + in.Byte() % 64, h = 1 + in.Byte() % 64;
    QImage image(w, h, form);
    if (form == QImage::Format_Mono || form == QImage::Format_MonoLSB || form == QImage::Format_Indexed8) {
        QList<QRgb> table;
        const int colours = in.Byte() % (form == QImage::Format_Indexed8 ? 257 : 3);
        for (int i = 0; i < colours; ++i)
            table << qRgba(in.Byte(), in.Byte(), in.Byte(), in.Byte());
        image.setColorTable(table);
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            line[x] = in.Byte();
    }
    return image;
}

QByteArray Png(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(0);
    writer.write(image);
    return out;
}

void Converted(const QImage& picture)
{
    for (QImage::Format to : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                              QImage::Format_RGBA64_Premultiplied}) {
        const QImage ours = PictureConversion::Converted(picture, to);
        FUZZ_CHECK(!ours.isNull() && ours == picture.convertToFormat(to));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const quint8 how = in.Byte();
    static const QSize kFits[] = {QSize(), QSize(40, 30), QSize(), QSize(1, 1)};
    const QSize fitInto = kFits[how & 3];
    const int longSide = (how & 3) == 2 ? 24 : 0;
    QByteArray file;
    QByteArray format;
    if (how & 0x80) {
        const QImage picture = Picture(in);
        Converted(picture);
        file = Png(picture);
        format = "png";
    } else {
        static const char* const kFormats[] = {"png", "bmp", "gif", "tiff"};
        format = kFormats[in.Byte() % 4];
        file = QByteArray(reinterpret_cast<const char*>(in.at), qsizetype(in.left));
    }
    QBuffer device;
    device.setData(file);
    device.open(QIODevice::ReadOnly);
    const DecodedPicture out = DecoderChild::DecodeAs(device, format, fitInto, longSide);
    if (out.IsNull())
        return 0;
    FUZZ_CHECK(DecoderWire::IsWireFormat(out.image.format()));
    FUZZ_CHECK(out.image.width() <= out.fullSize.width() && out.image.height() <= out.fullSize.height());
    if (fitInto.isEmpty() && longSide == 0)
        FUZZ_CHECK(out.image.size() == out.fullSize);
    Converted(out.image);
    return 0;
}
