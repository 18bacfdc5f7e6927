#include "media/view/propsgather.h"

#include "platform/apart.h"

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
};

PropsGather::PropsGather(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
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
    const quint64 generation = ++m_generation;
    m_pending = std::move(then);
    // A thread of its own: a stat that never returns holds no pool.
    const auto future = Platform::RunApart([shared = m_shared, gathering = std::move(gathering), generation] {
        const std::optional<PropRows> rows = gathering();
        std::lock_guard lock(shared->mutex);
        if (PropsGather* owner = shared->owner)
            QMetaObject::invokeMethod(owner, [owner, generation, rows] { owner->Gathered(generation, rows); },
                                      Qt::QueuedConnection);
        return rows;
    });
    if (future.wait_for(kPatience) == std::future_status::ready)
        Gathered(generation, future.get());
}

void PropsGather::Forget()
{
    ++m_generation;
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
