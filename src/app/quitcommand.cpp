#include "app/quitcommand.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

namespace VaroGlobals {
namespace {
bool g_quitting = false;
bool g_sessionEnding = false;

QList<QPointer<QWidget>> MarkedWindows()
{
    QList<QPointer<QWidget>> marked;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->property(AsksBeforeQuit).toBool())
            marked.append(w);
    }
    return marked;
}

// A close that waits for its save ends with the window gone, or open again.
void WaitForCloseUnderWay(const QPointer<QWidget>& w)
{
    QEventLoop wait;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
        if (!w || !w->isVisible() || !w->property(CloseUnderWay).toBool())
            wait.quit();
    });
    tick.start();
    wait.exec();
}
} // namespace

bool CloseWindowsThatAsk()
{
    // Each close may show a modal question and delete its window, so the
    // list is taken once and every entry checked before use.
    const QList<QPointer<QWidget>> marked = MarkedWindows();
    for (const QPointer<QWidget>& w : marked) {
        if (!w || !w->isVisible())
            continue;
        // A window already inside its close (its question up) is not
        // closed again: the toolkit says yes at once, though the window
        // stays until its question is answered.
        if (!w->close() || (w && w->isVisible()))
            return false;
    }
    return true;
}

void QuitCommand()
{
    if (!CloseWindowsThatAsk())
        return;
    const bool outer = !g_quitting;
    g_quitting = true;
    QApplication::closeAllWindows();
    if (outer)
        g_quitting = false;
}

bool QuitInProgress() { return g_quitting; }

bool AskBeforeSessionEnds()
{
    if (g_sessionEnding)
        return false;
    g_sessionEnding = true;
    bool allClosed = true;
    for (const QPointer<QWidget>& w : MarkedWindows()) {
        if (!w || !w->isVisible() || !w->isWindowModified())
            continue;
        // The session manager waits for the answer, so the save the
        // question asked for is waited for here: a loop of its own, ended
        // by the window closing or staying.
        if (!w->close() && w && w->property(CloseUnderWay).toBool())
            WaitForCloseUnderWay(w);
        if (w && w->isVisible()) {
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
    bool modified = false;
    for (const QPointer<QWidget>& w : MarkedWindows())
        modified = modified || (w && w->isWindowModified());
    // Without leave to ask, the session ends the program as SIGTERM does.
    if (!modified || !manager.allowsInteraction())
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

} // namespace VaroGlobals
