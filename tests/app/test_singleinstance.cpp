// One program per configuration folder: later starts of the real program on
// the folder of a running one (this test, or a program started here).
#include "app/singleinstance.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "mainwindow/varolune.h"
#include "platform/quit.h"
#include "testutils/alertrecorder.h"
#include "testutils/fifofeeder.h"
#include "testutils/filebytes.h"
#include "testutils/testmain.h"
#include "realprogram.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace VaroGlobals;
using TestUtils::Answers;
using TestUtils::StartProgram;

namespace {
// Starting the program may take long on a loaded machine.
constexpr int kStartMs = 60000;

// Every file below `folder` with its bytes and modification time.
QMap<QString, QPair<QByteArray, QDateTime>> Snapshot(const QString& folder)
{
    QMap<QString, QPair<QByteArray, QDateTime>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        files.insert(path, {bytes, QFileInfo(path).lastModified()});
    }
    return files;
}

// A process of this machine that has ended.
qint64 DeadPid()
{
    QProcess gone;
    gone.start("true", QStringList());
    gone.waitForFinished();
    return gone.processId() > 0 ? gone.processId() : 999999;
}

// A program holding `folder` on a thread of its own, so that it answers
// while the test waits in a start's claim; `ending` as when its run is over
// and it waits for its saves. With a `gate`, its claim waits for the gate
// and the constructor does not wait for the claim (Claimed does).
class HoldingThread : public QThread {
public:
    HoldingThread(const QString& folder, bool ending, QSemaphore* gate = nullptr)
        : m_folder(folder), m_ending(ending), m_gate(gate)
    {
        start();
        if (!gate)
            Claimed();
    }
    SingleInstance::Claim Claimed()
    {
        if (!m_claimed) {
            m_ready.acquire();
            m_claimed = true;
        }
        return claim;
    }
    ~HoldingThread() override
    {
        quit();
        wait();
    }
    SingleInstance::Claim claim = SingleInstance::Claim::NotAnswering;

protected:
    void run() override
    {
        if (m_gate)
            m_gate->acquire();
        SingleInstance holder(m_folder);
        claim = holder.ClaimFolder(10000);
        if (m_ending)
            holder.AnswerEnding();
        m_ready.release();
        exec();
    }

private:
    QString m_folder;
    bool m_ending;
    QSemaphore* m_gate;
    QSemaphore m_ready;
    bool m_claimed = false;
};

