// List badges and window artwork: the bad-file list icon, the caution and
// category pictures of the favourites rows (64 by 64), the About banner
// (380 by 48), the media-components emblem (92 by 102) and the two speakers
// of the volume slider.
#include "output.h"

#include <QFont>

using namespace Art;
namespace P = Art::Palette;

namespace {

// Round caps and joins make short strokes end in soft dots; the width-3 white pen turns Caution's
// drawPoint into a round dot.
QPen Stroke(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The size is set in pixels rather than points, so the text's height on the canvas does not depend
// on the screen's resolution.
QFont Font(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The top-right corner is cut by a diagonal fold that runs fold pixels in each direction: for
// BadFile's rectangle (x 2.5 to 13.5) with fold 3.5, the cut goes from (10, 0.5) to (13.5, 4).
QPainterPath Document(const QRectF& r, double fold)
{
    return Poly({r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold},
                 r.bottomRight(), r.bottomLeft()});
}

QImage BadFile()
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    Prepare(p);
    // Rectangles start on half pixels so that the 1-pixel outline falls on pixel centres and stays
    // sharp.
    p.setPen(QPen(P::InkSoft, 1));
    p.setBrush(QColor(0xF2, 0xF3, 0xF5));
    p.drawPath(Document(QRectF(2.5, 0.5, 11, 15), 3.5));
    p.setPen(P::Accent);
    p.setFont(Font(10, true));
    p.drawText(QRectF(2.5, 2, 11, 14), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

QImage Caution()
{
    QImage image = Blank(64, 64);
    QPainter p(&image);
    Prepare(p);
    p.setPen(QPen(P::Muted, 1.5));
    p.setBrush(VGradient(QRectF(0, 0, 64, 64), Qt::white, QColor(0xEE, 0xF0, 0xF3)));
    // The page and its three text lines at y 20, 26 and 32 are drawn first; the warning triangle
    // is drawn after them and overlaps the lower part of the page.
    p.drawPath(Document(QRectF(12.5, 4.5, 39, 54), 11));
    p.setPen(Stroke(P::Line, 2));
    for (int y : {20, 26, 32})
        p.drawLine(QPointF(19, y), QPointF(44, y));
    // The apex is at (32, 29) and the base lies on y 60 from x 13 to 51; the white bar (y 39 to
    // 50) and the dot at 55.5 both sit inside it.
    const QPainterPath warn = Poly({{32, 29}, {51, 60}, {13, 60}});
    p.setPen(QPen(QColor(0xC9, 0x86, 0x0A), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(P::Warning);
    p.drawPath(warn);
    p.setPen(Stroke(Qt::white, 3));
    p.drawLine(QPointF(32, 39), QPointF(32, 50));
    p.drawPoint(QPointF(32, 55.5));
    return image;
}

QImage CategoryBox()
{
    QImage image = Blank(64, 64);
    QPainter p(&image);
    Prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(P::AccentDark);
    // The tab spans y 11 to 21 and the body starts at 16, so the body drawn next covers the tab's
    // lower half and leaves about 5 pixels of it showing above.
    p.drawRoundedRect(QRectF(5, 11, 24, 10), 3, 3);
    const QRectF body(5, 16, 54, 40);
    p.setPen(QPen(P::AccentDark, 1));
    p.setBrush(VGradient(body, P::AccentLight, P::Accent));
    p.drawRoundedRect(body, 4, 4);
    // A translucent white line one pixel below the body's top edge gives it an inner highlight.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(9, 20.5), QPointF(55, 20.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(Star(QPointF(32, 37), 11, 4.8));
    return image;
}

QImage Banner()
{
    // The canvas is not cleared to transparent because the gradient fill right after covers every
    // pixel.
    QImage image(380, 48, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    Prepare(p);
    // The gradient runs diagonally from corner to corner, dark at the top-left and light at the
    // bottom-right.
    QLinearGradient g(0, 0, 380, 48);
    g.setColorAt(0, P::AccentDark);
    g.setColorAt(1, P::AccentLight);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    // A faint white halo is drawn first; the crescent is a disc minus a smaller disc shifted up
    // and to the right.
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(26, 24), 17, 17);
    QPainterPath moon;
    moon.addEllipse(QPointF(24, 24), 12, 12);
    QPainterPath bite;
    bite.addEllipse(QPointF(30, 19), 10.5, 10.5);
    p.setBrush(Qt::white);
    p.drawPath(moon.subtracted(bite));
    p.setPen(Qt::white);
    p.setFont(Font(24, true));
    p.drawText(QPointF(54, 32), QStringLiteral("Varolune"));
    p.setPen(QColor(255, 255, 255, 200));
    p.setFont(Font(11, false));
    // The right-aligned caption is laid out in a width of 368, which leaves a 12-pixel margin at
    // the right edge.
    p.drawText(QRectF(0, 0, 368, 48), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("browse \u00B7 view \u00B7 play"));
    return image;
}

QImage MediaEmblem()
{
    QImage image = Blank(92, 102);
    QPainter p(&image);
    Prepare(p);
    const QRectF tile(4, 6, 84, 84);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    // The shadow is the tile moved down 2 pixels and drawn first, so the tile covers all of it
    // except a thin rim below.
    p.drawRoundedRect(tile.translated(0, 2), 18, 18);
    p.setPen(QPen(P::Line, 1));
    p.setBrush(VGradient(tile, Qt::white, QColor(0xE6, 0xE9, 0xEE)));
    p.drawRoundedRect(tile, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(VGradient(QRectF(20, 22, 52, 52), P::AccentLight, P::AccentDark));
    p.drawEllipse(QRectF(20, 22, 52, 52));
    p.setBrush(Qt::white);
    p.drawPath(Poly({{40, 35}, {40, 61}, {61, 48}}));
    return image;
}

// The cone ends at x = 10. Each wave arc has its centre at x = 12, because 10 - r + 2 + r = 12,
// and radius 4 + 4.5 i. drawArc takes angles in sixteenths of a degree, so it draws a quarter
// circle from -45 to +45 degrees facing right. With 3 waves the radii are 4, 8.5 and 13, reaching
// x = 25 on the 26-wide canvas.
QImage Speaker(int w, int h, int waves)
{
    QImage image = Blank(w, h);
    QPainter p(&image);
    Prepare(p);
    // Halving as a double keeps odd heights centred: 18 gives 9, and 19 gives 9.5.
    const double cy = h / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(P::InkSoft);
    p.drawPath(Poly({{1.5, cy - 3}, {5, cy - 3}, {10, cy - 7.5}, {10, cy + 7.5}, {5, cy + 3}, {1.5, cy + 3}}));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < waves; ++i) {
        const double r = 4 + 4.5 * i;
        p.setPen(Stroke(P::InkSoft, 1.6));
        p.drawArc(QRectF(10 - r + 2, cy - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    return image;
}

} // namespace

// Each picture is drawn and handed to out under its name; Masked calls also pass a second name for
// the mask.
void DrawArtwork(Output& out)
{
    out.White("iconbadfile", BadFile());
    out.Masked("fcautionicon", "fcautioniconmask", Caution());
    out.Masked("favecatbox64", "favecatbox64mask", CategoryBox());
    out.Plain("varobanner", Banner());
    out.Plain("qt", MediaEmblem());
    out.White("speakerlow", Speaker(17, 18, 1));
    out.White("speakerhigh", Speaker(26, 19, 3));
}
