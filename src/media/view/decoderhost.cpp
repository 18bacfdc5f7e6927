/*
 * Runs picture decodes in separate helper processes. Decode takes a child from a shared pool, or
 * has the Spawner thread start one, and sends it the request and the open file descriptor over a
 * seqpacket socket. It then waits for the answer, checking for cancel and a deadline, and maps the
 * shared memory the answer carries as the image. A child that answers goes back to the idle list
 * unless the limits changed meanwhile (a generation counter tells), the list is full or a quit was
 * asked; any other child is killed and waited for. The idle and busy lists and the limits sit
 * behind one mutex, and children are reaped outside it.
 */
#include "media/view/decoderhost.h"

#include "media/view/decoderwire.h"
#include "media/view/releasedpicture.h"
#include "platform/folders.h"
#include "platform/quit.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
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
    // Computed once on first call and never less than 4: on an 8-thread machine 8, and 4 when the
    // thread count is unknown (0).
    static const int warm = qMax(4, std::thread::hardware_concurrency() > 0 ? int(std::thread::hardware_concurrency()) : 4);
    return warm;
}
// How often a waiting decode looks at its cancel token.
constexpr int kTickMs = 10;

// A pid of -1 and a socket of -1 mean no child; Take returns this when none could be started.
struct Child {
    pid_t pid = -1;
    int sock = -1;
};

QString HelperPath()
{
#ifdef VAROLUNE_DECODER_BUILD_PATH
    return Platform::ProgramBeside(QStringLiteral("varolune-decoder"), QStringLiteral(VAROLUNE_DECODER_BUILD_PATH));
#else
    return Platform::ProgramBeside(QStringLiteral("varolune-decoder"));
#endif
}

// SIGKILL, then waitpid retried on EINTR, so the child is collected and leaves no zombie.
void Reap(Child& child)
{
    if (child.pid > 0) {
        ::kill(child.pid, SIGKILL);
        while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (child.sock >= 0)
        ::close(child.sock);
    // Reset to the invalid state, so reaping the same Child again does nothing.
    child = Child();
}

// Children are started from one thread that lives as long as the program:
// a child asks to be killed when the thread that started it ends, and a
// pool thread that expires must not take its idle children with it.
class Spawner {
public:
    static Spawner& Get()
    {
        // Never destroyed, so the detached thread's pointer to it stays valid up to program exit.
        static Spawner* spawner = new Spawner;
        return *spawner;
    }

    // Queues a start job tagged with a ticket and blocks until a result with that ticket is
    // posted; several callers may wait at once, and each takes only its own result.
    Child Spawn(qint64 addressSpace)
    {
        std::unique_lock lock(m_lock);
        // Tickets only grow, so two waiting callers never mistake each other's child.
        const quint64 mine = ++m_asked;
        m_queue.push_back([this, addressSpace, mine] {
            const Child child = Start(addressSpace);
            std::lock_guard done(m_lock);
            m_results.push_back({mine, child});
        });
        // One condition variable serves both the runner waiting for jobs and callers waiting for
        // results, so all are woken; waking one could wake a caller instead of the runner.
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
            // The job runs without the lock held, so other callers can queue meanwhile; it takes
            // the lock itself to post its result.
            job();
            m_wake.notify_all();
        }
    }

    // The parent keeps pair[0]; the child's end is duplicated onto DecoderWire::kSocketFd, and
    // dup2 clears close-on-exec on the copy, so that descriptor survives the exec. Argv carries
    // the helper path, this process's pid and the address-space limit. On any failure both ends
    // are closed and an invalid Child is returned.
    static Child Start(qint64 addressSpace)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], DecoderWire::kSocketFd);
        const QByteArray path = QFile::encodeName(HelperPath());
        const QByteArray parent = QByteArray::number(qint64(::getpid()));
        const QByteArray space = QByteArray::number(addressSpace);
        char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(parent.constData()),
                        const_cast<char*>(space.constData()), nullptr};
        pid_t pid = -1;
        const int failed = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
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
    // Finished children by ticket, held until their caller picks them out.
    std::vector<std::pair<quint64, Child>> m_results;
    quint64 m_asked = 0;
};

