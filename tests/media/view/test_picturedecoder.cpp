// Opening pictures for the view: upright by EXIF orientation, reduced in
// scale when only shown fitted, bad files refused without harm, and a newer
// request always winning over an older decode.
#include "media/view/picturedecoder.h"
#include "media/view/pictureloader.h"
#include "testutils/testmain.h"
#include "viewfixtures.h"

using namespace ViewFixtures;

// All the tests share one temporary directory, which is removed with everything in it when the
// test object goes.
class TestPictureDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Puts the bytes in a file under that directory and gives back its path, so each test reads a
    // real file from disk.
    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        Write(path, bytes);
        return path;
    }

private Q_SLOTS:
    // Where the red half of a red-left, blue-right picture ends up.
    void exifOrientation_data()
    {
        // Orientation is the EXIF tag value, little chooses Intel byte order for the tag, and size
        // is the picture expected once upright.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("little");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        // The stored 64 x 32 picture has red on the left and blue on the right, so x 8 and x 56 on
        // row 16 sit well inside each half.
        QTest::newRow("1 as stored") << 1 << false << QSize(64, 32) << QPoint(8, 16) << QPoint(56, 16);
        QTest::newRow("2 mirrored") << 2 << false << QSize(64, 32) << QPoint(56, 16) << QPoint(8, 16);
        QTest::newRow("3 half turn") << 3 << true << QSize(64, 32) << QPoint(56, 16) << QPoint(8, 16);
        // Turned clockwise, the left half goes to the top: 32 x 64 with red at y 8 and blue at y
        // 56.
        QTest::newRow("6 quarter turn clockwise") << 6 << false << QSize(32, 64) << QPoint(16, 8) << QPoint(16, 56);
        QTest::newRow("6 in Intel order") << 6 << true << QSize(32, 64) << QPoint(16, 8) << QPoint(16, 56);
        QTest::newRow("8 quarter turn counter-clockwise") << 8 << false << QSize(32, 64) << QPoint(16, 56)
                                                          << QPoint(16, 8);
        // Tag 9 is not a known orientation, so the picture comes out as stored, like row 1.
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
        // On a whole decode the full size is the upright size, the same as the image.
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
        // 5/8 of the stored 800 x 600 is 500 x 375; turned upright that is 375 x 500, still at
        // least the 330 x 440 that is shown.
        QCOMPARE(fitted.image.size(), QSize(375, 500));
        QVERIFY(fitted.IsReduced());
        // Near the top and across the middle column: after the clockwise turn, the red left half
        // lies on top.
        QVERIFY(Reddish(fitted.image.pixel(187, 60)));
        // With no view size the same file is decoded whole, 600 x 800.
        const DecodedPicture full = PictureDecoder::Decode(path);
        QCOMPARE(full.image.size(), QSize(600, 800));
        QVERIFY(!full.IsReduced());
        // A picture that fits is decoded whole even when asked to fit.
        const QString small = Put(QStringLiteral("small.jpg"), Jpeg(HalfAndHalf(200, 100)));
        // 200 x 100 already fits inside 441 x 459, so no reduction is made.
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
        // 11811 dots per metre times 0.0254 metres per inch is about 300 dpi; the JPEG below must
        // keep it too.
        QCOMPARE(pic.resolution, 300);
        QCOMPARE(pic.depth, 32);
        const DecodedPicture jpeg = PictureDecoder::Decode(Put(QStringLiteral("j.jpg"), Jpeg(img)));
        QCOMPARE(jpeg.resolution, 300);
        QCOMPARE(jpeg.depth, 32);
    }

    void badFilesGiveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero-byte JPEG") << "zero.jpg" << QByteArray();
        QTest::newRow("truncated JPEG") << "cut.jpg" << Jpeg(Noise(256, 256)).left(6000);
        QTest::newRow("text named .png") << "text.png" << QByteArray("just some words\n");
        // The header claims a size without the pixel data behind it.
        QTest::newRow("30000 x 30000 PNG header") << "huge.png" << PngHeaderOnly(30000, 30000);
        QTest::newRow("JPEG header only") << "head.jpg" << Jpeg(Noise(64, 64)).left(200);
    }
    void badFilesGiveNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = Put(name, bytes);
        // Refused both when decoded whole and when asked to fit, and a missing file is refused as
        // well.
        QVERIFY(PictureDecoder::Decode(path).IsNull());
        QVERIFY(PictureDecoder::Decode(path, QSize(441, 459)).IsNull());
        QVERIFY(PictureDecoder::Decode(m_dir.filePath(QStringLiteral("missing.jpg"))).IsNull());
    }

    void newerRequestWins()
    {
        const QString big = Put(QStringLiteral("slow.jpg"), Jpeg(Noise(2000, 1500)));
        const QString small = Put(QStringLiteral("quick.jpg"), Jpeg(HalfAndHalf(40, 20)));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        // The large noisy picture goes first, so it is still decoding when the small one is asked
        // for.
        loader.Request(big, QSize());
        const quint64 last = loader.Request(small, QSize());
        QTRY_COMPARE(ready.size(), 1);
        // Once all work is done, the short wait lets any late signal from the older decode arrive
        // and be counted.
        loader.WaitForDone();
        QTest::qWait(50);
        QCOMPARE(ready.size(), 1);
        // The signal carries the request's number, then the path, then the decoded picture.
        QCOMPARE(ready.first().at(0).value<quint64>(), last);
        QCOMPARE(ready.first().at(1).toString(), small);

        // Read ahead, then asked for: the same result, and cancelling drops it.
        loader.Prefetch(big, QSize(441, 459));
        // Asked with the same path and size as the read-ahead, and its result comes under this
        // request's number.
        const quint64 ahead = loader.Request(big, QSize(441, 459));
        QTRY_COMPARE(ready.size(), 2);
        QCOMPARE(ready.last().at(0).value<quint64>(), ahead);
        QCOMPARE(ready.last().at(2).value<DecodedPicture>().fullSize, QSize(2000, 1500));
        loader.Request(small, QSize());
        // Cancelling right after the request means no signal is sent for it.
        loader.Cancel();
        loader.WaitForDone();
        QTest::qWait(50);
        QCOMPARE(ready.size(), 2);
    }
};

VARO_TEST_GUI_MAIN(TestPictureDecoder)
#include "test_picturedecoder.moc"
