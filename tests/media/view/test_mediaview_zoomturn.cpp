// The picture view's zoom, turns and scale to fit, also when chosen while a
// picture opens; a fitted photo decoded reduced and its full picture
// brought by a zoom (refused once its file was cut short), and a photo too
// large to decode whole shown at the largest size that can be.
#include "mediaviewtest.h"

#include "media/view/mediadialogs.h"
#include "media/view/viewlayout.h"
#include "testutils/heldqtpool.h"
#include "testutils/hugephoto.h"
#include "viewfixtures.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>

using namespace ViewFixtures;

class TestMediaViewZoomTurn : public MediaViewTest {
    Q_OBJECT

private Q_SLOTS:
    void zoomTurnsAndRevert()
    {
        ShowPicture(QStringLiteral("b big.png"));
        window->ActionsZoom(QStringLiteral("200%"));
        QCOMPARE(window->zoomImage, 200);
        QCOMPARE(window->zoomWidth, 2.0);
        QCOMPARE(View()->Zoom(), 200);
        View()->scrlHor->setValue(50);

        window->ActionsRotate(QStringLiteral("90° CW"));
        // Turned on a worker: the window goes on, the view shows the turn
        // when it is ready.
        QCOMPARE(View()->Picture().size(), QSize(1200, 900));
        QTRY_COMPARE(View()->Picture().size(), QSize(900, 1200));
        // Turns asked one after the other add up.
        window->ActionsRotate(QStringLiteral("90° CW"));
        window->ActionsRotate(QStringLiteral("90° CW"));
        window->ActionsRotate(QStringLiteral("90° CW"));
        QTRY_VERIFY(!window->PictureShow().Turning());
        QCOMPARE(View()->Picture().size(), QSize(1200, 900));
        QCOMPARE(window->PictureShow().ViewTurn(), 0);
        window->ActionsRotate(QStringLiteral("180°"));
        QTRY_VERIFY(!window->PictureShow().Turning());
        QCOMPARE(View()->Picture().size(), QSize(1200, 900));
        QVERIFY(Bluish(View()->Picture().pixel(100, 450)));  // a half turn
        QVERIFY(Reddish(window->VaroPicture.pixel(100, 450)));  // as opened
        QCOMPARE(View()->Zoom(), 200);
        QCOMPARE(View()->scrlHor->value(), 50);

        window->ActionsRotate(QStringLiteral("Revert"));
        QTRY_VERIFY(!window->PictureShow().Opening());
        QVERIFY(Reddish(View()->Picture().pixel(100, 450)));
        QCOMPARE(View()->Zoom(), 100);
        QCOMPARE(View()->scrlHor->value(), 0);
        QCOMPARE(window->rotatenum, 0.0);

        // Another picture chosen: laid out by scale to fit, not the zoom.
        window->ActionsZoom(QStringLiteral("50%"));
        ShowPicture(QStringLiteral("a wide.jpg"));
        QCOMPARE(View()->Zoom(), 100);
        QVERIFY(alerts->alerts.isEmpty());
    }

    // A picture of another depth is made 32-bit before it turns, without
    // Qt's global pool (Qt would spread a picture this large over it, and
    // every scaled paint waits for that pool): with all its threads held the
    // copy is still made, and it is Qt's conversion, pixel for pixel.
    void turnedPictureBecomes32BitOffQtsPool_data()
    {
        QTest::addColumn<QImage>("picture");
        const QImage picture = HalfAndHalf(2000, 1500);
        QTest::newRow("grey") << picture.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("16-bit grey") << picture.convertToFormat(QImage::Format_Grayscale16);
        QTest::newRow("24-bit, odd width") << HalfAndHalf(1501, 1001).convertToFormat(QImage::Format_RGB888);
        QTest::newRow("1-bit") << HalfAndHalf(3001, 1100).convertToFormat(QImage::Format_Mono);
    }
    void turnedPictureBecomes32BitOffQtsPool()
    {
        QFETCH(QImage, picture);
        const QImage expected = picture.convertToFormat(QImage::Format_ARGB32);
        QImage converted;
        QVERIFY(TestUtils::FinishesWhileQtPoolHeld([&] { converted = ShownPicture::As32(picture); }, 10000));
        QCOMPARE(converted.format(), expected.format());
        QCOMPARE(converted, expected);
    }

