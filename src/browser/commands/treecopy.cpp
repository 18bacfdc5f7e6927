/*
 * Copies a file tree with POSIX calls, each step giving 0 or an errno instead of throwing. Copy
 * clears m_madeRoot and recurses through CopyEntry, which makes links, folders and regular files;
 * when a step fails after something was created, the destination tree is removed again. RemoveTree
 * deletes depth-first, children before their folder. For the original it asks the fault hook
 * before each removal, and a nonzero answer fails that step as a system error would; m_touched
 * records that something was already removed.
 */
#include "browser/commands/treecopy.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QStringList Children(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// Retries on EINTR and continues after short writes; a write of 0 bytes is reported as EIO so the
// loop cannot spin.
int WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        data += put;
        size -= put;
    }
    return 0;
}

// A 64 KiB stack buffer; a read of 0 bytes is end of file and means success.
int CopyBytes(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (const int err = WriteAll(out, buffer, got))
            return err;
    }
}

} // namespace

TreeCopy::TreeCopy(FileCommands::FaultHook hook)
    : m_hook(std::move(hook))
{
}

int TreeCopy::Copy(const QString& from, const QString& to)
{
    // Reset on each call, so a destination this call never created (mkdir failing with EEXIST) is
    // not removed by Undo.
    m_madeRoot = false;
    const int err = CopyEntry(from, to);
    if (err && m_madeRoot)
        Undo(to);
    return err;
}

void TreeCopy::Undo(const QString& to)
{
    RemoveTree(to, false);
}

int TreeCopy::RemoveOriginal(const QString& path)
{
    m_touched = false;
    return RemoveTree(path, true);
}

int TreeCopy::CopyEntry(const QString& from, const QString& to)
{
    if (const int fault = m_hook ? m_hook(FileCommands::Step::Copy, from) : 0)
        return fault;
    struct stat st;
    // lstat, not stat, so a link is copied as a link instead of being followed.
    if (::lstat(Native(from).constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        // One byte is kept free because readlink does not end the text with a zero.
        char link[4096];
        const ssize_t size = ::readlink(Native(from).constData(), link, sizeof link - 1);
        if (size < 0)
            return errno;
        link[size] = 0;
        if (::symlink(link, Native(to).constData()) != 0)
            return errno;
        m_madeRoot = true;
        return 0;
    }
    if (S_ISDIR(st.st_mode))
        return CopyFolder(from, to, st.st_mode & 07777);
    if (S_ISREG(st.st_mode))
        return CopyFile(from, to, st.st_mode & 07777);
    return ENOTSUP; // devices, pipes and sockets are not carried across
}

int TreeCopy::CopyFolder(const QString& from, const QString& to, unsigned mode)
{
    // Made 0700 so it stays writable while being filled; its times and real mode are set after the
    // children, because adding entries changes its modification time.
    if (::mkdir(Native(to).constData(), 0700) != 0)
        return errno;
    m_madeRoot = true;
    for (const QString& name : Children(from)) {
        if (const int err = CopyEntry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return err;
    }
    struct stat st;
    if (::stat(Native(from).constData(), &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, Native(to).constData(), times, 0);
    }
    return ::chmod(Native(to).constData(), mode) == 0 ? 0 : errno;
}

int TreeCopy::CopyFile(const QString& from, const QString& to, unsigned mode)
{
    Fd in{::open(Native(from).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return errno;
    // O_EXCL makes the open fail with EEXIST when the target exists, so an existing file is never
    // written over.
    Fd out{::open(Native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        return errno;
    m_madeRoot = true;
    if (const int err = CopyBytes(in.fd, out.fd))
        return err;
    struct stat st;
    if (::fstat(in.fd, &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.fd, times);
    }
    // The data is synced to disk before success is reported.
    if (::fchmod(out.fd, mode) != 0 || ::fsync(out.fd) != 0)
        return errno;
    // The descriptor is taken from the guard so that close's own error can be returned.
    const int fd = out.fd;
    out.fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int TreeCopy::RemoveTree(const QString& path, bool original)
{
    struct stat st;
    if (::lstat(Native(path).constData(), &st) != 0)
        return errno;
    // Children go first, since rmdir needs an empty folder.
    if (S_ISDIR(st.st_mode)) {
        for (const QString& name : Children(path)) {
            if (const int err = RemoveTree(path + QLatin1Char('/') + name, original))
                return err;
        }
    }
    if (original && m_hook) {
        if (const int fault = m_hook(FileCommands::Step::RemoveOriginal, path))
            return fault;
    }
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(Native(path).constData())
                                       : ::unlink(Native(path).constData());
    if (rc != 0)
        return errno;
    // Set only after a removal succeeded.
    if (original)
        m_touched = true;
    return 0;
}
