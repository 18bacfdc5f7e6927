#include "stalledshare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/vfs.h>

namespace TestUtils {
namespace {

constexpr long kFuseMagic = 0x65735546;

bool IsFuse(const QString& path)
{
    struct statfs fs {};
    return statfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_type == kFuseMagic;
}

} // namespace

StalledShare::StalledShare(qint64 holdBytes, Reads reads)
{
    const QString program = QStringLiteral(STALLFS_PROGRAM);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_why = QStringLiteral("stallfs was not built (libfuse3-dev missing)");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_why = QStringLiteral("no /dev/fuse");
        return;
    }
    QDir().mkpath(Source());
    QDir().mkpath(Mounted());
    // Its output goes nowhere: it outlives no pipe of the test's.
    QProcess process;
    process.setProgram(program);
    QStringList arguments{Source(), Mounted(), QString::number(holdBytes)};
    if (reads == Reads::Killable)
        arguments << QStringLiteral("killable");
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached(&m_pid)) {
        m_why = QStringLiteral("stallfs did not start");
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!IsFuse(Mounted()) && waited.elapsed() < 5000)
        QThread::msleep(10);
    m_mounted = IsFuse(Mounted());
    if (!m_mounted)
        m_why = QStringLiteral("stallfs could not mount (no right to mount FUSE here?)");
}

void StalledShare::Release()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGUSR1);
}

void StalledShare::Stall()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGUSR2);
}

void StalledShare::StallEverything()
{
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGHUP);
    // The share's program takes the stall by a signal: give it the moment
    // it needs, so that the test's next call is held.
    QThread::msleep(100);
}

StalledShare::~StalledShare()
{
    if (m_pid <= 0)
        return;
    Release();
    // The reads let go need a moment to come back before the unmount.
    QThread::msleep(50);
    ::kill(pid_t(m_pid), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (IsFuse(Mounted()) && waited.elapsed() < 5000)
        QThread::msleep(10);
    if (IsFuse(Mounted()))
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Mounted()});
}

ShareWatchdog::ShareWatchdog(StalledShare& share, int ms)
    : m_thread([this, &share, ms] {
          std::unique_lock lock(m_mutex);
          if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_dismissed; })) {
              m_fired.store(true);
              share.Release();
          }
      })
{
}

ShareWatchdog::~ShareWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_dismissed = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

} // namespace TestUtils
