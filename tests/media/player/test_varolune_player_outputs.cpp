// Copy and Print of the movie shown: its frame decoded on a worker, the
// window left free while the file is held (a FIFO, a share that stops
// answering), and only the latest copy speaking.
#include "playerwindowtest.h"

#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "media/player/videoframe.h"
#include "media/view/mediadialogs.h"
#include "platform/pictureclipboard.h"
#include "testutils/alertrecorder.h"
#include "testutils/printtopdf.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPrinter>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

class TestVarolunePlayerOutputs : public PlayerWindowTest {
    Q_OBJECT


    static QByteArray Page(const QString& pdf)
    {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // The frame that Copy and Print put out is decoded on a worker, off the
    // window's thread; the clipboard keeps what it held until the frame
    // comes, the page is written by the worker.
    void movieFrameOutputs()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        Video("small.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        w->selmediafile = F("small.ogv");  // as the list's click sets it
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("another program's"));
        w->CopyShownMedia();
        QCOMPARE(clipboard->text(), QStringLiteral("another program's"));
        QTRY_COMPARE_WITH_TIMEOUT(PictureClipboard::OwnPicture(clipboard->mimeData()).size(), QSize(320, 240), 15000);

        const QString pdf = F("frame.pdf");
        const auto printing = TestUtils::PrintToPdf(pdf);
        w->PrintShownMedia();
        QTRY_VERIFY_WITH_TIMEOUT(Page(pdf).contains("%%EOF"), 15000);
        QVERIFY(Page(pdf).contains("/Width 320") && Page(pdf).contains("/Height 240"));
    }

    // With the movie's file turned into a FIFO that nobody writes for 2 s,
    // the window does not wait for it. No frame comes out of it, each
    // output says so, and the clipboard keeps what it held.
    void movieFrameOutputsLeaveTheWindowFree()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QGuiApplication::clipboard()->setText(QStringLiteral("another program's"));
        QVERIFY(QFile::copy(F("small.ogv"), F("held.ogv")));
        Video("held.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        w->selmediafile = F("held.ogv");
        QVERIFY(QFile::remove(F("held.ogv")));
        const QByteArray fifo = QFile::encodeName(F("held.ogv"));
        QVERIFY(mkfifo(fifo.constData(), 0600) == 0);
        // From 2 s on, for a few seconds, a writer that writes nothing lets
        // every reader waiting for one through.
        const auto writeLater = [fifo] {
            return std::thread([fifo] {
                QThread::msleep(2000);
                QElapsedTimer tried;
                tried.start();
                while (tried.elapsed() < 5000) {
                    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                    QThread::msleep(5);
                }
            });
        };
        const auto printing = TestUtils::PrintToPdf(F("never.pdf"));
        const QList<std::pair<void (Varolune::*)(), QString>> outputs{
            {&Varolune::CopyShownMedia, QStringLiteral("Unable to copy item to the clipboard.")},
            {&Varolune::PrintShownMedia, QStringLiteral("Unable to print item.")}};
        for (const auto& [output, alert] : outputs) {
            alerts.alerts.clear();
            std::thread writer = writeLater();
            QElapsedTimer asked;
            asked.start();
            (w.get()->*output)();
            const qint64 returned = asked.elapsed();
            QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 20000);
            writer.join();
            QCOMPARE(alerts.alerts.first().message, alert);
            QVERIFY2(returned < 1000, qPrintable(QString::number(returned)));
        }
        QVERIFY(!QFile::exists(F("never.pdf")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("another program's"));
        QFile::remove(F("held.ogv"));
    }

