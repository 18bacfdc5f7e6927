// libFuzzer target for decoding what the program hands to the readers it
// does not own, and the conversions of what they give. An input is either a
// file, taken as the program takes one (its kind told from its content, or
// for Targa and PICT from its name; a Photoshop, Targa, GIF, PNG or TIFF
// file of a common form read by rows; any other weighed by its header and, when its weight
// passes, decoded as the decoder process decodes it: by Qt's readers or
// ImageMagick), or a picture's own pixels, colour table and form, handed to
// the decoder as a PNG of exactly that form. The decoder turns a palette or
// 1-bit picture into one the program draws as it stands, keeps 16-bit
// pictures deep and reduces any for a view or a thumbnail. Each result is
// converted once more as the view converts, in pieces, which must match
// Qt's own conversion. A crash, sanitizer report, a slow conversion, a broken
// promise below or an allocation past the bound is a finding: past 256 MB, or
// for a weighed file past what the weighing charged for its decode (for
// ImageMagick's kinds but PICT, past the memory rule its limits hold it to).
#include "conversionsinput.h"
#include "fuzzcheck.h"
#include "media/decode/decoderchild.h"
#include "media/decode/decoderwire.h"
#include "media/decode/pictureconversion.h"
#include "media/decode/pictureweight.h"
#include "media/decode/rowreader.h"
#include "media/decode/rowshrink.h"
#include "memfdinput.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <optional>

FUZZ_ALLOCATION_BOUND(qint64(256) << 20);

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

bool Within(QSize inner, QSize outer)
{
    return qMax(inner.width(), inner.height()) <= qMax(outer.width(), outer.height())
        && qMin(inner.width(), inner.height()) <= qMin(outer.width(), outer.height());
}

// What a decoder gives for the size asked: whole, or reduced from the whole
// (asked whole, only past the memory rule).
void Decoded(const DecodedPicture& out, QSize fitInto, int longSide)
{
    FUZZ_CHECK(out.IsNull() == (out.failure != PictureFailure::None));
    if (out.IsNull())
        return;
    FUZZ_CHECK(Within(out.image.size(), out.fullSize));
    if (fitInto.isEmpty() && longSide == 0
        && qint64(out.fullSize.width()) * out.fullSize.height() * 4 <= PictureDecoder::kMaxBytes)
        FUZZ_CHECK(out.image.size() == out.fullSize);
}

// The picture a GIF is read into: its screen at the fraction asked, or, for
// a screen of no size (its first frame's), the most the memory rule allows.
qint64 GifPictureBytes(const QByteArray& bytes, const RowReader::Want& want)
{
    if (bytes.size() < 10)
        return 0;
    const int w = qFromLittleEndian<quint16>(bytes.constData() + 6);
    const int h = qFromLittleEndian<quint16>(bytes.constData() + 8);
    if (w == 0 || h == 0)
        return PictureDecoder::kMaxBytes;
    const int k = RowReader::Fraction(QSize(w, h), want);
    return qint64((w + k - 1) / k) * ((h + k - 1) / k) * 4;
}

// The picture a TIFF's strips are read into (the canvas its weighing
// admits, at the fraction asked) and the rows it is read through.
qint64 TiffPictureBytes(QIODevice& file, const RowReader::Want& want)
{
    const PictureWeight::Weight weight = PictureWeight::Weigh(file, PictureWeight::Kind::Tiff);
    file.seek(0);
    if (weight.failure != PictureFailure::None)
        return 0;
    const QSize canvas = weight.canvas;
    const int k = RowReader::Fraction(canvas, want);
    return qMax(qint64((canvas.width() + k - 1) / k) * ((canvas.height() + k - 1) / k) * 4,
                qint64(canvas.width()) * 8);
}

// Entered when each way of decoding gives a picture (the replay counts them).
void ReadByRows() {}
void ReadByQt() {}
void ReadByMagick() {}

