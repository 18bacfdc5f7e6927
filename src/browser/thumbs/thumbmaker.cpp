#include "browser/thumbs/thumbmaker.h"

#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/thumbcache.h"
#include "media/decode/picturedecoder.h"
#include "platform/releasethread.h"

#include <QMutex>
#include <atomic>
#include <optional>
#include <utility>

struct ThumbMaker::Pass {
    quint64 generation = 0;
    int count = 0;
    QVector<ThumbJob> jobs;
    std::atomic<bool> cancelled{false};
    QMutex lock;
    QVector<std::optional<QImage>> made;
    int next = 0;  // the first job not yet handed back
    bool ended = false;
};

ThumbMaker::ThumbMaker(QObject* parent)
    : ThumbMaker(DecodeBudget::Shared(), parent)
{
}

ThumbMaker::ThumbMaker(DecodeBudget& budget, QObject* parent)
    : QObject(parent)
    , m_budget(budget)
{
    PrepareDecodeMemory();
    m_pool.setMaxThreadCount(QThread::idealThreadCount());
    m_pool.setExpiryTimeout(5000);
}

ThumbMaker::~ThumbMaker()
{
    Cancel();
    m_pool.waitForDone();
}

quint64 ThumbMaker::Start(const QVector<ThumbJob>& jobs, int count)
{
    Cancel();
    auto pass = std::make_shared<Pass>();
    pass->generation = ++m_generation;
    pass->count = count;
    pass->jobs = jobs;
    // The workers read it at once: a copy of its own, read only through
    // const access, so no worker ever detaches it under another.
    pass->jobs.detach();
    pass->made.resize(jobs.size());
    m_pass = pass;
    if (jobs.isEmpty()) {
        QMetaObject::invokeMethod(this, [this, g = pass->generation] { Q_EMIT passFinished(g); },
                                  Qt::QueuedConnection);
        return pass->generation;
    }
    for (int k = 0; k < jobs.size(); ++k) {
        m_pool.start([this, pass, k] {
            QImage pic;
            const ThumbJob& job = std::as_const(pass->jobs)[k];
            if (!pass->cancelled) {
                // A pass cancelled (a new listing, the list gone) stops its
                // running decodes too, not only those still queued, and the
                // search of a file's header for its estimate.
                const PictureDecoder::CancelScope scope(&pass->cancelled);
                // Decodes wait for memory, not only for a thread: a few
                // progressive photos of 50 megapixels would take gigabytes.
                const qint64 cost = DecodeBudget::Estimate(job.path, job.kind);
                if (m_budget.Acquire(cost, pass->cancelled)) {
                    pic = VaroThumbCache::CreateThumb(job.path, job.kind);
                    m_budget.Release(cost);
                }
            }
            QMutexLocker lock(&pass->lock);
            pass->made[k] = pic;
            // Hand back every finished job at the head, in order; emitting
            // under the lock keeps the queued signals in that order.
            while (pass->next < pass->made.size() && pass->made[pass->next]) {
                const ThumbJob& done = std::as_const(pass->jobs)[pass->next];
                if (!pass->cancelled)
                    Q_EMIT thumbnailMade(pass->generation, done.row, pass->count, done.path,
                                         *pass->made[pass->next]);
                pass->made[pass->next].emplace();  // free the picture, keep "done"
                ++pass->next;
            }
            if (pass->next == pass->made.size() && !std::exchange(pass->ended, true)) {
                // Decoding leaves freed blocks in every worker's heap; a
                // finished pass gives them back before it says so.
                ReleaseDecodeMemory();
                if (!pass->cancelled)
                    Q_EMIT passFinished(pass->generation);
            }
        });
    }
    return pass->generation;
}

void ThumbMaker::Cancel()
{
    if (m_pass)
        m_pass->cancelled = true;
    m_pool.clear();  // jobs not yet begun are dropped; running ones stop quietly
    // The pass's jobs and results go with its last holder: the release
    // thread, or a worker still running, never the window's thread.
    DropOnReleaseThread(std::exchange(m_pass, nullptr));
    m_budget.WakeAll();  // and those waiting for memory give up their turn
}

bool ThumbMaker::IsRunning() const
{
    if (!m_pass)
        return false;
    QMutexLocker lock(&m_pass->lock);
    return m_pass->next < m_pass->made.size();
}
