#pragma once
// The update-check window. Opened once at a time by its opener in VaroGlobals.
#include "settings/settingsframe.h"

class UpdateWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit UpdateWin(QWidget* parent = nullptr);
};
