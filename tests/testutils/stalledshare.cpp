#include "stalledshare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sched.h>

#include "platform/mounts.h"

namespace TestUtils {
namespace {

// Judged from the mount table, which asks nothing of the share: a share
// asleep or stalled answers no statfs.
// `folder` is the share's parent, so that making its path canonical asks
// nothing of the share itself.
bool IsFuse(const QString& folder, const QString& name)
{
    const QString path = QFileInfo(folder).canonicalFilePath() + u'/' + name;
    const std::optional<Platform::Mount> mount = Platform::MountOf(path, Platform::Mounts());
    return mount && mount->mountPoint == path && mount->type.startsWith("fuse");
}

} // namespace

StalledShare::StalledShare(qint64 holdBytes, Reads reads)
    : StalledShare(Medium{holdBytes, reads})
{
}

StalledShare::StalledShare(const Medium& medium)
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
    QStringList arguments{Source(), Mounted(), QString::number(medium.holdBytes)};
    if (medium.reads == Reads::Killable)
        arguments << QStringLiteral("killable");
    if (medium.delayMs > 0)
        arguments << QStringLiteral("delay=%1").arg(medium.delayMs);
    if (medium.bytesPerSecond > 0)
        arguments << QStringLiteral("rate=%1").arg(medium.bytesPerSecond);
    if (medium.spinUpMs > 0)
        arguments << QStringLiteral("spinup=%1").arg(medium.spinUpMs);
    if (medium.idleMs > 0)
        arguments << QStringLiteral("idle=%1").arg(medium.idleMs);
    arguments << QStringLiteral("taken=") + Taken();
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached(&m_pid)) {
        m_why = QStringLiteral("stallfs did not start");
        return;
    }
    AnswerPromptly(m_pid);
    QElapsedTimer waited;
    waited.start();
    while (!IsFuse(m_dir.path(), QStringLiteral("share")) && waited.elapsed() < 5000)
        QThread::msleep(10);
    m_mounted = IsFuse(m_dir.path(), QStringLiteral("share"));
    AnswerPromptly(m_pid);
    if (!m_mounted)
        m_why = QStringLiteral("stallfs could not mount (no right to mount FUSE here?)");
}

// A share's server runs on a machine of its own, which the test's machine
// being busy does not slow: the stand-in here answers ahead of every
// ordinary program (it only ever sleeps while it holds or delays a call),
// and takes its signals at once. Threads it starts later inherit this;
// where the right is missing, it answers as the machine lets it.
void StalledShare::AnswerPromptly(qint64 pid)
{
    const sched_param priority{1};
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads)
        ::sched_setscheduler(pid_t(thread.toInt()), SCHED_FIFO, &priority);
}

void StalledShare::Release()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGUSR1);
}

void StalledShare::Stall()
{
    SignalAndWait(SIGUSR2);
}

void StalledShare::SpinDown()
{
    SignalAndWait(SIGWINCH);
}

void StalledShare::StallEverything()
{
    SignalAndWait(SIGHUP);
}

// The share's program takes the change by a signal, and tells when it has:
// the test's next call meets the share as asked, however late a busy
// machine lets the program run. A program that never tells is given up on
// after a minute.
void StalledShare::SignalAndWait(int signal)
{
    if (m_pid <= 0)
        return;
    const auto told = [this] { return QFileInfo(Taken()).size(); };
    const qint64 before = told();
    ::kill(pid_t(m_pid), signal);
    QElapsedTimer waited;
    waited.start();
    while (told() <= before && waited.elapsed() < 60000)
        QThread::msleep(1);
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
    while (IsFuse(m_dir.path(), QStringLiteral("share")) && waited.elapsed() < 5000)
        QThread::msleep(10);
    if (IsFuse(m_dir.path(), QStringLiteral("share")))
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
