// Picture-button faces, 22 by 20: a soft rounded key with a grey glyph; the
// pressed face is a shade darker, the notes toggle's "on" face is blue.
#include "output.h"

using namespace Art;
namespace P = Art::Palette;

namespace {

// Every face uses this size; the key outline from 0.5 to kW - 0.5 fits it with the 1-pixel border
// on whole pixels.
constexpr int kW = 22;
constexpr int kH = 20;

// Look chooses the colour set in ColoursOf; in Face, only Normal also gets the white highlight
// under the top edge.
enum class Look { Normal, Pressed, Toggled, Dimmed };

struct Colours {
    QColor top, bottom, border, glyph;
};

// Normal leaves the switch and takes the final return, which is also what any value not matched by
// a case falls through to.
Colours ColoursOf(Look look)
{
    switch (look) {
    case Look::Pressed: return {P::PressTop, P::PressBottom, QColor(0xA2, 0xA9, 0xB3), QColor(0x30, 0x34, 0x3A)};
    case Look::Toggled: return {P::AccentLight, P::Accent, P::AccentDark, Qt::white};
    case Look::Dimmed: return {QColor(0xF8, 0xF9, 0xFA), QColor(0xF1, 0xF2, 0xF4), QColor(0xDA, 0xDD, 0xE1), QColor(0xC4, 0xC8, 0xCE)};
    case Look::Normal: break;
    }
    return {P::FaceTop, P::FaceBottom, P::Line, P::Ink};
}

QPen Stroke(const QColor& c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

using Glyph = void (*)(QPainter&, const QColor&);

// Glyphs are drawn in the face's own coordinates around (11, 10); both bars of the plus are 9
// pixels long and cross there.
void Plus(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2));
    p.drawLine(QPointF(11, 5.5), QPointF(11, 14.5));
    p.drawLine(QPointF(6.5, 10), QPointF(15.5, 10));
}

// The glyph is built from a lid line, a short handle above it, a tapering body polyline and two
// thinner ribs inside.
void Trash(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(6.5, 6.5), QPointF(15.5, 6.5));
    p.drawLine(QPointF(9.5, 4.75), QPointF(12.5, 4.75));
    p.drawPolyline(QPolygonF({{7.75, 6.5}, {8.5, 15.25}, {13.5, 15.25}, {14.25, 6.5}}));
    p.setPen(Stroke(c, 1.1));
    p.drawLine(QPointF(10, 9), QPointF(10, 13));
    p.drawLine(QPointF(12, 9), QPointF(12, 13));
}

void GearGlyph(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The gear has 8 teeth with outer radius 6, body radius 4.4 and hole radius 1.8, and is filled
    // without an outline.
    p.drawPath(Gear(QPointF(11, 10), 6, 4.4, 1.8, 8));
}

void Back(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{12.5, 5.5}, {8, 10}, {12.5, 14.5}}));
}

void Notes(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6.5, 4.5, 9, 11), 1.2, 1.2);
    p.drawLine(QPointF(8.75, 7.75), QPointF(13.25, 7.75));
    p.drawLine(QPointF(8.75, 10), QPointF(13.25, 10));
    p.drawLine(QPointF(8.75, 12.25), QPointF(11.5, 12.25));
}

void Magnifier(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 9), 3.8, 3.8);
    p.setPen(Stroke(c, 2.2));
    p.drawLine(QPointF(12.9, 11.9), QPointF(15.5, 14.5));
}

void Cross(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 2));
    p.drawLine(QPointF(7.5, 6.5), QPointF(14.5, 13.5));
    p.drawLine(QPointF(14.5, 6.5), QPointF(7.5, 13.5));
}

// Each triangle spans y 5.5 to 14.5 with its tip at y = 10, so all the transport triangles share
// one centre line; left and width fix its extent, and pointRight chooses which side the tip is on.
void Triangle(QPainter& p, const QColor& c, double left, double width, bool pointRight)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    if (pointRight)
        p.drawPath(Poly({{left, 5.5}, {left + width, 10}, {left, 14.5}}));
    else
        p.drawPath(Poly({{left + width, 5.5}, {left, 10}, {left + width, 14.5}}));
}