    void heldFrameGrabGivesWay_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<bool>("copy");
        QTest::newRow("FIFO, Copy") << "fifo" << true;
        QTest::newRow("FIFO, Print") << "fifo" << false;
        QTest::newRow("share that stops answering, Copy") << "stalled" << true;
        QTest::newRow("share that stops answering, Print") << "stalled" << false;
    }

    // The shown movie's file turns into a FIFO nobody writes, or stops
    // answering as a network share can: the output says it has no frame,
    // the clipboard keeps what it held, and the next movie's outputs work.
    void heldFrameGrabGivesWay()
    {
        QFETCH(QString, hold);
        QFETCH(bool, copy);
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QFile::remove(F("held.ogv"));
        QVERIFY(QFile::copy(F("small.ogv"), F("held.ogv")));
        Video("held.ogv");
        QVERIFY(C().MediaPlayer->HasMovie());
        const QByteArray held = QFile::encodeName(F("held.ogv"));
        // Shared with the grab's thread, which may outlive this test.
        struct Share {
            std::mutex lock;
            std::condition_variable answered;
            bool answer = false;
        };
        auto share = std::make_shared<Share>();
        if (hold == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(F("held.ogv")));
            QVERIFY(mkfifo(held.constData(), 0600) == 0);
        } else {
            VideoFrame::SetPatienceForTest(1000);
            VideoFrame::SetGrabHookForTest([share, path = F("held.ogv")](const QString& grabbed) {
                std::unique_lock<std::mutex> hold(share->lock);
                if (grabbed == path)
                    share->answered.wait(hold, [&share] { return share->answer; });
            });
        }
        // Whatever the outcome, nothing is left waiting on the file.
        const auto letGo = qScopeGuard([share, held] {
            {
                std::lock_guard<std::mutex> hold(share->lock);
                share->answer = true;
            }
            share->answered.notify_all();
            const int fd = ::open(held.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            VideoFrame::SetGrabHookForTest({});
            VideoFrame::SetPatienceForTest(0);
        });
        const QString pdf = F("frame.pdf");
        QFile::remove(pdf);
        const auto printing = TestUtils::PrintToPdf(pdf);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("another program's"));
        const auto output = copy ? &Varolune::CopyShownMedia : &Varolune::PrintShownMedia;

        (w.get()->*output)();
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 20000);
        QCOMPARE(alerts.alerts.first().message, copy ? QStringLiteral("Unable to copy item to the clipboard.")
                                                     : QStringLiteral("Unable to print item."));
        // A file that stopped answering is named; the selection is not blamed.
        if (hold == QLatin1String("stalled"))
            QVERIFY2(alerts.alerts.first().explanation.contains(QStringLiteral("\u201cheld.ogv\u201d does not answer")),
                     qPrintable(alerts.alerts.first().explanation));
        QCOMPARE(clipboard->text(), QStringLiteral("another program's"));
        QVERIFY(!QFile::exists(pdf));

        Video("small.ogv");
        (w.get()->*output)();
        if (copy)
            QTRY_COMPARE_WITH_TIMEOUT(PictureClipboard::OwnPicture(clipboard->mimeData()).size(), QSize(320, 240),
                                      20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(Page(pdf).contains("%%EOF"), 20000);
        QCOMPARE(alerts.alerts.size(), 1);
        QFile::remove(F("held.ogv"));
    }

    // A copy that fails after a later one was asked for says nothing: the
    // later one is what the user waits for.
    void onlyTheLatestCopySpeaks()
    {
        if (!haveVideo)
            QSKIP("encoder missing");
        TestUtils::AlertRecorder alerts;
        QVERIFY(QFile::copy(F("small.ogv"), F("slow.ogv")));
        Video("slow.ogv");
        std::atomic<bool> later{false};
        // The grab of slow.ogv fails, but only once the later copy was asked.
        VideoFrame::SetGrabHookForTest([&later, path = F("slow.ogv")](const QString& grabbed) {
            if (grabbed != path)
                return;
            QElapsedTimer waited;
            waited.start();
            while (!later.load() && waited.elapsed() < 10000)
                QThread::msleep(5);
            QFile::remove(path);
        });
        const auto restore = qScopeGuard([] { VideoFrame::SetGrabHookForTest({}); });
        w->CopyShownMedia();
        Video("small.ogv");
        w->CopyShownMedia();
        later.store(true);
        QClipboard* clipboard = QGuiApplication::clipboard();
        QTRY_COMPARE_WITH_TIMEOUT(PictureClipboard::OwnPicture(clipboard->mimeData()).size(), QSize(320, 240), 20000);
        QTest::qWait(200);
        QVERIFY(alerts.alerts.isEmpty());
    }
};

VARO_TEST_MAIN(TestVarolunePlayerOutputs)
#include "test_varolune_player_outputs.moc"
