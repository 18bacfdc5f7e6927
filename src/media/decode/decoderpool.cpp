#include "media/decode/decoderpool.h"

#include "platform/folders.h"
#include "platform/quit.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace DecoderPool {
namespace {

using DecoderHost::Limits;

QString HelperPath(const QString& program)
{
    if (!program.isEmpty())
        return program;
#ifdef VAROLUNE_DECODER_BUILD_PATH
    return Platform::ProgramBeside(QStringLiteral("varolune-decoder"), QStringLiteral(VAROLUNE_DECODER_BUILD_PATH));
#else
    return Platform::ProgramBeside(QStringLiteral("varolune-decoder"));
#endif
}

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

// A decoder's environment: only what its readers need to load. None of the
// user's session (HOME, the display, the desktop's bus, proxies, tokens)
// reaches a process that reads untrusted files.
const std::vector<QByteArray>& CleanEnvironment()
{
    static const std::vector<QByteArray> clean = [] {
        // A UTF-8 locale keeps Qt from complaining; the readers need no other.
        std::vector<QByteArray> out{QByteArrayLiteral("LC_ALL=C.UTF-8")};
        // Where a relocated build keeps its libraries, and a checking
        // build's sanitiser settings.
        static const char* const kept[] = {"LD_LIBRARY_PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="};
        for (char** e = environ; e && *e; ++e)
            for (const char* name : kept)
                if (strncmp(*e, name, strlen(name)) == 0)
                    out.emplace_back(*e);
        return out;
    }();
    return clean;
}

// Children are started from one thread that lives as long as the program:
// a child asks to be killed when the thread that started it ends, and a
// pool thread that expires must not take its idle children with it.
class Spawner {
public:
    static Spawner& Get()
    {
        static Spawner* spawner = new Spawner;
        return *spawner;
    }

    Child Spawn(const Limits& limits)
    {
        std::unique_lock lock(m_lock);
        const quint64 mine = ++m_asked;
        m_queue.push_back([this, limits, mine] {
            const Child child = Start(limits);
            std::lock_guard done(m_lock);
            m_results.push_back({mine, child});
        });
        m_wake.notify_all();
        m_wake.wait(lock, [&] {
            return std::any_of(m_results.begin(), m_results.end(), [&](const auto& r) { return r.first == mine; });
        });
        const auto it = std::find_if(m_results.begin(), m_results.end(), [&](const auto& r) { return r.first == mine; });
        const Child child = it->second;
        m_results.erase(it);
        return child;
    }

private:
    Spawner()
    {
        std::thread([this] { Run(); }).detach();
    }

    void Run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [&] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job();
            m_wake.notify_all();
        }
    }

    static Child Start(const Limits& limits)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], DecoderWire::kSocketFd);
        const QByteArray path = QFile::encodeName(HelperPath(limits.program));
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        const QByteArray space = QByteArray::number(limits.addressSpace);
        char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(parent.constData()),
                        const_cast<char*>(space.constData()), nullptr};
        std::vector<char*> env;
        for (const QByteArray& e : CleanEnvironment())
            env.push_back(const_cast<char*>(e.constData()));
        env.push_back(nullptr);
        pid_t pid = -1;
        const int failed = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (failed != 0) {
            ::close(pair[0]);
            return {};
        }
        return Child{pid, pair[0]};
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::pair<quint64, Child>> m_results;
    quint64 m_asked = 0;
};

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

// The text of a file of /proc, into `text` (NUL-terminated); false when it
// cannot be read.
bool ReadProc(const char* path, char* text, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    do {
        n = ::read(fd, text, size - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = 0;
    return true;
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

// One for each of a thumbnail pass's parallel decodes, so none pays a
// process start per picture.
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
    if (!ReadProc(path, text, sizeof text))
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
    return ReadProc(path, text, sizeof text) && sscanf(text, "rchar: %llu", &read) == 1 ? read : 0;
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
    if (!ReadProc(path, text, sizeof text) || sscanf(text, "%lld 0x%llx", &call, &fd) != 2 || !AReadCall(call)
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

Child Take(Limits& limits, quint64& generation)
{
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.lock);
        limits = pool.limits;
        generation = pool.limitsGeneration;
        while (!pool.idle.empty()) {
            Child child = pool.idle.back();
            pool.idle.pop_back();
            // One that died or was stopped while idle (from outside), or that
            // says something unasked, is of no use.
            pollfd p{child.sock, POLLIN, 0};
            if (::poll(&p, 1, 0) != 0 || Unfit(ProgressOf(child.pid))) {
                Reap(child);
                continue;
            }
            pool.busy.push_back(child.pid);
            return child;
        }
    }
    Child child = Spawner::Get().Spawn(limits);
    if (child.pid > 0) {
        std::lock_guard lock(pool.lock);
        pool.busy.push_back(child.pid);
    }
    return child;
}

void GiveBack(Child child, quint64 generation)
{
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.lock);
        pool.busy.erase(std::remove(pool.busy.begin(), pool.busy.end(), child.pid), pool.busy.end());
        // A child that answered is sound, even when its picture is no longer
        // wanted; only a quit ends it.
        if (generation == pool.limitsGeneration && int(pool.idle.size()) < Warm()
            && !Platform::QuitRequested()) {
            pool.idle.push_back(child);
            return;
        }
    }
    Reap(child);
}

void Kill(Child& child)
{
    Unbusy(child.pid);
    Reap(child);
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
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    QList<qint64> out;
    for (const Child& child : pool.idle)
        out << child.pid;
    for (const pid_t pid : pool.busy)
        out << pid;
    return out;
}

} // namespace DecoderHost
