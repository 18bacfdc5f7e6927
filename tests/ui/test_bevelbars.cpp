// The gradient bar and headers: colours row by row for each class and look,
// where the rule lies, the centred caption, and what draws when.
#include <QApplication>
#include <QFontMetricsF>

#include "testutils/testmain.h"
#include "ui/controls/bevelbar.h"
#include "ui/controls/bevelheader.h"
#include "ui/controls/tbbevelheader.h"
#include "uitestkit.h"

using namespace UiTestKit;

namespace {

// Kinds travel through the data table as plain ints and are cast back with Kind(kind) before Make.
enum Kind { Bar, Header, TBHeader };

// Bars are 24 pixels high and headers 20, all 250 wide, with GradientHeight equal to the height.
// Any caption is set before the widget is first shown.
BevelCanvas* Make(Kind kind, QWidget* parent, const QString& caption = QString())
{
    BevelCanvas* c = nullptr;
    switch (kind) {
    case Bar: c = new BevelBar(parent); break;
    case Header: c = new BevelHeader(parent); static_cast<BevelHeader*>(c)->Caption = caption; break;
    case TBHeader: c = new TBBevelHeader(parent); static_cast<TBBevelHeader*>(c)->Caption = caption; break;
    }
    const int h = kind == Bar ? 24 : 20;
    c->setGeometry(0, 0, 250, h);
    c->GradientHeight = h;
    c->TopColor = Qt::red;  // the declaration's colours are overruled on opening
    c->BottomColor = Qt::green;
    return c;
}

// Row i of a gradient from top to bottom over `last` lines.
QColor Row(int i, int last, QColor top, QColor bottom)
{
    // b is the bottom colour's share and t the top's, and int() truncates. With top 0xEE (238),
    // bottom 0x99 (153) and i = 12 of 24, red is int(76.5 + 119) = 195.
    const double b = double(i) / last, t = double(last - i) / last;
    return QColor(int(bottom.red() * b + top.red() * t), int(bottom.green() * b + top.green() * t),
                  int(bottom.blue() * b + top.blue() * t));
}

// A grey level under 100 counts as dark. The gradient's colours (0xEE down to 0x99) and the rule,
// which is drawn in the bottom colour, never count, so a dark pixel means caption text.
bool HasDarkPixel(const QImage& image, int x)
{
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 100)
            return true;
    return false;
}

} // namespace

class TestBevelBars : public QObject {
    Q_OBJECT

    QWidget* m_host = nullptr;

private Q_SLOTS:
    // Each test gets a fresh host. Deleting it in cleanup also deletes the canvases made with it
    // as parent.
    void init() { m_host = new QWidget; }
    void cleanup() { delete m_host; }

