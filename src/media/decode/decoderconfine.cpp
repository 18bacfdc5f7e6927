#include "media/decode/decoderconfine.h"

#include "media/decode/decoderwire.h"
#include "media/decode/picturedecoder_magick.h"
#include "media/decode/pictureweight.h"

#include <Magick++.h>
#include <QBuffer>
#include <QImageReader>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace DecoderConfine {
namespace {

// Landlock's interface as the newest kernels have it; the system's header
// may be older. The kernel takes the part of the ruleset it knows.
struct RulesetAttr {
    quint64 handledAccessFs = 0;
    quint64 handledAccessNet = 0;
    quint64 scoped = 0;
};
struct PathBeneathAttr {
    quint64 allowedAccess;
    qint32 parentFd;
} __attribute__((packed));

constexpr quint64 kFsReadFile = 1ULL << 2;
constexpr quint64 kFsReadDir = 1ULL << 3;
// Every right of the first ABI (executing included: no program is started),
// then those each later ABI adds.
constexpr quint64 kFsAbi1 = (1ULL << 13) - 1;
constexpr quint64 kFsRefer = 1ULL << 13;     // ABI 2
constexpr quint64 kFsTruncate = 1ULL << 14;  // ABI 3
constexpr quint64 kFsIoctlDev = 1ULL << 15;  // ABI 5
constexpr quint64 kNetBindTcp = 1ULL << 0;   // ABI 4
constexpr quint64 kNetConnectTcp = 1ULL << 1;
constexpr quint64 kScopeAbstractUnix = 1ULL << 0;  // ABI 6
constexpr quint64 kScopeSignal = 1ULL << 1;

// Where the readers load from: libraries and plug-ins, ImageMagick's coders
// and configuration, the loader's cache. Nothing of the user's.
const char* const kReadable[] = {
    "/usr", "/lib", "/lib64", "/lib32", "/libx32",
    "/etc/ld.so.cache", "/etc/ImageMagick-6", "/etc/ImageMagick-7", "/etc/fonts",
    "/dev/null", "/dev/urandom", "/sys/devices/system/cpu",
};

// Every reader loaded now, while files can still be opened: Qt's image
// plug-ins of the listed kinds, and ImageMagick's coders.
void LoadReaders()
{
    MagickDecoder::Initialise();
    using Kind = PictureWeight::Kind;
    for (const Kind kind : {Kind::Jpeg, Kind::Jp2, Kind::J2k, Kind::Tiff, Kind::Gif, Kind::Psd, Kind::Png, Kind::Bmp,
                            Kind::Pict, Kind::Tga}) {
        const QByteArray format = PictureWeight::FormatName(kind, false);
        if (!PictureWeight::ThroughMagick(kind)) {
            QByteArray nothing;
            QBuffer buffer(&nothing);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, format);
            reader.setAutoDetectImageFormat(false);
            reader.canRead();
        }
    }
}

int LandlockAbi()
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? int(abi) : 0;
}

