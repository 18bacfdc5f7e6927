#pragma once
// The About window: banner, version, copyright notice and the product page's
// address. One at a time (VaroGlobals::MShowAbout); listed in the Window
// menus while open; a click anywhere on it or Ctrl+W closes it.
#include <QWidget>

class QLabel;
class WebLabel;

class AboutWin : public QWidget {
    Q_OBJECT
public:
    explicit AboutWin(QWidget* parent = nullptr);

    QLabel* LogoHeader;
    QLabel* AboutVersLabel;
    QLabel* CopyrightLabel;
    WebLabel* QFWebLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void Event_Open();
};
