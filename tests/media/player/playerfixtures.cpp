/*
 * Makes the files the player tests open, either by running a GStreamer launch line to end of
 * stream or by assembling WAV, ID3v2.3, APE and MIDI bytes directly. Run looks elements up by
 * name: it points "out" and "in" at files, and it restamps whatever leaves "enc". Several writers
 * let Run encode a file and then patch its bytes in place, changing a rotation matrix, stated
 * sizes, a frame count or bitrate fields. Each writer returns false when any step fails.
 */
#include "playerfixtures.h"

#include "media/player/gstref.h"

#include <QFile>
#include <QVector>
#include <QtEndian>
#include <cmath>

namespace PlayerFixtures {

namespace {

// Stamps a video encoder's output afresh from zero at its frame rate, in a
// segment from zero: the libav encoders here stamp theirs 1000 hours on (or
// not at all), and the muxers of program streams and Windows Media write the
// stamps as they are.
GstPadProbeReturn Restamp(GstPad* pad, GstPadProbeInfo* info, gpointer frames)
{
    // The counter is a local of Run, zeroed for each run.
    auto* count = static_cast<guint64*>(frames);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        // A segment is replaced by a fresh TIME segment from zero, and the old event is
        // unreferenced, so the segment agrees with the stamps set below.
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_TIME);
            gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&segment);
        }
        return GST_PAD_PROBE_OK;
    }
    // The frame rate comes from the pad's caps and falls back to 25/1 when there are no caps or
    // the fraction is not positive.
    gint num = 25, den = 1;
    if (GstRef::Caps caps{gst_pad_get_current_caps(pad)})
        gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &num, &den);
    if (num <= 0 || den <= 0)
        num = 25, den = 1;
    // Making the buffer writable may return another buffer, which is why the probe's data is
    // replaced below.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    // The stamp is count × den seconds / num: at 10/1 the fourth buffer (count 3) gets 0.3 s, and
    // every buffer lasts 0.1 s.
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = gst_util_uint64_scale(*count, den * GST_SECOND, num);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, den * GST_SECOND, num);
    ++*count;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

