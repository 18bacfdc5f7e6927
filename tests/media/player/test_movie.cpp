// Movie over GStreamer with fake sinks: opening and refusing files, the
// pipeline chosen by the bytes, lengths counted or learnt late, size, seeks,
// the end, volume, bass and treble in the elements from the start, band
// levels and frames; cancelling an open.
#include "testutils/filebytes.h"
#include "testutils/testmain.h"

#include "browser/thumbs/thumbcache.h"
#include "media/player/movie.h"
#include "media/player/videoframe.h"
#include "playerfixtures.h"
#include "testutils/stalledshare.h"
#include "platform/largeblocks.h"
#include "testutils/memoryfigures.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <gst/gst.h>
#include <QtEndian>
#include <pthread.h>
#include <sys/stat.h>
#include <algorithm>
#include <ctime>
#include <thread>

class TestMovie : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;
    bool haveSnow = false;

    QString F(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    std::unique_ptr<Movie> Open(const QString& name, bool playbin = false, Movie::Tone tone = {}) const
    {
        return Movie::Open(Movie::Request{F(qPrintable(name)), tone, playbin}).movie;
    }
    static bool Copy(const QString& from, const QString& to)
    {
        QFile::remove(to);
        return QFile::copy(from, to);
    }

    // An ID3v2.3 tag holding one cover picture of `bytes`.
    static QByteArray CoverTag(int bytes)
    {
        QByteArray picture(bytes, '\0');
        for (qsizetype i = 0; i < picture.size(); i += 4096)
            picture[i] = char(i / 4096);  // every page a page of its own
        const QByteArray body = QByteArray("\0image/jpeg\0\x03\0", 14) + picture;
        QByteArray frame = "APIC";
        frame.append(char(body.size() >> 24)).append(char(body.size() >> 16)).append(char(body.size() >> 8)).append(char(body.size()));
        frame += QByteArray(2, '\0') + body;
        const int n = int(frame.size());
        QByteArray tag("ID3\x03\x00\x00", 6);
        tag.append(char((n >> 21) & 0x7f)).append(char((n >> 14) & 0x7f)).append(char((n >> 7) & 0x7f)).append(char(n & 0x7f));
        return tag + frame;
    }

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

    static double ThreadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }

    // Ten seconds of snow, 2.5 MB: its reads go on as it plays, and an
    // open reads past its first 256 KiB before it has a picture.
    bool WriteSnow(const QString& path) const
    {
        return PlayerFixtures::Encode("videotestsrc num-buffers=250 pattern=snow ! "
                                      "video/x-raw,width=160,height=120,framerate=25/1 ! theoraenc ! "
                                      "oggmux ! filesink name=out",
                                      path);
    }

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

    static int MaxLevel(const QByteArray& levels)
    {
        int m = 0;
        for (char c : levels)
            m = qMax(m, int(quint8(c)));
        return m;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Before GStreamer starts: the tag lists are counted.
        qputenv("GST_TRACERS", "leaks(filters=\"GstTagList\")");
        Movie::SetFakeSinks(true);
        QVERIFY(PlayerFixtures::WriteWav(F("tone.wav"), 2.0));
        QVERIFY(PlayerFixtures::WriteWav(F("short.wav"), 0.3));
        QVERIFY(PlayerFixtures::WriteWav(F("loudthensilent.wav"), 2.5, 1.5));
        haveMp3 = PlayerFixtures::WriteMp3(F("tagged.mp3"), 3.0, true)
            && PlayerFixtures::WriteMp3(F("plain.mp3"), 3.0, false);
        haveVideo = PlayerFixtures::WriteVideo(F("clip.ogv"), 320, 240, 50)
            && PlayerFixtures::WriteVideo(F("withsound.ogv"), 160, 120, 25, true);
        // Files named for what they are not: the bytes choose the pipeline.
        QVERIFY(Copy(F("tone.wav"), F("wave.mp3")));
        if (haveMp3)
            QVERIFY(Copy(F("plain.mp3"), F("mpeg.wav")));
        QVERIFY(mkfifo(QFile::encodeName(F("pipe.mp3")).constData(), 0600) == 0);
        haveSnow = haveVideo && WriteSnow(F("snow.ogv"));
        QFile text(F("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray(4000, 'x')) > 0);
        text.close();
        QFile empty(F("empty.mp3"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        if (haveMp3) {
            QFile whole(F("tagged.mp3"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            QFile cut(F("truncated.mp3"));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(whole.read(60));  // the tag's head and nothing else
        }
    }

    void opensAndTellsWhatItHolds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("playbin");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sound");
        QTest::newRow("wav") << "tone.wav" << false << 2.0 << QSize() << true;
        QTest::newRow("wav through playbin") << "tone.wav" << true << 2.0 << QSize() << true;
        QTest::newRow("tagged mp3") << "tagged.mp3" << false << 3.0 << QSize() << true;
        QTest::newRow("mp3 without a tag") << "plain.mp3" << false << 3.0 << QSize() << true;
        QTest::newRow("wav named .mp3") << "wave.mp3" << false << 2.0 << QSize() << true;
        QTest::newRow("mp3 named .wav") << "mpeg.wav" << false << 3.0 << QSize() << true;
        QTest::newRow("video") << "clip.ogv" << false << 2.0 << QSize(320, 240) << false;
        QTest::newRow("video with sound") << "withsound.ogv" << false << 1.0 << QSize(160, 120) << true;
    }
    void opensAndTellsWhatItHolds()
    {
        QFETCH(QString, file);
        QFETCH(bool, playbin);
        QFETCH(double, duration);
        QFETCH(QSize, size);
        QFETCH(bool, sound);
        if ((file.contains(QLatin1String("mp3")) && !haveMp3) || (file.endsWith(QLatin1String(".ogv")) && !haveVideo))
            QSKIP("encoder missing");
        auto movie = Open(file, playbin);
        QVERIFY(movie);
        // MPEG audio's length is counted after the open, and arrives late.
        QTRY_VERIFY2(qAbs(movie->Duration() - duration) < 0.1, qPrintable(QString::number(movie->Duration())));
        QCOMPARE(movie->NaturalSize(), size.isValid() ? size : QSize(0, 0));
        QCOMPARE(movie->HasSound(), sound);
        QCOMPARE(movie->Position(), 0.0);
        if (size.isValid()) {
            QTRY_VERIFY(!movie->Frame().isNull());
            QCOMPARE(movie->Frame().size(), size);
            QCOMPARE(movie->FrameAt(0.5).size(), size);
        }
    }

    // Every kind the lists send to the player opens, each made here by
    // GStreamer's own encoders and muxers, and tells its length of a second
    // (the MIDI file's notes last two).
    void everyListedKindOpens_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("pipeline");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("sound");
        const QByteArray video = "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! ";
        const QByteArray sound = " audiotestsrc num-buffers=25 samplesperbuffer=1764 ! audio/x-raw,rate=44100 ! ";
        QTest::newRow("MPEG program stream") << "movie.mpg"
            << video + "avenc_mpeg4 name=enc ! mpeg4videoparse ! mpegpsmux name=mux ! filesink name=out" + sound + "avenc_mp2 ! mpegaudioparse ! mux." << true << true;
        QTest::newRow("MPEG transport stream") << "movie.ts"
            << video + "avenc_mpeg4 name=enc ! mpeg4videoparse ! mpegtsmux name=mux ! filesink name=out" + sound + "avenc_mp2 ! mpegaudioparse ! mux." << true << true;
        QTest::newRow("Windows Media video") << "movie.wmv"
            << video + "avenc_wmv2 name=enc ! asfmux name=mux ! filesink name=out" + sound + "avenc_wmav2 ! mux." << true << true;
        QTest::newRow("Windows Media audio") << "sound.wma" << sound + "avenc_wmav2 ! asfmux ! filesink name=out" << false << true;
        QTest::newRow("MIDI") << "tune.mid" << QByteArray() << false << true;
    }
    void everyListedKindOpens()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, pipeline);
        QFETCH(bool, video);
        QFETCH(bool, sound);
        if (pipeline.isEmpty()) {
            QFile midi(F(qPrintable(file)));
            QVERIFY(midi.open(QIODevice::WriteOnly) && midi.write(PlayerFixtures::MidiFile()) > 0);
        } else {
            QVERIFY2(PlayerFixtures::Encode(pipeline, F(qPrintable(file))), "muxer or encoder missing");
        }
        auto movie = Open(file);
        QVERIFY(movie);
        QSignalSpy found(movie.get(), &Movie::PictureFound);
        movie->Play();
        if (sound) {
            QTRY_VERIFY_WITH_TIMEOUT(movie->LevelReadings() > 0, 10000);
            QVERIFY(movie->HasSound());
        }
        QTRY_VERIFY_WITH_TIMEOUT(movie->Duration() > 0.5, 10000);
        const double length = file.endsWith(QLatin1String(".mid")) ? 2.0 : 1.0;
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(movie->Duration() - length) < 0.1, qPrintable(QString::number(movie->Duration())), 5000);
        if (video) {
            // A transport stream may show its picture track only once it plays.
            QTRY_VERIFY_WITH_TIMEOUT(!movie->Frame().isNull(), 10000);
            QCOMPARE(movie->NaturalSize(), QSize(320, 240));
            QVERIFY(found.size() <= 1);
        } else {
            QVERIFY(!movie->HasVideo());
        }
    }

    // An MPEG audio file without a length header: the length is counted
    // from every frame, not guessed from the first ones (the quiet start of
    // this one makes them small). MP2 is MPEG audio too.
    void mpegAudioLengthIsCounted_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("duration");
        QTest::newRow("VBR, quiet start, no Xing") << "vbr.mp3" << 30.0;
        QTest::newRow("MP2") << "layer2.mp2" << 3.0;
    }
    void mpegAudioLengthIsCounted()
    {
        QFETCH(QString, file);
        QFETCH(double, duration);
        if (file == QLatin1String("vbr.mp3")) {
            if (!PlayerFixtures::WriteVbrMp3(F("vbr.mp3"), 10.0, 20.0))
                QSKIP("encoder missing");
            QFile bytes(F("vbr.mp3"));
            QVERIFY(bytes.open(QIODevice::ReadOnly));
            const QByteArray head = bytes.read(4096);
            QVERIFY(!head.contains("Xing") && !head.contains("Info") && !head.contains("VBRI"));
        } else {
            QVERIFY(PlayerFixtures::Encode("audiotestsrc num-buffers=130 samplesperbuffer=1017 ! audio/x-raw,rate=44100 ! avenc_mp2 ! filesink name=out",
                                           F(qPrintable(file))));
        }
        auto movie = Open(file);
        QVERIFY(movie);
        // Counted on a thread of its own, it arrives a moment later.
        QTRY_VERIFY2(qAbs(movie->Duration() - duration) < 0.2, qPrintable(QString::number(movie->Duration())));
    }

    // The sound of a long MPEG audio file does not wait for the count of its
    // frames: the opening thread spends next to no time on the gigabyte of
    // zeros after ten seconds of sound, and the counted length arrives late.
    void longMpegAudioOpensBeforeItsCount()
    {
        if (!PlayerFixtures::WriteVbrMp3(F("long.mp3"), 2.0, 8.0))
            QSKIP("encoder missing");
        QFile file(F("long.mp3"));
        QVERIFY(file.resize(file.size() + (qint64(1) << 30)));  // sparse: no disk used
        const double cpu = ThreadCpuSeconds();
        auto movie = Open(QStringLiteral("long.mp3"));
        const double spent = ThreadCpuSeconds() - cpu;
        QVERIFY(movie);
        // Until the count arrives the length is not known: the parser's
        // guess from the quiet start is far off, and a seek goes no further
        // than what was played.
        QCOMPARE(movie->Duration(), 0.0);
        movie->SetPosition(60.0);
        QCOMPARE(movie->Position(), 0.0);
        QVERIFY2(spent < 1.0, qPrintable(QStringLiteral("%1 s of CPU to open").arg(spent)));
        QSignalSpy counted(movie.get(), &Movie::DurationChanged);
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(movie->Duration() - 10.0) < 0.2, 60000);
        QVERIFY(!counted.isEmpty());
        for (const QList<QVariant>& told : counted)
            QVERIFY2(qAbs(told.at(0).toDouble() - 10.0) < 0.2, qPrintable(told.at(0).toString()));
        // The parser's later guesses no longer replace the count.
        QTest::qWait(300);
        movie->Position();
        QVERIFY(qAbs(movie->Duration() - 10.0) < 0.2);
    }

    // A VBR ADTS AAC file (a quiet start, then noise) is counted as MPEG
    // audio is; a seek past its end stays inside the counted length.
    void adtsLengthIsCounted()
    {
        if (!PlayerFixtures::WriteVbrAac(F("vbr.aac"), 10.0, 30.0))
            QSKIP("encoder missing");
        auto movie = Open(QStringLiteral("vbr.aac"));
        QVERIFY(movie);
        QTRY_VERIFY2(qAbs(movie->Duration() - 40.0) < 0.2, qPrintable(QString::number(movie->Duration())));
        movie->SetPosition(400.0);
        QVERIFY(movie->Position() <= movie->Duration());
        QVERIFY(movie->WaitSettled(5000));
        QVERIFY(movie->Position() <= 40.2);
    }

    // ADTS AAC tells no length before it plays: the pipeline learns it
    // (an estimate while playing, the end at the latest) and says so.
    void lengthLearntLate()
    {
        QVERIFY(PlayerFixtures::Encode("audiotestsrc num-buffers=130 samplesperbuffer=1017 ! audio/x-raw,rate=44100,channels=2 ! avenc_aac ! aacparse ! audio/mpeg,stream-format=adts ! filesink name=out",
                                       F("late.aac")));
        auto movie = Open(QStringLiteral("late.aac"));
        QVERIFY(movie);
        QSignalSpy learnt(movie.get(), &Movie::DurationChanged);
        const double atOpen = movie->Duration();
        // Unknown: a seek goes no further than what was played.
        if (atOpen <= 0) {
            movie->SetPosition(2.0);
            QCOMPARE(movie->Position(), 0.0);
        }
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(movie->AtEnd(), 15000);
        QVERIFY2(qAbs(movie->Duration() - 3.0) < 0.2, qPrintable(QString::number(movie->Duration())));
        if (qAbs(atOpen - movie->Duration()) > 0.001)
            QVERIFY(!learnt.isEmpty());
        QVERIFY(movie->Position() <= movie->Duration());
    }

    // Files that are no movie give nothing, and quickly: every wait is bounded.
    // A FIFO is refused at once, never waited on for a writer.
    void refusesWhatIsNoMovie_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("text file") << "notes.txt";
        QTest::newRow("empty mp3") << "empty.mp3";
        QTest::newRow("truncated mp3") << "truncated.mp3";
        QTest::newRow("missing file") << "gone.wav";
        QTest::newRow("FIFO") << "pipe.mp3";
        QTest::newRow("folder") << ".";
    }
    void refusesWhatIsNoMovie()
    {
        QFETCH(QString, file);
        if (file == QLatin1String("truncated.mp3") && !haveMp3)
            QSKIP("encoder missing");
        QElapsedTimer t;
        t.start();
        const Movie::Opened opened = Movie::Open(Movie::Request{F(qPrintable(file))});
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::NotAMovie);
        QVERIFY(t.elapsed() < Movie::PrerollMs);
    }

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

    // MPEG audio between a large tag in front and an ID3v1 tag at the end
    // is timed from its first frame: its length, a seek to its middle and
    // its end fall where they should, and it is heard.
    void mpegAudioBetweenTagsPlays()
    {
        if (!haveMp3)
            QSKIP("encoder missing");
        const QByteArray v1 = "TAG" + QByteArray(125, ' ');
        QVERIFY(TestUtils::WriteAll(F("between.mp3"),
                                    CoverTag(4 * 1024 * 1024) + TestUtils::ReadAll(F("plain.mp3")) + v1));
        auto movie = Open(QStringLiteral("between.mp3"));
        QVERIFY(movie);
        QTRY_VERIFY2(qAbs(movie->Duration() - 3.0) < 0.1, qPrintable(QString::number(movie->Duration())));
        movie->SetPosition(1.5);
        QVERIFY(movie->WaitSettled(5000));
        QVERIFY2(qAbs(movie->Position() - 1.5) < 0.1, qPrintable(QString::number(movie->Position())));
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(movie->AtEnd(), 10000);
        QVERIFY(movie->LevelReadings() > 0);
    }

    // Tags at the end of a silent MP3 stay unheard, even an APE tag whose
    // item is made of MPEG audio frames (here those of a loud tone) and an
    // ID3v1 tag after it.
    void tagsAtTheEndAreNotHeard()
    {
        if (!haveMp3 || !PlayerFixtures::Encode("audiotestsrc wave=silence num-buffers=40 samplesperbuffer=1152 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! filesink name=out",
                                                F("silent.mp3")))
            QSKIP("encoder missing");
        const QByteArray v1 = "TAG" + QByteArray(125, ' ');
        const QByteArray ape = PlayerFixtures::ApeTag(TestUtils::ReadAll(F("plain.mp3")), false);
        QVERIFY(TestUtils::WriteAll(F("endtags.mp3"), TestUtils::ReadAll(F("silent.mp3")) + ape + v1));
        auto movie = Open(QStringLiteral("endtags.mp3"));
        QVERIFY(movie);
        movie->Play();
        int loudest = 0;
        QElapsedTimer waited;
        waited.start();
        while (!movie->AtEnd() && waited.elapsed() < 15000) {
            QTest::qWait(5);
            loudest = qMax(loudest, MaxLevel(movie->Levels()));
        }
        QVERIFY(movie->AtEnd());
        QVERIFY(movie->LevelReadings() > 0);
        QCOMPARE(loudest, 0);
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
        QTRY_COMPARE_WITH_TIMEOUT(Movie::PipelinesUp(), before + 1, 10000);
        QCOMPARE(Movie::BeingLetGo(), 1);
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

    void framesAreTakenWhereverThePlayerStands_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("light");
        const QByteArray ogg = "theoraenc ! oggmux name=mux ! filesink name=out "
                               "audiotestsrc num-buffers=86 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
                               "audioconvert ! vorbisenc ! mux.";
        const QByteArray mp4 = "avenc_mpeg4 name=enc ! mp4mux name=mux ! filesink name=out "
                               "audiotestsrc num-buffers=86 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
                               "audioconvert ! avenc_aac ! mux.";
        for (const auto& [name, encoding] : {std::pair{"ogg", ogg}, std::pair{"mp4", mp4}}) {
            QTest::addRow("%s, its first picture", name) << encoding << 0.0 << false;
            QTest::addRow("%s, its last picture", name) << encoding << 1.0 << true;
            QTest::addRow("%s, the sound goes on after the picture", name) << encoding << 1.5 << true;
            QTest::addRow("%s, played to its end", name) << encoding << 2.0 << true;
        }
    }

    // Copy and Print take the frame at the player's position: once the
    // picture has ended while the sound goes on, or the movie has played to
    // its end, that is the last picture, which the player still shows.
    void framesAreTakenWhereverThePlayerStands()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(double, seconds);
        QFETCH(bool, light);
        // 26 pictures, dark and light in turn, the first dark and the last
        // light; two seconds of sound.
        const QString path = F(qPrintable(QStringLiteral("blink%1").arg(qHash(encoding))));
        if (!QFileInfo::exists(path)
            && !PlayerFixtures::Encode("videotestsrc pattern=blink num-buffers=26 ! "
                                       "video/x-raw,width=160,height=120,framerate=25/1 ! videoconvert ! "
                                           + encoding,
                                       path))
            QSKIP("encoder missing");
        const VideoFrame::Result grabbed = VideoFrame::Take(path, seconds);
        QCOMPARE(grabbed.outcome, VideoFrame::Outcome::Taken);
        QCOMPARE(grabbed.frame.size(), QSize(160, 120));
        const int grey = qGray(grabbed.frame.pixel(80, 60));
        QVERIFY2(light ? grey > 160 : grey < 96, qPrintable(QString::number(grey)));
    }

    // A Motion JPEG movie whose headers and pictures all say 16000 by
    // 16000 (256 megapixels) with a few bytes of 64 by 64 pictures in it.
    bool WriteHugeFrames(const QString& path) const
    {
        if (!PlayerFixtures::Encode("videotestsrc num-buffers=3 ! video/x-raw,width=64,height=64,framerate=5/1 ! "
                                    "jpegenc ! avimux ! filesink name=out",
                                    path))
            return false;
        QByteArray bytes = TestUtils::ReadAll(path);
        const auto put32 = [&bytes](qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
        const auto put16be = [&bytes](qsizetype at, quint16 v) { qToBigEndian(v, bytes.data() + at); };
        const qsizetype avih = bytes.indexOf("avih");
        const qsizetype strf = bytes.indexOf("strf");
        if (avih < 0 || strf < 0)
            return false;
        put32(avih + 8 + 32, 16000);
        put32(avih + 8 + 36, 16000);
        put32(strf + 8 + 4, 16000);
        put32(strf + 8 + 8, 16000);
        if (const qsizetype vprp = bytes.indexOf("vprp"); vprp >= 0) {
            put32(vprp + 8 + 24, 16000);
            put32(vprp + 8 + 28, 16000);
        }
        int pictures = 0;
        for (qsizetype at = bytes.indexOf("\xff\xc0"); at >= 0; at = bytes.indexOf("\xff\xc0", at + 2), ++pictures) {
            put16be(at + 5, 16000);
            put16be(at + 7, 16000);
        }
        return pictures > 0 && TestUtils::WriteAll(path, bytes);
    }

    // A movie's frames are weighed from what its streams declare before
    // any is decoded: past the memory rule, the player refuses it as a
    // damaged file (frames too large) and grabs and thumbnails give
    // nothing, without ever holding such a frame.
    void framesPastTheMemoryRuleAreNeverDecoded()
    {
        QVERIFY(VideoFrame::Fits(7680 * 4320));
        QVERIFY(VideoFrame::Fits(8192 * 8192));
        QVERIFY(!VideoFrame::Fits(qint64(16000) * 16000));
        if (!WriteHugeFrames(F("huge.avi")))
            QSKIP("encoder missing");
        MemoryFigures::ResetPeak();
        const double start = MemoryFigures::RssMb();
        const Movie::Opened opened = Movie::Open(Movie::Request{F("huge.avi")});
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::TooLarge);
        const VideoFrame::Result grabbed = VideoFrame::Take(F("huge.avi"), 0.0);
        QCOMPARE(grabbed.outcome, VideoFrame::Outcome::TooLarge);
        QVERIFY(VaroThumbCache::MakePicVideo(F("huge.avi")).isNull());
        const double peak = MemoryFigures::PeakMb() - start;
        qInfo("16000 x 16000 frames: open, grab and thumbnail peak %.0f MB above the %.0f MB before", peak, start);
        QVERIFY2(peak < 1024, qPrintable(QString::number(peak)));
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

    void refusesVideoWithoutItsDecoder()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        GstElementFactory* decoder = gst_element_factory_find("theoradec");
        QVERIFY(decoder);
        const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(decoder));
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), GST_RANK_NONE);
        const Movie::Opened opened = Movie::Open(Movie::Request{F("clip.ogv")});
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), rank);
        gst_object_unref(decoder);
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::MissingDecoder);
        QVERIFY(!opened.missing.isEmpty());
    }

    void seeksStayInTheMovie_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("at");
        QTest::newRow("middle") << 1.25 << 1.25;
        QTest::newRow("before the start") << -3.0 << 0.0;
        QTest::newRow("past the end") << 40.0 << 2.0;
    }
    void seeksStayInTheMovie()
    {
        QFETCH(double, to);
        QFETCH(double, at);
        auto movie = Open(QStringLiteral("tone.wav"));
        QVERIFY(movie);
        movie->SetPosition(to);
        QCOMPARE(movie->Position(), at);
        // Once the seek has settled, the pipeline itself reports it.
        QTRY_VERIFY(qAbs(movie->Position() - at) < 0.03);
    }

    // MP3s joined end to end (with `cat`) are as long as all their parts and
    // play to the end of the last one; the second part can be sought into.
    void joinedMpegAudioPlaysToItsEnd_data()
    {
        QTest::addColumn<int>("firstRate");
        QTest::addColumn<int>("secondRate");
        QTest::addColumn<bool>("lengthFrames");
        QTest::newRow("two parts with Info frames") << 44100 << 44100 << true;
        QTest::newRow("44.1 kHz then 48 kHz") << 44100 << 48000 << false;
        QTest::newRow("MPEG-1 then MPEG-2") << 44100 << 22050 << false;
    }
    void joinedMpegAudioPlaysToItsEnd()
    {
        QFETCH(int, firstRate);
        QFETCH(int, secondRate);
        QFETCH(bool, lengthFrames);
        const QString first = F("first.mp3"), second = F("second.mp3");
        if (!PlayerFixtures::WriteMp3At(first, 1.0, firstRate, lengthFrames)
            || !PlayerFixtures::WriteMp3At(second, 2.0, secondRate, lengthFrames))
            QSKIP("no MP3 encoder");
        QFile joined(F("joined.mp3"));
        QVERIFY(joined.open(QIODevice::WriteOnly));
        for (const QString& part : {first, second}) {
            QFile in(part);
            QVERIFY(in.open(QIODevice::ReadOnly));
            joined.write(in.readAll());
        }
        joined.close();
        auto movie = Open(QStringLiteral("joined.mp3"));
        QVERIFY(movie);
        QTRY_VERIFY2(qAbs(movie->Duration() - 3.0) < 0.15, qPrintable(QString::number(movie->Duration())));
        QSignalSpy ended(movie.get(), &Movie::EndReached);
        QElapsedTimer played;
        if (lengthFrames) {
            // Into the second part; its parser finds the byte by the first
            // part's table, so a part of another rate is only played into.
            movie->SetPosition(2.0);
            QVERIFY(movie->WaitSettled(5000));
            QTRY_VERIFY2(qAbs(movie->Position() - 2.0) < 0.15, qPrintable(QString::number(movie->Position())));
        }
        played.start();
        movie->Play();
        QVERIFY(ended.wait(10000));
        // All that was left was heard, the second part's end included.
        const double left = lengthFrames ? 1.0 : 3.0;
        QVERIFY2(played.elapsed() > (left - 0.3) * 1000, qPrintable(QString::number(played.elapsed())));
        QCOMPARE(movie->Position(), movie->Duration());
    }

    // Joined files whose second part's length header is wrong in a way its
    // bytes alone do not show: it counts three times its frames, or its bytes
    // end half-way, on a frame. The length is that of all the frames.
    void joinedPartsWithWrongLengthHeaders_data()
    {
        QTest::addColumn<bool>("halfWay");
        QTest::newRow("three times its frames") << false;
        QTest::newRow("its bytes end half-way") << true;
    }
    void joinedPartsWithWrongLengthHeaders()
    {
        QFETCH(bool, halfWay);
        const QString first = F("first.mp3"), second = F("second.mp3");
        if (!PlayerFixtures::WriteMp3At(first, 1.0, 44100, true) || !PlayerFixtures::WriteMp3At(second, 2.0, 44100, true))
            QSKIP("no MP3 encoder");
        QByteArray part = TestUtils::ReadAll(second);
        // MPEG-1 stereo: the Xing header 36 bytes in, its frame and byte
        // counts 8 and 12 bytes after its name.
        QCOMPARE(part.mid(36, 4), QByteArray("Xing"));
        const auto put = [&part](int at, quint32 v) { qToBigEndian(v, part.data() + at); };
        if (halfWay) {
            // MPEG-1 Layer III at 44.1 kHz: 144 bytes a kbit/s, one more padded.
            static const int kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
            qsizetype at = 0;
            while (at < part.size() / 2)
                at += 144 * kbps[quint8(part[at + 2]) >> 4] * 1000 / 44100 + ((quint8(part[at + 2]) >> 1) & 1);
            put(48, quint32(at));
        } else {
            put(44, 3 * qFromBigEndian<quint32>(part.constData() + 44));
        }
        QVERIFY(TestUtils::WriteAll(F("joined.mp3"), TestUtils::ReadAll(first) + part));
        auto movie = Open(QStringLiteral("joined.mp3"));
        QVERIFY(movie);
        QTRY_VERIFY2(movie->Duration() > 0, "never counted");
        QVERIFY2(qAbs(movie->Duration() - 3.0) < 0.15, qPrintable(QString::number(movie->Duration())));
    }

    // A free-format MP3 (bit-rate index 0: a frame's size is told only by
    // the distance to the next) plays through the installed decoder, with
    // sound and its counted length.
    void freeFormatMpegAudioPlays()
    {
        if (!PlayerFixtures::WriteFreeFormatMp3(F("free.mp3"), 3.0))
            QSKIP("no MP3 encoder");
        auto movie = Open(QStringLiteral("free.mp3"));
        QVERIFY(movie);
        QVERIFY(movie->HasSound());
        QTRY_VERIFY2(qAbs(movie->Duration() - 3.0) < 0.1, qPrintable(QString::number(movie->Duration())));
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(MaxLevel(movie->Levels()) > 100, 5000);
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

    void playsToItsEnd()
    {
        auto movie = Open(QStringLiteral("short.wav"));
        QVERIFY(movie);
        QSignalSpy ended(movie.get(), &Movie::EndReached);
        movie->Play();
        QVERIFY(ended.wait(10000));
        QVERIFY(movie->AtEnd());
        QCOMPARE(movie->Position(), movie->Duration());
        movie->SetPosition(0);
        QVERIFY(!movie->AtEnd());
        // Still playing: the seek may be done and a moment played already.
        QVERIFY2(movie->Position() < 0.5, qPrintable(QString::number(movie->Position())));
    }

    void toneSettingsReachTheElements()
    {
        auto movie = Open(QStringLiteral("tone.wav"), false, {64, -256, 128});
        QVERIFY(movie);
        QVERIFY(qAbs(movie->VolumeFactor() - 64 / 255.0) < 1e-6);
        QCOMPARE(movie->BandGain(0), -12.0);
        QCOMPARE(movie->BandGain(2), 6.0);
        movie->SetVolume(255);
        QCOMPARE(movie->VolumeFactor(), 1.0);
        movie->SetVolume(0);
        QCOMPARE(movie->VolumeFactor(), 0.0);
        movie->SetVolume(400);
        QCOMPARE(movie->VolumeFactor(), 1.0);
        movie->SetBass(256);
        movie->SetTreble(-128);
        QCOMPARE(movie->BandGain(0), 12.0);
        QCOMPARE(movie->BandGain(1), 0.0);
        QCOMPARE(movie->BandGain(2), -6.0);
    }

    // A loud tone raises the bars, the silence after it lets them fall. The
    // tone lasts long enough to be seen on a machine busy with other tests.
    void levelsRiseAndFall_data()
    {
        QTest::addColumn<bool>("playbin");
        QTest::newRow("hand-made pipeline") << false;
        QTest::newRow("playbin") << true;
    }
    void levelsRiseAndFall()
    {
        QFETCH(bool, playbin);
        auto movie = Open(QStringLiteral("loudthensilent.wav"), playbin);
        QVERIFY(movie);
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(MaxLevel(movie->Levels()) > 150, 8000);
        QCOMPARE(movie->Levels().size(), 8);
        QTRY_VERIFY_WITH_TIMEOUT(movie->Position() > 2.8, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(MaxLevel(movie->Levels()), 0, 8000);
        QVERIFY(movie->LevelReadings() >= 20);
    }

    // At volume 0 not even the first moment is heard.
    void silentFromTheFirstMoment_data()
    {
        QTest::addColumn<bool>("playbin");
        QTest::newRow("hand-made pipeline") << false;
        QTest::newRow("playbin") << true;
    }
    void silentFromTheFirstMoment()
    {
        QFETCH(bool, playbin);
        auto movie = Open(QStringLiteral("tone.wav"), playbin, {0, 0, 0});
        QVERIFY(movie);
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(movie->LevelReadings() > 0, 8000);
        QCOMPARE(MaxLevel(movie->FirstLevels()), 0);
    }
};

VARO_TEST_GUI_MAIN(TestMovie)
#include "test_movie.moc"
