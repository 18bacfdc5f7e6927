#pragma once
// A folder mounted through the stallfs FUSE program: files copied into
// Source() show under Mounted(), and a read reaching past their first
// `holdBytes` does not return until Release (a share that stopped
// answering). The destructor lets every read go and unmounts.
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

namespace TestUtils {

class StalledShare {
public:
    enum class Reads { WaitOutSignals, Killable };
    explicit StalledShare(qint64 holdBytes, Reads reads = Reads::WaitOutSignals);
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

private:
    QTemporaryDir m_dir;
    qint64 m_pid = 0;
    bool m_mounted = false;
    QString m_why;
};

} // namespace TestUtils
