#include "programrun.h"

#include "app/filetypes.h"
#include "app/quitcommand.h"
#include "app/varoapp.h"
#include "media/decode/decoderhost.h"
#include "platform/filesizesignal.h"
#include "platform/mediacomponents.h"
#include "platform/quit.h"
#include "platform/sessionlink.h"

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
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

// The program from the claim of its folder until its end has kept
// everything; from then on, the status that end ends with.
VaroApp* g_program = nullptr;
std::atomic<int> g_keptStatus{-1};

// The process is ending from inside one of the program's loops: the toolkit
// ends it so when the display has gone (its X server ended), whether in the
// run's loop, in a question's, or in the end's own wait for the favourites
// saves. Whatever end was under way, what a signal's end keeps is kept here
// and the process ends as every end of the program does: its libraries'
// finalisers must never run beside the threads still working.
void EndFromInsideALoop()
{
    const int kept = g_keptStatus.load();
    if (kept >= 0)
        EndNow(kept);
    VaroApp* app = std::exchange(g_program, nullptr);
    if (!app)
        return;
    app->KeepWithoutDisplay();
    DecoderHost::EndAll();
    EndNow(1);
}

} // namespace

// The toolkit ends the process with exit() when the display has gone, from
// inside whichever loop runs then (and a library's default error handler
// may do the same). The executable exports this exit ahead of the C
// library's, so such an end takes the program's own end path before
// anything is finalised: run from the C library's list of handlers, it
// would come only after the statics made since its registration had been
// torn down under the threads still using them (the favourites' save
// thread). Without a program running it is the C library's exit.
extern "C" void exit(int status) noexcept
{
    EndFromInsideALoop();
    using Exit = void (*)(int);
    reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"))(status);
    __builtin_unreachable();
}

namespace {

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

void RunProgram(int argc, char* argv[], const std::function<void(VaroApp&)>& started)
{
    Platform::IgnoreFileSizeSignal();
    // The session manager going away is no end of the program.
    Platform::OutliveSessionManager();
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
    // From here any end, even one the toolkit takes from inside a loop,
    // keeps what Quit keeps and lets go of the folder.
    g_program = &*app;
    std::atexit(&EndFromInsideALoop);
    app->QuitOnEndSignals();
    app->Event_Open();
    // The desktop session's end asks the effects windows' questions.
    VaroGlobals::AnswerSessionEnd();
    // A quit asked during start-up would be lost once the loop runs.
    if (Platform::QuitRequested()) {
        app->ReleaseConfigFolder();
        g_keptStatus = Platform::QuitStatus();
        EndNow(Platform::QuitStatus());
    }
    if (started)
        started(*app);
    // Handlers registered last run first: again, after the statics that
    // start-up made, should the process end through the C library's list.
    std::atexit(&EndFromInsideALoop);
    const int status = app->exec();
    const int result = Platform::QuitRequested() ? Platform::QuitStatus() : status;
    // Favourites saves under way land, or fail with their alert, first.
    app->FinishRun();
    // Decodes still running see the quit and stop.
    Platform::RequestQuit(result);
    // No decoder process outlives the program.
    DecoderHost::EndAll();
    // Other computers sharing the folder may use it again.
    app->ReleaseConfigFolder();
    g_keptStatus = result;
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
