// Playing a movie: MPEG audio between tags timed from its first frame and
// tags at its end never heard, seeks kept inside the movie, the end,
// volume, bass and treble in the elements, and the band levels.
#include "movietest.h"

#include "playerfixtures.h"
#include "testutils/filebytes.h"

#include <QElapsedTimer>

class TestMoviePlaying : public MovieTest {
    Q_OBJECT

private Q_SLOTS:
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

VARO_TEST_GUI_MAIN(TestMoviePlaying)
#include "test_movie_playing.moc"
