#pragma once
// The frames of MPEG audio and ADTS AAC read from their bytes: how many
// bytes and samples one takes (free format included, whose size only the
// distance to the next frame tells) and the length header an encoder
// writes into the first frame of its stream. MpegAudio walks files with
// them.
#include <QtGlobal>

namespace MpegAudioFrames {

// Bytes a frame header needs to be read.
constexpr int kMpegHeader = 4;
constexpr int kAdtsHeader = 7;
// The largest free-format frame a decoder takes, and the bytes from one on
// that its size is found in: two more headers after it.
constexpr int kMaxFreeFrame = 3456;
constexpr int kFreeLook = 2 * kMaxFreeFrame + kMpegHeader + 1;

struct Frame {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
    quint8 shape = 0;  // version, layer and sample-rate bits: equal within one stream
    bool valid() const { return bytes > 0; }
};

// The frame size of a free-format stream, without padding: the same for
// every frame of one shape.
struct FreeSize {
    quint8 shape = 0;
    int base = 0;
};

// The frame at `p`; `end` is where the bytes read end. `free` holds the
// size of free-format frames known so far and is updated when one is
// measured; without it free format is refused.
Frame MpegFrameAt(const char* p, const char* end, FreeSize* free);
Frame AdtsFrameAt(const char* p, const char* end, FreeSize* free);
// Whether the header at `p` is free format: its size is measured, or a
// size known for its shape confirmed, from the bytes after it.
bool IsFreeFormat(const char* p);

struct Kind {
    Frame (*at)(const char*, const char*, FreeSize*);
    int header;
    bool lengthHeaders;  // the first frame may carry the stream's length
    bool freeFormat;     // frames may be sized by the distance to the next
};
inline constexpr Kind kMpeg{&MpegFrameAt, kMpegHeader, true, true};
inline constexpr Kind kAdts{&AdtsFrameAt, kAdtsHeader, false, false};

// The length an encoder wrote into the first frame of its stream (Xing,
// Info or VBRI): the frames after it and the bytes of the whole stream,
// the header's own frame included. That frame carries no sound.
struct LengthHeader {
    bool found = false;
    qint64 frames = 0;
    qint64 bytes = 0;  // 0: without the counts
    double seconds = 0;
    Frame frame;       // the frame that carries it
};

// The length header in the frame `f` at `p` (its bytes all at hand).
LengthHeader LengthHeaderIn(const char* p, const Frame& f);

} // namespace MpegAudioFrames
