#pragma once
// The decoderanswer target's inputs: a decoder's answer as it comes off the
// socket, the job it answers and what comes with it. Shared by the target,
// the decoder that plays an input back over a real socket (answerplayer)
// and the seeds' maker, so the three never disagree on the layout.
//
// An input is a Case (its bytes as the machine holds them), then the rest:
// for an answer read straight from its bytes, the content of its shared
// memory; for one played back by a decoder process, the datagrams that
// follow the answer on the socket, each a 32-bit length and then its bytes
// (as many as the input still has; the rest of the datagram is filler),
// which its shared memory holds too.
#include "media/decode/decoderwire.h"

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace AnswerInput {

// Bits of Case::how.
enum : quint8 {
    kDeepJob = 1,        // the header declared samples of more than 8 bits
    kThroughDecoder = 2, // played back by a decoder process over its socket
};

// The descriptor beside the answer: its kind in Case::memory's top three
// bits (0 none, 1 a pipe, 2 memory that cannot be sealed, 3 memory with the
// seals of the low four bits, 4 and more sealed whole).
inline int DescriptorKind(quint8 memory) { return memory >> 5; }

struct Case {
    DecoderWire::Answer answer;
    quint16 fitWidth = 0;
    quint16 fitHeight = 0;
    quint16 longSide = 0;
    quint16 weighedWidth = 0;
    quint16 weighedHeight = 0;
    quint8 how = 0;
    quint8 memory = 0;
    quint32 length = 0;  // of the shared memory (at most 4 MiB of it is made)
    quint8 surplus = 0;  // bit 0: a second descriptor comes along
};

// The case at the input's start (missing bytes are zero), and the rest.
inline Case Read(const uint8_t*& at, size_t& left)
{
    Case c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    const size_t n = qMin(sizeof c, left);
    std::memcpy(static_cast<void*>(&c), at, n);
    at += n;
    left -= n;
    return c;
}

inline QByteArray Bytes(const Case& c)
{
    return QByteArray(reinterpret_cast<const char*>(&c), sizeof c);
}

// A datagram's record in the rest of a played-back input.
inline QByteArray Datagram(const QByteArray& bytes)
{
    const quint32 n = quint32(bytes.size());
    return QByteArray(reinterpret_cast<const char*>(&n), sizeof n) + bytes;
}

// The bytes of a case's shared memory: at most 4 MiB, as every byte the
// checks let through is read.
inline qint64 Length(const Case& c) { return c.length & 0x3FFFFF; }

// The descriptor a case's answer comes with: -1, or one the caller closes.
// Shared memory holds `content` from its start.
inline int Descriptor(const Case& c, const uint8_t* content, size_t contentSize)
{
    const int kind = DescriptorKind(c.memory);
    if (kind == 0)
        return -1;
    if (kind == 1) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            std::abort();
        (void)!::write(ends[1], content, qMin<size_t>(contentSize, 4096));
        ::close(ends[1]);
        return ends[0];
    }
    const bool sealable = kind != 2;
    const int fd = ::memfd_create("answer", MFD_CLOEXEC | (sealable ? MFD_ALLOW_SEALING : 0));
    if (fd < 0)
        std::abort();
    const off_t length = off_t(Length(c));
    if (::ftruncate(fd, length) != 0)
        std::abort();
    (void)!::pwrite(fd, content, qMin<size_t>(contentSize, size_t(length)), 0);
    int seals = 0;
    if (kind >= 4)
        seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    else if (kind == 3)
        seals = (c.memory & 1 ? F_SEAL_SHRINK : 0) | (c.memory & 2 ? F_SEAL_GROW : 0)
            | (c.memory & 4 ? F_SEAL_WRITE : 0) | (c.memory & 8 ? F_SEAL_SEAL : 0);
    if (seals && sealable)
        ::fcntl(fd, F_ADD_SEALS, seals);
    return fd;
}

} // namespace AnswerInput
