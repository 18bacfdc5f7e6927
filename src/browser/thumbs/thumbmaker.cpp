#include "browser/thumbs/thumbmaker.h"

#include "browser/thumbs/decodebudget.h"
#include "browser/thumbs/thumbcache.h"
#include "media/decode/picturedecoder.h"
#include "platform/mediumqueue.h"
#include "platform/releasethread.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <utility>

namespace {

// One queue for every list of the program: a medium that stops answering
// holds these threads of its own at most, whichever lists asked.
Platform::MediumQueue& ThumbQueue()
{
    // Never destroyed: its threads may be held by a share at the end.
    static auto* queue = new Platform::MediumQueue(ThumbMaker::ThreadsPerMedium());
    return *queue;
}

std::atomic<int> g_retryMs{1000};
constexpr int kLongestRetryMs = 16000;

QElapsedTimer& Clock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

} // namespace

struct ThumbMaker::Pass {
    struct Item {
        ThumbJob job;
        QString medium;
        std::optional<QImage> made;  // set once handed back or ready to be
        qint64 startedMs = -1;       // running since; -1 when not running
        int tries = 0;
    };
    quint64 generation = 0;
    int count = 0;
    DecodeBudget* budget = nullptr;
    ThumbMaker* owner = nullptr;     // cleared, under the lock, when the pass is dropped
    std::atomic<bool> cancelled{false};
    mutable QMutex lock;
    QVector<Item> items;
    QHash<QString, QVector<int>> order;  // each medium's items in row order
    QHash<QString, int> head;            // each medium's first item not handed back
    int outstanding = 0;
    qint64 progressMs = 0;               // when the pass began or last handed back
};

int ThumbMaker::ThreadsPerMedium()
{
    return qMax(2, QThread::idealThreadCount());
}

void ThumbMaker::SetRetryForTest(int ms)
{
    g_retryMs = ms > 0 ? ms : 1000;
}

ThumbMaker::ThumbMaker(QObject* parent)
    : ThumbMaker(DecodeBudget::Shared(), parent)
{
}

ThumbMaker::ThumbMaker(DecodeBudget& budget, QObject* parent)
    : QObject(parent)
    , m_budget(budget)
{
    PrepareDecodeMemory();
}

// Jobs still running go on apart (one may be held by a share); what they
// make is dropped.
ThumbMaker::~ThumbMaker()
{
    Cancel();
}

quint64 ThumbMaker::Start(const QVector<ThumbJob>& jobs, int count)
{
    Cancel();
    auto pass = std::make_shared<Pass>();
    pass->generation = ++m_generation;
    pass->count = count;
    pass->budget = &m_budget;
    pass->owner = this;
    pass->progressMs = Clock().elapsed();
    m_pass = pass;
    if (jobs.isEmpty()) {
        QMetaObject::invokeMethod(this, [this, g = pass->generation] { Q_EMIT passFinished(g); },
                                  Qt::QueuedConnection);
        return pass->generation;
    }
    return Add(jobs);
}

quint64 ThumbMaker::Add(const QVector<ThumbJob>& jobs)
{
    if (!m_pass)
        return Start(jobs, int(jobs.size()));
    const std::shared_ptr<Pass> pass = m_pass;
    int from = 0;
    {
        QMutexLocker lock(&pass->lock);
        from = int(pass->items.size());
        // The medium of each file by its text; a folder's files share one.
        QHash<QString, QString> byFolder;
        for (const ThumbJob& job : jobs) {
            const QString folder = job.path.left(job.path.lastIndexOf(QLatin1Char('/')) + 1);
            auto it = byFolder.find(folder);
            if (it == byFolder.end())
                it = byFolder.insert(folder, Platform::MediumOf(job.path));
            pass->order[*it].append(int(pass->items.size()));
            pass->items.append({job, *it, std::nullopt, -1, 0});
        }
        if (pass->outstanding == 0)
            pass->progressMs = Clock().elapsed();
        pass->outstanding += int(jobs.size());
    }
    Queue(pass, from);
    return pass->generation;
}

void ThumbMaker::Queue(const std::shared_ptr<Pass>& pass, int from)
{
    QVector<QString> media;
    {
        QMutexLocker lock(&pass->lock);
        for (int k = from; k < pass->items.size(); ++k)
            media.append(pass->items[k].medium);
    }
    for (int i = 0; i < media.size(); ++i)
        ThumbQueue().RunOnMedium(media[i], [pass, k = from + i] { Work(pass, k); });
}

