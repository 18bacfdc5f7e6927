// A program that meets a plug-in that never finishes loading. By default it
// gives up on the media set-up at a short patience, ends its plug-in scanner
// on its way out as the program does (GStreamer, still inside its set-up,
// starts another), and exits. Exit status 2: the set-up finished after all.
//
// With the argument "return" it returns from main while the set-up still
// runs, as a process with no end of its own does, with status 5, and writes
// "finalisers" if its libraries' finalisers run after that.
#include "platform/mediacomponents.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {
__attribute__((destructor)) void Finalisers()
{
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "finalisers\n", 11);
}
} // namespace

int main(int argc, char* argv[])
{
    Platform::SetMediaCheckPatience(1500);
    Platform::StartMediaSetUp();
    if (Platform::MediaSystemReady())
        return 2;
    if (argc > 1 && std::strcmp(argv[1], "return") == 0)
        return 5;
    // As at the end of the program: its scanner is ended, the rest of the
    // teardown takes a while (GStreamer starts the next scanner meanwhile),
    // and the process ends without another look.
    Platform::EndMediaSetUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::_Exit(0);
}
