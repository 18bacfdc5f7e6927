// Movies on a share that stops answering: opens left before they opened,
// an open that gives up saying the file does not answer, movies let go
// while held, and frame grabs that hold only their own medium.
#include "movietest.h"

#include "browser/thumbs/thumbcache.h"
#include "media/player/videoframe.h"
#include "testutils/stalledshare.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

class TestMovieStalledShare : public MovieTest {
    Q_OBJECT

    // A share that stops answering past its first 256 KiB, holding `names`
    // copies of the snow movie; skipped where FUSE cannot be mounted.
    static constexpr qint64 kAnswered = 256 * 1024;

    // Opens `path` on a thread of its own: true when it opened within
    // `ms`; one that has not by then is cancelled and waited for.
    static bool OpensWithin(const QString& path, int ms)
    {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        Movie::Failure failure = Movie::Failure::Cancelled;
        std::thread open([&] {
            failure = Movie::Open(Movie::Request{path, {}, false, &cancel}).failure;
            done.store(true);
        });
        QElapsedTimer waited;
        waited.start();
        while (!done.load() && waited.elapsed() < ms)
            QThread::msleep(10);
        cancel.store(true);
        open.join();
        return failure == Movie::Failure::None;
    }

private Q_SLOTS:
    void cancelledOpensOnAStalledShare_data()
    {
        QTest::addColumn<int>("cancelled");
        QTest::newRow("two cancelled opens") << 2;
        QTest::newRow("three cancelled opens") << 3;
    }

    // Movies on a share that stopped answering, each clicked and left
    // before it opened: the files on this machine clicked next still play.
    void cancelledOpensOnAStalledShare()
    {
        QFETCH(int, cancelled);
        if (!haveSnow || !haveMp3)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(kAnswered);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        std::vector<std::thread> opens;
        std::vector<std::unique_ptr<std::atomic<bool>>> cancels;
        const auto letGo = qScopeGuard([&] {
            for (auto& cancel : cancels)
                cancel->store(true);
            share.Release();
            for (std::thread& t : opens)
                t.join();
        });
        for (int i = 0; i < cancelled; ++i) {
            const QString name = QStringLiteral("/movie%1.ogv").arg(i);
            QVERIFY(QFile::copy(F("snow.ogv"), share.Source() + name));
            cancels.push_back(std::make_unique<std::atomic<bool>>(false));
            std::atomic<bool>* cancel = cancels.back().get();
            opens.emplace_back([path = share.Mounted() + name, cancel] {
                Movie::Open(Movie::Request{path, {}, false, cancel});
            });
            // Clicked a while apart: each is in a read the share holds.
            QThread::msleep(700);
            cancel->store(true);
        }
        QVERIFY(OpensWithin(F("plain.mp3"), 15000));
        QVERIFY(OpensWithin(F("clip.ogv"), 15000));
    }

    // An open whose file never gives its first buffer gives up, saying the
    // file does not answer (the window names it), not that it is no movie.
    void openOfAFileThatStopsAnsweringGivesUp()
    {
        if (!haveSnow)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(kAnswered);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F("snow.ogv"), share.Source() + QStringLiteral("/far.ogv")));
        Movie::SetPrerollMsForTest(1000);
        std::atomic<bool> cancel{false};
        std::atomic<Movie::Failure> failure{Movie::Failure::None};
        std::thread open([&] {
            failure = Movie::Open(Movie::Request{share.Mounted() + QStringLiteral("/far.ogv"), {}, false, &cancel}).failure;
        });
        const auto letGo = qScopeGuard([&] {
            Movie::SetPrerollMsForTest(0);
            share.Release();
            open.join();
            QTRY_COMPARE_WITH_TIMEOUT(Movie::BeingLetGo(), 0, 20000);
        });
        // Its pipeline goes down only once the share answers: the failure
        // is known long before.
        QTRY_VERIFY_WITH_TIMEOUT(failure.load() != Movie::Failure::None, 10000);
        QCOMPARE(failure.load(), Movie::Failure::NotAnswering);
    }

    // A movie let go while its share stopped answering goes down only when
    // the share answers; every movie let go after it goes down at once.
    void moviesLetGoAfterAStalledOneGoDown()
    {
        if (!haveSnow)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(kAnswered);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F("snow.ogv"), share.Source() + QStringLiteral("/far.ogv")));
        share.Release();
        const auto letGo = qScopeGuard([&] {
            share.Release();
            QTRY_COMPARE_WITH_TIMEOUT(Movie::BeingLetGo(), 0, 20000);
        });
        const int before = Movie::PipelinesUp();
        // As the player lets each movie go when the next is clicked.
        std::unique_ptr<Movie> movie = Movie::Open(share.Mounted() + QStringLiteral("/far.ogv"));
        QVERIFY(movie);
        movie->Play();
        QTest::qWait(300);
        // The share stops answering while the movie plays: its next read
        // is held.
        share.Stall();
        QTest::qWait(2500);
        for (int i = 0; i < 5; ++i) {
            Movie::LetGo(std::move(movie));
            movie = Open(QStringLiteral("clip.ogv"));
            QVERIFY(movie);
            movie->Play();
            QTest::qWait(200);
        }
        // A photo clicked: the last movie is let go too.
        Movie::LetGo(std::move(movie));
        // Each teardown takes its pipeline down before its thread is done:
        // both counts settle, however long a busy machine takes.
        QTRY_COMPARE_WITH_TIMEOUT(Movie::PipelinesUp(), before + 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Movie::BeingLetGo(), 1, 60000);
    }

    // Grabs of frames on a share that stopped answering give up and say
    // so; grabs of files elsewhere, for outputs and thumbnails, go on.
    void stuckGrabsHoldOnlyTheirMedium()
    {
        if (!haveSnow)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(kAnswered);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        VideoFrame::SetPatienceForTest(300);
        const auto restore = qScopeGuard([&] {
            VideoFrame::SetPatienceForTest(0);
            share.Release();
            QTRY_COMPARE_WITH_TIMEOUT(VideoFrame::AbandonedGrabs(), 0, 20000);
        });
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("/movie%1.ogv").arg(i);
            QVERIFY(QFile::copy(F("snow.ogv"), share.Source() + name));
            const VideoFrame::Result grabbed = VideoFrame::Take(share.Mounted() + name, 1.0);
            QVERIFY(grabbed.frame.isNull());
            QCOMPARE(grabbed.outcome, VideoFrame::Outcome::NotAnswering);
        }
        QCOMPARE(VideoFrame::AbandonedGrabs(), VideoFrame::MostAbandonedPerMedium);
        const VideoFrame::Result local = VideoFrame::Take(F("clip.ogv"), 1.0);
        QCOMPARE(local.outcome, VideoFrame::Outcome::Taken);
        QCOMPARE(local.frame.size(), QSize(320, 240));
        QVERIFY(!VaroThumbCache::MakePicVideo(F("withsound.ogv")).isNull());
    }
};

VARO_TEST_GUI_MAIN(TestMovieStalledShare)
#include "test_movie_stalledshare.moc"
