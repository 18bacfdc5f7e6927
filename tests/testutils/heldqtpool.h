#pragma once
// Every thread of Qt's global pool (or of the pool given) held busy, as a
// long piece of work there keeps them: work that waits for that pool does
// not finish until Release (or the end of the scope).
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <thread>

namespace TestUtils {

class HeldQtPool {
public:
    explicit HeldQtPool(QThreadPool* pool = QThreadPool::globalInstance())
        : m_pool(pool)
    {
        // Threads still busy from before would leave some work to be taken.
        m_pool->waitForDone(10000);
        m_count = m_pool->maxThreadCount();
        for (int i = 0; i < m_count; ++i)
            m_pool->start([this] { m_release.tryAcquire(1, 30000); });
    }
    ~HeldQtPool() { Release(); }
    HeldQtPool(const HeldQtPool&) = delete;
    HeldQtPool& operator=(const HeldQtPool&) = delete;

    // Lets the threads go, and waits until they have.
    void Release()
    {
        if (m_count == 0)
            return;
        m_release.release(m_count);
        m_count = 0;
        m_pool->waitForDone(30000);
    }

private:
    QThreadPool* m_pool;
    QSemaphore m_release;
    int m_count = 0;
};

// Runs `work` on a thread of its own while every thread of Qt's pool is
// held: true when it finished before the pool was let go, after at most
// `timeoutMs`. The work is always waited for.
template <typename Work>
bool FinishesWhileQtPoolHeld(Work work, int timeoutMs)
{
    HeldQtPool held;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool whileHeld = QTest::qWaitFor([&] { return done.load(); }, timeoutMs);
    held.Release();
    worker.join();
    return whileHeld;
}

} // namespace TestUtils
