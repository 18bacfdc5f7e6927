#include "platform/mediumqueue.h"
#include "platform/mounts.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Stat(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

qint64 MsToStat(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    Stat(path);
    return timer.elapsed();
}

// Set in the copy of this test that runs in a mount namespace of its own.
constexpr char kPrivateMounts[] = "VARO_TEST_PRIVATE_MOUNTS";

} // namespace

class TestMediumQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A share that stops answering holds its own jobs and threads, never the
    // local disk's; a share mounted a moment ago is a medium of its own.
    void aStalledMediumHoldsOnlyItsOwnQueue()
    {
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QFile(share.Source() + "/a").open(QIODevice::WriteOnly);
        const QString onShare = share.Mounted() + "/a";
        const QString local = TestUtils::SandboxHome();
        QVERIFY(Platform::MediumOf(onShare) != Platform::MediumOf(local));
        QCOMPARE(Platform::MediumOf(onShare), Platform::MediumOf(share.Mounted()));

        share.StallEverything();
        auto started = std::make_shared<std::atomic<int>>(0);
        auto localDone = std::make_shared<std::atomic<int>>(0);
        {
            Platform::MediumQueue queue(2);
            for (int i = 0; i < 5; ++i)
                queue.Run(onShare, [started, onShare] {
                    ++*started;
                    Stat(onShare);
                });
            for (int i = 0; i < 20; ++i)
                queue.Run(local, [localDone, local] {
                    Stat(local);
                    ++*localDone;
                });
            QTRY_COMPARE_WITH_TIMEOUT(localDone->load(), 20, 3000);
            QTRY_COMPARE(started->load(), 2);
            QCOMPARE(queue.Pending(Platform::MediumOf(onShare)), 5);
            QVERIFY(!queue.WaitForIdle(50));
            // Going away waits for none of the held jobs and drops the rest.
            queue.Clear();
            QCOMPARE(queue.Pending(Platform::MediumOf(onShare)), 2);
        }
        share.Release();
        QTest::qWait(200);
        QCOMPARE(started->load(), 2);
    }

    // The mount a path lies on is found as the kernel's lookup finds it:
    // down the tree of mounts, so a mount made later over a folder above an
    // earlier one hides it, whatever the order of the lines.
    void mountOfAPathFollowsTheMountTree_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("device");
        const QByteArray root = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
        const QByteArray share = "30 20 0:50 / /mnt/a/s rw - fuse.sshfs far:/s rw\n";
        QTest::newRow("later mount over the parent hides the share")
            << root + share + "31 20 0:51 / /mnt/a rw - tmpfs over rw\n" << "/mnt/a/s/x.jpg" << "over";
        QTest::newRow("share mounted on the later mount shows")
            << root + "31 20 0:51 / /mnt/a rw - tmpfs over rw\n" + "32 31 0:50 / /mnt/a/s rw - fuse.sshfs far:/s rw\n"
            << "/mnt/a/s/x.jpg" << "far:/s";
        QTest::newRow("later mount at the same place hides the share")
            << root + share + "31 30 0:51 / /mnt/a/s rw - tmpfs over rw\n" << "/mnt/a/s/x.jpg" << "over";
        QTest::newRow("share beside the later mount")
            << root + share + "31 20 0:51 / /mnt/b rw - tmpfs over rw\n" << "/mnt/a/s/x.jpg" << "far:/s";
        QTest::newRow("root listed after its mounts")
            << QByteArray("25 30 0:23 / /sys rw - sysfs sysfs rw\n26 30 0:24 / /proc rw - proc proc rw\n"
                          "30 1 8:2 / / rw - ext4 /dev/sda2 rw\n")
            << "/proc/self" << "proc";
        QTest::newRow("path beside every mount") << root + share << "/mnt/a/sx" << "/dev/sda1";
    }
    void mountOfAPathFollowsTheMountTree()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, path);
        QFETCH(QString, device);
        const std::optional<Platform::Mount> mount = Platform::MountOf(path, Platform::ParseMountInfo(table));
        QVERIFY(mount);
        QCOMPARE(mount->device, device);
    }

    // The same with the kernel's own table, in a mount namespace of this
    // test's own (a copy of it runs there): a share hidden by a later mount
    // over its parent, or over its own place, is no medium of any path.
    void hiddenMountBelongsToTheLaterOne_data()
    {
        QTest::addColumn<bool>("overParent");
        QTest::newRow("over the parent") << true;
        QTest::newRow("over the same place") << false;
    }
    void hiddenMountBelongsToTheLaterOne()
    {
        QFETCH(bool, overParent);
        if (!qEnvironmentVariableIsSet(kPrivateMounts)) {
            const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
            if (unshare.isEmpty())
                QSKIP("no unshare program to make a mount namespace with");
            QProcess copy;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kPrivateMounts), QStringLiteral("1"));
            copy.setProcessEnvironment(env);
            copy.setProcessChannelMode(QProcess::MergedChannels);
            copy.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                 QCoreApplication::applicationFilePath(),
                                 QStringLiteral("hiddenMountBelongsToTheLaterOne:") + QString::fromLatin1(QTest::currentDataTag())});
            QVERIFY(copy.waitForFinished(60000));
            const QString out = QString::fromLocal8Bit(copy.readAll());
            if (out.contains(QLatin1String("SKIP")) || (copy.exitCode() != 0 && !out.contains(QLatin1String("FAIL!"))))
                QSKIP(qPrintable(QStringLiteral("no mount namespace of our own here: ") + out.right(300)));
            QVERIFY2(copy.exitCode() == 0, qPrintable(out));
            return;
        }
        QTemporaryDir dir;
        const QString parent = dir.path() + QStringLiteral("/a");
        const QString place = parent + QStringLiteral("/s");
        QVERIFY(QDir().mkpath(place));
        if (::mount("tmpfs", QFile::encodeName(place).constData(), "tmpfs", 0, nullptr) != 0)
            QSKIP(qPrintable(QStringLiteral("tmpfs cannot be mounted: ") + QString::fromLocal8Bit(strerror(errno))));
        const QString hidden = Platform::MediumOf(place + QStringLiteral("/x.jpg"));
        QVERIFY(hidden != Platform::MediumOf(dir.path()));
        const QString over = overParent ? parent : place;
        QVERIFY(::mount("tmpfs", QFile::encodeName(over).constData(), "tmpfs", 0, nullptr) == 0);
        QVERIFY(QDir().mkpath(place));  // the later mount shows no folder there yet
        const QString later = Platform::MediumOf(over);
        QVERIFY(later != hidden);
        QCOMPARE(Platform::MediumOf(place + QStringLiteral("/x.jpg")), later);
        ::umount2(QFile::encodeName(over).constData(), MNT_DETACH);
        ::umount2(QFile::encodeName(place).constData(), MNT_DETACH);
    }

    // A link to a share leads the share's work to the share's queue: when
    // the share stops answering, the local disk's work goes on; the link is
    // read on the medium that holds it, never on the asking thread, which
    // is never held.
    void linkedShareHoldsOnlyItsOwnQueue_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("to");   // "share" for the share's own folder
        QTest::addColumn<QString>("file");
        // Whether the medium is learnt while the share answers nothing: not
        // when the share itself must say what its folder is.
        QTest::addColumn<bool>("learnt");
        QTest::newRow("link to the share") << "nas" << "share" << "nas/a" << true;
        QTest::newRow("link to a link to the share") << "nas2" << "nas" << "nas2/a" << true;
        QTest::newRow("relative link to the share") << "rel" << "relative" << "rel/a" << true;
        QTest::newRow("link to a folder of the share") << "deep" << "share/sub" << "deep/b" << false;
    }
    void linkedShareHoldsOnlyItsOwnQueue()
    {
        QFETCH(QString, link);
        QFETCH(QString, to);
        QFETCH(QString, file);
        QFETCH(bool, learnt);
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QFile(share.Source() + "/a").open(QIODevice::WriteOnly);
        QDir().mkpath(share.Source() + "/sub");
        QFile(share.Source() + "/sub/b").open(QIODevice::WriteOnly);
        const QString home = QDir::homePath();
        QFile::remove(home + "/nas");
        QVERIFY(QFile::link(share.Mounted(), home + "/nas"));
        const QString target = to == "share"      ? share.Mounted()
                               : to == "nas"      ? home + "/nas"
                               : to == "relative" ? QDir(home).relativeFilePath(share.Mounted())
                                                  : QFileInfo(share.Mounted()).path() + "/" + to;
        if (link != "nas") {
            QFile::remove(home + "/" + link);
            QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(home + "/" + link).constData()) == 0);
        }
        const QString onShare = home + "/" + file;
        const QString local = TestUtils::SandboxHome();
        const QString shareMedium = Platform::MediumOf(share.Mounted());

        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        auto started = std::make_shared<std::atomic<int>>(0);
        auto localDone = std::make_shared<std::atomic<int>>(0);
        {
            TestUtils::ShareWatchdog watchdog(share, 10000);
            Platform::MediumQueue queue(2);
            QElapsedTimer asking;
            asking.start();
            for (int i = 0; i < 4; ++i)
                queue.Run(onShare, [started, onShare] {
                    ++*started;
                    Stat(onShare);
                });
            for (int i = 0; i < 20; ++i)
                queue.Run(local + QStringLiteral("/f%1").arg(i), [localDone, local] {
                    Stat(local);
                    ++*localDone;
                });
            QVERIFY2(asking.elapsed() < 1000, "queueing work asked the share");
            QTRY_COMPARE_WITH_TIMEOUT(localDone->load(), 20, 5000);
            QVERIFY(!watchdog.Fired());
            // The folder is known to be the share's from now on.
            if (learnt)
                QTRY_COMPARE(Platform::MediumOf(onShare), shareMedium);
            QTRY_COMPARE(started->load(), learnt ? 2 : 0);
            QVERIFY(!queue.WaitForIdle(50));
            queue.Clear();
        }
        share.Release();
    }

    // The test share's slow media, which the program's own tests rely on.
    void slowSharesAnswerLate()
    {
        TestUtils::StalledShare far(TestUtils::StalledShare::Medium{.delayMs = 200});
        if (!far.IsMounted())
            QSKIP(qPrintable(far.Why()));
        QFile(far.Source() + "/a").open(QIODevice::WriteOnly);
        QVERIFY(MsToStat(far.Mounted() + "/a") >= 190);

        TestUtils::StalledShare disk(TestUtils::StalledShare::Medium{.spinUpMs = 800});
        QFile(disk.Source() + "/a").open(QIODevice::WriteOnly);
        QVERIFY(MsToStat(disk.Mounted() + "/a") >= 700);
        QVERIFY(MsToStat(disk.Mounted() + "/a") < 300);
        disk.SpinDown();
        QVERIFY(MsToStat(disk.Mounted() + "/a") >= 700);
    }
};

VARO_TEST_GUILESS_MAIN(TestMediumQueue)
#include "test_mediumqueue.moc"
