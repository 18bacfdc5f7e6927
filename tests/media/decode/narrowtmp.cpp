// Starts the program's decoder with a temporary folder it cannot write in,
// as on a desktop whose /tmp is full or mounted read-only: in a mount
// namespace of its own (a user namespace makes that possible without
// privileges), /tmp is a file system that is read-only (NARROW_TMP_FULL 0)
// or full (1). The decoder is then the very program the host starts, with
// the same arguments and process: it is run in place of this one.
// With "--probe" it only says (by its status) whether that can be done here.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool WriteTo(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, text, strlen(text)) == ssize_t(strlen(text));
    ::close(fd);
    return done;
}

bool NarrowTmp()
{
    const unsigned uid = ::getuid(), gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    char map[64];
    snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    if (!WriteTo("/proc/self/uid_map", map) || !WriteTo("/proc/self/setgroups", "deny"))
        return false;
    snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    if (!WriteTo("/proc/self/gid_map", map))
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
#if NARROW_TMP_FULL
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=1777") != 0)
        return false;
    // Filled to the last block.
    const int fd = ::open("/tmp/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static char block[4096];
    while (::write(fd, block, sizeof block) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
#else
    return ::mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    // Opened first: a build under /tmp is hidden once /tmp is covered.
    const int decoder = ::open(VAROLUNE_DECODER, O_PATH | O_CLOEXEC);
    if (decoder < 0)
        return 4;
    if (!NarrowTmp())
        return 3;
    if (argc > 1 && strcmp(argv[1], "--probe") == 0)
        return 0;
    argv[0] = const_cast<char*>(VAROLUNE_DECODER);
    ::execveat(decoder, "", argv, environ, AT_EMPTY_PATH);
    return 4;
}
