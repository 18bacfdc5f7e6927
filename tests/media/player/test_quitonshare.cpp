// The real program, started on a folder of movies on a share that stopped
// answering, so that its thumbnails' frame grabs sit in reads the share
// holds, is told to end as a session's end or a closed terminal tells it:
// it ends at once, with the share still holding those reads.
#include "playerfixtures.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Threads of process `pid` waiting for an answer of a FUSE server.
int ThreadsInShareReads(qint64 pid)
{
    int waiting = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks + QLatin1Char('/') + task + QStringLiteral("/wchan"));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().startsWith("request_wait_answer"))
            ++waiting;
    }
    return waiting;
}

} // namespace

class TestQuitOnShare : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    bool m_haveMovie = false;

    QString F(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Ten seconds of snow whose index is at its end, past the first
        // bytes the share gives.
        m_haveMovie = PlayerFixtures::Encode("videotestsrc num-buffers=250 pattern=snow ! "
                                             "video/x-raw,width=160,height=120,framerate=25/1 ! "
                                             "avenc_mpeg4 name=enc ! mp4mux ! filesink name=out",
                                             F("snow.mp4"));
    }

    void endsWhileTheShareHoldsItsReads_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("session's end (SIGTERM)") << int(SIGTERM);
        QTest::newRow("terminal closed (SIGHUP)") << int(SIGHUP);
    }

    void endsWhileTheShareHoldsItsReads()
    {
        QFETCH(int, signal);
        if (!m_haveMovie)
            QSKIP("encoder missing");
        // A program whose thread is in a read of a FUSE server that
        // ignores interrupts cannot end, whatever it does, until the read
        // returns; the kernel's network file systems let it go.
        TestUtils::StalledShare share(64 * 1024, TestUtils::StalledShare::Reads::Killable);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        for (int i = 0; i < 4; ++i)
            QVERIFY(QFile::copy(F("snow.mp4"), share.Source() + QStringLiteral("/movie%1.mp4").arg(i)));
        // The program lists its home folder when it starts: here the share.
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), share.Mounted());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VAROLUNE_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QElapsedTimer waited;
        waited.start();
        // Every call into the share waits there for a moment; a held read
        // stays.
        int heldFor = 0;
        while (program.state() == QProcess::Running && heldFor < 5 && waited.elapsed() < 60000) {
            QTest::qWait(50);
            heldFor = ThreadsInShareReads(pid) > 0 ? heldFor + 1 : 0;
        }
        QVERIFY2(program.state() == QProcess::Running, "the program ended before it read the share");
        QVERIFY2(heldFor == 5, "no thread of the program waits on the share");
        ::kill(pid_t(pid), signal);
        QElapsedTimer ended;
        ended.start();
        const bool gone = program.waitForFinished(5000);
        if (!gone)
            program.kill();
        QVERIFY2(gone, "still running 5 s after the signal");
        qInfo("ended %lld ms after the signal", qint64(ended.elapsed()));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

VARO_TEST_GUILESS_MAIN(TestQuitOnShare)
#include "test_quitonshare.moc"
