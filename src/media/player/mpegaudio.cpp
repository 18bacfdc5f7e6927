#include "media/player/mpegaudio.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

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
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000, 7350};
// How far into the audio two consistent headers are looked for.
constexpr qint64 kSniffBytes = 64 * 1024;
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kMaxPadding = 1 << 20;
// Bytes a frame header needs to be read.
constexpr int kMpegHeader = 4;
constexpr int kAdtsHeader = 7;
constexpr qint64 kId3v1 = 128;
constexpr int kApeFooter = 32;

struct Frame {
    int bytes = 0;
    int samples = 0;
    int rate = 0;
    quint8 shape = 0;  // version, layer and sample-rate bits: equal within one stream
    bool valid() const { return bytes > 0; }
};

Frame MpegFrameAt(const char* p)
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

Frame AdtsFrameAt(const char* p)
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

struct Kind {
    Frame (*at)(const char*);
    int header;
    bool lengthHeaders;  // the first frame may carry the stream's length
};
constexpr Kind kMpeg{&MpegFrameAt, kMpegHeader, true};
constexpr Kind kAdts{&AdtsFrameAt, kAdtsHeader, false};

Frame FrameAt(const Kind& kind, const QByteArray& data, qint64 at)
{
    return at >= 0 && at + kind.header <= data.size() ? kind.at(data.constData() + at) : Frame{};
}

qint64 FindFrames(const Kind& kind, const QByteArray& data)
{
    for (qint64 at = 0; at + kind.header <= data.size(); ++at) {
        const Frame first = FrameAt(kind, data, at);
        if (!first.valid())
            continue;
        const Frame second = FrameAt(kind, data, at + first.bytes);
        if (second.valid() && second.shape == first.shape)
            return at;
    }
    return -1;
}

// A tag header: "ID3", a version below 255 and four bytes of seven bits.
qint64 TagAt(const char* p)
{
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || quint8(p[3]) == 0xff || quint8(p[4]) == 0xff)
        return 0;
    for (int i = 6; i < 10; ++i)
        if (quint8(p[i]) & 0x80)
            return 0;
    return TagSize(QByteArray::fromRawData(p, 10));
}

// Reads `file` forward in pieces, keeping the bytes from a position on. A
// position past what was read (a large tag stepped over) is reached by a seek.
class Window {
public:
    explicit Window(QIODevice& file) : m_file(file) {}
    // At least `n` bytes from `at` on, unless the file ends first.
    bool Has(qint64 at, qint64 n)
    {
        if (at < m_base) {
            // Back to bytes already let go: read again from there.
            m_data.clear();
            m_base = at;
            m_end = !m_file.seek(at);
        }
        while (at + n > m_base + m_data.size()) {
            if (m_end)
                return false;
            const qint64 ahead = at - (m_base + m_data.size());
            if (ahead > 0) {
                m_data.clear();
                m_base = at;
                if (at >= m_file.size() || !m_file.seek(at)) {
                    m_end = true;
                    return false;
                }
            } else {
                const qint64 keep = at - m_base;
                m_data.remove(0, keep);
                m_base += keep;
            }
            const QByteArray more = m_file.read(kChunk);
            if (more.isEmpty())
                m_end = true;
            m_data += more;
        }
        return true;
    }
    const char* At(qint64 at) const { return m_data.constData() + (at - m_base); }
    // The first byte after `at` that may start a frame or a tag, or the end
    // of what was read: a long stretch of zeros is passed at the speed of
    // reading.
    qint64 NextCandidate(qint64 at) const
    {
        const char* p = At(at + 1);
        const char* end = m_data.constData() + m_data.size();
        while (p < end && quint8(*p) != 0xff && *p != 'I')
            ++p;
        return m_base + (p - m_data.constData());
    }
    QByteArray Bytes(qint64 at, qint64 n) { return Has(at, 1) ? QByteArray(At(at), qMin(n, m_base + m_data.size() - at)) : QByteArray(); }

private:
    QIODevice& m_file;
    QByteArray m_data;
    qint64 m_base = 0;
    bool m_end = false;
};