    // Each row gives the bottom colour the look should end on and the rectangle the rule covers in
    // that colour. The bar's rule stops before x = 44, the header's spans the top line, and the TB
    // header's is the right-hand column.
    void gradientAndRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QColor>("bottom");
        QTest::addColumn<QRect>("rule");  // where the rule lies
        const QColor grey(0x99, 0x99, 0x99), pale(0xBB, 0xBB, 0xBB);
        QTest::newRow("bar active") << int(Bar) << false << grey << QRect(0, 0, 44, 1);
        QTest::newRow("bar disabled") << int(Bar) << true << pale << QRect(0, 0, 44, 1);
        QTest::newRow("header") << int(Header) << false << pale << QRect(0, 0, 250, 1);
        QTest::newRow("header disabled") << int(Header) << true << pale << QRect(0, 0, 250, 1);
        QTest::newRow("tb header") << int(TBHeader) << false << pale << QRect(249, 0, 1, 20);
    }
    void gradientAndRule()
    {
        QFETCH(int, kind);
        QFETCH(bool, disabled);
        QFETCH(QColor, bottom);
        QFETCH(QRect, rule);
        BevelCanvas* c = Make(Kind(kind), m_host);
        ShowActive(m_host);
        disabled ? c->Disabled() : c->Active();
        const QImage image = c->grab().toImage();
        const QColor top(0xEE, 0xEE, 0xEE);
        for (int y = 0; y < c->height(); ++y)
            for (int x : {2, 44, 200, 249}) {
                // The divisor is GradientHeight rather than height minus one, so even the last row
                // stops short of the bottom colour, as with 23/24 on a bar.
                const QColor expected = rule.contains(x, y) ? bottom : Row(y, c->GradientHeight, top, bottom);
                QCOMPARE(QColor(image.pixel(x, y)), expected);
            }
    }

    void disabledThenActiveRestoresBar()
    {
        BevelCanvas* bar = Make(Bar, m_host);
        ShowActive(m_host);
        const QImage before = bar->grab().toImage();
        bar->Disabled();
        QVERIFY(bar->grab().toImage() != before);
        bar->Active();
        // Going back to Active must give back the very same pixels.
        QCOMPARE(bar->grab().toImage(), before);
    }

    void openSetsColoursAndDrawsNothing()
    {
        BevelCanvas* bar = Make(Bar, m_host);
        ShowActive(m_host);
        PaintCounter paints(bar);
        // Event_Open after show must not repaint. Disabled then paints exactly once.
        bar->Event_Open();  // already opened on show: sets nothing new, draws nothing
        QCOMPARE(paints.count, 0);
        QCOMPARE(bar->TopColor, QColor(0xEE, 0xEE, 0xEE));
        QCOMPARE(bar->BottomColor, QColor(0x99, 0x99, 0x99));
        bar->Disabled();
        QCOMPARE(paints.count, 1);
    }

    void captionCentred_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty") << "";
        QTest::newRow("File Properties") << "File Properties";
        // Four repeats are meant to run wider than the 250-pixel header, so the centred start x
        // comes out negative.
        QTest::newRow("wider than the header") << QString("Used Effects ").repeated(4);
    }
    void captionCentred()
    {
        QFETCH(QString, caption);
        BevelCanvas* header = Make(Header, m_host, caption);
        ShowActive(m_host);
        const QImage image = header->grab().toImage();
        QFont font = QApplication::font();
        font.setPixelSize(11);
        const int textWidth = int(QFontMetricsF(font).horizontalAdvance(caption));
        // For a 100-pixel caption, x is int(150 / 2.0) = 75. Text found within 2 pixels of 75 and
        // 175 passes.
        const int x = int((header->width() - textWidth) / 2.0);
        int first = -1, last = -1;
        for (int col = 0; col < image.width(); ++col)
            if (HasDarkPixel(image, col)) {
                if (first < 0)
                    first = col;
                last = col;
            }
        if (caption.isEmpty()) {
            QCOMPARE(first, -1);  // gradient and rule only
        } else if (x < 0) {
            // A caption wider than the header is clipped on both sides, so dark columns reach
            // within a pixel or two of each edge.
            QVERIFY(first <= 1);  // cut off on both sides
            QVERIFY(last >= header->width() - 3);
        } else {
            QVERIFY(qAbs(first - x) <= 2);
            QVERIFY(qAbs(last - (x + textWidth)) <= 2);
        }
    }

    void tbHeaderCaptionShowsAtUpdate()
    {
        auto* header = static_cast<TBBevelHeader*>(Make(TBHeader, m_host));
        ShowActive(m_host);
        PaintCounter paints(header);
        header->Caption = "Twirl";
        // Setting Caption alone paints nothing. Only Update repaints, once, and then the text
        // shows at the middle column.
        QCOMPARE(paints.count, 0);
        header->Update();
        QCOMPARE(paints.count, 1);
        const QImage image = header->grab().toImage();
        QVERIFY(HasDarkPixel(image, header->width() / 2));
    }
};

// Runs under QApplication, since the canvases are widgets.
VARO_TEST_MAIN(TestBevelBars)
#include "test_bevelbars.moc"
