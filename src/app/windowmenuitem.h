#pragma once
// The Window menus of the three bars list the open windows. One entry stands
// for one window and brings it to the front when chosen; windows add their
// entry when they open and remove it when they close.
#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>

class QMenu;

class WindowMenuItem : public QAction {
    Q_OBJECT
public:
    explicit WindowMenuItem(QWidget* window, QObject* parent = nullptr);

    bool Event_Action();                 // shows the window; true: handled
    bool IsWindow(const QWidget* window) const { return mWnd && mWnd == window; }
    QWidget* Window() const { return mWnd; }

protected:
    QPointer<QWidget> mWnd;
};

namespace VaroGlobals {

// The shared Window menus: ViewMenu (MenuVaro), ViewMenuB (MenuBasic),
// ViewMenuIE (MenuImgEff), in that order.
QList<QMenu*> WindowMenus();

void AddWindowMenu(QWidget* window, const QString& title);
void RemoveWindowMenu(QWidget* window);

// Makes a window visible, restored from minimised, and brings it to the front.
void ShowWindow(QWidget* window);

// A name (a file's, an application's) as a menu item's text, shown as it is:
// a menu takes "&" as the mark of the next letter's shortcut, and "&&" as "&".
QString MenuText(const QString& name);
// A name as part of a window title, shown as it is: a title takes "[*]" as
// the place of the modified mark, and "[*][*]" as "[*]".
QString TitleText(const QString& name);

} // namespace VaroGlobals
