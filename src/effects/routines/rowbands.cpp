#include "effects/routines/rowbands.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace RowBands {

namespace {

// Shared with the pool's helpers: a helper may start only after the caller
// has returned (the pool being busy), and must then find nothing to do.
struct Bands {
    int rows = 0;
    int bandRows = 1;
    int count = 0;
    std::function<void(int, int)> work;
    CancelToken cancel;
    std::atomic<int> next{0};
    std::unique_ptr<std::atomic<bool>[]> done;
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;  // guarded by mutex

    // Takes and works bands until none is left. Returns after its last band.
    void Drain()
    {
        for (;;) {
            const int band = next.fetch_add(1);
            if (band >= count)
                return;
            if (!cancel.IsCancelled()) {
                const int first = band * bandRows;
                work(first, std::min(rows, first + bandRows));
            }
            done[band].store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            changed.notify_all();
        }
    }
};

// Reports the rows of the bands finished from the top, when they pass the
// next hundredth of the picture.
class Reporter {
public:
    Reporter(const Bands& bands, IProgressHandler* progress)
        : m_bands(bands), m_progress(progress) {}

    void Start()
    {
        if (m_progress)
            m_progress->OnProgress(0, m_bands.rows);
    }

    void Update()
    {
        if (!m_progress || m_bands.cancel.IsCancelled())
            return;
        while (m_prefix < m_bands.count && m_bands.done[m_prefix].load(std::memory_order_acquire))
            ++m_prefix;
        const int rowsDone = std::min(m_bands.rows, m_prefix * m_bands.bandRows);
        if (rowsDone > m_reported
            && (rowsDone == m_bands.rows || qint64(rowsDone) * 100 >= qint64(m_step + 1) * m_bands.rows)) {
            m_reported = rowsDone;
            m_step = int(qint64(rowsDone) * 100 / m_bands.rows);
            m_progress->OnProgress(rowsDone, m_bands.rows);
        }
    }

private:
    const Bands& m_bands;
    IProgressHandler* m_progress;
    int m_prefix = 0;
    int m_reported = 0;
    int m_step = 0;
};

} // namespace

QThreadPool& Pool()
{
    // Never Qt's global pool: the raster engine draws scaled pictures on
    // that one and waits for it on the GUI thread. One core is left to it
    // and to the window, since the caller of a run works bands as well.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("Effect bands"));
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
        return p;
    }();
    return *pool;
}

int BandRowsFor(int rows, int minRows)
{
    return std::max({1, minRows, (rows + 99) / 100});
}

bool Run(int rows, int bandRows, const EffectRun& run, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return !run.cancel.IsCancelled();
    auto bands = std::make_shared<Bands>();
    bands->rows = rows;
    bands->bandRows = std::max(1, bandRows);
    bands->count = (rows + bands->bandRows - 1) / bands->bandRows;
    bands->work = work;
    bands->cancel = run.cancel;
    bands->done.reset(new std::atomic<bool>[bands->count]);
    for (int i = 0; i < bands->count; ++i)
        bands->done[i].store(false);

    Reporter reporter(*bands, run.progress);
    reporter.Start();

    QThreadPool& pool = Pool();
    const int threads = run.threads > 0 ? run.threads : pool.maxThreadCount() + 1;
    const int helpers = std::min(threads, bands->count) - 1;
    std::vector<QRunnable*> queued;
    for (int i = 0; i < helpers; ++i) {
        QRunnable* helper = QRunnable::create([bands] { bands->Drain(); });
        queued.push_back(helper);
        pool.start(helper);
    }

    // The caller works bands too; when a receiver listens it takes them one
    // at a time, so that it can report between them.
    for (;;) {
        const int band = bands->next.fetch_add(1);
        if (band >= bands->count)
            break;
        if (!bands->cancel.IsCancelled()) {
            const int first = band * bands->bandRows;
            work(first, std::min(rows, first + bands->bandRows));
        }
        bands->done[band].store(true, std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock(bands->mutex);
            ++bands->finished;
        }
        reporter.Update();
    }
    // Wait for the bands that helpers hold; helpers that have not started
    // by now will find nothing left.
    std::unique_lock<std::mutex> lock(bands->mutex);
    while (bands->finished < bands->count) {
        bands->changed.wait(lock);
        lock.unlock();
        reporter.Update();
        lock.lock();
    }
    lock.unlock();
    // Helpers still waiting for a thread (the pool busy, or its threads
    // unable to start) are taken back, so none piles up; the pool deletes
    // those it ran. Only the queue is searched, never a runnable read.
    for (QRunnable* helper : queued) {
        if (pool.tryTake(helper))
            delete helper;
    }
    reporter.Update();
    return !run.cancel.IsCancelled();
}

} // namespace RowBands
