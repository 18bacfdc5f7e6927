#include "app/filetypes.h"
#include "app/quitcommand.h"
#include "app/varoapp.h"
#include "media/decode/decoderhost.h"
#include "platform/filesizesignal.h"
#include "platform/mediacomponents.h"
#include "platform/quit.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Once the loop has ended, the windows and workers are taken down: decodes
// stop at once when a quit is asked, but a reader that cannot be stopped
// (a codec inside a library) must not keep the process alive after its
// window has gone. Everything that must last was written when the window
// closed.
void EndWithin(std::chrono::milliseconds bound, int status)
{
    std::thread([bound, status] {
        std::this_thread::sleep_for(bound);
        ::_exit(status);
    }).detach();
}

} // namespace

int main(int argc, char* argv[])
{
    Platform::IgnoreFileSizeSignal();
    // The plug-in registry is built (on a first start) while the rest starts.
    Platform::StartMediaSetUp();
    FileTypes::Setup();
    VaroApp app(argc, argv);
    // A later start on the same configuration folder hands its request to
    // the program running there and ends before it touches the folder.
    if (!app.ClaimConfigFolder())
        return Platform::QuitStatus();
    // From here a session's end saves what Quit saves.
    app.QuitOnEndSignals();
    app.Event_Open();
    // The desktop session's end asks the effects windows' questions.
    VaroGlobals::AnswerSessionEnd();
    // A quit asked during start-up would be lost once the loop runs.
    if (Platform::QuitRequested())
        return Platform::QuitStatus();
    const int status = app.exec();
    const int result = Platform::QuitRequested() ? Platform::QuitStatus() : status;
    // Favourites saves under way land, or fail with their alert, first.
    app.FinishRun();
    // Decodes still running see the quit and stop.
    Platform::RequestQuit(result);
    // No decoder process outlives the program.
    DecoderHost::EndAll();
    EndWithin(std::chrono::milliseconds(1500), result);
    return result;
}
