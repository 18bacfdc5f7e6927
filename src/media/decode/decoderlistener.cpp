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
// a decoder may sleep without using any CPU before it is taken for stuck.
constexpr int kProgressEveryMs = 200;
constexpr int kStuckMs = 4000;

} // namespace

using DecoderPool::ProgressOf;
using Progress = DecoderPool::Progress;

DecoderListener::DecoderListener(const DecoderPool::Child& child, int waitMs)
    : m_child(child), m_waitMs(waitMs), m_cpu(ProgressOf(child.pid).cpu)
{
    m_clock.start();
}

DecoderListener::Wait DecoderListener::Next(void* data, qsizetype size, int& fd, bool& surplus, qsizetype& got, int flags)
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
