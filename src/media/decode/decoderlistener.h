#pragma once
// Listens to a busy decoder for its answer and what follows it, looking at
// the cancel token (and the quit) at every tick, and at the decoder's
// progress now and then: stopped, or asleep without using CPU or reading its
// file for long, it is stuck. One that waits for the disk or for a processor
// is not, nor one asleep in a read of its file, however long its medium
// takes to answer (it waits until the bytes come or the decode is no longer
// wanted). One deadline holds for all of it, counting only the decoder's own
// time (while it runs, and the CPU it uses while it sleeps): the time its
// file's bytes take to come, however slow its medium, is the medium's. For
// DecoderHost; runs on the thread that decodes.
#include "media/decode/decoderpool.h"
#include "media/decode/decoderwire.h"

#include <QElapsedTimer>

class DecoderListener {
public:
    // Gone: its end of the socket closed. Garbled: it said something that is
    // no answer.
    enum class Wait { Answered, Gone, Garbled, Cancelled, TimedOut, Stuck };

    // `file` is the program's descriptor of the file the decoder reads, and
    // `fileBytes` its size (-1: not known): its reading counts as progress up
    // to a few times that.
    DecoderListener(const DecoderPool::Child& child, int waitMs, int file, qint64 fileBytes);

    // The next datagram into `data` (at most `size` bytes); `got` is its
    // length (with MSG_TRUNC in `flags`, its whole length).
    Wait Next(void* data, qsizetype size, int& fd, bool& surplus, qsizetype& got, int flags = 0);
    // The answer, with the descriptor and the surplus that came with it.
    Wait Answer(DecoderWire::Answer& answer, int& shared, bool& surplus);
    // The pixels a streamed answer announced, into memory of the program's
    // own; Answered when every byte came, in datagrams no longer than their
    // bound and without descriptors. The answer has been checked.
    Wait Pixels(const DecoderWire::Answer& answer, void* at);

private:
    // Looks at the decoder's progress; Answered while it goes on.
    Wait Look();

    const DecoderPool::Child& m_child;
    const int m_waitMs;
    const int m_file;
    QElapsedTimer m_clock;
    qint64 m_lookedAt = 0;
    qint64 m_movedAt = 0;
    // The decoder's own time so far, what the deadline counts.
    qint64 m_charged = 0;
    quint64 m_cpu = 0;
    // Bytes it had read, and up to where its reading counts.
    quint64 m_read = 0;
    quint64 m_readUpTo = 0;
};
