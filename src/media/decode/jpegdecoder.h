#pragma once
// JPEG photos through libjpeg, for the picture decoder: the header is weighed
// against the memory rule and against what the coded data after it can carry
// before any picture memory is taken; while decoding, the work is bounded and
// the cancel token is heard; the file is read piece by piece.
#include "media/decode/jpegheader.h"
#include "media/decode/picturedecoder.h"

#include <QSize>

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

// Decodes the opened JPEG from its current position.
DecodedPicture Decode(QFile& file, const Target& target);

} // namespace Jpeg
} // namespace PictureDecoder
