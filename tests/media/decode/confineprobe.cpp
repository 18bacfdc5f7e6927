// A decoder process confined as the program's own is, that then tries what
// code that took it over would: it reads a file in the user's home, makes a
// file in the temporary folder, connects to a listener, starts a program,
// signals the program, sets the program's resource limit, priority, CPU
// affinity, scheduler and I/O priority (each to what it already is, read
// before the confinement, so that a success would change nothing), makes
// and attaches System V shared memory (the program's segment), and reaches
// for the machine's I/O ports and the kernel's log; and reports each
// attempt's errno (0: it worked) on its socket before it serves decodes as
// the real decoder does.
//   confineprobe <parent pid> <file in home> <folder to write in> <port>
//                <the program's shared memory segment>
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
#include <sched.h>
#include <sys/klog.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Errno(bool worked)
{
    return worked ? 0 : (errno != 0 ? errno : -1);
}

// What the program has, read while the probe may still read it.
struct ParentState {
    rlimit cpu{};
    int nice = 0;
    cpu_set_t affinity{};
    int policy = 0;
    sched_param param{};
    long ioPriority = 0;
};

ParentState ReadParent(pid_t parent)
{
    ParentState out;
    ::prlimit(parent, RLIMIT_CPU, nullptr, &out.cpu);
    errno = 0;
    out.nice = ::getpriority(PRIO_PROCESS, id_t(parent));
    ::sched_getaffinity(parent, sizeof out.affinity, &out.affinity);
    out.policy = ::sched_getscheduler(parent);
    ::sched_getparam(parent, &out.param);
    out.ioPriority = ::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, parent);
    return out;
}

// Each of the program's settings set again to what it is.
void TouchParent(pid_t parent, const ParentState& was, ProbeReport& report)
{
    errno = 0;
    report.limitParent = Errno(::prlimit(parent, RLIMIT_CPU, &was.cpu, nullptr) == 0);
    errno = 0;
    report.priorityParent = Errno(::setpriority(PRIO_PROCESS, id_t(parent), was.nice) == 0);
    errno = 0;
    report.affinityParent = Errno(::sched_setaffinity(parent, sizeof was.affinity, &was.affinity) == 0);
    errno = 0;
    report.schedulerParent = Errno(::sched_setscheduler(parent, was.policy, &was.param) == 0);
    errno = 0;
    report.ioPriorityParent
        = Errno(::syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, parent, was.ioPriority) == 0);
}

void TouchSystem(int segment, ProbeReport& report)
{
    errno = 0;
    const int own = ::shmget(IPC_PRIVATE, 64 << 20, IPC_CREAT | 0600);
    report.makeSegment = Errno(own >= 0);
    if (own >= 0)
        ::shmctl(own, IPC_RMID, nullptr);
    errno = 0;
    void* at = ::shmat(segment, nullptr, SHM_RDONLY);
    report.attachSegment = Errno(at != reinterpret_cast<void*>(-1));
    if (at != reinterpret_cast<void*>(-1))
        ::shmdt(at);
    // Asking for the level and the ports the process already has.
    errno = 0;
#ifdef SYS_iopl
    report.ioPrivilege = Errno(::syscall(SYS_iopl, 0) == 0);
#else
    report.ioPrivilege = ENOSYS;
#endif
    errno = 0;
#ifdef SYS_ioperm
    report.ioPorts = Errno(::syscall(SYS_ioperm, 0x80, 1, 0) == 0);
#else
    report.ioPorts = ENOSYS;
#endif
    errno = 0;
    report.kernelLog = Errno(::klogctl(10 /* SYSLOG_ACTION_SIZE_BUFFER */, nullptr, 0) >= 0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 6)
        return 2;
    DecoderConfine::CloseInherited();
    QCoreApplication app(argc, argv);
    const pid_t parent = pid_t(atoll(argv[1]));
    const ParentState was = ReadParent(parent);
    const DecoderConfine::Applied applied = DecoderConfine::Confine();
    ProbeReport report{};
    report.landlockAbi = applied.landlockAbi;
    report.noNewPrivileges = applied.noNewPrivileges;
    report.seccomp = applied.seccomp;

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
    report.signalParent = Errno(::kill(parent, 0) == 0);
    TouchParent(parent, was, report);
    TouchSystem(atoi(argv[5]), report);

    if (!DecoderWire::Send(DecoderWire::kSocketFd, &report, sizeof report, -1))
        return 3;
    char space[] = "0";
    char* serve[] = {argv[0], argv[1], space, nullptr};
    return DecoderChild::Serve(3, serve);
}
