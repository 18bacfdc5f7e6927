#include "platform/sessionlink.h"

#include <QDebug>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// Whether the save request being answered is a shutdown: -1 until the
// session manager's first request has been seen here.
std::atomic<int> g_shutdown{-1};
// The session manager has gone: no request of its is under way any more.
std::atomic<bool> g_gone{false};
SmcSaveYourselfProc g_toolkitSaveYourself = nullptr;
// The toolkit's link, and how it hears that a shutdown was cancelled.
SmcConn g_link = nullptr;
SmcShutdownCancelledProc g_toolkitShutdownCancelled = nullptr;
SmPointer g_toolkitShutdownCancelledData = nullptr;
std::function<std::optional<bool>()> g_shutdownHook;

// The session manager's request to save, seen before the toolkit answers it
// (its answer asks the program's commitDataRequest, within this call).
void SeeSaveYourself(SmcConn connection, SmPointer data, int saveType, Bool shutdown, int interactStyle, Bool fast)
{
    g_shutdown = shutdown ? 1 : 0;
    if (g_toolkitSaveYourself)
        g_toolkitSaveYourself(connection, data, saveType, shutdown, interactStyle, fast);
}

// The session manager has gone. Its link stays where the toolkit keeps it,
// but never wakes the program again: its descriptor now stands for an
// eventfd that never becomes readable, so the toolkit's watch on it stays
// quiet, and whatever the toolkit still sends there is dropped by the
// library (the link is marked broken). The default handler would end the
// process here, with every unsaved window lost.
//
// A request to save that was under way ends as a cancelled shutdown does:
// the toolkit may be waiting in a loop of its own for leave to ask the
// user, which only the session manager's answer would end, and no session
// ends without its manager.
void OutliveLink(IceConn connection)
{
    const int fd = IceConnectionNumber(connection);
    const int quiet = ::eventfd(0, EFD_CLOEXEC);
    if (fd >= 0 && quiet >= 0)
        ::dup3(quiet, fd, O_CLOEXEC);
    if (quiet >= 0)
        ::close(quiet);
    const bool first = !g_gone.exchange(true);
    if (g_toolkitShutdownCancelled && g_link && SmcGetIceConnection(g_link) == connection)
        g_toolkitShutdownCancelled(g_link, g_toolkitShutdownCancelledData);
    if (first)
        qWarning("The session manager has gone; Varolune goes on without it.");
}
} // namespace

// The toolkit opens the session manager's link through this name, which the
// program's executable exports ahead of the library's: the link is opened
// as asked, with the request to save seen here first. The toolkit keeps no
// other way to tell a shutdown from a checkpoint.
extern "C" SmcConn SmcOpenConnection(char* networkIdsList, SmPointer context, int xsmpMajorRev, int xsmpMinorRev,
                                     unsigned long mask, SmcCallbacks* callbacks, const char* previousId,
                                     char** clientIdRet, int errorLength, char* errorStringRet)
{
    using Open = decltype(&SmcOpenConnection);
    void* library = ::dlopen("libSM.so.6", RTLD_LAZY | RTLD_NOLOAD);
    auto open = reinterpret_cast<Open>(library ? ::dlsym(library, "SmcOpenConnection")
                                               : ::dlsym(RTLD_NEXT, "SmcOpenConnection"));
    if (!open) {
        if (errorStringRet && errorLength > 0)
            qstrncpy(errorStringRet, "the session management library was not found", size_t(errorLength));
        return nullptr;
    }
    if (callbacks && (mask & SmcSaveYourselfProcMask) && callbacks->save_yourself.callback != &SeeSaveYourself) {
        g_toolkitSaveYourself = callbacks->save_yourself.callback;
        callbacks->save_yourself.callback = &SeeSaveYourself;
    }
    const SmcConn link = open(networkIdsList, context, xsmpMajorRev, xsmpMinorRev, mask, callbacks, previousId,
                              clientIdRet, errorLength, errorStringRet);
    if (link && callbacks && (mask & SmcShutdownCancelledProcMask)) {
        g_link = link;
        g_toolkitShutdownCancelled = callbacks->shutdown_cancelled.callback;
        g_toolkitShutdownCancelledData = callbacks->shutdown_cancelled.client_data;
    }
    return link;
}

// The toolkit asks the session manager for leave to ask the user through
// this name too, and then waits for the answer in a loop of its own. When
// the session manager went while the request was sent, no answer will come:
// the request is refused here, and the toolkit does not wait.
extern "C" Status SmcInteractRequest(SmcConn smcConn, int dialogType, SmcInteractProc interactProc,
                                     SmPointer clientData)
{
    using Request = decltype(&SmcInteractRequest);
    void* library = ::dlopen("libSM.so.6", RTLD_LAZY | RTLD_NOLOAD);
    auto request = reinterpret_cast<Request>(library ? ::dlsym(library, "SmcInteractRequest")
                                                     : ::dlsym(RTLD_NEXT, "SmcInteractRequest"));
    if (!request || g_gone)
        return 0;
    const Status sent = request(smcConn, dialogType, interactProc, clientData);
    return g_gone ? 0 : sent;
}

namespace Platform {

void OutliveSessionManager()
{
    IceSetIOErrorHandler(&OutliveLink);
    // The library writes to the link with plain write(): an answer sent
    // after the session manager went, before the program heard of it (its
    // question answered at once), would end the process by SIGPIPE. A
    // handler that does nothing makes that write fail instead, and the link
    // is then taken for gone; unlike an ignored signal it is not handed on
    // to the programs the program starts.
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction quiet {};
        quiet.sa_handler = [](int) {};
        quiet.sa_flags = SA_RESTART;
        sigemptyset(&quiet.sa_mask);
        ::sigaction(SIGPIPE, &quiet, nullptr);
    }
}

bool SessionShuttingDown()
{
    if (g_shutdownHook) {
        if (const std::optional<bool> answer = g_shutdownHook())
            return *answer;
    }
    return !g_gone && g_shutdown != 0;
}

void SetSessionShutdownHook(std::function<std::optional<bool>()> hook) { g_shutdownHook = std::move(hook); }

} // namespace Platform