// The Landlock domain; the ABI version in force, 0 when none could be made.
int Landlock()
{
    const int abi = LandlockAbi();
    if (abi <= 0)
        return 0;
    RulesetAttr ruleset;
    ruleset.handledAccessFs = kFsAbi1;
    if (abi >= 2)
        ruleset.handledAccessFs |= kFsRefer;
    if (abi >= 3)
        ruleset.handledAccessFs |= kFsTruncate;
    if (abi >= 5)
        ruleset.handledAccessFs |= kFsIoctlDev;
    if (abi >= 4)
        ruleset.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    if (abi >= 6)
        ruleset.scoped = kScopeAbstractUnix | kScopeSignal;
    const size_t size = abi >= 6 ? sizeof(RulesetAttr) : abi >= 4 ? 2 * sizeof(quint64) : sizeof(quint64);
    const int fd = int(::syscall(SYS_landlock_create_ruleset, &ruleset, size, 0));
    if (fd < 0)
        return 0;
    for (const char* path : kReadable) {
        const int at = ::open(path, O_PATH | O_CLOEXEC);
        if (at < 0)
            continue;
        struct stat st {};
        PathBeneathAttr rule{kFsReadFile, at};
        // Plug-ins are mapped as code, which takes no execute right.
        if (::fstat(at, &st) == 0 && S_ISDIR(st.st_mode))
            rule.allowedAccess |= kFsReadDir;
        ::syscall(SYS_landlock_add_rule, fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        ::close(at);
    }
    const bool done = ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
    ::close(fd);
    return done ? abi : 0;
}

// The seccomp filter: a list of the calls decoding makes, found by tracing
// the decoders over pictures of every listed kind and form (full size,
// fitted and as thumbnails, small and large), by name so that each
// architecture gets its own numbers (a name one lacks is passed over). Any
// other call fails with ENOSYS, so the C library falls back to an older
// one where it has one, and an unforeseen call costs one decode, never the
// program. A call that names a process works only on the decoder itself.
const char* const kAllowed[] = {
    // memory, the heap's and the threads' stacks
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise",
    // the picture's descriptor, the socket, the shared memory, the readers'
    // own files (opened for reading only, below); diagnostics to /dev/null
    "read", "pread64", "write", "lseek", "close", "dup", "fstat", "newfstatat", "recvmsg", "sendmsg", "poll",
    "ppoll", "memfd_create", "ftruncate",
    // threads of its own, and their wake-ups (Qt's thread pool scales and
    // converts a large picture in bands)
    "futex", "set_robust_list", "rseq", "sched_yield", "eventfd2", "pipe2",
    // signals, and the end
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "restart_syscall", "exit", "exit_group",
    // time and what it has used, the machine's size, its own and its
    // program's number
    "clock_gettime", "nanosleep", "clock_nanosleep", "times", "getrusage", "sysinfo", "getpid", "getppid",
    "getrandom",
};

// Made for the process numbered `self`: loaded when `into` is -1, else
// written there as the kernel's program.
bool Seccomp(pid_t self, int into = -1)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(ENOSYS));
    if (!filter)
        return false;
    // Every thread, now and later; a call of another architecture's table
    // (the 32-bit one) kills the process.
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    bool ok = true;
    const auto allow = [&](const char* name, std::initializer_list<scmp_arg_cmp> only = {}) {
        const int call = seccomp_syscall_resolve_name(name);
        if (call < 0)
            return;
        ok = seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, unsigned(only.size()), only.begin()) == 0 && ok;
    };
    for (const char* name : kAllowed)
        allow(name);
    // Opening for reading only: the flags are open's second argument,
    // openat's third. openat2 hides them in a structure, and is left out.
    constexpr scmp_datum_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    allow("open", {SCMP_A1(SCMP_CMP_MASKED_EQ, kWriting, 0)});
    allow("openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriting, 0)});
    // Threads, but no new process, nor one in new namespaces; clone3 hides
    // its flags, so the C library is sent back to clone.
    constexpr scmp_datum_t kNamespaces
        = CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP;
    allow("clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD | kNamespaces, CLONE_THREAD)});
    // Descriptors' flags and seals; never a signal sent on a descriptor's
    // behalf (F_SETOWN, F_SETSIG).
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_ADD_SEALS})
        allow("fcntl", {SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command))});
    // Its own end with the program's, and its threads' names.
    for (const int option : {PR_SET_PDEATHSIG, PR_SET_NAME})
        allow("prctl", {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(option))});
    // Calls that name a process work on this one only (0, or its own id):
    // its limits (a decode's CPU allowance) and the processors it may use
    // (for its threads). Priorities, schedulers and I/O priorities, its own
    // or another's, are no decoder's business.
    for (const scmp_datum_t pid : {scmp_datum_t(0), scmp_datum_t(self)}) {
        allow("prlimit64", {SCMP_A0(SCMP_CMP_EQ, pid)});
        allow("sched_getaffinity", {SCMP_A0(SCMP_CMP_EQ, pid)});
    }
    // Signals only to itself (a reader's abort raises one).
    allow("kill", {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self))});
    allow("tgkill", {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self))});
    ok = ok && (into < 0 ? seccomp_load(filter) : seccomp_export_bpf(filter, into)) == 0;
    seccomp_release(filter);
    return ok;
}

// The filter as the starter made it, once, for every decoder copied from
// it: making it takes the library longer than many a decode, and would be
// paid again for each file. It names this number where a decoder's own
// goes, a number no process has (above the kernel's largest).
constexpr pid_t kSelfMark = 0x7ffffff1;
std::vector<sock_filter> g_made;

bool MakeAhead()
{
    const int fd = ::memfd_create("filter", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = Seccomp(kSelfMark, fd);
    const off_t size = ok ? ::lseek(fd, 0, SEEK_CUR) : -1;
    ok = size > 0 && size % off_t(sizeof(sock_filter)) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    std::vector<sock_filter> program(ok ? size_t(size) / sizeof(sock_filter) : 0);
    ok = ok && ::read(fd, program.data(), size_t(size)) == ssize_t(size);
    ::close(fd);
    if (ok)
        g_made = std::move(program);
    return ok;
}

// The filter made ahead, with this process's number in place of the mark;
// false when there is none, or the mark is nowhere (then the library makes
// it here).
bool LoadMadeAhead()
{
    if (g_made.empty())
        return false;
    std::vector<sock_filter> program = g_made;
    int marks = 0;
    for (sock_filter& step : program)
        if (step.code == (BPF_JMP | BPF_JEQ | BPF_K) && step.k == __u32(kSelfMark)) {
            step.k = __u32(::getpid());
            ++marks;
        }
    if (marks == 0)
        return false;
    const sock_fprog loaded{static_cast<unsigned short>(program.size()), program.data()};
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &loaded) == 0;
}

} // namespace

void CloseInherited()
{
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        if (null >= 0 && null != fd)
            ::dup2(null, fd);
    static_assert(DecoderWire::kSocketFd == 3);
    if (::close_range(DecoderWire::kSocketFd + 1, ~0U, 0) != 0) {
        const long most = ::sysconf(_SC_OPEN_MAX);
        for (long fd = DecoderWire::kSocketFd + 1; fd < (most > 0 ? most : 1024); ++fd)
            ::close(int(fd));
    }
}

Applied ConfineAllButFilter()
{
    LoadReaders();
    MakeAhead();
    Applied applied;
    applied.noNewPrivileges = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    applied.landlockAbi = Landlock();
    return applied;
}

bool Filter()
{
    return LoadMadeAhead() || Seccomp(::getpid());
}

Applied Confine()
{
    Applied applied = ConfineAllButFilter();
    applied.seccomp = Seccomp(::getpid());
    return applied;
}

} // namespace DecoderConfine
