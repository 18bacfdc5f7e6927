// The thumbnail-size toggle: its fixed size and rule colour on opening, the
// release that always reaches the window and is followed by a redraw, and the
// active and inactive rule drawn at once over the backdrop.
#include "testutils/testmain.h"
#include "ui/controls/thumbtoggle.h"
#include "uitestkit.h"

using namespace UiTestKit;

// Each test gets a fresh host and toggle from init, and cleanup deletes the host, which also
// destroys the toggle because it is the host's child.
class TestThumbToggle : public QObject {
    Q_OBJECT

    QWidget* m_host = nullptr;
    ThumbToggle* m_toggle = nullptr;

private Q_SLOTS:
    void init()
    {
        m_host = new QWidget;
        m_toggle = new ThumbToggle(m_host);
        m_toggle->setGeometry(10, 10, 40, 30);  // the declaration's size is overruled
        // A red rule and a green 22 by 22 backdrop are set before the host is shown, so the checks
        // can tell whether opening replaces the rule colour and keeps the backdrop.
        m_toggle->LineColor = Qt::red;
        m_toggle->Backdrop = Solid({22, 22}, QColor(0, 120, 0));
    }
    void cleanup() { delete m_host; }

    void opensAt22WithGreyRule()
    {
        QSize sizeAtOpen;
        QColor ruleAtOpen;
        // The handler records size and rule at the moment Open fires inside ShowActive, not after
        // showing has finished.
        connect(m_toggle, &ThumbToggle::Open, this, [&] {
            sizeAtOpen = m_toggle->size();
            ruleAtOpen = m_toggle->LineColor;
        });
        ShowActive(m_host);
        QCOMPARE(sizeAtOpen, QSize(22, 22));
        QCOMPARE(ruleAtOpen, QColor(0x99, 0x99, 0x99));
        // The rule is expected only in column 21: column 20 must still show the green backdrop, so
        // the rule is one pixel wide at the right edge.
        QCOMPARE(QColor(PixelOf(m_toggle, {21, 5})), QColor(0x99, 0x99, 0x99));
        QCOMPARE(QColor(PixelOf(m_toggle, {20, 5})), QColor(0, 120, 0));
    }

    // One release lands at the press point inside the 22 by 22 toggle and one far outside it;
    // MouseUp and the redraw are expected in both rows.
    void releaseReachesWindowThenRedraws_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::newRow("inside") << QPoint(11, 11);
        QTest::newRow("outside") << QPoint(100, 80);
    }
    void releaseReachesWindowThenRedraws()
    {
        QFETCH(QPoint, release);
        ShowActive(m_host);
        // The counter is created after ShowActive, so paints caused by showing the window are not
        // counted.
        PaintCounter paints(m_toggle);
        int paintsInHandler = -1;
        connect(m_toggle, &ThumbToggle::MouseUp, this, [&] {
            // The handler records the paint count so far and swaps the backdrop to blue; the blue
            // pixel checked at the end proves the one redraw came after the handler.
            paintsInHandler = paints.count;
            m_toggle->Backdrop = Solid({22, 22}, QColor(0, 0, 150));
        });
        QSignalSpy down(m_toggle, &ThumbToggle::MouseDown);
        Press(m_toggle, {11, 11});
        QCOMPARE(down.count(), 1);
        // The pointer is moved before release so that, in the outside row, it has left the toggle
        // when the button comes up, as it would for a user.
        Move(m_toggle, release);
        Release(m_toggle, release);
        QVERIFY(paintsInHandler >= 0);
        QCOMPARE(paints.count, paintsInHandler + 1);  // one redraw, after the handler
        QCOMPARE(QColor(PixelOf(m_toggle, {5, 5})), QColor(0, 0, 150));
    }

    // A state change must cost exactly one paint, and the top and bottom of column 21 must both
    // carry the new rule colour in that same paint.
    void activeAndDisabledRedrawAtOnce()
    {
        ShowActive(m_host);
        PaintCounter paints(m_toggle);
        m_toggle->Disabled();
        QCOMPARE(paints.count, 1);
        QCOMPARE(QColor(PixelOf(m_toggle, {21, 0})), QColor(0xBB, 0xBB, 0xBB));
        QCOMPARE(QColor(PixelOf(m_toggle, {21, 21})), QColor(0xBB, 0xBB, 0xBB));
        // The count is reset so the change back to Active is measured on its own.
        paints.count = 0;
        m_toggle->Active();
        QCOMPARE(paints.count, 1);
        QCOMPARE(QColor(PixelOf(m_toggle, {21, 10})), QColor(0x99, 0x99, 0x99));
        QCOMPARE(QColor(PixelOf(m_toggle, {3, 10})), QColor(0, 120, 0));
    }
};

VARO_TEST_MAIN(TestThumbToggle)
#include "test_thumbtoggle.moc"
