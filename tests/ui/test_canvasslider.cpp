// The picture slider: value to thumb place and mouse place to value (with the
// 9-pixel inset), press, drag and release with and without LiveScroll and
// AbortOnDragOut, direct writes, SetValue, an empty range and an invisible or
// disabled slider. The thumb picture is 18 pixels wide, so both mappings agree.
#include "testutils/testmain.h"
#include "ui/controls/canvasslider.h"
#include "ui/pictures/pictures.h"
#include "uitestkit.h"

using namespace UiTestKit;

class TestCanvasSlider : public QObject {
    Q_OBJECT

    QWidget* m_host = nullptr;
    CanvasSlider* m_slider = nullptr;

    void Declare(int width, int min, int max, int value, bool live, bool abort)
    {
        m_slider->setGeometry(20, 20, width, 16);
        m_slider->Minimum = min;
        m_slider->Maximum = max;
        m_slider->value = value;
        m_slider->LiveScroll = live;
        m_slider->AbortOnDragOut = abort;
        ShowActive(m_host);
    }

    // Where the thumb lands when the slider is painted now.
    int DrawnXPos()
    {
        m_slider->grab();
        return m_slider->XPos;
    }

private Q_SLOTS:
    void init()
    {
        m_host = new QWidget;
        m_host->resize(400, 120);
        m_slider = new CanvasSlider(m_host);
        QCOMPARE(Pictures::SliderTabSmall().width(), 18);
    }
    void cleanup() { delete m_host; }

