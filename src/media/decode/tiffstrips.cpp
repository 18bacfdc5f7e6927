// A TIFF's first page of the common forms (strips of grey, palette or RGB
// samples, raw, LZW, PackBits or deflate coded), read by rows into the
// picture at its fraction, as Qt's reader shows it. Each strip streams from
// the file a piece at a time; what is held is a row of samples, a row of
// colours and the picture. Every array the directory points at is bounded
// by the picture's rows and the file's size before it is read. Any form or
// doubt this reader does not take (tiles, planes apart, JPEG or fax codings,
// CMYK, YCbCr, a turned page, damaged data) goes on to the decoder process,
// the file back at its start, so the answer for it stays what it was.
#include "media/decode/pictureweight.h"
#include "media/decode/releasedpicture.h"
#include "media/decode/rowreader.h"
#include "media/decode/rowshrink.h"
#include "media/decode/tiffstrips.h"

#include <QScopeGuard>
#include <QtEndian>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace RowReader {
namespace {

using TiffStrips::Coding;

// More entries than any writer gives a first page: such a directory goes
// elsewhere unread.
constexpr quint32 kMostEntries = 1024;

enum Tag : quint16 {
    kWidth = 256,
    kHeight = 257,
    kBits = 258,
    kCompression = 259,
    kPhotometric = 262,
    kFillOrder = 266,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamples = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanar = 284,
    kResolutionUnit = 296,
    kPredictor = 317,
    kColorMap = 320,
    kTileWidth = 322,
    kTileOffsets = 324,
    kExtraSamples = 338,
    kSampleFormat = 339,
};

enum class Alpha { None, Straight, Associated, Unassociated };
enum class Photometric { MinIsWhite = 0, MinIsBlack = 1, Rgb = 2, Palette = 3 };

// The directory of the first page, its values read where they stand.
class Directory {
public:
    explicit Directory(QFile& file)
        : m_file(file)
        , m_size(file.size())
    {
    }

    bool Read()
    {
        uchar head[8];
        if (!At(0, head, 8))
            return false;
        if (head[0] == 'I' && head[1] == 'I')
            m_little = true;
        else if (head[0] != 'M' || head[1] != 'M')
            return false;
        if (U16(head + 2) != 42)  // BigTIFF too goes elsewhere
            return false;
        const qint64 ifd = U32(head + 4);
        uchar count[2];
        if (!At(ifd, count, 2))
            return false;
        const quint32 n = U16(count);
        if (n == 0 || n > kMostEntries)
            return false;
        std::vector<uchar> table(size_t(n) * 12);
        if (!At(ifd + 2, table.data(), qint64(table.size())))
            return false;
        m_entries.resize(n);
        for (quint32 i = 0; i < n; ++i) {
            const uchar* e = table.data() + size_t(i) * 12;
            Entry& entry = m_entries[i];
            entry.tag = U16(e);
            entry.type = U16(e + 2);
            entry.count = U32(e + 4);
            memcpy(entry.value, e + 8, 4);
            for (quint32 j = 0; j < i; ++j)
                if (m_entries[j].tag == entry.tag)
                    return false;  // a tag twice: readers differ on which counts
        }
        return true;
    }

    bool Has(quint16 tag) const { return Find(tag) != nullptr; }

    // One integer value, `fallback` when the tag is absent; false when it is
    // of a type or count no writer gives it.
    bool One(quint16 tag, quint32 fallback, quint32& out)
    {
        std::vector<quint32> values;
        if (!Find(tag)) {
            out = fallback;
            return true;
        }
        if (!Many(tag, 1, values) || values.size() != 1)
            return false;
        out = values[0];
        return true;
    }

    // Every integer value of the tag, at most `most` of them, all within the
    // file; none when the tag is absent.
    bool Many(quint16 tag, quint32 most, std::vector<quint32>& out)
    {
        out.clear();
        const Entry* e = Find(tag);
        if (!e)
            return true;
        const int width = e->type == 3 ? 2 : e->type == 4 ? 4 : 0;
        if (width == 0 || e->count == 0 || e->count > most)
            return false;
        const qint64 bytes = qint64(e->count) * width;
        std::vector<uchar> raw(size_t(qMax<qint64>(bytes, 4)));
        if (bytes <= 4)
            memcpy(raw.data(), e->value, 4);
        else if (!At(U32(e->value), raw.data(), bytes))
            return false;
        out.resize(e->count);
        for (quint32 i = 0; i < e->count; ++i)
            out[i] = width == 2 ? U16(raw.data() + i * 2) : U32(raw.data() + i * 4);
        return true;
    }

