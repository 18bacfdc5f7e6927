#include "settings/optionswin.h"

OptionsWin::OptionsWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("RSS News Feed"), QSize(354, 146), parent)
{
}
