// The main window's placement against its screen and the window manager's
// frame, without a window.
#include "mainwindow/windowbounds.h"
#include "testutils/testmain.h"

class TestWindowBounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void place_data()
    {
        // A 1280 by 1024 screen; a frame of one pixel with a 20-pixel title
        // bar, as openbox draws it; the window at least 700 by 450.
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("desk");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1280, 1024);
        const QMargins openbox(1, 20, 1, 1);
        QTest::newRow("fits as it is") << QRect(30, 100, 700, 550) << openbox << screen << QRect(30, 100, 700, 550);
        QTest::newRow("far above the screen") << QRect(30, -3000, 700, 550) << openbox << screen
                                              << QRect(30, 20, 700, 550);
        QTest::newRow("at the top edge") << QRect(30, 0, 700, 550) << openbox << screen << QRect(30, 20, 700, 550);
        QTest::newRow("as large as the screen") << QRect(0, 0, 1280, 1024) << openbox << screen
                                                << QRect(1, 20, 1278, 1003);
        QTest::newRow("off the bottom right") << QRect(1000, 900, 700, 550) << openbox << screen
                                              << QRect(579, 473, 700, 550);
        QTest::newRow("off the left") << QRect(-600, 100, 700, 550) << openbox << screen << QRect(1, 100, 700, 550);
        QTest::newRow("panel at the top") << QRect(30, 10, 700, 550) << openbox << QRect(0, 30, 1280, 994)
                                          << QRect(30, 50, 700, 550);
        QTest::newRow("second screen") << QRect(1300, -50, 700, 550) << openbox << QRect(1280, 0, 1024, 768)
                                       << QRect(1300, 20, 700, 550);
        QTest::newRow("screen smaller than the minimum") << QRect(30, 100, 700, 550) << openbox
                                                         << QRect(0, 0, 640, 480) << QRect(1, 20, 700, 459);
        QTest::newRow("no frame yet") << QRect(30, -3000, 1280, 1024) << QMargins() << screen
                                      << QRect(0, 0, 1280, 1024);
    }

    // The frame, title bar included, lies on the available area; the size
    // gives way to the frame, never below the minimum.
    void place()
    {
        QFETCH(QRect, wanted);
        QFETCH(QMargins, frame);
        QFETCH(QRect, desk);
        QFETCH(QRect, placed);
        QCOMPARE(WindowBounds::Place(wanted, frame, desk, QSize(700, 450)), placed);
    }
};

VARO_TEST_GUILESS_MAIN(TestWindowBounds)
#include "test_windowbounds.moc"
