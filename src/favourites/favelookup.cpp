#include "favourites/favelookup.h"

#include "browser/search/searchthread.h"
#include "platform/filerefs.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {
// The first rows come at once; later batches are larger, and never so large
// that putting one into the list keeps the window from its events for long.
constexpr int kFirstBatch = 32;
constexpr int kBatch = 256;
constexpr qint64 kBatchMs = 30;
} // namespace

struct FaveLookup::Run {
    quint64 generation = 0;
    std::atomic<bool> cancelled{false};
};

FaveLookup::FaveLookup(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<QVector<FaveFound>>();
    // One at a time: the lookups of a level's parts end in the order they
    // began, so the last one knows every row before it was looked at.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(5000);
}

FaveLookup::~FaveLookup()
{
    Cancel();
    m_pool.waitForDone();
}

void FaveLookup::Cancel()
{
    for (const auto& run : m_runs)
        run->cancelled = true;
    m_runs.clear();
    m_dropped = m_generation;
}

quint64 FaveLookup::Start(const QVector<FaveLook>& looks)
{
    auto run = std::make_shared<Run>();
    run->generation = ++m_generation;
    std::erase_if(m_runs, [](const auto& r) { return r.use_count() == 1; });
    m_runs.push_back(run);
    const auto post = [this](quint64 generation, QVector<FaveFound> batch, bool last) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, batch = std::move(batch), last] {
                if (generation > m_dropped)
                    Q_EMIT found(generation, batch, last);
            },
            Qt::QueuedConnection);
    };
    m_pool.start([run, looks, post] {
        HitRows maker;
        QElapsedTimer clock;
        clock.start();
        qsizetype at = 0;
        do {
            // A batch: the looks until the size or the time runs out.
            QVector<FaveFound> batch;
            QList<SearchHit> hits;
            QVector<int> hitOf; // batch index of each hit
            const qsizetype most = at == 0 ? kFirstBatch : kBatch;
            const qint64 began = clock.elapsed();
            while (at < looks.size() && batch.size() < most && !run->cancelled) {
                const FaveLook& look = looks[at++];
                FaveFound f;
                f.id = look.id;
                f.row = look.row;
                const QString path = Platform::ResolveFileRef(look.reference);
                f.missing = path.isEmpty() || !QFileInfo::exists(path);
                if (!f.missing) {
                    f.path = path;
                    hits.append({path, look.kind, look.label});
                    hitOf.append(int(batch.size()));
                }
                batch.append(std::move(f));
                if (clock.elapsed() - began >= kBatchMs)
                    break;
            }
            if (run->cancelled)
                return;
            if (!hits.isEmpty()) {
                QVector<ThumbRow> rows;
                QStringList mimes;
                maker.Make(hits, rows, mimes);
                for (qsizetype h = 0; h < rows.size(); ++h) {
                    FaveFound& f = batch[hitOf[h]];
                    f.jpeg = rows[h].jpeg;
                    f.pending = rows[h].state == ThumbRow::Pending;
                    f.mime = mimes.value(h);
                }
            }
            post(run->generation, std::move(batch), at >= looks.size());
        } while (at < looks.size());
    });
    return run->generation;
}
