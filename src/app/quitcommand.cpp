#include "app/quitcommand.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace VaroGlobals {
namespace {
bool g_quitting = false;
} // namespace

bool CloseWindowsThatAsk()
{
    // Each close may show a modal question and delete its window, so the
    // list is taken once and every entry checked before use.
    QList<QPointer<QWidget>> marked;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->property(AsksBeforeQuit).toBool())
            marked.append(w);
    }
    for (const QPointer<QWidget>& w : std::as_const(marked)) {
        if (w && w->isVisible() && !w->close())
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

} // namespace VaroGlobals
