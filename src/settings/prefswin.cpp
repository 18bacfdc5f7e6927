#include "settings/prefswin.h"

PrefsWin::PrefsWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("Preferences"), QSize(400, 190), parent)
{
}
