/*
 * Runs queued jobs on detached threads, a few per medium, all sharing one State through a shared
 * pointer so that those threads and any pending link following outlive the MediumQueue that
 * started them. Run either queues a job at once under a known medium, or counts it as finding,
 * follows its folder's links through FindMedium and queues it under the medium of the followed
 * folder joined with the file's name. RunOn starts a Serve thread only while the medium has fewer
 * running than threadsPerMedium. Each Serve drains its medium's deque, then drops an emptied
 * medium and wakes WaitForIdle.
 */
#include "platform/mediumqueue.h"

#include <QDir>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Platform {

struct MediumQueue::State {
    // running is raised by RunOn before it starts a thread and lowered by that thread as it ends,
    // so it counts threads, not jobs.
    struct Medium {
        std::deque<std::function<void()>> waiting;
        int running = 0;
    };
    const int threadsPerMedium;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    QHash<QString, Medium> media;
    // Jobs whose path is being followed to its medium, and how many times
    // the queue was cleared (a job cleared meanwhile is dropped).
    int finding = 0;
    quint64 cleared = 0;
    // Set only by the destructor: RunOn then drops new jobs and each Serve leaves after its
    // current job.
    bool closed = false;

    explicit State(int threads) : threadsPerMedium(qMax(1, threads)) {}

    bool Idle() const
    {
        // A job whose medium is still being found counts as outstanding, so WaitForIdle cannot
        // report idle before that job is queued or dropped.
        if (finding > 0)
            return false;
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
        // The lock is let go while the job runs, so a job that hangs on its medium holds no other
        // medium, RunOn or Pending.
        lock.unlock();
        work();
        // The job's captures go before the count does, so an owner that
        // waited for idle finds nothing of it left.
        work = nullptr;
        lock.lock();
    }
    auto it = state->media.find(medium);
    // The lock is still held from the loop's last check, so no job can arrive between finding the
    // deque empty and giving up this thread's count.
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
    if (const std::optional<QString> medium = KnownMediumOf(path)) {
        RunOn(m_state, *medium, std::move(work));
        return;
    }
    // cleared records the generation this job belongs to; a Clear or the destructor before the
    // callback makes it drop the job.
    quint64 cleared = 0;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->finding;
        cleared = m_state->cleared;
    }
    // The folder's links; the file itself is taken as it is named (a link
    // to a file is followed by whoever lists it).
    const QString clean = QDir::cleanPath(path);
    // For /a/b/c.jpg the last slash is at 4, giving name "c.jpg" and folder "/a/b"; for /c.jpg it
    // is at 0, and qMax makes the folder "/".
    const QString name = clean.mid(clean.lastIndexOf(u'/') + 1);
    const QString folder = clean.left(qMax<qsizetype>(1, clean.lastIndexOf(u'/')));
    FindMedium(folder, [state = m_state, cleared, name, work = std::move(work)](const FoundMedium& found) mutable {
        {
            std::lock_guard lock(state->mutex);
            --state->finding;
            if (state->closed || state->cleared != cleared) {
                // A dropped job may have been the last outstanding one, so waiters are woken here
                // as Serve would.
                if (state->Idle())
                    state->idle.notify_all();
                return;
            }
        }
        // found.real is the folder with its links followed, and the name is joined unfollowed:
        // real "/mnt/x" and "c.jpg" ask MediumOf("/mnt/x/c.jpg").
        RunOn(state, MediumOf(found.real == u"/" ? found.real + name : found.real + u'/' + name), std::move(work));
    });
}

void MediumQueue::RunOnMedium(const QString& medium, std::function<void()> work)
{
    RunOn(m_state, medium, std::move(work));
}

void MediumQueue::RunOn(const std::shared_ptr<State>& state, const QString& medium, std::function<void()> work)
{
    std::lock_guard lock(state->mutex);
    if (state->closed)
        return;
    State::Medium& queue = state->media[medium];
    queue.waiting.push_back(std::move(work));
    // At the limit the job only waits, and a running Serve of this medium takes it on its next
    // loop; with threadsPerMedium 2, a third job starts no thread.
    if (queue.running >= state->threadsPerMedium)
        return;
    ++queue.running;
    // The thread keeps its own State reference and is never joined, so nothing waits for a medium
    // that stopped answering.
    std::thread(Serve, state, medium).detach();
}

void MediumQueue::Clear()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->cleared;
    for (auto it = m_state->media.begin(); it != m_state->media.end();) {
        it->waiting.clear();
        // Media with a running thread are kept so that thread's Serve still finds its count to
        // lower.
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
