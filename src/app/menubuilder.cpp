/*
 * Turns entry tables into menu bars. Fill walks a table in order: an entry without a parent
 * becomes a top menu, and any other entry is appended to the menu its parent names, looked up
 * below the bar. Parents must therefore come before their children. A Shared head resolves to one
 * QMenu per name, kept in a process-wide hash and deleted at teardown. Each action keeps its
 * autoEnable flag as a property, which ApplyAutoEnable later restores. Quit and Help items are
 * wired here; all other items are left for callers to bind through FindItem.
 */
#include "app/menubuilder.h"

#include "app/helprunner.h"
#include "app/quitcommand.h"

#include <QApplication>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace MenuBuild {

// Only the separator's name varies, so each bar can give it a name no other item of that bar uses.
// About and Check for Updates get the application-specific role.
QList<Entry> HelpMenu(const char* separatorName)
{
    return {
        {nullptr, "HelpMenu", "Help", "", false, Kind::Submenu},
        {"HelpMenu", "HelpItem", "Varolune Help", "F1", true, Kind::Help},
        {"HelpMenu", "AboutItem", "About Varolune", "", true, Kind::AppMenu},
        {"HelpMenu", "UpdatesItem", "Check for Updates...", "", true, Kind::AppMenu},
        {"HelpMenu", "NewsFeedItem", "RSS News Feed...", "", true, Kind::Command},
        {"HelpMenu", separatorName, "-", "", false, Kind::Command},
        {"HelpMenu", "TechItem", "Online Support", "", true, Kind::Command},
    };
}
namespace {
// The property name under which Name stores the flag and ApplyAutoEnable reads it back.
const char kAutoEnable[] = "autoEnable";

// A null QPointer marks a shared menu that was deleted, and SharedMenu rebuilds it on the next
// request.
QHash<QString, QPointer<QMenu>>& Shared()
{
    static QHash<QString, QPointer<QMenu>> menus;
    return menus;
}

// The shared menus have no parent, so this teardown routine is what deletes them. The hash is left
// empty afterwards.
void DeleteSharedMenus()
{
    for (const QPointer<QMenu>& menu : std::as_const(Shared()))
        delete menu.data();
    Shared().clear();
}

// With a role, Qt may move Quit, Preferences and the application-menu items where the platform
// keeps them. Every other kind gets NoRole and stays where the table puts it.
QAction::MenuRole RoleOf(Kind kind)
{
    switch (kind) {
    case Kind::Quit: return QAction::QuitRole;
    case Kind::Prefs: return QAction::PreferencesRole;
    case Kind::AppMenu: return QAction::ApplicationSpecificRole;
    default: return QAction::NoRole;
    }
}

// The item starts enabled or disabled by its flag. The flag is also stored so a later refresh can
// reset the item to it.
void Name(QAction* action, const Entry& e)
{
    action->setObjectName(QString::fromUtf8(e.name));
    action->setProperty(kAutoEnable, e.autoEnable);
    action->setEnabled(e.autoEnable);
}

QMenu* MakeMenu(const Entry& e, QWidget* parent)
{
    const QString text = QString::fromUtf8(e.text);
    // A shared head ignores the parent, because the hash owns it. If a menu of that name already
    // exists, its existing text is kept.
    QMenu* menu = e.kind == Kind::Shared ? SharedMenu(QString::fromUtf8(e.name), text)
                                         : new QMenu(text, parent);
    menu->setObjectName(QString::fromUtf8(e.name));
    Name(menu->menuAction(), e);
    return menu;
}

void AddTopMenu(QMenuBar* bar, const Entry& e)
{
    QMenu* menu = MakeMenu(e, bar);
    bar->addMenu(menu);
    // A top menu is available whatever its flag.
    menu->menuAction()->setEnabled(true);
}

void AddItem(QMenu* parent, const Entry& e)
{
    if (e.kind == Kind::Submenu || e.kind == Kind::Shared) {
        QMenu* menu = MakeMenu(e, parent);
        parent->addMenu(menu);
        // Unlike top menus, submenu heads follow their flag, so a false flag disables the whole
        // submenu.
        menu->menuAction()->setEnabled(e.autoEnable);
        return;
    }
    auto* action = new QAction(parent);
    Name(action, e);
    // A separator still gets its name and flag through Name, so FindItem can reach it.
    if (qstrcmp(e.text, "-") == 0) {
        action->setSeparator(true);
    } else {
        action->setText(QString::fromUtf8(e.text));
        // For example, "Cmd+Shift+S" becomes Ctrl+Shift+S. An empty shortcut gives an empty key
        // sequence.
        action->setShortcut(QKeySequence(ShortcutText(QString::fromUtf8(e.shortcut))));
        action->setMenuRole(RoleOf(e.kind));
        if (e.kind == Kind::Quit)
            QObject::connect(action, &QAction::triggered, qApp, [] { VaroGlobals::QuitCommand(); });
        if (e.kind == Kind::Help)
            QObject::connect(action, &QAction::triggered, qApp, [] { HelpRunner::ShowHelp(); });
    }
    parent->addAction(action);
}
} // namespace

