#pragma once
// The bar of the secondary windows (File, Edit, Window, Help) and the
// application's default bar. The Window menu (ViewMenuB) is shared.
class QMenuBar;

void MenuBasic(QMenuBar* bar);

// Binds the six commands every window with this bar carries out: About,
// Check for Updates, RSS News Feed, Online Support, Preferences, Page Setup.
void BindMenuBasicHandlers(QMenuBar* bar);

// A bar of no window, filled with MenuBasic: the application's default bar
// where the platform shows one (made once, kept for the run).
QMenuBar* DefaultMenuBar();
