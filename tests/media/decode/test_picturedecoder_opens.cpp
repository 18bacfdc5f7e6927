// Opening pictures for the view: upright by EXIF orientation (also with
// stray bytes in the header), reduced in scale when only shown fitted, the
// resolution only from the file, the kinds Qt has no reader for through
// ImageMagick, large Photoshop and Targa pictures, and the memory kept for
// reuse given back.
#include "picturedecodertest.h"

#include "badpictures.h"
#include "media/decode/picturebuffers.h"
#include "media/decode/picturedecoder.h"
#include "media/view/viewfixtures.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>

using namespace ViewFixtures;
using namespace PictureDecoderFixtures;

namespace {

// `png` with the unit of its pHYs chunk set to `unit` (0: none, 1: metre),
// its check sum made again.
QByteArray WithPhysUnit(QByteArray png, char unit)
{
    const qsizetype type = png.indexOf("pHYs");
    if (type < 4)
        return {};
    png[type + 4 + 8] = unit;
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = type; i < type + 4 + 9; ++i) {
        crc ^= uchar(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k)
        png[type + 4 + 9 + k] = char(crc >> (24 - 8 * k));
    return png;
}

} // namespace

class TestPictureDecoderOpens : public PictureDecoderTest {
    Q_OBJECT

private Q_SLOTS:
    // Where the red half of a red-left, blue-right picture ends up.
    void exifOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("little");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        QTest::newRow("1 as stored") << 1 << false << QSize(64, 32) << QPoint(8, 16) << QPoint(56, 16);
        QTest::newRow("2 mirrored") << 2 << false << QSize(64, 32) << QPoint(56, 16) << QPoint(8, 16);
        QTest::newRow("3 half turn") << 3 << true << QSize(64, 32) << QPoint(56, 16) << QPoint(8, 16);
        QTest::newRow("6 quarter turn clockwise") << 6 << false << QSize(32, 64) << QPoint(16, 8) << QPoint(16, 56);
        QTest::newRow("6 in Intel order") << 6 << true << QSize(32, 64) << QPoint(16, 8) << QPoint(16, 56);
        QTest::newRow("8 quarter turn counter-clockwise") << 8 << false << QSize(32, 64) << QPoint(16, 56)
                                                          << QPoint(16, 8);
        QTest::newRow("out of range is ignored") << 9 << false << QSize(64, 32) << QPoint(8, 16) << QPoint(56, 16);
    }
    void exifOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(bool, little);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        const QString path = Put(QStringLiteral("o.jpg"), WithOrientation(Jpeg(HalfAndHalf(64, 32)), orientation, little));
        const DecodedPicture pic = PictureDecoder::Decode(path);
        QVERIFY(!pic.IsNull());
        QCOMPARE(pic.image.size(), size);
        QCOMPARE(pic.fullSize, size);
        QVERIFY(Reddish(pic.image.pixel(red)));
        QVERIFY(Bluish(pic.image.pixel(blue)));
    }

    void fittedPhotoDecodesReduced()
    {
        const QString path = Put(QStringLiteral("big.jpg"), WithOrientation(Jpeg(HalfAndHalf(800, 600)), 6));
        // Fitted into the declared view (441 x 459): the upright 600 x 800
        // shows at 55 %, 330 x 440; 5/8 of the stored 800 x 600 is enough.
        const DecodedPicture fitted = PictureDecoder::Decode(path, QSize(441, 459));
        QCOMPARE(fitted.fullSize, QSize(600, 800));
        QCOMPARE(fitted.image.size(), QSize(375, 500));
        QVERIFY(fitted.IsReduced());
        QVERIFY(Reddish(fitted.image.pixel(187, 60)));
        const DecodedPicture full = PictureDecoder::Decode(path);
        QCOMPARE(full.image.size(), QSize(600, 800));
        QVERIFY(!full.IsReduced());
        // A picture that fits is decoded whole even when asked to fit.
        const QString small = Put(QStringLiteral("small.jpg"), Jpeg(HalfAndHalf(200, 100)));
        QCOMPARE(PictureDecoder::Decode(small, QSize(441, 459)).image.size(), QSize(200, 100));
    }

    void otherFormatsAndResolution()
    {
        QImage img = HalfAndHalf(30, 20);
        img.setDotsPerMeterX(11811);  // 300 dpi
        img.setDotsPerMeterY(11811);
        const QString png = m_dir.filePath(QStringLiteral("p.png"));
        QVERIFY(img.save(png));
        const DecodedPicture pic = PictureDecoder::Decode(png);
        QCOMPARE(pic.image.size(), QSize(30, 20));
        QCOMPARE(pic.resolution, 300);
        QCOMPARE(pic.depth, 32);
        const DecodedPicture jpeg = PictureDecoder::Decode(Put(QStringLiteral("j.jpg"), Jpeg(img)));
        QCOMPARE(jpeg.resolution, 300);
        QCOMPARE(jpeg.depth, 32);
    }

    // A file that gives no resolution shows 72, not the reader's own
    // default; one that gives any, even that default, shows its own.
    void resolutionOnlyFromTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("resolution");
        const auto encoded = [](int dotsPerMetre, const char* format) {
            QImage img = HalfAndHalf(30, 20);
            img.setDotsPerMeterX(dotsPerMetre);
            img.setDotsPerMeterY(dotsPerMetre);
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, format);
            return out;
        };
        // Qt writes a pHYs chunk whatever the picture says: cut it out.
        QByteArray bare = encoded(3937, "PNG");
        const qsizetype phys = bare.indexOf("pHYs");
        QVERIFY(phys > 4);
        bare.remove(phys - 4, 4 + 4 + 9 + 4);
        QTest::newRow("PNG that gives none") << "bare.png" << bare << 72;
        // A pHYs chunk without a unit gives only the pixels' aspect.
        QTest::newRow("PNG whose pHYs has no unit") << "unitless.png" << WithPhysUnit(encoded(3937, "PNG"), 0) << 72;
        QTest::newRow("GIF") << "one.gif"
                             << QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                           35)
                             << 72;
        QTest::newRow("PNG of 100 dpi") << "hundred.png" << encoded(3937, "PNG") << 100;
        QTest::newRow("TIFF of 100 dpi") << "hundred.tif" << encoded(3937, "TIFF") << 100;
        QTest::newRow("PNG of 150 dpi") << "some.png" << encoded(5906, "PNG") << 150;
    }
    void resolutionOnlyFromTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, resolution);
        const DecodedPicture pic = PictureDecoder::Decode(Put(name, bytes));
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.resolution, resolution);
    }

    // Stray bytes between header segments are a warning about the header
    // only: the picture shows, upright by the orientation that follows them.
    void strayBytesInTheHeaderAreForgiven()
    {
        const QByteArray jpeg = WithOrientation(Jpeg(HalfAndHalf(64, 32)), 6);
        // Qt writes its APP0 right after SOI; the EXIF segment comes next.
        QVERIFY(jpeg.mid(2, 2) == QByteArray("\xFF\xE1"));
        const QByteArray stray = jpeg.left(2) + QByteArray("\x00\x11", 2) + jpeg.mid(2);
        const DecodedPicture pic = PictureDecoder::Decode(Put(QStringLiteral("stray.jpg"), stray));
        QVERIFY(!pic.IsNull());
        QCOMPARE(pic.image.size(), QSize(32, 64));
        QVERIFY(Reddish(pic.image.pixel(16, 8)));
        QVERIFY(Bluish(pic.image.pixel(16, 56)));
        // And after the JFIF segment, where editors leave them.
        const QByteArray plain = Jpeg(HalfAndHalf(64, 32));
        QVERIFY(plain.mid(2, 2) == QByteArray("\xFF\xE0"));
        const int app0 = 4 + (uchar(plain[4]) << 8 | uchar(plain[5]));
        const QByteArray afterApp0 = plain.left(app0) + QByteArray("\x00\x11", 2) + plain.mid(app0);
        const DecodedPicture second = PictureDecoder::Decode(Put(QStringLiteral("stray2.jpg"), afterApp0));
        QCOMPARE(second.image.size(), QSize(64, 32));
        QVERIFY(Reddish(second.image.pixel(8, 16)));
    }

    // The kinds Qt has no reader for here come through ImageMagick, upright
    // and whole, for the view and the thumbnails.
    void otherKindsThroughImageMagick_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("Photoshop") << "PSD" << "p.psd";
        QTest::newRow("PICT") << "PICT" << "p.pict";
        QTest::newRow("JPEG 2000") << "JP2" << "p.jp2";
        QTest::newRow("Targa without footer") << "TGA" << "p.tga";
    }
    void otherKindsThroughImageMagick()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QVERIFY(BadPictures::Convert(HalfAndHalf(120, 60), format, path));
        if (format == QLatin1String("TGA")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(!f.readAll().contains("TRUEVISION-XFILE"));
        }
        const DecodedPicture pic = PictureDecoder::Decode(path);
        QVERIFY(!pic.IsNull());
        QCOMPARE(pic.image.size(), QSize(120, 60));
        QCOMPARE(pic.fullSize, QSize(120, 60));
        QVERIFY(Reddish(pic.image.pixel(20, 30)));
        QVERIFY(Bluish(pic.image.pixel(100, 30)));
        // A thumbnail's decode gives what the thumbnail needs.
        const DecodedPicture small = PictureDecoder::DecodeSmall(path, 70);
        QCOMPARE(small.fullSize, QSize(120, 60));
        QVERIFY(small.image.width() >= 70 && small.image.width() <= 120);
        QVERIFY(Reddish(small.image.pixel(small.image.width() / 6, small.image.height() / 2)));
        // Damaged, it is refused as damaged, not as a kind that cannot show.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray cut = f.readAll().left(40);
        const DecodedPicture bad = PictureDecoder::Decode(Put(QStringLiteral("cut-") + name, cut));
        QVERIFY(bad.IsNull());
        QCOMPARE(bad.failure, PictureFailure::Damaged);
    }

    // Photoshop and Targa pictures open whole up to the picture memory, as a
    // JPEG does, however little memory ImageMagick is allowed; a larger one
    // opens at the largest whole fraction of its size that fits.
    void largePsdAndTgaOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("opened");  // the full decode's picture
        QTest::newRow("Photoshop, raw") << "r.psd" << Psd(300, 200, false) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Photoshop, PackBits") << "p.psd" << Psd(300, 200, true) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Photoshop, PackBits, 7000 x 6000")
            << "l.psd" << Psd(7000, 6000, true) << QSize(7000, 6000) << QSize(7000, 6000);
        QTest::newRow("Photoshop over the picture memory, 20000 x 15000")
            << "h.psd" << Psd(20000, 15000, true) << QSize(20000, 15000) << QSize(10000, 7500);
        QTest::newRow("Targa, raw") << "r.tga" << Tga(300, 200, false) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Targa, run-length") << "p.tga" << Tga(300, 200, true) << QSize(300, 200) << QSize(300, 200);
        QTest::newRow("Targa, run-length, 6000 x 6000")
            << "l.tga" << Tga(6000, 6000, true) << QSize(6000, 6000) << QSize(6000, 6000);
        QTest::newRow("Targa over the picture memory, 65000 x 5000")
            << "h.tga" << Tga(65000, 5000, true) << QSize(65000, 5000) << QSize(32500, 2500);
    }
    void largePsdAndTgaOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QSize, opened);
        const QString path = Put(name, bytes);
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        const auto looksRight = [&](const QImage& image) {
            const qreal sx = qreal(image.width()) / size.width(), sy = qreal(image.height()) / size.height();
            for (const QPointF at : {QPointF(0.25, 0.1), QPointF(0.25, 0.7), QPointF(0.75, 0.7), QPointF(0.9, 0.95)}) {
                const int x = int(at.x() * size.width()), y = int(at.y() * size.height());
                const QRgb want = ThreePartsAt(x, y, size.width(), size.height());
                const QRgb got = image.pixel(int(x * sx), int(y * sy));
                if (qAbs(qRed(got) - qRed(want)) > 2 || qAbs(qGreen(got) - qGreen(want)) > 2
                    || qAbs(qBlue(got) - qBlue(want)) > 2) {
                    qWarning() << "at" << at << "got" << Qt::hex << got << "wanted" << want;
                    return false;
                }
            }
            return true;
        };
        const DecodedPicture full = PictureDecoder::Decode(path);
        QCOMPARE(full.failure, PictureFailure::None);
        QCOMPARE(full.fullSize, size);
        QCOMPARE(full.image.size(), opened);
        QVERIFY(looksRight(full.image));
        if (name.endsWith(QLatin1String(".psd")))
            QCOMPARE(full.resolution, 300);
        const DecodedPicture fitted = PictureDecoder::Decode(path, QSize(1600, 1000));
        QCOMPARE(fitted.fullSize, size);
        QVERIFY(!fitted.IsNull());
        QVERIFY(fitted.image.width() <= opened.width());
        QVERIFY(looksRight(fitted.image));
        const DecodedPicture small = PictureDecoder::DecodeSmall(path, 70);
        QCOMPARE(small.fullSize, size);
        QVERIFY(!small.IsNull());
        QVERIFY(qMax(small.image.width(), small.image.height()) >= 70);
        QVERIFY(looksRight(small.image));
    }

    // Memory kept for reuse after a large picture is given back once a much
    // smaller picture takes its place.
    void largeBuffersGoBackAfterASmallPicture()
    {
        PictureBuffers::Trim();
        const QSize huge(12000, 6000);  // 288 MB
        {
            const QImage large = PictureBuffers::Make(huge, QImage::Format_RGB32);
            QVERIFY(!large.isNull());
        }
        QVERIFY(PictureBuffers::FreeBytes() >= 12000 * 6000 * 4);
        QImage shownLarge = PictureBuffers::Make(huge, QImage::Format_RGB32);
        const QImage small = PictureBuffers::Make(QSize(800, 600), QImage::Format_RGB32);
        QVERIFY(!small.isNull());
        shownLarge = QImage();  // the small picture replaced it in the view
        QVERIFY2(PictureBuffers::FreeBytes() < 16 << 20, qPrintable(QString::number(PictureBuffers::FreeBytes())));
        // A photo opened fitted, then at 100%, keeps its memory for the next.
        { const QImage photo = PictureBuffers::Make(QSize(6000, 4000), QImage::Format_RGB32); }
        const QImage fitted = PictureBuffers::Make(QSize(1500, 1000), QImage::Format_RGB32);
        QVERIFY(PictureBuffers::FreeBytes() >= 6000 * 4000 * 4);
    }
};

VARO_TEST_GUI_MAIN(TestPictureDecoderOpens)
#include "test_picturedecoder_opens.moc"
