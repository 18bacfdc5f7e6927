#pragma once
// The preferences window. Opened once at a time by its opener in VaroGlobals.
#include "settings/settingsframe.h"

class PrefsWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit PrefsWin(QWidget* parent = nullptr);
};
