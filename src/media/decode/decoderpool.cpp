#include "media/decode/decoderpool.h"

#include "media/decode/decoderstarts.h"
#include "media/decode/decoderwire.h"
#include "media/decode/picturedecoder.h"
#include "platform/mediumsilence.h"
#include "platform/quit.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace DecoderPool {
namespace {

using DecoderHost::Limits;

// How long a killed process may stay in an uninterruptible wait before it
// is taken for held there.
constexpr int kHeldMs = 50;

// Reaps a killed process: at once, or on a thread of its own when the
// kernel holds it (a read of a share that does not answer).
void Collect(pid_t pid)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        if (clock.elapsed() >= kHeldMs && ProgressOf(pid).state == 'D')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void Reap(Child& child)
{
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        Collect(child.pid);
    }
    if (child.sock >= 0)
        ::close(child.sock);
    child = Child();
}

struct Pool {
    std::mutex lock;
    std::vector<Child> idle;
    std::vector<pid_t> busy;
    Limits limits;
    quint64 limitsGeneration = 0;
};

Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

// Stopped (a signal or a tracer), a zombie, or gone: no decode from it.
bool Unfit(const Progress& p)
{
    return p.state == 0 || p.state == 'T' || p.state == 't' || p.state == 'Z' || p.state == 'X';
}

void Unbusy(pid_t pid)
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    pool.busy.erase(std::remove(pool.busy.begin(), pool.busy.end(), pid), pool.busy.end());
}

// A decoder started ahead, among those that wait for a decode (or ended
// when the limits changed meanwhile, enough wait, or the program quits).
void KeepAhead(Child child, quint64 generation)
{
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.lock);
        if (generation == pool.limitsGeneration && int(pool.idle.size()) < Warm() && !Platform::QuitRequested()) {
            pool.idle.push_back(child);
            return;
        }
    }
    Reap(child);
}

// How long a decoder whose socket has closed may take to be gone: it closes
// it in its last steps, and one that lives on without it is no decoder.
constexpr int kEndingMs = 2000;

// Signals a process gets from its own doing: a fault of its code, an abort,
// a call its filter refuses, a resource limit of its own. Every other one
// (SIGKILL of a user or the out-of-memory killer, SIGTERM at a session's
// end) comes from outside.
bool OwnDoing(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
    case SIGXCPU:
    case SIGXFSZ:
        return true;
    default:
        return false;
    }
}

// The calls that read a descriptor into memory, by their number here.
bool AReadCall(long long call)
{
    static const long long reads[] = {
        SYS_read,
#ifdef SYS_pread64
        SYS_pread64,
#endif
#ifdef SYS_readv
        SYS_readv,
#endif
#ifdef SYS_preadv
        SYS_preadv,
#endif
#ifdef SYS_preadv2
        SYS_preadv2,
#endif
    };
    return std::find(std::begin(reads), std::end(reads), call) != std::end(reads);
}

} // namespace

// Decoders waiting, started ahead: one for each of a thumbnail pass's
// parallel decodes, so that none waits for its decoder to be made.
int Warm()
{
    static const int warm = qMax(4, std::thread::hardware_concurrency() > 0 ? int(std::thread::hardware_concurrency()) : 4);
    return warm;
}

Progress ProgressOf(pid_t pid)
{
    char path[48];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    char text[1024];
    if (!Platform::ReadProcText(path, text, sizeof text))
        return {};
    // The name in brackets may hold anything; the fields follow the last one.
    const char* after = strrchr(text, ')');
    Progress out;
    unsigned long long user = 0, system = 0;
    if (!after
        || sscanf(after + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &out.state, &user, &system) != 3)
        return {};
    out.cpu = user + system;
    return out;
}

quint64 BytesReadBy(pid_t pid)
{
    char path[48];
    snprintf(path, sizeof path, "/proc/%d/io", int(pid));
    char text[512];
    unsigned long long read = 0;
    return Platform::ReadProcText(path, text, sizeof text) && sscanf(text, "rchar: %llu", &read) == 1 ? read : 0;
}

bool WaitsInAReadOf(pid_t pid, int file)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/syscall", int(pid));
    // "running", or the call's number and its arguments in hex; unreadable
    // where the kernel keeps it from us.
    char text[256];
    long long call = -1;
    unsigned long long fd = 0;
    if (!Platform::ReadProcText(path, text, sizeof text) || sscanf(text, "%lld 0x%llx", &call, &fd) != 2 || !AReadCall(call)
        || fd > 0x7fffffffULL)
        return false;
    // Its descriptor and ours name the same file (the decoder's copy of the
    // one it was handed). Neither link asks anything of the file system.
    snprintf(path, sizeof path, "/proc/%d/fd/%d", int(pid), int(fd));
    char theirs[4096];
    const ssize_t n = ::readlink(path, theirs, sizeof theirs);
    snprintf(path, sizeof path, "/proc/self/fd/%d", file);
    char ours[4096];
    const ssize_t m = ::readlink(path, ours, sizeof ours);
    return n > 0 && n < ssize_t(sizeof theirs) && n == m && memcmp(theirs, ours, size_t(n)) == 0
           && strncmp(ours, "socket:", 7) != 0;
}

namespace {
Child TakeOnce(Limits& limits, quint64& generation, bool fresh, bool& idleCame);
} // namespace

Child Take(Limits& limits, quint64& generation, bool fresh)
{
    Pool& pool = ThePool();
    for (;;) {
        bool idleCame = false;
        Child child = TakeOnce(limits, generation, fresh, idleCame);
        // One started ahead came in while this one was being started: it
        // serves now, and the one being started waits for the next decode.
        if (child.pid > 0 || !idleCame)
            return child;
        fresh = false;
    }
}