    // A rational as libtiff gives it (a float); false when absent or odd.
    bool Rational(quint16 tag, float& out)
    {
        const Entry* e = Find(tag);
        uchar raw[8];
        if (!e || e->type != 5 || e->count != 1 || !At(U32(e->value), raw, 8))
            return false;
        const quint32 num = U32(raw), den = U32(raw + 4);
        out = den == 0 ? 0.0f : float(double(num) / double(den));
        return true;
    }

    bool little() const { return m_little; }
    qint64 size() const { return m_size; }

private:
    struct Entry {
        quint16 tag = 0, type = 0;
        quint32 count = 0;
        uchar value[4] = {};
    };

    const Entry* Find(quint16 tag) const
    {
        for (const Entry& e : m_entries)
            if (e.tag == tag)
                return &e;
        return nullptr;
    }
    bool At(qint64 offset, uchar* into, qint64 n)
    {
        return offset >= 0 && n >= 0 && offset <= m_size - n && m_file.seek(offset)
            && m_file.read(reinterpret_cast<char*>(into), n) == n;
    }
    quint32 U16(const uchar* p) const { return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); }
    quint32 U32(const uchar* p) const { return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); }

    QFile& m_file;
    qint64 m_size;
    bool m_little = false;
    std::vector<Entry> m_entries;
};

// What the page holds, in a form read here.
struct Page {
    quint32 width = 0, height = 0;
    quint32 bits = 1, samples = 1;
    Photometric photometric = Photometric::MinIsBlack;
    Coding coding = Coding::None;
    bool predictor = false;
    bool little = true;
    Alpha alpha = Alpha::None;
    quint32 rowsPerStrip = 0;
    std::vector<quint32> offsets, counts;
    std::array<QRgb, 256> colours{};
    // The resolution as given: both sides, or none counts.
    float xResolution = 0;
    bool resolution = false, bothResolutions = false;
    quint32 unit = 2;

    qint64 RowBytes() const { return (qint64(width) * samples * bits + 7) / 8; }
    bool Grey() const { return photometric == Photometric::MinIsBlack || photometric == Photometric::MinIsWhite; }
};

// The colours of a palette as Qt's reader shows them: each 16-bit entry by
// its high byte, and for fewer than 8 bits (read through libtiff's colours)
// as it stands when no entry passes 255.
void PaletteColours(Page& page, const std::vector<quint32>& map)
{
    const size_t n = size_t(1) << page.bits;
    bool wide = false;
    for (size_t i = 0; i < n * 3; ++i)
        wide = wide || map[i] >= 256;
    for (size_t i = 0; i < n; ++i) {
        const quint32 r = map[i], g = map[n + i], b = map[2 * n + i];
        page.colours[i] = page.bits == 8 || wide ? qRgb(int(r >> 8), int(g >> 8), int(b >> 8))
                                                 : qRgb(int(r), int(g), int(b));
    }
}

// The horizontal resolution as the decoder reports it for the same file;
// `dpm` the dots per metre of a new picture.
int Resolution(const Page& page, int dpm)
{
    if (!page.resolution)
        return 72;
    const double perMetre = page.unit == 3 ? 100.0 : page.unit == 2 ? 100 / 2.54 : 0;
    const double given = double(page.xResolution) * perMetre;
    if (page.bothResolutions && std::isfinite(given) && given >= 0.5 && given < 2e9)
        dpm = qRound(given);
    const int dpi = qRound(dpm * 0.0254);
    return dpi > 0 ? dpi : 72;
}

