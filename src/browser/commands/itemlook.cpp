#include "browser/commands/itemlook.h"

#include "platform/mediumqueue.h"

#include <QFile>
#include <QHash>

#include <chrono>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <memory>

namespace {

// A look on a disk that answers takes microseconds, one on a busy network
// share a few milliseconds; the window's frame is the bound.
constexpr std::chrono::milliseconds kPatience{30};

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

ItemLook::Answer ItemLook::LookNow(const QString& path)
{
    Answer answer;
    if (path.isEmpty())
        return answer;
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
    const auto future = OnMedium(path, [path] { return LookNow(path); });
    if (future.wait_for(kPatience) != std::future_status::ready)
        return std::nullopt;
    return future.get();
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
    Q_EMIT waitingFor(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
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
        Q_EMIT waitingFor(QString());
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
