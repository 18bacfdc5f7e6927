#include "media/player/mpegaudio.h"

#include <QIODevice>

namespace MpegAudio {

namespace {

// kbit/s by bit-rate index: MPEG-1 Layers I, II, III; MPEG-2 and 2.5 Layer I,
// then Layers II and III.
constexpr int kRates1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
constexpr int kRates2[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};
// How far into the audio two consistent headers are looked for.
constexpr qint64 kSniffBytes = 64 * 1024;
constexpr qint64 kChunk = 1 << 20;

struct Frame {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
    quint8 shape = 0;  // version, layer and sample-rate bits: equal within one stream
    bool valid() const { return bytes > 0; }
};

Frame FrameAt(const char* p)
{
    const quint8 b0 = quint8(p[0]), b1 = quint8(p[1]), b2 = quint8(p[2]);
    const int version = (b1 >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (b1 >> 1) & 3;    // 3: Layer I, 2: Layer II, 1: Layer III
    const int index = b2 >> 4, rateIndex = (b2 >> 2) & 3, padding = (b2 >> 1) & 1;
    if (b0 != 0xff || (b1 & 0xe0) != 0xe0 || version == 1 || layer == 0 || rateIndex == 3)
        return {};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? kRates1[3 - layer][index] : kRates2[layer == 3 ? 0 : 1][index];
    if (kbps == 0)
        return {};
    const int rate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    Frame f;
    f.rate = rate;
    f.shape = quint8((b1 & 0x1e) << 2 | rateIndex);
    if (layer == 3) {
        f.samples = 384;
        f.bytes = (12 * kbps * 1000 / rate + padding) * 4;
    } else {
        f.samples = layer == 1 && !mpeg1 ? 576 : 1152;
        f.bytes = f.samples / 8 * kbps * 1000 / rate + padding;
    }
    return f;
}

Frame FrameAt(const QByteArray& data, qint64 at)
{
    return at >= 0 && at + 4 <= data.size() ? FrameAt(data.constData() + at) : Frame{};
}

// Reads `file` forward in pieces, keeping the bytes from a position on.
class Window {
public:
    explicit Window(QIODevice& file) : m_file(file) {}
    // At least `n` bytes from `at` on, unless the file ends first.
    bool Has(qint64 at, qint64 n)
    {
        while (at + n > m_base + m_data.size()) {
            if (m_end)
                return false;
            const qint64 keep = qMax<qint64>(0, at - m_base);
            m_data.remove(0, qMin<qint64>(keep, m_data.size()));
            m_base += keep;
            const QByteArray more = m_file.read(kChunk);
            if (more.isEmpty())
                m_end = true;
            m_data += more;
        }
        return true;
    }
    const char* At(qint64 at) const { return m_data.constData() + (at - m_base); }
    QByteArray Bytes(qint64 at, qint64 n) { return Has(at, 1) ? QByteArray(At(at), qMin(n, m_base + m_data.size() - at)) : QByteArray(); }

private:
    QIODevice& m_file;
    QByteArray m_data;
    qint64 m_base = 0;
    bool m_end = false;
};

} // namespace

qint64 TagSize(const QByteArray& head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (quint8(head[i]) & 0x7f);
    return 10 + size + ((quint8(head[5]) & 0x10) ? 10 : 0);
}

qint64 FindFrames(const QByteArray& data)
{
    for (qint64 at = 0; at + 4 <= data.size(); ++at) {
        const Frame first = FrameAt(data, at);
        if (!first.valid())
            continue;
        const Frame second = FrameAt(data, at + first.bytes);
        if (second.valid() && second.shape == first.shape)
            return at;
    }
    return -1;
}

bool Sniff(QIODevice& file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(10);
    const qint64 tag = TagSize(head);
    // A tag is also put in front of other kinds of sound: the frames after it decide.
    if (tag > 0 && (tag >= file.size() || !file.seek(tag)))
        return false;
    const QByteArray audio = (tag > 0 ? QByteArray() : head) + file.read(kSniffBytes);
    // The frames start the audio, after padding at most: headers found
    // further in may be the payload of a container (a transport stream
    // carries MPEG audio in its packets).
    qint64 at = 0;
    while (at < audio.size() && audio[at] == '\0')
        ++at;
    const Frame first = FrameAt(audio, at);
    if (!first.valid())
        return false;
    for (int n = 1; n < 3; ++n) {
        at += FrameAt(audio, at).bytes;
        if (at >= audio.size() && n == 2)
            break;  // a file of two frames
        const Frame next = FrameAt(audio, at);
        if (!next.valid() || next.shape != first.shape)
            return false;
    }
    return true;
}

double Length(QIODevice& file, const std::atomic<bool>* cancel)
{
    if (!file.seek(0))
        return 0.0;
    Window w(file);
    qint64 at = w.Has(0, 10) ? TagSize(QByteArray(w.At(0), 10)) : 0;
    // The first two consistent headers after the tag start the audio.
    const qint64 found = FindFrames(w.Bytes(at, kSniffBytes));
    if (found < 0)
        return 0.0;
    at += found;
    const QByteArray opening = w.Bytes(at, 200);
    if (opening.contains("Xing") || opening.contains("Info") || opening.contains("VBRI"))
        return 0.0;
    const Frame first = FrameAt(opening, 0);
    double seconds = 0;
    qint64 steps = 0;
    while (w.Has(at, 4)) {
        if (cancel && (++steps & 0xfff) == 0 && cancel->load())
            return 0.0;
        const Frame f = FrameAt(w.At(at));
        // Only whole frames of this stream count; anything else (a damaged
        // stretch, a tag at the end) is stepped over a byte at a time.
        if (f.valid() && f.shape == first.shape && w.Has(at, f.bytes)) {
            seconds += double(f.samples) / f.rate;
            at += f.bytes;
        } else {
            ++at;
        }
    }
    return seconds;
}

} // namespace MpegAudio
