#pragma once
// The news-feed window: points the user to the maker's news feed, opens the
// feed's address in the browser and copies it to the clipboard. The feed is
// never fetched. Opened once at a time by its opener in VaroGlobals.
#include "settings/settingsframe.h"

class QLabel;
class QPushButton;

class OptionsWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit OptionsWin(QWidget* parent = nullptr);

    QLabel* OptionsText = nullptr;
    QLabel* FeedURLText = nullptr;   // the address, a link
    QPushButton* CopyLink = nullptr;
    QPushButton* OptionsCancel = nullptr;

    void FeedURLText_MouseEnter();
    void FeedURLText_MouseExit();
    bool FeedURLText_MouseDown(int x, int y);
    void FeedURLText_MouseUp(int x, int y);
    void CopyLink_Action();
    void OptionsCancel_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void SetUnderline(bool on);
};