    // A turn or a zoom chosen while the picture opens is made on it once it
    // is shown; a later choice of the same kind wins, turns add up.
    void commandsChosenWhileAPictureOpensApplyToIt()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        window->LoadMediaFile(Path("b big.png"), QStringLiteral("image"), QStringLiteral("PNG"), false, false);
        QVERIFY(window->PictureShow().Opening());
        window->ActionsRotate(QStringLiteral("90° CW"));
        window->ActionsZoom(QStringLiteral("200%"));
        window->ActionsRotate(QStringLiteral("180°"));
        window->ActionsZoom(QStringLiteral("50%"));
        QTRY_VERIFY(!window->PictureShow().Opening());
        QTRY_VERIFY(!window->PictureShow().Turning());
        QCOMPARE(View()->Picture().size(), QSize(900, 1200));
        QVERIFY(Reddish(View()->Picture().pixel(450, 1100)));  // turned counter-clockwise in all
        QCOMPARE(View()->Zoom(), 50);
        QVERIFY(Reddish(window->VaroPicture.pixel(100, 450)));  // as opened
        // Scale to fit chosen last: the picture comes fitted.
        window->LoadMediaFile(Path("b big.png"), QStringLiteral("image"), QStringLiteral("PNG"), false, false);
        window->ActionsZoom(QStringLiteral("200%"));
        window->ActionScaleFit();
        QTRY_VERIFY(!window->PictureShow().Opening());
        QCOMPARE(View()->Zoom(), ViewLayout::FitPercent(View()->size(), QSize(1200, 900)));
        // A quarter turn chosen while Revert opens the picture again turns
        // it once.
        window->ActionScaleFit();
        window->ActionsRotate(QStringLiteral("Revert"));
        QVERIFY(window->PictureShow().Opening());
        window->ActionsRotate(QStringLiteral("90° CW"));
        QTRY_VERIFY(!window->PictureShow().Opening());
        QTRY_VERIFY(!window->PictureShow().Turning());
        QCOMPARE(View()->Picture().size(), QSize(900, 1200));
        QVERIFY(Reddish(View()->Picture().pixel(450, 100)));  // a quarter turn clockwise
        QVERIFY(Reddish(window->VaroPicture.pixel(100, 450)));  // as opened
        QVERIFY(alerts->alerts.isEmpty());
    }

    void scaleToFitFitsWhatIsShown()
    {
        ShowPicture(QStringLiteral("b big.png"));
        const QSize view = View()->size();
        window->ActionScaleFit();
        QVERIFY(window->ScaleCheck);
        QCOMPARE(window->TBScaleFit->toolTip(), QStringLiteral("Scale to Fit is turned ON"));
        QVERIFY(window->ToolsScaleFit()->isChecked());
        QCOMPARE(View()->Zoom(), ViewLayout::FitPercent(view, QSize(1200, 900)));
        QVERIFY(View()->Zoom() < 100);
        // After a quarter turn the turned picture is fitted.
        window->ActionScaleFit();
        QCOMPARE(View()->Zoom(), 100);
        window->ActionsRotate(QStringLiteral("90° CCW"));
        window->ActionScaleFit();
        QCOMPARE(View()->Zoom(), ViewLayout::FitPercent(view, QSize(900, 1200)));
        window->ActionScaleFit();
        QVERIFY(!window->ToolsScaleFit()->isChecked());
        QCOMPARE(window->TBScaleFit->toolTip(), QStringLiteral("Scale to Fit is turned OFF"));
    }

    // Fitted, a photo is decoded reduced; zooming in brings the full picture,
    // turned as the view is, and the rows give the real size all along.
    void fittedPhotoGetsItsFullPictureWhenZoomed()
    {
        window->ActionScaleFit();
        ShowPicture(QStringLiteral("c turned.jpg"));
        QVERIFY(View()->HoldsReduced());
        QCOMPARE(View()->PictureSize(), QSize(1800, 2400));
        QCOMPARE(Prop("Pixels: "), QStringLiteral("1800 x 2400"));
        QCOMPARE(View()->Zoom(), ViewLayout::FitPercent(View()->size(), QSize(1800, 2400)));
        window->ActionsRotate(QStringLiteral("90° CW"));
        // Copied while the view holds the reduced stand-in: the full picture,
        // once a worker has decoded it.
        MarkClipboard();
        window->CopyShownMedia();
        // What the clipboard held stays until the picture is there: its file
        // may have to be read again from a disk or share that stops answering.
        QCOMPARE(Clipboard().size(), QSize(7, 7));
        QTRY_COMPARE(Clipboard().size(), QSize(2400, 1800));
        // Other programs get a PNG made on a worker: Qt is never handed a
        // picture that it would encode on the GUI thread when they ask.
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
        QTRY_COMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"image/png"});
        QCOMPARE(QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"))).size(),
                 QSize(2400, 1800));
        window->ActionsZoom(QStringLiteral("100%"));
        QTRY_VERIFY(!View()->HoldsReduced());
        QTRY_VERIFY(!window->PictureShow().Turning());
        QCOMPARE(View()->Picture().size(), QSize(2400, 1800));
        QCOMPARE(window->PictureShow().FullDecodes(), 1);
        // Upright the red half is on top; turned clockwise it is on the right.
        QVERIFY(Reddish(View()->Picture().pixel(2000, 900)));
    }

    // Zoomed to 100% after the fitted photo's file was cut short: the
    // damaged-file alert, and the view stays fitted on its stand-in.
    void fullPictureOfACutFileIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cut.jpg"));
        const QByteArray whole = Jpeg(Noise(2560, 1600));
        QVERIFY(WriteAll(file, whole));
        window->ActionScaleFit();
        window->LoadMediaFile(file, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY(!window->PictureShow().Opening());
        QVERIFY(View()->HoldsReduced());
        const int fitted = View()->Zoom();
        QVERIFY(fitted < 100);
        QVERIFY(QFile::resize(file, whole.size() / 2));
        window->ActionsZoom(QStringLiteral("100%"));
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        QCOMPARE(View()->Zoom(), fitted);
        QVERIFY(View()->HoldsReduced());
        // Asked again, said again.
        window->ActionsZoom(QStringLiteral("200%"));
        QTRY_COMPARE(AlertTexts().size(), 2);
        QCOMPARE(View()->Zoom(), fitted);
        ShowPicture(QStringLiteral("a wide.jpg"));
    }

    // A photo whose full size is more than can be decoded whole is shown at
    // the largest size that can, asked for once; print, copy and export
    // say they cannot and put out nothing.
    void hugePhotoShownAtTheLargestSizeAskedOnce()
    {
        QTemporaryDir dir;
        const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
        VARO_WRITE_HUGE_PHOTO(huge);
        window->LoadMediaFile(huge, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening(), 120000);
        QVERIFY(alerts->alerts.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Prop("Pixels: "), QStringLiteral("20000 x 15000"), 60000);
        QCOMPARE(View()->PictureSize(), QSize(20000, 15000));
        QVERIFY(View()->HoldsReduced());
        QVERIFY(View()->Picture().width() >= 10000);
        QTest::qWait(1500);
        QCOMPARE(window->PictureShow().FullDecodes(), 0);
        window->ActionsZoom(QStringLiteral("200%"));
        QTest::qWait(300);
        QCOMPARE(window->PictureShow().FullDecodes(), 0);

        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE(AlertTexts(), QStringList{"Unable to copy item to the clipboard."});
        // The clipboard is left as it was.
        QCOMPARE(Clipboard().size(), QSize(7, 7));
        const QString out = dir.filePath(QStringLiteral("out.png"));
        AnswerSave(out);
        window->SaveCurrentImage();
        QTRY_COMPARE(AlertTexts().size(), 2);
        QVERIFY(!QFile::exists(out));
        MediaDialogs::SetSaveHook({});

        // Fitted: reduced for the view; a zoom asks once for the most the
        // file can give.
        window->ActionScaleFit();
        window->LoadMediaFile(huge, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening(), 120000);
        QVERIFY(View()->Picture().width() <= 5000);
        window->ActionsZoom(QStringLiteral("100%"));
        QTRY_VERIFY_WITH_TIMEOUT(View()->Picture().width() >= 10000, 120000);
        QCOMPARE(window->PictureShow().FullDecodes(), 1);
        QTest::qWait(1500);
        window->ActionsZoom(QStringLiteral("400%"));
        QTest::qWait(300);
        QCOMPARE(window->PictureShow().FullDecodes(), 1);
        QCOMPARE(AlertTexts().size(), 2);
        ShowPicture(QStringLiteral("a wide.jpg"));  // lets the large picture go
    }
};

VARO_TEST_MAIN(TestMediaViewZoomTurn)
#include "test_mediaview_zoomturn.moc"
