#include "media/decode/decoderstarts.h"

#include "media/decode/decoderwire.h"
#include "platform/folders.h"
#include "platform/quit.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace DecoderStarts {
namespace {

using DecoderHost::Limits;
using DecoderPool::Child;

QString ProgramPath(const QString& program)
{
    if (!program.isEmpty())
        return program;
#ifdef VAROLUNE_DECODER_BUILD_PATH
    return Platform::ProgramBeside(QStringLiteral("varolune-decoder"), QStringLiteral(VAROLUNE_DECODER_BUILD_PATH));
#else
    return Platform::ProgramBeside(QStringLiteral("varolune-decoder"));
#endif
}

// A decoder's environment: only what its readers need to load. None of the
// user's session (HOME, the display, the desktop's bus, proxies, tokens)
// reaches a process that reads untrusted files.
const std::vector<QByteArray>& CleanEnvironment()
{
    static const std::vector<QByteArray> clean = [] {
        // A UTF-8 locale keeps Qt from complaining; the readers need no other.
        // A decoder is a fresh process for each file, whose heap has never
        // been touched: its pages are asked for in large pieces, since one
        // fault for each small page of a large picture would cost as much
        // as decoding it.
        std::vector<QByteArray> out{QByteArrayLiteral("LC_ALL=C.UTF-8"),
                                    QByteArrayLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1")};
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

// The program, started with its socket at the decoder's place.
Child Exec(const Limits& limits)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], DecoderWire::kSocketFd);
    const QByteArray path = QFile::encodeName(ProgramPath(limits.program));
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

void EndNow(Child& child)
{
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (child.sock >= 0)
        ::close(child.sock);
    child = Child();
}

// How often a wait for the starter or a new decoder looks whether it
// should go on: the program quits, or the process is stopped or gone.
constexpr int kLookMs = 100;

// The next datagram from `from`, a Started of the process `pid`; false
// when it is gone, stopped, or says something else.
bool HearStarted(const Child& from, DecoderWire::Started& started)
{
    for (;;) {
        pollfd p{from.sock, POLLIN, 0};
        const int ready = ::poll(&p, 1, kLookMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0) {
            int fd = -1;
            const qsizetype n = DecoderWire::Receive(from.sock, &started, sizeof started, &fd, MSG_DONTWAIT);
            if (fd >= 0)
                ::close(fd);
            if (n < 0 && errno == EAGAIN)
                continue;
            return n == qsizetype(sizeof started) && started.magic == DecoderWire::kStartMagic;
        }
        const DecoderPool::Progress p2 = DecoderPool::ProgressOf(from.pid);
        if (Platform::QuitRequested() || p2.state == 0 || p2.state == 'T' || p2.state == 't' || p2.state == 'Z')
            return false;
    }
}

// Decoders are started from a few starters at once, each with a thread of
// its own: a copy of a starter takes it milliseconds (its libraries' maps),
// and a thumbnail pass ends a decoder sooner than one starter copies the next.
class Starting {
public:
    static const std::vector<Starting*>& All()
    {
        static const std::vector<Starting*> all = [] {
            const int cores = int(std::thread::hardware_concurrency());
            std::vector<Starting*> made(size_t(std::clamp(cores / 2, 2, 4)));
            for (Starting*& one : made)
                one = new Starting;
            return made;
        }();
        return all;
    }
    // The next in turn.
    static Starting& Next()
    {
        static std::atomic<unsigned> turn{0};
        const std::vector<Starting*>& all = All();
        return *all[turn.fetch_add(1) % all.size()];
    }
    // The one whose thread runs the caller, else the next in turn.
    static Starting& Here() { return t_here ? *t_here : Next(); }

    void Post(std::function<void()> job)
    {
        std::lock_guard lock(m_lock);
        ++m_asked;
        m_queue.push_back(std::move(job));
        m_wake.notify_all();
    }

    void Settle()
    {
        std::unique_lock lock(m_lock);
        const quint64 mine = ++m_asked;
        m_queue.push_back([] {});
        m_wake.notify_all();
        m_wake.wait(lock, [&] { return m_done >= mine; });
    }

    Child Start(const Limits& limits, quint64 generation)
    {
        if (!limits.program.isEmpty() && !limits.starter)
            return Exec(limits);
        // Tried on a fresh starter once when the one there fails.
        for (int tries = 0; tries < 2; ++tries) {
            if (m_starter.pid <= 0 || m_starterGeneration != generation) {
                EndStarter();
                m_starter = Exec(limits);
                m_starterGeneration = generation;
                m_starterPid.store(m_starter.pid);
                if (m_starter.pid <= 0)
                    return {};
            }
            const Child child = FromStarter();
            if (child.pid > 0 || Platform::QuitRequested())
                return child;
            EndStarter();
        }
        return {};
    }

    void KillStarter()
    {
        const pid_t pid = m_starterPid.load();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }

private:
    Starting()
    {
        std::thread([this] { Loop(); }).detach();
    }

    void Loop()
    {
        t_here = this;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [&] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job();
            std::lock_guard lock(m_lock);
            ++m_done;
            m_wake.notify_all();
        }
    }

    // A copy of the starter for one file. It says on its socket that it is
    // confined; the decode that takes it hears that first (the start does
    // not wait for it, which would start the next decoder only once this one
    // had a processor to get that far on).
    Child FromStarter()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return {};
        const DecoderWire::Start start;
        const bool asked = DecoderWire::Send(m_starter.sock, &start, sizeof start, pair[1]);
        ::close(pair[1]);
        DecoderWire::Started started;
        if (!asked || !HearStarted(m_starter, started) || started.pid <= 0) {
            ::close(pair[0]);
            return {};
        }
        Child child{pid_t(started.pid), pair[0]};
        child.ready = false;
        return child;
    }

    void EndStarter()
    {
        m_starterPid.store(-1);
        EndNow(m_starter);
    }

    static inline thread_local Starting* t_here = nullptr;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    quint64 m_asked = 0;
    quint64 m_done = 0;
    // On the starting thread only, but for its number (Quit kills it).
    Child m_starter;
    quint64 m_starterGeneration = 0;
    std::atomic<pid_t> m_starterPid{-1};
};

} // namespace

Child Start(const Limits& limits, quint64 generation, const std::function<bool()>& wanted,
            std::function<void(Child)> unclaimed)
{
    struct Asked {
        std::mutex lock;
        std::condition_variable wake;
        bool started = false;
        bool givenUp = false;
        Child child;
    };
    auto asked = std::make_shared<Asked>();
    Post([asked, limits, generation, unclaimed = std::move(unclaimed)] {
        const Child child = Starting::Here().Start(limits, generation);
        {
            std::lock_guard lock(asked->lock);
            if (!asked->givenUp) {
                asked->child = child;
                asked->started = true;
                asked->wake.notify_all();
                return;
            }
        }
        if (child.pid > 0)
            unclaimed(child);
    });
    std::unique_lock lock(asked->lock);
    while (!asked->started) {
        if (!wanted()) {
            asked->givenUp = true;
            return {};
        }
        asked->wake.wait_for(lock, std::chrono::milliseconds(kLookMs / 10));
    }
    return asked->child;
}

Child StartHere(const Limits& limits, quint64 generation)
{
    return Starting::Here().Start(limits, generation);
}

void Post(std::function<void()> job)
{
    Starting::Next().Post(std::move(job));
}

void Settle()
{
    for (Starting* starting : Starting::All())
        starting->Settle();
}

void KillStarter()
{
    for (Starting* starting : Starting::All())
        starting->KillStarter();
}

} // namespace DecoderStarts
