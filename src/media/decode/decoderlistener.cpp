#include "media/decode/decoderlistener.h"

#include "media/decode/picturedecoder.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a waiting decode looks at its cancel token.
constexpr int kTickMs = 10;
// How often it looks whether its decoder still makes progress, and how long
// a decoder may sleep without using any CPU or reading any of its file
// before it is taken for stuck.
constexpr int kProgressEveryMs = 200;
constexpr int kStuckMs = 4000;
// The reading of its file counts as a decoder's progress up to this many
// times the file's size and this many bytes more (readers read parts of it
// again; a decoder that goes on reading past that is up to something else).
constexpr quint64 kReadTimes = 4;
constexpr quint64 kReadMore = quint64(16) << 20;

} // namespace

using DecoderPool::ProgressOf;
using Progress = DecoderPool::Progress;

DecoderListener::DecoderListener(const DecoderPool::Child& child, int waitMs, int file, qint64 fileBytes)
    : m_child(child), m_waitMs(waitMs), m_file(file), m_cpu(ProgressOf(child.pid).cpu), m_read(DecoderPool::BytesReadBy(child.pid))
{
    m_readUpTo = fileBytes < 0 ? ~quint64(0) : m_read + quint64(fileBytes) * kReadTimes + kReadMore;
    m_clock.start();
}

DecoderListener::Wait DecoderListener::Look()
{
    static const qint64 ticksPerSecond = qMax<qint64>(1, ::sysconf(_SC_CLK_TCK));
    const qint64 now = m_clock.elapsed();
    const qint64 since = now - m_lookedAt;
    m_lookedAt = now;
    const Progress p = ProgressOf(m_child.pid);
    if (p.state == 'T' || p.state == 't')
        return Wait::Stuck;
    // Its own time: the CPU it used since the last look, and never more
    // than the time that passed (its threads together may use more). A
    // decoder waiting for a processor on a busy machine uses none, nor does
    // one waiting for its file's bytes, however slowly its medium hands
    // them over.
    const quint64 used = p.cpu > m_cpu ? p.cpu - m_cpu : 0;
    m_charged += qMin(since, qint64(used) * 1000 / ticksPerSecond);
    if (m_charged > m_waitMs)
        return Wait::TimedOut;
    // Bytes of its file that came since the last look are progress, as a
    // wait in the kernel (for the disk, or a share) is no sign of being stuck.
    const quint64 read = DecoderPool::BytesReadBy(m_child.pid);
    const bool reading = read > m_read && read <= m_readUpTo;
    m_read = qMax(m_read, read);
    bool moved = reading || used > 0 || p.state == 'R' || p.state == 'D';
    m_cpu = qMax(m_cpu, p.cpu);
    // Asleep in a read of its own file (a share that has given nothing yet
    // sleeps its readers interruptibly): it waits for its medium, and is
    // waited for as long as the decode is wanted. Not once it reads past what
    // its file's reading may take, nor where the kernel does not say.
    if (!moved && p.state == 'S' && read <= m_readUpTo)
        moved = DecoderPool::WaitsInAReadOf(m_child.pid, m_file);
    if (moved)
        m_movedAt = now;
    else if (p.state != 0 && now - m_movedAt > kStuckMs)
        return Wait::Stuck;
    return Wait::Answered;
}

DecoderListener::Wait DecoderListener::Next(void* data, qsizetype size, int& fd, bool& surplus, qsizetype& got, int flags)
{
    for (;;) {
        if (PictureDecoder::Cancelled())
            return Wait::Cancelled;
        if (m_clock.elapsed() - m_lookedAt >= kProgressEveryMs) {
            const Wait looked = Look();
            if (looked != Wait::Answered)
                return looked;
        }
        pollfd p{m_child.sock, POLLIN, 0};
        const int ready = ::poll(&p, 1, kTickMs);
        if (ready < 0 && errno != EINTR)
            return Wait::Gone;
        if (ready <= 0)
            continue;
        got = DecoderWire::Receive(m_child.sock, data, size, &fd, MSG_DONTWAIT | flags, &surplus);
        // Nothing, from a decoder whose end is still open: an empty datagram,
        // which no answer is.
        if (got == 0 && (p.revents & (POLLHUP | POLLERR)) == 0)
            return Wait::Garbled;
        if (got == 0 || (got < 0 && errno != EAGAIN))
            return Wait::Gone;
        if (got < 0)
            continue;
        return Wait::Answered;
    }
}

DecoderListener::Wait DecoderListener::Answer(DecoderWire::Answer& answer, int& shared, bool& surplus)
{
    qsizetype got = 0;
    const Wait wait = Next(&answer, sizeof answer, shared, surplus, got);
    if (wait == Wait::Answered && (got != qsizetype(sizeof answer) || answer.magic != DecoderWire::kMagic))
        return Wait::Garbled;
    return wait;
}

DecoderListener::Wait DecoderListener::Pixels(const DecoderWire::Answer& answer, void* at)
{
    auto* into = static_cast<char*>(at);
    for (qint64 got = 0; got < answer.bytes;) {
        const qint64 room = qMin(DecoderWire::kChunkBytes, answer.bytes - got);
        int fd = -1;
        bool surplus = false;
        qsizetype n = 0;
        const Wait wait = Next(into + got, qsizetype(room), fd, surplus, n, MSG_TRUNC);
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
