// Pictures that Qt's readers and ImageMagick decode: only as the picture
// kind their content is, weighed by the canvas they declare before anything
// is decoded, and decoded in the decoder process, which a cancel or a quit
// kills at once and whose crash, limit or time-out is a damaged file.
#include "badpictures.h"
#include "craftedheaders.h"
#include "decoderkindsfixture.h"
#include "browser/thumbs/decodebudget.h"
#include "effects/editor/picturework.h"
#include "media/decode/decoderhost.h"
#include "media/decode/picturedecoder.h"
#include "media/view/pictureloader.h"
#include "media/decode/pictureweight.h"
#include "platform/quit.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"
#include "media/view/viewfixtures.h"

#include <QElapsedTimer>
#include <QImageWriter>
#include <QScopeGuard>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <thread>
#include <sys/resource.h>

using namespace ViewFixtures;
using namespace CraftedHeaders;

namespace {

double ChildCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
    return (fields.value(12).toDouble() + fields.value(13).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The processor time of this program's children that were waited for.
double ReapedChildrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool Alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

Q_DECLARE_METATYPE(PictureFailure)

class TestDecoderProcess : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        WriteAll(path, bytes);
        return path;
    }

    // A PNG of noise that takes the decoder process a good part of a second:
    // 16 bits a sample, which the decoder keeps when it is shown whole.
    QString SlowPng()
    {
        const QString path = m_dir.filePath(QStringLiteral("slow.png"));
        if (!QFile::exists(path)) {
            QImageWriter writer(path, "png");
            writer.setCompression(1);
            writer.write(BadPictures::NoisePicture(8000, 6000).convertToFormat(QImage::Format_Grayscale16));
        }
        return path;
    }

