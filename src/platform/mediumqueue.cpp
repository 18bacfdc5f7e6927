#include "platform/mediumqueue.h"

#include "platform/mounts.h"

#include <QFile>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace Platform {
namespace {

// The mount table, read again when the kernel marks it changed: an open
// mountinfo polls with POLLPRI after every mount and unmount of the process's
// namespace, and each poll takes the mark.
class MountTable {
public:
    QList<Mount> Current()
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) {
            m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            m_mounts = Mounts();
        } else if (Changed()) {
            m_mounts = Mounts();
        }
        return m_mounts;
    }

private:
    bool Changed() const
    {
        pollfd poller{m_fd, POLLPRI, 0};
        return ::poll(&poller, 1, 0) > 0 && (poller.revents & (POLLPRI | POLLERR));
    }

    std::mutex m_mutex;
    int m_fd = -1;
    QList<Mount> m_mounts;
};

MountTable& Table()
{
    static MountTable table;
    return table;
}

} // namespace

QString MediumOf(const QString& path)
{
    const std::optional<Mount> mount = MountOf(path, Table().Current());
    if (!mount)
        return path.startsWith(u'/') ? QStringLiteral("/") : QString();
    return mount->majorMinor.isEmpty() ? mount->mountPoint : QString::fromLatin1(mount->majorMinor);
}

struct MediumQueue::State {
    struct Medium {
        std::deque<std::function<void()>> waiting;
        int running = 0;
    };
    const int threadsPerMedium;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    QHash<QString, Medium> media;
    bool closed = false;

    explicit State(int threads) : threadsPerMedium(qMax(1, threads)) {}

    bool Idle() const
    {
        for (const Medium& medium : media)
            if (medium.running > 0 || !medium.waiting.empty())
                return false;
        return true;
    }
};

// One thread of a medium: takes the medium's jobs until none waits.
void MediumQueue::Serve(std::shared_ptr<State> state, QString medium)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        auto it = state->media.find(medium);
        if (state->closed || it == state->media.end() || it->waiting.empty())
            break;
        std::function<void()> work = std::move(it->waiting.front());
        it->waiting.pop_front();
        lock.unlock();
        work();
        // The job's captures go before the count does, so an owner that
        // waited for idle finds nothing of it left.
        work = nullptr;
        lock.lock();
    }
    auto it = state->media.find(medium);
    if (it != state->media.end() && --it->running == 0 && it->waiting.empty())
        state->media.erase(it);
    if (state->Idle())
        state->idle.notify_all();
}

MediumQueue::MediumQueue(int threadsPerMedium)
    : m_state(std::make_shared<State>(threadsPerMedium))
{
}

MediumQueue::~MediumQueue()
{
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    for (State::Medium& medium : m_state->media)
        medium.waiting.clear();
}

void MediumQueue::Run(const QString& path, std::function<void()> work)
{
    RunOnMedium(MediumOf(path), std::move(work));
}

void MediumQueue::RunOnMedium(const QString& medium, std::function<void()> work)
{
    std::lock_guard lock(m_state->mutex);
    State::Medium& queue = m_state->media[medium];
    queue.waiting.push_back(std::move(work));
    if (queue.running >= m_state->threadsPerMedium)
        return;
    ++queue.running;
    std::thread(Serve, m_state, medium).detach();
}

void MediumQueue::Clear()
{
    std::lock_guard lock(m_state->mutex);
    for (auto it = m_state->media.begin(); it != m_state->media.end();) {
        it->waiting.clear();
        it = it->running == 0 ? m_state->media.erase(it) : std::next(it);
    }
    if (m_state->Idle())
        m_state->idle.notify_all();
}

int MediumQueue::Pending(const QString& medium) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->media.constFind(medium);
    return it == m_state->media.cend() ? 0 : it->running + int(it->waiting.size());
}

bool MediumQueue::WaitForIdle(int ms) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_state->Idle(); });
}

} // namespace Platform
