// The decoder process against what a desktop does around it: a share that
// hands over a picture slowly, or holds its reads; a user's file-size limit;
// large pictures let go of on the window's thread.
#include "decoderkindsfixture.h"
#include "media/decode/decoderhost.h"
#include "media/decode/picturedecoder.h"
#include "platform/releasethread.h"
#include "testutils/filesizelimit.h"
#include "testutils/processorhog.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "media/view/viewfixtures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtEndian>
#include <atomic>
#include <sched.h>
#include <thread>

using namespace ViewFixtures;

namespace {

// Whether `address` lies in one of the process's mappings.
bool Mapped(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const quintptr at = quintptr(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> range = line.split(' ').value(0).split('-');
        if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= at && at < range[1].toULongLong(nullptr, 16))
            return true;
    }
    return false;
}

} // namespace


class TestDecoderSurroundings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Put(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        WriteAll(path, bytes);
        return path;
    }

private Q_SLOTS:
    // A picture on a slow share is read at the share's pace: the time its
    // bytes take to come is the medium's, and the decode's deadline (made
    // shorter here than the reading) does not count it, whether its reader
    // reads a piece at a time (Qt's) or the whole file at once (ImageMagick).
    void aSlowShareIsWaitedFor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("PNG") << "noise.png" << "PNG";
        QTest::newRow("JPEG 2000") << "noise.jp2" << "JP2";
    }
    void aSlowShareIsWaitedFor()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{.bytesPerSecond = 500 * 1000});
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QString source = share.Source() + QLatin1Char('/') + name;
        if (kind == QLatin1String("PNG"))
            QVERIFY(BadPictures::NoisePicture(800, 600).save(source, "PNG"));
        else if (!BadPictures::Convert(BadPictures::NoisePicture(800, 600), kind, source))
            QSKIP("ImageMagick's convert could not write the picture");
        QVERIFY(QFileInfo(source).size() > 1000 * 1000);
        const DecoderHost::Limits normal = DecoderHost::CurrentLimits();
        const auto restore = qScopeGuard([&] { DecoderHost::SetLimits(normal); });
        DecoderHost::Limits quick = normal;
        quick.waitMs = 1000;
        DecoderHost::SetLimits(quick);
        QElapsedTimer clock;
        clock.start();
        const DecodedPicture pic = PictureDecoder::Decode(share.Mounted() + QLatin1Char('/') + name);
        const qint64 took = clock.elapsed();
        qInfo("shown after %lld ms", took);
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.image.size(), QSize(800, 600));
        QVERIFY2(took > quick.waitMs, "read faster than the deadline: the test shows nothing");
    }

    // A machine so busy that the decoder waits for a processor most of the
    // time: that wait is not the decoder's own time, and the decode's
    // deadline (made shorter here than the wait) does not count it.
    void aBusyMachineIsWaitedFor()
    {
        const QString path = m_dir.filePath(QStringLiteral("busy.bmp"));
        QVERIFY(BadPictures::NoisePicture(1200, 900).save(path, "BMP"));
        const DecoderHost::Limits normal = DecoderHost::CurrentLimits();
        DecoderHost::Limits quick = normal;
        quick.waitMs = 500;
        DecoderHost::SetLimits(quick);
        // The decoders slowed below go with the test.
        const auto restore = qScopeGuard([&] { DecoderHost::SetLimits(normal); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!PictureDecoder::Decode(path).IsNull());
        const qint64 alone = clock.elapsed();
        // Every decoder on one processor, which a thread of ours keeps busy
        // at a real-time priority but for a small share, whatever else the
        // machine runs: the busier machine is made, not hoped for.
        cpu_set_t ours;
        QCOMPARE(::sched_getaffinity(0, sizeof ours, &ours), 0);
        int first = 0;
        while (!CPU_ISSET(first, &ours))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        const QList<qint64> decoders = DecoderHost::Processes();
        QVERIFY(!decoders.isEmpty());
        for (const qint64 pid : decoders)
            QCOMPARE(::sched_setaffinity(pid_t(pid), sizeof one, &one), 0);
        TestUtils::BusyProcessor busy(first, 60000, 300);
        if (!busy.IsBusy())
            QSKIP(qPrintable(busy.Why()));
        clock.restart();
        const DecodedPicture pic = PictureDecoder::Decode(path);
        const qint64 took = clock.elapsed();
        busy.Stop();
        qInfo("shown after %lld ms (%lld ms on an idle machine)", took, alone);
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.image.size(), QSize(1200, 900));
        if (took <= quick.waitMs)
            QSKIP(qPrintable(QStringLiteral("decoded in %1 ms, within the deadline: the decoder was not kept "
                                            "waiting for a processor, so the test shows nothing")
                                 .arg(took)));
    }

    // A decode on a share whose reads are held (its decoder waiting in the
    // kernel, deaf to every signal until the share answers) stops at once
    // when it is no longer wanted.
    void aDecodeOnAHeldShareStopsAtOnce()
    {
        TestUtils::StalledShare share(64 * 1024);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QString name = QStringLiteral("/held.bmp");
        QVERIFY(BadPictures::NoisePicture(400, 300).save(share.Source() + name, "BMP"));
        TestUtils::ShareWatchdog watchdog(share, 8000);
        std::atomic<bool> stop{false};
        DecodedPicture result;
        std::thread decoding([&] {
            const PictureDecoder::CancelScope scope(&stop);
            result = PictureDecoder::Decode(share.Mounted() + name);
        });
        QThread::msleep(1000);
        QElapsedTimer clock;
        clock.start();
        stop = true;
        decoding.join();
        const qint64 took = clock.elapsed();
        QVERIFY(!watchdog.Fired());
        QCOMPARE(result.failure, PictureFailure::Cancelled);
        QVERIFY2(took < 500, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }

    // A share that holds its reads for longer than a decoder may sleep, then
    // answers: its decoder, asleep in a read of its own file all that time,
    // waits for the medium. It is not taken for stuck nor replaced by a fresh
    // one, and the picture comes whole once the share answers.
    void aHeldShareIsWaitedForUntilItAnswers()
    {
        TestUtils::StalledShare share(64 * 1024);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QString name = QStringLiteral("/held.bmp");
        const QImage picture = BadPictures::NoisePicture(400, 300);
        QVERIFY(picture.save(share.Source() + name, "BMP"));
        DecoderHost::SetLimits(DecoderHost::CurrentLimits());
        TestUtils::ShareWatchdog answers(share, 9000);
        std::atomic<bool> done{false};
        DecodedPicture result;
        std::thread decoding([&] {
            result = PictureDecoder::Decode(share.Mounted() + name);
            done = true;
        });
        // The decoders seen as the read is held, and as it is answered: the
        // one held is among the last (a decoder started ahead beside it, for
        // a later file, may join them).
        QSet<qint64> first;
        QSet<qint64> last;
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 30000) {
            const QList<qint64> now = DecoderHost::Processes();
            if (!done) {
                last = QSet<qint64>(now.begin(), now.end());
                if (first.isEmpty())
                    first = last;
            }
            QThread::msleep(20);
        }
        decoding.join();
        qInfo("shown after %lld ms", clock.elapsed());
        QVERIFY2(answers.Fired(), "decoded before the share answered: the test shows nothing");
        QCOMPARE(result.failure, PictureFailure::None);
        QVERIFY2(!first.isEmpty() && last.contains(first), "the held decoder was replaced");
        QCOMPARE(result.image.convertToFormat(QImage::Format_RGB32), picture);
    }

    // A user's file-size limit (ulimit -f) holds no picture back: a
    // decoder's shared memory is no file, and where a hard limit leaves no
    // room for it, the pixels come another way.
    void aFileSizeLimitRefusesNoPicture_data()
    {
        QTest::addColumn<int>("limitKb");
        QTest::addColumn<bool>("hard");
        QTest::addColumn<QSize>("size");
        QTest::newRow("50 MB, a PNG of 8000 x 6000") << 50000 << false << QSize(8000, 6000);
        QTest::newRow("48 KB, a PNG of 320 x 240") << 48 << false << QSize(320, 240);
        QTest::newRow("50 MB hard, a PNG of 8000 x 6000") << 50000 << true << QSize(8000, 6000);
        QTest::newRow("48 KB hard, a PNG of 320 x 240") << 48 << true << QSize(320, 240);
    }
    void aFileSizeLimitRefusesNoPicture()
    {
        QFETCH(int, limitKb);
        QFETCH(bool, hard);
        QFETCH(QSize, size);
        if (hard && !TestUtils::InARunOfItsOwn()) {
            QString output;
            QVERIFY2(TestUtils::PassesInARunOfItsOwn(&output), qPrintable(output));
            return;
        }
        const QString png = Put(QStringLiteral("limited.png"),
                                DecoderKinds::Encoded(HalfAndHalf(size.width(), size.height()), "png", 9));
        const auto fresh = qScopeGuard([] { DecoderHost::SetLimits(DecoderHost::CurrentLimits()); });
        // The program's own process is under the limit as well.
        TestUtils::FileSizeLimit limit(rlim_t(limitKb) * 1024, hard);
        // Decoders started under the limit.
        DecoderHost::SetLimits(DecoderHost::CurrentLimits());
        const DecodedPicture full = PictureDecoder::Decode(png);
        QCOMPARE(full.failure, PictureFailure::None);
        QCOMPARE(full.image.size(), size);
        QVERIFY(Reddish(full.image.pixel(5, size.height() / 2)));
        QVERIFY(Bluish(full.image.pixel(size.width() - 5, size.height() / 2)));
        const DecodedPicture small = PictureDecoder::DecodeSmall(png, 70);
        QCOMPARE(small.failure, PictureFailure::None);
        QCOMPARE(small.fullSize, size);
    }

    // A large decoded picture let go of on the window's thread is given back
    // to the system on the release thread, wherever it was decoded.
    void largePicturesAreLetGoOffTheWindowThread_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QImage flat(3000, 2000, QImage::Format_RGB32);
        flat.fill(qRgb(30, 60, 90));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(flat.save(&buffer, "PNG"));
        QTest::newRow("PNG from the decoder process") << "l.png" << png;
        QByteArray tga(18, 0);
        tga[2] = 2;
        qToLittleEndian<quint16>(3000, tga.data() + 12);
        qToLittleEndian<quint16>(2000, tga.data() + 14);
        tga[16] = 24;
        tga += QByteArray(3000 * 2000 * 3, char(0x50));
        QTest::newRow("Targa read by rows") << "l.tga" << tga;
    }
    void largePicturesAreLetGoOffTheWindowThread()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = Put(name, bytes);
        DecodedPicture pic = PictureDecoder::Decode(path);
        QCOMPARE(pic.image.size(), QSize(3000, 2000));
        const void* pixels = pic.image.constBits();
        QVERIFY(Mapped(pixels));
        // The release thread is held up while the window lets go.
        QSemaphore hold;
        QSemaphore holding;
        DropOnReleaseThread(std::shared_ptr<void>(new int(0), [&](void* p) {
            holding.release();
            hold.acquire();
            delete static_cast<int*>(p);
        }));
        holding.acquire();
        pic = DecodedPicture();
        QVERIFY2(Mapped(pixels), "given back on the window's thread");
        hold.release();
        QTRY_VERIFY(!Mapped(pixels));
    }
};

VARO_TEST_GUI_MAIN(TestDecoderSurroundings)
#include "test_decodersurroundings.moc"
