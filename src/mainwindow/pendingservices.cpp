/*
 * Finds the items and menus of a menu bar or menu by object name.
 */
#include "mainwindow/pendingservices.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace Pending {

void FillMainMenuBar(QMenuBar*) {}

QAction* FindItem(const QWidget* barOrMenu, const QString& name)
{
    if (!barOrMenu)
        return nullptr;
    // A named QAction comes first; otherwise a QMenu of that name stands for its item through
    // menuAction, so submenus can be found as items too. findChild searches all descendants by
    // default.
    if (QAction* a = barOrMenu->findChild<QAction*>(name))
        return a;
    if (QMenu* m = FindMenu(barOrMenu, name))
        return m->menuAction();
    return nullptr;
}

QMenu* FindMenu(const QWidget* barOrMenu, const QString& name)
{
    return barOrMenu ? barOrMenu->findChild<QMenu*>(name) : nullptr;
}

void AddWindowMenu(QWidget*, const QString&) {}
QPixmap Picture(const QString&) { return {}; }
void ShowAbout() {}
void ShowPrefs() {}
void ShowUpdates() {}
void ShowNews() {}
void ShowSupport() {}
void ShowPageSetup() {}

} // namespace Pending
