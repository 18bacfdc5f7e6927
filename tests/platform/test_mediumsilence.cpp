// Whether a medium answers, as the kernel tells it, and the picture view's
// sign that a file waits for its disk or network share.
#include "media/view/mediumwaitsign.h"
#include "media/view/pictureloader.h"
#include "platform/mediumqueue.h"
#include "platform/mediumsilence.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QWidget>

#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace {

enum class Place { HeldReads, SilentShare, SlowShare, Local };

QByteArray NoiseJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// A share for each place but the local disk.
std::unique_ptr<TestUtils::StalledShare> ShareFor(Place place)
{
    switch (place) {
    case Place::HeldReads:
    case Place::SilentShare:
        return std::make_unique<TestUtils::StalledShare>(2048);
    case Place::SlowShare:
        return std::make_unique<TestUtils::StalledShare>(
            TestUtils::StalledShare::Medium{.bytesPerSecond = 400 * 1000});
    case Place::Local:
        break;
    }
    return nullptr;
}

// Burns the processor for `ms` of its own time, as a decode of bytes
// already read does.
void Compute(int ms)
{
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    volatile quint64 sum = 0;
    for (;;) {
        for (int i = 0; i < 100000; ++i)
            sum = sum + quint64(i) * 7;
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= ms)
            return;
    }
}

} // namespace

class TestMediumSilence : public QObject {
    Q_OBJECT

    std::unique_ptr<TestUtils::StalledShare> m_share;
    QString m_file;

    // A photo of 1.5 MB or so in `place`; the share stalled as the place says.
    bool Prepare(Place place)
    {
        m_share = ShareFor(place);
        if (m_share && !m_share->IsMounted())
            return false;
        const QByteArray photo = NoiseJpeg(900, 700);
        const QString name = QStringLiteral("/photo.jpg");
        QFile out((m_share ? m_share->Source() : TestUtils::SandboxHome()) + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(photo) != photo.size())
            return false;
        out.close();
        m_file = (m_share ? m_share->Mounted() : TestUtils::SandboxHome()) + name;
        if (place == Place::SilentShare) {
            m_share->StallEverything();
            QTest::qWait(100);  // the share's program takes the stall by a signal
        }
        return true;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (m_share)
            m_share->Release();
        QTest::qWait(200);
        m_share.reset();
    }

    // A medium is silent once a call on one of its files has waited about a
    // second without an answer: a held read, a look at a file of a share that
    // answers nothing. A share that hands its bytes over slowly answers, and
    // so does the local disk while the work on its file takes the processor.
    void silentOnlyWhileACallGetsNoAnswer_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("silent");
        QTest::newRow("read held by the share") << Place::HeldReads << true;
        QTest::newRow("look at a file of a silent share") << Place::SilentShare << true;
        QTest::newRow("share handing its bytes over slowly") << Place::SlowShare << false;
        QTest::newRow("local file read, then worked on") << Place::Local << false;
    }
    void silentOnlyWhileACallGetsNoAnswer()
    {
        QFETCH(Place, place);
        QFETCH(bool, silent);
        if (!Prepare(place))
            QSKIP(qPrintable(m_share ? m_share->Why() : QStringLiteral("the photo could not be written")));
        const QString medium = Platform::MediumOf(m_file);
        auto done = std::make_shared<std::atomic<bool>>(false);
        Platform::MediumQueue queue(1);
        queue.Run(m_file, [file = m_file, place, done] {
            struct stat st {};
            ::stat(QFile::encodeName(file).constData(), &st);
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                while (!in.read(64 * 1024).isEmpty()) {
                }
            if (place == Place::Local)
                Compute(3000);
            *done = true;
        });
        QElapsedTimer clock;
        clock.start();
        qint64 longest = 0;
        while (!*done && clock.elapsed() < 4000) {
            const qint64 ms = Platform::MediumSilentMs(medium);
            if (ms < 0)
                QSKIP("the kernel does not tell what a thread waits in");
            longest = qMax(longest, ms);
            if (silent && longest >= 1000)
                break;
            QTest::qWait(100);
        }
        if (silent)
            QVERIFY2(longest >= 1000, qPrintable(QStringLiteral("silent for %1 ms only").arg(longest)));
        else
            QVERIFY2(longest < 1000, qPrintable(QStringLiteral("taken for silent after %1 ms").arg(longest)));
        QCOMPARE(Platform::MediumSilentMs(Platform::MediumOf(TestUtils::SandboxHome())) >= 1000, false);
    }

    // The picture view's sign comes for a photo whose share holds its reads
    // or answers nothing, and never for one its share hands over slowly, nor
    // for a large picture of the local disk that takes its time to decode.
    void waitSignOnlyForAMediumThatGivesNothing_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("sign");
        QTest::newRow("read held by the share") << Place::HeldReads << true;
        QTest::newRow("silent share") << Place::SilentShare << true;
        QTest::newRow("share handing its bytes over slowly") << Place::SlowShare << false;
        QTest::newRow("large local picture") << Place::Local << false;
    }
    void waitSignOnlyForAMediumThatGivesNothing()
    {
        QFETCH(Place, place);
        QFETCH(bool, sign);
        if (!Prepare(place))
            QSKIP(qPrintable(m_share ? m_share->Why() : QStringLiteral("the photo could not be written")));
        if (place == Place::Local) {
            // 10000 by 10000 pixels at full size, as decoded in the decoder
            // process: the program's own thread only waits for its answer.
            m_file = TestUtils::SandboxHome() + QStringLiteral("/large.png");
            QImage large(10000, 10000, QImage::Format_RGB32);
            if (large.isNull())
                QSKIP("no memory for the large picture here");
            for (int y = 0; y < large.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(large.scanLine(y));
                for (int x = 0; x < large.width(); ++x)
                    line[x] = 0xff000000u | quint32((x * 7) ^ (y * 13)) & 0xffffffu;
            }
            QImageWriter writer(m_file, "png");
            writer.setCompression(1);
            QVERIFY(writer.write(large));
        }
        QWidget view;
        view.resize(400, 300);
        MediumWaitSign waitSign(&view, nullptr);
        PictureLoader loader;
        QSignalSpy ready(&loader, &PictureLoader::pictureReady);
        QElapsedTimer clock;
        clock.start();
        loader.Request(m_file, QSize());
        waitSign.Watch(m_file, [&loader] { return loader.WaitsOnMedium(); });
        bool shown = false;
        while (ready.isEmpty() && clock.elapsed() < (sign ? 5000 : 60000)) {
            shown = shown || waitSign.Shown();
            if (sign && shown)
                break;
            QTest::qWait(50);
        }
        QCOMPARE(shown, sign);
        if (!sign) {
            QVERIFY(!ready.isEmpty());
            qInfo("the picture came after %lld ms", clock.elapsed());
        }
        waitSign.Stop();
    }
};

VARO_TEST_MAIN(TestMediumSilence)
#include "test_mediumsilence.moc"
