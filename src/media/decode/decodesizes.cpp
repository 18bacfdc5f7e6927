/*
 * Computes fit percents, zoomed sizes and JPEG reduced-decode scales from a picture's size and the
 * wanted or viewed size.
 */
#include "media/decode/decodesizes.h"

#include <QtGlobal>
#include <algorithm>

namespace DecodeSizes {

int FitPercent(QSize view, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 100;
    // E.g. view 1016x616 and picture 2000x1000 give min(0.5, 0.6, 1) = 0.5, so 50.
    const double f = std::min({double(view.width() - kFitMargin) / picture.width(),
                               double(view.height() - kFitMargin) / picture.height(), 1.0});
    return std::max(1, int(100.0 * f));
}

QSize ZoomedSize(QSize picture, int percent)
{
    const auto side = [percent](int n) {
        // The qint64 product keeps a large side times percent from overflowing int.
        return std::max(1, int(qint64(n) * percent / 100));
    };
    return {side(picture.width()), side(picture.height())};
}

int DecodeEighths(QSize full, QSize wanted)
{
    if (wanted.isEmpty() || full.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        // libjpeg rounds a scaled side up.
        const qint64 w = (qint64(full.width()) * m + 7) / 8;
        const qint64 h = (qint64(full.height()) * m + 7) / 8;
        // The smallest eighth that covers both sides wins: full 4000x3000 and wanted 1000x700 give
        // 1000x750 at m = 2.
        if (w >= wanted.width() && h >= wanted.height())
            return m;
    }
    return 8;
}

} // namespace DecodeSizes