// Past the tags at `at` and the zeros after them (a file of nothing but
// zeros is not read to its end for that).
qint64 SkipTags(Window& w, qint64 at)
{
    for (;;) {
        const qint64 limit = at + kMaxPadding;
        while (at < limit && w.Has(at, 1) && *w.At(at) == '\0')
            ++at;
        const qint64 tag = w.Has(at, 10) ? TagAt(w.At(at)) : 0;
        if (tag == 0)
            return at;
        at += tag;
    }
}

bool Sniff(const Kind& kind, QIODevice& file)
{
    if (!file.seek(0))
        return false;
    Window w(file);
    // A tag is also put in front of other kinds of sound: the frames after
    // it decide. They start the audio, after padding at most: headers found
    // further in may be the payload of a container (a transport stream
    // carries MPEG audio in its packets).
    qint64 at = SkipTags(w, 0);
    const QByteArray audio = w.Bytes(at, kSniffBytes);
    at = 0;
    const Frame first = FrameAt(kind, audio, at);
    if (!first.valid())
        return false;
    for (int n = 1; n < 3; ++n) {
        at += FrameAt(kind, audio, at).bytes;
        if (at >= audio.size() && n == 2)
            break;  // a file of two frames
        const Frame next = FrameAt(kind, audio, at);
        if (!next.valid() || next.shape != first.shape)
            return false;
    }
    return true;
}

// What the frames from a position on add up to.
struct Tally {
    double seconds = 0;
    qint64 first = -1;  // where the first counted frame starts; -1: none
    bool cancelled = false;
};

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Whether `f` at `at` starts a stream of its own: the next header is of the
// same shape, or the file ends right after it. A lone header of another
// shape inside the stream is damage.
bool StartsStream(const Kind& kind, Window& w, qint64 at, const Frame& f)
{
    const qint64 next = at + f.bytes;
    if (!w.Has(next, kind.header))
        return !w.Has(next, 1);
    const Frame second = kind.at(w.At(next));
    return second.valid() && second.shape == f.shape;
}

// Every whole frame from `at` to the end of the file, each with its own
// duration: parts joined end to end may differ in sample rate or MPEG
// version. The cancel is looked at on every step, and no step reads or scans
// more than one piece of the file.
Tally CountFrom(const Kind& kind, Window& w, qint64 at, const std::atomic<bool>* cancel)
{
    Tally t;
    quint8 shape = 0;
    bool inStream = false;
    while (w.Has(at, kind.header)) {
        if (Cancelled(cancel)) {
            t.cancelled = true;
            return t;
        }
        const Frame f = kind.at(w.At(at));
        // A tag inside the stream (two files joined, one at the end) is
        // stepped over whole, its cover picture holds what looks like
        // frames; anything else (a damaged stretch) is stepped over a byte
        // at a time.
        if (f.valid() && w.Has(at, f.bytes)
            && ((inStream && f.shape == shape) || StartsStream(kind, w, at, f))) {
            if (t.first < 0)
                t.first = at;
            shape = f.shape;
            inStream = true;
            t.seconds += double(f.samples) / f.rate;
            at += f.bytes;
        } else if (const qint64 tag = w.Has(at, 10) ? TagAt(w.At(at)) : 0) {
            at += tag;
        } else {
            at = w.NextCandidate(at);
        }
    }
    return t;
}

// The length an encoder wrote into the first frame of its stream (Xing,
// Info or VBRI): the frames after it and the bytes of the whole stream,
// the header's own frame included. That frame carries no sound.
struct LengthHeader {
    bool found = false;
    qint64 bytes = 0;     // 0: without the counts
    double seconds = 0;
    int frameBytes = 0;   // of the frame that carries it
};

LengthHeader LengthHeaderAt(Window& w, qint64 at)
{
    LengthHeader h;
    if (!w.Has(at, kMpegHeader))
        return h;
    const Frame f = MpegFrameAt(w.At(at));
    if (!f.valid() || !w.Has(at, f.bytes))
        return h;
    h.frameBytes = f.bytes;
    const char* p = w.At(at);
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
    h.seconds = double(frames) * f.samples / f.rate;
    return h;
}

