// Opening movies over GStreamer with fake sinks: what each holds (length,
// size, sound, first frame) with the pipeline chosen by the bytes, every
// kind the lists send to the player, and files that are no movie or lack
// their decoder refused.
#include "movietest.h"

#include "playerfixtures.h"

#include <QElapsedTimer>
#include <gst/gst.h>

class TestMovieOpening : public MovieTest {
    Q_OBJECT

private Q_SLOTS:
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
    // Rows naming a sound-only file carry an invalid QSize, so the size check below expects 0 by 0
    // for them. The mismatched names, a WAV called .mp3 and an MP3 called .wav, must still give
    // their own length.
    void opensAndTellsWhatItHolds()
    {
        QFETCH(QString, file);
        QFETCH(bool, playbin);
        QFETCH(double, duration);
        QFETCH(QSize, size);
        QFETCH(bool, sound);
        // Rows that need the MP3 or Theora fixtures are skipped when those encoders were not
        // found.
        if ((file.contains(QLatin1String("mp3")) && !haveMp3) || (file.endsWith(QLatin1String(".ogv")) && !haveVideo))
            QSKIP("encoder missing");
        auto movie = Open(file, playbin);
        QVERIFY(movie);
        // MPEG audio's length is counted after the open, and arrives late.
        QTRY_VERIFY2(qAbs(movie->Duration() - duration) < 0.1, qPrintable(QString::number(movie->Duration())));
        QCOMPARE(movie->NaturalSize(), size.isValid() ? size : QSize(0, 0));
        QCOMPARE(movie->HasSound(), sound);
        // A freshly opened movie always stands at zero, before any play or seek.
        QCOMPARE(movie->Position(), 0.0);
        if (size.isValid()) {
            // The first frame may arrive after the open returns, so it is retried. FrameAt(0.5)
            // must then give a picture of the same size from half a second in.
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
        // 25 buffers at 25 frames a second make one second of picture.
        const QByteArray video = "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! ";
        // 25 buffers of 1764 samples are 44100 samples, one second at 44100 Hz. The leading space
        // keeps this branch apart from the filesink it is appended to.
        const QByteArray sound = " audiotestsrc num-buffers=25 samplesperbuffer=1764 ! audio/x-raw,rate=44100 ! ";
        // The muxer is named mux, so the sound branch's closing "mux." feeds it as a second
        // stream.
        QTest::newRow("MPEG program stream") << "movie.mpg"
            << video + "avenc_mpeg4 name=enc ! mpeg4videoparse ! mpegpsmux name=mux ! filesink name=out" + sound + "avenc_mp2 ! mpegaudioparse ! mux." << true << true;
        QTest::newRow("MPEG transport stream") << "movie.ts"
            << video + "avenc_mpeg4 name=enc ! mpeg4videoparse ! mpegtsmux name=mux ! filesink name=out" + sound + "avenc_mp2 ! mpegaudioparse ! mux." << true << true;
        QTest::newRow("Windows Media video") << "movie.wmv"
            << video + "avenc_wmv2 name=enc ! asfmux name=mux ! filesink name=out" + sound + "avenc_wmav2 ! mux." << true << true;
        QTest::newRow("Windows Media audio") << "sound.wma" << sound + "avenc_wmav2 ! asfmux ! filesink name=out" << false << true;
        // An empty pipeline marks the MIDI row, whose bytes come ready-made from the fixtures
        // instead of an encoder.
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
        // Set up before Play so that every PictureFound signal is counted.
        QSignalSpy found(movie.get(), &Movie::PictureFound);
        movie->Play();
        if (sound) {
            // Level readings show that sound really flows before HasSound is trusted.
            QTRY_VERIFY_WITH_TIMEOUT(movie->LevelReadings() > 0, 10000);
            QVERIFY(movie->HasSound());
        }
        // Any length past half a second is awaited first, then the exact one within 0.1 s. MIDI is
        // two seconds, every other kind one.
        QTRY_VERIFY_WITH_TIMEOUT(movie->Duration() > 0.5, 10000);
        const double length = file.endsWith(QLatin1String(".mid")) ? 2.0 : 1.0;
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(movie->Duration() - length) < 0.1, qPrintable(QString::number(movie->Duration())), 5000);
        if (video) {
            // A transport stream may show its picture track only once it plays.
            QTRY_VERIFY_WITH_TIMEOUT(!movie->Frame().isNull(), 10000);
            QCOMPARE(movie->NaturalSize(), QSize(320, 240));
            // The picture may be announced late, but never more than once.
            QVERIFY(found.size() <= 1);
        } else {
            QVERIFY(!movie->HasVideo());
        }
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
        // Movie::Open is called directly, so that the failure kind of a refused open can be read.
        const Movie::Opened opened = Movie::Open(Movie::Request{F(qPrintable(file))});
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::NotAMovie);
        // Each refusal must come back sooner than the preroll wait, so no case is allowed to sit
        // out that timeout.
        QVERIFY(t.elapsed() < Movie::PrerollMs);
    }

    void refusesVideoWithoutItsDecoder()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        // gst_element_factory_find returns a reference of its own, released once the rank is
        // restored.
        GstElementFactory* decoder = gst_element_factory_find("theoradec");
        QVERIFY(decoder);
        const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(decoder));
        // At GST_RANK_NONE the decoder is left out of automatic plugging, so the open finds no
        // decoder for the Theora stream.
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), GST_RANK_NONE);
        const Movie::Opened opened = Movie::Open(Movie::Request{F("clip.ogv")});
        // The rank is put back before any check, because a failing QVERIFY returns at once and
        // would otherwise leave the decoder out for later tests.
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), rank);
        gst_object_unref(decoder);
        QVERIFY(!opened.movie);
        QCOMPARE(opened.failure, Movie::Failure::MissingDecoder);
        // The refusal must also name what is lacking, not only give the failure kind.
        QVERIFY(!opened.missing.isEmpty());
    }
};

VARO_TEST_GUI_MAIN(TestMovieOpening)
#include "test_movie_opening.moc"
