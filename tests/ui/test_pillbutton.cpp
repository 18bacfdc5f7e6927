// The pill tab: its size from the caption, the press that keeps it selected,
// the release after a window set it to normal, and rollover only while its
// window is the active one. Looks are read back with QWidget::grab: a pixel of
// the middle piece shows which pill, if any, is drawn.
#include <QApplication>
#include <QFontMetricsF>

#include "testutils/testmain.h"
#include "ui/controls/pillbutton.h"
#include "ui/pictures/pictures.h"
#include "uitestkit.h"

using namespace UiTestKit;

namespace {
// The looks LookOf can return; Look(-1) stands for a pixel that matches none of them, so any
// comparison with it fails.
enum Look { NoPill, PressedPill, RolloverPill };
} // namespace

class TestPillButton : public QObject {
    Q_OBJECT

    QWidget* m_host = nullptr;
    PillButton* m_tab = nullptr;

    // The middle of the bottom row inside the pill border: below the caption.
    Look LookOf(PillButton* tab)
    {
        const QRgb px = PixelOf(tab, QPoint(tab->width() / 2, 15));
        // Without a pill the window's background shows through.
        if (qAlpha(px) == 0 || px == m_host->palette().color(QPalette::Window).rgba())
            return NoPill;
        // Row 15 of the middle piece, the same row LookOf samples; column 1 stands for the tab's
        // centre on the assumption that the piece is the same across its columns.
        if (px == Pictures::MidPress().toImage().pixel(1, 15))
            return PressedPill;
        if (px == Pictures::MidRoll().toImage().pixel(1, 15))
            return RolloverPill;
        return Look(-1);
    }

    static QFont CaptionFont()
    {
        // The 11-pixel bold application font is the caption font the expected width in
        // sizesToCaption is computed from.
        QFont f = QApplication::font();
        f.setPixelSize(11);
        f.setBold(true);
        return f;
    }

private Q_SLOTS:
    void init()
    {
        m_host = new QWidget;
        m_tab = new PillButton(m_host);
        m_tab->Caption = "Browse";
        m_tab->move(20, 20);
        ShowActive(m_host);
    }
    void cleanup() { delete m_host; }

