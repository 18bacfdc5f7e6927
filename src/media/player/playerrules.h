#pragma once
// The player's rules that need no window: the end of a movie, the transport's
// steps and the layout of a video in the pane.
#include <QSize>
#include <QString>

namespace PlayerRules {

// At its end: the rounded position has reached the rounded length. A clip
// shorter than one second plays to its end of stream instead, and a stream
// that ended is at its end whatever its reported length.
bool AtEnd(double position, double length, bool streamEnded);

// Fast forward and rewind: 5 seconds while playing, one frame at 24 frames
// a second while paused.
double SkipStep(bool playing);

struct Room {
    int width = 0;   // pane width - 10
    int height = 0;  // pane height - 10 - the player's top
};

// The player's size for a video of base size w by h: fitted (never beyond its
// base size), at the zoom factor, or at its own size; 16 pixels below the
// picture in every case. Fractions are dropped.
QSize VideoLayout(QSize base, bool scaleToFit, bool useZoom, double zoomWidth, double zoomHeight,
                  Room room);

} // namespace PlayerRules
