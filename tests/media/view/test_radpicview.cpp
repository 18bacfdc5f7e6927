// The picture view on its own: where the picture is drawn at a zoom, when the
// scroll bars show and what they scroll, what the screen shows, and a reduced
// stand-in asking for the full picture only when a zoom needs it, and thin
// pictures shown small settling instead of painting for ever.
#include "testutils/heldqtpool.h"
#include "testutils/testmain.h"
#include "ui/uitestkit.h"
#include "ui/controls/radpicview.h"
#include "media/view/viewlayout.h"
#include "viewfixtures.h"

#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

using namespace ViewFixtures;


class TestRadPicView : public QObject {
    Q_OBJECT

    // Black and white pixels in turn, a pattern that shows any pixel skipped.
    static QImage Checkerboard(int side)
    {
        QImage board(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                board.setPixel(x, y, (x + y) % 2 ? 0xffffffffu : 0xff000000u);
        return board;
    }

    // Whether the view shows an even grey in `area`, looked at every `step`
    // pixels.
    static bool EvenGrey(RadPicView& view, QRect area, int step)
    {
        const QImage shot = view.grab().toImage();
        for (int y = area.top(); y <= area.bottom(); y += step)
            for (int x = area.left(); x <= area.right(); x += step)
                if (std::abs(qGray(shot.pixel(x, y)) - 128) > 8)
                    return false;
        return true;
    }

private Q_SLOTS:
    void layoutAndScrollBars()
    {
        RadPicView view;
        view.resize(300, 300);
        view.show();
        QVERIFY(view.findChild<QScrollBar*>(QStringLiteral("scrlHor")) == view.scrlHor);
        QVERIFY(view.findChild<QScrollBar*>(QStringLiteral("scrlVer")) == view.scrlVer);
        view.SetPicture(HalfAndHalf(200, 100));
        QCOMPARE(view.PictureRect(), QRect(50, 100, 200, 100));
        QVERIFY(view.scrlHor->isHidden() && view.scrlVer->isHidden());

        view.SetZoom(400);  // 800 x 400: both ways larger than the view
        QVERIFY(view.scrlHor->isVisible() && view.scrlVer->isVisible());
        const QRect port = view.ViewportRect();
        QCOMPARE(view.scrlHor->maximum(), 800 - port.width());
        QCOMPARE(view.scrlVer->maximum(), 400 - port.height());
        view.scrlHor->setValue(120);
        view.scrlVer->setValue(30);
        QCOMPARE(view.PictureRect(), QRect(-120, -30, 800, 400));

        // Zooming keeps the scroll values where they still fit.
        view.SetZoom(200);  // 400 x 200: only wider than the view
        QVERIFY(view.scrlHor->isVisible() && view.scrlVer->isHidden());
        QCOMPARE(view.PictureRect().x(), -100);
        view.SetZoom(25);
        QVERIFY(view.scrlHor->isHidden() && view.scrlVer->isHidden());
        QCOMPARE(view.PictureRect(), QRect(125, 137, 50, 25));
    }

    void drawsTheZoomedPicture()
    {
        RadPicView view;
        view.resize(240, 200);
        view.show();
        view.SetPicture(HalfAndHalf(800, 400));
        view.SetZoom(25);  // 200 x 100, centred at 20, 50
        const QImage shot = view.grab().toImage();
        QVERIFY(Reddish(shot.pixel(40, 100)));
        QVERIFY(Bluish(shot.pixel(200, 100)));
        QCOMPARE(shot.pixel(10, 100), view.palette().color(QPalette::Window).rgb());
        QCOMPARE(shot.pixel(120, 20), view.palette().color(QPalette::Window).rgb());
    }

    // A small zoom averages the picture's pixels: a one-pixel checkerboard
    // at 25 % is an even grey, not a pattern of some of its pixels.
    void smallZoomAveragesPixels()
    {
        RadPicView view;
        view.resize(300, 300);
        view.show();
        view.SetPicture(Checkerboard(800));
        view.SetZoom(25);
        QTRY_VERIFY(EvenGrey(view, QRect(60, 60, 180, 180), 7));
    }

    // The averaged copies are made on a pool of the view's own: with every
    // thread of Qt's global pool busy (as a long render keeps it) a small
    // zoom still comes out averaged, from a picture that must first become
    // 32-bit too (Qt would convert one this large on its global pool). Drawn
    // small enough that painting itself never asks that pool for help.
    void smallZoomAveragesWhileQtsPoolIsBusy_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("zoom");
        QTest::newRow("32-bit") << Checkerboard(250) << 25;
        QTest::newRow("grey") << Checkerboard(720).convertToFormat(QImage::Format_Grayscale8) << 12;
        QTest::newRow("palette") << Checkerboard(720).convertToFormat(QImage::Format_Indexed8) << 12;
        QTest::newRow("1-bit") << Checkerboard(720).convertToFormat(QImage::Format_Mono) << 12;
    }
    void smallZoomAveragesWhileQtsPoolIsBusy()
    {
        QFETCH(QImage, picture);
        QFETCH(int, zoom);
        TestUtils::HeldQtPool held;
        RadPicView view;
        view.resize(100, 100);
        view.show();
        view.SetPicture(picture);
        view.SetZoom(zoom);
        const bool averaged =
            QTest::qWaitFor([&] { return EvenGrey(view, view.PictureRect().adjusted(4, 4, -4, -4), 3); }, 10000);
        held.Release();
        QVERIFY(averaged);
    }

