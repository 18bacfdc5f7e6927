#include "platform/mediumqueue.h"

#include "platform/mounts.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <climits>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// Links followed on the way to one path, as the kernel allows.
constexpr int kMaxLinks = 40;
// Folders whose links are remembered; past this the memory starts again.
constexpr int kMaxKnown = 8192;
// Threads of one medium that read links; a medium that stops answering
// holds these and no more.
constexpr int kFollowThreads = 2;

QString MediumName(const Mount* mount)
{
    if (!mount)
        return QStringLiteral("/");
    return mount->majorMinor.isEmpty() ? mount->mountPoint : QString::fromLatin1(mount->majorMinor);
}

QString Join(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    return folder == u"/" ? folder + name : folder + u'/' + name;
}

QString FolderOf(const QString& clean)
{
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

// The mount table, read again when the kernel marks it changed: an open
// mountinfo polls with POLLPRI after every mount and unmount of the process's
// namespace, and each poll takes the mark. A child process opens its own.
// What links lead to is kept across changes of the table (mounts come and go
// all the time beside a desktop's shares); the medium of what they lead to
// is looked up in the table of the moment, and a listing follows its
// folder's links afresh.
class MountTable {
public:
    std::shared_ptr<const MountTree> Current()
    {
        std::lock_guard lock(m_mutex);
        const pid_t pid = ::getpid();
        if (m_fd < 0 || m_pid != pid) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            m_pid = pid;
            Read();
        } else if (Changed()) {
            Read();
        }
        return m_tree;
    }

    std::optional<QString> Known(const QString& folder) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_known.constFind(folder);
        return it == m_known.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    void Remember(const QString& folder, const QString& real)
    {
        std::lock_guard lock(m_mutex);
        if (m_known.size() >= kMaxKnown)
            m_known.clear();
        m_known.insert(folder, real);
    }

    // Whether a following of `folder` for MediumOf may start: not while
    // one is under way.
    bool StartFollowing(const QString& folder)
    {
        std::lock_guard lock(m_mutex);
        if (m_following.contains(folder) || m_following.size() >= kMaxKnown)
            return false;
        m_following.insert(folder);
        return true;
    }

    void EndFollowing(const QString& folder)
    {
        std::lock_guard lock(m_mutex);
        m_following.remove(folder);
    }

private:
    bool Changed() const
    {
        pollfd poller{m_fd, POLLPRI, 0};
        return ::poll(&poller, 1, 0) > 0 && (poller.revents & (POLLPRI | POLLERR));
    }

    void Read()
    {
        m_tree = std::make_shared<const MountTree>(Mounts());
    }

    mutable std::mutex m_mutex;
    int m_fd = -1;
    pid_t m_pid = 0;
    std::shared_ptr<const MountTree> m_tree = std::make_shared<const MountTree>(QList<Mount>());
    // Folder as written → the folder it shows, its links followed.
    QHash<QString, QString> m_known;
    QSet<QString> m_following;
};

MountTable& Table()
{
    static auto* table = new MountTable;
    return *table;
}

MediumQueue& FollowQueue()
{
    // Never destroyed: its threads may be held by a share at the end.
    static auto* queue = new MediumQueue(kFollowThreads);
    return *queue;
}

// One path followed to what it shows, a component at a time. Each component
// is looked at in the queue of the medium that holds it, so a link is read
// where it lies, and a share that stops answering holds only the following
// of paths that go through it.
struct Walk {
    QString asked;
    QStringList rest;
    int original = 0;  // the last `original` of `rest` are the asked path's own
    QString done;      // followed so far: no link in it; "" for the root
    bool isDir = true;
    int links = 0;
    std::function<void(const FoundMedium&)> found;
};

QString Done(const Walk& walk) { return walk.done.isEmpty() ? QStringLiteral("/") : walk.done; }

