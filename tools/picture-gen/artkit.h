#pragma once
// Shared palette and helpers of the picture generator. Every interface
// picture of Varolune is drawn here with QPainter; the output PNGs are
// committed under resources/pictures and compiled into the application.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace Art {

// One look: soft neutral greys and a single blue accent.
namespace Palette {
inline const QColor Accent{0x2F, 0x7D, 0xE1};
inline const QColor AccentLight{0x5B, 0x9B, 0xEB};
inline const QColor AccentDark{0x1F, 0x5F, 0xB8};
inline const QColor AccentPale{0xD6, 0xE6, 0xFA};
inline const QColor Ink{0x4A, 0x4F, 0x57};
inline const QColor InkSoft{0x6B, 0x71, 0x7A};
inline const QColor Muted{0xB9, 0xBE, 0xC5};
inline const QColor Line{0xC4, 0xC8, 0xCE};
inline const QColor FaceTop{0xFF, 0xFF, 0xFF};
inline const QColor FaceBottom{0xEC, 0xEE, 0xF1};
inline const QColor PressTop{0xD3, 0xD8, 0xDF};
inline const QColor PressBottom{0xC4, 0xCA, 0xD2};
inline const QColor Warning{0xE8, 0xA3, 0x17};
} // namespace Palette

// A transparent ARGB canvas.
QImage Blank(int w, int h);

// A painter with antialiasing on.
void Prepare(QPainter& p);

// A vertical linear gradient brush from top to bottom of the rectangle.
QBrush VGradient(const QRectF& r, const QColor& top, const QColor& bottom);

// Polygon helper.
QPainterPath Poly(std::initializer_list<QPointF> points);

// A five-pointed star centred at c.
QPainterPath Star(QPointF c, double outer, double inner);

// A gear of `teeth` teeth with a hole.
QPainterPath Gear(QPointF c, double outer, double inner, double hole, int teeth);

// Output forms.
QImage OverWhite(const QImage& image);   // flattened onto white, opaque
QImage ColourPart(const QImage& image);  // straight colour, opaque, white where empty
QImage MaskPart(const QImage& image);    // black where shown, white where hidden

} // namespace Art
