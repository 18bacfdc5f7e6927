#pragma once
// The main window's menu bar: File, Edit, Tools, Favorites, Window, Help.
// "Open in" (EditOpenIn) and the Window menu (ViewMenu) are shared menus.
class QMenuBar;

void MenuVaro(QMenuBar* bar);
