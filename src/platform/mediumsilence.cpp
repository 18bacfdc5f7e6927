/*
 * Estimates how long threads have been stuck in a file system call on a given medium, by sampling
 * /proc. One Sampler, made once and never destroyed, looks at most once every kFreshMs: for each
 * thread of this process and of its direct children it reads the current system call, maps the
 * call's descriptor or path argument to a medium, and keeps the time the thread was first seen in
 * that same call without running since. SilentMs answers the longest such wait for one medium, or
 * -1 when none of this process's own threads could be looked at.
 */
#include "platform/mediumsilence.h"

#include "platform/mediumqueue.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Platform {
namespace {

// A look serves every ask that comes within this time of it.
constexpr qint64 kFreshMs = 100;

// Only names strtol takes whole and that are above zero count, so "self", "." and "12a" are
// skipped; an unreadable folder gives an empty list.
QList<int> Numbers(const QByteArray& folder)
{
    QList<int> out;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long n = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == 0 && n > 0)
            out.append(int(n));
    }
    ::closedir(dir);
    return out;
}

// Calls whose first argument is a descriptor of the file they wait on.
bool OnDescriptor(long call)
{
    // For each of these the first argument is the descriptor, so its mount comes from fdinfo;
    // fstat and getdents count only where the platform defines them.
    switch (call) {
    case SYS_read: case SYS_pread64: case SYS_readv: case SYS_preadv: case SYS_preadv2:
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
    case SYS_getdents64: case SYS_fsync: case SYS_fdatasync: case SYS_close: case SYS_lseek:
    case SYS_fstatfs: case SYS_fgetxattr: case SYS_flistxattr: case SYS_copy_file_range:
#ifdef SYS_fstat
    case SYS_fstat:
#endif
#ifdef SYS_getdents
    case SYS_getdents:
#endif
        return true;
    default:
        return false;
    }
}

// Calls that name their file by a folder's descriptor and a path.
bool AtFolder(long call)
{
    switch (call) {
    case SYS_openat: case SYS_newfstatat: case SYS_statx: case SYS_readlinkat: case SYS_faccessat:
    case SYS_openat2: case SYS_faccessat2: case SYS_mkdirat: case SYS_unlinkat: case SYS_renameat2:
        return true;
    default:
        return false;
    }
}

// Calls that name their file by a path alone.
bool ByPath(long call)
{
    switch (call) {
#ifdef SYS_open
    case SYS_open: case SYS_stat: case SYS_lstat: case SYS_access: case SYS_readlink:
    case SYS_mkdir: case SYS_unlink: case SYS_rename:
#endif
    case SYS_statfs: case SYS_getxattr: case SYS_lgetxattr: case SYS_truncate: case SYS_chdir:
        return true;
    default:
        return false;
    }
}

// The mnt_id line names the kernel's mount id, which MediumOfMount turns into a medium; a
// descriptor closed meanwhile or a missing line gives "".
QString MediumOfDescriptor(pid_t pid, long fd)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fdinfo/%ld", int(pid), fd);
    char text[512];
    if (!ReadProcText(path, text, sizeof text))
        return QString();
    const char* at = std::strstr(text, "mnt_id:");
    int id = -1;
    return at && std::sscanf(at, "mnt_id: %d", &id) == 1 ? MediumOfMount(id) : QString();
}

// A path this program's own thread passed to a call, read from our memory
// page by page, so an address gone meanwhile is an error, not a crash.
QByteArray PathAt(unsigned long long address)
{
    static const long page = ::sysconf(_SC_PAGESIZE);
    QByteArray out;
    while (out.size() < 4096) {
        // room reaches only to the end of the current page, so one read never spans two pages:
        // with 4096-byte pages, address 0x1ff0 reads 16 bytes first.
        const size_t room = size_t(page - long(address % page));
        QByteArray part(qsizetype(room), Qt::Uninitialized);
        iovec local{part.data(), room};
        iovec remote{reinterpret_cast<void*>(address), room};
        if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != ssize_t(room))
            return QByteArray();
        const qsizetype end = part.indexOf('\0');
        out += end >= 0 ? part.left(end) : part;
        if (end >= 0)
            return out;
        address += room;
    }
    // Once 4096 or more bytes are read with no terminator, the path counts as unreadable.
    return QByteArray();
}

QString MediumOfPath(pid_t pid, long folderFd, unsigned long long address)
{
    if (pid != ::getpid())
        return QString();  // a decoder is handed descriptors, never paths
    const QByteArray path = PathAt(address);
    if (path.isEmpty())
        return folderFd >= 0 ? MediumOfDescriptor(pid, folderFd) : QString();  // AT_EMPTY_PATH
    if (path.startsWith('/'))
        return MediumOf(QDir::cleanPath(QString::fromLocal8Bit(path)));
    char link[64];
    // A relative path is joined to the folder the call starts from: the working folder for
    // AT_FDCWD, else the target of the folder descriptor.
    if (folderFd == AT_FDCWD)
        std::snprintf(link, sizeof link, "/proc/self/cwd");
    else
        std::snprintf(link, sizeof link, "/proc/self/fd/%ld", folderFd);
    char folder[4096];
    // readlink writes no terminator, so n alone bounds the folder's text.
    const ssize_t n = ::readlink(link, folder, sizeof folder - 1);
    if (n <= 0)
        return QString();
    return MediumOf(QDir::cleanPath(QString::fromLocal8Bit(folder, n) + u'/' + QString::fromLocal8Bit(path)));
}

