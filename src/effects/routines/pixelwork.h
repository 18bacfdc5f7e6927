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
// The picture as 32-bit pixels and a new result of its size; false when
// either cannot be had.
inline bool Prepare(const QImage& picture, QImage& source, QImage& result)
{
    source = Source(picture);
    if (source.isNull())
        return false;
    result = Result(source);
    return !result.isNull();
}

// Scratch memory of the calling thread, kept for its next band and its next
// routine: fresh pages are costly to touch the first time, and the pool's
// threads would otherwise fault in a few megabytes anew for every band. A band
// that needs several buffers at once numbers them with slot (0 to 3). The
// contents are left as the last user left them.
void* ScratchBytes(int slot, size_t bytes);
template <typename T>
T* Scratch(int slot, size_t count)
{
    return static_cast<T*>(ScratchBytes(slot, count * sizeof(T)));
}

// The rows of a result, written by many threads at once: QImage::scanLine
// would detach and count on every call, so the rows are reached from the
// pixel pointer taken once.
class Rows {
public:
    explicit Rows(QImage& image) : m_bits(image.bits()), m_stride(image.bytesPerLine()) {}
    uchar* Line(int y) const { return m_bits + qsizetype(y) * m_stride; }

private:
    uchar* m_bits;
    qsizetype m_stride;
};

// Hot loops are built twice, for AVX2 and for the baseline, the better one
// chosen when the program loads; both give the same numbers.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VARO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VARO_VECTOR_CLONES
#endif

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Rounds half away from zero and clamps to a channel value.
inline uchar RoundChannel(double v)
{
    const double r = std::round(v);
    return uchar(r < 0 ? 0 : (r > 255 ? 255 : r));
}

} // namespace PixelWork
