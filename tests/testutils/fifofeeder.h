#pragma once
// A FIFO standing where a file is expected. A reader that opened it and
// waits for a writer is fed `bytes` after a while, so that a reader that
// waits fails its test instead of hanging it, and the test can tell
// (Fed) that somebody waited.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace TestUtils {

class FifoFeeder {
public:
    FifoFeeder(const QString& path, const QByteArray& bytes, std::chrono::milliseconds after = std::chrono::seconds(2))
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        m_thread = std::thread([this, bytes, after] {
            const auto start = std::chrono::steady_clock::now();
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (std::chrono::steady_clock::now() - start < after)
                    continue;
                // Opens only when a reader is there.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_fed = true;
                    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
                    ::close(fd);
                }
            }
        });
    }
    ~FifoFeeder()
    {
        m_done = true;
        m_thread.join();
    }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    bool Made() const { return m_made; }
    bool Fed() const { return m_fed; }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_fed{false};
    std::thread m_thread;
};

} // namespace TestUtils
