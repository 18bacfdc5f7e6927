// The named-picture store: every name loads from the compiled-in pictures and
// is shared afterwards; treatments; failed loads are retried; file names and
// mask loading, checked against a folder of the test's own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testutils/testmain.h"
#include "ui/pictures/pictures.h"

namespace {

// A 4 by 4 picture: the left half red, the right half white.
QImage HalfWhite()
{
    // Format_RGB32 has no alpha channel, so every pixel starts opaque; the red left half gives a
    // non-white pixel at (0,0) and white at (3,3), which the white-to-transparent and mask tests
    // read back.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            image.setPixel(x, y, qRgb(200, 0, 0));
    return image;
}

// A 2 by 2 mask: black in the top row, white below.
QImage TopRowMask()
{
    // Black marks the pixels the mask keeps and white the ones it clears; at 2 by 2 it is smaller
    // than the 4 by 4 picture, so pixel (3,3) of the picture lies beyond it.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    return image;
}

// Blank: nothing drawn, every pixel transparent or white (a mask that
// hides everything is as empty as a picture with nothing in it).
bool IsBlank(const QImage& picture)
{
    // Converting to ARGB32 gives every format a real alpha, so qAlpha reads 255 for formats that
    // have none and the transparency test below works on any input.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Masking with 0xFFFFFF drops the alpha byte, so a pixel counts as drawn only when it
            // is visible and its colour is not pure white.
            if (qAlpha(px) != 0 && (px & 0xFFFFFF) != 0xFFFFFF)
                return false;
        }
    return true;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so each test function starts with a new, empty
    // folder.
    QTemporaryDir* m_dir = nullptr;

    void Put(const QString& file, const QImage& image)
    {
        // The file is PNG whatever its extension, so the store has to recognise pictures by their
        // content; fileNames relies on this for .pct and .pict names.
        QVERIFY(image.save(m_dir->filePath(file), "PNG"));
    }
    void Remove(const QString& file) { QVERIFY(QFile::remove(m_dir->filePath(file))); }

private Q_SLOTS:
    void init()
    {
        m_dir = new QTemporaryDir;
        // With the store pointed at the empty folder, every name loads nothing until a test puts a
        // file there; tests that need the compiled-in pictures pass an empty string first.
        Pictures::SetFolderForTest(m_dir->path());
    }
    void cleanup()
    {
        // Cleared before the folder is deleted, so later tests get the compiled-in pictures back
        // and no test reads a removed path.
        Pictures::SetFolderForTest(QString());
        delete m_dir;
    }

    void everyNameLoadsOnceAndIsShared()
    {
        Pictures::SetFolderForTest(QString());
        const QStringList names = Pictures::Names();
        // The count pins the full list of names, so adding or dropping a picture means changing
        // this number.
        QCOMPARE(names.size(), 106);
        for (const QString& name : names) {
            const QPixmap first = Pictures::Named(name);
            QVERIFY2(!first.isNull(), qPrintable(name));
            // An equal cacheKey shows the second call handed back the same pixmap data instead of
            // loading it again.
            QCOMPARE(Pictures::Named(name).cacheKey(), first.cacheKey());
            // Catches a picture that loads but shows nothing, for example one whose mask hides
            // every pixel.
            QVERIFY2(!IsBlank(first.toImage()), qPrintable(name));
        }
        // The named operations hand out the same shared pictures.
        QCOMPARE(Pictures::pbiadd().cacheKey(), Pictures::Named("pbiadd").cacheKey());
        QCOMPARE(Pictures::qt().cacheKey(), Pictures::Named("qt").cacheKey());
        QCOMPARE(Pictures::blurmask().cacheKey(), Pictures::Named("blurmask").cacheKey());
    }