QByteArray OtherMachineLock()
{
    return "4242\nvarolune\nother-machine\n0123456789abcdef0123456789abcdef\n";
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(App());
        App()->setQuitOnLastWindowClosed(false);
    }

    // A lock that names no living program of this machine keeps no start
    // out: whatever it holds, the start takes the folder at once, and the
    // lock names this program from then on.
    void staleLockIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<bool>("fifo");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("empty, as a power cut leaves it") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("not a lock") << false;
        QTest::newRow("a dead process of this machine")
            << QByteArray::number(DeadPid()) + "\nvarolune\n" + host + "\n" << false;
        QTest::newRow("this machine under an older name")
            << "4242\nvarolune\nold-name\n" + QSysInfo::machineUniqueId() + "\n" << false;
        // Its feeder would give a reader that waited the lock of another machine.
        QTest::newRow("a FIFO") << OtherMachineLock() << true;
    }
    void staleLockIsTakenOver()
    {
        QFETCH(QByteArray, lock);
        QFETCH(bool, fifo);
        static int folders = 0;
        const QString folder = TestUtils::SandboxHome() + "/stale" + QString::number(++folders) + "/Varolune";
        QVERIFY(QDir().mkpath(folder));
        SingleInstance here(folder);
        std::unique_ptr<TestUtils::FifoFeeder> feeder;
        if (fifo) {
            feeder = std::make_unique<TestUtils::FifoFeeder>(here.LockFileName(), lock);
            QVERIFY(feeder->Made());
        } else {
            QVERIFY(TestUtils::WriteAll(here.LockFileName(), lock));
        }
        QElapsedTimer claim;
        claim.start();
        QCOMPARE(here.ClaimFolder(5000), SingleInstance::Claim::First);
        QVERIFY2(claim.elapsed() < 1500, qPrintable(QString::number(claim.elapsed())));
        QVERIFY(here.LockWritten());
        if (feeder)
            QVERIFY2(!feeder->Fed(), "the start waited for the FIFO's writer");
        QFile written(here.LockFileName());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
    }

    // A start that cannot hand its request over says why in the start-up
    // caution alert, soon, and ends with status 1. One whose lock cannot be
    // made says so and runs.
    void startSaysWhatStandsInItsWay_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("runs");
        QTest::newRow("a lock of another machine")
            << "other machine" << "Varolune is in use on the computer \"other-machine\"." << false;
        QTest::newRow("a program that is stopped")
            << "stopped" << "Varolune is already running, but does not answer." << false;
        QTest::newRow("a program waiting for its saves at the end")
            << "ending" << "Varolune is quitting." << false;
        // A sandboxed launcher's program: it holds the folder, but its socket
        // is in another network namespace.
        QTest::newRow("a program in another network namespace")
            << "unreachable" << "Varolune is already running elsewhere on this computer." << false;
        // Last: this test holds the folder from then on.
        QTest::newRow("a lock that cannot be made (a full disk)")
            << "no lock" << "Varolune could not mark its preferences folder as in use." << true;
    }
    void startSaysWhatStandsInItsWay()
    {
        QFETCH(QString, holder);
        QFETCH(QString, message);
        QFETCH(bool, runs);
        const QString folder = PrefsFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString lock = SingleInstance(folder).LockFileName();
        QFile::remove(lock);
        std::unique_ptr<QProcess> program;
        std::unique_ptr<HoldingThread> holding;
        if (holder == "other machine") {
            QVERIFY(TestUtils::WriteAll(lock, OtherMachineLock()));
        } else if (holder == "stopped") {
            program = StartProgram(qEnvironmentVariable("XDG_CONFIG_HOME"));
            QTRY_VERIFY_WITH_TIMEOUT(Answers(SingleInstance(folder).SocketName()), kStartMs);
            QCOMPARE(::kill(pid_t(program->processId()), SIGSTOP), 0);
        } else if (holder == "unreachable") {
            if (!TestUtils::Runs({"unshare", "-n", "true"}))
                QSKIP("this machine does not let the test start a program in a network namespace (unshare -n)");
            program = StartProgram(qEnvironmentVariable("XDG_CONFIG_HOME"), QString(), {"unshare", "-n"});
            // It holds the folder once its lock names it.
            QTRY_VERIFY_WITH_TIMEOUT(
                TestUtils::ReadAll(lock).startsWith(QByteArray::number(program->processId()) + "\n"), kStartMs);
        } else if (holder == "ending") {
            holding = std::make_unique<HoldingThread>(folder, true);
            QCOMPARE(holding->claim, SingleInstance::Claim::First);
        } else {
            // A folder stands in the lock's name.
            QVERIFY(QDir().mkpath(lock));
        }
        TestUtils::AlertRecorder recorder;
        QElapsedTimer start;
        start.start();
        const bool claimed = App()->ClaimConfigFolder();
        const qint64 waited = start.elapsed();
        if (program) {
            ::kill(pid_t(program->processId()), SIGCONT);
            program->kill();
            QVERIFY(program->waitForFinished(10000));
        }
        // Said soon: the program cannot be reached, not waited for.
        if (holder == "unreachable")
            QVERIFY2(waited < 3000, qPrintable(QString::number(waited)));
        holding.reset();
        const int status = Platform::QuitStatus();
        Platform::ResetQuitRequest();
        QCOMPARE(claimed, runs);
        QCOMPARE(status, runs ? 0 : 1);
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts.at(0).kind, Platform::AlertRecord::Caution);
        QCOMPARE(recorder.alerts.at(0).message, message);
        // It says how the user goes on.
        if (holder == "other machine")
            QVERIFY(recorder.alerts.at(0).explanation.contains(lock));
        QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
        if (!QFile::remove(lock))
            QDir().rmdir(lock);
    }

    // Two starts at once on a folder that has no lock yet: one program runs,
    // the other hands its request over and ends. SIGTERM (a session's end)
    // ends the program as Quit does, with status 0.
    void racingStartsGiveOneProgram()
    {
        const QString configHome = TestUtils::SandboxHome() + "/config-race";
        const QString folder = configHome + "/Varolune";
        QVERIFY(QDir().mkpath(folder));
        const QString socketName = SingleInstance(folder).SocketName();
        const std::unique_ptr<QProcess> starts[] = {StartProgram(configHome), StartProgram(configHome)};
        QTRY_VERIFY_WITH_TIMEOUT(starts[0]->state() == QProcess::NotRunning
                                     || starts[1]->state() == QProcess::NotRunning,
                                 kStartMs);
        const int ended = starts[0]->state() == QProcess::NotRunning ? 0 : 1;
        QCOMPARE(starts[ended]->exitStatus(), QProcess::NormalExit);
        QCOMPARE(starts[ended]->exitCode(), 0);
        QProcess& running = *starts[1 - ended];
        QVERIFY(Answers(socketName));
        QVERIFY(!running.waitForFinished(500));
        QCOMPARE(::kill(pid_t(running.processId()), SIGTERM), 0);
        QVERIFY(running.waitForFinished(20000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
    }

    // This test runs the folder as the program does; a later start of the
    // program on it brings this window forward, ends with status 0, and
    // neither reads into nor writes any file of the folder.
    void laterStartBringsTheWindowForward()
    {
        QVERIFY(App()->ClaimConfigFolder());
        App()->Event_Open();
        Varolune* window = App()->MainWindow();
        QVERIFY(window && window->isVisible());
        // The cache is made on its own thread; it is there before the files
        // are looked at.
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        // Older times, so that even a write of the same bytes shows.
        const QDateTime past = QDateTime::currentDateTime().addDays(-1);
        for (const QString& name : {FavesFileName, PrefsFileName, ExternalsFileName, ThumbCacheFileName}) {
            QFile file(PrefsFolderItem(name));
            QVERIFY2(file.open(QIODevice::ReadWrite), qPrintable(name));
            QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        }
        const auto before = Snapshot(PrefsFolder());

        const std::unique_ptr<QProcess> later = StartProgram(qEnvironmentVariable("XDG_CONFIG_HOME"));
        QTRY_COMPARE_WITH_TIMEOUT(later->state(), QProcess::NotRunning, kStartMs);
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        QTRY_COMPARE(QApplication::activeWindow(), window);
        ThumbCacheOwner::Instance()->Call<bool>([] { return true; });
        QCOMPARE(Snapshot(PrefsFolder()), before);
    }

    // A later start meets the folder's program in other states: busy with
    // its start (its loop not yet running), killed with its lock left
    // behind, or running without a lock file; or the later start's
    // environment differs from the program's.
    void laterStartFindsTheFolderHolder_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("busy starting") << "busy";
        QTest::newRow("killed, lock left behind") << "killed";
        // Its lock could not be made at its start (a full disk: a folder
        // stands in the lock's name here), and can be by the later start.
        QTest::newRow("running without a lock file") << "no-lock";
        // A clean-up of the configuration folder, a sync tool.
        QTest::newRow("its lock deleted while it runs") << "lock-deleted";
        QTest::newRow("later start without a runtime folder") << "runtime-unset";
        QTest::newRow("later start with a runtime folder of its own") << "runtime-elsewhere";
    }
    void laterStartFindsTheFolderHolder()
    {
        QFETCH(QString, holder);
        const QString configHome = TestUtils::SandboxHome() + "/config-" + holder;
        const QString folder = configHome + "/Varolune";
        SingleInstance here(folder);
        if (holder == "killed") {
            const std::unique_ptr<QProcess> killed = StartProgram(configHome);
            // Once it answers and its lock is written, it holds the folder.
            QTRY_VERIFY_WITH_TIMEOUT(Answers(here.SocketName()) && QFileInfo::exists(here.LockFileName()),
                                     kStartMs);
            killed->kill();
            QVERIFY(killed->waitForFinished(10000));
            QVERIFY(QFileInfo::exists(here.LockFileName()));
            QElapsedTimer claim;
            claim.start();
            QCOMPARE(here.ClaimFolder(60000), SingleInstance::Claim::First);
            QVERIFY2(claim.elapsed() < 30000, qPrintable(QString::number(claim.elapsed())));
        } else if (holder == "no-lock") {
            QVERIFY(QDir().mkpath(here.LockFileName()));
            QCOMPARE(here.ClaimFolder(60000), SingleInstance::Claim::First);
            QVERIFY(!here.LockWritten());
            QVERIFY(QDir().rmdir(here.LockFileName()));
        } else {
            QCOMPARE(here.ClaimFolder(60000), SingleInstance::Claim::First);
            if (holder == "lock-deleted")
                QVERIFY(QFile::remove(here.LockFileName()));
        }
        const auto before = Snapshot(folder);
        QSignalSpy forward(&here, &SingleInstance::forwardRequested);
        QString runtime;
        if (holder == "runtime-unset") {
            runtime = "unset";
        } else if (holder == "runtime-elsewhere") {
            runtime = TestUtils::SandboxHome() + "/runtime-elsewhere";
            QVERIFY(QDir().mkpath(runtime));
        }
        const std::unique_ptr<QProcess> later = StartProgram(configHome, runtime);
        if (holder == "busy") {
            // Its request waits unread while this program does not run its
            // loop; it must not start a second program meanwhile.
            QVERIFY(later->waitForStarted(kStartMs));
            QThread::sleep(3);
            QCOMPARE(forward.count(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(later->state(), QProcess::NotRunning, kStartMs);
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(forward.count(), 1);
        QCOMPARE(Snapshot(folder), before);
    }

    // Where the folder's file system has no flock (a home on NFS without its
    // lock service), the socket's name alone is the claim: of two starts at
    // once one runs the folder and the other hands its request over, as
    // does a later start; once the program has gone, a start runs again.
    void claimWithoutFlock_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("no lock service (ENOLCK)") << ENOLCK;
        QTest::newRow("not supported (EOPNOTSUPP)") << EOPNOTSUPP;
        QTest::newRow("refused (EINVAL)") << EINVAL;
    }
    void claimWithoutFlock()
    {
        QFETCH(int, error);
        const QString folder = TestUtils::SandboxHome() + "/no-flock-" + QString::number(error) + "/Varolune";
        std::atomic<int> refused{0};
        SingleInstance::SetFlockHook([error, &refused](int) {
            ++refused;
            errno = error;
            return -1;
        });
        const auto restore = qScopeGuard([] { SingleInstance::SetFlockHook({}); });
        {
            QSemaphore gate;
            HoldingThread a(folder, false, &gate);
            HoldingThread b(folder, false, &gate);
            gate.release(2);
            const QList<SingleInstance::Claim> claims{a.Claimed(), b.Claimed()};
            QVERIFY(refused >= 1);
            QCOMPARE(claims.count(SingleInstance::Claim::First), 1);
            QCOMPARE(claims.count(SingleInstance::Claim::HandedOver), 1);
            SingleInstance later(folder);
            QCOMPARE(later.ClaimFolder(10000), SingleInstance::Claim::HandedOver);
        }
        SingleInstance after(folder);
        QCOMPARE(after.ClaimFolder(10000), SingleInstance::Claim::First);
        QVERIFY(after.LockWritten());
        QVERIFY(Answers(after.SocketName()));
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestSingleInstance)
#include "test_singleinstance.moc"
