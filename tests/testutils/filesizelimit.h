#pragma once
// Makes every write of this process past `bytes` fail, as a full disk or a
// quota would (tests run as root, so permission bits refuse nothing); the old
// limit comes back when it goes out of scope.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace TestUtils {

struct FileSizeLimit {
    rlimit old{};
    // A hard limit only in a run of its own (it stays to the run's end).
    explicit FileSizeLimit(rlim_t bytes, bool hard = false)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        if (hard)
            limit.rlim_max = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// A hard limit (as `ulimit -f` sets in a shell) cannot be lifted again
// without privileges a test may lack, so it is set in a run of its own: this
// test program, run again for the current test function and data row alone.
// True when that run passes; `output` gets what it printed.
inline bool PassesInARunOfItsOwn(QString* output)
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VAROLUNE_TEST_RUN_OF_ITS_OWN"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    QString which = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        which += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    run.start(QCoreApplication::applicationFilePath(), {which});
    const bool finished = run.waitForFinished(300000);
    *output = QString::fromLocal8Bit(run.readAll());
    return finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

// This process is such a run.
inline bool InARunOfItsOwn()
{
    return qEnvironmentVariableIsSet("VAROLUNE_TEST_RUN_OF_ITS_OWN");
}

} // namespace TestUtils
