#include "media/view/propsgather.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Rows of a file on a disk that answers take well under a millisecond;
// waiting a frame for them keeps the list from flickering empty.
constexpr std::chrono::milliseconds kPatience{30};

} // namespace

struct PropsGather::Shared {
    std::mutex mutex;
    PropsGather* owner = nullptr; // cleared, under the mutex, when the owner goes
    std::atomic<quint64> latest{0};
};

PropsGather::PropsGather(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()), m_queue(2)
{
    m_shared->owner = this;
}

PropsGather::~PropsGather()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

PropsGather& PropsGather::Of(QObject* list)
{
    if (auto* g = list->findChild<PropsGather*>(QString(), Qt::FindDirectChildrenOnly))
        return *g;
    return *new PropsGather(list);
}

void PropsGather::Gather(Gathering gathering, Then then)
{
    // A thread of its own: a stat that never returns holds no pool.
    GatherBy([](std::function<void()> work) { std::thread(std::move(work)).detach(); }, std::move(gathering),
             std::move(then));
}

void PropsGather::Gather(const QString& file, Gathering gathering, Then then)
{
    GatherBy([this, file](std::function<void()> work) { m_queue.Run(file, std::move(work)); },
             std::move(gathering), std::move(then));
}

void PropsGather::GatherBy(const Start& start, Gathering gathering, Then then)
{
    const quint64 generation = ++m_generation;
    m_shared->latest.store(generation);
    m_pending = std::move(then);
    auto promise = std::make_shared<std::promise<std::optional<PropRows>>>();
    std::future<std::optional<PropRows>> future = promise->get_future();
    start([shared = m_shared, gathering = std::move(gathering), generation, promise] {
        // Replaced while it waited for its turn: not asked at all.
        if (shared->latest.load() != generation) {
            promise->set_value(std::nullopt);
            return;
        }
        const std::optional<PropRows> rows = gathering();
        std::lock_guard lock(shared->mutex);
        if (PropsGather* owner = shared->owner)
            QMetaObject::invokeMethod(owner, [owner, generation, rows] { owner->Gathered(generation, rows); },
                                      Qt::QueuedConnection);
        promise->set_value(rows);
    });
    if (future.wait_for(kPatience) == std::future_status::ready)
        Gathered(generation, future.get());
}

void PropsGather::Forget()
{
    m_shared->latest.store(++m_generation);
    m_pending = nullptr;
}

void PropsGather::Gathered(quint64 generation, const std::optional<PropRows>& rows)
{
    if (generation != m_generation || !m_pending)
        return;
    // Taken first: what it does may ask again.
    const Then then = std::move(m_pending);
    m_pending = nullptr;
    then(rows);
}
