/*
 * Maps the zoom and turn labels to numbers and computes a picture's size after a turn or on the
 * printed page.
 */
#include "media/view/viewlayout.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace ViewLayout {

std::optional<int> ZoomPercent(const QString& label)
{
    static const int kPercents[] = {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350, 400};
    for (int p : kPercents)
        if (label == QString::number(p) + QLatin1Char('%'))
            return p;
    return std::nullopt;
}

int RotationAngle(const QString& label)
{
    if (label == QStringLiteral("180°"))
        return 180;
    if (label == QStringLiteral("90° CW"))
        return 90;
    if (label == QStringLiteral("90° CCW"))
        return 270;
    return 0;
}

QSize RotatedSize(QSize picture, int angle)
{
    // Folds any angle, negative ones too, into 0..359, so -90 becomes 270 and swaps the sides.
    const int a = ((angle % 360) + 360) % 360;
    return (a == 90 || a == 270) ? picture.transposed() : picture;
}

QSize PrintSize(QSize picture, QSizeF printable)
{
    // An empty picture gives an empty size before any division by its zero side.
    if (picture.isEmpty())
        return {};
    // The 1.0 keeps a small picture from growing; 2000x1000 into 500x500 scales by 0.25 to
    // 500x250.
    const double scale = std::min({printable.width() / picture.width(),
                                   printable.height() / picture.height(), 1.0});
    return {int(picture.width() * scale), int(picture.height() * scale)};
}

} // namespace ViewLayout
