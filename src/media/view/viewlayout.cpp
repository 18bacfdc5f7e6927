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

int FitPercent(QSize view, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 100;
    const double f = std::min({double(view.width() - kFitMargin) / picture.width(),
                               double(view.height() - kFitMargin) / picture.height(), 1.0});
    return std::max(1, int(100.0 * f));
}

QSize ZoomedSize(QSize picture, int percent)
{
    const auto side = [percent](int n) {
        return std::max(1, int(qint64(n) * percent / 100));
    };
    return {side(picture.width()), side(picture.height())};
}

QSize RotatedSize(QSize picture, int angle)
{
    const int a = ((angle % 360) + 360) % 360;
    return (a == 90 || a == 270) ? picture.transposed() : picture;
}

QSize PrintSize(QSize picture, QSizeF printable)
{
    if (picture.isEmpty())
        return {};
    const double scale = std::min({printable.width() / picture.width(),
                                   printable.height() / picture.height(), 1.0});
    return {int(picture.width() * scale), int(picture.height() * scale)};
}

int DecodeEighths(QSize full, QSize wanted)
{
    if (wanted.isEmpty() || full.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        // libjpeg rounds a scaled side up.
        const qint64 w = (qint64(full.width()) * m + 7) / 8;
        const qint64 h = (qint64(full.height()) * m + 7) / 8;
        if (w >= wanted.width() && h >= wanted.height())
            return m;
    }
    return 8;
}

} // namespace ViewLayout
