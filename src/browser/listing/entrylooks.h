#pragma once
// The looks at a folder's entries for the listing (what each item is, its
// kind and its time), run in the listing queues of the media the items lie
// on: an entry is on its folder's medium (the one its links lead to, handed
// by the listing), unless it is a mount point, which shows a disk or share
// of its own; a link's target is looked at on the target's medium. A medium
// that is slow or asleep holds only its own items; the listing takes each
// answer when it comes, however late, until it drops the looks.
#include <QDateTime>
#include <QFileInfoList>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

struct ListedEntry {
    int index = 0;
    qint64 mtime = 0;
    QString path;
    QString name;
    QString kind;
    QString label;
};

// What the listing learns of one entry.
struct EntryLook {
    int index = 0;  // 1-based, as the folder counts its items
    std::optional<ListedEntry> entry;  // none: not listed (hidden, gone, another kind)
    bool detectFailed = false;
};

class EntryLooks {
public:
    // Starts looking at every entry (1-based index = position + 1) of the
    // folder that `real` is with its links followed (Platform::FindMedium).
    EntryLooks(const QFileInfoList& entries, const QString& real);
    // Looks not done yet go on apart and their answers are dropped.
    ~EntryLooks();
    EntryLooks(const EntryLooks&) = delete;
    EntryLooks& operator=(const EntryLooks&) = delete;

    // The look at `index` once it answered, waiting at most `wait`.
    std::optional<EntryLook> Take(int index, std::chrono::milliseconds wait);
    // Whether the look at `index` answered (and was not taken yet).
    bool Answered(int index) const;
    // The medium the look at `index` waits on.
    QString MediumOf(int index) const;

    // Where a folder's own facts are read: in the listing queue of the
    // medium its links lead to, found first. `work` gets what was found.
    template <typename T>
    static std::shared_future<T> Run(const QString& path, std::function<T(const QString& real, const QString& medium)> work);
    static void RunOnMediumOf(const QString& path, std::function<void(const QString& real, const QString& medium)> work);

    // Shared with the looks' jobs, which may outlive this object.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

template <typename T>
std::shared_future<T> EntryLooks::Run(const QString& path, std::function<T(const QString& real, const QString& medium)> work)
{
    auto promise = std::make_shared<std::promise<T>>();
    std::shared_future<T> future = promise->get_future().share();
    RunOnMediumOf(path, [promise, work = std::move(work)](const QString& real, const QString& medium) {
        promise->set_value(work(real, medium));
    });
    return future;
}