// Where the frames at `at`, or past the tags there (with their padding),
// start; -1 when none do.
qint64 StreamAt(const Kind& kind, Window& w, qint64 at)
{
    while (const qint64 tag = w.Has(at, 10) ? TagAt(w.At(at)) : 0)
        at = SkipTags(w, at + tag);
    const QByteArray head = w.Bytes(at, 2 * 4096);
    const Frame f = FrameAt(kind, head, 0);
    if (!f.valid())
        return -1;
    const Frame second = FrameAt(kind, head, f.bytes);
    return second.valid() && second.shape == f.shape ? at : -1;
}

double Count(const Kind& kind, QIODevice& file, const std::atomic<bool>* cancel)
{
    if (!file.seek(0))
        return 0.0;
    Window w(file);
    qint64 at = SkipTags(w, 0);
    // The first two consistent headers after the tags start the audio.
    const qint64 found = FindFrames(kind, w.Bytes(at, kSniffBytes));
    if (found < 0)
        return 0.0;
    at += found;
    // A length header is taken when the file agrees with it: nothing but
    // tags after the stream it counts. Another stream starting right there
    // is a second file joined on (by `cat`, with its own header or none);
    // frames anywhere else mean the header is wrong, and every frame is
    // counted instead.
    double counted = 0;
    while (kind.lengthHeaders) {
        const LengthHeader h = LengthHeaderAt(w, at);
        if (!h.found)
            break;
        if (h.bytes == 0) {
            at += h.frameBytes;  // no count in it: the frames are counted
            break;
        }
        const qint64 end = at + h.bytes;
        if (!w.Has(end - 1, 1)) {
            at += h.frameBytes;  // cut short: fewer bytes than the header says
            break;
        }
        if (const qint64 next = StreamAt(kind, w, end); next >= 0) {
            counted += h.seconds;
            at = next;
            continue;
        }
        const Tally rest = CountFrom(kind, w, end, cancel);
        if (rest.cancelled)
            return 0.0;
        if (rest.first < 0)
            return counted + h.seconds;
        at += h.frameBytes;  // frames where the header says none are: it is wrong
        break;
    }
    const Tally rest = CountFrom(kind, w, at, cancel);
    return rest.cancelled || Cancelled(cancel) ? 0.0 : counted + rest.seconds;
}

// The bytes of an APE tag whose footer ends at `end`, its header included;
// 0 without one. The footer: "APETAGEX", version, the size of the items and
// the footer, the item count, flags (the top bit: a header comes first).
qint64 ApeTagBefore(QIODevice& file, qint64 start, qint64 end)
{
    if (end - start < kApeFooter || !file.seek(end - kApeFooter))
        return 0;
    const QByteArray footer = file.read(kApeFooter);
    if (footer.size() < kApeFooter || !footer.startsWith("APETAGEX"))
        return 0;
    const auto word = [&footer](int at) { return qFromLittleEndian<quint32>(footer.constData() + at); };
    const qint64 size = qint64(word(12)) + ((word(20) & 0x80000000u) ? kApeFooter : 0);
    return size >= kApeFooter && size <= end - start ? size : 0;
}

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

Stretch SoundStretch(QIODevice& file)
{
    Stretch s;
    s.end = file.size();
    if (!file.seek(0))
        return s;
    Window w(file);
    s.start = qMin(SkipTags(w, 0), s.end);
    // Tags at the end hold text and pictures that may look like frames to
    // the decoder: a 128-byte ID3v1 tag last, an APE tag before it.
    if (s.end - s.start >= kId3v1 && file.seek(s.end - kId3v1) && file.read(3) == "TAG")
        s.end -= kId3v1;
    s.end -= ApeTagBefore(file, s.start, s.end);
    return s;
}

qint64 FindFrames(const QByteArray& data) { return FindFrames(kMpeg, data); }
bool Sniff(QIODevice& file) { return Sniff(kMpeg, file); }
bool SniffAdts(QIODevice& file) { return Sniff(kAdts, file); }
double Length(QIODevice& file, const std::atomic<bool>* cancel) { return Count(kMpeg, file, cancel); }
double AdtsLength(QIODevice& file, const std::atomic<bool>* cancel) { return Count(kAdts, file, cancel); }

} // namespace MpegAudio