// Only a part that is exactly "Cmd" is replaced. For example, "Cmd+," splits into "Cmd" and ",",
// and these join back as "Ctrl+,".
QString ShortcutText(const QString& cmdForm)
{
    QStringList parts = cmdForm.split(QLatin1Char('+'));
    // "Cmd+," splits into "Cmd" and ","; "Cmd++" would not occur.
    for (QString& part : parts) {
        if (part == QLatin1String("Cmd"))
            part = QStringLiteral("Ctrl");
    }
    return cmdForm.isEmpty() ? QString() : parts.join(QLatin1Char('+'));
}

void Fill(QMenuBar* bar, const QList<Entry>& entries)
{
    for (const Entry& e : entries) {
        if (!e.parent) {
            AddTopMenu(bar, e);
            continue;
        }
        // The parent is searched in the whole bar, so a nested submenu works if its head came
        // earlier in the table. With an unknown parent, the assertion fires in debug builds and
        // the entry is skipped.
        QMenu* parent = FindMenu(bar, QString::fromUtf8(e.parent));
        Q_ASSERT_X(parent, "MenuBuild::Fill", e.name);
        if (parent)
            AddItem(parent, e);
    }
}

// All direct actions of this level are checked before any submenu is entered, so a direct child
// wins over a nested item of the same name. Submenus are then searched depth-first, in order.
QAction* FindItem(const QWidget* barOrMenu, const QString& name)
{
    if (!barOrMenu)
        return nullptr;
    const QList<QAction*> actions = barOrMenu->actions();
    for (QAction* action : actions) {
        if (action->objectName() == name)
            return action;
    }
    for (QAction* action : actions) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindItem(sub, name))
                return found;
        }
    }
    return nullptr;
}

// Menus are found through their menuAction, which carries the menu's name. An item that has no
// menu gives null.
QMenu* FindMenu(const QWidget* barOrMenu, const QString& name)
{
    QAction* action = FindItem(barOrMenu, name);
    return action ? action->menu() : nullptr;
}

QMenu* SharedMenu(const QString& name, const QString& text)
{
    // operator[] inserts a null entry for a new name. The size is therefore 1 only on the first
    // insertion, so the teardown routine is registered once.
    QPointer<QMenu>& menu = Shared()[name];
    if (!menu) {
        if (Shared().size() == 1)
            qAddPostRoutine(DeleteSharedMenus);
        // The menu has no parent, so it outlives each window's bar that shows it.
        menu = new QMenu(text);
        menu->setObjectName(name);
        // The menuAction is named as well, so FindItem and FindMenu can find the shared menu in
        // any bar.
        menu->menuAction()->setObjectName(name);
    }
    return menu;
}

void ApplyAutoEnable(QWidget* barOrMenu)
{
    const QList<QAction*> actions = barOrMenu->actions();
    for (QAction* action : actions) {
        const QVariant flag = action->property(kAutoEnable);
        // A bar's own top actions are skipped, so top menus stay enabled as AddTopMenu left them.
        // Actions without the property are not touched. The recursion reaches shared menus too,
        // which changes them in every bar that shows them.
        if (flag.isValid() && !qobject_cast<QMenuBar*>(barOrMenu))
            action->setEnabled(flag.toBool());
        if (QMenu* sub = action->menu())
            ApplyAutoEnable(sub);
    }
}

} // namespace MenuBuild