// The page's form from its directory; false for a form read elsewhere.
bool ReadPage(QFile& file, Page& page)
{
    Directory dir(file);
    if (!dir.Read())
        return false;
    page.little = dir.little();
    quint32 photometric = 0, compression = 0, fill = 0, orientation = 0, planar = 0, predictor = 0;
    if (!dir.Has(kPhotometric) || dir.Has(kTileWidth) || dir.Has(kTileOffsets) || !dir.One(kWidth, 0, page.width)
        || !dir.One(kHeight, 0, page.height) || !dir.One(kSamples, 1, page.samples)
        || !dir.One(kPhotometric, 0, photometric) || !dir.One(kCompression, 1, compression)
        || !dir.One(kFillOrder, 1, fill) || !dir.One(kOrientation, 1, orientation) || !dir.One(kPlanar, 1, planar)
        || !dir.One(kPredictor, 1, predictor) || !dir.One(kRowsPerStrip, 0xFFFFFFFFu, page.rowsPerStrip)
        || !dir.One(kResolutionUnit, 2, page.unit))
        return false;
    if (page.width == 0 || page.height == 0 || page.samples == 0 || page.samples > 4 || fill != 1
        || orientation != 1 || (planar != 1 && page.samples > 1) || page.rowsPerStrip == 0 || photometric > 3)
        return false;
    page.photometric = Photometric(photometric);
    std::vector<quint32> values;
    // One size for every sample, and every sample an unsigned integer.
    if (!dir.Many(kBits, page.samples, values))
        return false;
    if (!values.empty()) {
        page.bits = values[0];
        for (quint32 v : values)
            if (v != page.bits)
                return false;
    }
    if (!dir.Many(kSampleFormat, page.samples, values))
        return false;
    for (quint32 v : values)
        if (v != 1)
            return false;
    switch (compression) {
    case 1: page.coding = Coding::None; break;
    case 5: page.coding = Coding::Lzw; break;
    case 8:
    case 32946: page.coding = Coding::Deflate; break;
    case 32773: page.coding = Coding::PackBits; break;
    default: return false;
    }
    // Differencing applies to LZW and deflate only, at whole bytes.
    if (predictor == 2)
        page.predictor = true;
    else if (predictor != 1)
        return false;
    if (page.predictor && (page.coding == Coding::None || page.coding == Coding::PackBits || page.bits < 8))
        return false;

    // The forms: grey of 1, 8 or 16 bits; palettes of 1, 4 or 8; RGB of 8
    // or 16, with one extra sample of alpha or none.
    if (!dir.Many(kExtraSamples, page.samples, values))
        return false;
    const quint32 extras = quint32(values.size());
    if (page.Grey()) {
        if (page.samples != 1 || extras != 0 || (page.bits != 1 && page.bits != 8 && page.bits != 16))
            return false;
    } else if (page.photometric == Photometric::Palette) {
        if (page.samples != 1 || extras != 0 || (page.bits != 1 && page.bits != 4 && page.bits != 8))
            return false;
        std::vector<quint32> map;
        const quint32 entries = 3u << page.bits;
        if (!dir.Many(kColorMap, entries, map) || map.size() != entries)
            return false;
        PaletteColours(page, map);
    } else {
        if ((page.samples != 3 && page.samples != 4) || (page.bits != 8 && page.bits != 16)
            || (extras != 0 && extras != page.samples - 3))
            return false;
        if (extras != 0 && values[0] > 2)
            return false;
        if (page.samples == 4)
            page.alpha = extras == 0 || values[0] == 0 ? Alpha::Straight
                : values[0] == 1                       ? Alpha::Associated
                                                       : Alpha::Unassociated;
    }

    // One strip for each run of rows, each within the file.
    const quint32 strips = quint32((qint64(page.height) + page.rowsPerStrip - 1) / page.rowsPerStrip);
    if (!dir.Many(kStripOffsets, strips, page.offsets) || !dir.Many(kStripByteCounts, strips, page.counts)
        || page.offsets.size() != strips || page.counts.size() != strips)
        return false;
    for (quint32 s = 0; s < strips; ++s)
        if (qint64(page.offsets[s]) + page.counts[s] > dir.size())
            return false;
    // A resolution given in a form libtiff may read otherwise: elsewhere.
    float y = 0;
    page.resolution = dir.Rational(kXResolution, page.xResolution);
    page.bothResolutions = page.resolution && dir.Rational(kYResolution, y);
    return page.resolution == dir.Has(kXResolution) && page.bothResolutions == (page.resolution && dir.Has(kYResolution));
}

