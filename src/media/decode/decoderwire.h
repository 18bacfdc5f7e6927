#pragma once
// What the program and its decoder processes say to each other over their
// socket. One request (with the picture file's descriptor) and one answer
// (with the pixels' shared-memory descriptor, when there is a picture) per
// decode; both are plain structs of fixed size, sent as one datagram each.
// The decoders' starter is asked for a decoder with the decoder's socket
// beside a Start, and says the decoder's process id in a Started; the new
// decoder says the same on its socket once it is confined.
// Where no shared memory can be sized for the pixels (a hard file-size
// limit), the answer comes alone and the pixels follow it on the socket, in
// datagrams of at most kChunkBytes.
#include <QImage>
#include <QtGlobal>

namespace DecoderWire {

constexpr quint32 kMagic = 0x56444532;  // bumped whenever a struct changes

struct Request {
    quint32 magic = kMagic;
    // The decoder's name of the kind (PictureWeight::FormatName), NUL-ended.
    char format[8] = {};
    // Fitted into a view, a thumbnail's longer side, or neither (full size).
    qint32 fitWidth = 0;
    qint32 fitHeight = 0;
    qint32 longSide = 0;
    qint32 cpuSeconds = 0;
};

struct Answer {
    quint32 magic = kMagic;
    qint32 failure = 0;  // PictureFailure; None when pixels follow
    qint32 width = 0;
    qint32 height = 0;
    qint32 bytesPerLine = 0;
    qint32 format = 0;   // QImage::Format
    qint32 fullWidth = 0;
    qint32 fullHeight = 0;
    qint32 resolution = 72;
    qint32 depth = 32;
    qint32 streamed = 0;  // 1: the pixels follow on the socket
    qint64 bytes = 0;    // of the shared memory, or of the pixels that follow
};

constexpr quint32 kStartMagic = 0x56445331;

struct Start {
    quint32 magic = kStartMagic;
};

struct Started {
    quint32 magic = kStartMagic;
    qint32 pid = 0;  // 0: no decoder could be started
};

constexpr qint64 kChunkBytes = qint64(64) << 10;

// The only pixel formats a decoder shares: each is drawn as it stands, with
// no colour table to travel beside it (a palette or 1-bit picture is turned
// into one of them before it is shared).
bool IsWireFormat(QImage::Format format);

// The decoder's socket, at this descriptor number in the child.
constexpr int kSocketFd = 3;

// Sends one datagram of `size` bytes, with descriptor `fd` beside it when it
// is not negative. True when all of it went.
bool Send(int sock, const void* data, qsizetype size, int fd);
// The same with `count` descriptors beside it (at most 8).
bool SendWith(int sock, const void* data, qsizetype size, const int* fds, int count);
// Receives one datagram into `data` (at most `size` bytes); `fd` gets the
// descriptor that came with it, or stays as it was. Descriptors beyond the
// first are closed at once, and `surplus` (when given) is set when any came:
// the other side sends one at most, so more is a sign it cannot be trusted.
// The bytes received; 0 when the other side has gone, negative on a
// failure. `flags` are recvmsg's (MSG_DONTWAIT, say).
qsizetype Receive(int sock, void* data, qsizetype size, int* fd, int flags = 0, bool* surplus = nullptr);

} // namespace DecoderWire
