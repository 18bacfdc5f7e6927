// JPEGs of every coding a photo program writes open whole, however flat or
// cheaply coded: progressive at full colour resolution, arithmetic-coded,
// large blank canvases and pages, CMYK and YCCK. And a decode that costs
// time stops soon after nobody wants it, whatever kind of JPEG it is.
#include "badpictures.h"
#include "jpegfixtures.h"
#include "media/view/picturedecoder.h"
#include "testutils/testmain.h"
#include "viewfixtures.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

using JpegFixtures::Colour;
using JpegFixtures::Options;

Q_DECLARE_METATYPE(JpegFixtures::Options)
Q_DECLARE_METATYPE(PictureFailure)

namespace {

// The pictures the fixtures show, by name: the colour at (x, y) of a
// `w` by `h` picture.
QRgb ColourAt(const QString& picture, QRgb flat, int x, int y, int w, int h)
{
    // In "smooth" pictures, red rises with x and green with y. For example, pixel (600, 800) of a
    // 6000 by 4000 picture gives red 600*255/5999 = 25, green 800*255/3999 = 51 and blue 96. A
    // width or height of 1 would divide by zero here.
    if (picture == QLatin1String("smooth"))
        return qRgb(x * 255 / (w - 1), y * 255 / (h - 1), 96);
    if (picture == QLatin1String("gradient")) {
        // The "gradient" picture is a grey ramp from left to right: x = 1800 of 3000 gives
        // 1800*255/2999 = 153 in all three channels.
        const int v = x * 255 / (w - 1);
        return qRgb(v, v, v);
    }
    // Column w / 2 and everything to its right are already blue; only x below it is red.
    if (picture == QLatin1String("halves"))
        return x < w / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220);
    // "flat" and any other name give the one colour that was passed.
    return flat;
}

// Each channel is checked on its own against the tolerance, and alpha is ignored.
bool Near(QRgb got, QRgb want, int tolerance)
{
    return qAbs(qRed(got) - qRed(want)) <= tolerance && qAbs(qGreen(got) - qGreen(want)) <= tolerance
        && qAbs(qBlue(got) - qBlue(want)) <= tolerance;
}

} // namespace

class TestJpegDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Each picture is decoded full, fitted into a view and as a thumbnail,
    // and shows its colours where they belong.
    void validPicturesOpenWhole_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QRgb>("flat");
        // make sets lumaH and lumaV to the same factor. The rows named "full colour resolution"
        // pass 1; the others pass 2.
        const auto make = [](int w, int h, Colour colour, int luma, bool progressive, bool arithmetic,
                             int quality = 90) {
            Options o;
            o.width = w;
            o.height = h;
            o.colour = colour;
            o.lumaH = o.lumaV = luma;
            o.progressive = progressive;
            o.arithmetic = arithmetic;
            o.quality = quality;
            return o;
        };
        const QRgb white = qRgb(255, 255, 255);
        const QRgb orange = qRgb(230, 140, 40);
        QTest::newRow("progressive, full colour resolution, smooth, 144 MB of coefficients")
            << make(6000, 4000, Colour::Rgb, 1, true, false, 92) << "smooth" << white;
        QTest::newRow("blank progressive canvas of 48 MP")
            << make(8000, 6000, Colour::Rgb, 2, true, false) << "flat" << white;
        QTest::newRow("arithmetic, one colour, baseline")
            << make(3000, 2000, Colour::Rgb, 2, false, true) << "flat" << orange;
        QTest::newRow("arithmetic, one colour, progressive")
            << make(3000, 2000, Colour::Rgb, 2, true, true) << "flat" << orange;
        QTest::newRow("arithmetic, grey gradient, progressive")
            << make(3000, 2000, Colour::Grey, 1, true, true) << "gradient" << white;
        QTest::newRow("greyscale progressive blank page of 100 MP")
            << make(10000, 10000, Colour::Grey, 1, true, false) << "flat" << white;
        // The same Options value serves three rows, and each row keeps the value it had when it
        // was streamed. The changes below only affect later rows.
        Options cmyk = make(640, 480, Colour::Cmyk, 1, false, false);
        QTest::newRow("CMYK with Adobe's marker") << cmyk << "halves" << white;
        cmyk.progressive = true;
        QTest::newRow("CMYK with Adobe's marker, progressive") << cmyk << "halves" << white;
        Options ycck = make(640, 480, Colour::Ycck, 2, false, false);
        QTest::newRow("YCCK with Adobe's marker") << ycck << "halves" << white;
        // The progressive flag is set back and the Adobe marker dropped, so this row is baseline
        // CMYK with no marker.
        cmyk.progressive = false;
        cmyk.adobe = false;
        QTest::newRow("CMYK without Adobe's marker") << cmyk << "halves" << white;
    }
    void validPicturesOpenWhole()
    {
        QFETCH(Options, options);
        QFETCH(QString, picture);
        QFETCH(QRgb, flat);
        const int w = options.width, h = options.height;
        // Every row writes the same file name, and the scope guard removes it so the next row
        // starts without it.
        const QString path = m_dir.filePath(QStringLiteral("valid.jpg"));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        {
            // Flat pictures go through JpegFixtures::Flat; the others are painted pixel by pixel
            // from ColourAt, with the same w and h the check uses.
            const QByteArray bytes = JpegFixtures::Encode(
                options, picture == QLatin1String("flat")
                             ? JpegFixtures::Flat(options, flat)
                             : JpegFixtures::Painted(options, [&](int x, int y) {
                                   return ColourAt(picture, flat, x, y, w, h);
                               }));
            QVERIFY(!bytes.isEmpty());
            QVERIFY(ViewFixtures::Write(path, bytes));
        }
        const QSize size(w, h);
        // A picture fails if it is null or its fullSize differs from the file's size. Fitted and
        // thumbnail images may be smaller, but they must still report the full size.
        const auto check = [&](const char* how, const DecodedPicture& pic) {
            if (pic.IsNull() || pic.fullSize != size) {
                qWarning() << how << "failure" << int(pic.failure) << "size" << pic.fullSize;
                return false;
            }
            const QImage& img = pic.image;
            for (const QPointF at : {QPointF(0.1, 0.2), QPointF(0.3, 0.7), QPointF(0.6, 0.5), QPointF(0.85, 0.8)}) {
                // The same relative point is looked up in the painted picture and in the decoded
                // image. For example, (0.3, 0.7) is (1800, 2800) in 6000 by 4000 and (450, 700) in
                // a 1500 by 1000 image.
                const int x = int(at.x() * w), y = int(at.y() * h);
                QRgb want = ColourAt(picture, flat, x, y, w, h);
                // A grey JPEG keeps only the grey of the painted colour, so that is what is
                // expected.
                if (options.colour == Colour::Grey)
                    want = qRgb(qGray(want), qGray(want), qGray(want));
                const QRgb got = img.pixel(int(at.x() * img.width()), int(at.y() * img.height()));
                // A tolerance of 12 per channel covers JPEG loss and the scaling of fitted and
                // thumbnail images.
                if (!Near(got, want, 12)) {
                    qWarning() << how << "at" << at << "got" << Qt::hex << got << "wanted" << want;
                    return false;
                }
            }
            return true;
        };
        QVERIFY(check("full", PictureDecoder::Decode(path)));
        QVERIFY(check("fitted", PictureDecoder::Decode(path, QSize(1600, 1000))));
        const DecodedPicture thumb = PictureDecoder::DecodeSmall(path, 256);
        QVERIFY(check("thumbnail", thumb));
        // The thumbnail's longer side must be smaller than the picture's, unless the picture is
        // already at most 256 on its longer side.
        QVERIFY(qMax(thumb.image.width(), thumb.image.height()) < qMax(w, h) || qMax(w, h) <= 256);
    }

    // A decode that costs time, of each kind, stops within half a second of
    // CPU of its cancel, and says it was cancelled.
    void costlyDecodesStopWhenCancelled_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("CMYK photo, progressive") << "cmyk";
        QTest::newRow("arithmetic data claiming 20000 x 20000") << "arithmetic liar";
        QTest::newRow("progressive photo's first scan, then 1 GB of nothing") << "first scan";
        QTest::newRow("greyscale progressive blank page of 100 MP") << "page";
    }
    void costlyDecodesStopWhenCancelled()
    {
        QFETCH(QString, fixture);
        const QString path = m_dir.filePath(QStringLiteral("costly.jpg"));
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        // Each row of the 4000 by 3000 CMYK picture is filled with random words.
        if (fixture == QLatin1String("cmyk")) {
            Options o;
            o.width = 4000;
            o.height = 3000;
            o.colour = Colour::Cmyk;
            o.lumaH = o.lumaV = 1;
            o.progressive = true;
            o.quality = 95;
            auto* rng = QRandomGenerator::global();
            QVERIFY(ViewFixtures::Write(path, JpegFixtures::Encode(o, [&](int, uchar* row) {
                rng->fillRange(reinterpret_cast<quint32*>(row), o.width);
            })));
        } else if (fixture == QLatin1String("arithmetic liar")) {
            // A 64 by 64 noise JPEG is re-coded as arithmetic, then its header is made to claim
            // 20000 by 20000.
            const QByteArray small = ViewFixtures::Jpeg(ViewFixtures::Noise(64, 64));
            const QByteArray arithmetic = BadPictures::Jpegtran(small, {QStringLiteral("-arithmetic")});
            QVERIFY(!arithmetic.isEmpty());
            QVERIFY(ViewFixtures::Write(path, BadPictures::ClaimSize(arithmetic, 20000, 20000)));
        } else if (fixture == QLatin1String("first scan")) {
            const QByteArray photo = BadPictures::JpegBytes(BadPictures::NoisePicture(600, 400), true);
            // FF DA starts a scan in JPEG. The second one's offset marks where the first scan's
            // data ends.
            const qsizetype first = photo.indexOf(QByteArray("\xFF\xDA", 2));
            const qsizetype second = photo.indexOf(QByteArray("\xFF\xDA", 2), first + 2);
            QVERIFY(first > 0 && second > first);
            // The header and first scan are kept, and the file is then extended to 1 GiB (1 << 30
            // bytes) as a sparse file.
            QVERIFY(BadPictures::SparseFile(path, photo.left(second), qint64(1) << 30));
        } else {
            Options o;
            o.width = o.height = 10000;
            o.colour = Colour::Grey;
            o.lumaH = o.lumaV = 1;
            o.progressive = true;
            QVERIFY(ViewFixtures::Write(path, JpegFixtures::Encode(o, JpegFixtures::Flat(o, qRgb(250, 250, 250)))));
        }
        // stop is the cancel flag that the decoder sees through CancelScope on the decoding
        // thread. done tells this thread the decode has returned.
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        DecodedPicture pic;
        const double start = BadPictures::CpuSeconds();
        std::thread decode([&] {
            const PictureDecoder::CancelScope scope(&stop);
            // pic is written here and read only after join, so the two threads never touch it at
            // the same time.
            pic = PictureDecoder::Decode(path);
            done = true;
        });
        // Under way: a tenth of a second of CPU spent decoding.
        while (!done && BadPictures::CpuSeconds() - start < 0.1)
            QThread::msleep(2);
        // done is read before stop is set. A decode that ended by itself is then reported as such,
        // not taken for a cancelled one.
        const bool finishedFirst = done;
        const double told = BadPictures::CpuSeconds();
        stop = true;
        decode.join();
        // This is the CPU spent from the cancel until the thread has joined, and it must stay
        // under 0.5 s.
        const double after = BadPictures::CpuSeconds() - told;
        QVERIFY2(!finishedFirst, "the decode ended before it could be cancelled");
        // Stopping in time is not enough: the result must also report Cancelled, not some other
        // failure or a picture.
        QCOMPARE(pic.failure, PictureFailure::Cancelled);
        QVERIFY2(after < 0.5, qPrintable(QStringLiteral("%1 s of CPU after the cancel").arg(after)));
    }
};

VARO_TEST_GUI_MAIN(TestJpegDecoder)
#include "test_jpegdecoder.moc"
