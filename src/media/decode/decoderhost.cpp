#include "media/decode/decoderhost.h"

#include "media/decode/decoderwire.h"
#include "media/decode/releasedpicture.h"
#include "platform/folders.h"
#include "platform/quit.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <cerrno>
#include <climits>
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
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace DecoderHost {
namespace {

// Idle children kept for the next decodes: one for each of a thumbnail
// pass's parallel decodes, so none pays a process start per picture.
int Warm()
{
    static const int warm = qMax(4, std::thread::hardware_concurrency() > 0 ? int(std::thread::hardware_concurrency()) : 4);
    return warm;
}
// How often a waiting decode looks at its cancel token.
constexpr int kTickMs = 10;
// How often it looks whether its decoder still makes progress, and how long
// a decoder may sleep without using any CPU before it is taken for stuck.
constexpr int kProgressEveryMs = 200;
constexpr int kStuckMs = 4000;

struct Child {
    pid_t pid = -1;
    int sock = -1;
};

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

void Reap(Child& child)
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

// What /proc says of a process: its state letter and the CPU it has used
// (all its threads, in clock ticks). No state when it is gone.
struct Progress {
    char state = 0;
    quint64 cpu = 0;
};

Progress ProgressOf(pid_t pid)
{
    char path[48];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[1024];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return {};
    text[n] = 0;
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

// Stopped (a signal or a tracer), a zombie, or gone: no decode from it.
bool Unfit(const Progress& p)
{
    return p.state == 0 || p.state == 'T' || p.state == 't' || p.state == 'Z' || p.state == 'X';
}

// An idle child, or a new one; invalid when none can be started.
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

void Unbusy(pid_t pid)
{
    Pool& pool = ThePool();
    std::lock_guard lock(pool.lock);
    pool.busy.erase(std::remove(pool.busy.begin(), pool.busy.end(), pid), pool.busy.end());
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

bool SendRequest(const Child& child, const DecoderWire::Request& request, int fd)
{
    return DecoderWire::Send(child.sock, &request, sizeof request, fd);
}

// The formats a decoder may answer in, checked as a number before any
// QImage::Format is formed from it.
bool IsWireFormat(int format)
{
    return format > QImage::Format_Invalid && format < QImage::NImageFormats
        && DecoderWire::IsWireFormat(QImage::Format(format));
}

// The highest resolution whose dots per metre still fit the picture's int.
constexpr int kMaxResolution = int(qint64(INT_MAX) * 254 / 10000);
// Bits a decoder may report per pixel: up to four channels of 32-bit floats.
constexpr int kMaxDepth = 128;

// `inner` no larger than `outer`, either way round (a picture turned upright
// by its orientation is weighed as stored).
bool Within(QSize inner, QSize outer)
{
    return qMax(inner.width(), inner.height()) <= qMax(outer.width(), outer.height())
        && qMin(inner.width(), inner.height()) <= qMin(outer.width(), outer.height());
}

// The answer's picture, and the whole it was reduced from, within the memory
// rule in bytes at the answer's bytes a pixel (never counted below 32 bits,
// as the decoder held the whole at least so); 64 bits a pixel only for a
// picture whose header declared deeper samples than 8 bits.
bool WithinMemoryRule(const DecoderWire::Answer& a, int bits, const Job& job)
{
    const qint64 bytesPerPixel = qMax(4, bits / 8);
    if (bytesPerPixel > (job.deep ? 8 : 4))
        return false;
    const qint64 pixels = PictureDecoder::kMaxBytes / bytesPerPixel;
    if (a.width <= 0 || a.height <= 0 || qint64(a.width) * a.height > pixels)
        return false;
    return a.fullWidth >= a.width && a.fullHeight >= a.height && qint64(a.fullWidth) * a.fullHeight <= pixels;
}

// The answer's picture is one an honest decoder could have made for `job`.
bool Believable(const DecoderWire::Answer& a, const Job& job)
{
    if (!IsWireFormat(a.format))
        return false;
    const int bits = QImage::toPixelFormat(QImage::Format(a.format)).bitsPerPixel();
    if (!WithinMemoryRule(a, bits, job))
        return false;
    // Lines as Qt lays them out: whole 32-bit words, with no more than a
    // little room after the pixels.
    const qint64 least = (qint64(a.width) * bits + 31) / 32 * 4;
    if (a.bytesPerLine < least || a.bytesPerLine % 4 != 0 || a.bytesPerLine > least + 64)
        return false;
    if (a.depth < 1 || a.depth > kMaxDepth || a.resolution < 1 || a.resolution > kMaxResolution)
        return false;
    const QSize image(a.width, a.height);
    const QSize full(a.fullWidth, a.fullHeight);
    if (job.weighed.isValid() && !Within(full, job.weighed))
        return false;
    // A reduced picture is the smallest eighth of the whole that still fills
    // what was asked: never more than an eighth of the whole past it.
    const int longer = qMax(image.width(), image.height());
    const int past = int((qint64(qMax(full.width(), full.height())) + 7) / 8) + 1;
    if (!job.fitInto.isEmpty())
        return longer <= qMax(job.fitInto.width(), job.fitInto.height()) + past;
    if (job.longSide > 0)
        return longer <= job.longSide + past;
    return image == full;
}

// The bytes of the answer's picture.
qint64 PictureBytes(const DecoderWire::Answer& a)
{
    return qint64(a.bytesPerLine) * a.height;
}

// Memory the decoder can no longer shrink, grow or write, of at least
// `bytes`: mapped, it can neither fault nor change under the program.
bool Sealed(int fd, qint64 bytes)
{
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat st {};
    return seals >= 0 && (seals & kSeals) == kSeals && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size >= bytes;
}

// The picture over `at`, a mapping of the answer's bytes that becomes the
// picture's own. The answer has been checked.
DecodedPicture Picture(const DecoderWire::Answer& answer, void* at)
{
    const qint64 bytes = PictureBytes(answer);
    DecodedPicture out;
    out.image = ReleasedPicture::OverMapping(at, bytes, QSize(answer.width, answer.height), answer.bytesPerLine,
                                             QImage::Format(answer.format));
    if (out.image.isNull())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    const int dpm = int((qint64(answer.resolution) * 10000 + 127) / 254);
    out.image.setDotsPerMeterX(dpm);
    out.image.setDotsPerMeterY(dpm);
    out.fullSize = QSize(answer.fullWidth, answer.fullHeight);
    out.resolution = answer.resolution;
    out.depth = answer.depth;
    return out;
}

// Gone: its end of the socket closed. Garbled: it said something that is
// no answer.
enum class Wait { Answered, Gone, Garbled, Cancelled, TimedOut, Stuck };

// Listens to a child for its answer and what follows it, with one deadline
// for all of it, looking at the cancel token (and the quit) at every tick,
// and at the child's progress now and then: stopped, or asleep without
// using CPU for long, it is stuck. One that waits for the disk or for a
// processor is not.
class Listener {
public:
    Listener(const Child& child, int waitMs)
        : m_child(child), m_waitMs(waitMs), m_cpu(ProgressOf(child.pid).cpu)
    {
        m_clock.start();
    }

    // The next datagram into `data` (at most `size` bytes); `got` is its
    // length (with MSG_TRUNC in `flags`, its whole length).
    Wait Next(void* data, qsizetype size, int& fd, bool& surplus, qsizetype& got, int flags = 0)
    {
        for (;;) {
            if (PictureDecoder::Cancelled())
                return Wait::Cancelled;
            const qint64 now = m_clock.elapsed();
            if (now > m_waitMs)
                return Wait::TimedOut;
            if (now - m_lookedAt >= kProgressEveryMs) {
                m_lookedAt = now;
                const Progress p = ProgressOf(m_child.pid);
                if (p.state == 'T' || p.state == 't')
                    return Wait::Stuck;
                if (p.cpu != m_cpu || p.state == 'R' || p.state == 'D') {
                    m_cpu = p.cpu;
                    m_movedAt = now;
                } else if (p.state != 0 && now - m_movedAt > kStuckMs) {
                    return Wait::Stuck;
                }
            }
            pollfd p{m_child.sock, POLLIN, 0};
            const int ready = ::poll(&p, 1, kTickMs);
            if (ready < 0 && errno != EINTR)
                return Wait::Gone;
            if (ready <= 0)
                continue;
            got = DecoderWire::Receive(m_child.sock, data, size, &fd, MSG_DONTWAIT | flags, &surplus);
            if (got == 0 || (got < 0 && errno != EAGAIN))
                return Wait::Gone;
            if (got < 0)
                continue;
            return Wait::Answered;
        }
    }

    Wait Answer(DecoderWire::Answer& answer, int& shared, bool& surplus)
    {
        qsizetype got = 0;
        const Wait wait = Next(&answer, sizeof answer, shared, surplus, got);
        if (wait == Wait::Answered && (got != qsizetype(sizeof answer) || answer.magic != DecoderWire::kMagic))
            return Wait::Garbled;
        return wait;
    }

private:
    const Child& m_child;
    const int m_waitMs;
    QElapsedTimer m_clock;
    qint64 m_lookedAt = 0;
    qint64 m_movedAt = 0;
    quint64 m_cpu = 0;
};

// The pixels a streamed answer announced, into memory of the program's own;
// Answered when every byte came, in datagrams no longer than their bound
// and without descriptors. The answer has been checked.
Wait ReceivePixels(Listener& listener, const DecoderWire::Answer& answer, void* at)
{
    auto* into = static_cast<char*>(at);
    for (qint64 got = 0; got < answer.bytes;) {
        const qint64 room = qMin(DecoderWire::kChunkBytes, answer.bytes - got);
        int fd = -1;
        bool surplus = false;
        qsizetype n = 0;
        const Wait wait = listener.Next(into + got, qsizetype(room), fd, surplus, n, MSG_TRUNC);
        if (fd >= 0) {
            ::close(fd);
            return Wait::Garbled;
        }
        if (wait != Wait::Answered)
            return wait;
        if (surplus || n <= 0 || n > room)
            return Wait::Garbled;
        got += n;
    }
    return Wait::Answered;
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

// A decoder whose socket closed before it answered, waited for until it is
// gone and reaped: true when something outside ended it, so the picture it
// had says nothing of the file. A decoder that ended itself (crashed on the
// picture, stopped by its own limits, or left of its own accord) or that
// lives on without its socket tells against the file.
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

// The answer of a child that answered, believed only as far as it can be
// checked. A child caught in a lie is killed, and its picture is damaged.
DecodedPicture Accept(Child& child, quint64 generation, const Job& job, const DecoderWire::Answer& answer,
                      int shared, bool surplus)
{
    bool lied = false;
    DecodedPicture out = Answered(answer, shared, surplus, job, lied);
    if (shared >= 0)
        ::close(shared);
    if (lied)
        Kill(child);
    else
        GiveBack(child, generation);
    return out;
}

} // namespace

DecodedPicture Answered(const DecoderWire::Answer& answer, int shared, bool surplus, const Job& job, bool& lied)
{
    lied = true;
    // Pixels that were to follow on the socket come here only when their
    // answer is not believed.
    if (surplus || answer.streamed != 0)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    if (answer.failure != int(PictureFailure::None)) {
        // A failure comes alone, and is one of those a decoder can have.
        if (shared >= 0 || answer.failure < int(PictureFailure::Unreadable)
            || answer.failure > int(PictureFailure::Cancelled))
            return DecodedPicture::Failed(PictureFailure::Damaged);
        lied = false;
        return DecodedPicture::Failed(PictureFailure(answer.failure));
    }
    if (shared < 0 || !Believable(answer, job) || !Sealed(shared, PictureBytes(answer)))
        return DecodedPicture::Failed(PictureFailure::Damaged);
    lied = false;
    // The child's shared memory as the picture itself: no copy is made.
    // Private: the program's own writes (an edit in place) stay its own.
    void* at = ::mmap(nullptr, size_t(PictureBytes(answer)), PROT_READ | PROT_WRITE, MAP_PRIVATE, shared, 0);
    if (at == MAP_FAILED)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    return Picture(answer, at);
}

DecodedPicture Decode(int fd, const Job& job)
{
    if (PictureDecoder::Cancelled())
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    DecoderWire::Request request;
    strncpy(request.format, job.format.constData(), sizeof request.format - 1);
    request.fitWidth = job.fitInto.isEmpty() ? 0 : job.fitInto.width();
    request.fitHeight = job.fitInto.isEmpty() ? 0 : job.fitInto.height();
    request.longSide = job.longSide;
    // A decoder found gone before it had the picture costs nothing (an idle
    // one killed, its end not yet seen); one lost with the picture in hand,
    // stuck or ended from outside, gets the picture tried once more on a
    // fresh decoder.
    int foundGone = 0;
    bool triedAgain = false;
    for (;;) {
        Limits limits;
        quint64 generation = 0;
        Child child = Take(limits, generation);
        request.cpuSeconds = limits.cpuSeconds;
        if (child.pid <= 0)
            return DecodedPicture::Failed(PictureFailure::Unsupported);  // no decoder to run
        if (!SendRequest(child, request, fd)) {
            Kill(child);
            if (++foundGone <= Warm() && !PictureDecoder::Cancelled())
                continue;
            return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled
                                                                      : PictureFailure::Damaged);
        }
        DecoderWire::Answer answer;
        int shared = -1;
        bool surplus = false;
        Listener listener(child, limits.waitMs);
        Wait wait = listener.Answer(answer, shared, surplus);
        if (wait == Wait::Answered && answer.streamed == 1 && answer.failure == int(PictureFailure::None)
            && shared < 0 && !surplus) {
            // Pixels that follow on the socket are weighed as any answer's
            // before a byte of memory is given to them.
            if (!Believable(answer, job) || answer.bytes != PictureBytes(answer))
                return Accept(child, generation, job, answer, shared, surplus);
            void* at = ::mmap(nullptr, size_t(answer.bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
            if (at == MAP_FAILED) {
                Kill(child);
                return DecodedPicture::Failed(PictureFailure::TooLarge);
            }
            wait = ReceivePixels(listener, answer, at);
            if (wait == Wait::Answered) {
                GiveBack(child, generation);
                return Picture(answer, at);
            }
            ::munmap(at, size_t(answer.bytes));
        } else if (wait == Wait::Answered) {
            return Accept(child, generation, job, answer, shared, surplus);
        }
        if (shared >= 0)
            ::close(shared);
        const bool outside = wait == Wait::Gone && EndedFromOutside(child);
        Kill(child);
        if (wait == Wait::Cancelled)
            return DecodedPicture::Failed(PictureFailure::Cancelled);
        if ((wait == Wait::Stuck || outside) && !triedAgain && !PictureDecoder::Cancelled()) {
            triedAgain = true;
            continue;
        }
        // Crashed, killed by its limits, garbled, or still at it: the file
        // is damaged as far as anybody can tell.
        return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
    }
}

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
