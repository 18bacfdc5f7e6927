/*
 * Keeps one WindowMenuItem per open window, shared by the three Window menus that WindowMenus
 * returns in a fixed order. AddWindowMenu makes the entry and ties its removal to the window's
 * destruction; RemoveWindowMenu takes it out of each menu and deletes it once no menu holds it.
 * Choosing an entry brings its window forward through ShowWindow.
 */
#include "app/windowmenuitem.h"

#include "app/menubuilder.h"

#include <QMenu>

WindowMenuItem::WindowMenuItem(QWidget* window, QObject* parent)
    : QAction(parent)
    , mWnd(window)
{
    setProperty("autoEnable", true);
    connect(this, &QAction::triggered, this, &WindowMenuItem::Event_Action);
}

bool WindowMenuItem::Event_Action()
{
    VaroGlobals::ShowWindow(mWnd);
    return true;
}

namespace VaroGlobals {

QList<QMenu*> WindowMenus()
{
    const QString text = QStringLiteral("Window");
    return {MenuBuild::SharedMenu(QStringLiteral("ViewMenu"), text),
            MenuBuild::SharedMenu(QStringLiteral("ViewMenuB"), text),
            MenuBuild::SharedMenu(QStringLiteral("ViewMenuIE"), text)};
}

void AddWindowMenu(QWidget* window, const QString& title)
{
    const QList<QMenu*> menus = WindowMenus();
    // One entry object in all three menus; the first menu owns it.
    auto* item = new WindowMenuItem(window, menus.first());
    // MenuText doubles each ampersand, so a title such as "A&B" shows as written instead of
    // marking B as a shortcut.
    item->setText(MenuText(title));
    for (QMenu* menu : menus)
        menu->addAction(item);
    // A window deleted without closing must not leave an entry that shows nothing.
    QObject::connect(window, &QObject::destroyed, item, [item] {
        // Taken out of every menu before the deferred delete, so no menu shows an entry whose
        // window is gone.
        for (QMenu* menu : WindowMenus())
            menu->removeAction(item);
        item->deleteLater();
    });
}

void RemoveWindowMenu(QWidget* window)
{
    QList<QAction*> removed;
    for (QMenu* menu : WindowMenus()) {
        const QList<QAction*> entries = menu->actions();
        for (QAction* entry : entries) {
            auto* item = qobject_cast<WindowMenuItem*>(entry);
            if (item && item->IsWindow(window)) {
                menu->removeAction(item);
                // The same object sits in all three menus, so it is gathered once; the break stops
                // after the first entry for the window in each menu.
                if (!removed.contains(item))
                    removed << item;
                break;
            }
        }
    }
    for (QAction* item : std::as_const(removed)) {
        // Deleted only once no menu or widget still holds it.
        if (item->associatedObjects().isEmpty())
            item->deleteLater();
    }
}

void ShowWindow(QWidget* window)
{
    if (!window)
        return;
    // A minimised window is restored first; show alone would leave it minimised.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

QString MenuText(const QString& name)
{
    QString text = name;
    // For example "Tom & Jerry" becomes "Tom && Jerry", which the menu shows as "Tom & Jerry".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString TitleText(const QString& name)
{
    QString text = name;
    // For example "Notes[*]" becomes "Notes[*][*]", so the title shows "[*]" as written rather
    // than as the place of the modified mark.
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace VaroGlobals
