// The slideshow through a folder: waiting for each picture to open, stopping
// after the last row, and waiting while an alert is open.
#include "mediaviewtest.h"

#include "app/varoglobals.h"
#include "testutils/stalledshare.h"
#include "viewfixtures.h"

#include <QAction>
#include <QMessageBox>

#include <memory>

using namespace ViewFixtures;

class TestMediaViewSlideshow : public MediaViewTest {
    Q_OBJECT

private Q_SLOTS:
    // The slideshow walks down the list and stops after the last row.
    void slideshowThroughAFolder()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i)
            QVERIFY(WriteAll(dir.filePath(QStringLiteral("%1.jpg").arg(i)), Jpeg(HalfAndHalf(40 + i, 30))));
        window->LoadMediaFile(dir.path(), QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        QVERIFY(Listed(dir.path()));
        // Items whose look answered late join the list after the listing.
        QTRY_COMPARE_WITH_TIMEOUT(C().ThumbsList->RowCount(), 3, 30000);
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
        QVERIFY(Listed(empty.path()));
        window->ActionSlideShow();
        window->SShowTimer_Action();
        QCOMPARE(AlertTexts(), QStringList{"Slideshow does not know where to start."});
        QVERIFY(!window->SShowToggle);
        ListRoot();
    }

    // An alert left open while the show runs: the ticks wait for it, so
    // bad files are reported one at a time, and the show goes on after. On
    // a share slower than the ticks, each file's look is waited for too, so
    // none is passed over unreported.
    void slideshowWaitsWhileAnAlertIsOpen_data()
    {
        QTest::addColumn<int>("shareDelayMs");
        QTest::newRow("a disk") << -1;
        QTest::newRow("a share answering each call after 100 ms") << 100;
    }
    void slideshowWaitsWhileAnAlertIsOpen()
    {
        QFETCH(int, shareDelayMs);
        QTemporaryDir disk;
        std::unique_ptr<TestUtils::StalledShare> share;
        if (shareDelayMs >= 0) {
            share = std::make_unique<TestUtils::StalledShare>(TestUtils::StalledShare::Medium{.delayMs = shareDelayMs});
            if (!share->IsMounted())
                QSKIP(qPrintable(share->Why()));
        }
        const QString written = share ? share->Source() : disk.path();
        const QString shown = share ? share->Mounted() : disk.path();
        for (int i = 0; i < 3; ++i)
            QVERIFY(WriteAll(written + QStringLiteral("/bad %1.jpg").arg(i), "not a picture"));
        window->LoadMediaFile(shown, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
        // The folder is listed once the share answered the look at it, and
        // items whose look answered late join the list after the listing.
        QVERIFY(Listed(shown));
        QTRY_COMPARE_WITH_TIMEOUT(C().ThumbsList->RowCount(), 3, 30000);
        int open = 0, mostOpen = 0, alerted = 0;
        Platform::SetAlertHook([&](const Platform::AlertRecord&) {
            ++alerted;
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
        QCOMPARE(alerted, 3);
        QCOMPARE(mostOpen, 1);
        QCOMPARE(C().ThumbsList->ListIndex(), 2);
        ListRoot();
    }
};

VARO_TEST_MAIN(TestMediaViewSlideshow)
#include "test_mediaview_slideshow.moc"
