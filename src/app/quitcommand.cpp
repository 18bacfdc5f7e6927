#include "app/quitcommand.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace VaroGlobals {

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
    if (CloseWindowsThatAsk())
        QApplication::closeAllWindows();
}

} // namespace VaroGlobals
