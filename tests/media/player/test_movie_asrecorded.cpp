// Movies and songs as their files hold them: a movie whose track says it is
// shown turned (a phone's) plays, grabs its frames and makes its thumbnail
// upright, and a song whose length header counts too few frames plays to
// its real end, its length replaced once its frames are counted.
#include "testutils/testmain.h"

#include "media/player/movie.h"
#include "media/player/videoframe.h"
#include "media/player/videoturn.h"
#include "playerfixtures.h"

#include <QSignalSpy>

namespace {

// How near two colours of the MPEG-4 coded bars are.
bool Near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) < 60;
}

// The colours a little inside each corner: the bars differ at every one.
QList<QRgb> Corners(const QImage& image)
{
    const int w = image.width(), h = image.height();
    const int x0 = w / 10, x1 = w - 1 - w / 10, y0 = h / 10, y1 = h - 1 - h / 10;
    return {image.pixel(x0, y0), image.pixel(x1, y0), image.pixel(x1, y1), image.pixel(x0, y1)};
}

bool SameCorners(const QImage& a, const QImage& b)
{
    const QList<QRgb> ca = Corners(a), cb = Corners(b);
    for (int i = 0; i < 4; ++i)
        if (!Near(ca[i], cb[i]))
            return false;
    return true;
}

} // namespace

class TestMovieAsRecorded : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool haveMp4 = false;
    QImage upright;  // the first frame of the movie that is not turned

    QString F(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        Movie::SetFakeSinks(true);
        haveMp4 = true;
        for (int degrees : {0, 90, 180, 270})
            haveMp4 &= PlayerFixtures::WriteTurnedMp4(F(QStringLiteral("turned%1.mp4").arg(degrees)), 160, 96, 10,
                                                      degrees);
        if (haveMp4)
            upright = VideoFrame::Take(F(QStringLiteral("turned0.mp4")), 0).frame;
    }

    void turnedMovieShowsUpright_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("not turned") << 0 << QSize(160, 96);
        QTest::newRow("a quarter clockwise") << 90 << QSize(96, 160);
        QTest::newRow("upside down") << 180 << QSize(160, 96);
        QTest::newRow("a quarter anticlockwise") << 270 << QSize(96, 160);
    }

    // Played, grabbed for Copy and Print, and grabbed for its thumbnail:
    // each time the picture the track says is shown.
    void turnedMovieShowsUpright()
    {
        QFETCH(int, degrees);
        QFETCH(QSize, shown);
        if (!haveMp4)
            QSKIP("encoder missing");
        QCOMPARE(upright.size(), QSize(160, 96));
        const QImage expected = VideoTurn{degrees, false}.Apply(upright);
        const QString path = F(QStringLiteral("turned%1.mp4").arg(degrees));

        std::unique_ptr<Movie> movie = Movie::Open(path);
        QVERIFY(movie);
        QCOMPARE(movie->NaturalSize(), shown);
        QTRY_VERIFY(!movie->Frame().isNull());
        QCOMPARE(movie->Frame().size(), shown);
        QVERIFY(SameCorners(movie->Frame(), expected));

        const VideoFrame::Result taken = VideoFrame::Take(path, 0);
        QCOMPARE(taken.outcome, VideoFrame::Outcome::Taken);
        QCOMPARE(taken.frame.size(), shown);
        QVERIFY(SameCorners(taken.frame, expected));

        const VideoFrame::Result thumb = VideoFrame::Grab(path, 0);
        QCOMPARE(thumb.outcome, VideoFrame::Outcome::Taken);
        QCOMPARE(thumb.frame.size(), shown);
        QVERIFY(SameCorners(thumb.frame, expected));
    }

    // Turning by each orientation GStreamer names, mirrored ones included,
    // maps the picture's corners where they belong.
    void turnsMapCorners_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<QPoint>("topLeftGoes");
        // A picture 4 wide and 2 high: where its top-left pixel ends up.
        QTest::newRow("rotate-0") << 0 << false << QPoint(0, 0);
        QTest::newRow("rotate-90") << 90 << false << QPoint(1, 0);
        QTest::newRow("rotate-180") << 180 << false << QPoint(3, 1);
        QTest::newRow("rotate-270") << 270 << false << QPoint(0, 3);
        QTest::newRow("flip-rotate-0") << 0 << true << QPoint(3, 0);
        QTest::newRow("flip-rotate-90") << 90 << true << QPoint(1, 3);
        QTest::newRow("flip-rotate-180") << 180 << true << QPoint(0, 1);
        QTest::newRow("flip-rotate-270") << 270 << true << QPoint(0, 0);
    }
    void turnsMapCorners()
    {
        QFETCH(int, degrees);
        QFETCH(bool, flip);
        QFETCH(QPoint, topLeftGoes);
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(Qt::black);
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        const VideoTurn turn{degrees, flip};
        const QImage turned = turn.Apply(picture);
        QCOMPARE(turned.size(), turn.Size(picture.size()));
        QCOMPARE(turned.pixel(topLeftGoes), qRgb(255, 0, 0));
        // Painting goes the same way.
        QCOMPARE(turn.Transform(picture.size()).map(QPointF(0.5, 0.5)), QPointF(topLeftGoes) + QPointF(0.5, 0.5));
    }

    // A length header counting 0.82 of the frames, which the frames looked
    // at alone cannot tell from a VBR stream's own: the length shown at
    // first is the header's, the frames' replaces it, and the sound goes on
    // to the real end.
    void shortHeaderGivesWayToTheFrames()
    {
        const QString path = F(QStringLiteral("misheaded.mp3"));
        if (!PlayerFixtures::WriteMisheadedVbrMp3(path, 1.0, 5.0, 0.82))
            QSKIP("encoder missing");
        std::unique_ptr<Movie> movie = Movie::Open(path);
        QVERIFY(movie);
        QTRY_VERIFY_WITH_TIMEOUT(movie->DurationFinal(), 20000);
        QVERIFY2(qAbs(movie->Duration() - 6.0) < 0.1, qPrintable(QString::number(movie->Duration())));
        // Played from shortly before where the header ends, it ends at the
        // real end.
        QSignalSpy ended(movie.get(), &Movie::EndReached);
        movie->SetPosition(4.5);
        movie->Play();
        QTRY_VERIFY_WITH_TIMEOUT(movie->AtEnd() || movie->Position() > 5.5, 20000);
        QVERIFY2(!movie->AtEnd(), "the sound stopped where the header says");
        QVERIFY(ended.wait(20000));
        QVERIFY2(movie->Position() > 5.9, qPrintable(QString::number(movie->Position())));
    }
};

VARO_TEST_GUI_MAIN(TestMovieAsRecorded)
#include "test_movie_asrecorded.moc"
