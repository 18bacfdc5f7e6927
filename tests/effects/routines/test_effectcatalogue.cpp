// The effect catalogue: what each type is called and shows, and which routine
// calls render a row of it.
#include "effects/routines/effectcatalogue.h"
#include "effects/routines/effectprogress.h"
#include "effects/routines/imageeffects.h"
#include "testutils/testmain.h"

#include <QSignalSpy>

// Checks the effect catalogue against a fixed table: the menu's twelve types, the defaults a new
// row starts with, how cell text becomes a number, which routine calls each type's values turn
// into, and what Render hands back. The data-driven cases pass EffectValues and lists of
// EffectCall through QTest columns, so both are registered as metatypes here. Render is checked
// with a MyProgress receiver and an EffectRun whose cancel token is set last, because every later
// render on that run would come back null.
Q_DECLARE_METATYPE(EffectValues)
Q_DECLARE_METATYPE(QList<EffectCall>)

namespace {

// An 8 by 6 picture whose channels all change with position, so any moved or altered pixel shows;
// every value stays in range, e.g. at (7, 5) red is 210, green 200, blue 60 and alpha 205.
QImage Fixture()
{
    QImage img(8, 6, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 30, y * 40, 200 - x * 20, 255 - y * 10));
    return img;
}

} // namespace

class TestEffectCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuOffersTwelveTypesInOrder()
    {
        QStringList names, items;
        for (int type : EffectCatalogue::MenuOrder()) {
            names << EffectCatalogue::Find(type)->name;
            items << EffectCatalogue::Find(type)->menuItem;
        }
        QCOMPARE(names, QStringList({"Levels", "Smoothing", "Sharpen", "Pixelation", "Emboss", "Blur",
                                     "Edge Detect", "Twirl", "Wave", "Grayscale", "Invert", "Scale"}));
        QCOMPARE(items, QStringList({"IEAddEffLevels", "IEAddEffSmooth", "IEAddEffSharp", "IEAddEffPixel",
                                     "IEAddEffEmboss", "IEAddEffBlur", "IEAddEffEdge", "IEAddEffTwirl",
                                     "IEAddEffWave", "IEAddEffGray", "IEAddEffInvert", "IEAddEffScale"}));
        QCOMPARE(EffectCatalogue::Find(15)->icon, QStringLiteral("motionblurp"));
        // Types run from 1 to 15, and Find gives null just outside that range.
        QVERIFY(!EffectCatalogue::Find(0));
        QVERIFY(!EffectCatalogue::Find(16));
        // Each entry's type matches the key it was found under, and an entry is reserved exactly
        // when the menu leaves it out: fifteen types against twelve menu items.
        for (int type = 1; type <= 15; ++type) {
            QCOMPARE(EffectCatalogue::Find(type)->type, type);
            QCOMPARE(EffectCatalogue::Find(type)->reserved, !EffectCatalogue::MenuOrder().contains(type));
        }
        QCOMPARE(EffectCatalogue::Find(12)->name, QStringLiteral("Motion Blur"));
    }

    void newRows()
    {
        QList<int> rendered;
        for (int type : EffectCatalogue::MenuOrder())
            if (EffectCatalogue::Find(type)->renderWhenAdded)
                rendered << type;
        // Filtering keeps menu order, so this list follows the menu, not numeric order.
        QCOMPARE(rendered, QList<int>({5, 7, 8, 9, 13, 14}));
        for (int type : rendered)
            QVERIFY(EffectCatalogue::Find(type)->params.isEmpty());
        // Type 6 seeds column 2 with "1", and type 15 seeds "100", the same as its slider's
        // initial value checked below.
        QCOMPARE(EffectCatalogue::Find(6)->addedColumn, 2);
        QCOMPARE(EffectCatalogue::Find(6)->addedValue, QStringLiteral("1"));
        QCOMPARE(EffectCatalogue::Find(15)->addedValue, QStringLiteral("100"));
        QCOMPARE(EffectCatalogue::Find(1)->addedColumn, 0);
        const EffectParam contrast = EffectCatalogue::Find(1)->params.last();
        QCOMPARE(contrast.column, 6);
        QCOMPARE(contrast.slider, QStringLiteral("slidContrast"));
        QCOMPARE(contrast.minimum, -100);
        const EffectParam scale = EffectCatalogue::Find(15)->params.first();
        QCOMPARE(QList<int>({scale.minimum, scale.maximum, scale.initial}), QList<int>({10, 500, 100}));
    }

    void cellNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("negative") << "-30" << -30.0;
        // Only the leading number counts: "12abc" gives 12, and text with no number gives 0, the
        // same as an empty cell.
        QTest::newRow("trailing text") << "12abc" << 12.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("fraction") << "2.5" << 2.5;
    }
    void cellNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QCOMPARE(EffectCatalogue::CellNumber(text), number);
    }

    void calls_data()
    {
        using K = EffectCallKind;
        QTest::addColumn<int>("type");
        QTest::addColumn<EffectValues>("values");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<EffectCall>>("calls");
        const QSize any(40, 30);
        // For Levels the five values are red, green and blue, then brightness, then contrast; zero
        // values add no call, and contrast always comes before brightness.
        QTest::newRow("levels blue only") << 1 << EffectValues{0, 0, 40, 0, 0} << any
                                          << QList<EffectCall>{{K::ColorFilter, {0, 0, 40}}};
        QTest::newRow("levels contrast before brightness")
            << 1 << EffectValues{0, 0, 0, -30, 20} << any
            << QList<EffectCall>{{K::Contrast, {20, 0, 0}}, {K::Brightness, {-30, 0, 0}}};
        QTest::newRow("levels all") << 1 << EffectValues{1, 2, 3, 4, 5} << any
                                    << QList<EffectCall>{{K::ColorFilter, {1, 2, 3}}, {K::Contrast, {5, 0, 0}},
                                                         {K::Brightness, {4, 0, 0}}};
        QTest::newRow("levels zero") << 1 << EffectValues{} << any << QList<EffectCall>{};
        // Smoothing passes 30 minus the value: 30 gives 0 and 1 gives 29, while 0 gives no call at
        // all.
        QTest::newRow("smoothing 30") << 4 << EffectValues{30} << any << QList<EffectCall>{{K::Smooth, {0, 0, 0}}};
        QTest::newRow("smoothing 1") << 4 << EffectValues{1} << any << QList<EffectCall>{{K::Smooth, {29, 0, 0}}};
        QTest::newRow("smoothing 0") << 4 << EffectValues{} << any << QList<EffectCall>{};
        QTest::newRow("pixelation 1") << 6 << EffectValues{1} << any << QList<EffectCall>{{K::Pixelate, {1, 0, 0}}};
        QTest::newRow("twirl 0") << 10 << EffectValues{} << any
                                 << QList<EffectCall>{{K::Twirl, {0, 0, 0}, 0.0, true}};
        QTest::newRow("wave 0") << 11 << EffectValues{} << any
                                << QList<EffectCall>{{K::SurfaceWave, {0, 0, 0}, 0.0, true}};
        QTest::newRow("grayscale") << 13 << EffectValues{} << any << QList<EffectCall>{{K::Grayscale, {2, 0, 0}}};
        // Scale takes a percentage of the size and drops the fraction: 50 percent of 333 by 201 is
        // 166.5 by 100.5, so the call gets 166 by 100.
        QTest::newRow("scale 50") << 15 << EffectValues{50} << QSize(333, 201)
                                  << QList<EffectCall>{{K::BilinearScale, {166, 100, 0}}};
        QTest::newRow("scale 100") << 15 << EffectValues{100} << QSize(333, 201)
                                   << QList<EffectCall>{{K::BilinearScale, {333, 201, 0}}};
        // 10 percent of 5 by 40 is 0.5 by 4, and the width is raised to 1 instead of becoming 0.
        QTest::newRow("scale to zero clamped") << 15 << EffectValues{10} << QSize(5, 40)
                                               << QList<EffectCall>{{K::BilinearScale, {1, 4, 0}}};
        QTest::newRow("reserved") << 12 << EffectValues{50} << any << QList<EffectCall>{};
    }
    void calls()
    {
        QFETCH(int, type);
        QFETCH(EffectValues, values);
        QFETCH(QSize, size);
        QFETCH(QList<EffectCall>, calls);
        const QList<EffectCall> made = EffectCatalogue::Calls(type, values, size);
        // Sizes are compared first so the index stays in range for both lists, and each mismatch
        // names its call's position.
        QCOMPARE(made.size(), calls.size());
        for (int i = 0; i < made.size(); ++i)
            QVERIFY2(made[i] == calls[i], qPrintable(QStringLiteral("call %1").arg(i)));
    }

    // Only Twirl and Wave hear the receiver, whose reports come out as its
    // signal; a step with nothing to apply hands its input back; a cancelled
    // step gives nothing.
    void render()
    {
        const QImage input = Fixture();
        MyProgress progress;
        QSignalSpy reports(&progress, &MyProgress::OnProg);
        EffectRun run;
        run.progress = &progress;

        // Smoothing with no values has nothing to apply, so the very input comes back.
        QCOMPARE(EffectCatalogue::Render(4, input, {}, run), input);
        QCOMPARE(EffectCatalogue::Render(6, input, {3}, run).size(), input.size());
        QVERIFY(reports.isEmpty());
        QCOMPARE(EffectCatalogue::Render(10, input, {90}, run).size(), input.size());
        QVERIFY(!reports.isEmpty());
        // The last report is (rows done, rows total), here (6, 6) for the fixture's six rows.
        QCOMPARE(reports.last(), QVariantList({input.height(), input.height()}));
        QCOMPARE(EffectCatalogue::Render(15, input, {50}, run).size(), QSize(4, 3));

        // With no run given and the empty middle cell read as 0, the result matches calling the
        // colour filter directly with 10, 0 and -20.
        const QImage levels = EffectCatalogue::Render(1, input, EffectCatalogue::ValuesFromCells({"10", "", "-20"}));
        QCOMPARE(levels, ColorFilterEffect::Apply(input, 10, 0, -20));

        // Any Render on this run after the cancel gives a null picture, and the input must still
        // equal a fresh fixture.
        run.cancel.Cancel();
        QVERIFY(EffectCatalogue::Render(8, input, {}, run).isNull());
        QCOMPARE(input, Fixture());
    }
};

VARO_TEST_GUI_MAIN(TestEffectCatalogue)
#include "test_effectcatalogue.moc"
