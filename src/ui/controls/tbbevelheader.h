#pragma once
// TBBevelHeader: a column header of the image effects editor ("Used Effects"
// and the selected effect's name): a light gradient, a rule down its right
// edge and a centred caption.
//
// How a window uses it:
//     auto* header = new TBBevelHeader(editor);
//     header->setGeometry(175, 0, 575, 20);
//     header->GradientHeight = 20;
//     header->Caption = selectedEffectName;   // shows nothing yet
//     header->Update();                        // redraws at once
#include <QString>

#include "ui/controls/bevelcanvas.h"

class TBBevelHeader : public BevelCanvas {
    Q_OBJECT

public:
    explicit TBBevelHeader(QWidget* parent = nullptr);

    QString Caption;

    using BevelCanvas::Update;

protected:
    void DrawRule(QPainter& p) override;
    void DrawOver(QPainter& p) override;
};