    void sizesTheControlsNeed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("banner") << "varobanner" << QSize(380, 48);
        QTest::newRow("media emblem") << "qt" << QSize(92, 102);
        QTest::newRow("quiet speaker") << "speakerlow" << QSize(17, 18);
        QTest::newRow("loud speaker") << "speakerhigh" << QSize(26, 19);
        QTest::newRow("thumb tab") << "thlargebtnon" << QSize(22, 22);
        QTest::newRow("category box") << "favecatbox64" << QSize(64, 64);
        QTest::newRow("pill end") << "CapPressL" << QSize(8, 17);
        QTest::newRow("pill end mask") << "CapRollRMask" << QSize(8, 17);
        QTest::newRow("slider thumb") << "SliderTabSmall" << QSize(18, 15);
        QTest::newRow("button face") << "pbiavplayon" << QSize(22, 20);
        QTest::newRow("toolbar icon") << "tbiconzoom" << QSize(32, 32);
        QTest::newRow("effect icon") << "twirlp" << QSize(24, 24);
    }
    void sizesTheControlsNeed()
    {
        Pictures::SetFolderForTest(QString());
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QCOMPARE(Pictures::Named(name).size(), size);
        // These checks do not depend on the row, so every row repeats them: the track has to fit
        // the 16-pixel slider height, and the middle piece matches the 17-pixel pill height.
        QVERIFY(Pictures::Named("MacSliderBar").height() <= 16);
        QCOMPARE(Pictures::Named("MidPress").height(), 17);
    }

    void treatments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("clear");  // a pixel that must be transparent
        QTest::addColumn<QPoint>("solid");  // a pixel that must be opaque
        QTest::newRow("white transparent") << "thsmallbtn" << QPoint(0, 0) << QPoint(5, 5);
        QTest::newRow("speaker") << "speakerhigh" << QPoint(25, 0) << QPoint(8, 9);
        QTest::newRow("masked icon") << "tbiconzoom" << QPoint(0, 31) << QPoint(13, 13);
        QTest::newRow("toggle mask") << "tbiconfiton" << QPoint(0, 0) << QPoint(16, 16);
        QTest::newRow("slider thumb") << "SliderTabSmallPressed" << QPoint(0, 0) << QPoint(9, 7);
        QTest::newRow("effect icon") << "wavep" << QPoint(0, 0) << QPoint(12, 12);
    }
    void treatments()
    {
        Pictures::SetFolderForTest(QString());
        QFETCH(QString, name);
        QFETCH(QPoint, clear);
        QFETCH(QPoint, solid);
        const QImage image = Pictures::Named(name).toImage();
        // Alpha 0 at the clear point shows the treatment was applied; alpha 255 at the solid point
        // shows it did not erase the whole picture.
        QCOMPARE(qAlpha(image.pixel(clear)), 0);
        QCOMPARE(qAlpha(image.pixel(solid)), 255);
    }

    void unknownNameGivesNothing()
    {
        QVERIFY(Pictures::Named("nosuchpicture").isNull());
        QVERIFY(Pictures::Named("PBIADD").isNull()); // names are case-sensitive
        // An unknown name has no file name either, so callers get an empty string rather than a
        // guessed path.
        QVERIFY(Pictures::FileName("nosuchpicture").isEmpty());
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("effect mask") << "blurmask" << "blur_mask.pct";
        QTest::newRow("media emblem") << "qt" << "qt.pict";
        QTest::newRow("slider mask") << "SliderSmallMask" << "SliderSmallMask.pict";
        QTest::newRow("track mask") << "MacSliderBarMask" << "MacSliderBarMask.pct";
        QTest::newRow("plain") << "pbiadd" << "pbiadd.pct";
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        // The extensions differ from name to name (.pct or .pict, and blur_mask with an
        // underscore), so each row pins the exact file the store reads.
        QCOMPARE(Pictures::FileName(name), file);
        // The folder is still empty, so this first load fails.
        QVERIFY(Pictures::Named(name).isNull());
        Put(file, HalfWhite());
        // The 4 by 4 size proves the file just written was read, so the failed load above was not
        // kept.
        QCOMPARE(Pictures::Named(name).size(), QSize(4, 4));
    }

    void failedLoadIsRetriedThenKept()
    {
        // Null first; if the store kept this failure, the call after Put would still return null.
        QVERIFY(Pictures::pbiadd().isNull());
        Put("pbiadd.pct", HalfWhite());
        const QPixmap loaded = Pictures::pbiadd();
        QVERIFY(!loaded.isNull());
        Remove("pbiadd.pct"); // once loaded, the file is never read again
        // The same cacheKey after the file is gone shows the pixmap came from the store, not from
        // the disk.
        QCOMPARE(Pictures::pbiadd().cacheKey(), loaded.cacheKey());
    }

    void missingFolderGivesNothingAndIsRetried()
    {
        const QString folder = m_dir->filePath("later");
        // The folder does not exist yet, so the load fails without an error and must be tried
        // again once the folder appears.
        Pictures::SetFolderForTest(folder);
        QVERIFY(Pictures::pbiadd().isNull());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(HalfWhite().save(folder + "/pbiadd.pct", "PNG"));
        QVERIFY(!Pictures::pbiadd().isNull());
    }

    void unreadableFileGivesNothing()
    {
        // Plain text under a picture name: the store yields a null pixmap rather than a broken
        // picture.
        QFile junk(m_dir->filePath("pbiadd.pct"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        QVERIFY(Pictures::pbiadd().isNull());
    }

    void whiteMadeTransparent()
    {
        Put("iconbadfile.pct", HalfWhite());
        const QImage image = Pictures::iconbadfile().toImage();
        // The red pixel at (0,0) stays opaque and the white pixel at (3,3) becomes fully
        // transparent.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
        QCOMPARE(qAlpha(image.pixel(3, 3)), 0);
    }

    void maskCopiedIntoTopLeftAndLoadedOnce()
    {
        Put("tbiconzoom.pct", HalfWhite());
        Put("tbiconzoommask.pct", TopRowMask());
        const QImage image = Pictures::tbiconzoom().toImage();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255); // black in the mask
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);   // white in the mask
        QCOMPARE(qAlpha(image.pixel(3, 3)), 255); // beyond the mask
        // The red channel is unchanged, so the mask alters only the alpha, not the colours.
        QCOMPARE(qRed(image.pixel(0, 0)), 200);
        Remove("tbiconzoommask.pct");
        // The mask was read and kept while tbiconzoom loaded, so its own name still gives the 2 by
        // 2 mask after the file is removed.
        QCOMPARE(Pictures::tbiconzoommask().size(), QSize(2, 2));
    }

    void sharedMaskIsReadOnce()
    {
        Put("tbiconslideon.pct", HalfWhite());
        Put("tbiconfiton.pct", HalfWhite());
        Put("tbicontogglemask.pct", TopRowMask());
        // Loading one toggle icon reads the shared mask; with the mask file removed, tbiconfiton
        // still clears pixel (1,1), so it reuses the mask already kept.
        QVERIFY(!Pictures::tbiconslideon().isNull());
        Remove("tbicontogglemask.pct");
        const QImage fit = Pictures::tbiconfiton().toImage();
        QCOMPARE(qAlpha(fit.pixel(1, 1)), 0);
    }

    void maskedPictureWithoutFileLeavesMaskAlone()
    {
        Put("tbiconzoommask.pct", TopRowMask());
        QVERIFY(Pictures::tbiconzoom().isNull());
        Remove("tbiconzoommask.pct");
        // Null here shows the mask was never read or kept, because the masked picture's own file
        // was missing.
        QVERIFY(Pictures::tbiconzoommask().isNull());
    }
};

VARO_TEST_GUI_MAIN(TestPictures)
#include "test_pictures.moc"
