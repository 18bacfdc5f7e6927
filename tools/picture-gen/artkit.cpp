/*
 * Drawing helpers shared by the picture generator: a transparent premultiplied canvas, painter
 * setup with the smoothing hints on, a top-to-bottom gradient brush, closed polygon, star and gear
 * paths, and three ways of turning a finished canvas into output pixels. A drawing creates a
 * canvas with Blank, calls Prepare on a painter over it, fills the shape paths with solid or
 * gradient brushes, and the finished image is then passed to OverWhite, ColourPart or MaskPart.
 * ColourPart and MaskPart read the same canvas, so one drawing yields both an opaque colour image
 * and a matching greyscale alpha image.
 */
#include "artkit.h"

#include <QtMath>

namespace Art {

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixel data is uninitialised, so the canvas is cleared to transparent before
    // any drawing.
    image.fill(Qt::transparent);
    return image;
}

void Prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QBrush VGradient(const QRectF& r, const QColor& top, const QColor& bottom)
{
    // The gradient runs from the top-left to the bottom-left corner, so colour changes only with
    // y; outside the rectangle the end colours are held.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return QBrush(g);
}

QPainterPath Poly(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        // The first point starts the subpath and each later point adds a straight edge to it.
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    // Closing joins the last point back to the first, so callers list each corner only once.
    path.closeSubpath();
    return path;
}

QPainterPath Star(QPointF c, double outer, double inner)
{
    QPainterPath path;
    // Ten points 36 degrees apart alternate between the outer radius (even i) and the inner radius
    // (odd i), starting at minus 90 degrees, which is straight up because y grows downwards: i = 0
    // gives (c.x, c.y - outer).
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath Gear(QPointF c, double outer, double inner, double hole, int teeth)
{
    QPainterPath body;
    body.addEllipse(c, inner, inner);
    // Half a tooth's angular width at its tip; with 8 teeth, pi / 8 / 2.2 is about 0.18 rad. The
    // base corners are 1.3 times wider and start at inner - 1, so each tooth overlaps the body
    // disc and the union leaves no seam.
    const double toothHalf = M_PI / teeth / 2.2;
    for (int i = 0; i < teeth; ++i) {
        const double a = 2 * M_PI * i / teeth;
        auto at = [&](double r, double da) {
            return QPointF(c.x() + r * std::cos(a + da), c.y() + r * std::sin(a + da));
        };
        body = body.united(Poly({at(inner - 1, -toothHalf * 1.3), at(outer, -toothHalf),
                                 at(outer, toothHalf), at(inner - 1, toothHalf * 1.3)}));
    }
    QPainterPath holePath;
    holePath.addEllipse(c, hole, hole);
    // The hole is cut after all teeth are united, so no tooth can fill it back in.
    return body.subtracted(holePath);
}

QImage OverWhite(const QImage& image)
{
    // The output has no alpha channel; drawing the canvas over white with the default source-over
    // mode flattens its transparency onto white.
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

QImage ColourPart(const QImage& image)
{
    // Converting to straight ARGB32 undoes premultiplication, so a half-transparent pixel keeps
    // its full colour instead of being darkened by its alpha.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            o[x] = qAlpha(in[x]) == 0 ? qRgb(255, 255, 255) : (in[x] | 0xFF000000);
    }
    return out;
}

QImage MaskPart(const QImage& image)
{
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            o[x] = uchar(255 - qAlpha(in[x]));
    }
    return out;
}

} // namespace Art
