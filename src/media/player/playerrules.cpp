/*
 * Window-free player rules: the end test, the skip step and the video pane size, each computed
 * from plain numbers and flags without touching a widget.
 */
#include "media/player/playerrules.h"

#include <QtMath>
#include <algorithm>

namespace PlayerRules {

bool AtEnd(double position, double length, bool streamEnded)
{
    if (streamEnded)
        return true;
    if (length < 1.0)
        return false;
    return qRound64(position) >= qRound64(length);
}

double SkipStep(bool playing)
{
    return playing ? 5.0 : 1.0 / 24.0;
}

QSize VideoLayout(QSize base, bool scaleToFit, bool useZoom, double zoomWidth, double zoomHeight,
                  Room room)
{
    const double w = base.width(), h = base.height();
    if (scaleToFit && !useZoom) {
        double factor = 1.0;
        if (w > 0 && h > 0)
            factor = std::clamp(std::min(double(room.width) / w, double(room.height) / h), 0.0, 1.0);
        // Example: a 1920 by 1080 base in a 960 by 1000 room gives factor 0.5, so the result is
        // 960 by 556.
        return QSize(int(w * factor), int(h * factor + 16));
    }
    if (useZoom)
        return QSize(int(w * zoomWidth), int(h * zoomHeight + 16));
    return QSize(int(w), int(h + 16));
}

} // namespace PlayerRules
