/*
 * Draws the caution sign and the category box with QPainter into transparent, premultiplied ARGB
 * images. Each public function keeps its picture in a function-local static, so it is drawn on the
 * first call and the same image is returned after that. Caution and SmallCaution share one drawing
 * routine, at 64 and 32 pixels.
 */
#include "browser/thumbs/thumbpictures.h"

#include <QPainter>
#include <QPainterPath>

namespace ThumbPictures {
namespace {

QImage DrawCaution(int side)
{
    QImage pic(side, side, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    // m is the margin, one sixteenth of the side. At 64 it is 4, so the apex sits at (32, 4), the
    // base corners at (60, 56) and (4, 56), and the outline is 3.2 wide.
    const qreal m = side / 16.0;
    QPainterPath tri;
    tri.moveTo(side / 2.0, m);
    tri.lineTo(side - m, side - 2 * m);
    tri.lineTo(m, side - 2 * m);
    tri.closeSubpath();
    p.setPen(QPen(QColor(150, 110, 0), m * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 204, 0));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // w is the width of the exclamation bar: 6.4 at 64. The dot's radius is 0.6 w, about 3.84,
    // centred at 76% of the height.
    const qreal w = side / 10.0;
    p.drawRoundedRect(QRectF(side / 2.0 - w / 2, side * 0.32, w, side * 0.33), w / 2, w / 2);
    p.drawEllipse(QPointF(side / 2.0, side * 0.76), w * 0.6, w * 0.6);
    return pic;
}

} // namespace

QImage Caution()
{
    static const QImage pic = DrawCaution(64);
    return pic;
}

QImage SmallCaution()
{
    static const QImage pic = DrawCaution(32);
    return pic;
}

QImage CategoryBox()
{
    // The box body is filled with a vertical gradient from y 14 to 56. The lid is drawn over its
    // top, and a pale handle line goes last.
    static const QImage pic = [] {
        QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 14, 0, 56);
        g.setColorAt(0, QColor(250, 214, 120));
        g.setColorAt(1, QColor(214, 160, 60));
        p.setPen(QPen(QColor(150, 100, 30), 1.5));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(6, 18, 52, 38), 4, 4);
        p.setBrush(QColor(236, 190, 96));
        p.drawRoundedRect(QRectF(4, 12, 56, 12), 3, 3);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.drawLine(QPointF(26, 34), QPointF(38, 34));
        return img;
    }();
    return pic;
}

} // namespace ThumbPictures
