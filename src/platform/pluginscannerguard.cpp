// Stands between GStreamer and its plug-in scanner: asks the kernel to end
// this process when the thread that started it goes, then becomes the real
// scanner. A plug-in that never finishes loading holds its scanner for good;
// without this the scanner would outlive the program that gave up on it.
//
// Started by a program other than the one that set it up (a child that
// inherited its environment), it does nothing, and GStreamer falls back to
// its own scanner.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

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
    if (!scanner || !*scanner || std::strstr(scanner, "varolune-plugin-scanner"))
        return 1;
    argv[0] = const_cast<char*>(scanner);
    execv(scanner, argv);
    return 1;
}
