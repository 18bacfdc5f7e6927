// One program per configuration folder: later starts of the real program on
// the folder of a running one (this test, or a program started here).
#include "app/singleinstance.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "mainwindow/varolune.h"
#include "testutils/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

using namespace VaroGlobals;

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

// The real program, on the configuration folder below `configHome`.
std::unique_ptr<QProcess> StartProgram(const QString& configHome)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(QStringLiteral(VAROLUNE_PROGRAM), QStringList());
    return program;
}

bool Answers(const QString& socketName)
{
    QLocalSocket socket;
    socket.connectToServer(socketName);
    return socket.waitForConnected(1000);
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
    // its start (its loop not yet running), or killed, its lock left behind.
    void laterStartFindsTheFolderHolder_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("busy starting") << "busy";
        QTest::newRow("killed, lock left behind") << "killed";
    }
    void laterStartFindsTheFolderHolder()
    {
        QFETCH(QString, holder);
        const QString configHome = TestUtils::SandboxHome() + "/config-" + holder;
        const QString folder = configHome + "/Varolune";
        SingleInstance here(folder);
        if (holder == "killed") {
            const std::unique_ptr<QProcess> killed = StartProgram(configHome);
            // Once it answers, it holds the folder.
            QTRY_VERIFY_WITH_TIMEOUT(Answers(here.SocketName()), kStartMs);
            killed->kill();
            QVERIFY(killed->waitForFinished(10000));
            QVERIFY(QFileInfo::exists(here.LockFileName()));
            QElapsedTimer claim;
            claim.start();
            QCOMPARE(here.ClaimFolder(60000), SingleInstance::Claim::First);
            QVERIFY2(claim.elapsed() < 30000, qPrintable(QString::number(claim.elapsed())));
        } else {
            QCOMPARE(here.ClaimFolder(60000), SingleInstance::Claim::First);
        }
        const auto before = Snapshot(folder);
        QSignalSpy forward(&here, &SingleInstance::forwardRequested);
        const std::unique_ptr<QProcess> later = StartProgram(configHome);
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
};

VARO_TEST_MAIN_IMPL(VaroApp, TestSingleInstance)
#include "test_singleinstance.moc"
