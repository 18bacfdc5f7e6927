// The lengths of movies and sounds: MPEG audio and ADTS counted frame by
// frame (late, off the opening thread), lengths learnt while playing, and
// MP3s joined end to end or in free format, played to their end.
#include "movietest.h"

#include "playerfixtures.h"
#include "testutils/filebytes.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <ctime>

class TestMovieLengths : public MovieTest {
    Q_OBJECT

    static double ThreadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }

private Q_SLOTS:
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
};

VARO_TEST_GUI_MAIN(TestMovieLengths)
#include "test_movie_lengths.moc"
