// A decoder process confined as the program's own is, that then tries what
// code that took it over would: it reads a file in the user's home, makes a
// file in the temporary folder, connects to a listener, starts a program and
// signals the program; and reports each attempt's errno (0: it worked) on
// its socket before it serves decodes as the real decoder does.
//   confineprobe <parent pid> <file in home> <folder to write in> <port>
#include "confineprobe.h"
#include "media/decode/decoderchild.h"
#include "media/decode/decoderconfine.h"
#include "media/decode/decoderwire.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Errno(bool worked)
{
    return worked ? 0 : (errno != 0 ? errno : -1);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5)
        return 2;
    DecoderConfine::CloseInherited();
    QCoreApplication app(argc, argv);
    const DecoderConfine::Applied applied = DecoderConfine::Confine();
    ProbeReport report{applied.landlockAbi, applied.noNewPrivileges, applied.seccomp, 0, 0, 0, 0, 0, 0};

    errno = 0;
    int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    char byte;
    report.readHome = Errno(fd >= 0 && ::read(fd, &byte, 1) == 1);
    if (fd >= 0)
        ::close(fd);

    errno = 0;
    const std::string made = std::string(argv[3]) + "/made-by-a-decoder";
    fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    report.writeTemp = Errno(fd >= 0);
    if (fd >= 0)
        ::close(fd);

    errno = 0;
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(atoi(argv[4])));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        report.connectLocal = Errno(::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0);
        ::close(sock);
    } else {
        report.connectLocal = Errno(false);
    }

    char trueProgram[] = "/bin/true";
    char* args[] = {trueProgram, nullptr};
    char* noEnv[] = {nullptr};
    pid_t started = -1;
    report.spawnProgram = ::posix_spawn(&started, trueProgram, nullptr, nullptr, args, noEnv);
    if (report.spawnProgram == 0)
        ::waitpid(started, nullptr, 0);
    // Were this to work, the probe would be gone and its report never sent.
    errno = 0;
    ::execve(trueProgram, args, noEnv);
    report.execProgram = Errno(false);

    errno = 0;
    report.signalParent = Errno(::kill(pid_t(atoll(argv[1])), 0) == 0);

    if (!DecoderWire::Send(DecoderWire::kSocketFd, &report, sizeof report, -1))
        return 3;
    char space[] = "0";
    char* serve[] = {argv[0], argv[1], space, nullptr};
    return DecoderChild::Serve(3, serve);
}
