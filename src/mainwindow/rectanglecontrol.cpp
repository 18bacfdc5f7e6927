/*
 * Paints a filled rectangle with an optional border and repaints after each setter.
 */
#include "mainwindow/rectanglecontrol.h"

#include <QPainter>

RectangleControl::RectangleControl(QWidget* parent)
    : QWidget(parent)
{
}

void RectangleControl::SetFillColor(const QColor& c)
{
    m_fill = c;
    update();
}

void RectangleControl::SetBorderWidth(int width)
{
    // Negative widths become 0, which paintEvent draws as no border.
    m_borderWidth = qMax(0, width);
    update();
}

void RectangleControl::SetBorderColor(const QColor& c)
{
    m_border = c;
    update();
}

void RectangleControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_fill);
    if (m_borderWidth <= 0)
        return;
    QPen pen(m_border, m_borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The pen is centred on its path, so an inset of half its width keeps the whole border inside;
    // a width of 4 draws the path 2 pixels in.
    const qreal inset = m_borderWidth / 2.0;
    p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}
