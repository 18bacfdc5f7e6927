// TIFF pictures shown smaller than they are, read by bands in the decoder
// process: in every common form each comes back as Qt's reader shows the
// same file, reduced by the mean of each block, with the size, depth and
// resolution Qt gives it; damaged ones fail, saying nothing to libtiff's
// handlers of the whole process; one larger than the picture memory opens
// at the largest fraction that fits.
#include "badpictures.h"
#include "media/decode/decoderchild.h"
#include "media/decode/picturedecoder.h"
#include "media/decode/pictureweight.h"
#include "media/decode/tiffrows.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <tiffio.h>
#include <vector>

namespace {

// What a file's first page must say for its row to test the form it names.
struct Form {
    int photometric = PHOTOMETRIC_RGB;
    int bits = 8;
    int samples = 3;
    int compression = -1;  // any
    bool tiled = false;
    int orientation = ORIENTATION_TOPLEFT;
    int planar = PLANARCONFIG_CONTIG;
};

} // namespace

Q_DECLARE_METATYPE(Form)

namespace {

// The page's form, as libtiff reads it.
Form FormOf(const QString& path)
{
    Form out;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return {};
    uint16_t photometric = 0, bits = 0, samples = 0, compression = 0, orientation = 0, planar = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    out = {photometric, bits, samples, compression, bool(TIFFIsTiled(tif)), orientation, planar};
    TIFFClose(tif);
    return out;
}

QString Differs(const Form& want, const Form& got)
{
    if (want.photometric == got.photometric && want.bits == got.bits && want.samples == got.samples
        && (want.compression < 0 || want.compression == got.compression) && want.tiled == got.tiled
        && want.orientation == got.orientation && want.planar == got.planar)
        return {};
    return QStringLiteral("the file is photometric %1, %2 bits, %3 samples, compression %4, tiled %5, orientation %6, "
                          "planes %7")
        .arg(got.photometric)
        .arg(got.bits)
        .arg(got.samples)
        .arg(got.compression)
        .arg(got.tiled)
        .arg(got.orientation)
        .arg(got.planar);
}

// Smooth colours that run a different way on each channel (a turn or a
// mirror shows), a checkerboard of single pixels (a reduction that thins
// shows black or white, not grey), and alpha that fades across.
QImage Source(QSize size, bool alpha)
{
    QImage out(size, QImage::Format_ARGB32);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool checker = x >= w / 2 && x < w / 2 + 64 && y >= h / 3 && y < h / 3 + 64;
            const int v = (x + y) % 2 ? 255 : 0;
            const int a = alpha ? 255 - x * 200 / (w - 1) : 255;
            line[x] = checker ? qRgba(v, v, v, a)
                              : qRgba(x * 255 / (w - 1), y * 255 / (h - 1), 255 - (x + y) * 127 / (w + h), a);
        }
    }
    return alpha ? out : out.convertToFormat(QImage::Format_RGB32);
}

// The mean of each k x k block of `full` (premultiplied), where `size` is
// `full` at 1/k; null when it is no whole fraction of it.
QImage BlockMeans(const QImage& full, QSize size)
{
    const int W = full.width(), H = full.height();
    int k = 1;
    while (k <= W && ((W + k - 1) / k != size.width() || (H + k - 1) / k != size.height()))
        ++k;
    if (k > W)
        return {};
    const QImage src = full.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            quint32 s[4] = {};
            quint32 n = 0;
            for (int j = y * k; j < qMin(H, (y + 1) * k); ++j)
                for (int i = x * k; i < qMin(W, (x + 1) * k); ++i, ++n) {
                    const QRgb c = src.pixel(i, j);
                    s[0] += qAlpha(c);
                    s[1] += qRed(c);
                    s[2] += qGreen(c);
                    s[3] += qBlue(c);
                }
            const auto mean = [n](quint32 v) { return int((v + n / 2) / n); };
            out.setPixel(x, y, qRgba(mean(s[1]), mean(s[2]), mean(s[3]), mean(s[0])));
        }
    return out;
}

// Where `got` differs from `want` by more than `tolerance` in a channel.
QString Mismatch(const QImage& got, const QImage& want, int tolerance)
{
    if (want.isNull())
        return QStringLiteral("%1 x %2 is no whole fraction of the picture").arg(got.width()).arg(got.height());
    const QImage g = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = g.pixel(x, y), b = want.pixel(x, y);
            const int diff = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                                  qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
            if (diff > tolerance)
                return QStringLiteral("at (%1, %2) of %3 x %4: #%5, Qt's #%6")
                    .arg(x)
                    .arg(y)
                    .arg(want.width())
                    .arg(want.height())
                    .arg(a, 8, 16, QLatin1Char('0'))
                    .arg(b, 8, 16, QLatin1Char('0'));
        }
    return {};
}