// idle holds live children with open sockets; busy holds only the pids of children handed out, so
// EndAll can signal them; limitsGeneration is raised by SetLimits so children started under older
// limits are not put back.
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

// An idle child, or a new one; invalid when none can be started.
Child Take(Limits& limits, quint64& generation)
{
    Pool& pool = ThePool();
    {
        std::lock_guard lock(pool.lock);
        // The generation is read together with these limits; if SetLimits runs before the spawn
        // below, the child carries the old generation and GiveBack reaps it.
        limits = pool.limits;
        generation = pool.limitsGeneration;
        while (!pool.idle.empty()) {
            Child child = pool.idle.back();
            pool.idle.pop_back();
            // One that died while idle (killed from outside) is of no use.
            pollfd p{child.sock, POLLIN, 0};
            // An idle child sends nothing, so readiness (data, hang-up) or a poll error means it
            // is gone or out of step.
            if (::poll(&p, 1, 0) != 0) {
                Reap(child);
                continue;
            }
            pool.busy.push_back(child.pid);
            return child;
        }
    }
    // Outside the pool lock, since Spawn blocks until the process is started.
    Child child = Spawner::Get().Spawn(limits.addressSpace);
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

// The pool keeps at most Warm() idle children: with Warm() at 8 and 8 already idle, this child is
// reaped.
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

// Drops the pid from busy before reaping, so EndAll cannot signal a pid already collected.
void Kill(Child& child)
{
    Unbusy(child.pid);
    Reap(child);
}

bool SendRequest(const Child& child, const DecoderWire::Request& request, int fd)
{
    return DecoderWire::Send(child.sock, &request, sizeof request, fd);
}

// The child's shared memory as the picture itself: no copy is made.
DecodedPicture Picture(const DecoderWire::Answer& answer, int shared)
{
    const auto format = QImage::Format(answer.format);
    // Checked before mapping: bytesPerLine 4000 and height 3000 need at least 12,000,000 bytes in
    // answer.bytes. The product is taken in qint64 so it cannot overflow int.
    if (answer.width <= 0 || answer.height <= 0 || format <= QImage::Format_Invalid
        || format >= QImage::NImageFormats || answer.bytesPerLine <= 0
        || qint64(answer.bytesPerLine) * answer.height > answer.bytes)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    // The caller closes the descriptor after this; the mapping stays valid without it.
    void* at = ::mmap(nullptr, size_t(answer.bytes), PROT_READ | PROT_WRITE, MAP_SHARED, shared, 0);
    if (at == MAP_FAILED)
        return DecodedPicture::Failed(PictureFailure::TooLarge);
    DecodedPicture out;
    out.image = ReleasedPicture::OverMapping(at, answer.bytes, QSize(answer.width, answer.height),
                                             answer.bytesPerLine, format);
    if (out.image.isNull())
        return DecodedPicture::Failed(PictureFailure::Damaged);
    // Dots per inch to dots per meter: 300 dpi gives 300 / 0.0254 = 11811.02, rounded to 11811.
    const int dpm = qRound(answer.resolution / 0.0254);
    out.image.setDotsPerMeterX(dpm);
    out.image.setDotsPerMeterY(dpm);
    out.fullSize = QSize(answer.fullWidth, answer.fullHeight);
    // A full size with a negative side falls back to the decoded image's size.
    if (!out.fullSize.isValid())
        out.fullSize = out.image.size();
    out.resolution = answer.resolution;
    out.depth = answer.depth;
    return out;
}

enum class Wait { Answered, Gone, Cancelled, TimedOut };

// Waits for the child's answer with a deadline, looking at the cancel
// token (and the quit) at every tick.
Wait AwaitAnswer(const Child& child, int waitMs, DecoderWire::Answer& answer, int& shared)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Cancel is checked before the deadline on every pass, so it is seen within about one
        // tick.
        if (PictureDecoder::Cancelled())
            return Wait::Cancelled;
        // With waitMs at 5000 the loop polls about 500 times of kTickMs before giving up.
        if (clock.elapsed() > waitMs)
            return Wait::TimedOut;
        pollfd p{child.sock, POLLIN, 0};
        const int ready = ::poll(&p, 1, kTickMs);
        // EINTR gives a negative count and falls through to the next tick.
        if (ready < 0 && errno != EINTR)
            return Wait::Gone;
        if (ready <= 0)
            continue;
        // Non-blocking, since poll has said the socket is readable. A closed peer reads 0 bytes,
        // and that, a short message or a wrong magic all count as Gone.
        const qsizetype n = DecoderWire::Receive(child.sock, &answer, sizeof answer, &shared, MSG_DONTWAIT);
        if (n != qsizetype(sizeof answer) || answer.magic != DecoderWire::kMagic)
            return Wait::Gone;
        return Wait::Answered;
    }
}

} // namespace

