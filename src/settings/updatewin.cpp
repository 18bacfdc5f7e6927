#include "settings/updatewin.h"

UpdateWin::UpdateWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("Check for Updates"), QSize(314, 148), parent)
{
}
