// Openings and frame grabs on media that answer slowly or not at all, and
// frames weighed by the size the decoder makes them at, whatever the
// container says.
#include "testutils/memoryfigures.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/thumbcache.h"
#include "media/player/movie.h"
#include "media/player/videoframe.h"
#include "playerfixtures.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSize>
#include <atomic>
#include <mutex>
#include <thread>

class TestMovieAnswers : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;

    QString F(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        Movie::SetFakeSinks(true);
        QVERIFY(PlayerFixtures::WriteWav(F(QStringLiteral("song.wav")), 1.0));
        haveMp3 = PlayerFixtures::WriteMp3(F(QStringLiteral("song.mp3")), 2.0, true);
        haveVideo = PlayerFixtures::WriteVideo(F(QStringLiteral("clip.ogv")), 160, 120, 10, true);
    }

    void cleanup()
    {
        Movie::SetPrerollMsForTest(0);
        VideoFrame::SetMostPixelsForTest(0);
    }

    void fileThatGivesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("everything");
        QTest::newRow("MP3 song, its first read held") << "song.mp3" << false;
        QTest::newRow("WAV song, its first read held") << "song.wav" << false;
        QTest::newRow("movie, its first read held") << "clip.ogv" << false;
        QTest::newRow("MP3 song, the share silent") << "song.mp3" << true;
    }

    // A file whose first read (or every call) never returns is given up
    // within the opening's wait, as one that does not answer: the first
    // looks at it count in that wait.
    void fileThatGivesNothing()
    {
        QFETCH(QString, file);
        QFETCH(bool, everything);
        if ((file.endsWith(QLatin1String(".mp3")) && !haveMp3) || (file.endsWith(QLatin1String(".ogv")) && !haveVideo))
            QSKIP("encoder missing");
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F(file), share.Source() + QLatin1Char('/') + file));
        if (everything)
            share.StallEverything();
        const auto letGo = qScopeGuard([&] {
            share.Release();
            QTRY_COMPARE_WITH_TIMEOUT(Movie::BeingLetGo(), 0, 20000);
        });
        Movie::SetPrerollMsForTest(1500);
        TestUtils::ShareWatchdog watchdog(share, 12000);
        QElapsedTimer waited;
        waited.start();
        const Movie::Opened opened = Movie::Open(Movie::Request{share.Mounted() + QLatin1Char('/') + file});
        const qint64 ms = waited.elapsed();
        QVERIFY2(!watchdog.Fired(), qPrintable(QStringLiteral("held %1 ms").arg(ms)));
        QCOMPARE(opened.failure, Movie::Failure::NotAnswering);
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
    }

    void slowMediumIsWaitedFor_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::newRow("MP3 song, every call after 200 ms") << "song.mp3" << 200 << qint64(0);
        QTest::newRow("movie, every call after 200 ms") << "clip.ogv" << 200 << qint64(0);
        QTest::newRow("movie at 100 KB/s") << "clip.ogv" << 0 << qint64(100000);
    }

    // A medium that answers slowly but answers is never taken for one that
    // does not: the song and the movie open.
    void slowMediumIsWaitedFor()
    {
        QFETCH(QString, file);
        QFETCH(int, delayMs);
        QFETCH(qint64, bytesPerSecond);
        if ((file.endsWith(QLatin1String(".mp3")) && !haveMp3) || (file.endsWith(QLatin1String(".ogv")) && !haveVideo))
            QSKIP("encoder missing");
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{.delayMs = delayMs, .bytesPerSecond = bytesPerSecond});
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F(file), share.Source() + QLatin1Char('/') + file));
        Movie::Opened opened = Movie::Open(Movie::Request{share.Mounted() + QLatin1Char('/') + file});
        QCOMPARE(opened.failure, Movie::Failure::None);
        QVERIFY(opened.movie);
        Movie::LetGo(std::move(opened.movie));
        QTRY_COMPARE_WITH_TIMEOUT(Movie::BeingLetGo(), 0, 20000);
    }

    void framesWeighedAsDecoded_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("header");
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<qint64>("mostPixels");
        QTest::addColumn<bool>("fits");
        // The pictures' own headers say 16000 by 16000 (256 megapixels);
        // the container says 640 by 480.
        QTest::newRow("16000 x 16000 JPEG frames in a 640 x 480 AVI")
            << QSize(640, 480) << QSize(640, 480) << QSize(16000, 16000) << qint64(0) << false;
        QTest::newRow("512 x 512 frames in a 64 x 64 AVI, past a rule of 300 x 300")
            << QSize(512, 512) << QSize(64, 64) << QSize() << qint64(300 * 300) << false;
        QTest::newRow("512 x 512 frames in a 64 x 64 AVI, within the rule")
            << QSize(512, 512) << QSize(64, 64) << QSize() << qint64(0) << true;
    }

    // What is held against the memory rule is the size the decoder makes
    // the frames at, not the size the container declares: past the rule,
    // the player, the grab and the thumbnail all refuse the movie as
    // damaged, without ever holding such a frame; within it, the frames
    // come at their real size.
    void framesWeighedAsDecoded()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, header);
        QFETCH(QSize, declared);
        QFETCH(qint64, mostPixels);
        QFETCH(bool, fits);
        const QString path = F(QStringLiteral("lying%1.avi").arg(QTest::currentDataTag() ? qHash(QByteArray(QTest::currentDataTag())) : 0));
        if (!PlayerFixtures::WriteLyingAvi(path, frame, header, declared))
            QSKIP("encoder missing");
        VideoFrame::SetMostPixelsForTest(mostPixels);
        MemoryFigures::ResetPeak();
        const double start = MemoryFigures::RssMb();
        Movie::Opened opened = Movie::Open(Movie::Request{path});
        const VideoFrame::Result grabbed = VideoFrame::Take(path, 0.0);
        const QImage thumbnail = VaroThumbCache::MakePicVideo(path);
        const double peak = MemoryFigures::PeakMb() - start;
        qInfo("peak %.0f MB above the %.0f MB before", peak, start);
        if (fits) {
            QCOMPARE(opened.failure, Movie::Failure::None);
            QCOMPARE(opened.movie->NaturalSize(), frame);
            QCOMPARE(grabbed.outcome, VideoFrame::Outcome::Taken);
            QCOMPARE(grabbed.frame.size(), frame);
            QVERIFY(!thumbnail.isNull());
            Movie::LetGo(std::move(opened.movie));
            return;
        }
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::TooLarge);
        QCOMPARE(grabbed.outcome, VideoFrame::Outcome::TooLarge);
        QVERIFY(thumbnail.isNull());
        QVERIFY2(peak < 200, qPrintable(QString::number(peak)));
    }

    // A thumbnail's grab charges the decode budget for the frames the
    // decoder makes, at their real size, before it makes any, and gives it
    // back when it ends; its share before that is the pipeline's alone.
    void thumbnailFramesChargedByTheirRealSize()
    {
        const QString path = F(QStringLiteral("charged.avi"));
        if (!PlayerFixtures::WriteLyingAvi(path, QSize(1024, 768), QSize(64, 48)))
            QSKIP("encoder missing");
        DecodeBudget& budget = DecodeBudget::Shared();
        QCOMPARE(DecodeBudget::Estimate(path, QStringLiteral("video")), VideoFrame::GrabBytes(0));
        std::mutex lock;
        qint64 most = 0;
        std::atomic<bool> watching{true};
        std::thread watch([&] {
            while (watching.load()) {
                std::lock_guard<std::mutex> hold(lock);
                most = qMax(most, budget.InUse());
                std::this_thread::yield();
            }
        });
        const QImage thumbnail = VaroThumbCache::MakePicVideo(path);
        watching.store(false);
        watch.join();
        QVERIFY(!thumbnail.isNull());
        QCOMPARE(most, VideoFrame::ThumbnailGrabBytes(1024 * 768) - VideoFrame::GrabBytes(0));
        QCOMPARE(budget.InUse(), qint64(0));
    }

    // A top-up waits only for memory or for the other top-ups, never behind
    // decodes that wait in the queue: those may be the very thumbnails whose
    // grabs top up.
    void topUpsNeverWaitBehindTheQueue()
    {
        DecodeBudget budget(100);
        const std::atomic<bool> never{false};
        QVERIFY(budget.TryAcquire(30));
        QVERIFY(budget.TryAcquire(30));
        // A decode that cannot start until those two end waits in the queue.
        std::atomic<bool> cancelled{false};
        std::thread waiter([&] {
            if (budget.Acquire(90, cancelled))
                budget.Release(90);
        });
        QTRY_COMPARE(budget.Waiting(), 1);
        // The first frames top up past the budget: nothing else tops up.
        QVERIFY(budget.TopUp(500, never));
        // A second waits for the first to end, and gives up when stopped.
        std::atomic<bool> stop{false};
        std::atomic<int> second{-1};
        std::thread topUp([&] { second = budget.TopUp(10, stop) ? 1 : 0; });
        QTest::qWait(100);
        QCOMPARE(second.load(), -1);
        budget.EndTopUp(500);
        QTRY_COMPARE(second.load(), 1);
        topUp.join();
        budget.EndTopUp(10);
        QVERIFY(budget.TopUp(60, never));
        std::thread stopped([&] { second = budget.TopUp(60, stop) ? 1 : 0; });
        stop.store(true);
        stopped.join();
        QCOMPARE(second.load(), 0);
        budget.EndTopUp(60);
        budget.Release(30);
        budget.Release(30);
        waiter.join();
        QCOMPARE(budget.InUse(), qint64(0));
    }
};

VARO_TEST_GUI_MAIN(TestMovieAnswers)
#include "test_movieanswers.moc"