// A file's first page as Qt's reader shows it, with the resolution the
// program reports for it.
struct QtShows {
    QImage image;
    int resolution = 72;
};
QtShows ReadByQt(const QString& path)
{
    QImageReader reader(path, "tiff");
    reader.setAutoTransform(true);
    QtShows out;
    out.image = reader.read();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const int dpi = qRound(out.image.dotsPerMeterX() * 0.0254);
    if (dpi > 0 && PictureWeight::DeclaresResolution(file, PictureWeight::Kind::Tiff))
        out.resolution = dpi;
    return out;
}

// An RGB TIFF of `width` x `height` in LZW strips of `stripRows` rows, every
// strip the same coded bytes: four upright stripes of colour. Written as
// coded bytes, so a picture of hundreds of megapixels takes a moment and a
// few megabytes.
constexpr QRgb kStripes[4] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(128, 128, 128)};
bool StripedTiff(const QString& path, uint32_t width, uint32_t height, uint32_t stripRows)
{
    const auto fields = [&](TIFF* tif, uint32_t rows) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stripRows);
    };
    // One strip, coded by libtiff.
    const QByteArray onePath = QFile::encodeName(path + QStringLiteral(".strip"));
    std::vector<uchar> pixels(size_t(width) * 3 * stripRows);
    for (uint32_t y = 0; y < stripRows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const QRgb c = kStripes[x * 4 / width];
            uchar* p = pixels.data() + (size_t(y) * width + x) * 3;
            p[0] = uchar(qRed(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qBlue(c));
        }
    TIFF* one = TIFFOpen(onePath.constData(), "w");
    if (!one)
        return false;
    fields(one, stripRows);
    const bool written = TIFFWriteEncodedStrip(one, 0, pixels.data(), tmsize_t(pixels.size())) >= 0;
    TIFFClose(one);
    one = TIFFOpen(onePath.constData(), "r");
    if (!written || !one)
        return false;
    std::vector<uchar> coded(size_t(TIFFRawStripSize(one, 0)));
    const bool read = TIFFReadRawStrip(one, 0, coded.data(), tmsize_t(coded.size())) == tmsize_t(coded.size());
    TIFFClose(one);
    QFile::remove(QFile::decodeName(onePath));
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!read || !tif)
        return false;
    fields(tif, height);
    bool ok = true;
    for (uint32_t s = 0; ok && s < (height + stripRows - 1) / stripRows; ++s)
        ok = TIFFWriteRawStrip(tif, s, coded.data(), tmsize_t(coded.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// An uncompressed RGB TIFF of `width` x `height`, its directory before its
// pixels (grey ramps), all in one strip.
QByteArray Uncompressed(int width, int height)
{
    QByteArray b("II*\0", 4);
    const auto le16 = [&b](int v) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    };
    const auto le32 = [&](quint32 v) {
        le16(int(v & 0xFFFF));
        le16(int(v >> 16));
    };
    le32(8);
    const QList<std::pair<int, quint32>> tags = {{256, quint32(width)}, {257, quint32(height)}, {258, 8}, {259, 1},
                                                 {262, 2}, {273, 8 + 2 + 9 * 12 + 4}, {277, 3},
                                                 {278, quint32(height)}, {279, quint32(width * height * 3)}};
    le16(int(tags.size()));
    for (const auto& [tag, value] : tags) {
        le16(tag);
        le16(4);
        le32(1);
        le32(value);
    }
    le32(0);
    for (int i = 0; i < width * height * 3; ++i)
        b += char(i % 251);
    return b;
}

// Counts what reaches libtiff's handlers of the whole process.
int g_messages = 0;
void Count(const char*, const char*, va_list)
{
    ++g_messages;
}

} // namespace

