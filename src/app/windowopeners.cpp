#include "app/windowopeners.h"

#include "app/aboutwin.h"
#include "app/windowmenuitem.h"
#include "platform/weblinks.h"
#include "settings/optionswin.h"
#include "settings/prefswin.h"
#include "settings/updatewin.h"

#include <QApplication>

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

void MShowSupport()
{
    Platform::OpenUrl(Platform::MakerUrl(QStringLiteral("/varolune/support.php")));
}

} // namespace VaroGlobals
