// Pieces that the drawn controls compose: thumbnail-size tab backdrops
// (22 by 22), pill-tab ends and middles (8 and 4 by 17, each with a mask), the
// slider track (stretched by the slider) and its 18-pixel-wide thumb.
#include "output.h"

using namespace Art;
namespace P = Art::Palette;

namespace {

// Squares of a thumbnail grid, crisp on whole pixels so that the white around
// them (made transparent by the application) leaves no fringe.
void Grid(QPainter& p, int cells, int cell, int gap, const QColor& c)
{
    // The block is centred in the leftmost 21 columns and 22 rows. For 3 cells of 3 with gap 2,
    // span = 9 + 4 = 13, so x0 = (21 - 13) / 2 = 4 and y0 = (22 - 13) / 2 = 4 by integer division.
    // The 2-cell layout of 6 with gap 1 also spans 13 and starts at 4.
    const int span = cells * cell + (cells - 1) * gap;
    const int x0 = (21 - span) / 2;
    const int y0 = (22 - span) / 2;
    for (int r = 0; r < cells; ++r)
        for (int k = 0; k < cells; ++k)
            p.fillRect(x0 + k * (cell + gap), y0 + r * (cell + gap), cell, cell, c);
}

// No Prepare is called, so antialiasing stays off and every fill covers whole pixels. The off tab
// is only a grid on transparency. The on tab fills all 22 by 22 pixels with a grey gradient and a
// darker top row, with the grid drawn in the accent colour.
QImage ThumbTab(int cells, int cell, int gap, bool on)
{
    QImage image = Blank(22, 22);
    QPainter p(&image);
    if (on) {
        p.fillRect(QRect(0, 0, 22, 22), VGradient(QRectF(0, 0, 22, 22), QColor(0xD0, 0xD5, 0xDC), QColor(0xBC, 0xC2, 0xCA)));
        p.fillRect(QRect(0, 0, 22, 1), QColor(0xA8, 0xAF, 0xB8));
        Grid(p, cells, cell, gap, P::Accent);
    } else {
        Grid(p, cells, cell, gap, P::InkSoft);
    }
    return image;
}

// The full rounded body is filled in the border colour, then a copy inset by 1 with radius 7 is
// filled with the gradient, leaving a 1-pixel ring.
QImage Pill(const QColor& top, const QColor& bottom, const QColor& border)
{
    QImage image = Blank(40, 17);
    QPainter p(&image);
    Prepare(p);
    const QRectF body(0, 0, 40, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(border);
    p.drawRoundedRect(body, 8, 8);
    p.setBrush(VGradient(body, top, bottom));
    p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 7, 7);
    return image;
}

// With radius 8, the curved ends lie inside the first and last 8 columns. The 4-column middle
// slice taken at x 16 has only straight top and bottom edges, so it can repeat between the two end
// caps.
void PillPieces(Output& out, const QString& look, const QImage& pill)
{
    out.Masked("Cap" + look + "L", "Cap" + look + "LMask", pill.copy(0, 0, 8, 17));
    out.Masked("Mid" + look, "Mid" + look + "Mask", pill.copy(16, 0, 4, 17));
    out.Masked("Cap" + look + "R", "Cap" + look + "RMask", pill.copy(32, 0, 8, 17));
}

QImage Track(const QColor& fill, const QColor& edge)
{
    QImage image = Blank(200, 16);
    QPainter p(&image);
    Prepare(p);
    // The groove is 5 pixels high, at y 6 to 11, roughly centred in the 16 rows; starting at x 0.5
    // puts its outline on pixel centres.
    const QRectF groove(0.5, 6, 199, 5);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(groove, 2.5, 2.5);
    return image;
}

QImage Thumb(const QColor& top, const QColor& bottom, const QColor& border, bool shadow)
{
    QImage image = Blank(18, 15);
    QPainter p(&image);
    Prepare(p);
    if (shadow) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(QPointF(9, 8.1), 6.8, 6.8);
    }
    const QRectF knob(2.5, 1, 13, 13);
    p.setPen(QPen(border, 1));
    p.setBrush(VGradient(knob, top, bottom));
    p.drawEllipse(knob);
    return image;
}

} // namespace

void DrawControlPieces(Output& out)
{
    out.White("thsmallbtn", ThumbTab(3, 3, 2, false));
    out.Plain("thsmallbtnon", ThumbTab(3, 3, 2, true));
    out.White("thlargebtn", ThumbTab(2, 6, 1, false));
    out.Plain("thlargebtnon", ThumbTab(2, 6, 1, true));

    PillPieces(out, "Press", Pill(P::AccentLight, P::Accent, P::AccentDark));
    PillPieces(out, "Roll", Pill(QColor(0xAE, 0xB4, 0xBC), QColor(0x8E, 0x95, 0x9F), QColor(0x7F, 0x86, 0x90)));

    out.Masked("MacSliderBar", "MacSliderBarMask", Track(QColor(0xC9, 0xCE, 0xD5), QColor(0xA7, 0xAE, 0xB7)));
    // The disabled track is passed an empty mask name, as are the pressed and disabled thumbs
    // below.
    out.Masked("MacSliderBarDisabled", "", Track(QColor(0xE4, 0xE7, 0xEB), QColor(0xD2, 0xD6, 0xDB)));
    out.Masked("SliderTabSmall", "SliderSmallMask", Thumb(Qt::white, QColor(0xE9, 0xEC, 0xF0), QColor(0x8E, 0x95, 0x9F), true));
    out.Masked("SliderTabSmallPressed", "", Thumb(P::AccentLight, P::Accent, P::AccentDark, true));
    out.Masked("SliderTabSmallDisabled", "", Thumb(QColor(0xF6, 0xF7, 0xF8), QColor(0xEE, 0xF0, 0xF2), QColor(0xCF, 0xD3, 0xD8), true));
}
