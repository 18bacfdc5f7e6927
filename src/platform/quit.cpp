#include "platform/quit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {
namespace {
// Read by decoders on any thread, so they stop once a quit is asked.
std::atomic<bool> g_requested{false};
int g_status = 0;
}

void RequestQuit(int status)
{
    g_requested = true;
    g_status = qMax(g_status, status);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        const int code = g_status;
        // Queued, so a request made before exec() still ends the loop once it
        // runs. A request withdrawn meanwhile (tests) ends nothing.
        QMetaObject::invokeMethod(app, [code] {
            if (g_requested)
                QCoreApplication::exit(code);
        }, Qt::QueuedConnection);
    }
}

bool QuitRequested() { return g_requested; }
int QuitStatus() { return g_status; }

void ResetQuitRequest()
{
    g_requested = false;
    g_status = 0;
}

} // namespace Platform

namespace Platform {
namespace {
int g_signalPipe[2] = {-1, -1};
// The signal written to the pipe and not yet answered by the loop.
std::atomic<int> g_unheardSignal{0};
std::function<void(int)> g_onSignal;

void OnEndSignal(int signal)
{
    const int savedErrno = errno;
    // A signal that comes before the loop heard the one before it asks for
    // the end already asked: a user's second Ctrl+C, or a session's second
    // SIGTERM, while the loop is slow to wake on a busy machine must not end
    // the program before its saves. A program that truly hangs is ended by
    // SIGKILL (what a session sends next) or SIGQUIT, which it leaves alone.
    if (g_unheardSignal.exchange(signal) == 0) {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

void HandleEndSignals(QObject* context, std::function<void(int)> onSignal)
{
    g_onSignal = std::move(onSignal);
    if (g_signalPipe[0] >= 0)
        return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char bytes[16];
        int signal = SIGTERM;
        for (ssize_t n; (n = ::read(g_signalPipe[0], bytes, sizeof bytes)) > 0;)
            signal = bytes[n - 1];
        // Heard once the answer has returned: a signal that comes while it
        // runs asks for the end it is giving already.
        if (g_onSignal)
            g_onSignal(signal);
        g_unheardSignal = 0;
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void HoldEndSignals()
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::signal(signal, SIG_IGN);
}

} // namespace Platform
