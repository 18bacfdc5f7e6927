#pragma once
// The arithmetic of the picture view: the zoom and turn commands' labels, the
// percent that fits a picture into the view, the sizes a picture takes when
// zoomed, turned or printed, and the reduced scale at which a JPEG is decoded
// when it is only shown fitted.
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace ViewLayout {

// The margin kept free around a fitted picture, each way.
constexpr int kFitMargin = 16;

// "25%" to "400%" give their percent; any other text gives nothing.
std::optional<int> ZoomPercent(const QString& label);
// "180°" 180, "90° CW" 90, "90° CCW" 270; "Revert" and any other text 0.
int RotationAngle(const QString& label);

// The whole percent that fits `picture` into `view` less the margin, never
// above 100: min((W - 16) / w, (H - 16) / h, 1), times 100, cut.
int FitPercent(QSize view, QSize picture);
// The size drawn at `percent` (cut to whole pixels, at least 1 each way).
QSize ZoomedSize(QSize picture, int percent);
// The size after a turn by `angle` degrees (quarter turns swap the sides).
QSize RotatedSize(QSize picture, int angle);
// The printed size in the printable area's units: shrunk to fit with its
// proportions kept, never enlarged, cut to whole units.
QSize PrintSize(QSize picture, QSizeF printable);

// The eighths (1 to 8) at which a JPEG of `full` size is decoded so that the
// result is at least `wanted` each way; 8 (full size) for an empty `wanted`.
int DecodeEighths(QSize full, QSize wanted);

} // namespace ViewLayout