// The decoder process's decode of `format`, in the form it answers.
void Decode(QIODevice& device, const QByteArray& format, QSize fitInto, int longSide, QSize weighed)
{
    const DecodedPicture out = DecoderChild::DecodeAs(device, format, fitInto, longSide);
    Decoded(out, fitInto, longSide);
    if (out.IsNull())
        return;
    FUZZ_CHECK(DecoderWire::IsWireFormat(out.image.format()));
    FUZZ_CHECK(!weighed.isValid() || Within(out.fullSize, weighed));
    Converted(out.image);
    if (PictureWeight::MagickFormatName(format))
        ReadByMagick();
    else
        ReadByQt();
}

void File(const QByteArray& bytes, const QString& name, QSize fitInto, int longSide)
{
    const PictureWeight::Kind kind = PictureWeight::KindOf(bytes.left(16), name);
    if (kind == PictureWeight::Kind::None || kind == PictureWeight::Kind::Jpeg)
        return;  // not for a decoder (the JPEG decoder is jpeg_fuzz's)
    FuzzInput::MemFile input(bytes);
    if (!input.ok())
        std::abort();
    if (kind == PictureWeight::Kind::Psd || kind == PictureWeight::Kind::Tga || kind == PictureWeight::Kind::Gif
        || kind == PictureWeight::Kind::Tiff || kind == PictureWeight::Kind::Png) {
        const RowReader::Want want{fitInto, longSide};
        std::optional<DecodedPicture> read;
        if (kind == PictureWeight::Kind::Psd) {
            read = RowReader::ReadPsd(input.file, want);
        } else if (kind == PictureWeight::Kind::Tga) {
            read = RowReader::ReadTga(input.file, want);
        } else if (kind == PictureWeight::Kind::Gif) {
            FuzzBound::Allow(GifPictureBytes(bytes, want));
            read = RowReader::ReadGif(input.file, want);
        } else {
            if (kind == PictureWeight::Kind::Tiff) {
                FuzzBound::Allow(TiffPictureBytes(input.file, want));
                read = RowReader::ReadTiffStrips(input.file, want);
            } else {
                // No more than the weighing lets the decoder take.
                FuzzBound::Allow(PictureWeight::Weigh(input.file, kind).Bytes());
                read = RowReader::ReadPng(input.file, want);
            }
            // Left to the decoder process: the file as it was given.
            FUZZ_CHECK(read || input.file.pos() == 0);
        }
        if (read) {
            Decoded(*read, fitInto, longSide);
            FUZZ_CHECK(read->failure != PictureFailure::Unreadable && read->failure != PictureFailure::Cancelled);
            if (!read->IsNull())
                ReadByRows();
            return;
        }
    }
    const PictureWeight::Weight weight = PictureWeight::Weigh(input.file, kind);
    if (weight.failure != PictureFailure::None)
        return;
    // A picture the weighing admits may take what it was weighed at. What
    // ImageMagick allocates for the other kinds it reads is held by its own
    // limits to the memory rule; a PICT is weighed by all its opcodes make
    // ImageMagick allocate, pixel maps far larger than its frame included.
    FuzzBound::Allow(weight.magick && kind != PictureWeight::Kind::Pict ? PictureDecoder::kMaxBytes : weight.Bytes());
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    Decode(device, PictureWeight::FormatName(kind, weight.magick), fitInto, longSide, weight.canvas);
}

} // namespace

static int FuzzOne(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const quint8 how = in.Byte();
    static const QSize kFits[] = {QSize(), QSize(40, 30), QSize(), QSize(1, 1)};
    const QSize fitInto = kFits[how & ConversionsInput::kFitMask];
    const int longSide = (how & ConversionsInput::kFitMask) == 2 ? 24 : 0;
    if (how & ConversionsInput::kPixels) {
        const QImage picture = Picture(in);
        Converted(picture);
        QBuffer device;
        device.setData(Png(picture));
        device.open(QIODevice::ReadOnly);
        Decode(device, "png", fitInto, longSide, QSize());
        return 0;
    }
    const QString name = ConversionsInput::NameOf(in.Byte());
    File(QByteArray(reinterpret_cast<const char*>(in.at), qsizetype(in.left)), name, fitInto, longSide);
    return 0;
}
