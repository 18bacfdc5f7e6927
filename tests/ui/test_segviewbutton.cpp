// The picture button: push and toggle types, the inside test of its release
// and press, disabled buttons, and which picture it shows.
#include "testutils/testmain.h"
#include "ui/controls/segviewbutton.h"
#include "uitestkit.h"

using namespace UiTestKit;

namespace {
// Two clearly different solid colours, so the pixel Shown reads tells which picture was drawn.
const QColor kNormal(200, 0, 0);
const QColor kPressed(0, 0, 200);
} // namespace

class TestSegViewButton : public QObject {
    Q_OBJECT

    QWidget* m_host = nullptr;
    SegViewButton* m_button = nullptr;

    // (10,10) lies inside both 22 by 20 pictures.
    QColor Shown() { return QColor(PixelOf(m_button, QPoint(10, 10))); }

private Q_SLOTS:
    void init()
    {
        m_host = new QWidget;
        m_button = new SegViewButton(m_host);
        m_button->setGeometry(20, 20, 22, 20);
        // Set before ShowActive, so the first paint already uses them.
        m_button->NormalPicture = Solid({22, 20}, kNormal);
        m_button->PressedPicture = Solid({22, 20}, kPressed);
        ShowActive(m_host);
    }
    void cleanup() { delete m_host; }

    void pushButtonActsOnReleaseInside_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QPoint>("detour");  // a drag point on the way, or (-99, -99)
        QTest::addColumn<int>("actions");
        // A marker for "no detour"; it is never used as a real drag point.
        const QPoint none(-99, -99);
        QTest::newRow("centre") << QPoint(11, 10) << none << 1;
        // (21,19), the last pixel of the 22 by 20 button, counts as inside, while column 0 and row
        // 0 in the next rows count as outside.
        QTest::newRow("last column and row") << QPoint(21, 19) << none << 1;
        QTest::newRow("left column") << QPoint(0, 10) << none << 0;
        QTest::newRow("top row") << QPoint(11, 0) << none << 0;
        QTest::newRow("outside") << QPoint(40, 10) << none << 0;
        QTest::newRow("dragged off and back") << QPoint(11, 10) << QPoint(60, 40) << 1;
        QTest::newRow("dragged off") << QPoint(60, 40) << QPoint(50, 10) << 0;
    }
    void pushButtonActsOnReleaseInside()
    {
        QFETCH(QPoint, release);
        QFETCH(QPoint, detour);
        QFETCH(int, actions);
        bool pressedDuringAction = true;
        // Captures Pressed at the moment Action fires.
        connect(m_button, &SegViewButton::Action, this, [&] { pressedDuringAction = m_button->Pressed; });
        QSignalSpy spy(m_button, &SegViewButton::Action);
        Press(m_button, QPoint(11, 10));
        QCOMPARE(Shown(), kPressed);
        if (detour.x() != -99) {
            Move(m_button, detour);
            QCOMPARE(spy.count(), 0);
        }
        Move(m_button, release);
        Release(m_button, release);
        QCOMPARE(spy.count(), actions);
        if (actions)
            QVERIFY(!pressedDuringAction);  // redrawn at rest before Action
        QVERIFY(!m_button->Pressed);
        QCOMPARE(Shown(), kNormal);
    }

    void toggleActsOnPressInside_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<bool>("flips");
        QTest::newRow("centre") << QPoint(11, 10) << true;
        QTest::newRow("last column and row") << QPoint(21, 19) << true;
        QTest::newRow("left column") << QPoint(0, 10) << false;
        QTest::newRow("top row") << QPoint(11, 0) << false;
    }
    void toggleActsOnPressInside()
    {
        QFETCH(QPoint, press);
        QFETCH(bool, flips);
        // Type 1 is the toggle button, as the "toggle" row of disabledButtonIgnoresClicks also
        // shows.
        m_button->Type = 1;
        bool stateSeen = false;
        connect(m_button, &SegViewButton::Action, this, [&] { stateSeen = m_button->Pressed; });
        QSignalSpy spy(m_button, &SegViewButton::Action);
        // Two rounds: the first press inside turns the button on and the second turns it off; a
        // press outside changes nothing in either round.
        for (bool expectOn : {true, false}) {
            Press(m_button, press);
            QCOMPARE(spy.count(), flips ? 1 : 0);  // on the press, before any release
            Release(m_button, press);
            QCOMPARE(spy.count(), flips ? 1 : 0);
            QCOMPARE(m_button->Pressed, flips && expectOn);
            if (flips)
                QCOMPARE(stateSeen, expectOn);
            QCOMPARE(Shown(), flips && expectOn ? kPressed : kNormal);
            // Cleared so each round counts only its own Action.
            spy.clear();
        }
    }

    void disabledButtonIgnoresClicks_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("push") << 0;
        QTest::newRow("toggle") << 1;
    }
    void disabledButtonIgnoresClicks()
    {
        QFETCH(int, type);
        m_button->Type = type;
        m_button->setEnabled(false);
        QSignalSpy spy(m_button, &SegViewButton::Action);
        Press(m_button, QPoint(11, 10));
        // A disabled button does not even show the pressed picture while held.
        QCOMPARE(Shown(), kNormal);
        Release(m_button, QPoint(11, 10));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!m_button->Pressed);
    }

    void pushButtonShowsPressedOnlyWithMouseIn()
    {
        // Fields are written directly; for a push button Pressed alone is not enough, since it is
        // drawn pressed only while MouseIn is also true.
        m_button->Pressed = true;
        m_button->MouseIn = false;
        m_button->Update();
        QCOMPARE(Shown(), kNormal);
        m_button->MouseIn = true;
        m_button->Update();
        QCOMPARE(Shown(), kPressed);
    }

    void writesShowAtUpdate()
    {
        PaintCounter paints(m_button);
        m_button->NormalPicture = Solid({22, 20}, Qt::green);
        QCOMPARE(paints.count, 0);  // a write draws nothing
        m_button->Update();
        QCOMPARE(paints.count, 1);  // Update draws at once
        QCOMPARE(Shown(), QColor(Qt::green));
    }

    void openRaisesOpenThenDraws()
    {
        // A new button that is not shown yet, so Open fires when it is shown; m_host owns it and
        // deletes it in cleanup.
        auto* fresh = new SegViewButton(m_host);
        fresh->setGeometry(60, 20, 22, 20);
        PaintCounter paints(fresh);
        int paintsAtOpen = -1;
        connect(fresh, &SegViewButton::Open, this, [&] { paintsAtOpen = paints.count; });
        fresh->show();
        // Zero paints when Open fired means Open is raised before the first paint, and at least
        // one paint follows.
        QCOMPARE(paintsAtOpen, 0);
        QVERIFY(paints.count >= 1);
    }
};

VARO_TEST_MAIN(TestSegViewButton)
#include "test_segviewbutton.moc"
