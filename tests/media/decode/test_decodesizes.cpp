// The sizes a picture is decoded at, as tables: the percent that fits it
// into a view, the size it takes at a percent, and the scale at which a
// fitted photo is decoded.
#include "media/decode/decodesizes.h"
#include "testutils/testmain.h"

using namespace DecodeSizes;

// Each slot checks one DecodeSizes function against hand-written values; each _data slot feeds
// rows to the slot of the same name.
class TestDecodeSizes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected percents match the view less 16 pixels each way, rounded down: 1600x1000 leaves
    // 984 rows, and 984/4000 of a 6000x4000 photo is 24.6, so 24; a picture that fits stays at
    // 100.
    void fitPercent_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("percent");
        QTest::newRow("wide picture in the declared view") << QSize(441, 459) << QSize(2000, 1000) << 21;
        QTest::newRow("small picture is never enlarged") << QSize(441, 459) << QSize(300, 200) << 100;
        QTest::newRow("tall picture limited by height") << QSize(441, 459) << QSize(1000, 2000) << 22;
        QTest::newRow("same picture turned a quarter") << QSize(1600, 1000) << QSize(4000, 6000) << 16;
        QTest::newRow("24 MP photo in a 1600x1000 view") << QSize(1600, 1000) << QSize(6000, 4000) << 24;
        QTest::newRow("exactly fitting margin") << QSize(416, 316) << QSize(400, 300) << 100;
    }
    void fitPercent()
    {
        QFETCH(QSize, view);
        QFETCH(QSize, picture);
        QFETCH(int, percent);
        QCOMPARE(FitPercent(view, picture), percent);
    }

    void zoomedSize()
    {
        QCOMPARE(ZoomedSize(QSize(6000, 4000), 25), QSize(1500, 1000));
        // Sides round down: 333 at 75 is 249.75, so 249, and 10 gives 7; yet 3 at 25 still keeps 1
        // pixel.
        QCOMPARE(ZoomedSize(QSize(333, 10), 75), QSize(249, 7));
        QCOMPARE(ZoomedSize(QSize(3, 3), 25), QSize(1, 1));
        QCOMPARE(ZoomedSize(QSize(100, 50), 400), QSize(400, 200));
    }

    // The rows expect the fewest eighths whose width covers the wanted one: 2/8 of 6000 is 1500,
    // enough for 1440 but not for 1501, which needs 3; an empty wanted size gives 8, and 300 still
    // gets 1.
    void decodeEighths_data()
    {
        QTest::addColumn<QSize>("full");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<int>("eighths");
        QTest::newRow("full size wanted") << QSize(6000, 4000) << QSize() << 8;
        QTest::newRow("fitted into 1600x1000") << QSize(6000, 4000) << QSize(1440, 960) << 2;
        QTest::newRow("just over a quarter") << QSize(6000, 4000) << QSize(1501, 1000) << 3;
        QTest::newRow("thumbnail size") << QSize(6000, 4000) << QSize(300, 200) << 1;
        QTest::newRow("small picture at 100") << QSize(300, 200) << QSize(300, 200) << 8;
    }
    void decodeEighths()
    {
        QFETCH(QSize, full);
        QFETCH(QSize, wanted);
        QFETCH(int, eighths);
        QCOMPARE(DecodeEighths(full, wanted), eighths);
    }
};

VARO_TEST_GUILESS_MAIN(TestDecodeSizes)
#include "test_decodesizes.moc"
