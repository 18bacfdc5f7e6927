#include "media/player/mpegaudio.h"

#include "media/player/mpegaudioframes.h"

#include <QIODevice>
#include <QtEndian>
#include <climits>

namespace MpegAudio {

namespace {

using namespace MpegAudioFrames;

// How far into the audio two consistent headers are looked for.
constexpr qint64 kSniffBytes = 64 * 1024;
// Reads start small after a jump (tags are stepped over by their sizes) and
// grow while the reading goes on; none is so large that a cancel waits long.
constexpr qint64 kFirstRead = 4096;
constexpr qint64 kLargestRead = 256 * 1024;
constexpr qint64 kMaxPadding = 1 << 20;
constexpr qint64 kId3v1 = 128;
constexpr int kApeFooter = 32;
// Where the frames a length header counts are looked at: this many places
// along them, this many frames at each, and the last stretch before its end.
constexpr int kSamplePlaces = 16;
constexpr int kSampleFrames = 32;
// How far a length header's frame count may lie from what the frames seen
// along the stream make of its bytes. An encoder's own count is within a few
// hundredths of it; where the sample is further off (a rate that changes
// sharply between the places looked at), the frames are counted, which
// costs reading them and nothing else.
constexpr double kMostCountFactor = 1.25;
constexpr qint64 kSyncSpan = 8 * 1024;
constexpr qint64 kTailSpan = 16 * 1024;

Frame FrameAt(const Kind& kind, const QByteArray& data, qint64 at, FreeSize* free)
{
    if (at < 0 || at + kind.header > data.size())
        return {};
    return kind.at(data.constData() + at, data.constData() + data.size(), free);
}

qint64 FindFrames(const Kind& kind, const QByteArray& data)
{
    for (qint64 at = 0; at + kind.header <= data.size(); ++at) {
        FreeSize free;
        const Frame first = FrameAt(kind, data, at, &free);
        if (!first.valid())
            continue;
        const Frame second = FrameAt(kind, data, at + first.bytes, &free);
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

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Reads `file` forward in pieces, keeping the bytes from a position on. A
// position past what was read (a large tag stepped over) is reached by a
// seek. The cancel is looked at before every read: once it is set, the file
// seems to end there, and every walk over it stops within one piece.
class Window {
public:
    Window(QIODevice& file, const std::atomic<bool>* cancel) : m_file(file), m_cancel(cancel) {}
    bool Cancelled() const { return m_cancelled; }
    // At least `n` bytes from `at` on, unless the file ends first.
    bool Has(qint64 at, qint64 n)
    {
        if (at < m_base) {
            // Back to bytes already let go: read again from there.
            Restart(at);
        }
        while (at + n > m_base + m_data.size()) {
            if (m_end)
                return false;
            if (MpegAudio::Cancelled(m_cancel)) {
                m_cancelled = m_end = true;
                return false;
            }
            const qint64 ahead = at - (m_base + m_data.size());
            if (ahead > 0) {
                Restart(at);
                if (m_end)
                    return false;
            } else {
                const qint64 keep = at - m_base;
                m_data.remove(0, keep);
                m_base += keep;
            }
            const qint64 wanted = at + n - (m_base + m_data.size());
            const QByteArray more = m_file.read(qMax(wanted, m_step));
            m_step = qMin(2 * m_step, kLargestRead);
            if (more.isEmpty())
                m_end = true;
            m_data += more;
        }
        return true;
    }
    const char* At(qint64 at) const { return m_data.constData() + (at - m_base); }
    const char* End() const { return m_data.constData() + m_data.size(); }
    // Bytes read from `at` on.
    qint64 Loaded(qint64 at) const { return m_base + m_data.size() - at; }
    // The first byte after `at` that may start a frame or a tag, or the end
    // of what was read: a long stretch of zeros is passed at the speed of
    // reading.
    qint64 NextCandidate(qint64 at) const
    {
        const char* p = At(at + 1);
        const char* end = End();
        while (p < end && quint8(*p) != 0xff && *p != 'I')
            ++p;
        return m_base + (p - m_data.constData());
    }
    // Up to `n` bytes from `at`, fewer where the file ends first.
    QByteArray Bytes(qint64 at, qint64 n)
    {
        Has(at, n);
        const qint64 there = Loaded(at);
        return there > 0 && at >= m_base ? QByteArray(At(at), qMin(n, there)) : QByteArray();
    }

private:
    void Restart(qint64 at)
    {
        m_data.clear();
        m_base = at;
        m_step = kFirstRead;
        m_end = at > m_file.size() || !m_file.seek(at);
    }

    QIODevice& m_file;
    const std::atomic<bool>* m_cancel;
    QByteArray m_data;
    qint64 m_base = 0;
    qint64 m_step = kFirstRead;
    bool m_end = false;
    bool m_cancelled = false;
};

// The frame at `at`, with the bytes a free-format one needs to be measured.
Frame FrameHere(const Kind& kind, Window& w, qint64 at, FreeSize* free)
{
    if (!w.Has(at, kind.header))
        return {};
    if (kind.freeFormat && IsFreeFormat(w.At(at)))
        w.Has(at, kFreeLook);  // fewer where the file ends
    return kind.at(w.At(at), w.End(), free);
}

// Past the zeros from `at` on, up to `limit`.
qint64 SkipZeros(Window& w, qint64 at, qint64 limit)
{
    while (at < limit && w.Has(at, 1)) {
        const char* p = w.At(at);
        const qint64 n = qMin(w.Loaded(at), limit - at);
        qint64 i = 0;
        while (i < n && p[i] == '\0')
            ++i;
        at += i;
        if (i < n)
            break;
    }
    return at;
}

// Past the tags at `at` and the zeros after each of them (a file of nothing
// but zeros is not read to its end for that). Each tag is stepped over by
// its size; only its header is read.
qint64 SkipTags(Window& w, qint64 at)
{
    for (;;) {
        at = SkipZeros(w, at, at + kMaxPadding);
        const qint64 tag = w.Has(at, 10) ? TagAt(w.At(at)) : 0;
        if (tag == 0)
            return at;
        at += tag;
    }
}

bool Sniff(const Kind& kind, QIODevice& file, const std::atomic<bool>* cancel)
{
    if (!file.seek(0))
        return false;
    Window w(file, cancel);
    // A tag is also put in front of other kinds of sound: the frames after
    // it decide. They start the audio, after padding at most: headers found
    // further in may be the payload of a container (a transport stream
    // carries MPEG audio in its packets).
    const QByteArray audio = w.Bytes(SkipTags(w, 0), kSniffBytes);
    if (w.Cancelled())
        return false;
    FreeSize free;
    qint64 at = 0;
    const Frame first = FrameAt(kind, audio, at, &free);
    if (!first.valid())
        return false;
    for (int n = 1; n < 3; ++n) {
        at += FrameAt(kind, audio, at, &free).bytes;
        if (at >= audio.size() && n == 2)
            break;  // a file of two frames
        const Frame next = FrameAt(kind, audio, at, &free);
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

// Whether `f` at `at` starts a stream of its own: the next header is of the
// same shape, or the file ends right after it. A lone header of another
// shape inside the stream is damage.
bool StartsStream(const Kind& kind, Window& w, qint64 at, const Frame& f, FreeSize free)
{
    const qint64 next = at + f.bytes;
    if (!w.Has(next, kind.header))
        return !w.Has(next, 1);
    const Frame second = FrameHere(kind, w, next, &free);
    return second.valid() && second.shape == f.shape;
}

LengthHeader LengthHeaderAt(Window& w, qint64 at)
{
    FreeSize free;
    const Frame f = FrameHere(kMpeg, w, at, &free);
    if (!f.valid() || !w.Has(at, f.bytes))
        return {};
    return LengthHeaderIn(w.At(at), f);
}

// The frames of the stream of `shape` at `at` or soon after it (a place in
// the middle of a frame): where three in a row start, -1 when none do
// before `end`.
qint64 SyncAt(const Kind& kind, Window& w, qint64 at, qint64 end, quint8 shape, FreeSize* free)
{
    const qint64 last = qMin(at + kSyncSpan, end - kind.header);
    for (; at <= last; ++at) {
        if (!w.Has(at, kind.header))
            return -1;
        if (quint8(*w.At(at)) != 0xff)
            continue;
        FreeSize probe = *free;
        qint64 next = at;
        int n = 0;
        for (; n < 3 && next < end; ++n) {
            const Frame f = FrameHere(kind, w, next, &probe);
            if (!f.valid() || f.shape != shape || next + f.bytes > end)
                break;
            next += f.bytes;
        }
        if (n == 3 || (n > 0 && next == end)) {
            *free = probe;
            return at;
        }
    }
    return -1;
}

// Whether the stream a length header counts agrees with it: the frames
// seen at places along it, each of their sizes, could make up the bytes it
// says in the number of frames it says, and the frames of its last stretch
// end where it says the stream ends. A header that counts three times its
// frames, or ends half-way, or gives the length of 188 days to a second of
// sound, is not believed; the frames are counted instead.
bool FramesAgree(const Kind& kind, Window& w, qint64 at, const LengthHeader& h)
{
    const qint64 from = at + h.frame.bytes, end = at + h.bytes;
    FreeSize free;
    qint64 least = LLONG_MAX, most = 0;
    // The frames a byte holds at each place, each place weighing the same:
    // the places stand evenly over the bytes (each in the middle of its
    // share), so their mean is the stream's own, near enough, however its
    // rate varies. (A mean of the frames' sizes would count the loud parts,
    // whose frames take more bytes, for more than their share.)
    double framesPerByte = 0;
    int places = 0;
    bool landed = false;
    for (int place = 0; place <= kSamplePlaces; ++place) {
        const bool tail = place == kSamplePlaces;
        const qint64 start = tail ? qMax(from, end - kTailSpan)
                                  : from + (end - from) * (2 * place + 1) / (2 * kSamplePlaces);
        qint64 frame = SyncAt(kind, w, start, end, h.frame.shape, &free);
        if (frame < 0) {
            if (w.Cancelled() || tail)
                return false;
            continue;
        }
        qint64 seen = 0;
        int n = 0;
        for (; (tail || n < kSampleFrames) && frame < end; ++n) {
            const Frame f = FrameHere(kind, w, frame, &free);
            if (!f.valid() || f.shape != h.frame.shape)
                break;
            least = qMin<qint64>(least, f.bytes);
            most = qMax<qint64>(most, f.bytes);
            seen += f.bytes;
            frame += f.bytes;
        }
        if (!tail && seen > 0) {
            framesPerByte += double(n) / seen;
            ++places;
        }
        landed = tail && frame == end;
    }
    // One frame either way: encoders differ on whether the header's own
    // frame is among those counted.
    const qint64 bytes = end - from;
    if (!landed || most == 0 || (h.frames - 1) * least > bytes || bytes > (h.frames + 1) * most)
        return false;
    // A count a quarter off what the frames seen make of its bytes is a
    // wrong count (0.7 or 1.4 times the frames is no encoder's rounding).
    if (places == 0)
        return true;
    const double estimated = bytes * framesPerByte / places;
    return h.frames <= estimated * kMostCountFactor && h.frames * kMostCountFactor >= estimated;
}

// Where the frames at `at`, or past the tags there (with their padding),
// start; -1 when none do. `joined` tells whether they start another file
// rather than go on with the stream of `shape`: behind a tag, with a length
// header of their own, or of another shape.
qint64 StreamAt(const Kind& kind, Window& w, qint64 at, quint8 shape, bool* joined)
{
    bool tagged = false;
    while (const qint64 tag = w.Has(at, 10) ? TagAt(w.At(at)) : 0) {
        at = SkipTags(w, at + tag);
        tagged = true;
    }
    const QByteArray head = w.Bytes(at, kFreeLook);
    FreeSize free;
    const Frame f = FrameAt(kind, head, 0, &free);
    if (!f.valid())
        return -1;
    const Frame second = FrameAt(kind, head, f.bytes, &free);
    if (!second.valid() || second.shape != f.shape)
        return -1;
    *joined = tagged || f.shape != shape || LengthHeaderIn(head.constData(), f).found;
    return at;
}

// Whether the frame `f` at `at` carries a length header, and no sound. (Its
// bytes are read again where looking past it let them go.)
bool CarriesLengthHeader(const Kind& kind, Window& w, qint64 at, const Frame& f)
{
    return kind.lengthHeaders && w.Has(at, f.bytes) && LengthHeaderIn(w.At(at), f).found;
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
    FreeSize free;
    while (w.Has(at, kind.header)) {
        if (Cancelled(cancel) || w.Cancelled()) {
            t.cancelled = true;
            return t;
        }
        FreeSize probe = free;
        const Frame f = FrameHere(kind, w, at, &probe);
        // A tag inside the stream (two files joined, one at the end) is
        // stepped over whole, its cover picture holds what looks like
        // frames; anything else (a damaged stretch) is stepped over a byte
        // at a time.
        if (f.valid() && w.Has(at, f.bytes)
            && ((inStream && f.shape == shape) || StartsStream(kind, w, at, f, probe))) {
            if (t.first < 0)
                t.first = at;
            shape = f.shape;
            free = probe;
            inStream = true;
            if (!CarriesLengthHeader(kind, w, at, f))
                t.seconds += double(f.samples) / f.rate;
            at += f.bytes;
        } else if (const qint64 tag = w.Has(at, 10) ? TagAt(w.At(at)) : 0) {
            at += tag;
        } else {
            at = w.NextCandidate(at);
        }
    }
    t.cancelled = w.Cancelled();
    return t;
}

// The length of the frames of `file`; `believed`, when given, tells whether
// a length header stood for some of them. Without `headers` every frame is
// counted, whatever a header says.
double Count(const Kind& kind, QIODevice& file, const std::atomic<bool>* cancel, bool headers,
             bool* believed = nullptr)
{
    if (believed)
        *believed = false;
    if (!file.seek(0))
        return 0.0;
    Window w(file, cancel);
    qint64 at = SkipTags(w, 0);
    // The first two consistent headers after the tags start the audio.
    const qint64 found = FindFrames(kind, w.Bytes(at, kSniffBytes));
    if (found < 0 || w.Cancelled())
        return 0.0;
    at += found;
    // A length header is taken when the file agrees with it: its frames
    // could make up the bytes it counts, they end where it says, and
    // nothing but tags follows them. Another file starting right there
    // is one joined on (by `cat`, with its own header or none); frames
    // anywhere else mean the header is wrong, and every frame is counted
    // instead.
    double counted = 0;
    bool taken = false;
    while (kind.lengthHeaders && headers) {
        const LengthHeader h = LengthHeaderAt(w, at);
        if (!h.found)
            break;
        const qint64 end = at + h.bytes;
        // Without counts, cut short (fewer bytes than it says) or at odds
        // with its frames: the frames are counted.
        if (h.bytes == 0 || !w.Has(end - 1, 1) || !FramesAgree(kind, w, at, h)) {
            at += h.frame.bytes;
            break;
        }
        bool joined = false;
        if (const qint64 next = StreamAt(kind, w, end, h.frame.shape, &joined); next >= 0) {
            if (!joined) {
                at += h.frame.bytes;  // its stream goes on past where it says it ends
                break;
            }
            counted += h.seconds;
            taken = true;
            at = next;
            continue;
        }
        const Tally rest = CountFrom(kind, w, end, cancel);
        if (rest.cancelled)
            return 0.0;
        if (rest.first < 0) {
            if (believed)
                *believed = true;
            return counted + h.seconds;
        }
        at += h.frame.bytes;  // frames where the header says none are: it is wrong
        break;
    }
    const Tally rest = CountFrom(kind, w, at, cancel);
    if (rest.cancelled || Cancelled(cancel))
        return 0.0;
    if (believed)
        *believed = taken;
    return counted + rest.seconds;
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

Stretch SoundStretch(QIODevice& file, const std::atomic<bool>* cancel)
{
    Stretch s;
    s.end = file.size();
    if (!file.seek(0))
        return s;
    Window w(file, cancel);
    s.start = qMin(SkipTags(w, 0), s.end);
    // Tags at the end hold text and pictures that may look like frames to
    // the decoder: a 128-byte ID3v1 tag last, an APE tag before it.
    if (s.end - s.start >= kId3v1 && file.seek(s.end - kId3v1) && file.read(3) == "TAG")
        s.end -= kId3v1;
    s.end -= ApeTagBefore(file, s.start, s.end);
    return s;
}

qint64 FindFrames(const QByteArray& data) { return FindFrames(kMpeg, data); }
bool Sniff(QIODevice& file, const std::atomic<bool>* cancel) { return Sniff(kMpeg, file, cancel); }
bool SniffAdts(QIODevice& file, const std::atomic<bool>* cancel) { return Sniff(kAdts, file, cancel); }
double Length(QIODevice& file, const std::atomic<bool>* cancel, bool* fromHeader)
{
    return Count(kMpeg, file, cancel, true, fromHeader);
}
double FrameLength(QIODevice& file, const std::atomic<bool>* cancel) { return Count(kMpeg, file, cancel, false); }
double AdtsLength(QIODevice& file, const std::atomic<bool>* cancel) { return Count(kAdts, file, cancel, false); }

} // namespace MpegAudio
