/*
 * Hands BevelCanvas three identical light-to-pale colour pairs, then adds a rule down the right
 * edge and the centred Caption.
 */
#include "ui/controls/tbbevelheader.h"

#include <QPainter>

namespace {
const QColor kLight(0xEE, 0xEE, 0xEE);
const QColor kPale(0xBB, 0xBB, 0xBB);
} // namespace

TBBevelHeader::TBBevelHeader(QWidget* parent)
    : BevelCanvas({{kLight, kPale}, {kLight, kPale}, {kLight, kPale}}, parent)
{
}

void TBBevelHeader::DrawRule(QPainter& p)
{
    p.drawLine(width() - 1, 0, width() - 1, height());
}

void TBBevelHeader::DrawOver(QPainter& p)
{
    DrawCaption(p, Caption);
}
