#pragma once
// Temporary hand-over points to services that are still being written
// elsewhere (the menu bar, the window openers, the Window menus, the named
// pictures). The window calls these; each forwards to the real service once
// it is in the tree, and then goes.
#include <QPixmap>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace Pending {

void FillMainMenuBar(QMenuBar* bar);
QAction* FindItem(const QWidget* barOrMenu, const QString& name);
QMenu* FindMenu(const QWidget* barOrMenu, const QString& name);
void AddWindowMenu(QWidget* window, const QString& title);
QPixmap Picture(const QString& name);

void ShowAbout();
void ShowPrefs();
void ShowUpdates();
void ShowNews();
void ShowSupport();
void ShowPageSetup();

} // namespace Pending