// Parse error text is dropped, and only a missing pipeline counts as failure. The description must
// name a sink "out" that has a location.
bool Run(const char* description, const QString& path, const QString& input = QString())
{
    GstRef::EnsureInit();
    GError* error = nullptr;
    GstRef::Element pipeline(gst_parse_launch(description, &error));
    g_clear_error(&error);
    if (!pipeline)
        return false;
    GstRef::Element out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    g_object_set(out.get(), "location", QFile::encodeName(path).constData(), nullptr);
    if (GstRef::Element in{gst_bin_get_by_name(GST_BIN(pipeline.get()), "in")})
        g_object_set(in.get(), "location", QFile::encodeName(input).constData(), nullptr);
    guint64 frames = 0;
    if (GstRef::Element enc{gst_bin_get_by_name(GST_BIN(pipeline.get()), "enc")}) {
        GstRef::Pad pad(gst_element_get_static_pad(enc.get(), "src"));
        gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          &Restamp, &frames, nullptr);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstRef::Bus bus(gst_element_get_bus(pipeline.get()));
    // Waits up to 30 seconds. A timeout leaves msg empty; in every case the pipeline is set to
    // NULL, and only end of stream counts as success.
    GstRef::Message msg(gst_bus_timed_pop_filtered(bus.get(), 30 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS;
}

// An ID3v2.3 text frame: encoding byte 0 and then the Latin-1 text with no terminator. "Fixtures"
// gives a body of 9 bytes and a frame of 19.
QByteArray Frame(const char* id, const QString& text)
{
    QByteArray body = QByteArray(1, '\0') + text.toLatin1();
    QByteArray frame(id, 4);
    char size[4];
    qToBigEndian<quint32>(quint32(body.size()), size);
    frame.append(size, 4);
    frame.append(2, '\0');
    return frame + body;
}

void Put32(QByteArray& to, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    to.append(b, 4);
}

void Put16(QByteArray& to, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    to.append(b, 2);
}

// A 16-bit stereo WAV at 44.1 kHz of the given samples (left = right).
bool WriteWavSamples(const QString& path, const QVector<qint16>& mono)
{
    const int rate = 44100;
    // Each mono sample goes to both channels, 4 bytes a frame: 0.3 s is 13230 samples and 52920
    // data bytes.
    QByteArray data(mono.size() * 4, '\0');
    auto* samples = reinterpret_cast<qint16*>(data.data());
    for (int i = 0; i < mono.size(); ++i)
        samples[2 * i] = samples[2 * i + 1] = qToLittleEndian(mono[i]);
    QByteArray head("RIFF");
    // The RIFF size counts what follows it: "WAVE", the 24-byte fmt chunk and the 8-byte data
    // head, which make 36 bytes, plus the data.
    Put32(head, quint32(36 + data.size()));
    head.append("WAVEfmt ");
    Put32(head, 16); Put16(head, 1); Put16(head, 2); Put32(head, rate); Put32(head, rate * 4);
    Put16(head, 4); Put16(head, 16);
    head.append("data");
    Put32(head, quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head + data) == head.size() + data.size();
}

} // namespace

bool Encode(const QByteArray& description, const QString& path, const QString& input)
{
    return Run(description.constData(), path, input);
}

namespace {
bool WriteQuietThenLoud(const QString& path, double silenceSeconds, double noiseSeconds, const char* encoder)
{
    const int rate = 44100;
    // Silence comes first, then noise from a fixed-seed linear congruential generator, so every
    // run writes the same file. seed >> 16 spans 0 to 65535, and subtracting 32768 fills the
    // signed range. For 1 s of silence and 2 s of noise there are 132300 samples, with the noise
    // starting at index 44100.
    QVector<qint16> mono(int((silenceSeconds + noiseSeconds) * rate), 0);
    quint32 seed = 12345;
    for (int i = int(silenceSeconds * rate); i < mono.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        mono[i] = qint16(int(seed >> 16) - 32768);
    }
    const QString wav = path + QStringLiteral(".wav");
    const bool ok = WriteWavSamples(wav, mono)
        && Run((QByteArray("filesrc name=in ! wavparse ! audioconvert ! ") + encoder + " ! filesink name=out").constData(),
               path, wav);
    QFile::remove(wav);
    return ok;
}
} // namespace

bool WriteVbrMp3(const QString& path, double silenceSeconds, double noiseSeconds)
{
    // Encoding for quality makes the silent frames small and the noisy ones large, so the bitrate
    // changes across the file.
    return WriteQuietThenLoud(path, silenceSeconds, noiseSeconds, "lamemp3enc target=quality quality=0");
}

bool WriteVbrAac(const QString& path, double silenceSeconds, double noiseSeconds)
{
    return WriteQuietThenLoud(path, silenceSeconds, noiseSeconds,
                              "avenc_aac ! aacparse ! audio/mpeg,stream-format=adts");
}

bool WriteMisheadedVbrMp3(const QString& path, double silenceSeconds, double noiseSeconds, double countFactor)
{
    if (!WriteQuietThenLoud(path, silenceSeconds, noiseSeconds, "lamemp3enc target=quality quality=0 ! xingmux"))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Only the first 4096 bytes are searched. Bit 0 of the last byte of the flags word after
    // "Xing" says a frame count follows; the count is scaled and truncated, so 100 frames at 0.5
    // become 50.
    const QByteArray head = file.read(4096);
    const qsizetype xing = head.indexOf("Xing");
    if (xing < 0 || !(quint8(head[xing + 7]) & 1))
        return false;  // no frame count
    const quint32 frames = qFromBigEndian<quint32>(head.constData() + xing + 8);
    char count[4];
    qToBigEndian<quint32>(quint32(frames * countFactor), count);
    return file.seek(xing + 8) && file.write(count, 4) == 4;
}

bool WriteTurnedMp4(const QString& path, int w, int h, int frames, int degrees)
{
    const QByteArray description = QStringLiteral("videotestsrc num-buffers=%1 ! video/x-raw,width=%2,height=%3,"
                                                  "framerate=10/1 ! avenc_mpeg4 name=enc ! mp4mux ! filesink name=out")
                                       .arg(frames)
                                       .arg(w)
                                       .arg(h)
                                       .toLatin1();
    // Because the encoder is named "enc", Run restamps its buffers from zero at 10 frames a
    // second.
    if (!Run(description.constData(), path, QString()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // The track header (version 0): flags, two times, the track, a word kept
    // free, the duration, eight bytes kept free, layer, group, volume and
    // two bytes free, then the matrix of nine words.
    const qsizetype tkhd = bytes.indexOf("tkhd");
    // Only version 0 is accepted, because version 1 widens the times and duration to 64 bits,
    // which moves the matrix.
    if (tkhd < 0 || bytes[tkhd + 4] != 0)
        return false;
    // The entries are 16.16 fixed point except the last column, which is 2.30, so 65536 and 1 <<
    // 30 both mean 1.0. At 90 degrees the rows start (0, 1) and (-1, 0); angles other than the
    // four right angles zero the rotation entries.
    const qint32 one = 65536;
    const qint32 cosine = degrees == 0 ? one : degrees == 180 ? -one : 0;
    const qint32 sine = degrees == 90 ? one : degrees == 270 ? -one : 0;
    const qint32 matrix[9] = {cosine, sine, 0, -sine, cosine, 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i)
        qToBigEndian<qint32>(matrix[i], bytes.data() + tkhd + 4 + 4 + 20 + 8 + 8 + 4 * i);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

bool WriteLyingAvi(const QString& path, QSize frame, QSize header, QSize declared)
{
    const QByteArray description = QStringLiteral("videotestsrc num-buffers=3 ! video/x-raw,width=%1,height=%2,"
                                                  "framerate=5/1 ! jpegenc ! avimux ! filesink name=out")
                                       .arg(frame.width())
                                       .arg(frame.height())
                                       .toLatin1();
    if (!Run(description.constData(), path, QString()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const auto put32 = [&bytes](qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    const qsizetype avih = bytes.indexOf("avih");
    const qsizetype strf = bytes.indexOf("strf");
    if (avih < 0 || strf < 0)
        return false;
    // Offsets count from each chunk's 8-byte head: width and height sit 32 and 36 bytes into
    // avih's data, 4 and 8 into strf's, and 24 and 28 into vprp's when that chunk is present. The
    // container then states `header` while the pictures are still `frame`.
    put32(avih + 8 + 32, quint32(header.width()));
    put32(avih + 8 + 36, quint32(header.height()));
    put32(strf + 8 + 4, quint32(header.width()));
    put32(strf + 8 + 8, quint32(header.height()));
    if (const qsizetype vprp = bytes.indexOf("vprp"); vprp >= 0) {
        put32(vprp + 8 + 24, quint32(header.width()));
        put32(vprp + 8 + 28, quint32(header.height()));
    }
    if (declared.isValid()) {
        int pictures = 0;
        // Every 0xFFC0 start-of-frame marker in the file is rewritten. After the marker come a
        // 2-byte length and a precision byte, so the height is at +5 and the width at +7, both
        // big-endian. A file with no such marker fails.
        for (qsizetype at = bytes.indexOf("\xff\xc0"); at >= 0; at = bytes.indexOf("\xff\xc0", at + 2), ++pictures) {
            qToBigEndian(quint16(declared.height()), bytes.data() + at + 5);
            qToBigEndian(quint16(declared.width()), bytes.data() + at + 7);
        }
        if (pictures == 0)
            return false;
    }
    return file.seek(0) && file.write(bytes) == bytes.size();
}

QByteArray MidiFile()
{
    // A single track of format 0 at 96 ticks a quarter note: a program change on channel 0, then
    // four notes, each switched on at velocity 0x64 and off 96 ticks later, then end of track, 39
    // event bytes in all.
    QByteArray events;
    events.append("\x00\xc0\x00", 3);  // piano
    for (char note : {60, 64, 67, 72}) {
        events.append('\0').append('\x90').append(note).append('\x64');
        events.append("\x60", 1).append('\x80').append(note).append('\0');  // 96 ticks later
    }
    events.append("\x00\xff\x2f\x00", 4);
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    char size[4];
    qToBigEndian<quint32>(quint32(events.size()), size);
    return file + "MTrk" + QByteArray(size, 4) + events;
}

QByteArray ApeTag(const QByteArray& item, bool header)
{
    const auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // The one item is its value size, flags 2 (binary in APEv2), the key with its terminating zero
    // (18 bytes) and the value; a 1000-byte value makes 1026 bytes of items.
    const QByteArray items = le32(quint32(item.size())) + le32(2) + QByteArray("Cover Art (Front)", 18) + item;
    // The footer (and the header) of the tag: version, size of the items
    // and the footer, item count, flags.
    const auto frame = [&](quint32 flags) {
        return "APETAGEX" + le32(2000) + le32(quint32(items.size() + 32)) + le32(1) + le32(flags)
            + QByteArray(8, '\0');
    };
    // The size field counts the items and the footer but not the header. With a header, both
    // frames carry bit 31 and only the header carries bit 29, so the example totals 32 + 1026 + 32
    // bytes.
    const quint32 hasHeader = header ? 0x80000000u : 0;
    return (header ? frame(hasHeader | 0x20000000u) : QByteArray()) + items + frame(hasHeader);
}

QByteArray Id3Tag(const QString& title, const QString& artist, const QString& album)
{
    const QByteArray frames = Frame("TIT2", title) + Frame("TPE1", artist) + Frame("TALB", album);
    QByteArray tag("ID3\x03\x00\x00", 6);
    // The frames for "Test Tone", "Varolune" and "Fixtures" are 20, 19 and 19 bytes, so n = 58 and
    // the tag is 68 bytes.
    const int n = int(frames.size());
    tag.append(char((n >> 21) & 0x7f)).append(char((n >> 14) & 0x7f)).append(char((n >> 7) & 0x7f)).append(char(n & 0x7f));
    return tag + frames;
}

bool WriteWav(const QString& path, double toneSeconds, double silenceSeconds, double hz, double amplitude)
{
    const int rate = 44100;
    // A tone of 2.5 s followed by 1.5 s of silence gives 110250 sine samples and 66150 zero
    // samples.
    const int tone = int(toneSeconds * rate);
    QVector<qint16> mono(tone + int(silenceSeconds * rate), 0);
    for (int i = 0; i < tone; ++i)
        mono[i] = qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    return WriteWavSamples(path, mono);
}

bool WriteMp3At(const QString& path, double seconds, int rate, bool lengthFrame)
{
    // The buffer count is truncated: 3 s at 44100 Hz is 129 buffers of 1024 samples, slightly
    // under 3 s.
    const QByteArray description = "audiotestsrc wave=sine freq=440 num-buffers="
        + QByteArray::number(int(seconds * rate / 1024)) + " samplesperbuffer=1024 ! audio/x-raw,rate="
        + QByteArray::number(rate) + ",channels=2 ! lamemp3enc" + (lengthFrame ? " ! xingmux" : "")
        + " ! filesink name=out";
    return Run(description.constData(), path);
}

bool WriteMp3(const QString& path, double seconds, bool tagged)
{
    const QByteArray description = "audiotestsrc wave=sine freq=440 num-buffers="
        + QByteArray::number(int(seconds * 44100 / 1024))
        + " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! filesink name=out";
    // The audio is encoded into a side file so that a tag can go in front of it; the side file is
    // removed once it has been read.
    const QString raw = path + QStringLiteral(".raw");
    if (!Run(description.constData(), raw))
        return false;
    QFile in(raw);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray audio = in.readAll();
    in.remove();
    QFile out(path);
    const QByteArray tag = tagged ? Id3Tag(QStringLiteral("Test Tone"), QStringLiteral("Varolune"),
                                           QStringLiteral("Fixtures"))
                                  : QByteArray();
    return out.open(QIODevice::WriteOnly) && out.write(tag + audio) == tag.size() + audio.size();
}

bool WriteFreeFormatMp3(const QString& path, double seconds)
{
    const QByteArray description = "audiotestsrc wave=sine freq=440 num-buffers="
        + QByteArray::number(int(seconds * 44100 / 1024))
        + " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=bitrate bitrate=128 cbr=true"
          " ! filesink name=out";
    if (!Run(description.constData(), path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // MPEG-1 Layer III at 44.1 kHz and 128 kbit/s: 417 bytes, one more
    // with the padding bit. The frames stay as they are; only the index goes.
    qsizetype at = 0;
    while (at + 4 <= bytes.size()) {
        // Each frame must carry the sync, MPEG-1 Layer III with either protection bit, and bitrate
        // index 9 (128 kbit/s), or nothing is written. Clearing the high nibble sets the index to
        // 0, which is free format. 417 is 144 × 128000 / 44100 rounded down.
        if (quint8(bytes[at]) != 0xff || (quint8(bytes[at + 1]) & 0xfe) != 0xfa || (quint8(bytes[at + 2]) >> 4) != 9)
            return false;
        const int padding = (quint8(bytes[at + 2]) >> 1) & 1;
        bytes[at + 2] = char(quint8(bytes[at + 2]) & 0x0f);
        at += 417 + padding;
    }
    return file.seek(0) && file.write(bytes) == bytes.size();
}

bool WriteVideo(const QString& path, int w, int h, int frames, bool sound)
{
    QByteArray description = "videotestsrc num-buffers=" + QByteArray::number(frames)
        + " ! video/x-raw,width=" + QByteArray::number(w) + ",height=" + QByteArray::number(h)
        + ",framerate=25/1 ! theoraenc ! oggmux name=mux ! filesink name=out";
    // The sound joins the same muxer through its name and lasts as long as the picture: 50 frames
    // give 86 buffers of 1024 samples, just under 2 s.
    if (sound)
        description += " audiotestsrc num-buffers=" + QByteArray::number(frames * 44100 / 25 / 1024)
            + " samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! mux.";
    return Run(description.constData(), path);
}

} // namespace PlayerFixtures