DecodedPicture Decode(int fd, const Job& job)
{
    if (PictureDecoder::Cancelled())
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    DecoderWire::Request request;
    strncpy(request.format, job.format.constData(), sizeof request.format - 1);
    // An empty fitInto is sent as 0 x 0.
    request.fitWidth = job.fitInto.isEmpty() ? 0 : job.fitInto.width();
    request.fitHeight = job.fitInto.isEmpty() ? 0 : job.fitInto.height();
    request.longSide = job.longSide;
    Limits limits;
    quint64 generation = 0;
    Child child = Take(limits, generation);
    // The CPU limit comes from the limits read together with the child, so it matches the child's
    // generation.
    request.cpuSeconds = limits.cpuSeconds;
    if (child.pid <= 0)
        return DecodedPicture::Failed(PictureFailure::Unsupported);  // no decoder to run
    // A failed send gets one retry with another child; Take may hand out a different idle one or
    // start a new one.
    if (!SendRequest(child, request, fd)) {
        // It died between decodes: a fresh one takes the picture.
        Kill(child);
        child = Take(limits, generation);
        if (child.pid <= 0 || !SendRequest(child, request, fd)) {
            Kill(child);
            return DecodedPicture::Failed(PictureFailure::Damaged);
        }
    }
    DecoderWire::Answer answer;
    int shared = -1;
    switch (AwaitAnswer(child, limits.waitMs, answer, shared)) {
    case Wait::Cancelled:
        Kill(child);
        return DecodedPicture::Failed(PictureFailure::Cancelled);
    case Wait::Gone:
    case Wait::TimedOut:
        // Crashed, killed by its limits, or still at it: the file is
        // damaged as far as anybody can tell.
        if (shared >= 0)
            ::close(shared);
        Kill(child);
        // A cancel may have come during the last tick of the wait.
        return DecodedPicture::Failed(PictureDecoder::Cancelled() ? PictureFailure::Cancelled : PictureFailure::Damaged);
    case Wait::Answered:
        break;
    }
    // Given back before the answer is looked at: a child that answered is reusable even when it
    // reports a failure.
    GiveBack(child, generation);
    if (answer.failure != int(PictureFailure::None)) {
        if (shared >= 0)
            ::close(shared);
        const int why = answer.failure;
        // The child's failure code is kept only within Unreadable to Cancelled; any other value
        // becomes Damaged.
        return DecodedPicture::Failed(why >= int(PictureFailure::Unreadable) && why <= int(PictureFailure::Cancelled)
                          ? PictureFailure(why)
                          : PictureFailure::Damaged);
    }
    // A success reported without shared memory cannot be shown.
    if (shared < 0)
        return DecodedPicture::Failed(PictureFailure::Damaged);
    DecodedPicture out = Picture(answer, shared);
    ::close(shared);
    return out;
}

// Busy children are only signalled here. Their Decode sees the closed socket as Gone and its Kill
// reaps them.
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

// Idle children are reaped now; busy ones finish under the old limits and are reaped in GiveBack,
// since their generation no longer matches.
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

// Pids of idle children first, then of busy ones.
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
