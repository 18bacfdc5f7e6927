// Toolbar icons, 32 by 32: grey line glyphs with blue accents. The two "on"
// icons are white glyphs on a blue tile and share the tile's mask.
#include "output.h"

#include <QtMath>

using namespace Art;
namespace P = Art::Palette;

namespace {

// Every coordinate in the drawing functions below assumes this 32 by 32 square.
constexpr int kSize = 32;

// Round caps and joins soften the ends and corners of each line glyph.
QPen Stroke(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath Tile()
{
    QPainterPath tile;
    // The tile is inset one pixel on each side of the 32 square, with 7-pixel corner radii. It is
    // the shape behind both "on" icons.
    tile.addRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    return tile;
}

// The disc's gradient is centred up and left at (11, 9), so the light falls there. The crescent is
// a circle with a second circle, moved up and right, cut out of it.
void DrawLogo(QPainter& p)
{
    const QRectF disc(3, 3, 26, 26);
    QRadialGradient g(QPointF(11, 9), 26);
    g.setColorAt(0, P::AccentLight);
    g.setColorAt(1, P::AccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(disc);
    QPainterPath moon;
    moon.addEllipse(QPointF(14.5, 16), 8.5, 8.5);
    QPainterPath bite;
    bite.addEllipse(QPointF(18.5, 12.5), 7.5, 7.5);
    p.setBrush(Qt::white);
    p.drawPath(moon.subtracted(bite));
}

void DrawScreen(QPainter& p, const QColor& ink, const QColor& accent)
{
    p.setPen(Stroke(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5, 6, 22, 15), 2.5, 2.5);
    p.drawLine(QPointF(16, 21), QPointF(16, 26));
    p.drawLine(QPointF(11, 26.5), QPointF(21, 26.5));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawPath(Poly({{13.5, 9.5}, {13.5, 17.5}, {20, 13.5}}));
}

void DrawFit(QPainter& p, const QColor& ink, const QColor& accent)
{
    p.setPen(Stroke(ink, 2.2));
    p.setBrush(Qt::NoBrush);
    // a and b are the near and far edges of the corner brackets, and l is each bracket's leg
    // length. The top-left bracket, for example, runs (5, 11) to (5, 5) to (11, 5).
    const double a = 5, b = 27, l = 6;
    p.drawPolyline(QPolygonF({{a, a + l}, {a, a}, {a + l, a}}));
    p.drawPolyline(QPolygonF({{b - l, a}, {b, a}, {b, a + l}}));
    p.drawPolyline(QPolygonF({{b, b - l}, {b, b}, {b - l, b}}));
    p.drawPolyline(QPolygonF({{a + l, b}, {a, b}, {a, b - l}}));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(10, 11, 12, 10), 1.5, 1.5);
    // On the tile the accent is white, so the mountain inside the white frame is drawn in the
    // accent blue to stay visible. Otherwise it is white on the blue frame.
    p.setBrush(accent == Qt::white ? P::Accent : Qt::white);
    p.drawPath(Poly({{11.5, 19.5}, {15, 15}, {17.5, 17.5}, {19, 16}, {20.5, 19.5}}));
}

// The glyph gets white for both ink and accent, so all of it, including DrawScreen's triangle, is
// white on the blue tile.
void DrawOnTile(QPainter& p, void (*glyph)(QPainter&, const QColor&, const QColor&))
{
    p.setPen(Qt::NoPen);
    p.setBrush(VGradient(QRectF(0, 0, kSize, kSize), P::AccentLight, P::AccentDark));
    p.drawPath(Tile());
    glyph(p, Qt::white, Qt::white);
}

void DrawZoom(QPainter& p)
{
    p.setPen(Stroke(P::Ink, 4.5));
    p.drawLine(QPointF(20, 20), QPointF(27.5, 27.5));
    p.setPen(Stroke(P::Ink, 2.4));
    p.setBrush(P::AccentPale);
    p.drawEllipse(QPointF(13.5, 13.5), 9, 9);
    p.setPen(Stroke(P::Accent, 2.4));
    p.drawLine(QPointF(13.5, 9.5), QPointF(13.5, 17.5));
    p.drawLine(QPointF(9.5, 13.5), QPointF(17.5, 13.5));
}

void DrawRotate(QPainter& p)
{
    // A picture turning clockwise: an open ring with its arrowhead at the top.
    p.setPen(Stroke(P::Ink, 1.6));
    p.setBrush(P::AccentPale);
    p.drawRoundedRect(QRectF(11, 11, 10, 10), 1.5, 1.5);
    const QPointF c(16, 16);
    const double r = 10.5;
    const double startDeg = 60, spanDeg = -300;  // counter-clockwise degrees, as Qt counts
    p.setPen(Stroke(P::Accent, 2.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(startDeg * 16), int(spanDeg * 16));
    // The ring runs clockwise from 60 degrees round to 120; the arrowhead
    // continues it at its end, pointing the way it turns.
    const double a = qDegreesToRadians(startDeg + spanDeg + 360);
    const QPointF end(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    // At 120 degrees dir is about (0.87, -0.5), rightward and up, which is the clockwise way round
    // at the ring's upper left. side is dir turned a quarter, giving the 9-pixel-wide base of the
    // head.
    const QPointF dir(std::sin(a), std::cos(a));        // clockwise tangent on screen
    const QPointF side(-dir.y(), dir.x());
    p.setPen(Qt::NoPen);
    p.setBrush(P::Accent);
    p.drawPath(Poly({end + dir * 6, end + side * 4.5, end - side * 4.5}));
}

void DrawFave(QPainter& p)
{
    p.setPen(Stroke(P::AccentDark, 1.6));
    p.setBrush(VGradient(QRectF(0, 3, 32, 26), P::AccentLight, P::Accent));
    p.drawPath(Star(QPointF(16, 17), 13.5, 6));
}

void DrawWand(QPainter& p, double scale, QPointF shift)
{
    // save and restore keep the translate and scale from reaching the caller. DrawAddEffect goes
    // on to draw its badge in unscaled coordinates.
    p.save();
    p.translate(shift);
    p.scale(scale, scale);
    p.setPen(Stroke(P::Ink, 4));
    p.drawLine(QPointF(6, 26), QPointF(18, 14));
    p.setPen(Stroke(P::Accent, 4));
    p.drawLine(QPointF(18, 14), QPointF(21, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(P::Accent);
    p.drawPath(Star(QPointF(24, 6), 4, 1.3));
    p.drawPath(Star(QPointF(27, 16), 3, 1));
    p.drawPath(Star(QPointF(14.5, 5.5), 3, 1));
    p.restore();
}

void DrawSaveAs(QPainter& p)
{
    p.setPen(Stroke(P::Ink, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{5, 17}, {5, 27}, {27, 27}, {27, 17}}));
    p.setPen(Stroke(P::Accent, 3));
    p.drawLine(QPointF(16, 22), QPointF(16, 6));
    p.drawPolyline(QPolygonF({{10, 11.5}, {16, 5}, {22, 11.5}}));
}

void DrawAddEffect(QPainter& p)
{
    // Shrunk to 0.85 and moved one pixel left, the wand leaves the lower right free for the plus
    // badge of radius 7 at (24, 24).
    DrawWand(p, 0.85, QPointF(-1, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(P::Accent);
    p.drawEllipse(QPointF(24, 24), 7, 7);
    p.setPen(Stroke(Qt::white, 2.2));
    p.drawLine(QPointF(24, 20.5), QPointF(24, 27.5));
    p.drawLine(QPointF(20.5, 24), QPointF(27.5, 24));
}

using Painter = void (*)(QPainter&);

QImage Icon(Painter draw)
{
    // The painter draws straight into this image, and the caller gets what draw has left in it.
    QImage image = Blank(kSize, kSize);
    QPainter p(&image);
    Prepare(p);
    draw(p);
    return image;
}

} // namespace

void DrawToolbarIcons(Output& out)
{
    out.Masked("tbiconvaro", "tbiconvaromask", Icon(DrawLogo));
    out.Masked("tbiconslide", "tbiconslidemask",
               Icon([](QPainter& p) { DrawScreen(p, P::Ink, P::Accent); }));
    // The two "on" icons share one mask, so this call writes tbicontogglemask. tbiconfiton below
    // passes an empty mask stem, so only its colour picture is written.
    out.Masked("tbiconslideon", "tbicontogglemask",
               Icon([](QPainter& p) { DrawOnTile(p, DrawScreen); }));
    out.Masked("tbiconfit", "tbiconfitmask",
               Icon([](QPainter& p) { DrawFit(p, P::Ink, P::Accent); }));
    out.Masked("tbiconfiton", "", Icon([](QPainter& p) { DrawOnTile(p, DrawFit); }));
    out.Masked("tbiconzoom", "tbiconzoommask", Icon(DrawZoom));
    out.Masked("tbiconrotate", "tbiconrotatemask", Icon(DrawRotate));
    out.Masked("tbiconfave", "tbiconfavemask", Icon(DrawFave));
    out.Masked("tbiconimgeff", "tbiconimgeffmask",
               Icon([](QPainter& p) { DrawWand(p, 1.0, QPointF(0, 1)); }));
    out.Masked("tbiconsaveas", "tbiconsaveasmask", Icon(DrawSaveAs));
    out.Masked("tbiconaddeff", "tbiconaddeffmask", Icon(DrawAddEffect));
}