class TestTiffRows : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    bool m_convert = false;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_convert = !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
        QVERIFY(StripedTiff(Path(QStringLiteral("striped.tif")), 300, 200, 16));
    }

    // Each form, made by ImageMagick from the same picture, decoded as a
    // thumbnail and fitted into a view through the decoder process.
    void formsShowAsQtsReaderShowsThem_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("tolerance");
        const auto args = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
        QTest::newRow("RGB 8, LZW, 300 dpi") << args("-depth 8 -compress LZW -units PixelsPerInch -density 300")
                                             << false << Form{PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW} << 1;
        QTest::newRow("RGB 16, deflate") << args("-depth 16 -compress Zip") << false
                                         << Form{PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE} << 2;
        QTest::newRow("RGBA 8, deflate") << args("-depth 8 -compress Zip") << true
                                         << Form{PHOTOMETRIC_RGB, 8, 4, COMPRESSION_ADOBE_DEFLATE} << 1;
        QTest::newRow("grey 8, PackBits, 40 per cm")
            << args("-colorspace Gray -depth 8 -compress RLE -units PixelsPerCentimeter -density 40") << false
            << Form{PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_PACKBITS} << 1;
        QTest::newRow("grey 16") << args("-colorspace Gray -depth 16") << false << Form{PHOTOMETRIC_MINISBLACK, 16, 1}
                                 << 2;
        QTest::newRow("palette") << args("-depth 8 -type Palette") << false << Form{PHOTOMETRIC_PALETTE, 8, 1} << 2;
        QTest::newRow("CMYK") << args("-depth 8 -colorspace CMYK") << false << Form{PHOTOMETRIC_SEPARATED, 8, 4} << 1;
        QTest::newRow("tiled") << args("-depth 8 -define tiff:tile-geometry=64x64") << false
                               << Form{PHOTOMETRIC_RGB, 8, 3, -1, true} << 1;
        QTest::newRow("planes apart") << args("-depth 8 -interlace plane") << false
                                      << Form{PHOTOMETRIC_RGB, 8, 3, -1, false, ORIENTATION_TOPLEFT, PLANARCONFIG_SEPARATE}
                                      << 1;
        QTest::newRow("orientation 6") << args("-depth 8 -orient RightTop") << false
                                       << Form{PHOTOMETRIC_RGB, 8, 3, -1, false, ORIENTATION_RIGHTTOP} << 1;
        QTest::newRow("orientation 3") << args("-depth 8 -orient BottomRight") << false
                                       << Form{PHOTOMETRIC_RGB, 8, 3, -1, false, ORIENTATION_BOTRIGHT} << 1;
        QTest::newRow("orientation 5") << args("-depth 8 -orient LeftTop") << false
                                       << Form{PHOTOMETRIC_RGB, 8, 3, -1, false, ORIENTATION_LEFTTOP} << 1;
        QTest::newRow("orientation 8") << args("-depth 8 -orient LeftBottom") << false
                                       << Form{PHOTOMETRIC_RGB, 8, 3, -1, false, ORIENTATION_LEFTBOT} << 1;
        QTest::newRow("min-is-white, 1 bit") << args("-monochrome -depth 1 -define quantum:polarity=min-is-white") << false
                                             << Form{PHOTOMETRIC_MINISWHITE, 1, 1} << 1;
    }
    void formsShowAsQtsReaderShowsThem()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, alpha);
        QFETCH(Form, form);
        QFETCH(int, tolerance);
        if (!m_convert)
            QSKIP("ImageMagick's convert is not installed (scripts/deps.sh installs it)");
        QString name = QString::fromLatin1(QTest::currentDataTag());
        for (QChar& c : name)
            c = c.isLetterOrNumber() ? c : QLatin1Char('_');
        const QString path = Path(name + QStringLiteral(".tif"));
        QVERIFY(BadPictures::Convert(Source(QSize(403, 297), alpha), QStringLiteral("TIFF"), path, args));
        const QString wrong = Differs(form, FormOf(path));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QtShows qt = ReadByQt(path);
        QVERIFY(!qt.image.isNull());
        struct Way {
            const char* name;
            DecodedPicture picture;
        };
        const Way ways[] = {{"thumbnail", PictureDecoder::DecodeSmall(path, 100)},
                            {"fitted", PictureDecoder::Decode(path, QSize(200, 150))}};
        for (const Way& way : ways) {
            const DecodedPicture& pic = way.picture;
            const QByteArray where = QByteArray(way.name) + ": ";
            QVERIFY2(pic.failure == PictureFailure::None, (where + QByteArray::number(int(pic.failure))).constData());
            QVERIFY2(pic.IsReduced(), where.constData());
            QCOMPARE(pic.fullSize, qt.image.size());
            QCOMPARE(pic.depth, qt.image.depth());
            QCOMPARE(pic.resolution, qt.resolution);
            const QString mismatch = Mismatch(pic.image, BlockMeans(qt.image, pic.image.size()), tolerance);
            QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch.toUtf8()));
        }
    }

    // Files whose data cannot give their picture are damaged, as a
    // thumbnail and fitted, and libtiff's handlers of the whole process
    // (ImageMagick's, in a decoder) hear nothing of them.
    void damagedFilesFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray lzw = TestUtils::ReadAll(Path(QStringLiteral("striped.tif")));
        // The directory comes after the strips: their bytes are spoilt in
        // place, or the file cut short before the directory ends.
        QByteArray spoilt = lzw;
        const qint64 directory = qFromLittleEndian<quint32>(lzw.constData() + 4);
        for (qint64 i = 8; i < directory; ++i)
            spoilt[i] = char(0xFF - (i * 7 & 0x3F));
        QTest::newRow("LZW strips of nonsense") << spoilt;
        QTest::newRow("cut inside its directory") << lzw.left(int(directory) + 10);
        QTest::newRow("header alone") << lzw.left(8);
        const QByteArray raw = Uncompressed(64, 48);
        QTest::newRow("cut inside its pixels") << raw.left(raw.size() - 64 * 3 * 20);
    }
    void damagedFilesFail()
    {
        QFETCH(QByteArray, bytes);
        const QString path = Path(QStringLiteral("damaged.tif"));
        QVERIFY(TestUtils::WriteAll(path, bytes));
        QCOMPARE(PictureDecoder::DecodeSmall(path, 100).failure, PictureFailure::Damaged);
        QCOMPARE(PictureDecoder::Decode(path, QSize(200, 150)).failure, PictureFailure::Damaged);
        g_messages = 0;
        const TIFFErrorHandler error = TIFFSetErrorHandler(Count);
        const TIFFErrorHandler warning = TIFFSetWarningHandler(Count);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<DecodedPicture> read = RowReader::ReadTiff(file, {QSize(), 100});
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
        if (read)
            QCOMPARE(read->failure, PictureFailure::Damaged);
        QCOMPARE(g_messages, 0);
    }

    // A read no longer wanted stops, as every decode does.
    void cancelledReadStops()
    {
        QFile file(Path(QStringLiteral("striped.tif")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::atomic<bool> stop{true};
        const PictureDecoder::CancelScope scope(&stop);
        const std::optional<DecodedPicture> read = RowReader::ReadTiff(file, {QSize(), 100});
        QVERIFY(read.has_value());
        QCOMPARE(read->failure, PictureFailure::Cancelled);
    }

    // A TIFF over the picture memory at four bytes a pixel opens at the
    // largest fraction that fits, whole, fitted or as a thumbnail.
    void overMemoryOpensAtAFraction_data()
    {
        QTest::addColumn<QSize>("fitInto");
        QTest::addColumn<int>("longSide");
        QTest::addColumn<QSize>("size");
        QTest::newRow("whole") << QSize() << 0 << QSize(8500, 8000);
        QTest::newRow("fitted") << QSize(1600, 1200) << 0 << QSize(1215, 1143);
        QTest::newRow("thumbnail") << QSize() << 160 << QSize(162, 153);
    }
    void overMemoryOpensAtAFraction()
    {
        QFETCH(QSize, fitInto);
        QFETCH(int, longSide);
        QFETCH(QSize, size);
        const QSize full(17000, 16000);
        const QString path = Path(QStringLiteral("large.tif"));
        if (!QFile::exists(path))
            QVERIFY(StripedTiff(path, uint32_t(full.width()), uint32_t(full.height()), 64));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const PictureWeight::Weight weight = PictureWeight::Weigh(file, PictureWeight::Kind::Tiff);
        QCOMPARE(weight.failure, PictureFailure::None);
        QCOMPARE(weight.canvas, full);
        // The decoder's own decode: the program's check of its answer is
        // beside the point here.
        const DecodedPicture pic = DecoderChild::DecodeAs(file, "tiff", fitInto, longSide);
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.fullSize, full);
        QCOMPARE(pic.image.size(), size);
        for (int stripe = 0; stripe < 4; ++stripe) {
            const QRgb got = pic.image.pixel((2 * stripe + 1) * size.width() / 8, size.height() / 2);
            QCOMPARE(qRgb(qRed(got), qGreen(got), qBlue(got)), kStripes[stripe]);
        }
    }

    // The same through the decoder process, as the view and the thumbnails
    // open it.
    void overMemoryOpensThroughTheDecoder()
    {
        const QString path = Path(QStringLiteral("large.tif"));
        if (!QFile::exists(path))
            QVERIFY(StripedTiff(path, 17000, 16000, 64));
        const DecodedPicture whole = PictureDecoder::Decode(path);
        QCOMPARE(whole.failure, PictureFailure::None);
        QCOMPARE(whole.fullSize, QSize(17000, 16000));
        QCOMPARE(whole.image.size(), QSize(8500, 8000));
        const DecodedPicture thumb = PictureDecoder::DecodeSmall(path, 160);
        QCOMPARE(thumb.failure, PictureFailure::None);
        QCOMPARE(thumb.image.size(), QSize(162, 153));
    }
};

VARO_TEST_GUI_MAIN(TestTiffRows)
#include "test_tiffrows.moc"
