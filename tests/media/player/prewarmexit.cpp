// A program that ends while the plug-ins' warm-up is loading one. It writes
// a line as each load starts ("load NAME"), "held" when the load it ends
// during has been held for HOLD_MS, and "finalisers" once the process runs
// its libraries' finalisers. Arguments: the name of the plug-in to end
// during, and HOLD_MS.
#include "media/player/movie.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

QByteArray g_endDuring;
int g_holdMs = 0;
std::atomic<bool> g_reached{false};

void Say(const QByteArray& line)
{
    const QByteArray text = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.constData(), size_t(text.size()));
}

void Loading(const char* factory)
{
    Say("load " + QByteArray(factory));
    if (g_endDuring != factory)
        return;
    g_reached = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_holdMs));
    Say("held");
}

__attribute__((destructor)) void Finalisers() { Say("finalisers"); }

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 3;
    g_endDuring = argv[1];
    g_holdMs = std::atoi(argv[2]);
    Movie::SetPrewarmHookForTest(&Loading);
    Movie::Prewarm();
    for (int waited = 0; !g_reached; waited += 5) {
        if (waited > 120000)
            return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
