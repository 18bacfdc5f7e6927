#include "browser/commands/itemlook.h"

#include "platform/mediumqueue.h"
#include "platform/mediumsilence.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// A look on a disk that answers takes microseconds, one on a busy network
// share a few milliseconds; the window's frame is the bound of the medium's
// time.
constexpr std::chrono::milliseconds kPatience{30};
// How often a waiting look's time is counted.
constexpr std::chrono::milliseconds kTick{1};
// What no scheduler or memory shortage makes a thread that may run wait
// for: past it the whole machine, the window included, stands still, and
// the look is let go.
constexpr std::chrono::seconds kMostWait{5};

// The looks' queues: a disk or share that stops answering holds this many
// threads at most, however many of its items are asked about.
constexpr int kThreadsPerMedium = 2;

Platform::MediumQueue& LookQueue()
{
    // Never destroyed: its threads may be held by a share at the end.
    static auto* queue = new Platform::MediumQueue(kThreadsPerMedium);
    return *queue;
}

// `work` in the looks' queue of the medium `path` is on.
template <typename Work>
std::shared_future<std::invoke_result_t<Work>> OnMedium(const QString& path, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<std::promise<Result>>();
    std::shared_future<Result> future = promise->get_future().share();
    LookQueue().Run(path, [promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    return future;
}

// The time a look has waited for its medium since its thread took it, less
// the time that thread ran or waited for a processor. A busy machine delays
// a look without its medium having failed to answer.
class LookClock {
public:
    // On the look's thread, as it starts.
    void Begin()
    {
        std::lock_guard lock(m_mutex);
        m_thread = pid_t(::syscall(SYS_gettid));
        m_began = Clock::now();
        m_processorAtBegin = ProcessorTime(m_thread);
    }

    bool Began()
    {
        std::lock_guard lock(m_mutex);
        return m_thread != 0;
    }

    // Counted while the look's thread sleeps: then every wait it had for a
    // processor is in the kernel's statistics (a wait is added when the
    // thread gets the processor), and the rest of its time since it began
    // went to its medium. While it runs or waits in line for a processor,
    // its medium is not what it waits for, and the count stands.
    Clock::duration MediumTime()
    {
        std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        if (m_thread == 0)
            return Clock::duration::zero();
        if (!Runs(m_thread)) {
            m_medium = now - m_began;
            if (m_processorAtBegin) {
                if (const std::optional<Clock::duration> processor = ProcessorTime(m_thread))
                    m_medium -= *processor - *m_processorAtBegin;
            }
        }
        return m_medium;
    }

    Clock::duration Waited() const { return Clock::now() - m_queued; }

private:
    // A thread's time on a processor and waiting in line for one, from the
    // kernel's scheduler statistics; nothing where the kernel keeps none.
    static std::optional<Clock::duration> ProcessorTime(pid_t thread)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/proc/self/task/%d/schedstat", int(thread));
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        char text[128];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            return std::nullopt;
        text[got] = '\0';
        unsigned long long ran = 0, waited = 0;
        if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2)
            return std::nullopt;
        return std::chrono::nanoseconds(ran + waited);
    }

    // The thread runs or waits for a processor ("R" in its state); a thread
    // that cannot be read is taken to sleep.
    static bool Runs(pid_t thread)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/proc/self/task/%d/stat", int(thread));
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char text[512];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            return false;
        text[got] = '\0';
        // The name in brackets may hold anything; the state follows the last one.
        const char* after = std::strrchr(text, ')');
        return after && after[1] == ' ' && after[2] == 'R';
    }

    std::mutex m_mutex;
    const Clock::time_point m_queued = Clock::now();
    pid_t m_thread = 0;
    Clock::time_point m_began;
    std::optional<Clock::duration> m_processorAtBegin;
    Clock::duration m_medium = Clock::duration::zero();
};

std::mutex g_hookLock;
std::function<void(const QString&)> g_hook;

} // namespace

struct ItemLook::Shared {
    std::mutex mutex;
    ItemLook* owner = nullptr; // cleared, under the mutex, when the owner goes
    QHash<QString, std::shared_future<Answer>> looking;
};

