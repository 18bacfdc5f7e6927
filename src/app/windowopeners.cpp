#include "app/windowopeners.h"

#include "app/aboutwin.h"
#include "app/windowmenuitem.h"
#include "mainwindow/varolune.h"
#include "platform/weblinks.h"
#include "settings/optionswin.h"
#include "settings/prefswin.h"
#include "settings/updatewin.h"

#include <QApplication>
#include <QScreen>

namespace {
// Shows the open window of class W (the last one found when several are
// open) or makes one. Closed windows are deleted, so any window of the class
// that is still visible is open.
template <class W>
W* FindOrMake()
{
    W* found = nullptr;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* match = qobject_cast<W*>(window); match && match->isVisible())
            found = match;
    }
    return found ? found : new W;
}

template <class W>
void ShowSingle()
{
    VaroGlobals::ShowWindow(FindOrMake<W>());
}
} // namespace

namespace VaroGlobals {

void MShowAbout() { ShowSingle<AboutWin>(); }
void MShowPrefs() { ShowSingle<PrefsWin>(); }

void MShowPrefsPage(int page)
{
    PrefsWin* prefs = FindOrMake<PrefsWin>();
    prefs->PrefsTabs->setCurrentIndex(page);
    VaroGlobals::ShowWindow(prefs);
}
void MShowUpdates() { ShowSingle<UpdateWin>(); }
void MShowENews() { ShowSingle<OptionsWin>(); }

void CentreOnMainScreen(QWidget* window)
{
    const QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Varolune*>(w) && w->isVisible())
            main = w;
    const QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame is not known before the window shows; the
    // main window wears the same one.
    QMargins frame;
    if (main) {
        const QRect outer = main->frameGeometry();
        const QRect inner = main->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QRect desk = screen->availableGeometry();
    const QSize outer = window->size().grownBy(frame);
    const int x = desk.left() + qMax(0, (desk.width() - outer.width()) / 2);
    const int y = desk.top() + qMax(0, (desk.height() - outer.height()) / 2);
    // A top-level window's position is its frame's.
    window->move(x, y);
}

void MShowSupport()
{
    Platform::OpenUrl(Platform::MakerUrl(QStringLiteral("/varolune/support.php")));
}

} // namespace VaroGlobals
