#pragma once
// Work on users' files, queued by the medium each file is on (the disk,
// share or stick: one mounted file system). Each medium has threads of its
// own, at most a set number, so a medium that stops answering holds only its
// own queue and those few threads; every other medium's work goes on at full
// speed. Who uses it: the picture loader, the thumbnail maker, frame grabs,
// properties, looks at items and listings.
//
//     Platform::MediumQueue queue(4);
//     queue.Run(path, [path] { ... read the file ... });
//
// The medium of a path is the mount that shows what the path leads to, its
// links followed. A link is read in the queue of the medium that holds it
// (FindMedium), never on the caller's thread, so no one waits on a medium
// just to learn which it is; what the links of a folder lead to is then
// remembered, and the medium of each of its files is a lookup in the mount
// table by text (Platform::MountTree) that asks nothing of the file system.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// The medium `path` lies on: the file system id ("major:minor") of the mount
// that shows it, so bind mounts of one share are one medium; "" for a
// relative path. The table is read again only when the kernel says it
// changed, so a share mounted a moment ago is its own medium at once.
// Through the links of its folder once they were followed (FindMedium on
// the folder, a listing of it, or a job Run on a file in it); until then by
// the path's text, and the folder's links are followed for the next asks.
QString MediumOf(const QString& path);
// The same, only when the links of the path's folder were followed already.
std::optional<QString> KnownMediumOf(const QString& path);

struct FoundMedium {
    QString medium;
    QString real;  // the path with every link on its way followed
};
// Follows the links of `path` (every component, the last one included), each
// read in the queue of the medium it lies on, and gives what it leads to on
// the thread of the last look (at once for a relative path). A component that
// is not there ends the following: the rest goes by its text.
void FindMedium(const QString& path, std::function<void(const FoundMedium&)> found);
// The medium of the mount with the kernel's id `mountId` ("" when the table
// has none such).
QString MediumOfMount(int mountId);

class MediumQueue {
public:
    // `threadsPerMedium` jobs of one medium run at once, at most.
    explicit MediumQueue(int threadsPerMedium);
    // Jobs not started are dropped; running ones go on apart and are never
    // waited for (one may be held by a medium that stopped answering).
    ~MediumQueue();
    MediumQueue(const MediumQueue&) = delete;
    MediumQueue& operator=(const MediumQueue&) = delete;

    // Queues `work` behind the earlier jobs of the medium of `path`, the
    // links of its folder followed: the first job of a folder whose links
    // were not followed yet waits for that, in the queues of the media the
    // links lie on. A file that is itself a link is taken as it is named
    // (whoever lists it follows it; see MediumOf).
    void Run(const QString& path, std::function<void()> work);
    // The same with the medium already known (see MediumOf).
    void RunOnMedium(const QString& medium, std::function<void()> work);
    // Drops every job not yet started.
    void Clear();
    // Jobs of `medium` waiting or running.
    int Pending(const QString& medium) const;
    // Waits until no job waits or runs, at most `ms`; whether it came to
    // that. For tests and for owners that must outlive their jobs.
    bool WaitForIdle(int ms) const;

private:
    struct State;
    static void Serve(std::shared_ptr<State> state, QString medium);
    static void RunOn(const std::shared_ptr<State>& state, const QString& medium, std::function<void()> work);
    std::shared_ptr<State> m_state;
};

} // namespace Platform
