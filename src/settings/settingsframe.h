#pragma once
// What the preferences, update-check and news-feed windows share: a fixed
// content area of the window's size under the basic menu bar, whose commands
// the window carries out; an entry in the Window menus while open; Ctrl+W
// and the close box close it, and a closed window is deleted.
#include <QMainWindow>

class SettingsFrame : public QMainWindow {
    Q_OBJECT
public:
    SettingsFrame(const QString& title, const QSize& contentSize, QWidget* parent = nullptr);

    QWidget* Content() const { return centralWidget(); }

protected:
    void closeEvent(QCloseEvent* event) override;
};
