#include "app/quitcommand.h"

#include "app/closeowner.h"
#include "platform/dialogowner.h"
#include "platform/sessionlink.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

namespace VaroGlobals {
namespace {
bool g_quitting = false;
bool g_sessionEnding = false;
// Quit goes through the windows, or waits for the close of `g_waitingOn`.
bool g_quitRunning = false;
QMetaObject::Connection g_settled;
QMetaObject::Connection g_gone;

void StopWaiting()
{
    QObject::disconnect(g_settled);
    QObject::disconnect(g_gone);
}

void QuitNext();

// Quit goes on from the program's loop once the window's close has ended,
// never from inside the code that ended it.
void WaitFor(CloseOwner* owner)
{
    StopWaiting();
    g_settled = QObject::connect(owner, &CloseOwner::settled, qApp, [](bool closed) {
        StopWaiting();
        if (closed)
            QTimer::singleShot(0, qApp, &QuitNext);
        else
            g_quitRunning = false;
    });
    // A window that goes by itself (its picture refused) has closed.
    g_gone = QObject::connect(owner, &QObject::destroyed, qApp, [] {
        StopWaiting();
        QTimer::singleShot(0, qApp, &QuitNext);
    });
}

void CloseTheRest()
{
    const bool outer = !g_quitting;
    g_quitting = true;
    QApplication::closeAllWindows();
    if (outer)
        g_quitting = false;
}

void QuitNext()
{
    if (!g_quitRunning)
        return;
    // Each close may run a question's loop, in which windows come and go:
    // the first window still open is looked for again each time.
    for (;;) {
        CloseOwner* next = nullptr;
        for (CloseOwner* owner : CloseOwner::All()) {
            if (owner->CloseState() != CloseOwner::State::Closed) {
                next = owner;
                break;
            }
        }
        if (!next)
            break;
        const QPointer<CloseOwner> asked(next);
        switch (next->Request(CloseOwner::Reason::Quit)) {
        case CloseOwner::Outcome::Closed:
            continue;
        case CloseOwner::Outcome::Kept:
            g_quitRunning = false;
            return;
        case CloseOwner::Outcome::Pending:
            if (asked)
                WaitFor(asked);
            return;
        }
    }
    g_quitRunning = false;
    CloseTheRest();
}

bool AsksAtSessionEnd(const CloseOwner* owner)
{
    return owner->UnderWay() || (owner->CloseState() == CloseOwner::State::Open && owner->Modified());
}
} // namespace

bool CloseWindowsThatAsk()
{
    if (CloseOwner::AllClosed())
        return true;
    QuitCommand();
    return CloseOwner::AllClosed() && !g_quitRunning;
}

void QuitCommand()
{
    if (g_quitRunning)
        return;
    g_quitRunning = true;
    QuitNext();
}

bool QuitInProgress() { return g_quitting; }

bool QuitUnderWay() { return g_quitRunning; }

bool AskBeforeSessionEnds()
{
    if (g_sessionEnding)
        return false;
    g_sessionEnding = true;
    bool allClosed = true;
    // The session manager may go while a question is up: its answer stands
    // for its own window, but no other window is asked for an end that
    // no longer comes.
    while (Platform::SessionShuttingDown()) {
        CloseOwner* next = nullptr;
        for (CloseOwner* owner : CloseOwner::All()) {
            if (AsksAtSessionEnd(owner)) {
                next = owner;
                break;
            }
        }
        if (!next)
            break;
        // A dialog of the window already in its loop (a save's file being
        // chosen) would only return once this ask had: the session's end
        // cannot wait for it and is cancelled; the dialog goes on. A
        // question already up is heard from its button.
        const bool asking = next->CloseState() == CloseOwner::State::Asking;
        if (Platform::HasDialogUp(next->Window()) && !(asking && next->HearAnswerEarly())) {
            allClosed = false;
            break;
        }
        const QPointer<CloseOwner> asked(next);
        CloseOwner::Outcome outcome = next->Request(CloseOwner::Reason::SessionEnd);
        if (outcome == CloseOwner::Outcome::Pending && asked) {
            // The session manager waits for the answer: a loop of its own,
            // ended by the close's end.
            QEventLoop wait;
            QObject::connect(asked, &CloseOwner::settled, &wait, [&wait](bool closed) { wait.exit(closed ? 1 : 0); });
            QObject::connect(asked, &QObject::destroyed, &wait, [&wait] { wait.exit(1); });
            outcome = wait.exec() == 1 ? CloseOwner::Outcome::Closed : CloseOwner::Outcome::Kept;
        }
        if (outcome == CloseOwner::Outcome::Kept) {
            allClosed = false;
            break;
        }
    }
    g_sessionEnding = false;
    return allClosed;
}

bool SessionEnding() { return g_sessionEnding; }

void CommitSessionData(QSessionManager& manager)
{
    // A checkpoint only saves the session's state, and the program keeps
    // none of its own beyond what every change saves already: no window is
    // asked or closed, and the program and the session go on.
    if (!Platform::SessionShuttingDown())
        return;
    bool asks = false;
    for (const CloseOwner* owner : CloseOwner::All())
        asks = asks || AsksAtSessionEnd(owner);
    // Without leave to ask, the session ends the program as a signal does.
    if (!asks || !manager.allowsInteraction())
        return;
    const bool allClosed = AskBeforeSessionEnds();
    manager.release();
    if (!allClosed)
        manager.cancel();
}

void AnswerSessionEnd()
{
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, &CommitSessionData, Qt::DirectConnection);
}

void EndWithoutQuestions()
{
    g_quitRunning = false;
    StopWaiting();
    for (CloseOwner* owner : CloseOwner::All())
        owner->Abandon();
    CloseTheRest();
}

} // namespace VaroGlobals
