#pragma once
// One frame of a movie at a time, for thumbnails and for the player's frame
// copies: GStreamer's uridecodebin, videoconvert
// and an appsink, prerolled and seeked. Any failure, or a file that takes
// longer than the wait allows, gives a null image.
#include <QImage>
#include <QString>

namespace VideoFrame {

// The frame at `seconds` (the first frame of a movie shorter than that).
QImage Grab(const QString& path, double seconds, int timeoutMs = 5000);

} // namespace VideoFrame
