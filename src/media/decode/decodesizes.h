#pragma once
// The sizes a picture is decoded at: the percent that fits it into a view
// (the same as the view shows it at, so a fitted decode is never smaller than
// what is drawn), the size it takes at a percent, and the reduced scale at
// which a JPEG is decoded when only a smaller size is wanted.
#include <QSize>

namespace DecodeSizes {

// The margin kept free around a fitted picture, each way.
constexpr int kFitMargin = 16;

// The whole percent that fits `picture` into `view` less the margin, never
// above 100: min((W - 16) / w, (H - 16) / h, 1), times 100, cut.
int FitPercent(QSize view, QSize picture);
// The size drawn at `percent` (cut to whole pixels, at least 1 each way).
QSize ZoomedSize(QSize picture, int percent);

// The eighths (1 to 8) at which a JPEG of `full` size is decoded so that the
// result is at least `wanted` each way; 8 (full size) for an empty `wanted`.
int DecodeEighths(QSize full, QSize wanted);

} // namespace DecodeSizes
