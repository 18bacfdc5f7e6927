#pragma once
// PillButton: a page tab drawn as a caption that lights up into a rounded
// pill when it is selected (pressed look) or under the pointer (rollover look).
// It sizes itself to its caption (17 pixels high) when it opens and leaves the
// meaning of a click to its window.
//
// How a window uses it (the main window's Browse, Favorites and Search tabs):
//     auto* browse = new PillButton(tabBar);
//     browse->Caption = "Browse";
//     browse->Event_Open();                 // sizes it; Open fires here
//     browse->move(54, 4);
//     connect(browse, &PillButton::MouseDown, ...);  // set the other tabs Normal()
//     connect(browse, &PillButton::MouseUp, ...);    // select the page
// Call Pressed() on the selected tab and Normal() on the others to select a
// tab without a click; neither raises an event. Enter and exit are ignored
// while the window is not the active window. A caption changed after opening
// does not resize the tab.
#include <QString>
#include <QWidget>

class PillButton : public QWidget {
    Q_OBJECT

public:
    explicit PillButton(QWidget* parent = nullptr);

    QString Caption;

    void Normal();   // the plain caption, then redraw
    void Pressed();  // the pressed pill, then redraw
    void Update();   // draw the current look at once
    // Runs once: measures the caption, sizes the tab, raises Open. Called on
    // first show when the window has not called it.
    void Event_Open();

Q_SIGNALS:
    void Open();
    void MouseEnter();
    void MouseExit();
    void MouseDown();
    void MouseUp();

protected:
    enum { StateNormal = 0, StatePressed = 1, StateRollover = 2 };
    int State = StateNormal;
    int ButtonWidth = 0;

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QFont CaptionFont();
    void DrawPill(QPainter& p, bool pressed);

    bool m_opened = false;
    bool m_claimed = false;
};
