#pragma once
// The arithmetic of the picture view: the zoom and turn commands' labels, the
// percent that fits a picture into the view and the sizes a picture takes
// when zoomed, turned or printed. Fitting and zooming are the decoder's
// arithmetic too, which decodes a fitted picture at the size the view draws.
#include "media/decode/decodesizes.h"

#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace ViewLayout {

using DecodeSizes::FitPercent;
using DecodeSizes::ZoomedSize;

// "25%" to "400%" give their percent; any other text gives nothing.
std::optional<int> ZoomPercent(const QString& label);
// "180°" 180, "90° CW" 90, "90° CCW" 270; "Revert" and any other text 0.
int RotationAngle(const QString& label);

// The size after a turn by `angle` degrees (quarter turns swap the sides).
QSize RotatedSize(QSize picture, int angle);
// The printed size in the printable area's units: shrunk to fit with its
// proportions kept, never enlarged, cut to whole units.
QSize PrintSize(QSize picture, QSizeF printable);

} // namespace ViewLayout