    // Runs a decode of `path` on a thread of its own, under `stop`; the
    // decoder process it uses once it is busy.
    struct Running {
        std::thread thread;
        DecodedPicture result;
        qint64 pid = -1;
    };
    void StartSlow(Running& run, const std::atomic<bool>* stop)
    {
        QHash<qint64, double> before;
        for (const qint64 pid : DecoderHost::Processes())
            before[pid] = ChildCpuSeconds(pid);
        run.thread = std::thread([&run, stop, path = SlowPng()] {
            const PictureDecoder::CancelScope scope(stop);
            run.result = PictureDecoder::Decode(path);
        });
        // Busy once its CPU clock runs.
        QElapsedTimer t;
        t.start();
        while (run.pid < 0 && t.elapsed() < 10000) {
            QThread::msleep(5);
            for (const qint64 pid : DecoderHost::Processes())
                if (ChildCpuSeconds(pid) - before.value(pid) > 0.05)
                    run.pid = pid;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A run of one test of its own has no need of it.
        if (!TestUtils::InARunOfItsOwn())
            SlowPng();
    }

    // SVG content is never handed to a reader, whatever its name: a picture
    // that refers to itself (or two that refer to each other) used to take
    // the program down with endless recursion in the SVG reader, and one that
    // refers to a FIFO used to block its decoding threads for good.
    void svgUnderPictureNamesDoesNotOpen()
    {
        const QString self = Put(QStringLiteral("holiday.jpg"), SvgReferring(QStringLiteral("holiday.jpg")));
        const QString a = Put(QStringLiteral("a.png"), SvgReferring(QStringLiteral("b.png")));
        const QString b = Put(QStringLiteral("b.png"), SvgReferring(QStringLiteral("a.png")));
        const QString pipe = m_dir.filePath(QStringLiteral("pipe.gif"));
        QVERIFY(BadPictures::MakeFifo(pipe));
        const auto release = qScopeGuard([&] { BadPictures::ReleaseFifo(pipe); });
        const QString fifo = Put(QStringLiteral("fifo.tif"), SvgReferring(QStringLiteral("pipe.gif")));
        const QString photo = Put(QStringLiteral("photo.jpg"), Jpeg(HalfAndHalf(40, 20)));
        for (const QString& path : {self, a, b, fifo}) {
            QCOMPARE(PictureDecoder::Decode(path).failure, PictureFailure::Damaged);
            QCOMPARE(PictureDecoder::Decode(path, QSize(800, 600)).failure, PictureFailure::Damaged);
            QCOMPARE(PictureDecoder::DecodeSmall(path, 70).failure, PictureFailure::Damaged);
            // The thumbnails' budget reads its first bytes, and no reader
            // sees it.
            QCOMPARE(DecodeBudget::Estimate(path, QStringLiteral("image")), DecodeBudget::Shared().Limit());
        }
        // The view's decode threads are free for the next photo.
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        loader.Prefetch(fifo, QSize());
        loader.Request(self, QSize());
        QTRY_COMPARE(ready.size(), 1);
        loader.Request(photo, QSize());
        QTRY_COMPARE(ready.size(), 2);
        QCOMPARE(ready.last().at(2).value<DecodedPicture>().fullSize, QSize(40, 20));
    }

    // Files made to cost a reader gigabytes: each is refused by its header,
    // or decoded within the memory rule with the program's own memory
    // holding only what comes back.
    void tinyBombs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded");  // invalid: refused
        const QSize refused;
        QTest::newRow("WebP of 16383 x 16383 named .png") << "w.png" << WebpHeader(16383, 16383) << refused;
        QTest::newRow("GIF frame of 16000 x 16000 holding one pixel") << "g.gif" << GifOfOnePixel(16000, 16000) << refused;
        QTest::newRow("TIFF of 1000 strips at one offset") << "t.tif" << TiffOfSharedStrips(16000, 1000) << refused;
        QTest::newRow("SVG holding a JPEG liar")
            << "s.jpg"
            << Svg(QStringLiteral("<image width=\"100\" height=\"100\" xlink:href=\"data:image/jpeg;base64,%1\"/>")
                       .arg(QString::fromLatin1(BadPictures::HeaderLiar(16000, 16000, false, true).toBase64())))
            << refused;
        QTest::newRow("RLE bitmap of 16000 x 16000 holding its end code")
            << "r.bmp" << BmpHeader(16000, 16000, 1, 1024) + QByteArray(1024 - 54 - 2, 0) + QByteArray("\x00\x01", 2)
            << refused;
        QTest::newRow("bitmap header claiming 15000 x 15000")
            << "h.bmp" << BmpHeader(15000, 15000, 0, 154) + QByteArray(100, char(0x40)) << refused;
        QImage mono(16000, 16000, QImage::Format_Mono);
        mono.fill(1);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(mono.save(&buffer, "PNG"));
        QVERIFY2(png.size() < 64 * 1024, qPrintable(QString::number(png.size())));
        QTest::newRow("1-bit PNG of 16000 x 16000") << "m.png" << png << QSize(16000, 16000);
    }
    void tinyBombs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        const QString path = Put(name, bytes);
        const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
        const QList<std::function<DecodedPicture()>> decodes = {
            [&] { return PictureDecoder::Decode(path); },
            [&] { return PictureDecoder::Decode(path, QSize(1600, 1000)); },
            [&] { return PictureDecoder::DecodeSmall(path, 70); },
        };
        double thumbnailPeak = 0;
        for (const auto& decode : decodes) {
            BadPictures::ResetPeak();
            const double before = BadPictures::RssMb();
            const DecodedPicture pic = decode();
            const double peak = BadPictures::PeakMb() - before;
            thumbnailPeak = peak;  // the last decode is the thumbnail's
            QVERIFY2(peak < 300, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
            if (decoded.isValid()) {
                QCOMPARE(pic.failure, PictureFailure::None);
                QCOMPARE(pic.fullSize, decoded);
            } else {
                QVERIFY(pic.IsNull());
                QVERIFY2(pic.failure == PictureFailure::Damaged || pic.failure == PictureFailure::TooLarge,
                         qPrintable(QString::number(int(pic.failure))));
            }
        }
        // The budget charges what the thumbnail's decode holds: a PNG read by
        // rows in this process its small picture and rows.
        const qint64 cost = DecodeBudget::Estimate(path, QStringLiteral("image"));
        if (decoded.isValid())
            QVERIFY2(cost >= thumbnailPeak * (1 << 20), qPrintable(QString::number(cost)));
    }

