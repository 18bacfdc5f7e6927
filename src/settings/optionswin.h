#pragma once
// The news-feed window. Opened once at a time by its opener in VaroGlobals.
#include "settings/settingsframe.h"

class OptionsWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit OptionsWin(QWidget* parent = nullptr);
};