    void sizesToCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("Browse") << "Browse";
        QTest::newRow("Favorites") << "Favorites";
        QTest::newRow("empty") << "";
    }
    void sizesToCaption()
    {
        QFETCH(QString, caption);
        // A tab of its own, not the one from init, so the test decides its 200 by 40 size and when
        // Event_Open runs.
        PillButton tab;
        tab.Caption = caption;
        tab.resize(200, 40);
        QSize seenAtOpen;
        // The size recorded when Open fires shows the tab is resized before Open is raised.
        connect(&tab, &PillButton::Open, this, [&] { seenAtOpen = tab.size(); });
        tab.Event_Open();
        // Caption advance plus 16, cut toward zero by int(): an advance of 40.6 gives 56.
        const int expected = int(QFontMetricsF(CaptionFont()).horizontalAdvance(caption) + 16);
        QCOMPARE(seenAtOpen, QSize(expected, 17));
        QCOMPARE(tab.size(), QSize(expected, 17));
        if (caption.isEmpty())
            QCOMPARE(tab.width(), 16);
        tab.Caption = caption + " and more";  // a later caption does not resize
        tab.Update();
        QCOMPARE(tab.width(), expected);
    }

    void clickPressesAndStaysPressed_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::newRow("inside") << QPoint(10, 8);
        QTest::newRow("outside") << QPoint(200, 60);
    }
    void clickPressesAndStaysPressed()
    {
        QFETCH(QPoint, release);
        QCOMPARE(LookOf(m_tab), NoPill);
        QSignalSpy down(m_tab, &PillButton::MouseDown);
        QSignalSpy up(m_tab, &PillButton::MouseUp);
        Press(m_tab, QPoint(10, 8));
        QCOMPARE(down.count(), 1);
        QCOMPARE(LookOf(m_tab), PressedPill);  // before the release
        Move(m_tab, release);
        Release(m_tab, release);
        QCOMPARE(up.count(), 1);
        // Even a release far outside the tab leaves it pressed.
        QCOMPARE(LookOf(m_tab), PressedPill);
    }

    void releaseAfterWindowSetNormal_data()
    {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<int>("look");
        QTest::newRow("first column") << QPoint(0, 8) << int(RolloverPill);
        QTest::newRow("last column") << QPoint(-1, 8) << int(RolloverPill);  // -1: width - 1
        QTest::newRow("right of it") << QPoint(-2, 8) << int(NoPill);        // -2: width
        QTest::newRow("below") << QPoint(10, 17) << int(NoPill);
    }
    void releaseAfterWindowSetNormal()
    {
        QFETCH(QPoint, release);
        QFETCH(int, look);
        if (release.x() < 0)  // -1: the last column; -2: just right of the tab
            release.setX(release.x() == -1 ? m_tab->width() - 1 : m_tab->width());
        Press(m_tab, QPoint(10, 8));
        m_tab->Normal();  // the window picks another tab during the press
        Move(m_tab, release);
        Release(m_tab, release);
        // After Normal, a release on columns 0 to width - 1 above row 17 counts as inside and
        // shows the rollover pill; column width or row 17 counts as outside and shows no pill.
        QCOMPARE(int(LookOf(m_tab)), look);
    }

    void hoverOnlyWhileWindowActive_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("lookOver");
        QTest::addColumn<int>("lookAfter");
        QTest::addColumn<int>("signals");
        QTest::newRow("active normal") << true << false << int(RolloverPill) << int(NoPill) << 1;
        QTest::newRow("active pressed") << true << true << int(PressedPill) << int(PressedPill) << 1;
        QTest::newRow("inactive normal") << false << false << int(NoPill) << int(NoPill) << 0;
    }
    void hoverOnlyWhileWindowActive()
    {
        QFETCH(bool, active);
        QFETCH(bool, pressed);
        QFETCH(int, lookOver);
        QFETCH(int, lookAfter);
        QFETCH(int, signals);
        // Pressed before the hover, so this row checks that a pressed tab keeps its pressed look
        // through enter and exit.
        if (pressed)
            m_tab->Pressed();
        QWidget other;
        if (!active) {
            // Activating another window leaves the tab's window inactive, which stops both the
            // enter and exit signals and the rollover.
            ShowActive(&other);
            QVERIFY(!m_tab->isActiveWindow());
        }
        QSignalSpy enter(m_tab, &PillButton::MouseEnter);
        QSignalSpy exit(m_tab, &PillButton::MouseExit);
        // Starting from outside the tab makes the next move count as an enter.
        Move(m_tab, QPoint(-10, 8));
        Move(m_tab, QPoint(10, 8));
        QCOMPARE(enter.count(), signals);
        QCOMPARE(int(LookOf(m_tab)), lookOver);
        Move(m_tab, QPoint(10, 60));
        QCOMPARE(exit.count(), signals);
        QCOMPARE(int(LookOf(m_tab)), lookAfter);
    }

    void rolloverKeptWhileWindowInBack()
    {
        Move(m_tab, QPoint(10, 8));
        QCOMPARE(LookOf(m_tab), RolloverPill);
        QWidget other;
        ShowActive(&other);
        Move(m_tab, QPoint(10, 60));
        // Leaving while the window is in the back does not clear the rollover; only Normal does.
        QCOMPARE(LookOf(m_tab), RolloverPill);
        m_tab->Normal();
        QCOMPARE(LookOf(m_tab), NoPill);
    }

    void normalAndPressedDrawAtOnceSilently()
    {
        PaintCounter paints(m_tab);
        QSignalSpy down(m_tab, &PillButton::MouseDown);
        QSignalSpy up(m_tab, &PillButton::MouseUp);
        m_tab->Pressed();
        // Pressed paints at once: the count is 1 right after the call, before the event loop runs.
        QCOMPARE(paints.count, 1);
        m_tab->Normal();
        QCOMPARE(paints.count, 2);
        // Looks set from code raise no mouse signals.
        QCOMPARE(down.count() + up.count(), 0);
    }

    void captionColoursFollowTheLook()
    {
        // Normal: dark caption; on a pill: white caption. Find the darkest and
        // lightest opaque pixels in the caption's rows.
        auto extremes = [&] {
            const QImage image = m_tab->grab().toImage();
            int darkest = 255, lightest = 0;
            // Rows 2 to 13, at least 8 pixels in from either end, where the caption is drawn.
            for (int y = 2; y < 14; ++y)
                for (int x = 8; x < m_tab->width() - 8; ++x) {
                    const QRgb px = image.pixel(x, y);
                    // Partly transparent pixels on the glyph edges blend with the pill, so only
                    // fully opaque ones are measured.
                    if (qAlpha(px) < 255)
                        continue;
                    darkest = qMin(darkest, qGray(px));
                    lightest = qMax(lightest, qGray(px));
                }
            return qMakePair(darkest, lightest);
        };
        QCOMPARE(extremes().first, 0x33);
        m_tab->Pressed();
        // On the pill the caption turns white, so the lightest opaque pixel reaches 255.
        QCOMPARE(extremes().second, 255);
    }
};

VARO_TEST_MAIN(TestPillButton)
#include "test_pillbutton.moc"