// Undoes horizontal differencing over a row of samples in the file's order.
void Undifference(const Page& page, uchar* row)
{
    const qint64 n = qint64(page.width) * page.samples;
    const int stride = int(page.samples);
    if (page.bits == 8) {
        for (qint64 i = stride; i < n; ++i)
            row[i] = uchar(row[i] + row[i - stride]);
        return;
    }
    const auto get = [&](qint64 i) {
        return page.little ? qFromLittleEndian<quint16>(row + i * 2) : qFromBigEndian<quint16>(row + i * 2);
    };
    for (qint64 i = stride; i < n; ++i) {
        const quint16 v = quint16(get(i) + get(i - stride));
        if (page.little)
            qToLittleEndian<quint16>(v, row + i * 2);
        else
            qToBigEndian<quint16>(v, row + i * 2);
    }
}

// A row of samples as colours: premultiplied when `premultiply`, else
// as the file gives them (straight alpha stays straight).
void ToColours(const Page& page, const uchar* s, QRgb* out, bool premultiply)
{
    const quint32 w = page.width;
    const bool inverted = page.photometric == Photometric::MinIsWhite;
    const auto sample16 = [&](size_t i) {
        const quint32 v = page.little ? qFromLittleEndian<quint16>(s + i * 2) : qFromBigEndian<quint16>(s + i * 2);
        return int((v + 128) / 257);
    };
    if (page.Grey() && page.bits == 8) {
        for (quint32 x = 0; x < w; ++x) {
            const int v = inverted ? 255 - s[x] : s[x];
            out[x] = qRgb(v, v, v);
        }
        return;
    }
    if (page.Grey()) {
        for (quint32 x = 0; x < w; ++x) {
            int v = page.bits == 1 ? ((s[x >> 3] >> (7 - (x & 7))) & 1) * 255 : page.bits == 8 ? s[x] : sample16(x);
            v = inverted ? 255 - v : v;
            out[x] = qRgb(v, v, v);
        }
        return;
    }
    if (page.photometric == Photometric::Palette) {
        for (quint32 x = 0; x < w; ++x) {
            const int i = page.bits == 8 ? s[x]
                : page.bits == 4         ? (s[x >> 1] >> (x & 1 ? 0 : 4)) & 15
                                         : (s[x >> 3] >> (7 - (x & 7))) & 1;
            out[x] = page.colours[size_t(i)];
        }
        return;
    }
    const quint32 n = page.samples;
    // The common forms on their own: no test a sample in the loop.
    if (page.bits == 8 && n == 3) {
        for (quint32 x = 0; x < w; ++x, s += 3)
            out[x] = qRgb(s[0], s[1], s[2]);
        return;
    }
    if (page.bits == 8 && page.alpha == Alpha::Associated) {
        for (quint32 x = 0; x < w; ++x, s += 4)
            out[x] = qRgba(s[0], s[1], s[2], s[3]);
        return;
    }
    for (quint32 x = 0; x < w; ++x) {
        int c[4];
        for (quint32 i = 0; i < n; ++i)
            c[i] = page.bits == 8 ? s[x * n + i] : sample16(size_t(x) * n + i);
        int a = n == 4 ? c[3] : 255;
        if (page.alpha == Alpha::Unassociated)
            for (int i = 0; i < 3; ++i)
                c[i] = (c[i] * a + 127) / 255;
        const QRgb v = qRgba(c[0], c[1], c[2], a);
        out[x] = premultiply && page.alpha == Alpha::Straight ? qPremultiply(v) : v;
    }
}

// The bits of a pixel in the picture Qt's reader makes of the page.
int QtDepth(const Page& page)
{
    if (page.Grey() && page.bits == 1)
        return 1;
    if (page.photometric == Photometric::MinIsBlack && page.bits == 16)
        return 16;
    if ((page.Grey() || page.photometric == Photometric::Palette) && page.bits == 8)
        return 8;
    if (page.photometric == Photometric::Rgb && page.bits == 16)
        return 64;
    return 32;
}