void ThumbMaker::Work(const std::shared_ptr<Pass>& pass, int k)
{
    ThumbJob job;
    QString medium;
    {
        QMutexLocker lock(&pass->lock);
        job = pass->items[k].job;
        medium = pass->items[k].medium;
        pass->items[k].startedMs = Clock().elapsed();
    }
    QImage pic;
    bool unanswered = false;
    if (!pass->cancelled) {
        // A pass cancelled (a new listing, the list gone) stops its
        // running decodes too, not only those still queued, and the
        // search of a file's header for its estimate.
        const PictureDecoder::CancelScope scope(&pass->cancelled);
        // Decodes wait for memory, not only for a thread: a few
        // progressive photos of 50 megapixels would take gigabytes.
        const qint64 cost = DecodeBudget::Estimate(job.path, job.kind);
        if (pass->budget->Acquire(cost, pass->cancelled, medium)) {
            pic = VaroThumbCache::CreateThumb(job.path, job.kind, QString(), &unanswered);
            pass->budget->Release(cost, medium);
        }
    }
    QMutexLocker lock(&pass->lock);
    Pass::Item& item = pass->items[k];
    item.startedMs = -1;
    if (unanswered && !pass->cancelled && pass->owner) {
        // Its medium gave nothing for the whole wait: tried again later,
        // never taken as a file without a thumbnail.
        const int delay = qMin(kLongestRetryMs, g_retryMs.load() << qMin(item.tries, 4));
        ++item.tries;
        ThumbMaker* owner = pass->owner;
        QMetaObject::invokeMethod(owner, [owner, pass, k, delay] { owner->Retry(pass, k, delay); },
                                  Qt::QueuedConnection);
        return;
    }
    item.made = pic;
    // Hand back every finished job at the head of this medium, in order;
    // emitting under the lock keeps the queued signals in that order.
    QVector<int>& order = pass->order[item.medium];
    int& head = pass->head[item.medium];
    while (head < order.size() && pass->items[order[head]].made) {
        Pass::Item& done = pass->items[order[head]];
        if (!pass->cancelled && pass->owner)
            Q_EMIT pass->owner->thumbnailMade(pass->generation, done.job.row, pass->count, done.job.path,
                                              *done.made, done.job.id);
        done.made.emplace();  // free the picture, keep "done"
        --pass->outstanding;
        pass->progressMs = Clock().elapsed();
        ++head;
    }
    if (pass->outstanding == 0) {
        // Decoding leaves freed blocks in every worker's heap; a
        // finished pass gives them back before it says so.
        ReleaseDecodeMemory();
        if (!pass->cancelled && pass->owner)
            Q_EMIT pass->owner->passFinished(pass->generation);
    }
}

void ThumbMaker::Retry(const std::shared_ptr<Pass>& pass, int k, int delayMs)
{
    QTimer::singleShot(delayMs, this, [this, pass, k] {
        if (pass != m_pass || pass->cancelled)
            return;
        QString medium;
        {
            QMutexLocker lock(&pass->lock);
            medium = pass->items[k].medium;
        }
        ThumbQueue().RunOnMedium(medium, [pass, k] { Work(pass, k); });
    });
}

void ThumbMaker::Cancel()
{
    if (m_pass) {
        QMutexLocker lock(&m_pass->lock);
        m_pass->cancelled = true;
        m_pass->owner = nullptr;
    }
    // The pass's jobs and results go with its last holder: the release
    // thread, or a worker still running, never the window's thread. Jobs
    // not yet begun return at once when their turn comes.
    DropOnReleaseThread(std::exchange(m_pass, nullptr));
    m_budget.WakeAll();  // and those waiting for memory give up their turn
}

bool ThumbMaker::IsRunning() const
{
    if (!m_pass)
        return false;
    QMutexLocker lock(&m_pass->lock);
    return m_pass->outstanding > 0;
}

QString ThumbMaker::WaitedFor(int ms) const
{
    if (!m_pass)
        return QString();
    QMutexLocker lock(&m_pass->lock);
    const qint64 now = Clock().elapsed();
    if (m_pass->outstanding == 0 || now - m_pass->progressMs < ms)
        return QString();
    // The job running longest, else the first one not handed back.
    const Pass::Item* waited = nullptr;
    for (const Pass::Item& item : std::as_const(m_pass->items)) {
        if (item.made)
            continue;
        if (!waited || (item.startedMs >= 0 && (waited->startedMs < 0 || item.startedMs < waited->startedMs)))
            waited = &item;
    }
    return waited ? waited->job.path : QString();
}
