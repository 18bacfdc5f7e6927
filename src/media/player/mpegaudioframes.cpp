#include "media/player/mpegaudioframes.h"

#include <QtEndian>
#include <cstring>

namespace MpegAudioFrames {

namespace {

// kbit/s by bit-rate index: MPEG-1 Layers I, II, III; MPEG-2 and 2.5 Layer I,
// then Layers II and III. Index 0 is free format: a bit rate of the
// encoder's choosing, told by nothing but the distance to the next frame.
constexpr int kRates1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
constexpr int kRates2[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000, 7350};
struct MpegHeader {
    bool mpeg1 = false;
    int layer = 0;  // 3: Layer I, 2: Layer II, 1: Layer III
    int index = 0;
    int padding = 0;
    int rate = 0;
    int samples = 0;
    int slot = 1;  // bytes a padding slot takes
    quint8 shape = 0;
};

bool ParseMpeg(const char* p, MpegHeader* h)
{
    const quint8 b0 = quint8(p[0]), b1 = quint8(p[1]), b2 = quint8(p[2]);
    const int version = (b1 >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    h->layer = (b1 >> 1) & 3;
    h->index = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    if (b0 != 0xff || (b1 & 0xe0) != 0xe0 || version == 1 || h->layer == 0 || rateIndex == 3 || h->index == 15)
        return false;
    h->mpeg1 = version == 3;
    h->padding = (b2 >> 1) & 1;
    h->rate = kSampleRates[rateIndex] >> (h->mpeg1 ? 0 : version == 2 ? 1 : 2);
    h->samples = h->layer == 3 ? 384 : h->layer == 1 && !h->mpeg1 ? 576 : 1152;
    h->slot = h->layer == 3 ? 4 : 1;
    h->shape = quint8((b1 & 0x1e) << 2 | rateIndex);
    return true;
}

int Kbps(const MpegHeader& h, int index)
{
    return h.mpeg1 ? kRates1[3 - h.layer][index] : kRates2[h.layer == 3 ? 0 : 1][index];
}

// Bytes of a frame at `index` without its padding.
int BaseBytes(const MpegHeader& h, int index)
{
    const int kbps = Kbps(h, index);
    return h.layer == 3 ? 12 * kbps * 1000 / h.rate * 4 : h.samples / 8 * kbps * 1000 / h.rate;
}

// Whether `p` starts a free-format header of `h`'s stream.
bool FreeHeaderOf(const char* p, const MpegHeader& h)
{
    MpegHeader next;
    return ParseMpeg(p, &next) && next.index == 0 && next.shape == h.shape;
}

// The size of the free-format frame `h` at `p`, without its padding: the
// distance to the next header of its stream, confirmed by the header after
// that (or the end of `end`); 0 when none is found.
int MeasureFree(const char* p, const char* end, const MpegHeader& h)
{
    for (const char* q = p + kMpegHeader + 16; q + kMpegHeader <= end && q - p <= kMaxFreeFrame + h.slot; ++q) {
        if (quint8(*q) != 0xff || !FreeHeaderOf(q, h))
            continue;
        const int base = int(q - p) - h.padding * h.slot;
        MpegHeader second;
        ParseMpeg(q, &second);
        const char* third = q + base + second.padding * second.slot;
        if (third + kMpegHeader > end ? third >= end : FreeHeaderOf(third, h))
            return base;
    }
    return 0;
}

} // namespace

Frame MpegFrameAt(const char* p, const char* end, FreeSize* free)
{
    MpegHeader h;
    if (!ParseMpeg(p, &h))
        return {};
    Frame f;
    f.rate = h.rate;
    f.samples = h.samples;
    f.shape = h.shape;
    if (h.index != 0) {
        f.bytes = BaseBytes(h, h.index) + h.padding * h.slot;
        return f;
    }
    if (!free)
        return {};
    // A size known for this shape holds while the next header stands where
    // it says: parts joined end to end may share a shape and not a size.
    const bool known = free->base != 0 && free->shape == h.shape;
    const char* next = p + free->base + h.padding * h.slot;
    if (!known || (next + kMpegHeader <= end && !FreeHeaderOf(next, h))) {
        const int base = MeasureFree(p, end, h);
        if (base == 0 && !known)
            return {};
        if (base != 0)
            *free = FreeSize{h.shape, base};
    }
    f.bytes = free->base + h.padding * h.slot;
    return f;
}

Frame AdtsFrameAt(const char* p, const char*, FreeSize*)
{
    const quint8 b0 = quint8(p[0]), b1 = quint8(p[1]), b2 = quint8(p[2]);
    // Twelve bits of sync, then the layer, always 0.
    if (b0 != 0xff || (b1 & 0xf6) != 0xf0)
        return {};
    const int rateIndex = (b2 >> 2) & 0xf;
    if (rateIndex >= 13)
        return {};
    const int length = (quint8(p[3]) & 3) << 11 | quint8(p[4]) << 3 | quint8(p[5]) >> 5;
    const int header = (b1 & 1) ? 7 : 9;  // 9 with its checksum
    if (length <= header)
        return {};
    Frame f;
    f.rate = kAdtsRates[rateIndex];
    f.samples = 1024 * ((quint8(p[6]) & 3) + 1);
    f.bytes = length;
    f.shape = quint8((b1 & 0x08) << 4 | (b2 & 0xfc) >> 2);  // version, profile, rate
    return f;
}

bool IsFreeFormat(const char* p)
{
    MpegHeader h;
    return ParseMpeg(p, &h) && h.index == 0;
}

LengthHeader LengthHeaderIn(const char* p, const Frame& f)
{
    LengthHeader h;
    h.frame = f;
    const auto word = [p](int offset) { return qint64(qFromBigEndian<quint32>(p + offset)); };
    const bool mpeg1 = ((quint8(p[1]) >> 3) & 3) == 3;
    const bool mono = (quint8(p[3]) >> 6) == 3;
    // The Xing header follows the side information, whose size depends on
    // the version and the channels; VBRI always sits 32 bytes in.
    const int xing = kMpegHeader + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    qint64 frames = 0;
    if (xing + 16 <= f.bytes && (memcmp(p + xing, "Xing", 4) == 0 || memcmp(p + xing, "Info", 4) == 0)) {
        h.found = true;
        const qint64 flags = word(xing + 4);
        if ((flags & 3) == 3) {
            frames = word(xing + 8);
            h.bytes = word(xing + 12);
        }
    } else if (36 + 18 <= f.bytes && memcmp(p + 36, "VBRI", 4) == 0) {
        h.found = true;
        h.bytes = word(36 + 10);
        frames = word(36 + 14);
    }
    if (frames <= 0 || h.bytes <= f.bytes) {
        h.bytes = 0;
        return h;
    }
    h.frames = frames;
    h.seconds = double(frames) * f.samples / f.rate;
    return h;
}

} // namespace MpegAudioFrames
