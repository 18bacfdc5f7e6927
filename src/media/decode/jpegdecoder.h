#pragma once
// JPEG photos through libjpeg, for the picture decoder: the header is weighed
// against the memory rule and against what the coded data after it can carry
// before any picture memory is taken; while decoding, the work is bounded and
// the cancel token is heard; the file is read piece by piece.
#include "media/decode/picturedecoder.h"

#include <QByteArray>
#include <QSize>
#include <optional>

class QFile;
class QIODevice;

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

// A JPEG's frame header, as the segments before its first scan declare it.
struct Frame {
    int width = 0;
    int height = 0;
    int components = 0;
    int h[4] = {};
    int v[4] = {};
    bool progressive = false;
    // Progressive, or a first scan that leaves out components: the decoder
    // keeps every coefficient of the picture.
    bool multiScan = false;
};

enum class HeaderEnd {
    Scan,      // the first scan begins
    Ended,     // the file ends (or says it does) before any scan
    Refused,   // more stray bytes between segments than any damaged file has
    Cancelled, // the search was no longer wanted
};

struct Header {
    HeaderEnd end = HeaderEnd::Ended;
    std::optional<Frame> frame;
};

// Walks the segments from the start of image to the first scan as libjpeg
// does (passing over stray bytes between them and over metadata without
// reading it), in pieces, stopping when the running decode is cancelled.
Header ReadHeader(QIODevice& in);

} // namespace Jpeg
} // namespace PictureDecoder
