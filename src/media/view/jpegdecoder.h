#pragma once
// JPEG photos through libjpeg, for the picture decoder: the header is weighed
// against the memory rule and against what the coded data after it can carry
// before any picture memory is taken; while decoding, the work is bounded and
// the cancel token is heard; the file is read piece by piece.
#include "media/view/picturedecoder.h"

#include <QByteArray>
#include <QSize>
#include <optional>

class QFile;

namespace PictureDecoder {

// What the caller wants of a picture: fitted into a view, a thumbnail's longer
// side, or (neither) the full size.
struct Target {
    QSize fitInto;
    int longSide = 0;
    bool pooled = true;
};

namespace Jpeg {

// True when the first bytes of a file make it a JPEG for libjpeg.
bool IsJpeg(const QByteArray& head);

// Decodes the opened JPEG from its current position. Nothing when the JPEG
// needs QImageReader (CMYK).
std::optional<DecodedPicture> Decode(QFile& file, const Target& target);

} // namespace Jpeg
} // namespace PictureDecoder
