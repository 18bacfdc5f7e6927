// The main window's movie-frame Copy and Print with files on a disk or
// share that answers late or not at all: waited for with a notice, given
// up when the user moves on, never in the way of another medium's files;
// and a movie whose frames are past the memory rule, named in its alert.
#include "testutils/alertrecorder.h"
#include "testutils/stalledshare.h"
#include "testutils/printtopdf.h"
#include "testutils/testmain.h"

#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "media/player/movieplayer.h"
#include "media/player/videoframe.h"
#include "media/view/mediadialogs.h"
#include "platform/pictureclipboard.h"
#include "platform/quit.h"
#include "playerfixtures.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPrinter>
#include <QScopeGuard>

#include <chrono>
#include <thread>

class TestFrameOutputs : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    bool haveVideo = false;
    std::unique_ptr<Varolune> w;

    QString F(const QString& name) const { return dir.filePath(name); }
    const MainControls& C() const { return w->Controls(); }

    bool Video(const QString& path)
    {
        C().ViewTabs->SetValue(1);
        w->PlayVideoFile(path, QStringLiteral("AVI"), false);
        QElapsedTimer t;
        t.start();
        while (C().MediaPlayer->IsOpening() && t.elapsed() < 30000)
            QTest::qWait(5);
        w->selmediafile = path;  // as the list's click sets it
        return C().MediaPlayer->HasMovie();
    }
    static bool Printed(const QString& pdf)
    {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("%%EOF");
    }
    static QSize Copied() { return PictureClipboard::OwnPicture(QGuiApplication::clipboard()->mimeData()).size(); }
    static QString Waiting(const QString& name)
    {
        return QStringLiteral("Waiting for the disk or network share of \u201c%1\u201d\u2026").arg(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Movie::SetFakeSinks(true);
        haveVideo = PlayerFixtures::WriteVideo(F(QStringLiteral("local.ogv")), 320, 240, 25);
    }
    void init()
    {
        w = std::make_unique<Varolune>();
        w->show();
    }
    void cleanup()
    {
        w.reset();
        Platform::ResetQuitRequest();
    }

    void silentShareLeavesOtherMedia_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("Copy") << true;
        QTest::newRow("Print") << false;
    }

    // A share that answers nothing (its stat too) while an output waits for
    // one of its movies: the user moves on to a movie on this machine, whose
    // Copy and Print go through at once; the abandoned output says nothing.
    void silentShareLeavesOtherMedia()
    {
        QFETCH(bool, copy);
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::StalledShare share(TestUtils::StalledShare::Medium{});
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QFile::copy(F(QStringLiteral("local.ogv")), share.Source() + QStringLiteral("/far.ogv")));
        TestUtils::AlertRecorder alerts;
        QVERIFY(Video(share.Mounted() + QStringLiteral("/far.ogv")));
        const QString pdf = F(QStringLiteral("frame.pdf"));
        QFile::remove(pdf);
        const auto printing = TestUtils::PrintToPdf(pdf);
        QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
        const auto output = copy ? &Varolune::CopyShownMedia : &Varolune::PrintShownMedia;
        share.StallEverything();
        TestUtils::ShareWatchdog watchdog(share, 25000);
        const auto letGo = qScopeGuard([&] {
            share.Release();
            QTRY_COMPARE_WITH_TIMEOUT(VideoFrame::AbandonedGrabs(), 0, 20000);
        });
        (w.get()->*output)();
        // It waits for its share, and says so.
        QTRY_COMPARE_WITH_TIMEOUT(C().MediaPlayer->Notice(), Waiting(QStringLiteral("far.ogv")), 3000);

        QVERIFY(Video(F(QStringLiteral("local.ogv"))));
        QTRY_VERIFY(C().MediaPlayer->Notice().isEmpty());
        (w.get()->*output)();
        if (copy)
            QTRY_COMPARE_WITH_TIMEOUT(Copied(), QSize(320, 240), 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(Printed(pdf), 10000);
        QVERIFY(!watchdog.Fired());
        QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.value(0).explanation));
    }

    // A disk asleep takes seconds to spin up: a frame's Copy waits for it,
    // with a notice after a second, and works the first time. The notice
    // goes with the output, also when the frame comes while the window's
    // thread is busy: its answer and the notice's next look are then
    // handled in one pass, the answer first.
    void spinUpDiskIsWaitedFor_data()
    {
        QTest::addColumn<int>("spinUpMs");
        QTest::addColumn<int>("busyMs");
        QTest::newRow("window free") << 7000 << 0;
        QTest::newRow("window busy as the frame comes") << 1500 << 5000;
    }
    void spinUpDiskIsWaitedFor()
    {
        QFETCH(int, spinUpMs);
        QFETCH(int, busyMs);
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::StalledShare disk(TestUtils::StalledShare::Medium{.spinUpMs = spinUpMs});
        if (!disk.IsMounted())
            QSKIP(qPrintable(disk.Why()));
        QVERIFY(QFile::copy(F(QStringLiteral("local.ogv")), disk.Source() + QStringLiteral("/asleep.ogv")));
        TestUtils::AlertRecorder alerts;
        QVERIFY(Video(disk.Mounted() + QStringLiteral("/asleep.ogv")));
        C().MediaPlayer->Stop();
        QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
        disk.SpinDown();
        QElapsedTimer waited;
        waited.start();
        w->CopyShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(C().MediaPlayer->Notice(), Waiting(QStringLiteral("asleep.ogv")), 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));  // the disk wakes meanwhile
        QTRY_COMPARE_WITH_TIMEOUT(Copied(), QSize(320, 240), 20000);
        QVERIFY2(waited.elapsed() > spinUpMs - 2000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.value(0).explanation));
        QTest::qWait(300);
        QCOMPARE(C().MediaPlayer->Notice(), QString());
    }

    // Frames past the memory rule make the movie a damaged file that names
    // itself; the selection is not blamed.
    void framesPastTheRuleAreNamed()
    {
        const QString path = F(QStringLiteral("lying.avi"));
        if (!PlayerFixtures::WriteLyingAvi(path, QSize(640, 480), QSize(640, 480), QSize(16000, 16000)))
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QVERIFY(!Video(path));
        QTRY_COMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message, QStringLiteral("Varolune cannot play this file."));
        QVERIFY2(alerts.alerts.first().explanation.contains(QStringLiteral("\u201clying.avi\u201d are too large")),
                 qPrintable(alerts.alerts.first().explanation));
    }
};

VARO_TEST_MAIN(TestFrameOutputs)
#include "test_frameoutputs.moc"
