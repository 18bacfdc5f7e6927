#pragma once
// BevelHeader: a section header of the main window ("File Properties",
// "Favorite Notes"): a light gradient, a rule along the top and a centred
// caption.
//
// How a window uses it:
//     auto* header = new BevelHeader(page);
//     header->setGeometry(-1, 366, 250, 20);
//     header->GradientHeight = 20;
//     header->Caption = "File Properties";
// It paints itself; moving or resizing it (splitters) repaints it.
#include <QString>

#include "ui/controls/bevelcanvas.h"

class BevelHeader : public BevelCanvas {
    Q_OBJECT

public:
    explicit BevelHeader(QWidget* parent = nullptr);

    QString Caption;

protected:
    void DrawRule(QPainter& p) override;
    void DrawOver(QPainter& p) override;
};
