// A read-only FUSE file system that shows a folder as it is, except that a
// read reaching past the first `hold` bytes of a file does not return while
// the share is stalled: a network share or a sleeping disk that stops
// answering, for the tests and by hand.
//
//     stallfs FOLDER MOUNTPOINT HOLD_BYTES [killable] [delay=MS] [rate=BYTES]
//             [spinup=MS] [idle=MS]
//
// A negative HOLD_BYTES holds no read. Besides holding, it can stand in for
// a medium that is slow but working: `delay` answers every call after MS
// milliseconds (a share far away), `rate` hands out BYTES a second (a slow
// link), `spinup` is a disk asleep at the start that answers its first call
// after MS milliseconds and falls asleep again after `idle` MS without a
// call (never, without `idle`); SIGWINCH puts it to sleep at once.
//
// A held read waits out every signal of its caller, as a FUSE share whose
// server never answers does. With `killable` it ends with EINTR when its
// caller is interrupted or killed, as the kernel's network file systems let
// a program that is ending go.
//
// SIGUSR1 lets every held call go on (and later calls pass); SIGUSR2 stalls
// reads again. SIGHUP stalls the whole share as a dead server or a sleeping
// disk does: from then on stat, statfs, listing and opening wait too. SIGTERM
// unmounts (once the held calls are let go).
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::string g_folder;
long long g_hold = 0;
std::atomic<bool> g_stalled{true};
std::atomic<bool> g_everythingStalled{false};
bool g_killable = false;
int g_delayMs = 0;
long long g_bytesPerSecond = 0;
int g_spinUpMs = 0;
int g_idleMs = 0;
// Each signal taken is told by a byte here, so that the test goes on only
// once the share is as it asked.
int g_takenFd = -1;

using Clock = std::chrono::steady_clock;
std::atomic<bool> g_asleep{false};
std::mutex g_diskMutex;
Clock::time_point g_awakeFrom;
Clock::time_point g_lastCall;

// A sleeping disk wakes on the first call after its sleep, and every call
// made while it spins up waits for it.
void WaitForDisk()
{
    if (g_spinUpMs <= 0)
        return;
    std::unique_lock lock(g_diskMutex);
    const Clock::time_point now = Clock::now();
    const bool dozed = g_idleMs > 0 && now >= g_awakeFrom && now - g_lastCall > std::chrono::milliseconds(g_idleMs);
    if (g_asleep.exchange(false) || dozed)
        g_awakeFrom = now + std::chrono::milliseconds(g_spinUpMs);
    const Clock::time_point awake = g_awakeFrom;
    lock.unlock();
    std::this_thread::sleep_until(awake);
    lock.lock();
    g_lastCall = std::max(g_lastCall, Clock::now());
}

// Every call: held while everything is stalled, then as slow as the medium.
void HoldWhileEverythingStalled()
{
    while (g_everythingStalled.load())
        usleep(10000);
    WaitForDisk();
    if (g_delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs));
}

std::string Real(const char* path) { return g_folder + path; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*)
{
    HoldWhileEverythingStalled();
    return lstat(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    HoldWhileEverythingStalled();
    DIR* dir = opendir(Real(path).c_str());
    if (!dir)
        return -errno;
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = DTTOIF(entry->d_type);
        fill(buf, entry->d_name, &st, 0, fuse_fill_dir_flags(0));
    }
    closedir(dir);
    return 0;
}

int StatFs(const char*, struct statvfs* st)
{
    HoldWhileEverythingStalled();
    return statvfs(g_folder.c_str(), st) == 0 ? 0 : -errno;
}

int Open(const char* path, fuse_file_info* fi)
{
    HoldWhileEverythingStalled();
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = open(Real(path).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    // Every read comes here as the program asked it, not through the cache.
    fi->direct_io = 1;
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi)
{
    HoldWhileEverythingStalled();
    if (g_bytesPerSecond > 0)
        std::this_thread::sleep_for(std::chrono::microseconds((long long)size * 1000000 / g_bytesPerSecond));
    if (g_hold >= 0 && offset + (long long)size > g_hold && g_stalled.load()) {
        while (g_stalled.load()) {
            if (g_killable && fuse_interrupted())
                return -EINTR;
            usleep(10000);
        }
    }
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int Release(const char*, fuse_file_info* fi)
{
    close(int(fi->fh));
    return 0;
}

// The kernel's interrupt reaches the thread of a held read by a signal of
// its own (SIGUSR1 and SIGUSR2 are the stall's); it only has to wake the
// thread.
const int kInterruptSignal = SIGRTMIN + 1;

void* Init(fuse_conn_info*, fuse_config* config)
{
    config->intr = g_killable ? 1 : 0;
    config->intr_signal = kInterruptSignal;
    return nullptr;
}

void OnInterrupt(int) {}

void OnSignal(int sig)
{
    if (sig == SIGWINCH) {
        g_asleep.store(true);
    } else {
        g_stalled.store(sig != SIGUSR1);
        g_everythingStalled.store(sig == SIGHUP);
    }
    if (g_takenFd >= 0) {
        const int savedErrno = errno;
        const char taken = char(sig);
        [[maybe_unused]] const ssize_t n = write(g_takenFd, &taken, 1);
        errno = savedErrno;
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool usage = argc < 4;
    for (int i = 4; i < argc && !usage; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "killable") == 0)
            g_killable = true;
        else if (std::strncmp(arg, "delay=", 6) == 0)
            g_delayMs = std::atoi(arg + 6);
        else if (std::strncmp(arg, "rate=", 5) == 0)
            g_bytesPerSecond = std::atoll(arg + 5);
        else if (std::strncmp(arg, "spinup=", 7) == 0)
            g_spinUpMs = std::atoi(arg + 7);
        else if (std::strncmp(arg, "idle=", 5) == 0)
            g_idleMs = std::atoi(arg + 5);
        else if (std::strncmp(arg, "taken=", 6) == 0)
            g_takenFd = open(arg + 6, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: stallfs FOLDER MOUNTPOINT HOLD_BYTES [killable] [delay=MS] [rate=BYTES]"
                             " [spinup=MS] [idle=MS] [taken=FILE]\n");
        return 2;
    }
    g_folder = argv[1];
    g_hold = std::atoll(argv[3]);
    g_asleep.store(g_spinUpMs > 0);
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.statfs = StatFs;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.init = Init;
    // Threads enough that held reads never keep it from answering the
    // names and sizes of its files: only reads stop. Nothing is cached in
    // the kernel, so a stat made while everything is stalled is held too.
    char* args[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                    const_cast<char*>("ro,allow_other,auto_unmount"), const_cast<char*>("-o"),
                    const_cast<char*>("max_threads=1000"), const_cast<char*>("-o"),
                    const_cast<char*>("attr_timeout=0,entry_timeout=0,negative_timeout=0"),
                    argv[2]};
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGWINCH, &action, nullptr);
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigaction(kInterruptSignal, &interrupt, nullptr);
    return fuse_main(9, args, &ops, nullptr);
}
