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
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// The seccomp filter: everything decoding uses is allowed, and the calls a
// taken-over reader would reach for fail with EPERM. A list of refusals
// rather than of permissions: the readers' needs differ by kind, library
// version and C library, and a missing permission would kill a sound decode.
bool Seccomp()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    // Every thread, now and later; a call of another architecture's table
    // (the 32-bit one) kills the process.
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    bool ok = true;
    const auto deny = [&](int call) {
        if (call >= 0)
            ok = seccomp_rule_add(filter, refuse, call, 0) == 0 && ok;
    };
    for (const char* name :
         {// the network, and sockets of any kind
          "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
          // programs, other processes, the kernel's state
          "execve", "execveat", "fork", "vfork", "ptrace", "process_vm_readv", "process_vm_writev",
          "pidfd_open", "pidfd_getfd", "pidfd_send_signal", "tkill", "unshare", "setns", "mount", "umount2",
          "pivot_root", "chroot", "swapon", "swapoff", "reboot", "kexec_load", "kexec_file_load",
          "init_module", "finit_module", "delete_module", "acct", "bpf", "perf_event_open", "userfaultfd",
          "keyctl", "add_key", "request_key", "io_uring_setup", "io_uring_enter", "io_uring_register",
          "name_to_handle_at", "open_by_handle_at", "settimeofday", "clock_settime", "adjtimex",
          "clock_adjtime", "sethostname", "setdomainname", "quotactl",
          // files: none made, changed or removed by name
          "creat", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2",
          "link", "linkat", "symlink", "symlinkat", "chmod", "fchmodat", "chown", "fchownat", "lchown",
          "truncate", "mknod", "mknodat", "utime", "utimes", "utimensat", "futimesat", "setxattr",
          "lsetxattr", "removexattr", "lremovexattr", "inotify_init", "inotify_init1", "fanotify_init"})
        deny(seccomp_syscall_resolve_name(name));
    // Opening for writing: the flags are open's second argument, openat's
    // third. openat2 hides them in a structure: the C library falls back to
    // openat when told the call does not exist.
    for (const unsigned int flag : {unsigned(O_WRONLY), unsigned(O_RDWR), unsigned(O_CREAT), unsigned(O_TRUNC),
                                    unsigned(O_APPEND)}) {
        ok = seccomp_rule_add(filter, refuse, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)) == 0 && ok;
        ok = seccomp_rule_add(filter, refuse, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)) == 0
            && ok;
    }
    ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0 && ok;
    // Threads, but no new process, nor one in new namespaces; clone3 hides
    // its flags, so the C library is sent back to clone.
    ok = seccomp_rule_add(filter, refuse, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0
        && ok;
    static const scmp_datum_t kNamespaces[] = {CLONE_NEWNS, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER,
                                               CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWCGROUP};
    for (const scmp_datum_t space : kNamespaces)
        ok = seccomp_rule_add(filter, refuse, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, space, space)) == 0
            && ok;
    ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 && ok;
    // Signals only to itself (a reader's abort raises one).
    const scmp_datum_t self = scmp_datum_t(::getpid());
    for (const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo), SCMP_SYS(rt_tgsigqueueinfo)})
        ok = seccomp_rule_add(filter, refuse, call, 1, SCMP_A0(SCMP_CMP_NE, self)) == 0 && ok;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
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

Applied Confine()
{
    LoadReaders();
    Applied applied;
    applied.noNewPrivileges = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    applied.landlockAbi = Landlock();
    applied.seccomp = Seccomp();
    return applied;
}

} // namespace DecoderConfine
