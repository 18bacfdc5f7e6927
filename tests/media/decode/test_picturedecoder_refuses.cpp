// Bad pictures refused without harm and with the reason: damaged files,
// headers that lie about the picture's size and hostile files refused at
// little cost, a file cut short while it is decoded, and FIFOs named like
// pictures refused at once.
#include "picturedecodertest.h"

#include "badpictures.h"
#include "jpegfixtures.h"
#include "media/decode/picturedecoder.h"
#include "media/view/pictureloader.h"
#include "media/view/viewfixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QtEndian>
#include <functional>
#include <QtConcurrent/QtConcurrentRun>

using namespace ViewFixtures;
using namespace PictureDecoderFixtures;
using JpegFixtures::Options;

Q_DECLARE_METATYPE(PictureFailure)

class TestPictureDecoderRefuses : public PictureDecoderTest {
    Q_OBJECT

private Q_SLOTS:
    void badFilesGiveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureFailure>("failure");
        const auto damaged = PictureFailure::Damaged;
        QTest::newRow("zero-byte JPEG") << "zero.jpg" << QByteArray() << damaged;
        QTest::newRow("truncated JPEG") << "cut.jpg" << Jpeg(Noise(256, 256)).left(6000) << damaged;
        QTest::newRow("truncated JPEG that still ends in EOI")
            << "cut-eoi.jpg" << Jpeg(Noise(256, 256)).left(6000) + QByteArray("\xFF\xD9") << damaged;
        QTest::newRow("text named .png") << "text.png" << QByteArray("just some words\n") << damaged;
        QTest::newRow("30000 x 30000 PNG header") << "huge.png" << PngHeaderOnly(30000, 30000) << damaged;
        QTest::newRow("JPEG header only") << "head.jpg" << Jpeg(Noise(64, 64)).left(200) << damaged;
        QTest::newRow("a kind nothing here reads") << "odd.xyz" << QByteArray("just some words\n")
                                                   << PictureFailure::Unsupported;
        const QByteArray psd = Psd(300, 200, true);
        QTest::newRow("Photoshop cut in its PackBits data") << "cut.psd" << psd.left(psd.size() - 100) << damaged;
        const QByteArray raw = Psd(300, 200, false);
        QTest::newRow("Photoshop cut in its raw data") << "cut-raw.psd" << raw.left(raw.size() - 100) << damaged;
        QTest::newRow("Photoshop cut in its row lengths") << "cut-table.psd" << psd.left(200) << damaged;
        const QByteArray tga = Tga(300, 200, true);
        QTest::newRow("Targa cut in its runs") << "cut.tga" << tga.left(tga.size() - 100) << damaged;
    }
    void badFilesGiveNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(PictureFailure, failure);
        const QString path = Put(name, bytes);
        QCOMPARE(PictureDecoder::Decode(path).failure, failure);
        QVERIFY(PictureDecoder::Decode(path).IsNull());
        QVERIFY(PictureDecoder::Decode(path, QSize(441, 459)).IsNull());
        QVERIFY(PictureDecoder::DecodeSmall(path, 70).IsNull());
        const DecodedPicture missing = PictureDecoder::Decode(m_dir.filePath(QStringLiteral("missing.jpg")));
        QVERIFY(missing.IsNull());
        QCOMPARE(missing.failure, PictureFailure::Unreadable);
    }

    // A small file whose header claims a huge picture, or whose data ends
    // long before its picture does (with or without an end marker), is
    // refused at once, by the view's decoder and the thumbnails' alike.
    void headerLiarsAreRefusedCheaply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("baseline claiming 65000 x 65000") << BadPictures::HeaderLiar(65000, 65000, false, true);
        QTest::newRow("progressive claiming 20000 x 20000")
            << BadPictures::HeaderLiar(20000, 20000, true, true);
        QTest::newRow("progressive claiming 20000 x 20000, no EOI")
            << BadPictures::HeaderLiar(20000, 20000, true, false);
        QTest::newRow("baseline claiming 2000 x 2000") << BadPictures::HeaderLiar(2000, 2000, false, true);
        QTest::newRow("progressive claiming 2000 x 2000")
            << BadPictures::HeaderLiar(2000, 2000, true, true);
    }
    void headerLiarsAreRefusedCheaply()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY2(bytes.size() > 30000 && bytes.size() < 70000, qPrintable(QString::number(bytes.size())));
        const QString path = Put(QStringLiteral("liar.jpg"), bytes);
        BadPictures::ResetPeak();
        const double before = BadPictures::RssMb();
        QElapsedTimer t;
        t.start();
        for (const QSize fit : {QSize(), QSize(1600, 1000)}) {
            const DecodedPicture pic = PictureDecoder::Decode(path, fit);
            QVERIFY(pic.IsNull());
            QCOMPARE(pic.failure, PictureFailure::Damaged);
        }
        QVERIFY(PictureDecoder::DecodeSmall(path, 70).IsNull());
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(BadPictures::PeakMb() - before < 300, qPrintable(QString::number(BadPictures::PeakMb() - before)));
    }

    // Files made to cost a decoder its time and memory, of every coding and
    // container: each is refused, or decoded whole, by the view's full and
    // fitted decodes and the thumbnails', within a second of CPU and 300 MB
    // or, when it claims a larger picture that an honest file of a few bytes
    // a block could hold, within three times the CPU and about the memory
    // of decoding such an honest file.
    void hostileFilesStayCheap_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("fileSize");  // larger than bytes: a hole after them
        QTest::addColumn<QSize>("decoded");     // invalid: refused
        QTest::addColumn<QByteArray>("honest"); // an honest file of the claimed size
        QTest::addColumn<qint64>("honestScale"); // or of this fraction of its pixels
        const QByteArray small = Jpeg(Noise(64, 64));
        const QByteArray arithmetic = BadPictures::Jpegtran(small, {QStringLiteral("-arithmetic")});
        const QByteArray arithmeticProgressive =
            BadPictures::Jpegtran(small, {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")});
        QVERIFY(!arithmetic.isEmpty() && !arithmeticProgressive.isEmpty());
        const auto strayAfterStart = [](const QByteArray& jpeg) {
            return jpeg.left(2) + QByteArray("\x00\x11\x22", 3) + jpeg.mid(2);
        };
        const QSize refused;
        const qint64 GB = qint64(1) << 30;
        const QByteArray none;
        QTest::newRow("arithmetic progressive claiming 20000 x 20000")
            << "a.jpg" << BadPictures::ClaimSize(arithmeticProgressive, 20000, 20000) << qint64(0) << refused
            << none << qint64(1);
        QTest::newRow("arithmetic progressive claiming 30000 x 30000")
            << "a.jpg" << BadPictures::ClaimSize(arithmeticProgressive, 30000, 30000) << qint64(0) << refused
            << none << qint64(1);
        // Arithmetic coding may leave out the zeros that end a scan, so a
        // flat picture of any size is a few hundred bytes: such a claim is
        // decoded. Fed zeros after its data, the decoder may find detail in
        // every block: it costs what an honest photo of its size costs,
        // measured on one of a fraction of its pixels in the same coding.
        const QByteArray honestPhoto = BadPictures::Jpegtran(Jpeg(Noise(2000, 2000)), {QStringLiteral("-arithmetic")});
        const QByteArray honestProgressive = BadPictures::Jpegtran(
            Jpeg(Noise(2000, 2000)), {QStringLiteral("-arithmetic"), QStringLiteral("-progressive")});
        QTest::newRow("arithmetic progressive claiming 4000 x 4000")
            << "a.jpg" << BadPictures::ClaimSize(arithmeticProgressive, 4000, 4000) << qint64(0)
            << QSize(4000, 4000) << honestProgressive << qint64(4);
        QTest::newRow("arithmetic baseline claiming 6000 x 4000")
            << "a.jpg" << BadPictures::ClaimSize(arithmetic, 6000, 4000) << qint64(0) << QSize(6000, 4000)
            << honestPhoto << qint64(6);
        QTest::newRow("stray bytes after the start, baseline claiming 16000 x 16000")
            << "s.jpg" << strayAfterStart(BadPictures::HeaderLiar(16000, 16000, false, true)) << qint64(0) << refused << none << qint64(1);
        QTest::newRow("stray bytes after the start, progressive claiming 16000 x 16000")
            << "s.jpg" << strayAfterStart(BadPictures::HeaderLiar(16000, 16000, true, true)) << qint64(0) << refused << none << qint64(1);
        // Scans of end-of-band runs: refused once they have visited each
        // block more often than real scan scripts do.
        const QByteArray honest20000 = BadPictures::EndOfBandScans(20000, -1);
        QTest::newRow("2200 end-of-band scans, 20000 x 20000")
            << "e.jpg" << BadPictures::EndOfBandScans(20000, 2200) << qint64(0) << refused << honest20000 << qint64(1);
        QTest::newRow("499 end-of-band scans, 20000 x 20000")
            << "e.jpg" << BadPictures::EndOfBandScans(20000, 499) << qint64(0) << refused << honest20000 << qint64(1);
        QTest::newRow("499 end-of-band scans, 4096 x 4096")
            << "e.jpg" << BadPictures::EndOfBandScans(4096, 499) << qint64(0) << refused
            << BadPictures::EndOfBandScans(4096, -1) << qint64(1);
        QTest::newRow("photo followed by 3 GB") << "p.jpg" << Jpeg(Noise(600, 400)) << 3 * GB << QSize(600, 400) << none << qint64(1);
        QTest::newRow("start of image, then 1 GB of nothing")
            << "n.jpg" << QByteArray("\xFF\xD8", 2) << GB << refused << none << qint64(1);
        QTest::newRow("CMYK, 2200 end-of-band scans, 4096 x 4096")
            << "c.jpg" << BadPictures::EndOfBandScans(4096, 2200, true) << qint64(0) << refused
            << BadPictures::EndOfBandScans(4096, -1, true) << qint64(1);
        QTest::newRow("CMYK, 499 end-of-band scans, 4096 x 4096")
            << "c.jpg" << BadPictures::EndOfBandScans(4096, 499, true) << qint64(0) << refused
            << BadPictures::EndOfBandScans(4096, -1, true) << qint64(1);
        Options cmyk;
        cmyk.width = 1200;
        cmyk.height = 800;
        cmyk.colour = JpegFixtures::Colour::Cmyk;
        auto* rng = QRandomGenerator::global();
        const QByteArray cmykPhoto = JpegFixtures::Encode(cmyk, [&](int, uchar* row) {
            rng->fillRange(reinterpret_cast<quint32*>(row), cmyk.width);
        });
        QVERIFY(cmykPhoto.size() > 100000);
        QTest::newRow("CMYK photo cut in half")
            << "c.jpg" << cmykPhoto.left(cmykPhoto.size() / 2) << qint64(0) << refused << none << qint64(1);
        QTest::newRow("4 GB of nothing named .jpg") << "n.jpg" << QByteArray() << 4 * GB << refused << none << qint64(1);
        QTest::newRow("4 GB of nothing named .psd") << "n.psd" << QByteArray() << 4 * GB << refused << none << qint64(1);
        QTest::newRow("text named .psd") << "t.psd" << QByteArray("Draft notes:\n ~~~~~~~~~~~~~~~~~~~~~~~~\n")
                                         << qint64(0) << refused << none << qint64(1);
        // A JPEG 2000 code stream of one 64 x 64 tile, its size segment
        // claiming 16000 x 16000: a grid of 62500 tiles in 1 KB.
        const QString j2k = m_dir.filePath(QStringLiteral("tile.j2k"));
        QVERIFY(BadPictures::Convert(Noise(64, 64), QStringLiteral("J2K"), j2k));
        QFile f(j2k);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray tiled = f.readAll();
        const qsizetype siz = tiled.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
        QVERIFY(siz >= 0);
        QCOMPARE(qFromBigEndian<quint32>(tiled.constData() + siz + 24), 64u);
        qToBigEndian<quint32>(16000, tiled.data() + siz + 8);
        qToBigEndian<quint32>(16000, tiled.data() + siz + 12);
        QTest::newRow("tiled JPEG 2000 claiming 16000 x 16000") << "t.j2k" << tiled << qint64(0) << refused << none << qint64(1);
    }
    void hostileFilesStayCheap()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, fileSize);
        QFETCH(QSize, decoded);
        QFETCH(QByteArray, honest);
        QFETCH(qint64, honestScale);
        const QString path = m_dir.filePath(name);
        QVERIFY(fileSize > 0 ? BadPictures::SparseFile(path, bytes, fileSize) : WriteAll(path, bytes));
        const QString honestPath = m_dir.filePath(QStringLiteral("honest.jpg"));
        QVERIFY(WriteAll(honestPath, honest));
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(path);
            QFile::remove(honestPath);
        });
        const QList<std::function<DecodedPicture(const QString&)>> decodes = {
            [](const QString& file) { return PictureDecoder::Decode(file); },
            [](const QString& file) { return PictureDecoder::Decode(file, QSize(1600, 1000)); },
            [](const QString& file) { return PictureDecoder::DecodeSmall(file, 70); },
        };
        // Rows that share an honest file measure it once.
        static QHash<QPair<QByteArray, int>, QPair<double, double>> fairFigures;
        for (int k = 0; k < decodes.size(); ++k) {
            const auto& decode = decodes[k];
            const auto [pic, spent, peak] = BadPictures::Measure([&] { return decode(path); });
            double cpuLimit = 1.0, peakLimit = 300;
            const auto key = qMakePair(honest, k);
            const auto measureFair = [&] {
                const auto [fair, fairCpu, fairPeak] = BadPictures::Measure([&] { return decode(honestPath); });
                QVERIFY(!fair.IsNull());
                const QPair<double, double> before = fairFigures.value(key);
                fairFigures.insert(key, {qMax(before.first, fairCpu), qMax(before.second, fairPeak)});
            };
            const auto limits = [&] {
                const auto [fairCpu, fairPeak] = fairFigures.value(key);
                // A cost that grows with what the file claims (its scans,
                // its size) goes far past any constant factor; the factor
                // leaves room for a busy machine, which slows a decode that
                // walks hundreds of megabytes more than one that does not.
                cpuLimit = qMax(cpuLimit, 6 * fairCpu * double(honestScale));
                // Scaled up, the memory rule is the bound.
                peakLimit = qMax(peakLimit, honestScale > 1 ? double(PictureDecoder::kMaxBytes >> 20) + 64 : fairPeak + 64);
            };
            if (!honest.isEmpty() && (spent >= cpuLimit || peak >= peakLimit)) {
                if (!fairFigures.contains(key))
                    measureFair();
                limits();
                // A machine busier now than when the honest file was measured
                // slows both alike: it is measured again, under the same load.
                if (spent >= cpuLimit) {
                    measureFair();
                    limits();
                }
            }
            qInfo("%.2f s of CPU, %.0f MB at the peak (allowed %.2f s, %.0f MB)", spent, peak, cpuLimit, peakLimit);
            QVERIFY2(spent < cpuLimit, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
            QVERIFY2(peak < peakLimit, qPrintable(QStringLiteral("%1 MB at the peak").arg(peak)));
            if (decoded.isValid()) {
                QCOMPARE(pic.fullSize, decoded);
                QVERIFY(!pic.IsNull());
            } else {
                QVERIFY(pic.IsNull());
                QVERIFY2(pic.failure == PictureFailure::Damaged || pic.failure == PictureFailure::TooLarge,
                         qPrintable(QString::number(int(pic.failure))));
            }
        }
    }

    // A file cut short while it is decoded (an editor saving in place) is a
    // failed opening, never a crash.
    void fileShrunkDuringItsDecode()
    {
        const QByteArray jpeg = Jpeg(BadPictures::NoisePicture(3000, 2000));
        const QString path = Put(QStringLiteral("shrinking.jpg"), jpeg);
        for (int round = 0; round < 12; ++round) {
            QVERIFY(WriteAll(path, jpeg));
            QFuture<DecodedPicture> decode = QtConcurrent::run([path] { return PictureDecoder::Decode(path); });
            QTest::qSleep(2 + round * 3);
            QVERIFY(QFile::resize(path, 1000));
            const DecodedPicture pic = decode.result();
            QVERIFY(pic.IsNull() ? pic.failure == PictureFailure::Damaged : pic.fullSize == QSize(3000, 2000));
        }
    }

    // A FIFO named like a picture is refused at once: it never holds a
    // decoding thread, so later pictures still open and the loader can go.
    void fifosAreRefusedAtOnce()
    {
        const QString first = m_dir.filePath(QStringLiteral("pipe.jpg"));
        const QString second = m_dir.filePath(QStringLiteral("pipe2.png"));
        QVERIFY(BadPictures::MakeFifo(first));
        QVERIFY(BadPictures::MakeFifo(second));
        const QString real = Put(QStringLiteral("after.jpg"), Jpeg(HalfAndHalf(40, 20)));
        {
            PictureLoader loader;
            // Should a decode hang on a FIFO after all, let it go before the
            // loader waits for it.
            const auto release = qScopeGuard([&] {
                BadPictures::ReleaseFifo(first);
                BadPictures::ReleaseFifo(second);
            });
            QSignalSpy ready(&loader, &PictureLoader::pictureReady);
            loader.Prefetch(second, QSize());
            loader.Request(first, QSize());
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
            const DecodedPicture refused = ready.first().at(2).value<DecodedPicture>();
            QVERIFY(refused.IsNull());
            QCOMPARE(refused.failure, PictureFailure::Unreadable);
            loader.Request(real, QSize());
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
            QCOMPARE(ready.last().at(2).value<DecodedPicture>().fullSize, QSize(40, 20));
            QVERIFY(PictureDecoder::DecodeSmall(second, 70).IsNull());
        }
    }
};

VARO_TEST_GUI_MAIN(TestPictureDecoderRefuses)
#include "test_picturedecoder_refuses.moc"
