#pragma once
// The walk through a JPEG's header to its first scan, made in pieces before
// libjpeg is handed the file: the JPEG decoder and the thumbnails' decode
// budget learn the frame it declares, and a file that is mostly stray bytes
// is refused without being read.
#include <QtGlobal>
#include <optional>

class QIODevice;

namespace PictureDecoder::Jpeg {

// Stray bytes libjpeg passes over between two header segments, at most: a
// damaged file has a few, and a file that is a start-of-image marker and
// then gigabytes of nothing (preallocated, or partly downloaded) is refused
// without reading them.
inline constexpr qint64 kMaxStrayBytes = qint64(4) << 20;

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

} // namespace PictureDecoder::Jpeg
