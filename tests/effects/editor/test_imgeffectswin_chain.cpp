// The image effects window's chain as its user builds it: adding, tuning,
// reordering by drag and shortening it, the sliders and their cells, the
// chain locked while it renders, the progress bar on the rendered row, a
// full chain, a row from another window, and a step that failed to render.
// Every step's picture is checked against the effects applied in order to
// the source.
#include "testutils/testmain.h"
#include "imgeffectswinfixture.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/imgeffectswin.h"
#include "effects/editor/picturesaver.h"
#include "testutils/alertrecorder.h"
#include "ui/controls/radslider.h"
#include "ui/controls/segviewbutton.h"

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace EffectsWinTest;

class TestImgEffectsWinChain : public ImgEffectsWinFixture {
    Q_OBJECT

private Q_SLOTS:
    void chainBuiltTunedReorderedAndShortened()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        w->show();
        QSignalSpy rendered(w.data(), &ImgEffectsWin::stepRendered);
        const QImage src = Photo();

        // Effects without parameters render when added; Twirl starts as a
        // copy of its input and renders nothing.
        Add(w.data(), "IEAddEffInvert");
        Add(w.data(), "IEAddEffBlur");
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffGray");
        QCOMPARE(Names(w->Chain()), (QStringList{"Invert", "Blur", "Twirl", "Grayscale"}));
        QCOMPARE(w->Chain()->Picture(3).cacheKey(), w->Chain()->Picture(2).cacheKey());
        QCOMPARE(rendered.size(), 3);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(8), Step(10), Step(13)}));
        QVERIFY(w->isWindowModified());
        QCOMPARE(w->listUsed->SelectedRow(), 3);
        QCOMPARE(w->pageEffect->currentIndex(), 13);
        QCOMPARE(w->PreviewPicture(), w->Chain()->Picture(4));

        // Tuning the Twirl renders it and the step after it, not those before.
        rendered.clear();
        w->listUsed->SelectRow(2);
        QCOMPARE(w->pageEffect->currentIndex(), 10);
        QCOMPARE(w->PreviewPicture().cacheKey(), w->Chain()->Picture(3).cacheKey());
        QCOMPARE(rendered.size(), 0);
        const qint64 blurKey = w->Chain()->Picture(2).cacheKey();
        w->slidTwirl->setValue(90);
        QCOMPARE(w->Chain()->Cell(2, 2), QStringLiteral("90"));
        WaitForRender(w.data());
        QCOMPARE(rendered.size(), 2);
        QCOMPARE(rendered.at(0).at(0).toInt(), 2);
        QCOMPARE(rendered.at(1).at(0).toInt(), 3);
        QCOMPARE(w->Chain()->Picture(2).cacheKey(), blurKey);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(8), Step(10, {"90"}), Step(13)}));
        QCOMPARE(w->PreviewPicture(), w->Chain()->Picture(3));

        // Drag Grayscale (row 3) above Blur (row 1): rows 1 on render again.
        rendered.clear();
        w->listUsed->SelectRow(3);
        DragRow(w.data(), 3, 1);
        QCOMPARE(Names(w->Chain()), (QStringList{"Invert", "Grayscale", "Blur", "Twirl"}));
        QCOMPARE(w->listUsed->SelectedRow(), 1);
        WaitForRender(w.data());
        QTRY_COMPARE(rendered.size(), 3);
        QCOMPARE(rendered.at(0).at(0).toInt(), 1);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(13), Step(8), Step(10, {"90"})}));

        // Remove the selected Grayscale: the rows after it render again.
        rendered.clear();
        w->IEUsedEffRemove()->trigger();
        WaitForRender(w.data());
        QCOMPARE(Names(w->Chain()), (QStringList{"Invert", "Blur", "Twirl"}));
        QCOMPARE(w->listUsed->SelectedRow(), 1);
        QCOMPARE(rendered.size(), 2);
        CompareSlots(w.data(), Expected(src, {Step(14), Step(8), Step(10, {"90"})}));

        // Removing the selected last row renders nothing.
        rendered.clear();
        w->listUsed->SelectRow(2);
        w->IERemEffBtn_Action();
        QCOMPARE(w->listUsed->SelectedRow(), 1);
        QVERIFY(!w->Rendering());
        QCOMPARE(rendered.size(), 0);

        // Emptied: the source shows and nothing is left unsaved.
        w->IERemEffBtn_Action();
        w->IERemEffBtn_Action();
        WaitForRender(w.data());
        QCOMPARE(w->Chain()->ListCount(), 0);
        QCOMPARE(w->listUsed->SelectedRow(), -1);
        QCOMPARE(w->PreviewPicture(), w->Chain()->Picture(0));
        QVERIFY(!w->isWindowModified());
        QCOMPARE(w->pageEffect->currentIndex(), 0);
    }

    void slidersWriteTheirCells()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        Add(w.data(), "IEAddEffLevels");
        Add(w.data(), "IEAddEffScale");
        QCOMPARE(w->slidScale->value(), 100);
        w->slidScale->setValue(250);
        QCOMPARE(w->Chain()->Cell(1, 2), QStringLiteral("250"));
        QCOMPARE(w->lblPercent->text(), QStringLiteral("250%"));
        WaitForRender(w.data());
        QCOMPARE(w->Chain()->Final().size(), QSize(120, 90));

        w->listUsed->SelectRow(0);
        w->slidR->setValue(-35);
        w->slidContrast->setValue(20);
        WaitForRender(w.data());
        QCOMPARE(w->Chain()->Cell(0, 2), QStringLiteral("-35"));
        QCOMPARE(w->Chain()->Cell(0, 6), QStringLiteral("20"));
        CompareSlots(w.data(), Expected(Photo(), {Step(1, {"-35", "", "", "", "20"}), Step(15, {"250"})}));

        // Selecting the row again loads its values and renders nothing.
        w->listUsed->SelectRow(1);
        w->listUsed->SelectRow(0);
        QVERIFY(!w->Rendering());
        QCOMPARE(w->slidR->value(), -35);
        QCOMPARE(w->slidContrast->value(), 20);
    }

    void renderLocksTheChainAndNewerValueWins()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        QSignalSpy rendered(w.data(), &ImgEffectsWin::stepRendered);
        w->IEAddEffBlur()->trigger();
        // The render runs off the GUI thread; until it ends the chain cannot
        // change under it.
        QVERIFY(w->Rendering());
        QVERIFY(!w->listUsed->isEnabled());
        QVERIFY(!w->IEAddEffInvert()->isEnabled());
        QVERIFY(!w->IEUsedEffRemove()->isEnabled());
        QVERIFY(!w->EditPaste()->isEnabled());
        QVERIFY(!w->FileSaveFinalAs()->isEnabled());
        QCOMPARE(w->lblStatus->text(), QStringLiteral("Rendering..."));
        w->IEAddEffInvert()->trigger();
        QCOMPARE(w->Chain()->ListCount(), 1);
        WaitForRender(w.data());
        QVERIFY(w->listUsed->isEnabled());
        QVERIFY(w->IEAddEffInvert()->isEnabled());
        QCOMPARE(w->lblStatus->text(), QString());

        // Three quick values of one step: only the last one's picture lands.
        Add(w.data(), "IEAddEffWave");
        rendered.clear();
        w->slidWave->setValue(10);
        w->slidWave->setValue(20);
        w->slidWave->setValue(30);
        WaitForRender(w.data());
        QCOMPARE(rendered.size(), 1);
        CompareSlots(w.data(), Expected(Photo(), {Step(8), Step(11, {"30"})}));
    }

    void progressBarOnTheRenderedRowOnly_data()
    {
        QTest::addColumn<QList<QPoint>>("reports");  // (current, total) in order
        QTest::addColumn<int>("width");
        QTest::newRow("none yet") << QList<QPoint>{{0, 100}} << 0;
        QTest::newRow("half") << QList<QPoint>{{0, 100}, {50, 100}} << 12;
        QTest::newRow("done") << QList<QPoint>{{100, 100}} << 24;
        QTest::newRow("truncated") << QList<QPoint>{{2, 7}} << 6;
        QTest::newRow("never shrinks") << QList<QPoint>{{2, 3}, {1, 3}} << 16;
        QTest::newRow("no total") << QList<QPoint>{{5, 0}} << 0;
    }
    void progressBarOnTheRenderedRowOnly()
    {
        QFETCH(QList<QPoint>, reports);
        QFETCH(int, width);
        QScopedPointer<ImgEffectsWin> w(Open());
        w->show();
        Add(w.data(), "IEAddEffTwirl");
        Add(w.data(), "IEAddEffTwirl");
        w->listUsed->SelectRow(-1);
        w->NowRenderingRow = 1;
        for (const QPoint& r : reports)
            w->MyProgress1_OnProg(r.x(), r.y());
        // The bar runs along the bottom of row 1's icon; row 0, the same
        // effect with the same shared icon, shows none.
        const QImage shot = w->listUsed->viewport()->grab().toImage();
        const QRect icon1 = w->listUsed->visualRect(w->listUsed->model()->index(1, 0));
        const QRgb bar = qRgb(107, 176, 246);
        auto barWidth = [&](int rowTop) {
            int n = 0;
            const int y = rowTop + 1 + 22;
            while (n < 24 && shot.pixel(3 + n, y) == bar)
                ++n;
            return n;
        };
        QCOMPARE(barWidth(icon1.top()), width);
        QCOMPARE(barWidth(0), 0);
    }

    // The list is off while the rows after a removed one render again; the
    // keyboard comes back to it, so the next Delete removes the next row.
    void deleteAfterDeleteGoesOnRemoving()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        w->show();
        QApplication::setActiveWindow(w.data());
        QVERIFY(QTest::qWaitForWindowActive(w.data()));
        for (int i = 0; i < 3; ++i)
            Add(w.data(), "IEAddEffInvert");
        w->listUsed->SelectRow(0);
        w->listUsed->setFocus();
        for (int left : {2, 1}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            QCOMPARE(w->Chain()->ListCount(), left);
            QVERIFY(w->Rendering());
            WaitForRender(w.data());
            QCOMPARE(QApplication::focusWidget(), w->listUsed);
        }
    }

    void addCommandsOffWhenTheChainIsFull()
    {
        QScopedPointer<ImgEffectsWin> w(Open());
        for (int i = 0; i < EffectChain::kMaxSteps - 1; ++i)
            w->IEAddEffTwirl()->trigger();
        QVERIFY(w->IEAddEffBlur()->isEnabled());
        w->IEAddEffTwirl()->trigger();
        QCOMPARE(w->Chain()->ListCount(), 255);
        QVERIFY(!w->IEAddEffBlur()->isEnabled());
        QVERIFY(!w->IEAddEffLevels()->isEnabled());
        QVERIFY(!w->IENewEffBtn->isEnabled());
        w->IERemEffBtn_Action();
        QVERIFY(w->IEAddEffBlur()->isEnabled());
    }

    // A row dragged from another window's list is no row of this chain: the
    // list takes drops from itself only.
    void rowFromAnotherWindowIsRefused()
    {
        QScopedPointer<ImgEffectsWin> a(Open());
        QScopedPointer<ImgEffectsWin> b(Open());
        a->show();
        b->show();
        Add(a.data(), "IEAddEffInvert");
        for (const char* item : {"IEAddEffInvert", "IEAddEffBlur", "IEAddEffGray"})
            Add(b.data(), item);
        // B's last drag began on row 0; A's drag now carries A's row 0.
        DragRow(b.data(), 0, 0);
        Q_EMIT a->listUsed->DragRow(0);
        QScopedPointer<QMimeData> mime(a->listUsed->RowMimeData(0));
        EffectListView* list = b->listUsed;
        const QPoint at = list->visualRect(list->model()->index(2, 0)).bottomLeft() + QPoint(5, -2);
        QDragEnterEvent enter(at, Qt::MoveAction, mime.data(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(at, Qt::MoveAction, mime.data(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QTest::qWait(700);  // the reorder timer's time
        WaitForRender(b.data());
        QCOMPARE(Names(b->Chain()), (QStringList{"Invert", "Blur", "Grayscale"}));
        CompareSlots(b.data(), Expected(Photo(), {Step(14), Step(8), Step(13)}));
    }

    // A step that could not be rendered for want of memory shows as failed,
    // and no save pretends the chain is done until it renders or goes.
    void failedStepIsShownAndRefusesSaves()
    {
        const QString large = m_dir.filePath(QStringLiteral("large.png"));
        QImage picture(2000, 1500, QImage::Format_RGB32);
        picture.fill(qRgb(30, 60, 90));
        QVERIFY(picture.save(large, "PNG", 100));
        QScopedPointer<ImgEffectsWin> w(Open(large));
        Add(w.data(), "IEAddEffScale");
        Add(w.data(), "IEAddEffInvert");
        w->listUsed->SelectRow(0);
        TestUtils::AlertRecorder alerts;
        {
            // 500% needs 300 MB more than there is.
            MemoryLimit limit(200LL << 20);
            w->slidScale->setValue(500);
            WaitForRender(w.data());
        }
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.at(0).message, QStringLiteral("The effect could not be applied."));
        QCOMPARE(w->FailedRow(), 0);
        QVERIFY(w->isWindowModified());

        const QString target = m_dir.filePath(QStringLiteral("unfinished.png"));
        PictureSaver::SetChooseHook([&](const QString&) { return target; });
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        w->listUsed->SelectRow(1);
        w->FileSaveCurrentAs()->trigger();
        WaitForRender(w.data());
        QCOMPARE(alerts.alerts.size(), 3);
        QCOMPARE(alerts.alerts.at(1).message, QStringLiteral("The picture could not be saved."));
        QVERIFY(alerts.alerts.at(1).explanation.contains(QLatin1String("\"Scale\"")));
        QVERIFY(!QFile::exists(target));
        QVERIFY(w->isWindowModified());

        // Rendered again at a size that fits, it saves.
        w->listUsed->SelectRow(0);
        w->slidScale->setValue(50);
        WaitForRender(w.data());
        QCOMPARE(w->FailedRow(), -1);
        w->FileSaveFinalAs()->trigger();
        WaitForRender(w.data());
        QCOMPARE(alerts.alerts.size(), 3);
        QVERIFY(QFile::exists(target));
        QVERIFY(!w->isWindowModified());
    }
};

VARO_TEST_MAIN(TestImgEffectsWinChain)
#include "test_imgeffectswin_chain.moc"
