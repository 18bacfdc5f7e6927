#include "media/player/mp3length.h"

#include <QFile>

namespace Mp3Length {

namespace {

// kbit/s by bit-rate index for Layer III: MPEG-1, then MPEG-2 and 2.5.
constexpr int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRates[3] = {44100, 48000, 32000};
// How much of the audio is walked frame by frame to learn its mean bit rate.
constexpr int kWalk = 256 * 1024;

qint64 TagSize(const QByteArray& head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (quint8(head[i]) & 0x7f);
    return 10 + size + ((quint8(head[5]) & 0x10) ? 10 : 0);
}

struct Frame {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
};

// The Layer III frame whose header starts at `at`; bytes 0 when there is none.
Frame FrameAt(const QByteArray& data, qint64 at)
{
    if (at + 4 > data.size())
        return {};
    const quint8 b0 = quint8(data[at]), b1 = quint8(data[at + 1]), b2 = quint8(data[at + 2]);
    const int version = (b1 >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (b1 >> 1) & 3;    // 1: Layer III
    const int index = b2 >> 4, rateIndex = (b2 >> 2) & 3;
    if (b0 != 0xff || (b1 & 0xe0) != 0xe0 || version == 1 || layer != 1 || rateIndex == 3)
        return {};
    const int kbps = version == 3 ? kMpeg1[index] : kMpeg2[index];
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    if (kbps == 0)
        return {};
    const int samples = version == 3 ? 1152 : 576;
    return {samples / 8 * kbps * 1000 / rate + ((b2 >> 1) & 1), samples, rate};
}

} // namespace

double Estimate(const QByteArray& head, qint64 fileSize, bool v1Trailer)
{
    qint64 at = TagSize(head);
    while (at + 4 <= head.size() && FrameAt(head, at).bytes == 0)
        ++at;
    const Frame first = FrameAt(head, at);
    if (first.bytes == 0)
        return 0.0;
    // A Xing, Info or VBRI header in the first frame gives the exact
    // length, which the parser reads itself.
    const QByteArray opening = head.mid(at, 200);
    if (opening.contains("Xing") || opening.contains("Info") || opening.contains("VBRI"))
        return 0.0;
    const qint64 audio = fileSize - at - (v1Trailer ? 128 : 0);
    qint64 walked = 0;
    double seconds = 0;
    for (Frame f = first; f.bytes > 0 && at + f.bytes <= head.size(); f = FrameAt(head, at)) {
        walked += f.bytes;
        seconds += double(f.samples) / f.rate;
        at += f.bytes;
    }
    return walked > 0 && audio > 0 ? seconds * double(audio) / walked : 0.0;
}

double Estimate(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0.0;
    QByteArray head = f.read(10);
    const qint64 tag = TagSize(head);
    // Past the tag (bounded) and through the first frames.
    head += f.read(qMin<qint64>(tag, 16 << 20) + kWalk);
    bool trailer = false;
    if (f.size() >= 128 && f.seek(f.size() - 128))
        trailer = f.read(3) == "TAG";
    return Estimate(head, f.size(), trailer);
}

} // namespace Mp3Length
