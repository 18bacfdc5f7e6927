#pragma once
// The update-check window: on request it fetches the maker's version file
// and tells whether a newer version than this one exists; it also opens the
// product page. Nothing is checked unasked and nothing is stored. Opened
// once at a time by its opener in VaroGlobals.
#include "settings/settingsframe.h"

#include <QUrl>

class QLabel;
class QPushButton;
class VersionSocket;

class UpdateWin : public SettingsFrame {
    Q_OBJECT
public:
    explicit UpdateWin(QWidget* parent = nullptr);

    QLabel* UpdateText1 = nullptr;   // the status line
    QPushButton* UpdateCheckBtn = nullptr;
    QLabel* UpdateText2 = nullptr;
    QPushButton* UpdateSiteBtn = nullptr;
    QPushButton* UpdateCancel = nullptr;
    ::VersionSocket* VersionSocket = nullptr;

    void UpdateCheckBtn_Action();
    void UpdateSiteBtn_Action();
    void UpdateCancel_Action();
    void VersionSocket_PageReceived(const QUrl& url, int status, const QByteArray& body);
    void VersionSocket_Error(int code);

private:
    void CreateControls();
    void CheckFailed();
};
