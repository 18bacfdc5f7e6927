// The view's picture loader: a decode nobody waits for any more stops where
// it is, a newer request always wins over an older decode, and pictures on
// a share that stopped answering hold no others.
#include "picturedecodertest.h"

#include "badpictures.h"
#include "media/decode/picturedecoder.h"
#include "media/view/pictureloader.h"
#include "media/view/viewfixtures.h"
#include "platform/quit.h"
#include "testutils/stalledshare.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>

using namespace ViewFixtures;

class TestPictureDecoderLoader : public PictureDecoderTest {
    Q_OBJECT

    // A valid progressive photo of noise that takes a few seconds of CPU
    // to decode whole; made once.
    QString SlowJpeg(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path)) {
            static const QByteArray bytes = BadPictures::JpegBytes(BadPictures::NoisePicture(6000, 4000), true, 95);
            WriteAll(path, bytes);
        }
        return path;
    }

private Q_SLOTS:
    // A decode nobody waits for any more stops where it is: a newer request
    // or Cancel stops the loader's decode, and a quit stops every decode
    // running, each within half a second of CPU of being told.
    void decodesStopWhenNoLongerWanted_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("cancelled") << false;
        QTest::newRow("two running when the program quits") << true;
    }
    void decodesStopWhenNoLongerWanted()
    {
        QFETCH(bool, quit);
        const QString slow = SlowJpeg(QStringLiteral("slow.jpg"));
        const QString slow2 = SlowJpeg(QStringLiteral("slow2.jpg"));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        const double start = BadPictures::CpuSeconds();
        if (quit)
            loader.Prefetch(slow2, QSize());
        loader.Request(slow, QSize());
        // Under way: a tenth of a second of CPU spent decoding.
        while (BadPictures::CpuSeconds() - start < 0.1)
            QThread::msleep(2);
        const double told = BadPictures::CpuSeconds();
        if (quit)
            Platform::RequestQuit(0);
        else
            loader.Cancel();
        loader.WaitForDone();
        const double after = BadPictures::CpuSeconds() - told;
        Platform::ResetQuitRequest();
        QVERIFY2(after < (quit ? 1.0 : 0.5), qPrintable(QStringLiteral("%1 s of CPU").arg(after)));
        QTest::qWait(20);
        if (quit) {
            QCOMPARE(ready.size(), 1);
            QCOMPARE(ready.first().at(2).value<DecodedPicture>().failure, PictureFailure::Cancelled);
        } else {
            QCOMPARE(ready.size(), 0);
        }
        // Left alone, the same decode takes far longer than that.
        const double whole = BadPictures::CpuSeconds();
        QVERIFY(!PictureDecoder::Decode(slow).IsNull());
        QVERIFY2(BadPictures::CpuSeconds() - whole > 2 * after,
                 qPrintable(QString::number(BadPictures::CpuSeconds() - whole)));
    }

    void newerRequestWins()
    {
        const QString big = Put(QStringLiteral("slow.jpg"), Jpeg(Noise(2000, 1500)));
        const QString small = Put(QStringLiteral("quick.jpg"), Jpeg(HalfAndHalf(40, 20)));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        loader.Request(big, QSize());
        const quint64 last = loader.Request(small, QSize());
        QTRY_COMPARE(ready.size(), 1);
        loader.WaitForDone();
        QTest::qWait(50);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().at(0).value<quint64>(), last);
        QCOMPARE(ready.first().at(1).toString(), small);

        // Read ahead, then asked for: the same result, and cancelling drops it.
        loader.Prefetch(big, QSize(441, 459));
        const quint64 ahead = loader.Request(big, QSize(441, 459));
        QTRY_COMPARE(ready.size(), 2);
        QCOMPARE(ready.last().at(0).value<quint64>(), ahead);
        QCOMPARE(ready.last().at(2).value<DecodedPicture>().fullSize, QSize(2000, 1500));
        loader.Request(small, QSize());
        loader.Cancel();
        loader.WaitForDone();
        QTest::qWait(50);
        QCOMPARE(ready.size(), 2);
    }

    // Pictures on a share that stopped answering hold only their own
    // decodes: a local picture asked for after them arrives.
    void picturesOnAStalledShareHoldNoOthers()
    {
        // Not even the header answers.
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QByteArray held = Jpeg(Noise(800, 600));
        for (int i = 0; i < 3; ++i) {
            QFile file(share.Source() + QStringLiteral("/held%1.jpg").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(held) == held.size());
        }
        const QString local = Put(QStringLiteral("local.jpg"), Jpeg(HalfAndHalf(40, 20)));
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        const auto release = qScopeGuard([&] {
            share.Release();
            loader.WaitForDone();
        });
        loader.Prefetch(share.Mounted() + QStringLiteral("/held0.jpg"), QSize());
        loader.Request(share.Mounted() + QStringLiteral("/held1.jpg"), QSize());
        loader.Request(share.Mounted() + QStringLiteral("/held2.jpg"), QSize());
        const quint64 last = loader.Request(local, QSize());
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 10000);
        QCOMPARE(ready.first().at(0).value<quint64>(), last);
        QCOMPARE(ready.first().at(2).value<DecodedPicture>().fullSize, QSize(40, 20));
    }
};

VARO_TEST_GUI_MAIN(TestPictureDecoderLoader)
#include "test_picturedecoder_loader.moc"
