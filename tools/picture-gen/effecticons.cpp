// Effect icons of the image effects editor's chain list, 24 by 24: one soft
// tile each with a small glyph of what the effect does. The bottom three rows
// stay quiet because the editor draws a render progress bar there.
#include "output.h"

#include <QtMath>

using namespace Art;
namespace P = Art::Palette;

namespace {

QPen Stroke(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Every icon starts with this tile: a rounded square on half-pixel edges with a white-to-grey
// gradient.
void Tile(QPainter& p)
{
    const QRectF r(0.5, 0.5, 23, 23);
    p.setPen(QPen(P::Line, 1));
    p.setBrush(VGradient(r, Qt::white, QColor(0xEA, 0xED, 0xF1)));
    p.drawRoundedRect(r, 5, 5);
}

// Five bars, each 2 wide and 3 apart (x 5 to 19), stand on y = 18 with the given heights; the
// tallest, middle bar is in the accent colour, over a dark baseline row.
void Levels(QPainter& p)
{
    const double heights[] = {4, 8, 12, 9, 5};
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(5 + i * 3, 18 - heights[i], 2, heights[i]), i == 2 ? P::Accent : P::InkSoft);
    p.fillRect(QRectF(4, 18, 16, 1), P::Ink);
}

void Smoothing(QPainter& p)
{
    p.setPen(Stroke(P::InkSoft, 1.4));
    // The jagged line ends at (12, 13), and the smooth curve starts from the same point, so the
    // two read as one line changing form.
    p.drawPolyline(QPolygonF({{4, 12}, {6, 8}, {8, 15}, {10, 9}, {12, 13}}));
    p.setPen(Stroke(P::Accent, 1.8));
    QPainterPath smooth(QPointF(12, 13));
    smooth.cubicTo(QPointF(15, 6), QPointF(17, 18), QPointF(20, 11));
    // Tile leaves its gradient brush set, and drawPath would fill the open curve with it, so the
    // brush is cleared first; Twirl and Wave do the same.
    p.setBrush(Qt::NoBrush);
    p.drawPath(smooth);
}

void Sharpen(QPainter& p)
{
    p.setPen(QPen(P::AccentDark, 1));
    p.setBrush(VGradient(QRectF(4, 4, 16, 15), P::AccentLight, P::Accent));
    // The triangle is filled with the gradient, and a thin white line along its left side makes a
    // highlight.
    p.drawPath(Poly({{12, 4.5}, {19.5, 18.5}, {4.5, 18.5}}));
    p.setPen(Stroke(Qt::white, 1));
    p.drawLine(QPointF(12, 7.5), QPointF(8, 15.5));
}

void Pixelate(QPainter& p)
{
    // Each entry picks a shade by index; the 4 by 4 cells are 4 pixels each and cover x 4 to 20
    // and y 3 to 19.
    const int tints[4][4] = {{0, 1, 2, 1}, {1, 3, 1, 2}, {2, 1, 3, 0}, {1, 2, 0, 1}};
    const QColor shades[] = {P::AccentPale, P::AccentLight, P::Accent, P::AccentDark};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.fillRect(QRectF(4 + c * 4, 3 + r * 4, 4, 4), shades[tints[r][c]]);
}

void Emboss(QPainter& p)
{
    // A star pressed up out of a grey plate: light edge above, shadow below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC9, 0xCE, 0xD5));
    p.drawRoundedRect(QRectF(3.5, 2.5, 17, 17), 3, 3);
    // The star is drawn three times: dark, shifted one pixel down-right; white, shifted one pixel
    // up-left; then in the plate colour on top, so only the two offset rims stay visible.
    const QPainterPath star = Star(QPointF(12, 11.5), 7, 3);
    p.setBrush(QColor(0x6E, 0x75, 0x7F));
    p.drawPath(star.translated(1, 1));
    p.setBrush(Qt::white);
    p.drawPath(star.translated(-1, -1));
    p.setBrush(QColor(0xC9, 0xCE, 0xD5));
    p.drawPath(star);
}

void Blur(QPainter& p)
{
    // The colour is fully solid at the centre, drops to alpha 150 at 45 percent of the radius
    // (about 4 pixels) and fades to nothing at radius 9, so the disc has no hard edge.
    QRadialGradient g(QPointF(12, 11), 9);
    g.setColorAt(0, P::Accent);
    g.setColorAt(0.45, QColor(P::Accent.red(), P::Accent.green(), P::Accent.blue(), 150));
    g.setColorAt(1, QColor(P::Accent.red(), P::Accent.green(), P::Accent.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 11), 9, 9);
}

// A dark square carries a light ring drawn as an outline only.
void EdgeDetect(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(P::Ink);
    p.drawRoundedRect(QRectF(4, 3, 16, 16), 2.5, 2.5);
    p.setPen(Stroke(P::AccentLight, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 11), 4.8, 4.8);
}

void Twirl(QPainter& p)
{
    QPainterPath spiral;
    // 61 points; the angle grows by 0.22 rad per step to 13.2 rad, about two turns, while the
    // radius grows from 0.8 to 8.6 around (12, 11).
    for (int i = 0; i <= 60; ++i) {
        const double a = i * 0.22;
        const double r = 0.8 + i * 0.13;
        const QPointF pt(12 + r * std::cos(a), 11 + r * std::sin(a));
        if (i == 0)
            spiral.moveTo(pt);
        else
            spiral.lineTo(pt);
    }
    p.setPen(Stroke(P::Accent, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(spiral);
}

void Wave(QPainter& p)
{
    for (int k = 0; k < 2; ++k) {
        QPainterPath wave;
        // Each line has 33 points from x 4 to 20. The phase i * pi / 8 completes a cycle every 16
        // points, which is 8 pixels, so each line holds two cycles of amplitude 2.5. The two
        // centre lines are y 8 and 14.
        for (int i = 0; i <= 32; ++i) {
            const double x = 4 + i * 0.5;
            const QPointF pt(x, 8 + k * 6 + 2.5 * std::sin(i * M_PI / 8));
            if (i == 0)
                wave.moveTo(pt);
            else
                wave.lineTo(pt);
        }
        p.setPen(Stroke(k ? P::InkSoft : P::Accent, 1.7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    }
}

void Grayscale(QPainter& p)
{
    // The gradient runs horizontally across the disc, dark at x 5 and light at x 19.
    QLinearGradient g(5, 0, 19, 0);
    g.setColorAt(0, QColor(0x30, 0x30, 0x30));
    g.setColorAt(1, QColor(0xF4, 0xF4, 0xF4));
    p.setPen(QPen(P::InkSoft, 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(12, 11), 7.5, 7.5);
}

void Invert(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 11), 7.5, 7.5);
    QPainterPath half;
    // From the centre, the arc starts at 45 degrees and sweeps 180 degrees counter-clockwise, so
    // closing the path back to the centre gives the upper-left half, which is filled dark. The
    // outline drawn last covers the joins.
    half.moveTo(12, 11);
    half.arcTo(QRectF(4.5, 3.5, 15, 15), 45, 180);
    half.closeSubpath();
    p.setBrush(P::Ink);
    p.drawPath(half);
    p.setPen(QPen(P::InkSoft, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 11), 7.5, 7.5);
}

void MotionBlur(QPainter& p)
{
    p.setPen(Stroke(P::Muted, 1.6));
    // The short horizontal strokes to the left of the disc show the direction of motion.
    p.drawLine(QPointF(4, 8), QPointF(10, 8));
    p.drawLine(QPointF(3, 11), QPointF(10, 11));
    p.drawLine(QPointF(4, 14), QPointF(10, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(P::Accent);
    p.drawEllipse(QPointF(15, 11), 5, 5);
}

using Glyph = void (*)(QPainter&);

// Tile and glyph share one painter, so each glyph inherits Tile's pen and brush unless it sets its
// own.
QImage Icon(Glyph glyph)
{
    QImage image = Blank(24, 24);
    QPainter p(&image);
    Prepare(p);
    Tile(p);
    glyph(p);
    return image;
}

} // namespace

void DrawEffectIcons(Output& out)
{
    const struct { const char* name; Glyph glyph; } icons[] = {
        {"levels", Levels}, {"smoothing", Smoothing}, {"sharpen", Sharpen},
        {"pixelate", Pixelate}, {"emboss", Emboss}, {"blur", Blur},
        {"edgedetect", EdgeDetect}, {"twirl", Twirl}, {"wave", Wave},
        {"grayscale", Grayscale}, {"invert", Invert}, {"motionblur", MotionBlur},
    };
    for (const auto& icon : icons) {
        const QString name = QString::fromLatin1(icon.name);
        // Each effect's picture is stored under its name plus "p", with its mask under its name
        // plus "_mask".
        out.Masked(name + "p", name + "_mask", Icon(icon.glyph));
    }
}