struct Waiter {
    QByteArray call;   // the call and its arguments as the kernel gave them
    QByteArray runs;   // how often the thread was put on a processor
    // The sampler's clock time when this thread was first seen in this same call, with the same
    // run count and medium.
    qint64 since = 0;
    QString medium;
};

class Sampler {
public:
    qint64 SilentMs(const QString& medium)
    {
        std::lock_guard lock(m_mutex);
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 now = m_clock.elapsed();
        // Asks within kFreshMs of the last look reuse it: after a look at 0, an ask at 50 reads
        // nothing and one at 120 looks again.
        if (m_lookedAt < 0 || now - m_lookedAt >= kFreshMs) {
            m_lookedAt = now;
            Look(now);
        }
        // No own thread's syscall file was readable, so the wait is unknown and the answer is -1
        // rather than 0.
        if (!m_told)
            return -1;
        qint64 longest = 0;
        for (const Waiter& waiter : std::as_const(m_waiters))
            if (waiter.medium == medium)
                longest = qMax(longest, now - waiter.since);
        return longest;
    }

private:
    void Look(qint64 now)
    {
        QHash<quint64, Waiter> seen;
        const pid_t self = ::getpid();
        m_told = false;
        // Each child's threads are looked at too, found through the children file of the thread
        // that started it; for them only descriptors give a medium.
        for (const int tid : Numbers("/proc/self/task")) {
            Inspect(self, tid, now, seen);
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/task/%d/children", tid);
            char text[1024];
            if (!ReadProcText(path, text, sizeof text))
                continue;
            for (const QByteArray& child : QByteArray(text).split(' ')) {
                const int pid = child.trimmed().toInt();
                if (pid <= 0)
                    continue;
                for (const int childTid : Numbers(QByteArray("/proc/") + QByteArray::number(pid) + "/task"))
                    Inspect(pid, childTid, now, seen);
            }
        }
        // Threads no longer found waiting on a medium drop out, so a later wait of theirs starts
        // again from zero.
        m_waiters = std::move(seen);
    }

    void Inspect(pid_t pid, int tid, qint64 now, QHash<quint64, Waiter>& seen)
    {
        char path[96];
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/syscall", int(pid), tid);
        char text[256];
        if (!ReadProcText(path, text, sizeof text))
            return;
        // Reading any own thread's syscall file makes the answer known, whether that thread waits
        // or not.
        if (pid == ::getpid())
            m_told = true;
        long call = -1;
        unsigned long long args[2] = {};
        if (std::sscanf(text, "%ld 0x%llx 0x%llx", &call, &args[0], &args[1]) < 2 || call < 0)
            return;  // running, or not in a call
        QString medium;
        // For the at-calls the folder descriptor is cut to int first, so a register holding
        // 0xffffff9c gives -100, AT_FDCWD.
        if (OnDescriptor(call))
            medium = MediumOfDescriptor(pid, long(args[0]));
        else if (AtFolder(call))
            medium = MediumOfPath(pid, long(int(args[0])), args[1]);
        else if (ByPath(call))
            medium = MediumOfPath(pid, AT_FDCWD, args[0]);
        if (medium.isEmpty())
            return;
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", int(pid), tid);
        char runs[128];
        if (!ReadProcText(path, runs, sizeof runs))
            return;
        // One key per thread across processes: pid in the high 32 bits and tid in the low, so pid
        // 100 tid 101 differs from pid 101 tid 100.
        const quint64 key = (quint64(quint32(pid)) << 32) | quint32(tid);
        // The third schedstat field is kept as text; the same text on the next look means the
        // thread was not scheduled in between.
        Waiter waiter{QByteArray(text), QByteArray(runs).split(' ').value(2).trimmed(), now, medium};
        const auto before = m_waiters.constFind(key);
        // The same call, and the thread has not run since: it still waits.
        if (before != m_waiters.cend() && before->call == waiter.call && before->runs == waiter.runs
            && before->medium == medium)
            waiter.since = before->since;
        seen.insert(key, waiter);
    }

    std::mutex m_mutex;
    QElapsedTimer m_clock;
    qint64 m_lookedAt = -1;
    bool m_told = false;
    QHash<quint64, Waiter> m_waiters;
};

} // namespace

qint64 MediumSilentMs(const QString& medium)
{
    // Made once and never destroyed, so every caller shares one look history and its waiting
    // times.
    static auto* sampler = new Sampler;
    return sampler->SilentMs(medium);
}

bool ReadProcText(const char* path, char* text, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    // One read only, retried on EINTR; a longer text is cut to size - 1 bytes, and an empty or
    // failed read answers false.
    do {
        n = ::read(fd, text, size - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = 0;
    return true;
}

} // namespace Platform
