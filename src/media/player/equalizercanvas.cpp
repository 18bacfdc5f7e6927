/*
 * Keeps the last picture given and paints it at the top-left; a new picture is repainted at once,
 * before DrawPicture returns.
 */
#include "media/player/equalizercanvas.h"

#include <QPainter>

EqualizerCanvas::EqualizerCanvas(QWidget* parent)
    : QWidget(parent)
{
}

void EqualizerCanvas::DrawPicture(const QImage& picture)
{
    m_picture = picture;
    repaint();
}

void EqualizerCanvas::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}
