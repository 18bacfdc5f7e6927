/*
 * Passes one message per call over a socket, with at most one file descriptor carried beside it as
 * SCM_RIGHTS control data. Both directions retry on EINTR. IsWireFormat names the image formats
 * allowed on the wire.
 */
#include "media/view/decoderwire.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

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
    iovec iov{const_cast<void*>(data), size_t(size)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Control data is attached only for a descriptor of 0 or more; otherwise the message goes
    // without it.
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t n;
    do {
        // A side that has gone is a failed send, never a SIGPIPE.
        n = ::sendmsg(sock, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // A partial send counts as a failure.
    return n == ssize_t(size);
}

qsizetype Receive(int sock, void* data, qsizetype size, int* fd, int flags)
{
    iovec iov{data, size_t(size)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // Close-on-exec is set on a received descriptor, so later spawned helpers do not inherit
        // it.
        n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC | flags);
    } while (n < 0 && errno == EINTR);
    // fd is written only when an SCM_RIGHTS part arrives; otherwise it keeps the caller's value,
    // which Decode sets to -1.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n > 0 && c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            memcpy(fd, CMSG_DATA(c), sizeof *fd);
    // -1 on error, 0 when the peer has closed.
    return qsizetype(n);
}

} // namespace DecoderWire