// The picture's form at its full size, wanted whole: one grey byte a pixel
// where Qt's picture is grey, else its own 32-bit form.
QImage::Format WholeForm(const Page& page)
{
    bool grey = page.Grey();
    if (page.photometric == Photometric::Palette && page.bits == 8) {
        grey = true;
        for (QRgb c : page.colours)
            grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
    }
    if (grey)
        return QImage::Format_Grayscale8;
    switch (page.alpha) {
    case Alpha::None: return QImage::Format_RGB32;
    case Alpha::Straight: return QImage::Format_ARGB32;
    default: return QImage::Format_ARGB32_Premultiplied;
    }
}

enum class Outcome { Read, Elsewhere, Cancelled };

// Every row of the page, in order, to `take`.
template <typename Take>
Outcome ReadRows(QFile& file, const Page& page, bool premultiply, Take take)
{
    const qint64 rowBytes = page.RowBytes();
    std::vector<uchar> samples(static_cast<size_t>(rowBytes + TiffStrips::kRowSlack));
    std::vector<QRgb> colours(page.width);
    TiffStrips::StripRows rows(file, page.coding);
    quint32 y = 0;
    for (size_t s = 0; s < page.offsets.size(); ++s) {
        if (!rows.Start(page.offsets[s], page.counts[s]))
            return Outcome::Elsewhere;
        const quint32 end = quint32(qMin<qint64>(page.height, qint64(y) + page.rowsPerStrip));
        for (; y < end; ++y) {
            if (PictureDecoder::Cancelled())
                return Outcome::Cancelled;
            if (!rows.Row(samples.data(), int(rowBytes)))
                return Outcome::Elsewhere;
            if (page.predictor)
                Undifference(page, samples.data());
            ToColours(page, samples.data(), colours.data(), premultiply);
            take(int(y), colours.data());
        }
    }
    return Outcome::Read;
}

} // namespace

std::optional<DecodedPicture> ReadTiffStrips(QFile& file, const Want& want)
{
    const auto rewind = qScopeGuard([&file] { file.seek(0); });
    Page page;
    if (!file.seek(0) || !ReadPage(file, page))
        return std::nullopt;
    // What the decoder process would refuse or leave to ImageMagick, and a
    // picture its bytes cannot carry, go there as before.
    if (!file.seek(0))
        return std::nullopt;
    const PictureWeight::Weight weight = PictureWeight::Weigh(file, PictureWeight::Kind::Tiff);
    if (weight.failure != PictureFailure::None || weight.magick)
        return std::nullopt;
    const bool whole = want.fitInto.isEmpty() && want.longSide <= 0;
    // A 16-bit picture wanted whole is shown at its own depth.
    if (whole && page.bits == 16)
        return std::nullopt;

    const QSize full(int(page.width), int(page.height));
    const int k = Fraction(full, want);
    const bool alpha = page.alpha != Alpha::None;
    QImage image;
    // Wanted whole within the memory: Qt's own picture of it. Otherwise the
    // reduced picture every reader makes, premultiplied where it has alpha.
    const bool qtForm = whole && k == 1;
    if (qtForm) {
        image = ReleasedPicture::Make(full, WholeForm(page));
    } else {
        image = MakeImage(full, k, alpha);
        if (alpha)
            image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (image.isNull())
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    const int resolution = Resolution(page, image.dotsPerMeterX());
    Shrinker shrinker(image, full.width(), k);
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const Outcome outcome = ReadRows(file, page, !qtForm, [&](int y, const QRgb* row) {
        if (grey) {
            uchar* line = image.scanLine(y);
            for (quint32 x = 0; x < page.width; ++x)
                line[x] = uchar(qRed(row[x]));
        } else {
            shrinker.Feed(y, reinterpret_cast<const uchar*>(row));
        }
    });
    if (outcome == Outcome::Cancelled)
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    if (outcome == Outcome::Elsewhere)
        return std::nullopt;
    shrinker.Flush();
    DecodedPicture out = Done(image, full, resolution);
    out.depth = QtDepth(page);
    return out;
}

} // namespace RowReader
