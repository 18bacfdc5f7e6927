/*
 * Frames the datagrams on a decoder's socket: which image formats may cross it, a send that
 * carries the bytes with up to eight descriptors, and a receive that keeps the first descriptor
 * that arrives and closes any others. Send is SendWith for at most one descriptor.
 */
#include "media/decode/decoderwire.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace DecoderWire {

bool IsWireFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

bool Send(int sock, const void* data, qsizetype size, int fd)
{
    // A negative `fd` sends the bytes with no descriptor attached.
    return SendWith(sock, data, size, &fd, fd >= 0 ? 1 : 0);
}

bool SendWith(int sock, const void* data, qsizetype size, const int* fds, int count)
{
    constexpr int kMost = 8;
    // The control buffer holds at most kMost descriptors, so a larger count is refused before
    // anything is written.
    if (count < 0 || count > kMost)
        return false;
    iovec iov{const_cast<void*>(data), size_t(size)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMost)] = {};
    if (count > 0) {
        msg.msg_control = control;
        // Sized for the descriptors actually sent, not for the buffer's room: one descriptor gives
        // CMSG_SPACE(sizeof(int)).
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * size_t(count));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * size_t(count));
        memcpy(CMSG_DATA(c), fds, sizeof(int) * size_t(count));
    }
    ssize_t n;
    do {
        // A side that has gone is a failed send, never a SIGPIPE.
        n = ::sendmsg(sock, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // Only a send of the whole payload succeeds; a short or failed send returns false.
    return n == ssize_t(size);
}

qsizetype Receive(int sock, void* data, qsizetype size, int* fd, int flags, bool* surplus)
{
    iovec iov{data, size_t(size)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Room for several, so that a sender's extra descriptors arrive here to
    // be closed (the kernel drops those that find no room).
    constexpr int kRoom = 8;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRoom)] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC | flags);
    } while (n < 0 && errno == EINTR);
    // A truncated control part means the kernel dropped descriptors, so the message is reported as
    // carrying surplus ones.
    bool more = n >= 0 && (msg.msg_flags & MSG_CTRUNC);
    bool first = true;
    for (cmsghdr* c = n >= 0 ? CMSG_FIRSTHDR(&msg) : nullptr; c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // For example, a cmsg_len of CMSG_LEN(2 * sizeof(int)) gives two descriptors.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int got;
            memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
            if (first) {
                *fd = got;
                first = false;
            } else {
                ::close(got);
                more = true;
            }
        }
    }
    if (surplus)
        *surplus = more;
    // -1 on failure, with errno set; 0 when the other end has closed.
    return qsizetype(n);
}

} // namespace DecoderWire
