// The picture view's arithmetic and the routing rules, as tables: zoom and
// turn labels, turned and printed sizes, where each kind of item goes, and
// the file and format an export writes for a typed name.
#include "media/view/mediarouting.h"
#include "media/view/pictureoutput.h"
#include "media/view/viewlayout.h"
#include "testutils/processorhog.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>

using namespace ViewLayout;

// Each slot checks the view's pure rules against fixed tables; only the last three touch the disk,
// and the last two skip themselves where the machine cannot load its processors or mount a share
// that can be stalled.
class TestViewLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labels()
    {
        // Every preset from 25 to 400 parses back to its number; the rejects below show that a
        // missing percent sign, an empty label, or a value outside this list (0, 30, 500) gives no
        // value at all.
        const int percents[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};
        for (int p : percents)
            QCOMPARE(ZoomPercent(QString::number(p) + QLatin1Char('%')), std::optional<int>(p));
        for (const char* other : {"0%", "30%", "100", "", "500%"})
            QVERIFY(!ZoomPercent(QString::fromLatin1(other)));
        // Turn labels give clockwise degrees, so a counter-clockwise quarter is 270; "Revert" and
        // an unknown label such as 45° both give 0, the same as no turn.
        QCOMPARE(RotationAngle(QStringLiteral("180°")), 180);
        QCOMPARE(RotationAngle(QStringLiteral("90° CW")), 90);
        QCOMPARE(RotationAngle(QStringLiteral("90° CCW")), 270);
        QCOMPARE(RotationAngle(QStringLiteral("Revert")), 0);
        QCOMPARE(RotationAngle(QStringLiteral("45°")), 0);
    }

    void turnedSizes()
    {
        // A quarter turn either way swaps width and height and a half turn keeps them; 450 swaps
        // like 90, so angles past a full turn still count by their remainder.
        QCOMPARE(RotatedSize(QSize(2000, 1000), 90), QSize(1000, 2000));
        QCOMPARE(RotatedSize(QSize(2000, 1000), 270), QSize(1000, 2000));
        QCOMPARE(RotatedSize(QSize(2000, 1000), 180), QSize(2000, 1000));
        QCOMPARE(RotatedSize(QSize(2000, 1000), 450), QSize(1000, 2000));
    }

    void printSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("printable");
        QTest::addColumn<QSize>("printed");
        // Worked: 2000×1000 into 500×700 takes the smaller ratio, min(500/2000, 700/1000) = 0.25,
        // which gives 500×250.
        QTest::newRow("shrunk to the width") << QSize(2000, 1000) << QSizeF(500, 700) << QSize(500, 250);
        // A picture that already fits is not enlarged to the printable area.
        QTest::newRow("small prints at its size") << QSize(300, 200) << QSizeF(500, 700) << QSize(300, 200);
        // Turned first, 1000×2000 into 500×700 takes min(0.5, 0.35) = 0.35, so the height decides:
        // 350×700.
        QTest::newRow("turned a quarter, shrunk to the height")
            << RotatedSize(QSize(2000, 1000), 90) << QSizeF(500, 700) << QSize(350, 700);
        // The ratio 523.5/1000 = 0.5235 makes the height 3 × 0.5235 = 1.57; both sides are cut to
        // whole units, not rounded, so the result is 523×1 and not 524×2.
        QTest::newRow("cut to whole units") << QSize(1000, 3) << QSizeF(523.5, 700) << QSize(523, 1);
    }
    void printSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, printable);
        QFETCH(QSize, printed);
        QCOMPARE(PrintSize(picture, printable), printed);
    }

    void exportTarget_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("format");
        const QString png = QStringLiteral("PNG (*.png)");
        const QString jpeg = QStringLiteral("JPEG (*.jpeg)");
        // A format suffix already typed decides over the chosen filter, and the path keeps it as
        // typed, capitals included; the format comes out in lower case.
        QTest::newRow("typed suffix wins over the filter") << "/d/exported.jpg" << png << "/d/exported.jpg" << QByteArray("jpg");
        QTest::newRow("suffix in capitals") << "/d/SHOT.JPEG" << png << "/d/SHOT.JPEG" << QByteArray("jpeg");
        QTest::newRow("bmp typed, JPEG chosen") << "/d/a.bmp" << jpeg << "/d/a.bmp" << QByteArray("bmp");
        QTest::newRow("no suffix takes the filter's") << "/d/exported" << jpeg << "/d/exported.jpeg" << QByteArray("jpeg");
        QTest::newRow("no suffix, PNG filter") << "/d/exported" << png << "/d/exported.png" << QByteArray("png");
        // A suffix that names no image format counts as none, so the filter's suffix is appended
        // and the result is v1.final.png.
        QTest::newRow("a dot that names no format") << "/d/v1.final" << png << "/d/v1.final.png" << QByteArray("png");
        // With an empty filter, the fallback format is PNG.
        QTest::newRow("no filter at all") << "/d/exported" << QString() << "/d/exported.png" << QByteArray("png");
    }
    void exportTarget()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, path);
        QFETCH(QByteArray, format);
        const PictureOutput::ExportTarget target = PictureOutput::ExportTargetFor(typed, filter);
        QCOMPARE(target.path, path);
        QCOMPARE(target.format, format);
    }

    void routing()
    {
        using MediaRouting::Branch;
        QCOMPARE(MediaRouting::BranchFor("image"), Branch::Picture);
        QCOMPARE(MediaRouting::BranchFor("audio"), Branch::Audio);
        QCOMPARE(MediaRouting::BranchFor("video"), Branch::Video);
        // All four container kinds open as a folder.
        for (const char* k : {"folder", "volume", "ipod", "podfolder"})
            QCOMPARE(MediaRouting::BranchFor(QString::fromLatin1(k)), Branch::Folder);
        // The match is case-sensitive: "Image" routes to Nothing, as do unknown and empty kinds.
        for (const char* k : {"category", "none", "", "Image"})
            QCOMPARE(MediaRouting::BranchFor(QString::fromLatin1(k)), Branch::Nothing);
    }

    void folderAfterFailure()
    {
        QTemporaryDir dir;
        const QString home = QDir::homePath();
        // An existing folder is kept together with its kind; below, both an empty path and a
        // vanished path are replaced by home, listed as a folder.
        const MediaRouting::ListedFolder kept = MediaRouting::FolderAfterFailure({dir.path(), "volume"}, home);
        QCOMPARE(kept.path, dir.path());
        QCOMPARE(kept.kind, QStringLiteral("volume"));
        for (const QString& gone : {QString(), dir.filePath(QStringLiteral("gone"))}) {
            const MediaRouting::ListedFolder home1 = MediaRouting::FolderAfterFailure({gone, "folder"}, home);
            QCOMPARE(home1.path, home);
            QCOMPARE(home1.kind, QStringLiteral("folder"));
        }
    }

    // A folder whose look waits for a processor on a busy machine, longer
    // than a look may wait for its medium, is still kept: the medium
    // answered as soon as it was asked.
    void folderAfterFailureOnABusyMachine()
    {
        QTemporaryDir dir;
        // The hog keeps the processors busy while the folder is looked at; the slot skips where
        // that load cannot be made.
        const TestUtils::ProcessorHog hog(300);
        if (!hog.IsHogging())
            QSKIP(qPrintable(hog.Why()));
        QCOMPARE(MediaRouting::FolderAfterFailure({dir.path(), "folder"}, QDir::homePath()).path, dir.path());
    }

    // A folder on a share that stopped answering is not waited for: home.
    void folderAfterFailureOnAStalledShare()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QString home = QDir::homePath();
        // The album is created through the share's source side and reached through its mount; it
        // must be kept before the stall, so that the later fallback to home comes only from the
        // stall.
        QVERIFY(QDir().mkpath(share.Source() + QStringLiteral("/Album")));
        const QString album = share.Mounted() + QStringLiteral("/Album");
        QCOMPARE(MediaRouting::FolderAfterFailure({album, "folder"}, home).path, album);
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        // A look that blocked on the share would wait until the watchdog let it go; Fired then
        // fails the test instead of leaving it hung.
        TestUtils::ShareWatchdog watchdog(share, 3000);
        const MediaRouting::ListedFolder after = MediaRouting::FolderAfterFailure({album, "folder"}, home);
        QVERIFY2(!watchdog.Fired(), "the look waited on the stalled share");
        QCOMPARE(after.path, home);
        QCOMPARE(after.kind, QStringLiteral("folder"));
    }
};

VARO_TEST_GUILESS_MAIN(TestViewLayout)
#include "test_viewlayout.moc"
