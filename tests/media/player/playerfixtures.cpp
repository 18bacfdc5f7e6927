#include "playerfixtures.h"

#include "media/player/gstref.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

namespace PlayerFixtures {

namespace {

// Runs a pipeline to its end; the last element named "out" writes to `path`.
bool Run(const char* description, const QString& path)
{
    GstRef::EnsureInit();
    GError* error = nullptr;
    GstRef::Element pipeline(gst_parse_launch(description, &error));
    g_clear_error(&error);
    if (!pipeline)
        return false;
    GstRef::Element out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    g_object_set(out.get(), "location", QFile::encodeName(path).constData(), nullptr);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstRef::Bus bus(gst_element_get_bus(pipeline.get()));
    GstRef::Message msg(gst_bus_timed_pop_filtered(bus.get(), 30 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS;
}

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

} // namespace

QByteArray Id3Tag(const QString& title, const QString& artist, const QString& album)
{
    const QByteArray frames = Frame("TIT2", title) + Frame("TPE1", artist) + Frame("TALB", album);
    QByteArray tag("ID3\x03\x00\x00", 6);
    const int n = int(frames.size());
    tag.append(char((n >> 21) & 0x7f)).append(char((n >> 14) & 0x7f)).append(char((n >> 7) & 0x7f)).append(char(n & 0x7f));
    return tag + frames;
}

bool WriteWav(const QString& path, double toneSeconds, double silenceSeconds, double hz, double amplitude)
{
    const int rate = 44100;
    const int tone = int(toneSeconds * rate), total = tone + int(silenceSeconds * rate);
    QByteArray data(total * 4, '\0');
    auto* samples = reinterpret_cast<qint16*>(data.data());
    for (int i = 0; i < tone; ++i) {
        const qint16 v = qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
        samples[2 * i] = samples[2 * i + 1] = qToLittleEndian(v);
    }
    QByteArray head("RIFF");
    auto put32 = [&head](quint32 v) { char b[4]; qToLittleEndian(v, b); head.append(b, 4); };
    auto put16 = [&head](quint16 v) { char b[2]; qToLittleEndian(v, b); head.append(b, 2); };
    put32(quint32(36 + data.size()));
    head.append("WAVEfmt ");
    put32(16); put16(1); put16(2); put32(rate); put32(rate * 4); put16(4); put16(16);
    head.append("data");
    put32(quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head + data) == head.size() + data.size();
}

bool WriteMp3(const QString& path, double seconds, bool tagged)
{
    const QByteArray description = "audiotestsrc wave=sine freq=440 num-buffers="
        + QByteArray::number(int(seconds * 44100 / 1024))
        + " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! filesink name=out";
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

bool WriteVideo(const QString& path, int w, int h, int frames, bool sound)
{
    QByteArray description = "videotestsrc num-buffers=" + QByteArray::number(frames)
        + " ! video/x-raw,width=" + QByteArray::number(w) + ",height=" + QByteArray::number(h)
        + ",framerate=25/1 ! theoraenc ! oggmux name=mux ! filesink name=out";
    if (sound)
        description += " audiotestsrc num-buffers=" + QByteArray::number(frames * 44100 / 25 / 1024)
            + " samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! mux.";
    return Run(description.constData(), path);
}

} // namespace PlayerFixtures
