// Movie over GStreamer with fake sinks: opening and refusing files, length,
// size, seeks, the end, volume, bass and treble in the elements, band levels
// and frames.
#include "testutils/testmain.h"

#include "media/player/movie.h"
#include "playerfixtures.h"

#include <QElapsedTimer>
#include <gst/gst.h>

class TestMovie : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;

    QString F(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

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
        Movie::SetFakeSinks(true);
        QVERIFY(PlayerFixtures::WriteWav(F("tone.wav"), 2.0));
        QVERIFY(PlayerFixtures::WriteWav(F("short.wav"), 0.3));
        QVERIFY(PlayerFixtures::WriteWav(F("loudthensilent.wav"), 2.5, 1.5));
        haveMp3 = PlayerFixtures::WriteMp3(F("tagged.mp3"), 3.0, true)
            && PlayerFixtures::WriteMp3(F("plain.mp3"), 3.0, false);
        haveVideo = PlayerFixtures::WriteVideo(F("clip.ogv"), 320, 240, 50)
            && PlayerFixtures::WriteVideo(F("withsound.ogv"), 160, 120, 25, true);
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
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("sound");
        QTest::newRow("wav") << "tone.wav" << "WAV" << 2.0 << QSize() << true;
        QTest::newRow("wav through playbin") << "tone.wav" << "" << 2.0 << QSize() << true;
        QTest::newRow("tagged mp3") << "tagged.mp3" << "MP3" << 3.0 << QSize() << true;
        QTest::newRow("mp3 without a tag") << "plain.mp3" << "MP3" << 3.0 << QSize() << true;
        QTest::newRow("video") << "clip.ogv" << "Ogg" << 2.0 << QSize(320, 240) << false;
        QTest::newRow("video with sound") << "withsound.ogv" << "Ogg" << 1.0 << QSize(160, 120) << true;
    }
    void opensAndTellsWhatItHolds()
    {
        QFETCH(QString, file);
        QFETCH(QString, label);
        QFETCH(double, duration);
        QFETCH(QSize, size);
        QFETCH(bool, sound);
        if ((file.endsWith(QLatin1String(".mp3")) && !haveMp3) || (file.endsWith(QLatin1String(".ogv")) && !haveVideo))
            QSKIP("encoder missing");
        auto movie = Movie::Open(F(qPrintable(file)), label);
        QVERIFY(movie);
        QVERIFY2(qAbs(movie->Duration() - duration) < 0.1, qPrintable(QString::number(movie->Duration())));
        QCOMPARE(movie->NaturalSize().isEmpty() ? QSize() : movie->NaturalSize(), size);
        QCOMPARE(movie->HasSound(), sound);
        QCOMPARE(movie->Position(), 0.0);
        if (size.isValid()) {
            QTRY_VERIFY(!movie->Frame().isNull());
            QCOMPARE(movie->Frame().size(), size);
            QCOMPARE(movie->FrameAt(0.5).size(), size);
        }
    }

    // Files that are no movie give nothing, and quickly: every wait is bounded.
    void refusesWhatIsNoMovie_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("label");
        QTest::newRow("text file") << "notes.txt" << "";
        QTest::newRow("text file called MP3") << "notes.txt" << "MP3";
        QTest::newRow("empty mp3") << "empty.mp3" << "MP3";
        QTest::newRow("truncated mp3") << "truncated.mp3" << "MP3";
        QTest::newRow("missing file") << "gone.wav" << "WAV";
    }
    void refusesWhatIsNoMovie()
    {
        QFETCH(QString, file);
        QFETCH(QString, label);
        if (file == QLatin1String("truncated.mp3") && !haveMp3)
            QSKIP("encoder missing");
        QElapsedTimer t;
        t.start();
        QVERIFY(!Movie::Open(F(qPrintable(file)), label));
        QVERIFY(t.elapsed() < 2 * Movie::PrerollMs);
    }

    void refusesVideoWithoutItsDecoder()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        GstElementFactory* decoder = gst_element_factory_find("theoradec");
        QVERIFY(decoder);
        const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(decoder));
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), GST_RANK_NONE);
        const bool opened = bool(Movie::Open(F("clip.ogv")));
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(decoder), rank);
        gst_object_unref(decoder);
        QVERIFY(!opened);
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
        auto movie = Movie::Open(F("tone.wav"), QStringLiteral("WAV"));
        QVERIFY(movie);
        movie->SetPosition(to);
        QCOMPARE(movie->Position(), at);
        // Once the seek has settled, the pipeline itself reports it.
        QTRY_VERIFY(qAbs(movie->Position() - at) < 0.03);
    }

    void playsToItsEnd()
    {
        auto movie = Movie::Open(F("short.wav"), QStringLiteral("WAV"));
        QVERIFY(movie);
        QSignalSpy ended(movie.get(), &Movie::EndReached);
        movie->Play();
        QVERIFY(ended.wait(10000));
        QVERIFY(movie->AtEnd());
        QCOMPARE(movie->Position(), movie->Duration());
        movie->SetPosition(0);
        QVERIFY(!movie->AtEnd());
        QCOMPARE(movie->Position(), 0.0);
    }

    void toneSettingsReachTheElements()
    {
        auto movie = Movie::Open(F("tone.wav"), QStringLiteral("WAV"));
        QVERIFY(movie);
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
        QTest::addColumn<QString>("label");
        QTest::newRow("hand-made pipeline") << "WAV";
        QTest::newRow("playbin") << "";
    }
    void levelsRiseAndFall()
    {
        QFETCH(QString, label);
        auto movie = Movie::Open(F("loudthensilent.wav"), label);
        QVERIFY(movie);
        movie->SetVolume(255);
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(MaxLevel(movie->Levels()) > 150, 8000);
        QCOMPARE(movie->Levels().size(), 8);
        QTRY_VERIFY_WITH_TIMEOUT(movie->Position() > 2.8, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(MaxLevel(movie->Levels()), 0, 8000);
        QVERIFY(movie->LevelReadings() >= 20);
    }
};

VARO_TEST_GUI_MAIN(TestMovie)
#include "test_movie.moc"
