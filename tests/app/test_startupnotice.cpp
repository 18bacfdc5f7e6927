// Start-up with the media components: the notice comes before anything of the
// preferences folder is touched, and its buttons decide whether start-up goes
// on. Also the "Open in" entries made from the external list read at start.
#include "testutils/testmain.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "testutils/alertrecorder.h"

#include "app/extappmenuitem.h"
#include "app/qtcheck.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "platform/filerefs.h"
#include "platform/mediacomponents.h"
#include "platform/quit.h"
#include "platform/weblinks.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QThread>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

namespace {
struct NoticeSeen {
    bool shown = false;
    bool folderExisted = false;
};

// Answers the modal notice as soon as it shows, noting what start-up had
// done by then.
void AnswerNotice(NoticeSeen* seen, bool download)
{
    QTimer::singleShot(10, [seen, download] {
        auto* notice = qobject_cast<QTcheck*>(QApplication::activeModalWidget());
        if (!notice)
            return AnswerNotice(seen, download);
        seen->shown = true;
        seen->folderExisted = QFileInfo::exists(VaroGlobals::PrefsFolder());
        (download ? notice->QTLink : notice->QTCancel)->click();
    });
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestStartupNotice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        App()->setQuitOnLastWindowClosed(false);
        Platform::SetOpenUrlHook([](const QUrl&) { return true; });
    }
    void init()
    {
        Platform::ResetQuitRequest();
        QDir(VaroGlobals::PrefsFolder()).removeRecursively();
    }
    void cleanup()
    {
        Platform::SetMediaElementHook({});
        Platform::ResetQuitRequest();
        // The cache a start opens on its own thread is let finish before
        // the next test empties the folder it lies in.
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        QCoreApplication::removePostedEvents(qApp);
    }

    void noticeComesFirst_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("all present") << "" << false << true;
        QTest::newRow("missing, Continue") << "spectrum" << false << true;
        QTest::newRow("missing, Download") << "playbin" << true << false;
    }

    void noticeComesFirst()
    {
        QFETCH(QString, missing);
        QFETCH(bool, download);
        QFETCH(bool, mainWindow);
        Platform::SetMediaElementHook([missing](const QString& e) { return e != missing; });
        NoticeSeen seen;
        if (!missing.isEmpty())
            AnswerNotice(&seen, download);
        TestUtils::AlertRecorder alerts;
        App()->Event_Open();
        QCOMPARE(seen.shown, !missing.isEmpty());
        QVERIFY(!seen.folderExisted);
        QCOMPARE(bool(App()->MainWindow()), mainWindow);
        QCOMPARE(QFileInfo::exists(VaroGlobals::PrefsFolder()), mainWindow);
        QCOMPARE(Platform::QuitRequested(), download);
        QCOMPARE(Platform::QuitStatus(), 0);
        QVERIFY(alerts.alerts.isEmpty());
    }

    // On a first start the media check waits for GStreamer's plug-in
    // registry to be built; the window's thread goes on meanwhile. The check
    // here answers only once a timer of the window's thread has run.
    void checkLeavesTheWindowThreadFree()
    {
        auto released = std::make_shared<std::atomic<bool>>(false);
        auto waitedOut = std::make_shared<std::atomic<bool>>(false);
        Platform::SetMediaElementHook([released, waitedOut](const QString&) {
            QElapsedTimer waited;
            waited.start();
            while (!released->load() && waited.elapsed() < 3000)
                QThread::msleep(2);
            if (!released->load())
                waitedOut->store(true);
            return true;
        });
        QTimer::singleShot(0, [released] { released->store(true); });
        App()->Event_Open();
        QVERIFY(!waitedOut->load());
        QVERIFY(App()->MainWindow());
    }

    // A check that never answers does not keep the program from starting:
    // start-up goes on without the notice once its patience has run out.
    void checkThatNeverAnswersIsNotWaitedFor()
    {
        auto released = std::make_shared<std::atomic<bool>>(false);
        Platform::SetMediaElementHook([released](const QString&) {
            while (!released->load())
                QThread::msleep(2);
            return false;
        });
        Platform::SetMediaCheckPatience(200);
        App()->Event_Open();
        const bool started = bool(App()->MainWindow());
        released->store(true);
        Platform::SetMediaCheckPatience(20000);
        QVERIFY(started);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Qt moves a timer of seconds by up to 5% so that timers wake together.
    // Started here, the patience ends 50 ms past a whole second of the clock
    // the timers use, and a timer of its length fires at that whole second,
    // before the patience has run out; nothing else wakes the window's
    // thread afterwards. Start-up goes on all the same, at the patience.
    void patienceHoldsWhenItsTimerFiresEarly()
    {
        constexpr int patience = 2100;
        auto released = std::make_shared<std::atomic<bool>>(false);
        Platform::SetMediaElementHook([released](const QString&) {
            while (!released->load())
                QThread::msleep(2);
            return true;
        });
        Platform::SetMediaCheckPatience(patience);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long endsAt = (now.tv_nsec / 1000000 + patience) % 1000;
        QThread::msleep((1050 - endsAt) % 1000);
        // A start-up still waiting well after its patience is given its
        // answer from here (and noted), so a fault ends the test instead of
        // hanging it.
        std::atomic<bool> started{false};
        std::atomic<bool> hung{false};
        std::thread watchdog([&] {
            QElapsedTimer waited;
            waited.start();
            while (!started.load()) {
                if (waited.elapsed() > patience + 4000 && !hung.exchange(true))
                    released->store(true);
                QThread::msleep(20);
            }
        });
        App()->Event_Open();
        started.store(true);
        watchdog.join();
        released->store(true);
        Platform::SetMediaCheckPatience(20000);
        QVERIFY(!hung.load());
        QVERIFY(App()->MainWindow());
    }

    // Two applications in the external list give two entries carrying their
    // applications, then the separator and "Add New Application".
    void openInListsTheExternalApplications()
    {
        QStringList apps;
        QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mmapps>\n";
        for (const char* name : {"Photo Tool", "Delete Item"}) {
            const QString path = QDir::homePath() + QStringLiteral("/apps/") + QString::fromUtf8(name).toLower().remove(' ')
                + QStringLiteral(".desktop");
            Write(path, QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true %f\n");
            list += "<app>" + Platform::EncodeFileRef(path).toUtf8() + "</app>\n";
            apps << path;
        }
        Write(VaroGlobals::PrefsFolderItem(QString::fromUtf8(VaroGlobals::ExternalsFileName)), list + "</mmapps>");
        TestUtils::AlertRecorder alerts;
        App()->Event_Open();
        VaroGlobals::RebuildExtAppMenu(VaroGlobals::externaldict);
        const QList<QAction*> entries = VaroGlobals::OpenInMenu()->actions();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Delete Item"));
        QCOMPARE(qobject_cast<ExtAppMenuItem*>(entries.at(0))->Application(), apps.at(1));
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Photo Tool"));
        QCOMPARE(qobject_cast<ExtAppMenuItem*>(entries.at(1))->Application(), apps.at(0));
        QVERIFY(entries.at(2)->isSeparator());
        QCOMPARE(entries.at(3)->text(), QStringLiteral("Add New Application"));
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestStartupNotice)
#include "test_startupnotice.moc"