// The bar covers x 6.5 to 8.3; the second triangle starts at x 13, inside the first one (8.5 to
// 15), so the two fills overlap into one double arrow.
void Begin(QPainter& p, const QColor& c)
{
    p.fillRect(QRectF(6.5, 5.5, 1.8, 9), c);
    Triangle(p, c, 8.5, 6.5, false);
    Triangle(p, c, 13, 4.5, false);
}

void Rewind(QPainter& p, const QColor& c)
{
    Triangle(p, c, 5.5, 5.5, false);
    Triangle(p, c, 10.5, 5.5, false);
}

void Play(QPainter& p, const QColor& c)
{
    Triangle(p, c, 8.5, 7, true);
}

void Pause(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(7.5, 5.5, 2.6, 9), 0.6, 0.6);
    p.drawRoundedRect(QRectF(11.9, 5.5, 2.6, 9), 0.6, 0.6);
}

// The first triangle spans 6 to 11.5 and the second 11 to 16.5; the half-pixel overlap joins them
// without a gap.
void Skip(QPainter& p, const QColor& c)
{
    Triangle(p, c, 6, 5.5, true);
    Triangle(p, c, 11, 5.5, true);
}

// End mirrors Begin: the triangles span 4.5 to 9 and 7 to 13.5, and the bar sits at x 13.7 to
// 15.5.
void End(QPainter& p, const QColor& c)
{
    Triangle(p, c, 4.5, 4.5, true);
    Triangle(p, c, 7, 6.5, true);
    p.fillRect(QRectF(13.7, 5.5, 1.8, 9), c);
}

// Three vertical tracks each carry a knob at a different height.
void Sliders(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.3));
    for (double x : {7.5, 11.0, 14.5})
        p.drawLine(QPointF(x, 5), QPointF(x, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(5.75, 11, 3.5, 2.4), 0.8, 0.8);
    p.drawRoundedRect(QRectF(9.25, 6.5, 3.5, 2.4), 0.8, 0.8);
    p.drawRoundedRect(QRectF(12.75, 9.5, 3.5, 2.4), 0.8, 0.8);
}

// The key is drawn first, then the glyph in the look's glyph colour. Each glyph sets the pen or
// brush it draws with, or fills directly; line-only glyphs leave the key's gradient brush set,
// which lines do not use.
QImage Face(Glyph glyph, Look look)
{
    const Colours c = ColoursOf(look);
    QImage image = Blank(kW, kH);
    QPainter p(&image);
    Prepare(p);
    const QRectF key(0.5, 0.5, kW - 1, kH - 1);
    p.setPen(QPen(c.border, 1));
    p.setBrush(VGradient(key, c.top, c.bottom));
    p.drawRoundedRect(key, 4, 4);
    if (look == Look::Normal) {
        // a faint highlight under the top edge lifts the key a little
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        // The highlight runs from x 4 to 18 on the row just inside the top border.
        p.drawLine(QPointF(4, 1.5), QPointF(kW - 4, 1.5));
    }
    glyph(p, c.glyph);
    return image;
}

} // namespace

void DrawButtonFaces(Output& out)
{
    // Each stem gets two faces: the normal face under the stem itself and the pressed face under
    // the stem plus "on". With 13 pairs this makes 26 images.
    const struct { const char* stem; Glyph glyph; } pairs[] = {
        {"pbiadd", Plus}, {"pbidelete", Trash}, {"pbioptions", GearGlyph},
        {"pbigoback", Back}, {"pbisearch", Magnifier}, {"pbicancel", Cross},
        {"pbiavbegin", Begin}, {"pbiavrewind", Rewind}, {"pbiavplay", Play},
        {"pbiavpause", Pause}, {"pbiavskip", Skip}, {"pbiavend", End},
        {"pbiavoptions", Sliders},
    };
    for (const auto& pair : pairs) {
        const QString stem = QString::fromLatin1(pair.stem);
        out.Plain(stem, Face(pair.glyph, Look::Normal));
        out.Plain(stem + "on", Face(pair.glyph, Look::Pressed));
    }
    // Three faces fall outside the pair loop: a dimmed back key, and the normal and toggled notes
    // faces.
    out.Plain("pbinogoback", Face(Back, Look::Dimmed));
    out.Plain("pbifavnotes", Face(Notes, Look::Normal));
    out.Plain("pbifavnotestog", Face(Notes, Look::Toggled));
}
