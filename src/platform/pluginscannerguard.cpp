// Stands between GStreamer and its plug-in scanner: asks the kernel to end
// this process when the thread that started it goes, then becomes the real
// scanner. A plug-in that never finishes loading holds its scanner for good;
// without this the scanner would outlive the program that gave up on it.
//
// Started by a program other than the one that set it up (a child that
// inherited its environment), it does nothing, and GStreamer falls back to
// its own scanner. So it does when the scanner it is told of is itself.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// By the file, not the name: a link or a copy under another name that
// leads back here would exec itself for as long as the program runs.
bool IsThisProgram(const char* path)
{
    struct stat target {};
    struct stat self {};
    if (stat(path, &target) != 0 || stat("/proc/self/exe", &self) != 0)
        return true;  // nothing to compare: not run blind
    return target.st_dev == self.st_dev && target.st_ino == self.st_ino;
}
} // namespace

int main(int, char* argv[])
{
    // Kept across the exec below: the scanner is not a set-user-ID program.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return 1;
    // The program may have ended between starting this and the line above.
    const char* parent = std::getenv("VAROLUNE_SCANNER_PARENT");
    if (!parent || std::atol(parent) != long(getppid()))
        return 1;
    const char* scanner = std::getenv("VAROLUNE_PLUGIN_SCANNER");
    if (!scanner || !*scanner || std::strstr(scanner, "varolune-plugin-scanner") || IsThisProgram(scanner))
        return 1;
    argv[0] = const_cast<char*>(scanner);
    execv(scanner, argv);
    return 1;
}
