// TIFF pictures shown smaller than they are, read by bands in the decoder
// process: in every common form each comes back as Qt's reader shows the
// same file, reduced by the mean of each block, with the size, depth and
// resolution Qt gives it; damaged ones fail, saying nothing to libtiff's
// handlers of the whole process; one larger than the picture memory opens
// at the largest fraction that fits.
#include "badpictures.h"
#include "tifffixtures.h"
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

using namespace TiffFixtures;

namespace {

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
