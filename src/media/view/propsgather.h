#pragma once
// Gathers the rows of the file-properties list off the window's thread. The
// rows stat the file and read its tag; on a disk or share that stopped
// answering that would hold the window. Rows that come at once are written
// at once, late ones when they come, unless a newer request (or a writer
// that filled the list itself) replaced them; rows that never come hold
// only their own thread. Rows of a file are gathered on the queue of its
// medium: a share that stops answering holds two threads of its own, and a
// gathering that is no longer wanted when its turn comes is skipped.
#include "media/view/fileprops.h"
#include "platform/mediumqueue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class PropsGather : public QObject {
    Q_OBJECT
public:
    using Gathering = std::function<std::optional<PropRows>()>;
    using Then = std::function<void(const std::optional<PropRows>&)>;

    explicit PropsGather(QObject* parent = nullptr);
    ~PropsGather() override;

    // The gatherer of `list`'s rows, made on first use as its child: one
    // request at a time per list, whoever asks.
    static PropsGather& Of(QObject* list);

    // Runs `gathering` on a thread of its own and calls `then` with its rows
    // on this object's thread: before Gather returns when they come within a
    // few milliseconds, else when they come, unless Gather or Forget came
    // again in between.
    void Gather(Gathering gathering, Then then);
    // The same for rows of `file`, gathered on the queue of its medium.
    void Gather(const QString& file, Gathering gathering, Then then);
    // Drops the request waiting for its rows.
    void Forget();

private:
    struct Shared;
    using Start = std::function<void(std::function<void()>)>;
    void GatherBy(const Start& start, Gathering gathering, Then then);
    void Gathered(quint64 generation, const std::optional<PropRows>& rows);

    std::shared_ptr<Shared> m_shared;
    Platform::MediumQueue m_queue;
    quint64 m_generation = 0;
    Then m_pending;
};
