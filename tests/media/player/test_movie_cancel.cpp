// Opens that are cancelled or wait their turn: the memory and tag lists a
// cancelled open leaves, how soon it ends (also among endless tags in
// front), and at most two openings holding a pipeline at once.
#include "movietest.h"

#include "platform/largeblocks.h"
#include "testutils/filebytes.h"
#include "testutils/memoryfigures.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <gst/gst.h>
#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

class TestMovieCancel : public MovieTest {
    Q_OBJECT

    // Tag lists alive now, as GStreamer's leak tracer counts them; -1
    // without the tracer.
    static int LiveTagLists()
    {
        int live = -1;
        GList* tracers = gst_tracing_get_active_tracers();
        for (GList* t = tracers; t; t = t->next) {
            if (qstrcmp(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0)
                continue;
            GstStructure* info = nullptr;
            g_signal_emit_by_name(t->data, "get-live-objects", &info);
            const GValue* list = info ? gst_structure_get_value(info, "live-objects-list") : nullptr;
            live = 0;
            for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
                const GValue* object = gst_structure_get_value(
                    gst_value_get_structure(gst_value_list_get_value(list, i)), "object");
                live += object && G_VALUE_TYPE(object) == GST_TYPE_TAG_LIST;
            }
            if (info)
                gst_structure_free(info);
        }
        g_list_free_full(tracers, gst_object_unref);
        return live;
    }

private Q_SLOTS:
    // Opens of an MP3 with a large cover picture, each cancelled at its own
    // moment of the preroll (some in the middle of reading the tag), keep
    // none of the pictures once they have ended: whether the teardown lets a
    // preroll under way finish first or stops it in its middle.
    void cancelledOpensKeepNoMemory_data()
    {
        QTest::addColumn<int>("settleMs");
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<int>("stepMs");
        QTest::newRow("preroll let finish") << 3000 << 10 << 25;
        QTest::newRow("preroll stopped midway") << 0 << 120 << 12;
    }
    void cancelledOpensKeepNoMemory()
    {
        QFETCH(int, settleMs);
        QFETCH(int, firstMs);
        QFETCH(int, stepMs);
        if (!haveMp3)
            QSKIP("encoder missing");
        QVERIFY(TestUtils::WriteAll(F("cover.mp3"), CoverTag(20 * 1024 * 1024) + TestUtils::ReadAll(F("plain.mp3"))));
        Open(QStringLiteral("cover.mp3"));  // the plug-ins loaded, the heaps grown
        const double before = MemoryFigures::RssMb();
        const int tags = LiveTagLists();
        Movie::SetSettleMs(settleMs);
        const auto restore = qScopeGuard([] { Movie::SetSettleMs(3000); });
        for (int i = 0; i < 20; ++i) {
            std::atomic<bool> cancel{false};
            std::thread open([&] { Movie::Open(Movie::Request{F("cover.mp3"), {}, false, &cancel}); });
            QThread::msleep(firstMs + stepMs * i);
            cancel.store(true);
            open.join();
        }
        Platform::ReturnFreeMemory();
        const double grown = MemoryFigures::RssMb() - before;
        // Read after the memory: the tracer's list lets go of what nobody owns.
        QCOMPARE(LiveTagLists(), tags);
        QVERIFY2(grown < 40, qPrintable(QStringLiteral("%1 MB kept").arg(grown)));
    }

    // A cancelled open gives up within a moment and keeps nothing.
    void cancelledOpenEnds()
    {
        std::atomic<bool> cancel{true};
        QElapsedTimer t;
        t.start();
        const Movie::Opened opened = Movie::Open(Movie::Request{F("tone.wav"), {}, false, &cancel});
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::Cancelled);
        QVERIFY(t.elapsed() < 5000);
    }

    // Opens at once, as when keying through a folder of videos: two at most
    // hold a pipeline, the rest wait their turn; one cancelled while it waits
    // is dropped without building one, and the newest still opens.
    void atMostTwoOpeningsHoldAPipeline()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        constexpr int kOpens = 6;
        Movie::PeakPipelineOpenings();
        for (bool cancelAllButLast : {false, true}) {
            std::atomic<bool> cancel[kOpens];
            Movie::Failure failures[kOpens];
            std::vector<std::thread> opens;
            for (int i = 0; i < kOpens; ++i) {
                cancel[i].store(false);
                opens.emplace_back([&, i] {
                    failures[i] = Movie::Open(Movie::Request{F("clip.ogv"), {}, false, &cancel[i]}).failure;
                });
            }
            if (cancelAllButLast)
                for (int i = 0; i + 1 < kOpens; ++i)
                    cancel[i].store(true);
            for (std::thread& t : opens)
                t.join();
            QVERIFY(Movie::PeakPipelineOpenings() <= 2);
            QCOMPARE(failures[kOpens - 1], Movie::Failure::None);
            if (!cancelAllButLast)
                QVERIFY(std::all_of(failures, failures + kOpens, [](Movie::Failure f) { return f == Movie::Failure::None; }));
        }
    }

    // Tags in front are stepped over by their sizes, hearing the cancel: an
    // open left while it walks 300 MB of empty tags, or a 4 GB file with an
    // empty tag at every MiB, ends within a few milliseconds of work.
    void openLeftAmongTags_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("spacing");
        QTest::newRow("300 MB of empty tags") << (qint64(300) << 20) << qint64(10);
        QTest::newRow("4 GB, an empty tag at every MiB") << (qint64(4) << 30) << (qint64(1) << 20);
    }
    void openLeftAmongTags()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, spacing);
        const QByteArray tag("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
        {
            QFile out(F("tags.mp3"));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (spacing == tag.size()) {
                const QByteArray block = tag.repeated(100000);
                for (qint64 written = 0; written < size; written += block.size())
                    QCOMPARE(out.write(block), qint64(block.size()));
            } else {
                QVERIFY(out.resize(size));  // sparse: no disk used
                for (qint64 at = 0; at < size; at += spacing)
                    QVERIFY(out.seek(at) && out.write(tag) == tag.size());
            }
        }
        const auto cleanup = qScopeGuard([this] { QFile::remove(F("tags.mp3")); });
        clockid_t opener;
        QCOMPARE(pthread_getcpuclockid(pthread_self(), &opener), 0);
        const auto cpu = [opener] {
            timespec t{};
            clock_gettime(opener, &t);
            return double(t.tv_sec) + t.tv_nsec / 1e9;
        };
        std::atomic<bool> cancel{false};
        double left = -1;
        std::thread user([&] {
            QThread::msleep(50);
            left = cpu();
            cancel.store(true);
        });
        const Movie::Opened opened = Movie::Open(Movie::Request{F("tags.mp3"), {}, false, &cancel});
        const double done = cpu();
        user.join();
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::Cancelled);
        QVERIFY2(done - left < 0.010, qPrintable(QStringLiteral("%1 ms of work after it was left").arg((done - left) * 1000)));
    }
};

VARO_TEST_GUI_MAIN(TestMovieCancel)
#include "test_movie_cancel.moc"
