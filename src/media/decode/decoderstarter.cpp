#include "media/decode/decoderstarter.h"

#include "media/decode/decoderchild.h"
#include "media/decode/decoderconfine.h"
#include "media/decode/decoderwire.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DecoderStarter {
namespace {

using DecoderWire::kSocketFd;

// The copy made for one file: the socket it was sent in place of the
// starter's (which it never holds again), a filter of its own, then its
// file and its end.
[[noreturn]] void Decode(int sock, pid_t program)
{
    if (::dup2(sock, kSocketFd) < 0)
        ::_exit(1);
    ::close(sock);
    // Its parent is the program, whose end must be its own.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != program)
        ::_exit(1);
    // Where the kernel has no seccomp, the rest of the confinement holds.
    DecoderConfine::Filter();
    DecoderWire::Started ready;
    ready.pid = int(::getpid());
    if (DecoderWire::Send(kSocketFd, &ready, sizeof ready, -1))
        DecoderChild::ServeNext(kSocketFd);
    // Nothing of the starter's (Qt's application, the readers) is taken
    // down: the process simply ends.
    ::_exit(0);
}

// A reader's first decode in a process sets up what its later ones find
// ready (its tables, the library calls it makes bound to their code): done
// here, once, on small pictures of the starter's own making, each copy
// starts where a decoder that had decoded before would, and pays that once
// for all files rather than once for each. Small enough to start no thread:
// a copy of a process has only the thread that made it.
void Warm()
{
    QImage sample(16, 12, QImage::Format_RGB32);
    sample.fill(Qt::gray);
    for (const char* format : {"png", "tiff", "bmp"}) {
        QByteArray bytes;
        {
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QImageWriter(&out, format).write(sample);
        }
        // Fitted, and as a thumbnail.
        for (const QSize fit : {QSize(8, 6), QSize()}) {
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            DecoderChild::DecodeAs(in, format, fit, fit.isEmpty() ? 8 : 0);
        }
    }
}

} // namespace

int Run(int argc, char* argv[])
{
    // The starter has one thread, as a copy of it must.
    DecoderConfine::ConfineAllButFilter();
    if (!DecoderChild::Prepare(argc, argv))
        return 1;
    Warm();
    const pid_t program = ::getppid();
    for (;;) {
        DecoderWire::Start start;
        int sock = -1;
        const qsizetype n = DecoderWire::Receive(kSocketFd, &start, sizeof start, &sock);
        if (n <= 0)
            return 0;  // the program closed its end
        if (n != qsizetype(sizeof start) || start.magic != DecoderWire::kStartMagic || sock < 0) {
            if (sock >= 0)
                ::close(sock);
            return 1;
        }
        // A copy of this process whose parent is the program's, not this
        // one: the program waits for it, and sees how it ended.
        const long pid = ::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, 0);
        if (pid == 0)
            Decode(sock, program);
        ::close(sock);
        DecoderWire::Started started;
        started.pid = pid > 0 ? int(pid) : 0;
        if (!DecoderWire::Send(kSocketFd, &started, sizeof started, -1))
            return 0;
    }
}

} // namespace DecoderStarter
