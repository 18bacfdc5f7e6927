#pragma once
// Small media files made on the spot for the thumbnail tests and the benchmark.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace ThumbFixtures {

// A JPEG picture of w by h pixels, left half `left`, right half `right`.
bool WriteJpeg(const QString& path, int w, int h, QColor left = Qt::red, QColor right = Qt::blue);
// The same with an EXIF APP1 segment that gives the orientation (1..8).
bool WriteJpegWithOrientation(const QString& path, int w, int h, int orientation);
// A PNG whose header declares w by h pixels but that holds no picture data.
bool WritePngHeaderOnly(const QString& path, int w, int h);
// Writes bytes to a file.
bool WriteBytes(const QString& path, const QByteArray& bytes);
// A two-second 320 by 240 MPEG-4 movie in an AVI file; false when the
// encoder is missing.
bool WriteVideo(const QString& path);

} // namespace ThumbFixtures
