#pragma once
// BevelBar: the bar across the top of the main window's browsing pane that
// holds the two thumbnail-size toggles (and the page tabs): a light-to-grey
// gradient with a 44-pixel rule along the top of the two toggles.
//
// How a window uses it:
//     auto* bar = new BevelBar(pane);
//     bar->setGeometry(0, 0, 700, 24);
//     bar->GradientHeight = 24;
//     bar->Event_Open();  // opening colours; also runs on first show if not called
//     // in the window's activation handlers:
//     bar->Active();    // or bar->Disabled() when the window goes to the back
// Children (toggles, tabs) are placed on it and painted over it.
#include "ui/controls/bevelcanvas.h"

class BevelBar : public BevelCanvas {
    Q_OBJECT

public:
    explicit BevelBar(QWidget* parent = nullptr);

protected:
    void DrawRule(QPainter& p) override;
};