    void pressMapsToValue_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("value");
        QTest::newRow("left inset") << 83 << 0 << 100 << 9 << 0;
        QTest::newRow("right inset") << 83 << 0 << 100 << 74 << 100;
        QTest::newRow("left of the inset") << 83 << 0 << 100 << 2 << 0;
        QTest::newRow("right of the inset") << 83 << 0 << 100 << 81 << 100;
        QTest::newRow("middle") << 83 << 0 << 100 << 41 << 49;
        QTest::newRow("bass, centre") << 230 << -256 << 256 << 115 << 0;
        QTest::newRow("bass, left") << 230 << -256 << 256 << 1 << -256;
        QTest::newRow("empty range") << 83 << 5 << 5 << 60 << 5;
    }
    void pressMapsToValue()
    {
        QFETCH(int, width);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, x);
        QFETCH(int, value);
        Declare(width, min, max, min, true, false);
        Press(m_slider, {x, 8});
        QCOMPARE(m_slider->value, value);
        // The thumb jumps under the press point: its centre is within a
        // pixel of x wherever the value is inside the track.
        if (max != min && x >= 9 && x <= width - 9)
            QVERIFY(qAbs(DrawnXPos() + 9 - x) <= 1);
        Release(m_slider, {x, 8});
    }

    void valueMapsToThumb_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("xpos");
        QTest::newRow("minimum") << 0 << 0;
        QTest::newRow("maximum") << 100 << 65;  // width - 18
        QTest::newRow("half") << 50 << 32;
        QTest::newRow("beyond maximum") << 150 << 97;  // stored unclamped, drawn past the track
    }
    void valueMapsToThumb()
    {
        QFETCH(int, value);
        QFETCH(int, xpos);
        Declare(83, 0, 100, 0, true, false);
        m_slider->SetValue(value);
        QCOMPARE(m_slider->value, value);
        QCOMPARE(m_slider->XPos, xpos);
    }

    void emptyRangeDrawsWithoutDividingByZero()
    {
        Declare(83, 0, 0, 0, true, false);
        m_slider->SetValue(0);
        QCOMPARE(m_slider->XPos, 0);
        Press(m_slider, {50, 8});
        Move(m_slider, {70, 8});
        Release(m_slider, {70, 8});
        QCOMPARE(m_slider->value, 0);
    }

    void liveScrollReportsEachChange_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("onPress");
        QTest::addColumn<int>("onDrag");
        QTest::addColumn<int>("onRelease");
        QTest::newRow("live") << true << 1 << 2 << 0;
        QTest::newRow("not live") << false << 0 << 0 << 1;
    }
    void liveScrollReportsEachChange()
    {
        QFETCH(bool, live);
        QFETCH(int, onPress);
        QFETCH(int, onDrag);
        QFETCH(int, onRelease);
        Declare(83, 0, 100, 0, live, false);
        QSignalSpy changed(m_slider, &CanvasSlider::ValueChanged);
        QSignalSpy up(m_slider, &CanvasSlider::MouseUp);
        Press(m_slider, {30, 8});
        QCOMPARE(changed.count(), onPress);
        const int pressPlace = DrawnXPos();
        Move(m_slider, {45, 8});
        Move(m_slider, {60, 8});
        QCOMPARE(changed.count(), onPress + onDrag);
        QCOMPARE(m_slider->value, 78);  // the value follows the mouse either way
        if (!live)
            QCOMPARE(m_slider->XPos, pressPlace);  // the thumb waits for the release
        Release(m_slider, {60, 8});
        QCOMPARE(changed.count(), onPress + onDrag + onRelease);
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.first(), QVariantList({60, 8}));
        QCOMPARE(DrawnXPos(), 50);  // 0.78 * 65, fraction dropped
    }

    void dragOutRestoresPressValue()
    {
        Declare(83, 0, 100, 40, true, true);
        m_slider->Event_Open();
        QSignalSpy changed(m_slider, &CanvasSlider::ValueChanged);
        Press(m_slider, {60, 8});
        QCOMPARE(m_slider->value, 78);
        QCOMPARE(changed.count(), 1);
        Move(m_slider, {60, 30});  // below the control
        QCOMPARE(m_slider->value, 40);
        QCOMPARE(changed.count(), 2);
        Move(m_slider, {0, 8});  // the left column counts as outside; nothing more
        QCOMPARE(changed.count(), 2);
        Move(m_slider, {20, 8});  // back inside: follows the mouse again
        QCOMPARE(m_slider->value, 17);
        QCOMPARE(changed.count(), 3);
        Release(m_slider, {20, 8});
        QCOMPARE(changed.count(), 3);
    }

    void dragOutReportsEvenWithoutChange()
    {
        // Pressed where the value already is: the restore still reports once,
        // and the release reports nothing since prevValue never moved.
        Declare(83, 0, 100, 49, true, true);
        QSignalSpy changed(m_slider, &CanvasSlider::ValueChanged);
        Press(m_slider, {41, 8});
        QCOMPARE(changed.count(), 0);
        Move(m_slider, {41, -5});
        QCOMPARE(changed.count(), 1);
        Release(m_slider, {41, -5});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_slider->value, 49);
    }

    void setValueReportsChangesAndAlwaysDraws()
    {
        Declare(83, 0, 100, 10, true, false);
        PaintCounter paints(m_slider);
        QSignalSpy changed(m_slider, &CanvasSlider::ValueChanged);
        m_slider->SetValue(10);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(paints.count, 1);
        m_slider->SetValue(20);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(paints.count, 2);
    }

    void directWriteIsSilentUntilPaint()
    {
        Declare(83, 0, 100, 0, true, false);
        PaintCounter paints(m_slider);
        QSignalSpy changed(m_slider, &CanvasSlider::ValueChanged);
        m_slider->value = 100;
        QCOMPARE(paints.count, 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(DrawnXPos(), 65);  // the next paint shows it
        // The release compares against the last reported value.
        Press(m_slider, {74, 8});
        QCOMPARE(changed.count(), 1);
        Release(m_slider, {74, 8});
        QCOMPARE(changed.count(), 1);
    }

    void invisibleSliderKeepsXPos()
    {
        Declare(83, 0, 100, 0, true, false);
        m_slider->SetValue(50);
        QCOMPARE(m_slider->XPos, 32);
        m_slider->hide();
        m_slider->SetValue(100);
        QCOMPARE(m_slider->XPos, 32);
    }

    void disabledSliderIgnoresClicks()
    {
        Declare(83, 0, 100, 20, true, false);
        m_slider->setEnabled(false);
        QSignalSpy changed(m_slider, &CanvasSlider::ValueChanged);
        Press(m_slider, {70, 8});
        Release(m_slider, {70, 8});
        QCOMPARE(m_slider->value, 20);
        QCOMPARE(changed.count(), 0);
        // The disabled look: the disabled thumb picture at XPos.
        const QImage image = m_slider->grab().toImage();
        const QImage thumb = Pictures::SliderTabSmallDisabled().toImage();
        QCOMPARE(image.pixel(m_slider->XPos + 9, 8), thumb.pixel(9, 7));
    }

    void pressedThumbLook()
    {
        Declare(83, 0, 100, 0, true, false);
        Press(m_slider, {41, 8});
        const QRgb held = m_slider->grab().toImage().pixel(m_slider->XPos + 9, 8);
        QCOMPARE(held, Pictures::SliderTabSmallPressed().toImage().pixel(9, 7));
        Release(m_slider, {41, 8});
        const QRgb rest = m_slider->grab().toImage().pixel(m_slider->XPos + 9, 8);
        QCOMPARE(rest, Pictures::SliderTabSmall().toImage().pixel(9, 7));
    }
};

VARO_TEST_MAIN(TestCanvasSlider)
#include "test_canvasslider.moc"