namespace {

Child TakeOnce(Limits& limits, quint64& generation, bool fresh, bool& idleCame)
{
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.lock);
        limits = pool.limits;
        generation = pool.limitsGeneration;
        if (fresh) {
            for (Child& child : pool.idle)
                Reap(child);
            pool.idle.clear();
        }
        while (!pool.idle.empty()) {
            Child child = pool.idle.front();
            pool.idle.erase(pool.idle.begin());
            // One that died or was stopped while it waited (from outside),
            // or that says something unasked, is of no use.
            pollfd p{child.sock, POLLIN, 0};
            if ((!child.ready && HearReady(child) == Readiness::Wrong) || ::poll(&p, 1, 0) != 0
                || Unfit(ProgressOf(child.pid))) {
                Reap(child);
                continue;
            }
            pool.busy.push_back(child.pid);
            return child;
        }
    }
    // Waited for while the decode is wanted; one that comes too late waits
    // for the next decode.
    const quint64 startedUnder = generation;
    Child child = DecoderStarts::Start(
        limits, generation,
        [&pool, &idleCame] {
            if (PictureDecoder::Cancelled())
                return false;
            std::lock_guard lock(pool.lock);
            idleCame = !pool.idle.empty();
            return !idleCame;
        },
        [startedUnder](Child late) { KeepAhead(late, startedUnder); });
    if (child.pid > 0) {
        std::lock_guard lock(pool.lock);
        pool.busy.push_back(child.pid);
    }
    return child;
}

// A decoder started ahead in place of one that served its file, while the
// limits it is started under hold and fewer than enough wait. On the
// starting thread.
void StartAhead(quint64 generation)
{
    Pool& pool = ThePool();
    Limits limits;
    {
        std::lock_guard lock(pool.lock);
        if (generation != pool.limitsGeneration || int(pool.idle.size()) >= Warm() || Platform::QuitRequested())
            return;
        limits = pool.limits;
    }
    Child child = DecoderStarts::StartHere(limits, generation);
    if (child.pid > 0)
        KeepAhead(child, generation);
}

} // namespace

void Done(Child& child, quint64 generation)
{
    // Ended before anything else: it has nothing more to say to anybody.
    if (child.pid > 0)
        ::kill(child.pid, SIGKILL);
    Unbusy(child.pid);
    if (child.sock >= 0)
        ::close(child.sock);
    const pid_t pid = child.pid;
    child = Child();
    // Replaced, and waited for, off the decoding thread.
    DecoderStarts::Post([generation] { StartAhead(generation); });
    if (pid > 0)
        std::thread([pid] { Collect(pid); }).detach();
}

void Kill(Child& child, quint64 generation)
{
    Unbusy(child.pid);
    Reap(child);
    DecoderStarts::Post([generation] { StartAhead(generation); });
}

Readiness HearReady(Child& child)
{
    pollfd p{child.sock, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return Readiness::NotYet;
    DecoderWire::Started said;
    int fd = -1;
    bool surplus = false;
    const qsizetype n = DecoderWire::Receive(child.sock, &said, sizeof said, &fd, MSG_DONTWAIT, &surplus);
    if (fd >= 0)
        ::close(fd);
    if (n < 0 && errno == EAGAIN)
        return Readiness::NotYet;
    if (n != qsizetype(sizeof said) || surplus || said.magic != DecoderWire::kStartMagic || said.pid != child.pid)
        return Readiness::Wrong;
    child.ready = true;
    return Readiness::Heard;
}

bool EndedFromOutside(Child& child)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Looked at first and reaped only once it is no longer listed as
        // busy: a reaped process's number may be another's at once.
        siginfo_t end{};
        const int looked = ::waitid(P_PID, id_t(child.pid), &end, WEXITED | WNOHANG | WNOWAIT);
        if (looked == 0 && end.si_pid == child.pid) {
            Unbusy(child.pid);
            while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            ::close(child.sock);
            child = Child();
            return end.si_code == CLD_KILLED && !OwnDoing(end.si_status);
        }
        if ((looked < 0 && errno != EINTR) || clock.elapsed() > kEndingMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace DecoderPool

namespace DecoderHost {

using namespace DecoderPool;

void EndAll()
{
    Pool& pool = ThePool();
    std::vector<Child> idle;
    DecoderStarts::KillStarter();
    {
        std::lock_guard lock(pool.lock);
        idle.swap(pool.idle);
        for (const pid_t pid : pool.busy)
            ::kill(pid, SIGKILL);
    }
    for (Child& child : idle)
        Reap(child);
}

void SetLimits(const Limits& limits)
{
    Pool& pool = ThePool();
    std::vector<Child> idle;
    {
        std::lock_guard lock(pool.lock);
        pool.limits = limits;
        ++pool.limitsGeneration;
        idle.swap(pool.idle);
    }
    for (Child& child : idle)
        Reap(child);
}

Limits CurrentLimits()
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    return pool.limits;
}

QList<qint64> Processes()
{
    // Those being started ahead are waited for, until they are confined.
    DecoderStarts::Settle();
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    for (Child& child : pool.idle) {
        QElapsedTimer clock;
        clock.start();
        while (!child.ready && HearReady(child) == Readiness::NotYet && clock.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QList<qint64> out;
    for (const Child& child : pool.idle)
        out << child.pid;
    for (const pid_t pid : pool.busy)
        out << pid;
    return out;
}

} // namespace DecoderHost
