// The picture view on a disk or share that is slow or stopped answering:
// photos held by their share leave a local picture free to show, and say
// after a second that they wait; a slow share's fitted picture goes to its
// full size and copies; a file gone before its opening drops the opening
// asked before it; the print and save dialogs go at once while a silent
// share lies in the folder they look at.
#include "app/varoglobals.h"
#include "browser/thumbs/thumbcache.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "media/view/mediadialogs.h"
#include "media/view/mediumwaitsign.h"
#include "media/view/shownpicture.h"
#include "platform/filemodelrelease.h"
#include "testutils/alertrecorder.h"
#include "testutils/answergap.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"
#include "ui/controls/radpicview.h"
#include "viewfixtures.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QTimer>

#include <memory>

using namespace ViewFixtures;

class TestViewMedia : public QObject {
    Q_OBJECT
    std::unique_ptr<Varolune> window;
    std::unique_ptr<TestUtils::AlertRecorder> alerts;
    QString m_local;

    RadPicView* View() const { return window->Controls().MediaCanvas; }

    void Click(const QString& file, const QString& type = QStringLiteral("JPEG"))
    {
        window->LoadMediaFile(file, QStringLiteral("image"), type, false, false);
    }

    // The view has a note for the opening and one for the outputs (Copy,
    // Export, Print); the one up is the one that speaks.
    QLabel* WaitNote() const
    {
        const QList<QLabel*> notes = View()->findChildren<QLabel*>(QStringLiteral("MediumWaitNote"));
        for (QLabel* note : notes)
            if (!note->isHidden())
                return note;
        return notes.value(0);
    }