    // Drawing the picture, scaled or not, never waits for Qt's global pool:
    // with its threads held (they let go on their own after 10 s, or the test
    // would hang) the view paints, and it paints the picture. (Drawn whole in
    // the view: the scroll bars' own paint does wait for that pool.)
    void paintDoesNotWaitForQtsPool_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("zoom");
        QTest::newRow("reduced") << 400 << 75;
        QTest::newRow("enlarged") << 100 << 300;
        QTest::newRow("as it is") << 300 << 100;
    }
    void paintDoesNotWaitForQtsPool()
    {
        QFETCH(int, side);
        QFETCH(int, zoom);
        RadPicView view;
        view.resize(330, 330);
        view.show();
        view.SetPicture(HalfAndHalf(side, side));
        view.SetZoom(zoom);
        QThreadPool* global = QThreadPool::globalInstance();
        QVERIFY(global->waitForDone(10000));
        QSemaphore release;
        std::atomic<bool> gaveUp{false};
        const int busy = global->maxThreadCount();
        for (int i = 0; i < busy; ++i)
            global->start([&release, &gaveUp] {
                if (!release.tryAcquire(1, 10000))
                    gaveUp = true;
            });
        const QImage shot = view.grab().toImage();
        const bool paintedWhileHeld = !gaveUp.load();
        release.release(busy);
        QVERIFY(global->waitForDone(30000));
        QVERIFY(paintedWhileHeld);
        const QRect r = view.PictureRect().intersected(view.ViewportRect());
        QVERIFY(Reddish(shot.pixel(r.left() + 4, r.center().y())));
        QVERIFY(Bluish(shot.pixel(r.right() - 4, r.center().y())));
    }

    // A strip whose short side is small once reduced: its reduced copies
    // are made once, and then the idle view paints no more.
    void thinPictureShownSmallSettles_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("zoom");
        QTest::newRow("16000x50 fitted") << QSize(16000, 50) << ViewLayout::FitPercent(QSize(300, 300), QSize(16000, 50));
        QTest::newRow("400x40 at 25%") << QSize(400, 40) << 25;
        QTest::newRow("1x3000 at 10%") << QSize(1, 3000) << 10;
    }
    void thinPictureShownSmallSettles()
    {
        QFETCH(QSize, size);
        QFETCH(int, zoom);
        RadPicView view;
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetPicture(HalfAndHalf(size.width(), size.height()));
        view.SetZoom(zoom);
        UiTestKit::PaintCounter counter(&view);
        view.repaint();
        QTest::qWait(300);  // the reduced copies come and are painted
        counter.count = 0;
        QTest::qWait(700);
        QVERIFY2(counter.count <= 1, qPrintable(QString::number(counter.count)));
        if (size.width() > 1) {
            // Drawn, and from averaged copies: red on the left, blue on the right.
            const QImage shot = view.grab().toImage();
            const QRect r = view.PictureRect();
            QVERIFY(Reddish(shot.pixel(r.left() + r.width() / 8, r.center().y())));
            QVERIFY(Bluish(shot.pixel(r.right() - r.width() / 8, r.center().y())));
        }
    }

    void standInAsksForTheFullPicture()
    {
        RadPicView view;
        view.resize(300, 300);
        QSignalSpy wanted(&view, &RadPicView::fullPictureWanted);
        view.SetZoom(25);
        view.SetPicture(HalfAndHalf(100, 50), QSize(400, 200));
        QVERIFY(view.HoldsReduced());
        QCOMPARE(view.PictureSize(), QSize(400, 200));
        QCOMPARE(view.PictureRect().size(), QSize(100, 50));
        QTest::qWait(20);
        QCOMPARE(wanted.size(), 0);
        view.SetZoom(50);
        QTRY_COMPARE(wanted.size(), 1);
        view.SetPicture(HalfAndHalf(400, 200));
        QVERIFY(!view.HoldsReduced());
        view.SetZoom(400);
        QTest::qWait(20);
        QCOMPARE(wanted.size(), 1);
    }
};

VARO_TEST_MAIN(TestRadPicView)
#include "test_radpicview.moc"
