/*
 * A BevelCanvas whose three looks share one colour pair, with a rule across the full width and
 * Caption drawn centred over everything.
 */
#include "ui/controls/bevelheader.h"

#include <QPainter>

namespace {
const QColor kLight(0xEE, 0xEE, 0xEE);
const QColor kPale(0xBB, 0xBB, 0xBB);
} // namespace

BevelHeader::BevelHeader(QWidget* parent)
    : BevelCanvas({{kLight, kPale}, {kLight, kPale}, {kLight, kPale}}, parent)
{
}

void BevelHeader::DrawRule(QPainter& p)
{
    p.drawLine(0, 0, width(), 0);
}

void BevelHeader::DrawOver(QPainter& p)
{
    DrawCaption(p, Caption);
}
