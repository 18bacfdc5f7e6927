// Frames taken from movies: at the player's position, wherever it stands
// (the last picture once the picture has ended), and frames past the
// memory rule weighed from the streams and never decoded.
#include "movietest.h"

#include "browser/thumbs/thumbcache.h"
#include "media/player/videoframe.h"
#include "playerfixtures.h"
#include "testutils/filebytes.h"
#include "testutils/memoryfigures.h"

#include <QtEndian>

class TestMovieFrames : public MovieTest {
    Q_OBJECT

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

private Q_SLOTS:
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
};

VARO_TEST_GUI_MAIN(TestMovieFrames)
#include "test_movie_frames.moc"