    // Valid pictures at the edge of each weighing open whole: flat pictures
    // that compress to almost nothing, rows without their last padding,
    // metadata before the picture, and the budget charges the canvas a GIF
    // paints on, not its first frame.
    void validPicturesAtTheBounds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QImage flat(3000, 3000, QImage::Format_RGB32);
        flat.fill(qRgb(30, 60, 90));
        QTest::newRow("flat PNG of 9 MP") << "f.png" << DecoderKinds::Encoded(flat, "png", 9) << QSize(3000, 3000);
        QTest::newRow("16-bit PNG") << "d.png" << DecoderKinds::Encoded(HalfAndHalf(64, 32).convertToFormat(QImage::Format_RGBA64), "png")
                                    << QSize(64, 32);
        QTest::newRow("flat TIFF, LZW") << "f.tif" << DecoderKinds::Encoded(flat, "tiff", 1) << QSize(3000, 3000);
        QTest::newRow("TIFF, uncompressed") << "u.tif" << DecoderKinds::Encoded(HalfAndHalf(64, 32), "tiff", 0) << QSize(64, 32);
        QByteArray bmp = DecoderKinds::Encoded(HalfAndHalf(63, 32).convertToFormat(QImage::Format_RGB888), "bmp");
        QTest::newRow("bitmap") << "b.bmp" << bmp << QSize(63, 32);
        bmp.chop(1);  // the last row's padding
        QTest::newRow("bitmap without its last padding") << "p.bmp" << bmp << QSize(63, 32);
        QTest::newRow("GIF of one pixel on a 300 x 200 screen") << "o.gif" << GifOfOnePixel(300, 1) << QSize(300, 200);
    }
    void validPicturesAtTheBounds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        if (name == QLatin1String("o.gif")) {
            // A screen of 300 x 200 for a frame of one pixel.
            qToLittleEndian<quint16>(200, bytes.data() + 8);
        }
        const QString path = Put(name, bytes);
        const DecodedPicture full = PictureDecoder::Decode(path);
        QCOMPARE(full.failure, PictureFailure::None);
        QCOMPARE(full.image.size(), size);
        QCOMPARE(full.fullSize, size);
        const DecodedPicture small = PictureDecoder::DecodeSmall(path, 70);
        QCOMPARE(small.fullSize, size);
        QVERIFY(qMax(small.image.width(), small.image.height()) >= qMin(70, qMax(size.width(), size.height())));
        if (name.startsWith(QLatin1String("f."))) {
            QCOMPARE(QColor(small.image.pixel(10, 10)), QColor(30, 60, 90));
            // Fitted, only what is shown comes back.
            const DecodedPicture fitted = PictureDecoder::Decode(path, QSize(800, 600));
            QVERIFY(fitted.IsReduced());
            QVERIFY(fitted.image.width() >= 600 && fitted.image.width() < 3000);
        } else if (!name.endsWith(QLatin1String(".gif"))) {
            QVERIFY(Reddish(full.image.pixel(5, size.height() / 2)));
            QVERIFY(Bluish(full.image.pixel(size.width() - 5, size.height() / 2)));
        }
        // A PNG or TIFF thumbnail is read by rows and charged so
        // (test_decodebudget); the others their whole canvas.
        if (!name.endsWith(QLatin1String(".png")) && !name.endsWith(QLatin1String(".tif")))
            QVERIFY(DecodeBudget::Estimate(path, QStringLiteral("image")) >= qint64(size.width()) * size.height() * 4);
    }

    // A JPEG 2000 file whose code stream comes after a colour profile or a
    // metadata box opens, and gets its thumbnail.
    void jpeg2000WithBoxesBeforeItsCodeStream_data()
    {
        QTest::addColumn<int>("icc");
        QTest::addColumn<int>("xmp");
        QTest::newRow("ICC profile of 2.5 KB in its colour box") << 2560 << 0;
        QTest::newRow("XMP box of 2 KB before the code stream") << 0 << 2048;
    }
    void jpeg2000WithBoxesBeforeItsCodeStream()
    {
        QFETCH(int, icc);
        QFETCH(int, xmp);
        const QString plain = m_dir.filePath(QStringLiteral("plain.jp2"));
        QVERIFY(BadPictures::Convert(HalfAndHalf(16, 16), QStringLiteral("JP2"), plain));
        QFile f(plain);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray jp2 = f.readAll();
        if (icc > 0)
            jp2 = WithIccProfile(jp2, icc);
        if (xmp > 0) {
            const QByteArray uuid = QByteArray::fromHex("be7acfcb97a942e89c71999491e3afac");
            jp2 = WithBoxBeforeCodeStream(jp2, Box("uuid", uuid + QByteArray(xmp, ' ')));
        }
        QVERIFY(jp2.indexOf("jp2c") > 1024);
        const QString path = Put(QStringLiteral("boxes.jp2"), jp2);
        const DecodedPicture pic = PictureDecoder::Decode(path);
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.image.size(), QSize(16, 16));
        QVERIFY(Reddish(pic.image.pixel(3, 8)));
        QCOMPARE(PictureDecoder::DecodeSmall(path, 70).fullSize, QSize(16, 16));
    }

    // A decode nobody wants any more kills its decoder process at once, as
    // does a quit; the next decode gets a fresh one.
    // A GIF of millions of one-byte extension blocks is weighed in pieces
    // and hears a cancel, as a decode does.
    void gifExtensionsAreWeighedInPieces()
    {
        QByteArray gif("GIF89a", 6);
        gif += Bytes({0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00});
        gif += Bytes({0x21, 0xFE});
        for (int i = 0; i < 2'000'000; ++i)
            gif += Bytes({0x01, 0x41});
        gif += Bytes({0x00, 0x2C, 0, 0, 0, 0, 0x10, 0x00, 0x10, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
        QBuffer buffer(&gif);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const PictureWeight::Weight whole = PictureWeight::Weigh(buffer, PictureWeight::Kind::Gif);
        QCOMPARE(whole.failure, PictureFailure::None);
        QCOMPARE(whole.canvas, QSize(16, 16));
        std::atomic<bool> stop{true};
        const PictureDecoder::CancelScope scope(&stop);
        QCOMPARE(PictureWeight::Weigh(buffer, PictureWeight::Kind::Gif).failure, PictureFailure::Cancelled);
    }

    void cancelKillsTheDecoderProcess_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("cancelled") << false;
        QTest::newRow("the program quits") << true;
    }
    void cancelKillsTheDecoderProcess()
    {
        QFETCH(bool, quit);
        std::atomic<bool> stop{false};
        Running run;
        StartSlow(run, &stop);
        QVERIFY(run.pid > 0);
        const double reapedBefore = ReapedChildrenCpuSeconds();
        const double ranBefore = ChildCpuSeconds(run.pid);
        if (quit)
            Platform::RequestQuit(0);
        else
            stop = true;
        run.thread.join();
        Platform::ResetQuitRequest();
        QCOMPARE(run.result.failure, PictureFailure::Cancelled);
        QVERIFY(!Alive(run.pid));
        // Counted in processor time, which a busy machine does not stretch:
        // a decoder left to its work would spend it at full speed.
        const double ranAfter = ReapedChildrenCpuSeconds() - reapedBefore - ranBefore;
        qInfo("decoder ran %.3f s after the cancel (%.3f s before)", ranAfter, ranBefore);
        QVERIFY2(ranAfter < 0.25, qPrintable(QStringLiteral("the decoder ran %1 s after the cancel").arg(ranAfter)));
        QVERIFY(!DecoderHost::Processes().contains(run.pid));
        QCOMPARE(PictureDecoder::Decode(SlowPng()).fullSize, QSize(8000, 6000));
    }

    // A decoder process that crashes, runs past its time or out of its
    // address space gives a damaged file, and the next picture decodes.
    void failingDecoderGivesDamaged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("crashes") << "crash";
        QTest::newRow("runs past its time") << "time";
        QTest::newRow("runs out of its address space") << "space";
    }
    void failingDecoderGivesDamaged()
    {
        QFETCH(QString, how);
        const DecoderHost::Limits normal = DecoderHost::CurrentLimits();
        const auto restore = qScopeGuard([&] { DecoderHost::SetLimits(normal); });
        DecodedPicture result;
        if (how == QLatin1String("crash")) {
            Running run;
            StartSlow(run, nullptr);
            QVERIFY(run.pid > 0);
            ::kill(pid_t(run.pid), SIGSEGV);
            run.thread.join();
            result = run.result;
        } else if (how == QLatin1String("time")) {
            DecoderHost::Limits quick = normal;
            quick.waitMs = 50;
            DecoderHost::SetLimits(quick);
            result = PictureDecoder::Decode(SlowPng());
        } else {
            // The space a decoder takes before it decodes anything, and
            // little more: the slow picture's pixels do not fit. The small
            // picture is of a kind the decoders read.
            const QString small = Put(QStringLiteral("small.bmp"), QByteArray());
            QVERIFY(HalfAndHalf(8, 8).save(small));
            QVERIFY(!PictureDecoder::Decode(small).IsNull());
            double vm = 0;
            for (const qint64 pid : DecoderHost::Processes()) {
                QFile status(QStringLiteral("/proc/%1/status").arg(pid));
                QVERIFY(status.open(QIODevice::ReadOnly));
                for (const QByteArray& line : status.readAll().split('\n'))
                    if (line.startsWith("VmSize:"))
                        vm = qMax(vm, line.mid(7).trimmed().split(' ').first().toDouble() * 1024);
            }
            QVERIFY(vm > 0);
            DecoderHost::Limits tight = normal;
            tight.addressSpace = qint64(vm) + (qint64(48) << 20);
            DecoderHost::SetLimits(tight);
            QVERIFY(!PictureDecoder::Decode(small).IsNull());
            result = PictureDecoder::Decode(SlowPng());
        }
        QVERIFY(result.IsNull());
        QCOMPARE(result.failure, PictureFailure::Damaged);
        DecoderHost::SetLimits(normal);
        const DecodedPicture next = PictureDecoder::Decode(SlowPng(), QSize(600, 400));
        QCOMPARE(next.failure, PictureFailure::None);
        QCOMPARE(next.fullSize, QSize(8000, 6000));
    }

    // A decoder killed between decodes (by a user, by the out-of-memory
    // killer) is replaced: the next picture is shown, however soon after
    // the kill it is asked for.
    void aDecoderKilledBetweenDecodesIsReplaced()
    {
        // A kind the decoders read.
        const QString png = Put(QStringLiteral("between.bmp"), QByteArray());
        QVERIFY(HalfAndHalf(40, 20).save(png, "BMP"));
        QStringList failed;
        for (int i = 0; i < 40; ++i) {
            QVERIFY(!PictureDecoder::Decode(png).IsNull());
            for (const qint64 pid : DecoderHost::Processes())
                ::kill(pid_t(pid), SIGKILL);
            const DecodedPicture next = PictureDecoder::Decode(png);
            if (next.IsNull() || !Reddish(next.image.pixel(5, 10)))
                failed << QStringLiteral("try %1: failure %2").arg(i).arg(int(next.failure));
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1String(", "))));
    }

    // Another program's offer goes through the same decoders: liars are
    // refused as bytes that are no picture, with the alert that says so.
    void pastedBytesAreWeighedLikeFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("picture");
        QTest::newRow("JPEG whose frame claims 16000 x 16000")
            << BadPictures::ClaimSize(Jpeg(HalfAndHalf(32, 32)), 16000, 16000) << false;
        QTest::newRow("GIF frame of 16000 x 16000 holding one pixel") << GifOfOnePixel(16000, 16000) << false;
        QTest::newRow("SVG") << SvgReferring(QStringLiteral("/etc/passwd")) << false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        HalfAndHalf(40, 20).save(&buffer, "PNG");
        QTest::newRow("PNG") << png << true;
        QTest::newRow("JPEG") << Jpeg(HalfAndHalf(40, 20)) << true;
    }
    void pastedBytesAreWeighedLikeFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, picture);
        BadPictures::ResetPeak();
        const double before = BadPictures::RssMb();
        const PictureWork::ClipboardPicture result = PictureWork::DecodeClipboardBytes(bytes);
        const QImage& pasted = result.picture;
        QVERIFY(BadPictures::PeakMb() - before < 300);
        QCOMPARE(pasted.isNull(), !picture);
        QCOMPARE(result.failure, picture ? PictureWork::PasteFailure::None : PictureWork::PasteFailure::Unreadable);
        if (picture) {
            QCOMPARE(pasted.size(), QSize(40, 20));
            QVERIFY(Reddish(pasted.pixel(5, 10)));
        }
    }
};

VARO_TEST_GUI_MAIN(TestDecoderProcess)
#include "test_decoderprocess.moc"
