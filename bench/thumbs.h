#pragma once
// What the thumbnail benchmark's pieces share.
#include <QImage>
#include <QSize>
#include <QString>

namespace ThumbsBench {

// One figure a line, as "name: value unit".
void Print(const char* name, double value, const char* unit);

// A picture with a photo's mix of smooth areas and detail, so the decoder
// works about as hard as on a real photo.
QImage Photo(int w, int h, quint32 seed);

// --kinds (thumbs_kinds.cpp): PNG, palette PNG, GIF and TIFF thumbnails
// through the decoder processes and in this process, side by side.
void CompareKinds(const QString& dir, int count, QSize size);

} // namespace ThumbsBench
