/*
 * Supplies BevelCanvas with the bar's colour pairs and draws a fixed rule at row 0 from x 0
 * through 43, which is 44 pixels whatever the bar's width.
 */
#include "ui/controls/bevelbar.h"

#include <QPainter>

namespace {
const QColor kLight(0xEE, 0xEE, 0xEE);
const QColor kGrey(0x99, 0x99, 0x99);
const QColor kPale(0xBB, 0xBB, 0xBB);
} // namespace

BevelBar::BevelBar(QWidget* parent)
    : BevelCanvas({{kLight, kGrey}, {kLight, kGrey}, {kLight, kPale}}, parent)
{
}

void BevelBar::DrawRule(QPainter& p)
{
    p.drawLine(0, 0, 43, 0);
}
