// The main window showing a selection: each kind routed from the Browse and
// Search lists, the picture view's zoom, turns and scale to fit (also when
// chosen while a picture opens), the slideshow through a folder (waiting for
// each picture and while an alert is open), printing to a PDF file on a
// worker, copying and exporting the picture shown at its full size or not at
// all (a file written over or cut short since is refused), the export's
// question before it replaces a file, a photo too large to decode whole, and
// bad pictures met with the alert while the previous picture stays.
#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "effects/editor/imgeffectswin.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "media/view/fileprops.h"
#include "media/view/mediadialogs.h"
#include "media/view/shownpicture.h"
#include "media/view/viewlayout.h"
#include "testutils/alertrecorder.h"
#include "testutils/answergap.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "testutils/hugephoto.h"
#include "testutils/heldqtpool.h"
#include "ui/controls/radpicview.h"
#include "viewfixtures.h"

#include <QAction>
#include <cstring>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QMessageBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QImageReader>
#include <QPrinter>
#include <QScrollBar>
#include <atomic>
#include <memory>
#include <cstdio>
#include <thread>

using namespace ViewFixtures;

namespace {
const QString kTrouble = QStringLiteral("Varolune is having trouble opening this selection.");
}

class TestMediaView : public QObject {
    Q_OBJECT
    std::unique_ptr<Varolune> window;
    std::unique_ptr<TestUtils::AlertRecorder> alerts;
    QString m_root;

    const MainControls& C() const { return window->Controls(); }
    QString Path(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    RadPicView* View() const { return C().MediaCanvas; }

    QStringList AlertTexts() const
    {
        QStringList texts;
        for (const Platform::AlertRecord& a : alerts->alerts)
            texts << a.message;
        return texts;
    }

    QString Prop(const QString& label) const
    {
        for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
            if (C().FilePropsList->Cell(r, 0) == label)
                return C().FilePropsList->Cell(r, 1);
        return QStringLiteral("<none>");
    }

    PropRows ShownRows() const
    {
        PropRows rows;
        for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
            rows.append({C().FilePropsList->Cell(r, 0), C().FilePropsList->Cell(r, 1)});
        return rows;
    }

    int RowOf(ThumbBrowser* list, const QString& name) const
    {
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->Cell(r, 1) == name)
                return r;
        return -1;
    }

