#pragma once
// The preferences window: the slideshow interval, the rule for the main
// window's stored frame, the thumbnail size, and the volume, bass and
// treble. It edits copies held in its controls; Save stores them in the
// preference globals, tells the main window (message 301) which sound
// settings changed and closes. Opened once at a time by its opener in
// VaroGlobals; the player's options button shows it on its Sound page by
// setting PrefsTabs to 1.
#include "settings/settingsframe.h"

#include "settings/prefschoice.h"

class CanvasSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

class PrefsWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit PrefsWin(QWidget* parent = nullptr);

    // Pages: 0 "General", 1 "Sound".
    QTabWidget* PrefsTabs = nullptr;
    QComboBox* SSIntMenu = nullptr;
    QLabel* SSIntLabel = nullptr;
    QCheckBox* RevertCheck = nullptr;
    QComboBox* ThbSizeMenu = nullptr;
    QPushButton* ClearCacheBtn = nullptr;
    QLabel* AVolLabel = nullptr;
    QLabel* AVolLow = nullptr;
    CanvasSlider* AVolSlider = nullptr;
    QLabel* AVolHigh = nullptr;
    QLabel* BassLabel = nullptr;
    QLabel* ABassNeg = nullptr;
    CanvasSlider* ABassSlider = nullptr;
    QLabel* ABassPos = nullptr;
    QLabel* TrebleLabel = nullptr;
    QLabel* ATrebleNeg = nullptr;
    CanvasSlider* ATrebleSlider = nullptr;
    QLabel* ATreblePos = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* SaveBtn = nullptr;

    void AVolSlider_ValueChanged();
    void ABassSlider_ValueChanged();
    void ATrebleSlider_ValueChanged();
    void ClearCacheBtn_Action();
    void CancelBtn_Action();
    void SaveBtn_Action();

    // What the controls hold now.
    PrefsChoice::Choice Edited() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateGeneralPage();
    void CreateSoundPage();
    CanvasSlider* MakeSlider(int top, int minimum, int maximum);
    void LoadControls();
    void ShowPage(int page);

    QList<QWidget*> m_pages[2];
};
