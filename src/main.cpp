#include "app/filetypes.h"
#include "app/quitcommand.h"
#include "app/varoapp.h"
#include "media/decode/decoderhost.h"
#include "platform/filesizesignal.h"
#include "platform/mediacomponents.h"
#include "platform/quit.h"

#include <QClipboard>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

// Everything that must last has been written by now: the preferences when
// the window closed, the favourites in FinishRun. Taking the windows and
// workers down would wait for work that was abandoned (a thumbnail's frame
// grab in a read of a share that stopped answering) and for nothing the user
// keeps: the thumbnail cache survives an end at any moment. So the program
// ends here; only GStreamer's plug-in scanner, a child process of its own,
// is ended first, or it would outlive the program.
[[noreturn]] void EndNow(int status)
{
    Platform::EndMediaSetUp();
    std::fflush(nullptr);
    ::_exit(status);
}

// The program while its run's loop runs.
VaroApp* g_running = nullptr;

// The process is ending from inside the run's loop: the toolkit ends it so
// when the display has gone (its X server ended). What a signal's end keeps
// is kept, and the process ends as every end of the program does.
void EndWithTheDisplay()
{
    VaroApp* app = std::exchange(g_running, nullptr);
    if (!app)
        return;
    app->KeepWithoutDisplay();
    DecoderHost::EndAll();
    EndNow(1);
}

// The orderly end, for when it is worth its wait: the windows and workers
// are taken down, but a reader that cannot be stopped (a read of a share
// that stopped answering) must not keep the process after its window has
// gone.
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
    std::optional<VaroApp> app(std::in_place, argc, argv);
    // A later start on the same configuration folder hands its request to
    // the program running there and ends before it touches the folder.
    // It ends at once: GStreamer may still be setting itself up on its own
    // thread, and the program's statics must not go under it.
    if (!app->ClaimConfigFolder())
        EndNow(Platform::QuitStatus());
    // From here a session's end saves what Quit saves.
    app->QuitOnEndSignals();
    app->Event_Open();
    // The desktop session's end asks the effects windows' questions.
    VaroGlobals::AnswerSessionEnd();
    // A quit asked during start-up would be lost once the loop runs.
    if (Platform::QuitRequested()) {
        app->ReleaseConfigFolder();
        EndNow(Platform::QuitStatus());
    }
    std::atexit(&EndWithTheDisplay);
    g_running = &*app;
    const int status = app->exec();
    g_running = nullptr;
    const int result = Platform::QuitRequested() ? Platform::QuitStatus() : status;
    // Favourites saves under way land, or fail with their alert, first.
    app->FinishRun();
    // Decodes still running see the quit and stop.
    Platform::RequestQuit(result);
    // No decoder process outlives the program.
    DecoderHost::EndAll();
    // Other computers sharing the folder may use it again.
    app->ReleaseConfigFolder();
    // A picture this program copied is handed to the desktop's clipboard
    // manager as the application goes, so that it can still be pasted once
    // the program has ended: that is worth the orderly end, within a bound.
    // Even then the process ends without its libraries' finalisers: a
    // thread still mapping a plug-in's library would meet them half run.
    if (QGuiApplication::clipboard()->ownsClipboard()) {
        EndWithin(std::chrono::milliseconds(1500), result);
        app.reset();
    }
    EndNow(result);
}