    // Rejects the next modal dialog as soon as it is up, as a user would.
    static void RejectNextDialog()
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
                poll->deleteLater();
            }
        });
        poll->start(20);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        QDir().mkpath(VaroGlobals::PrefsFolder());
        VaroThumbCache::CreateDB(VaroGlobals::PrefsFolder() + QStringLiteral("/Thumbnail Cache.rsd"));
        m_local = TestUtils::SandboxHome() + QStringLiteral("/local.jpg");
        QVERIFY(WriteAll(m_local, Jpeg(HalfAndHalf(400, 300))));
        window = std::make_unique<Varolune>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void init()
    {
        alerts = std::make_unique<TestUtils::AlertRecorder>();
        if (window->ScaleCheck)
            window->ActionScaleFit();
        window->PictureShow().Drop();
        View()->SetPicture(QImage());
    }

    void cleanup() { alerts.reset(); }

    // Two photos whose share holds their reads (or answers nothing at all,
    // not even a look at them) take that share's threads only: a local
    // picture clicked after them shows at once. The photo waited for says
    // so after about a second, and not once it is left.
    void localPictureShowsWhileStalledPhotosWait_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("reads held") << false;
        QTest::newRow("share silent") << true;
    }
    void localPictureShowsWhileStalledPhotosWait()
    {
        QFETCH(bool, silent);
        TestUtils::StalledShare share(2048);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        for (const char* name : {"one.jpg", "two.jpg"})
            QVERIFY(WriteAll(share.Source() + QLatin1Char('/') + QLatin1String(name), Jpeg(Noise(300, 200))));
        if (silent) {
            share.StallEverything();
            QTest::qWait(100); // the share's program takes the stall by a signal
        }
        TestUtils::ShareWatchdog watchdog(share, 15000);
        Click(share.Mounted() + QStringLiteral("/one.jpg"));
        QTest::qWait(100);
        Click(share.Mounted() + QStringLiteral("/two.jpg"));
        QTRY_VERIFY_WITH_TIMEOUT(window->PictureShow().WaitSign().Shown(), 3000);
        QCOMPARE(WaitNote()->text(), QStringLiteral("Waiting for the disk or network share of \u201ctwo.jpg\u201d\u2026"));
        QCOMPARE(MediumWaitSign::Text(QStringLiteral("/a/two.jpg")), WaitNote()->text());

        Click(m_local);
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening() && !View()->Picture().isNull(), 5000);
        QVERIFY2(!watchdog.Fired(), "the local picture waited for the share");
        QCOMPARE(View()->Picture().size(), QSize(400, 300));
        QCOMPARE(window->selmediafile, m_local);
        QVERIFY(!window->PictureShow().WaitSign().Shown());
        share.Release();
        // The photos let go of come to nothing.
        QTest::qWait(500);
        QCOMPARE(View()->Picture().size(), QSize(400, 300));
        QVERIFY(alerts->alerts.isEmpty());
    }

    // On a share that answers every call after 200 ms, a picture opened
    // fitted (reduced) goes to its full size at 100 % and copies whole:
    // slowness is never taken for a changed or missing file.
    void slowShareFittedPictureGoesToFullSizeAndCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("PNG") << "wide.png" << "PNG";
        QTest::newRow("JPEG") << "wide.jpg" << "JPEG";
    }
    void slowShareFittedPictureGoesToFullSizeAndCopies()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{.delayMs = 200});
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(HalfAndHalf(2000, 1000).save(share.Source() + QLatin1Char('/') + name));
        window->ActionScaleFit();
        QVERIFY(window->ScaleCheck);
        Click(share.Mounted() + QLatin1Char('/') + name, type);
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening() && !View()->Picture().isNull(), 30000);
        QVERIFY2(View()->HoldsReduced(), "opened fitted, the picture should be reduced");
        window->ActionScaleFit();
        QCOMPARE(View()->Zoom(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(View()->Picture().size(), QSize(2000, 1000), 30000);
        QGuiApplication::clipboard()->setImage(HalfAndHalf(7, 7));
        window->CopyShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->image().size(), QSize(2000, 1000), 30000);
        QVERIFY2(alerts->alerts.isEmpty(), qPrintable(alerts->alerts.value(0).message));
    }

    // A click on a file gone meanwhile drops the opening asked before it:
    // the held photo never lands once its share answers.
    void goneFileDropsTheOpeningBefore()
    {
        TestUtils::StalledShare share(2048);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(WriteAll(share.Source() + QStringLiteral("/held.jpg"), Jpeg(Noise(300, 200))));
        TestUtils::ShareWatchdog watchdog(share, 15000);
        Click(share.Mounted() + QStringLiteral("/held.jpg"));
        QTRY_VERIFY(window->PictureShow().Opening());
        Click(TestUtils::SandboxHome() + QStringLiteral("/gone.jpg"));
        QTRY_VERIFY(window->selmediafile.isEmpty());
        share.Release();
        QTest::qWait(1000);
        QVERIFY(View()->Picture().isNull());
        QVERIFY(!window->PictureShow().Opening());
        QVERIFY(window->selmediafile.isEmpty());
        QVERIFY(alerts->alerts.isEmpty());
    }

    // The toolkit's print dialog completes its output file from the home
    // folder, and the save dialog lists the folder it opens in: with a
    // silent share there, closing either gives the window back at once.
    void dialogsGoAtOnceBesideASilentShare_data()
    {
        QTest::addColumn<bool>("print");
        QTest::newRow("print") << true;
        QTest::newRow("export") << false;
    }
    void dialogsGoAtOnceBesideASilentShare()
    {
        QFETCH(bool, print);
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        const QString home = QDir::homePath();
        const QString link = home + QStringLiteral("/share");
        QFile::remove(link);
        QVERIFY(QFile::link(share.Mounted(), link));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        qint64 took = 0;
        qint64 longest = 0;
        {
            TestUtils::ShareWatchdog watchdog(share, 5000);
            TestUtils::AnswerGap gap;
            RejectNextDialog();
            QElapsedTimer clock;
            clock.start();
            if (print) {
                QPrinter printer(QPrinter::HighResolution);
                QVERIFY(!MediaDialogs::RunPrintDialog(printer, window.get()));
            } else {
                QString filter;
                QVERIFY(MediaDialogs::AskSavePath(window.get(), home + QStringLiteral("/out.png"),
                                                  {QStringLiteral("PNG (*.png)")}, &filter)
                            .isEmpty());
            }
            took = clock.elapsed();
            longest = gap.Longest();
            QVERIFY2(!watchdog.Fired(), "closing the dialog waited for the share");
        }
        // A dialog that waited for the share would wait until the watchdog
        // let it go; a busy machine may slow an answering one for a second
        // or two, which is no fault of the dialog.
        QVERIFY2(took < 4500, qPrintable(QStringLiteral("the dialog took %1 ms").arg(took)));
        QVERIFY2(longest < 4000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longest)));
        // Its models go once the share answers.
        share.Release();
        QTRY_COMPARE_WITH_TIMEOUT(Platform::FileModelRelease::Waiting(), 0, 10000);
        QFile::remove(link);
    }

    void cleanupTestCase()
    {
        window.reset();
    }
};

VARO_TEST_MAIN(TestViewMedia)
#include "test_viewmedia.moc"
