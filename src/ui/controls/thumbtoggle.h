#pragma once
// ThumbToggle: a 22 by 22 tab showing a backdrop picture with a one-pixel rule
// down its right edge; the two of them on the main window's tab bar choose the
// small or the large thumbnail size.
//
// How a window uses it:
//     auto* small = new ThumbToggle(tabBar);
//     small->move(0, 1);
//     small->setToolTip("Small Thumbnail Size");
//     small->Backdrop = selected ? Pictures::thsmallbtnon() : Pictures::thsmallbtn();
//     small->IsSelected = selected;
//     small->Event_Open();                       // 22 by 22, grey rule, Open fires
//     connect(small, &ThumbToggle::MouseUp, ...); // switch Backdrop/IsSelected
// The control keeps no press state: the window decides on MouseUp (raised
// wherever the release happens) and the control redraws after the handler.
// Call Update() after changing Backdrop or IsSelected; Active() and Disabled()
// follow the window's active state (grey or light rule), each drawing at once.
#include <QColor>
#include <QPixmap>
#include <QWidget>

class ThumbToggle : public QWidget {
    Q_OBJECT

public:
    explicit ThumbToggle(QWidget* parent = nullptr);

    bool IsSelected = false;  // kept by the window; the control never reads it
    QColor LineColor;         // the rule along the right edge
    QPixmap Backdrop;         // drawn as the control's background

    void Update();
    void Active();    // rule #999999, then redraw
    void Disabled();  // rule #BBBBBB, then redraw
    // Runs once: 22 by 22, rule #999999, raises Open. Called on first show
    // when the window has not called it.
    void Event_Open();

Q_SIGNALS:
    void Open();
    void MouseDown();
    void MouseUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_opened = false;
    bool m_claimed = false;
};
