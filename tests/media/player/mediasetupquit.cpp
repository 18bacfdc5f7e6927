// A program that meets a plug-in that never finishes loading: it gives up on
// the media set-up at a short patience, ends its plug-in scanner on its way
// out as the program does (GStreamer, still inside its set-up, starts
// another), and exits. Exit status 2: the set-up finished after all.
#include "platform/mediacomponents.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main()
{
    Platform::SetMediaCheckPatience(1500);
    Platform::StartMediaSetUp();
    if (Platform::MediaSystemReady())
        return 2;
    // As at the end of the program: its scanner is ended, the rest of the
    // teardown takes a while (GStreamer starts the next scanner meanwhile),
    // and the process ends without another look.
    Platform::EndMediaSetUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::_Exit(0);
}
