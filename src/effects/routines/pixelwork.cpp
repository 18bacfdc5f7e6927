#include "effects/routines/pixelwork.h"

#include "effects/routines/imageeffects.h"

namespace PixelWork {

QImage Source(const QImage& picture)
{
    return EnsurePictureCompatible(picture);
}

QImage Result(const QImage& source, int width, int height)
{
    // Past 2 GiB of pixels a result is refused rather than left to an
    // allocator that may promise memory it cannot give; below that QImage
    // reports an allocation it cannot make as a null picture.
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxPixels)
        return {};
    return QImage(width, height, source.format());
}

} // namespace PixelWork
