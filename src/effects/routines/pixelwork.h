#pragma once
// What the routines share: the source brought to 8-bit ARGB, the result
// allocated alike, and where each channel sits in a pixel's four bytes.
// Used by the routines only.
#include <QImage>
#include <QtEndian>
#include <cmath>

namespace PixelWork {

// Byte offsets of the channels within a 32-bit pixel in memory.
constexpr int kBlue = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0 : 3;
constexpr int kGreen = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 1 : 2;
constexpr int kRed = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 2 : 1;
constexpr int kAlpha = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

// The source as Format_RGB32 or Format_ARGB32 (shared, not copied, when it
// already is one).
QImage Source(const QImage& picture);

// The largest result, in pixels, that a routine makes (2 GiB).
constexpr qint64 kMaxPixels = qint64(1) << 29;

// An uninitialised picture of the source's format; null when it is larger
// than kMaxPixels or cannot be allocated.
QImage Result(const QImage& source, int width, int height);
inline QImage Result(const QImage& source) { return Result(source, source.width(), source.height()); }

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Rounds half away from zero and clamps to a channel value.
inline uchar RoundChannel(double v)
{
    const double r = std::round(v);
    return uchar(r < 0 ? 0 : (r > 255 ? 255 : r));
}

} // namespace PixelWork
