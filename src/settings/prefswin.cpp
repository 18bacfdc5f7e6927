#include "settings/prefswin.h"

PrefsWin::PrefsWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("Preferences"), QSize(400, 190), parent)
{
}

void PrefsWin::SelectPage(int page)
{
    m_page = page;
}
