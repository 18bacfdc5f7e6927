/*
 * Builds the bar of the secondary windows from one static table: File, Edit, a shared Window menu,
 * then the common Help menu. MenuBasic fills a bar, and BindMenuBasicHandlers then looks its items
 * up by name and connects them, so it has to run after the bar is filled. DefaultMenuBar makes one
 * bar with no window, fills it once and deletes it when the application is torn down.
 */
#include "app/menubasic.h"

#include "app/menubuilder.h"
#include "app/windowopeners.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>

using MenuBuild::Entry;
using K = MenuBuild::Kind;

namespace {
// The table is built on the first call and kept. The Help entries are appended after Window, so
// Help is the last top menu.
const QList<Entry>& Tree()
{
    static const QList<Entry> tree = QList<Entry>{
        {nullptr, "FileMenu", "File", "", false, K::Submenu},
        {"FileMenu", "FilePSetup", "Page Setup...", "", true, K::Command},
        {"FileMenu", "FilePrint", "Print...", "Cmd+P", false, K::Command},
        {"FileMenu", "FileMenuSP1", "-", "", false, K::Command},
        {"FileMenu", "FileQuit", "Quit", "Cmd+Q", true, K::Quit},

        {nullptr, "EditMenu", "Edit", "", false, K::Submenu},
        {"EditMenu", "EditCopy", "Copy", "Cmd+C", true, K::Command},
        {"EditMenu", "EditPaste", "Paste", "Cmd+V", true, K::Command},
        {"EditMenu", "EditMenuSP1", "-", "", false, K::Command},
        {"EditMenu", "EditPrefs", "Preferences...", "Cmd+,", true, K::Prefs},

        {nullptr, "ViewMenuB", "Window", "", true, K::Shared},
    } + MenuBuild::HelpMenu("HelpMenuSP1");
    return tree;
}

// A name not found in the bar binds nothing. The bar is the connection's context, so the binding
// ends with the bar.
void Bind(QMenuBar* bar, const char* name, void (*handler)())
{
    if (QAction* item = MenuBuild::FindItem(bar, QString::fromLatin1(name)))
        QObject::connect(item, &QAction::triggered, bar, [handler] { handler(); });
}
// Copy and Paste act on the focused text field, as they do everywhere else.
void BindToFocus(QMenuBar* bar, const char* name, const char* slot)
{
    QAction* item = MenuBuild::FindItem(bar, QString::fromLatin1(name));
    if (!item)
        return;
    // The focused widget is found when the item fires, not when it is bound. The call is made only
    // when that widget's meta-object has a method of exactly this signature, for example "copy()".
    // Any other widget is left alone.
    QObject::connect(item, &QAction::triggered, bar, [slot] {
        QWidget* focus = QApplication::focusWidget();
        const QByteArray signature = QByteArray(slot) + "()";
        if (focus && focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
            QMetaObject::invokeMethod(focus, slot);
    });
}
} // namespace

void MenuBasic(QMenuBar* bar)
{
    MenuBuild::Fill(bar, Tree());
}

void BindMenuBasicHandlers(QMenuBar* bar)
{
    Bind(bar, "AboutItem", VaroGlobals::MShowAbout);
    Bind(bar, "UpdatesItem", VaroGlobals::MShowUpdates);
    Bind(bar, "NewsFeedItem", VaroGlobals::MShowENews);
    Bind(bar, "TechItem", VaroGlobals::MShowSupport);
    Bind(bar, "EditPrefs", VaroGlobals::MShowPrefs);
    Bind(bar, "FilePSetup", VaroGlobals::MShowPSetup);
    BindToFocus(bar, "EditCopy", "copy");
    BindToFocus(bar, "EditPaste", "paste");
}

namespace {
QPointer<QMenuBar> g_defaultBar;
void DeleteDefaultBar() { delete g_defaultBar.data(); }
} // namespace

QMenuBar* DefaultMenuBar()
{
    // QPointer goes null once the bar is deleted, so a later call builds and fills a new bar.
    if (!g_defaultBar) {
        g_defaultBar = new QMenuBar(nullptr);
        MenuBasic(g_defaultBar);
        qAddPostRoutine(DeleteDefaultBar);
    }
    return g_defaultBar;
}
