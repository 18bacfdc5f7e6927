#pragma once
// A folder mounted through the stallfs FUSE program: files copied into
// Source() show under Mounted(), and a read reaching past their first
// `holdBytes` does not return until Release (a share that stopped
// answering); after StallEverything, no call into the share returns. The
// destructor lets every call go and unmounts.
//
// A held read waits out every signal of the program that made it, as on a
// FUSE server that ignores interrupts: such a program cannot end until the
// read returns, whatever it does. On a Killable share the read ends when
// its program is killed or ends, as the kernel's network file systems let a
// program go.
//
//     TestUtils::StalledShare share(256 * 1024);
//     if (!share.IsMounted()) QSKIP(...) / QFAIL(...);
//     QFile::copy(movie, share.Source() + "/a.mp4");
//     open(share.Mounted() + "/a.mp4") ... // stuck past 256 KiB
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TestUtils {

class StalledShare {
public:
    enum class Reads { WaitOutSignals, Killable };
    struct Medium {
        qint64 holdBytes = -1;   // reads past this many bytes are held; -1: none
        Reads reads = Reads::WaitOutSignals;
        int delayMs = 0;         // every call answered after this
        qint64 bytesPerSecond = 0; // reads at this rate; 0: at once
        int spinUpMs = 0;        // asleep at the start; the first call wakes it
        int idleMs = 0;          // asleep again after this long without a call; 0: never
    };
    explicit StalledShare(qint64 holdBytes, Reads reads = Reads::WaitOutSignals);
    explicit StalledShare(const Medium& medium);
    ~StalledShare();
    StalledShare(const StalledShare&) = delete;
    StalledShare& operator=(const StalledShare&) = delete;

    // FUSE could not be mounted here (no /dev/fuse, no right to mount).
    bool IsMounted() const { return m_mounted; }
    QString Why() const { return m_why; }
    QString Source() const { return m_dir.path() + QStringLiteral("/source"); }
    QString Mounted() const { return m_dir.path() + QStringLiteral("/share"); }
    // Held reads go on; later reads pass.
    void Release();
    // Reads past the first bytes are held again from now on.
    void Stall();
    // Everything is held from now on, as on a share whose server went away:
    // stat, statfs, listing, opening and reading. Release lets it all go.
    void StallEverything();
    // A spin-up disk falls asleep now: the next call waits for it again.
    void SpinDown();

private:
    static void AnswerPromptly(qint64 pid);
    void SignalAndWait(int signal);
    // Where the share's program tells of each signal it took.
    QString Taken() const { return m_dir.path() + QStringLiteral("/taken"); }

    QTemporaryDir m_dir;
    qint64 m_pid = 0;
    bool m_mounted = false;
    QString m_why;
};

// Lets the share go after `ms` unless dismissed (destroyed) first, so code
// that waits on a stalled share makes its test fail rather than hang:
//
//     TestUtils::ShareWatchdog watchdog(share, 3000);
//     ... code that must not wait on the share ...
//     QVERIFY(!watchdog.Fired());
class ShareWatchdog {
public:
    ShareWatchdog(StalledShare& share, int ms);
    ~ShareWatchdog();
    ShareWatchdog(const ShareWatchdog&) = delete;
    ShareWatchdog& operator=(const ShareWatchdog&) = delete;
    bool Fired() const { return m_fired.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dismissed = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace TestUtils
