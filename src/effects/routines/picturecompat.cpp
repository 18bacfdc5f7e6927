/*
 * Brings pictures to the 32-bit formats the effect routines take, or to one of three requested
 * depths. A null picture stays null on the 32-bit path.
 */
#include "effects/routines/imageeffects.h"

QImage EnsurePictureCompatible(const QImage& picture)
{
    if (picture.isNull())
        return {};
    if (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
        return picture;
    // For example, Format_RGB888 has no alpha and becomes Format_RGB32, while
    // Format_ARGB32_Premultiplied becomes Format_ARGB32.
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage EnsurePictureBits(const QImage& picture, int depth)
{
    switch (depth) {
    case 32: return EnsurePictureCompatible(picture);
    case 24: return picture.convertToFormat(QImage::Format_RGB888);
    case 16: return picture.convertToFormat(QImage::Format_RGB16);
    default: return {};
    }
}