namespace {

// `keep` lives as long as the look; `done` is called on its thread.
std::shared_future<ItemLook::Answer> StartLook(const std::shared_ptr<void>& keep,
                                               const std::function<void(const ItemLook::Answer&)>& done,
                                               const QString& path)
{
    // In its medium's queue: a look that never returns holds only that
    // medium's few threads.
    return OnMedium(path, [keep, done, path] {
        const ItemLook::Answer answer = ItemLook::LookNow(path);
        done(answer);
        return answer;
    });
}

} // namespace

ItemLook::ItemLook(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

ItemLook::~ItemLook()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void ItemLook::SetLookHookForTest(std::function<void(const QString& path)> hook)
{
    std::lock_guard lock(g_hookLock);
    g_hook = std::move(hook);
}

ItemLook::Answer ItemLook::LookNow(const QString& path)
{
    Answer answer;
    if (path.isEmpty())
        return answer;
    std::function<void(const QString&)> hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_hook;
    }
    if (hook)
        hook(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    answer.there = ::lstat(native.constData(), &st) == 0;
    if (answer.there && S_ISLNK(st.st_mode))
        answer.reached = ::stat(native.constData(), &st) == 0;
    else
        answer.reached = answer.there;
    answer.folder = answer.reached && S_ISDIR(st.st_mode);
    return answer;
}

std::optional<ItemLook::Answer> ItemLook::Within(const QString& path)
{
    if (path.isEmpty())
        return Answer();
    const QString medium = Platform::MediumOf(path);
    const bool behindOthers = LookQueue().Pending(medium) >= kThreadsPerMedium;
    auto clock = std::make_shared<LookClock>();
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    LookQueue().RunOnMedium(medium, [clock, promise, path] {
        clock->Begin();
        promise->set_value(LookNow(path));
    });
    // Behind the medium's own looks, the wait for them is the medium's only
    // while the kernel says a call on it goes unanswered: on a busy machine
    // the looks ahead may be waiting for a processor instead.
    Clock::duration queued = Clock::duration::zero();
    for (;;) {
        if (future.wait_for(kTick) == std::future_status::ready)
            return future.get();
        if (behindOthers && !clock->Began()) {
            const qint64 silentMs = Platform::MediumSilentMs(medium);
            queued = silentMs < 0 ? clock->Waited()
                                  : std::max(queued, Clock::duration(std::chrono::milliseconds(silentMs)));
        }
        if (clock->Waited() >= kMostWait)
            return std::nullopt;
        // The look's thread also sleeps for what is not its medium: a page
        // brought in, memory made free on a busy machine. Its medium is
        // given up on only while the kernel says a call on it goes
        // unanswered.
        if (queued + clock->MediumTime() >= kPatience) {
            const qint64 silentMs = Platform::MediumSilentMs(medium);
            if (silentMs < 0 || std::chrono::milliseconds(silentMs) >= kPatience)
                return std::nullopt;
        }
    }
}

void ItemLook::Ask(const QString& path, std::function<void(const Answer&)> then)
{
    m_pendingPath = path;
    m_pending = std::move(then);
    if (path.isEmpty()) {
        Answered(path, Answer());
        return;
    }
    std::shared_future<Answer> future;
    {
        std::lock_guard lock(m_shared->mutex);
        future = m_shared->looking.value(path);
        if (!future.valid()) {
            const std::shared_ptr<Shared> shared = m_shared;
            future = StartLook(shared, [shared, path](const Answer& answer) {
                std::lock_guard lock(shared->mutex);
                shared->looking.remove(path);
                if (ItemLook* owner = shared->owner)
                    QMetaObject::invokeMethod(owner, [owner, path, answer] { owner->Answered(path, answer); },
                                              Qt::QueuedConnection);
            }, path);
            m_shared->looking.insert(path, future);
        }
    }
    if (future.wait_for(kPatience) == std::future_status::ready) {
        Answered(path, future.get());
        return;
    }
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    m_waiting = true;
    Q_EMIT waitingFor(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1), path);
}

void ItemLook::Forget()
{
    m_pendingPath.clear();
    m_pending = nullptr;
    Settle();
}

void ItemLook::Settle()
{
    if (std::exchange(m_waiting, false))
        Q_EMIT waitingFor(QString(), QString());
}

void ItemLook::Answered(const QString& path, const Answer& answer)
{
    if (!m_pending || m_pendingPath != path)
        return;
    // Taken first: what it does may ask again.
    const std::function<void(const Answer&)> then = std::move(m_pending);
    Forget();
    then(answer);
}
