#include "platform/mediumqueue.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <memory>
#include <sys/stat.h>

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
