#pragma once
// SegViewButton: the small picture button of the windows (add, delete,
// options and back buttons of the browsing pages, the notes toggle, the
// search button, the player's transport buttons). It draws nothing but one of
// the two pictures its window hands it.
//
// How a window uses it:
//     auto* add = new SegViewButton(page);
//     add->setGeometry(x, y, 22, 20);
//     add->setToolTip("Add New Folder");
//     add->NormalPicture = Pictures::pbiadd();
//     add->PressedPicture = Pictures::pbiaddon();
//     add->Type = 0;                       // 0 push button, 1 toggle
//     connect(add, &SegViewButton::Action, this, &Varolune::BrNewDirBtn_Action);
// A push button raises Action when released over itself; a toggle flips
// Pressed and raises Action on the press (the handler reads the new Pressed).
// Writing NormalPicture, PressedPicture or Pressed shows nothing by itself:
// call Update() to redraw at once. Disable the widget to make it ignore clicks
// and give it a dimmed picture of its own if it should look disabled.
#include <QPixmap>
#include <QWidget>

class SegViewButton : public QWidget {
    Q_OBJECT

public:
    explicit SegViewButton(QWidget* parent = nullptr);

    int Type = 0;            // 0: push button; 1: toggle
    QPixmap NormalPicture;   // push button at rest, toggle off
    QPixmap PressedPicture;  // push button held, toggle on
    bool MouseIn = false;    // the pointer is over the button, as the mouse events tell
    bool Pressed = false;    // push button: held; toggle: on

    // Draws the current look at once.
    void Update();
    // Runs once: raises Open, then draws. Called on first show when the window
    // has not called it.
    void Event_Open();

Q_SIGNALS:
    void Open();
    void Action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Column 0 and row 0 count as outside, the last column and row as inside.
    bool Inside(const QPoint& pos) const;

    bool m_opened = false;
    bool m_claimed = false;  // the press was taken, so its release is ours
};
