#pragma once
// How every menu bar is made: a table of items, each with its name, text,
// shortcut and automatic enabling, appended in order to the menu its parent
// names. Each window fills its own QMenuBar from a table; the menus whose
// entries change at run time (the Window menus and "Open in") are one shared
// QMenu each, so every window that shows them sees the same entries.
//
// Items are QActions whose objectName is the item's name; a menu's
// menuAction() carries the menu's name too. The automatic-enabling flag is
// kept in the property "autoEnable".
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace MenuBuild {

enum class Kind {
    Command,     // a plain item
    Submenu,     // a submenu head (or a top menu); its entries follow it
    Shared,      // a menu head whose QMenu is shared by every bar that shows it
    Quit,        // the application's Quit command
    Prefs,       // the application's Preferences command
    AppMenu,     // listed in the application's own menu where the platform has one
    Help,        // opens the bundled help's index page
};

struct Entry {
    const char* parent;    // name of the menu it goes into; nullptr for a top menu
    const char* name;
    const char* text;      // "-" makes a separator
    const char* shortcut;  // "Cmd+O" form; "" for none
    bool autoEnable;
    Kind kind;
};

// The Help menu, the same in every bar but for its separator's name.
QList<Entry> HelpMenu(const char* separatorName);

// Appends the items of the table to the bar, in order.
void Fill(QMenuBar* bar, const QList<Entry>& entries);

// The item of this name anywhere below a bar or menu, submenus included.
QAction* FindItem(const QWidget* barOrMenu, const QString& name);
// The menu (top menu or submenu) of this name anywhere below a bar or menu.
QMenu* FindMenu(const QWidget* barOrMenu, const QString& name);

// The shared menu of this name, made on the first request with this text.
QMenu* SharedMenu(const QString& name, const QString& text);

// Sets every item below the bar to its automatic-enabling flag, as a
// refresh of the menus does before a window's own enabling runs.
void ApplyAutoEnable(QWidget* barOrMenu);

// "Cmd+Shift+S" -> Ctrl+Shift+S.
QString ShortcutText(const QString& cmdForm);

} // namespace MenuBuild