void Step(const std::shared_ptr<Walk>& walk, const QString& here)
{
    const std::shared_ptr<const MountTree> tree = Table().Current();
    while (!walk->rest.isEmpty()) {
        // The asked path's folder, reached: remembered for its other files.
        if (walk->original == 1 && walk->rest.size() == 1)
            Table().Remember(FolderOf(walk->asked), Done(*walk));
        const QString name = walk->rest.first();
        const bool own = walk->rest.size() == walk->original;
        if (name == u"." || name == u"..") {
            walk->rest.removeFirst();
            walk->original -= own ? 1 : 0;
            if (name == u"..")  // `done` holds no link: its parent is its text's
                walk->done = walk->done.left(qMax<qsizetype>(0, walk->done.lastIndexOf(u'/')));
            continue;
        }
        const QString next = walk->done + u'/' + name;
        const Mount* mount = tree->Of(next);
        // A mount point shows the folder mounted there, never a link.
        if (!mount || mount->mountPoint != next) {
            const QString medium = MediumName(mount);
            if (medium != here) {
                FollowQueue().RunOnMedium(medium, [walk, medium] { Step(walk, medium); });
                return;
            }
        }
        walk->rest.removeFirst();
        walk->original -= own ? 1 : 0;
        struct stat st {};
        if (!mount || mount->mountPoint != next) {
            const QByteArray local = QFile::encodeName(next);
            if (::lstat(local.constData(), &st) != 0) {
                // Not there (or not to be looked at): the rest goes by its text.
                walk->done = next;
                for (const QString& more : std::as_const(walk->rest))
                    walk->done += u'/' + more;
                walk->rest.clear();
                walk->isDir = false;
                break;
            }
            if (S_ISLNK(st.st_mode) && ++walk->links <= kMaxLinks) {
                QByteArray target(PATH_MAX, Qt::Uninitialized);
                const ssize_t n = ::readlink(local.constData(), target.data(), target.size());
                if (n > 0) {
                    target.truncate(n);
                    const QString to = QFile::decodeName(target);
                    if (to.startsWith(u'/'))
                        walk->done.clear();
                    walk->rest = to.split(u'/', Qt::SkipEmptyParts) + walk->rest;
                    continue;
                }
            }
            walk->isDir = S_ISDIR(st.st_mode);
        } else {
            walk->isDir = true;
        }
        walk->done = next;
    }
    const QString real = Done(*walk);
    if (walk->isDir) {
        Table().Remember(walk->asked, real);
        Table().Remember(real, real);
    }
    if (walk->found)
        walk->found({MediumName(tree->Of(real)), real});
}

} // namespace

QString MediumOf(const QString& path)
{
    if (const std::optional<QString> known = KnownMediumOf(path))
        return *known;
    // Not known yet: the folder's links are followed now, for the next asks.
    const QString clean = QDir::cleanPath(path);
    const QString folder = FolderOf(clean);
    if (Table().StartFollowing(folder))
        FindMedium(folder, [folder](const FoundMedium&) { Table().EndFollowing(folder); });
    return MediumName(Table().Current()->Of(clean));
}

std::optional<QString> KnownMediumOf(const QString& path)
{
    if (!path.startsWith(u'/'))
        return QString();
    const QString clean = QDir::cleanPath(path);
    const std::shared_ptr<const MountTree> tree = Table().Current();
    if (const std::optional<QString> real = Table().Known(clean))
        return MediumName(tree->Of(*real));
    if (const std::optional<QString> real = Table().Known(FolderOf(clean)))
        return MediumName(tree->Of(Join(*real, clean.mid(clean.lastIndexOf(u'/') + 1))));
    return std::nullopt;
}

void FindMedium(const QString& path, std::function<void(const FoundMedium&)> found)
{
    if (!path.startsWith(u'/')) {
        if (found)
            found({QString(), path});
        return;
    }
    auto walk = std::make_shared<Walk>();
    walk->asked = QDir::cleanPath(path);
    walk->rest = walk->asked.split(u'/', Qt::SkipEmptyParts);
    walk->original = int(walk->rest.size());
    walk->found = std::move(found);
    Step(walk, QString());
}

QString MediumOfMount(int mountId)
{
    const std::shared_ptr<const MountTree> tree = Table().Current();
    const Mount* mount = tree->ById(mountId);
    return mount ? MediumName(mount) : QString();
}

} // namespace Platform
