// The player's window-free rules: the end test, the steps, the video layout
// and the level display's numbers and bars.
#include "testutils/testmain.h"

#include "media/player/levelbands.h"
#include "media/player/playerrules.h"

// Each slot ending in _data fills a table of rows, and the slot of the same name without it runs
// once per row, fetching that row's columns by name.
class TestPlayerRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void endTest_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("atEnd");
        // These two rows pin where the end begins for a 10.4-second length: between positions 9.4
        // and 9.5, with the stream not yet ended.
        QTest::newRow("10.4 long at 9.4") << 9.4 << 10.4 << false << false;
        QTest::newRow("10.4 long at 9.5") << 9.5 << 10.4 << false << true;
        QTest::newRow("middle") << 3.0 << 10.0 << false << false;
        QTest::newRow("past the end") << 12.0 << 10.0 << false << true;
        QTest::newRow("short clip at its start") << 0.0 << 0.3 << false << false;
        // An ended stream counts as the end even short of the reported length, as the next row
        // shows: position 8 of 9 with ended set is at the end.
        QTest::newRow("short clip played out") << 0.3 << 0.3 << true << true;
        QTest::newRow("length over-estimated, stream ended") << 8.0 << 9.0 << true << true;
        // With a length of 0 nothing is loaded, so position 0 must not count as the end.
        QTest::newRow("nothing loaded") << 0.0 << 0.0 << false << false;
    }
    void endTest()
    {
        QFETCH(double, position);
        QFETCH(double, length);
        QFETCH(bool, ended);
        QFETCH(bool, atEnd);
        QCOMPARE(PlayerRules::AtEnd(position, length, ended), atEnd);
    }

    void steps()
    {
        QCOMPARE(PlayerRules::SkipStep(true), 5.0);
        // The frame step is 1/24, written out in full as a double so the comparison matches it
        // exactly.
        QCOMPARE(PlayerRules::SkipStep(false), 0.041666666666666664);
    }

    void videoLayout_data()
    {
        QTest::addColumn<QSize>("base");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("player");
        // 640x480 in a room of 431 by 357 scales by min(431/640, 357/480) = 0.673. That gives 431
        // by 323, plus the 16-pixel strip, for a height of 339.
        QTest::newRow("fitted 640x480") << QSize(640, 480) << true << false << 0.0 << QSize(431, 339);
        QTest::newRow("fitted never grows") << QSize(320, 240) << true << false << 0.0 << QSize(320, 256);
        QTest::newRow("zoom 50%") << QSize(640, 480) << false << true << 0.5 << QSize(320, 256);
        QTest::newRow("zoom wins over fit") << QSize(640, 480) << true << true << 2.0 << QSize(1280, 976);
        // Unscaled, the player is the picture plus a 16-pixel strip below it, so 480 + 16 = 496.
        QTest::newRow("own size") << QSize(640, 480) << false << false << 0.0 << QSize(640, 496);
        QTest::newRow("no picture, fitted") << QSize(0, 0) << true << false << 0.0 << QSize(0, 16);
        QTest::newRow("no picture, zoomed") << QSize(0, 0) << false << true << 1.5 << QSize(0, 16);
    }
    // The same factor is passed for width and height. The room is the pane less a 10-pixel margin
    // each way and, for height, the 92-pixel bar.
    void videoLayout()
    {
        QFETCH(QSize, base);
        QFETCH(bool, fit);
        QFETCH(bool, zoom);
        QFETCH(double, factor);
        QFETCH(QSize, player);
        // A pane of 441 by 459 leaves a room of 431 by 357 under the bar.
        QCOMPARE(PlayerRules::VideoLayout(base, fit, zoom, factor, factor, {441 - 10, 459 - 10 - 92}), player);
    }

    void levelNumbers()
    {
        // Gain is linear at 256 units per 12 dB, so 128 gives 6 dB.
        QCOMPARE(LevelBands::GainDb(256), 12.0);
        QCOMPARE(LevelBands::GainDb(-256), -12.0);
        QCOMPARE(LevelBands::GainDb(128), 6.0);
        QCOMPARE(LevelBands::GainDb(0), 0.0);
        // Levels map -60..0 dB onto 0..255 and clamp outside it. -30 dB is half way, 127.5.
        QCOMPARE(LevelBands::LevelByte(-60), 0);
        QCOMPARE(LevelBands::LevelByte(-90), 0);
        QCOMPARE(LevelBands::LevelByte(-30), 128);  // 127.5 rounds up
        QCOMPARE(LevelBands::LevelByte(0), 255);
        QCOMPARE(LevelBands::LevelByte(6), 255);
    }

    // 256 fine bands gather into octaves: 0-1, 2-3, 4-7, ... 128-255, each
    // taking its loudest band.
    void octaves()
    {
        // Every band starts at the -60 dB floor, so an octave with no raised band reads 0. Octave
        // 7 holds both 200 and 201 and takes the louder one, -20.
        QVector<float> m(256, -60.0f);
        m[1] = 0.0f;      // octave 0
        m[5] = -30.0f;    // octave 2
        m[200] = -45.0f;  // octave 7
        m[201] = -20.0f;
        const QByteArray levels = LevelBands::Octaves(m);
        QCOMPARE(levels.size(), 8);
        const int expected[8] = {255, 0, 128, 0, 0, 0, 0, LevelBands::LevelByte(-20)};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(quint8(levels[i]), quint8(expected[i]));
        // A reading of only four bands still yields all eight octaves.
        QCOMPARE(LevelBands::Octaves(QVector<float>(4, 0.0f)).size(), 8);
    }

    void bars_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("height");
        // Bars of zero height are dropped, so levels 0 and 6 give no rectangles at all.
        for (auto [level, height] : {std::pair{0, 0}, {6, 0}, {7, 1}, {64, 10}, {128, 21}, {192, 31}, {255, 41}})
            QTest::newRow(qPrintable(QString::number(level))) << level << height;
    }
    void bars()
    {
        QFETCH(int, level);
        QFETCH(int, height);
        // 56 pixels for eight bars makes a 7-pixel pitch. Each bar is 4 wide and stands on the
        // bottom edge at y = 42.
        const QByteArray levels(8, char(level));
        const QList<QRect> bars = LevelBands::Bars(levels, QSize(56, 42));
        QCOMPARE(bars.size(), height > 0 ? 8 : 0);
        for (int i = 0; i < bars.size(); ++i)
            QCOMPARE(bars[i], QRect(i * 7, 42 - height, 4, height));
        const QImage picture = LevelBands::Render(levels, QSize(56, 42));
        // Row 41 is the bottom row. x = 0 lies in the first bar, x = 4 in its gap, and the last
        // bar spans 49 to 52.
        QCOMPARE(picture.pixelColor(0, 41), height > 0 ? LevelBands::Bar : LevelBands::Background);
        QCOMPARE(picture.pixelColor(4, 41), LevelBands::Background);  // the gap
        QCOMPARE(picture.pixelColor(53, 41), LevelBands::Background);  // right of the last bar
        QCOMPARE(picture.pixelColor(52, 41), height > 0 ? LevelBands::Bar : LevelBands::Background);
    }

    // A reading shorter than eight bands counts the rest as 0; no reading
    // draws the empty display.
    void shortAndEmptyReadings()
    {
        // Three bands at full level give three bars; the five missing bands count as 0 and so draw
        // nothing.
        QCOMPARE(LevelBands::Bars(QByteArray(3, char(255)), QSize(56, 42)).size(), 3);
        const QImage empty = LevelBands::Render(QByteArray(), QSize(56, 42));
        QCOMPARE(empty.size(), QSize(56, 42));
        // The check samples every 7th row and every 5th column rather than every pixel.
        for (int y = 0; y < 42; y += 7)
            for (int x = 0; x < 56; x += 5)
                QCOMPARE(empty.pixelColor(x, y), LevelBands::Background);
    }
};

VARO_TEST_GUI_MAIN(TestPlayerRules)
#include "test_playerrules.moc"