    void ListRoot()
    {
        window->LoadMediaFile(m_root, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        QVERIFY(QTest::qWaitFor([&] { return !window->ListingRunning(); }, 30000));
    }

    // Clicks a row of the Browse list and waits until its picture is shown.
    void ShowPicture(const QString& name)
    {
        const int row = RowOf(C().ThumbsList, name);
        QVERIFY(row >= 0);
        window->selmediafile.clear();
        C().ThumbsList->clearSelection();
        C().ThumbsList->selectRow(row);
        QTRY_COMPARE(window->selmediafile, Path(name));
        QTRY_VERIFY(!window->PictureShow().Opening());
        QVERIFY(!View()->Picture().isNull());
    }

    static QImage Clipboard() { return QGuiApplication::clipboard()->image(); }
    static void MarkClipboard() { QGuiApplication::clipboard()->setImage(HalfAndHalf(7, 7)); }

    // The save dialog answers with `path` and the first filter.
    static void AnswerSave(const QString& path, int filterIndex = 0)
    {
        MediaDialogs::SetSaveHook([path, filterIndex](const QString&, const QStringList& filters, QString* filter) {
            *filter = filters.value(filterIndex);
            return path;
        });
    }

    void Open(const QString& name)
    {
        window->LoadMediaFile(Path(name), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY(!window->PictureShow().Opening());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        QDir().mkpath(VaroGlobals::PrefsFolder());
        VaroThumbCache::CreateDB(VaroGlobals::PrefsFolder() + QStringLiteral("/Thumbnail Cache.rsd"));
        m_root = TestUtils::SandboxHome() + QStringLiteral("/photos");
        QDir().mkpath(m_root);
        QVERIFY(WriteAll(Path("a wide.jpg"), Jpeg(HalfAndHalf(400, 300))));
        QVERIFY(HalfAndHalf(1200, 900).save(Path("b big.png")));
        QVERIFY(WriteAll(Path("c turned.jpg"), WithOrientation(Jpeg(HalfAndHalf(2400, 1800)), 6)));
        QVERIFY(WriteAll(Path("d song.mp3"), QByteArray(300, '\0')));
        QVERIFY(WriteAll(Path("e notes.txt"), "words"));
        QVERIFY(WriteAll(Path("f photo.jpg"), Jpeg(HalfAndHalf(1600, 1200))));
        window = std::make_unique<Varolune>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ListRoot();
    }

    void init()
    {
        alerts = std::make_unique<TestUtils::AlertRecorder>();
        if (window->ScaleCheck)
            window->ActionScaleFit();
    }

    void cleanup() { alerts.reset(); }

    void routesEachKindFromTheBrowseList()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        QCOMPARE(C().ViewTabs->Value(), 0);
        QCOMPARE(window->selmediakind, QStringLiteral("image"));
        QCOMPARE(window->selmediatype, QStringLiteral("JPEG"));
        QCOMPARE(View()->Zoom(), 100);
        QCOMPARE(C().FilePropsList->rowCount(), 8);
        QCOMPARE(Prop("Type: "), QStringLiteral("JPEG image"));
        QCOMPARE(Prop("Pixels: "), QStringLiteral("400 x 300"));
        QVERIFY(window->FileSaveAs()->isEnabled());

        C().ThumbsList->selectRow(RowOf(C().ThumbsList, QStringLiteral("d song.mp3")));
        QTRY_COMPARE(window->selmediakind, QStringLiteral("audio"));
        QCOMPARE(C().ViewTabs->Value(), 1);
        QVERIFY(View()->Picture().isNull());
        QVERIFY(!window->VaroPicture.isNull());  // the last picture opened stays
        QVERIFY(!window->FileSaveAs()->isEnabled());

        // A sound chosen while a picture still decodes: the picture never
        // lands on the player's page.
        window->LoadMediaFile(Path("c turned.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        window->LoadMediaFile(Path("d song.mp3"), QStringLiteral("audio"), QStringLiteral("MP3"), false, false);
        QVERIFY(!window->PictureShow().Opening());
        QTest::qWait(300);
        QVERIFY(View()->Picture().isNull());
        QCOMPARE(C().ViewTabs->Value(), 1);

        // A file of no media kind: nothing shown, the shown kind kept.
        window->LoadMediaFile(Path("e notes.txt"), QStringLiteral("none"), QString(), false, false);
        QVERIFY(window->selmediafile.isEmpty());
        QCOMPARE(window->selmediakind, QStringLiteral("audio"));
        QCOMPARE(C().FilePropsList->rowCount(), 0);
        QVERIFY(alerts->alerts.isEmpty());
    }

    void routesFromTheSearchListAndWarnsOfAMissingFile()
    {
        ThumbBrowser* found = C().SearchLister;
        found->DeleteAllRows();
        found->AddThumbnail(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
        const QString gone = Path("gone.jpg");
        QVERIFY(WriteAll(gone, Jpeg(HalfAndHalf(10, 10))));
        found->AddThumbnail(gone, QStringLiteral("image"), QStringLiteral("JPEG"));
        QFile::remove(gone);
        C().MediaTabs->SetValue(2);
        found->selectRow(0);
        QTRY_COMPARE(window->selmediafile, Path("a wide.jpg"));
        QTRY_COMPARE(Prop("Pixels: "), QStringLiteral("400 x 300"));
        found->selectRow(1);
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        QCOMPARE(window->selmediafile, Path("a wide.jpg"));  // not loaded
        C().MediaTabs->SetValue(0);
    }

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
        // Taken at once: a paste right after never gets what was there.
        QVERIFY(Clipboard().isNull());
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

    void commandsWithNothingShownWarn()
    {
        window->selmediafile.clear();
        window->ActionsZoom(QStringLiteral("50%"));
        window->ActionsRotate(QStringLiteral("180°"));
        QCOMPARE(AlertTexts(), (QStringList{"Unable to zoom in/out.", "Unable to rotate."}));
        // A sound shown: zoom stores the percent, then warns; so do the others.
        C().ThumbsList->selectRow(RowOf(C().ThumbsList, QStringLiteral("d song.mp3")));
        QTRY_COMPARE(window->selmediakind, QStringLiteral("audio"));
        window->ActionsZoom(QStringLiteral("75%"));
        QCOMPARE(window->zoomImage, 75);
        window->ActionsRotate(QStringLiteral("90° CW"));
        window->SaveCurrentImage();
        window->ActionImgEffects();
        window->CopyShownMedia();
        window->PrintShownMedia();
        QCOMPARE(AlertTexts().mid(2), (QStringList{"Unable to zoom in/out.", "Unable to rotate.", "Unable to save the file.",
                                                   "Unable to open Image Effects.",
                                                   "Unable to copy item to the clipboard.", "Unable to print item."}));
    }

    void badPicturesKeepThePreviousOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("alert");
        QTest::newRow("zero-byte JPEG") << "zero.jpg" << QByteArray() << kTrouble;
        QTest::newRow("truncated JPEG") << "cut.jpg" << Jpeg(Noise(256, 256)).left(5000) << kTrouble;
        QTest::newRow("text named .png") << "text.png" << QByteArray("not a picture") << kTrouble;
        QTest::newRow("30000 x 30000 PNG header") << "huge.png" << PngHeaderOnly(30000, 30000) << kTrouble;
        // A listed kind that no reader here understands: the file may be fine.
        QTest::newRow("SGI picture") << "plain.sgi" << QByteArray("\x01\xda\x00\x01", 4) + QByteArray(508, '\0')
                                     << QStringLiteral("Varolune cannot show this kind of picture.");
    }
    void badPicturesKeepThePreviousOne()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, alert);
        QTemporaryDir bad;
        const QString path = bad.filePath(name);
        QVERIFY(WriteAll(path, bytes));
        ShowPicture(QStringLiteral("a wide.jpg"));
        const QImage before = View()->Picture();
        const QStringList entries = QDir(bad.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        window->LoadMediaFile(path, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_COMPARE(AlertTexts(), QStringList{alert});
        QVERIFY(window->selmediafile.isEmpty());
        QCOMPARE(C().FilePropsList->rowCount(), 0);
        QCOMPARE(View()->Picture(), before);
        QVERIFY(window->VaroPicture.isNull());
        QCOMPARE(QDir(bad.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), entries);
        window->ActionsZoom(QStringLiteral("50%"));
        QCOMPARE(AlertTexts().size(), 2);  // nothing shown any more
    }

    // A picture gone between the list's look at it and its opening: the
    // opening finds it missing and says so; the picture shown stays.
    void pictureGoneBeforeItOpensGivesTheAlert()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        const QImage before = View()->Picture();
        window->ViewImageFile(Path("gone before opening.jpg"), QStringLiteral("JPEG"), false, false);
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        QVERIFY(window->selmediafile.isEmpty());
        QCOMPARE(C().FilePropsList->rowCount(), 0);
        QCOMPARE(View()->Picture(), before);
    }

    // The slideshow walks down the list and stops after the last row.
    void slideshowThroughAFolder()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i)
            QVERIFY(WriteAll(dir.filePath(QStringLiteral("%1.jpg").arg(i)), Jpeg(HalfAndHalf(40 + i, 30))));
        window->LoadMediaFile(dir.path(), QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        QVERIFY(QTest::qWaitFor([&] { return !window->ListingRunning(); }, 30000));
        QCOMPARE(C().ThumbsList->RowCount(), 3);
        VaroGlobals::varotimer = 7;
        window->ActionSlideShow();
        QVERIFY(window->SShowToggle);
        QCOMPARE(C().SShowTimer->interval(), 7000);
        QVERIFY(C().SShowTimer->isActive());
        QCOMPARE(window->TBSlideShow->toolTip(), QStringLiteral("Slideshow is turned ON"));
        QVERIFY(window->ToolsSlideShow()->isChecked());
        for (int i = 0; i < 3; ++i) {
            C().SShowTimer->stop();
            window->SShowTimer_Action();  // no selection: the first row comes first
            // The list's change handling, which comes once the tick is done.
            QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
            QVERIFY(window->PictureShow().Opening());
            window->SShowTimer_Action();  // still opening: no step
            QTRY_COMPARE(Prop("Pixels: "), QStringLiteral("%1 x 30").arg(40 + i));
            QCOMPARE(window->selmediafile, dir.filePath(QStringLiteral("%1.jpg").arg(i)));
            QCOMPARE(C().ThumbsList->ListIndex(), i);
            // Shown: a whole interval before the next step.
            QVERIFY(C().SShowTimer->isActive());
            QVERIFY(C().SShowTimer->remainingTime() > 6000);
        }
        window->SShowTimer_Action();
        QVERIFY(!window->SShowToggle);
        QVERIFY(!C().SShowTimer->isActive());
        QCOMPARE(window->TBSlideShow->toolTip(), QStringLiteral("Slideshow is turned OFF"));
        QVERIFY(!window->ToolsSlideShow()->isChecked());
        QCOMPARE(C().ThumbsList->ListIndex(), 2);
        QVERIFY(alerts->alerts.isEmpty());

        // An empty list: the show says it has nowhere to start and stops.
        QTemporaryDir empty;
        window->LoadMediaFile(empty.path(), QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        QVERIFY(QTest::qWaitFor([&] { return !window->ListingRunning(); }, 30000));
        window->ActionSlideShow();
        window->SShowTimer_Action();
        QCOMPARE(AlertTexts(), QStringList{"Slideshow does not know where to start."});
        QVERIFY(!window->SShowToggle);
        ListRoot();
    }

    // An alert left open while the show runs: the ticks wait for it, so
    // bad files are reported one at a time, and the show goes on after.
    void slideshowWaitsWhileAnAlertIsOpen()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i)
            QVERIFY(WriteAll(dir.filePath(QStringLiteral("bad %1.jpg").arg(i)), "not a picture"));
        window->LoadMediaFile(dir.path(), QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        QVERIFY(QTest::qWaitFor([&] { return !window->ListingRunning(); }, 30000));
        QCOMPARE(C().ThumbsList->RowCount(), 3);
        int open = 0, mostOpen = 0, shown = 0;
        Platform::SetAlertHook([&](const Platform::AlertRecord&) {
            ++shown;
            mostOpen = std::max(mostOpen, ++open);
            // The user reads the alert for a while; it is a modal window
            // with its own event loop meanwhile, as the real one is.
            QMessageBox box;
            box.setWindowModality(Qt::ApplicationModal);
            box.show();
            QTest::qWait(400);
            box.hide();
            --open;
            return 0;
        });
        window->ActionSlideShow();
        C().SShowTimer->setInterval(40);
        QTRY_VERIFY_WITH_TIMEOUT(!window->SShowToggle, 30000);
        QCOMPARE(shown, 3);
        QCOMPARE(mostOpen, 1);
        QCOMPARE(C().ThumbsList->ListIndex(), 2);
        ListRoot();
    }

    // Print goes through page setup first, prints the picture as shown
    // (turned) on a PDF page; copy and export take the same picture.
    void printCopyAndExport()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        window->ActionsRotate(QStringLiteral("90° CW"));
        QTRY_VERIFY(!window->PictureShow().Turning());
        VaroGlobals::PageSettings.clear();
        int setups = 0;
        bool confirm = false;
        VaroGlobals::SetPageSetupHook([&](QPrinter&) { ++setups; return confirm; });
        const QString pdf = TestUtils::SandboxHome() + QStringLiteral("/page.pdf");
        int prints = 0;
        MediaDialogs::SetPrintHook([&](QPrinter& printer) {
            ++prints;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        window->PrintShownMedia();  // page setup cancelled: nothing
        QCOMPARE(setups, 1);
        QCOMPARE(prints, 0);
        confirm = true;
        window->PrintShownMedia();
        QCOMPARE(setups, 2);
        QCOMPARE(prints, 1);
        QVERIFY(!VaroGlobals::PageSettings.isEmpty());
        const auto pageBytes = [&] {
            QFile page(pdf);
            return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
        };
        // The page is drawn and written by a worker: it is done while the
        // window's thread runs no event at all.
        QDeadlineTimer deadline(60000);
        while (!pageBytes().contains("%%EOF") && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(pageBytes().contains("%%EOF"));
        QFile::remove(pdf);
        window->PrintShownMedia();  // the kept setup: straight to printing
        QCOMPARE(setups, 2);
        QCOMPARE(prints, 2);
        QTRY_VERIFY(pageBytes().contains("%%EOF"));
        const QByteArray bytes = pageBytes();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.contains("/Width 300") && bytes.contains("/Height 400"));
        VaroGlobals::SetPageSetupHook({});
        MediaDialogs::SetPrintHook({});

        window->CopyShownMedia();
        QTRY_COMPARE(Clipboard().size(), QSize(300, 400));

        const QString out = TestUtils::SandboxHome() + QStringLiteral("/exported.png");
        QStringList offered;
        MediaDialogs::SetSaveHook([&](const QString&, const QStringList& filters, QString* filter) {
            offered = filters;
            *filter = filters.first();
            return out;
        });
        window->SaveCurrentImage();
        QVERIFY(offered.first().startsWith(QStringLiteral("PNG")));
        QVERIFY(offered.contains(QStringLiteral("JPEG (*.jpeg)")));
        QTRY_VERIFY(QFile::exists(out));
        QImage saved(out);
        QCOMPARE(saved.size(), QSize(300, 400));
        QVERIFY(Reddish(saved.pixel(150, 50)));

        // The typed suffix chooses the format; a name without one gets the
        // chosen filter's.
        const QString jpg = TestUtils::SandboxHome() + QStringLiteral("/exported.jpg");
        AnswerSave(jpg, 0);
        window->SaveCurrentImage();
        QTRY_VERIFY(QFile::exists(jpg));
        QCOMPARE(QImageReader(jpg).format(), QByteArray("jpeg"));
        const QString bare = TestUtils::SandboxHome() + QStringLiteral("/exported bare");
        AnswerSave(bare, int(offered.indexOf(QStringLiteral("JPEG (*.jpeg)"))));
        window->SaveCurrentImage();
        QTRY_VERIFY(QFile::exists(bare + QStringLiteral(".jpeg")));
        QCOMPARE(QImageReader(bare + QStringLiteral(".jpeg")).format(), QByteArray("jpeg"));
        QVERIFY(!QFile::exists(bare));
        MediaDialogs::SetSaveHook([](const QString&, const QStringList&, QString*) { return QString(); });
        QFile::remove(out);
        window->SaveCurrentImage();  // cancelled
        QVERIFY(!QFile::exists(out));
        MediaDialogs::SetSaveHook({});
        QVERIFY(alerts->alerts.isEmpty());
    }

    // A typed name that gets the filter's suffix after the dialog asked
    // about it: the file actually written is asked about, and No leaves it.
    void exportAsksBeforeReplacingTheFileItWrites()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("v1.final.png"));
        const QImage old = HalfAndHalf(5, 5);
        QVERIFY(old.save(kept));
        QFile before(kept);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = before.readAll();
        AnswerSave(dir.filePath(QStringLiteral("v1.final")));
        QStringList asked;
        bool replace = false;
        MediaDialogs::SetReplaceHook([&](const QString& path) {
            asked << path;
            return replace;
        });
        window->SaveCurrentImage();
        QCOMPARE(asked, QStringList{kept});
        QTest::qWait(300);  // a write, had one started, would be done by now
        QFile after(kept);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), oldBytes);
        replace = true;
        window->SaveCurrentImage();
        QTRY_COMPARE(QImage(kept).size(), QSize(400, 300));
        QCOMPARE(asked.size(), 2);
        MediaDialogs::SetReplaceHook({});
        MediaDialogs::SetSaveHook({});
        QVERIFY(alerts->alerts.isEmpty());
    }

    // Print, copy and export take the picture shown at its full size: from
    // the file it was decoded from, followed through the app's own rename,
    // whatever was clicked since; never a reduced stand-in.
    void outputsActOnThePictureShown()
    {
        window->ActionScaleFit();
        ShowPicture(QStringLiteral("f photo.jpg"));
        QVERIFY(View()->HoldsReduced());

        // Renamed with the Browse list's own command.
        window->ActionsEdit(QStringLiteral("Rename Item"));
        auto* field = C().ThumbsList->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setText(QStringLiteral("f renamed.jpg"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(QFile::exists(Path("f renamed.jpg")));
        QVERIFY(!QFile::exists(Path("f photo.jpg")));
        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE(Clipboard().size(), QSize(1600, 1200));

        // A later click that fails leaves the picture shown to act on.
        QTemporaryDir bad;
        QVERIFY(WriteAll(bad.filePath("bad.jpg"), "not a picture"));
        window->LoadMediaFile(bad.filePath("bad.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        alerts->alerts.clear();
        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE(Clipboard().size(), QSize(1600, 1200));

        // While a newer opening is under way: the picture shown, not the
        // one coming.
        MarkClipboard();
        window->LoadMediaFile(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        window->CopyShownMedia();
        QTRY_VERIFY(!window->PictureShow().Opening());
        QTRY_COMPARE(Clipboard().size(), QSize(1600, 1200));

        // Moved away behind the app's back: an alert, and nothing put out.
        window->LoadMediaFile(Path("f renamed.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY(!window->PictureShow().Opening());
        QVERIFY(View()->HoldsReduced());
        QVERIFY(QFile::rename(Path("f renamed.jpg"), bad.filePath("away.jpg")));
        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE(AlertTexts(), QStringList{"Unable to copy item to the clipboard."});
        // The clipboard was taken at once; it is left empty.
        QVERIFY(Clipboard().isNull());
        const QString out = TestUtils::SandboxHome() + QStringLiteral("/stand-in.png");
        AnswerSave(out);
        window->SaveCurrentImage();
        QTRY_COMPARE(AlertTexts().size(), 2);
        QCOMPARE(AlertTexts().last(), QStringLiteral("Unable to save the file."));
        QVERIFY(!QFile::exists(out));
        VaroGlobals::PageSettings.clear();
        VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
        const QString pdf = TestUtils::SandboxHome() + QStringLiteral("/stand-in.pdf");
        MediaDialogs::SetPrintHook([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        window->PrintShownMedia();
        QTRY_COMPARE(AlertTexts().size(), 3);
        QCOMPARE(AlertTexts().last(), QStringLiteral("Unable to print item."));
        QVERIFY(!QFile::exists(pdf));
        MediaDialogs::SetPrintHook({});
        MediaDialogs::SetSaveHook({});
        VaroGlobals::SetPageSetupHook({});

        QVERIFY(QFile::rename(bad.filePath("away.jpg"), Path("f photo.jpg")));
        ListRoot();
    }

    // The file shown fitted is written over with another picture of the same
    // size: print, copy and export say they cannot, and put out nothing.
    void outputsRefuseAFileWrittenOver_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("alert");
        QTest::newRow("copy, written in place") << "copy" << true << "Unable to copy item to the clipboard.";
        QTest::newRow("copy, renamed over") << "copy" << false << "Unable to copy item to the clipboard.";
        QTest::newRow("export, renamed over") << "export" << false << "Unable to save the file.";
        QTest::newRow("print, written in place") << "print" << true << "Unable to print item.";
    }

    void outputsRefuseAFileWrittenOver()
    {
        QFETCH(QString, command);
        QFETCH(bool, inPlace);
        QFETCH(QString, alert);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shown.jpg"));
        QVERIFY(WriteAll(file, Jpeg(HalfAndHalf(1600, 1200))));
        window->ActionScaleFit();
        window->LoadMediaFile(file, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY(!window->PictureShow().Opening());
        QVERIFY(View()->HoldsReduced());
        const QByteArray flipped = Jpeg(HalfAndHalf(1600, 1200).mirrored(true, false));
        if (inPlace) {
            QVERIFY(WriteAll(file, flipped));
        } else {
            QVERIFY(WriteAll(dir.filePath(QStringLiteral("new.jpg")), flipped));
            QVERIFY(::rename(QFile::encodeName(dir.filePath(QStringLiteral("new.jpg"))).constData(),
                             QFile::encodeName(file).constData()) == 0);
        }
        const QString out = dir.filePath(QStringLiteral("out"));
        MarkClipboard();
        if (command == QLatin1String("copy")) {
            window->CopyShownMedia();
        } else if (command == QLatin1String("export")) {
            AnswerSave(out + QStringLiteral(".png"));
            window->SaveCurrentImage();
        } else {
            VaroGlobals::PageSettings.clear();
            VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
            MediaDialogs::SetPrintHook([&](QPrinter& printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(out + QStringLiteral(".pdf"));
                return true;
            });
            window->PrintShownMedia();
        }
        QTRY_COMPARE(AlertTexts(), QStringList{alert});
        MediaDialogs::SetSaveHook({});
        MediaDialogs::SetPrintHook({});
        VaroGlobals::SetPageSetupHook({});
        // A refused copy leaves the clipboard empty (it was taken at once);
        // the other commands never touch it. The new file's picture never
        // reaches it.
        if (command == QLatin1String("copy"))
            QVERIFY(Clipboard().isNull());
        else
            QCOMPARE(Clipboard().size(), QSize(7, 7));
        QVERIFY(!QFile::exists(out + QStringLiteral(".png")));
        QVERIFY(!QFile::exists(out + QStringLiteral(".pdf")));
        ShowPicture(QStringLiteral("a wide.jpg"));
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
        QCOMPARE(Prop("Pixels: "), QStringLiteral("20000 x 15000"));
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
        // The clipboard was taken at once; it is left empty.
        QVERIFY(Clipboard().isNull());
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

    void imageEffectsOpensANewWindow()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        const auto before = QApplication::topLevelWidgets().size();
        window->ActionImgEffects();
        window->ActionImgEffects();
        QList<ImgEffectsWin*> opened;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<ImgEffectsWin*>(w))
                opened << e;
        QCOMPARE(opened.size(), 2);
        QVERIFY(QApplication::topLevelWidgets().size() >= before + 2);
        qDeleteAll(opened);
    }

    // The properties of a file on a share that stopped answering come when it
    // answers again, unless a newer item's came meanwhile; the window answers
    // all along.
    // A song or movie on a share that stopped answering holds only its own
    // opening, never the window.
    void movieOnAStalledShareHoldsNotTheWindow()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QStringLiteral("/clip.mp4"), QByteArray(4096, '\0')));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        {
            TestUtils::ShareWatchdog watchdog(share, 4000);
            TestUtils::AnswerGap gap;
            window->PlayVideoFile(share.Mounted() + QStringLiteral("/clip.mp4"), QStringLiteral("MPEG-4"), false);
            QTest::qWait(600);
            QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
            QVERIFY2(gap.Longest() < 1000,
                     qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(gap.Longest())));
        }
        share.Release();
        // The player lets the clip go, and its rows with it.
        window->LoadMediaFile(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY(!window->Controls().MediaCanvas->Picture().isNull());
        QTest::qWait(300);
        alerts->alerts.clear();
    }

    void propertiesOfAStalledShareFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typeText");
        QByteArray tag("TAG");
        for (const char* field : {"Song", "Band", "Record"})
            tag += QByteArray(field).leftJustified(30, '\0');
        tag += QByteArray("2001") + QByteArray("Notes").leftJustified(30, '\0') + QByteArray(1, char(17));
        QTest::newRow("tagged MP3") << "song.mp3" << QByteArray(500, '\0') + tag << "audio" << "MP3" << "MP3 audio";
        QTest::newRow("picture") << "photo.jpg" << Jpeg(HalfAndHalf(40, 30)) << "image" << "JPEG" << "JPEG image";
    }
    void propertiesOfAStalledShareFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, type);
        QFETCH(QString, typeText);
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QLatin1Char('/') + name, bytes));
        const QString file = share.Mounted() + QLatin1Char('/') + name;
        const std::optional<PropRows> expected = FileProps::ShownItemRows(file, kind, type);
        QVERIFY(expected && expected->size() > 4);
        QCOMPARE(expected->at(1).value, typeText);
        if (kind == QLatin1String("audio"))
            QCOMPARE(expected->at(2), (PropRow{QStringLiteral("Title: "), QStringLiteral("Song")}));
        window->selmediafile = Path("a wide.jpg");
        window->ShowFileProps(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
        const PropRows local = ShownRows();
        QCOMPARE(local.value(0).value, QStringLiteral("a wide.jpg"));

        for (const bool newerWins : {false, true}) {
            share.StallEverything();
            QTest::qWait(100); // the share's program takes the stall by a signal
            TestUtils::ShareWatchdog watchdog(share, 4000);
            TestUtils::AnswerGap gap;
            window->selmediafile = file;
            window->ShowFileProps(file, kind, type);
            if (newerWins) {
                window->selmediafile = Path("a wide.jpg");
                window->ShowFileProps(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
            }
            QTest::qWait(600);
            const qint64 longest = gap.Longest();
            QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
            QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
            QCOMPARE(ShownRows(), local);
            share.Release();
            if (newerWins) {
                QTest::qWait(500);
                QCOMPARE(ShownRows(), local);
            } else {
                QTRY_COMPARE(ShownRows(), *expected);
            }
        }
        window->selmediafile.clear();
    }

    // A picture on a share that stopped answering opens when it answers,
    // and the window answers meanwhile.
    void pictureOnAStalledShareOpensWhenItAnswers()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QStringLiteral("/photo.jpg"), Jpeg(HalfAndHalf(40, 30))));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        {
            TestUtils::ShareWatchdog watchdog(share, 4000);
            TestUtils::AnswerGap gap;
            window->ViewImageFile(share.Mounted() + QStringLiteral("/photo.jpg"), QStringLiteral("JPEG"), false, false);
            QTest::qWait(600);
            const qint64 longest = gap.Longest();
            QVERIFY2(!watchdog.Fired(), "the window waited on the stalled share");
            QVERIFY2(longest < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
        }
        share.Release();
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening(), 10000);
        QCOMPARE(View()->Picture().size(), QSize(40, 30));
        QTRY_COMPARE(Prop("Pixels: "), QStringLiteral("40 x 30"));
        QVERIFY(alerts->alerts.isEmpty());
    }

    void cleanupTestCase()
    {
        window.reset();
    }
};

VARO_TEST_MAIN(TestMediaView)
#include "test_mediaview.moc"
