// libFuzzer target for the MPEG audio and ADTS readers: the tag size, the
// frame search, the sound's stretch, the sniffs and the lengths of the
// whole input as a file, and each frame header and length header at every
// place of its first bytes. A crash, sanitizer report, over-sized
// allocation, a slow walk or a broken promise below is a finding.
#include "fuzzcheck.h"
#include "media/player/mpegaudio.h"
#include "media/player/mpegaudioframes.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

FUZZ_ALLOCATION_BOUND(qint64(64) << 20);

namespace {

// Every walk starts from a device opened afresh, as the player opens files.
struct Device {
    QBuffer buffer;
    explicit Device(const QByteArray& bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
    }
};

// Read straight from the fuzzer's own bytes, which end where the input
// does, and each frame from a copy of exactly its bytes, so a read past
// either is seen.
void Frames(const uint8_t* data, size_t size, const MpegAudioFrames::Kind& kind)
{
    const char* const begin = reinterpret_cast<const char*>(data);
    const char* const end = begin + size;
    MpegAudioFrames::FreeSize free;
    for (size_t at = 0; at + size_t(kind.header) <= size && at < 4096; ++at) {
        const char* p = begin + at;
        const MpegAudioFrames::Frame f = kind.at(p, end, kind.freeFormat ? &free : nullptr);
        if (!f.valid())
            continue;
        FUZZ_CHECK(f.bytes >= kind.header && f.samples > 0 && f.rate > 0);
        if (kind.lengthHeaders && f.bytes <= end - p) {
            const std::vector<char> frame(p, p + f.bytes);
            const MpegAudioFrames::LengthHeader lh = MpegAudioFrames::LengthHeaderIn(frame.data(), f);
            FUZZ_CHECK(!lh.found || (lh.frames >= 0 && lh.bytes >= 0 && std::isfinite(lh.seconds) && lh.seconds >= 0));
        }
    }
}

} // namespace

static int FuzzOne(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FUZZ_CHECK(MpegAudio::TagSize(bytes.left(10)) >= 0);
    const qint64 first = MpegAudio::FindFrames(bytes);
    FUZZ_CHECK(first >= -1 && first < qint64(size));

    {
        Device d(bytes);
        const MpegAudio::Stretch s = MpegAudio::SoundStretch(d.buffer);
        FUZZ_CHECK(0 <= s.start && s.start <= s.end && s.end <= qint64(size));
    }
    {
        Device d(bytes);
        MpegAudio::Sniff(d.buffer);
    }
    {
        Device d(bytes);
        MpegAudio::SniffAdts(d.buffer);
    }
    {
        Device d(bytes);
        const double seconds = MpegAudio::Length(d.buffer);
        FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0);
    }
    {
        Device d(bytes);
        const double seconds = MpegAudio::AdtsLength(d.buffer);
        FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0);
    }
    Frames(data, size, MpegAudioFrames::kMpeg);
    Frames(data, size, MpegAudioFrames::kAdts);
    return 0;
}
