#pragma once
#include <functional>

class QObject;

// The program's quit request. A quit asked before the event loop runs (during
// start-up) is remembered, so start-up can stop at once and main() can return
// the status instead of entering the loop; a quit asked while the loop runs
// ends it.
namespace Platform {

// status: 0 for a normal end, 1 after a failure. A later request never lowers
// a failure status back to 0.
void RequestQuit(int status = 0);
// Safe to ask from any thread.
bool QuitRequested();
int QuitStatus();
void ResetQuitRequest(); // for tests

// SIGTERM, SIGHUP and SIGINT call `onSignal` with the signal from the event loop of
// `context`'s thread, never from the signal handler. A signal that comes
// before the one before it was answered asks for the same end and is not
// answered again; none ends the process by itself. Installed once; a later
// call replaces `onSignal`.
void HandleEndSignals(QObject* context, std::function<void(int signal)> onSignal);
// The end under way runs no loop any more and is bounded: SIGTERM, SIGHUP
// and SIGINT are ignored from now on, so none cuts it short.
void HoldEndSignals();

} // namespace Platform
