#pragma once
// The preferences window. Opened once at a time by its opener in VaroGlobals.
#include "settings/settingsframe.h"

class PrefsWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit PrefsWin(QWidget* parent = nullptr);

    // The page in front: 0 General, 1 Sound (the player's options button).
    void SelectPage(int page);
    int SelectedPage() const { return m_page; }

private:
    int m_page = 0;
};
