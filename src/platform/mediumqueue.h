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
// The medium of a path is judged from the mount table by the path's text
// alone (Platform::MountOf): finding it asks nothing of the file system, so
// it never waits on the medium it names.
#include <QString>

#include <functional>
#include <memory>

namespace Platform {

// The medium `path` lies on: the file system id ("major:minor") of the mount
// that shows it, so bind mounts of one share are one medium; "" for a
// relative path. The table is read again only when the kernel says it
// changed, so a share mounted a moment ago is its own medium at once.
QString MediumOf(const QString& path);

class MediumQueue {
public:
    // `threadsPerMedium` jobs of one medium run at once, at most.
    explicit MediumQueue(int threadsPerMedium);
    // Jobs not started are dropped; running ones go on apart and are never
    // waited for (one may be held by a medium that stopped answering).
    ~MediumQueue();
    MediumQueue(const MediumQueue&) = delete;
    MediumQueue& operator=(const MediumQueue&) = delete;

    // Queues `work` behind the earlier jobs of the medium of `path`.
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
    std::shared_ptr<State> m_state;
};

} // namespace Platform
