#pragma once
// The way back from work done on another thread to the object that asked for
// it: a worker posts its answer into the owner's thread while the owner
// lives; once the owner has cut the link (first thing in its destructor),
// answers are dropped. Copies share one link, so a worker that outlives its
// owner (held by a disk or share that stopped answering) still finds it cut.
#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>

class OwnerLink {
public:
    explicit OwnerLink(QObject* owner) : m_state(std::make_shared<State>()) { m_state->owner = owner; }

    // No answer reaches the owner from now on.
    void Cut() const
    {
        std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
    }

    // Runs `answer` on the owner's thread, unless the link is cut by then.
    template <typename Answer> void Post(Answer answer) const
    {
        // Under the lock: the owner cannot go while the answer is queued,
        // and one that goes later takes its queued answers with it.
        std::lock_guard lock(m_state->mutex);
        if (QObject* owner = m_state->owner)
            QMetaObject::invokeMethod(owner, std::move(answer), Qt::QueuedConnection);
    }

private:
    struct State {
        std::mutex mutex;
        QObject* owner = nullptr;
    };
    std::shared_ptr<State> m_state;
};
