#pragma once
// Pictures whose memory goes back to the system off the window's thread.
// Giving back a large picture's memory takes the window tens of milliseconds
// (a 1 GB picture 70 to 170 ms); a picture made here, let go of on the
// window's thread, is let go of on the release thread instead, whoever held
// it last (the view, the window, a stale result). Runs on any thread.
#include <QImage>
#include <QSize>

namespace ReleasedPicture {

// A picture of `size` in memory of its own; its bytes are zero. Null when
// the memory cannot be had.
QImage Make(QSize size, QImage::Format format);
// The picture over `bytes` of a shared mapping at `at`, which it unmaps when
// its last copy goes.
QImage OverMapping(void* at, qint64 bytes, QSize size, qsizetype bytesPerLine, QImage::Format format);

} // namespace ReleasedPicture
