#include "media/player/movie.h"

#include "media/player/fileslicesource.h"
#include "media/player/gstref.h"
#include "media/player/levelbands.h"
#include "media/player/mpegaudio.h"
#include "media/player/videoframe.h"
#include "platform/largeblocks.h"
#include "platform/mediacomponents.h"
#include "platform/userfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVector>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::atomic<bool> g_fakeSinks{false};
// How long a teardown waits for a preroll under way to finish.
std::atomic<int> g_settleMs{3000};

// playbin flags: video, audio, software volume, deinterlacing. No subtitles:
// the player has nowhere to show them.
constexpr guint kPlaybinFlags = 0x1 | 0x2 | 0x10 | 0x200;
// Finer bands than the display shows, gathered into octaves afterwards.
constexpr int kSpectrumBands = 256;
constexpr double kThresholdDb = -60.0;
// 25 readings a second: more than the 20 ticks of the player timer.
constexpr guint64 kLevelInterval = 40 * GST_MSECOND;

// audioconvert ! volume ! equalizer-3bands ! spectrum, as one bin with a sink
// and a source pad. Hands back the volume and the equaliser.
GstRef::Element MakeSoundFilter(GstElement** volume, GstElement** equalizer)
{
    GstRef::Element bin(GST_ELEMENT(gst_object_ref_sink(gst_bin_new("soundfilter"))));
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* vol = gst_element_factory_make("volume", nullptr);
    GstElement* eq = gst_element_factory_make("equalizer-3bands", nullptr);
    GstElement* spectrum = gst_element_factory_make("spectrum", "levels");
    if (!convert || !vol || !eq || !spectrum) {
        for (GstElement* e : {convert, vol, eq, spectrum})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return {};
    }
    g_object_set(spectrum, "bands", guint(kSpectrumBands), "threshold", gint(kThresholdDb),
                 "interval", kLevelInterval, "post-messages", TRUE, "message-magnitude", TRUE,
                 "message-phase", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), convert, vol, eq, spectrum, nullptr);
    if (!gst_element_link_many(convert, vol, eq, spectrum, nullptr))
        return {};
    GstRef::Pad in(gst_element_get_static_pad(convert, "sink"));
    GstRef::Pad out(gst_element_get_static_pad(spectrum, "src"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", in.get()));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", out.get()));
    *volume = vol;
    *equalizer = eq;
    return bin;
}

GstRef::Element MakeAudioSink()
{
    if (g_fakeSinks.load()) {
        GstRef::Element sink = GstRef::Make("fakesink");
        if (sink)
            g_object_set(sink.get(), "sync", TRUE, nullptr);
        return sink;
    }
    return GstRef::Make("autoaudiosink");
}

GstRef::Element MakeVideoSink()
{
    GstRef::Element sink = GstRef::Make("appsink", "frames");
    if (!sink)
        return {};
    GstRef::Caps caps(gst_caps_from_string("video/x-raw,format=BGRx,pixel-aspect-ratio=1/1"));
    g_object_set(sink.get(), "caps", caps.get(), "sync", TRUE, "max-buffers", 2u, "drop", TRUE,
                 nullptr);
    return sink;
}

// How often a preroll in progress looks whether it was cancelled or failed.
constexpr GstClockTime kPollStep = 20 * GST_MSECOND;

bool IsWave(QIODevice& file)
{
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// Openings that hold a pipeline. Keying through a folder of large videos
// cancels an open every few tens of milliseconds; each pipeline holds its
// decoder's threads and frames until it is down, so the ones after the
// first two wait here (and are dropped when cancelled meanwhile) rather
// than all building theirs at once.
constexpr int kPipelineOpenings = 2;
std::mutex g_openingsLock;
std::condition_variable g_openingFreed;
int g_openings = 0;
int g_openingsPeak = 0;

class OpeningSlot {
public:
    // Waits for a slot; false when cancelled first.
    bool Take(const std::atomic<bool>* cancel)
    {
        std::unique_lock<std::mutex> hold(g_openingsLock);
        while (g_openings >= kPipelineOpenings) {
            if (cancel && cancel->load())
                return false;
            g_openingFreed.wait_for(hold, std::chrono::milliseconds(5));
        }
        ++g_openings;
        g_openingsPeak = std::max(g_openingsPeak, g_openings);
        m_taken = true;
        return true;
    }
    ~OpeningSlot()
    {
        if (!m_taken)
            return;
        {
            std::lock_guard<std::mutex> hold(g_openingsLock);
            --g_openings;
        }
        g_openingFreed.notify_all();
    }

private:
    bool m_taken = false;
};

// A tag demuxer taken down in the middle of its preroll keeps the tags it
// has read for good (a cover picture of tens of megabytes each time).
bool HoldsTagDemuxer(GstElement* pipeline)
{
    if (!GST_IS_BIN(pipeline))
        return false;
    bool found = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    // While playbin still plugs elements in, the walk is told to start over
    // (RESYNC); giving up there would take a demuxer down mid-preroll.
    for (bool walking = true; walking && !found;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            const gchar* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
            found = g_str_equal(name, "id3demux") || g_str_equal(name, "apedemux");
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            walking = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

struct MappedFrame {
    GstSample* sample;
    GstBuffer* buffer;
    GstMapInfo map;
};

void ReleaseFrame(void* data)
{
    auto* f = static_cast<MappedFrame*>(data);
    gst_buffer_unmap(f->buffer, &f->map);
    gst_sample_unref(f->sample);
    delete f;
}

} // namespace

// The frame count of one movie: the movie goes (and cancels it) whenever it
// likes, the thread finishes on its own.
struct Movie::Count {
    std::atomic<bool> cancel{false};
    std::mutex lock;
    Movie* movie = nullptr;  // null once the movie is gone; guarded by lock
};

bool GstRef::EnsureInit()
{
    // One rule with the picture decoders for blocks of megabytes.
    static std::once_flag once;
    std::call_once(once, [] { Platform::KeepLargeBlocksApart(); });
    return Platform::MediaSystemReady();
}

void Movie::Prewarm()
{
    // All on a thread of its own, GStreamer's set-up included: on a first
    // start that builds the plug-in registry.
    std::thread([] {
        if (!GstRef::EnsureInit())
            return;
        // Loading a plug-in's library is most of the first opening's time.
        for (const char* factory : {"filesrc", "id3demux", "mpegaudioparse", "mpg123audiodec", "wavparse",
                                    "audioconvert", "audioresample", "volume", "equalizer-3bands",
                                    "spectrum", "fakesink", "autoaudiosink", "playbin", "appsink",
                                    "videoconvert", "videoscale", "typefind", "oggdemux", "theoradec",
                                    "vorbisdec", "qtdemux", "avdec_h264"})
            GstRef::Make(factory);
    }).detach();
}

void Movie::SetFakeSinks(bool fake) { g_fakeSinks.store(fake); }
bool Movie::FakeSinks() { return g_fakeSinks.load(); }
void Movie::SetSettleMs(int ms) { g_settleMs.store(ms); }

int Movie::PeakPipelineOpenings()
{
    std::lock_guard<std::mutex> hold(g_openingsLock);
    return std::exchange(g_openingsPeak, g_openings);
}

Movie::Movie(const QString& path)
    : m_path(path)
{
}

Movie::~Movie()
{
    Teardown();
    // The decoders' frames were freed into the heaps of their threads.
    Platform::ReturnFreeMemorySoon();
}

std::unique_ptr<Movie> Movie::Open(const QString& path, const Tone& tone)
{
    return Open(Request{path, tone}).movie;
}

Movie::Opened Movie::Open(const Request& request)
{
    Opened out;
    if (!GstRef::EnsureInit()) {
        out.failure = Failure::NoMediaSystem;
        return out;
    }
    // A FIFO, device or socket is no movie, and is not waited on.
    UserFile::Opened file = UserFile::Open(request.path);
    if (!file)
        return out;
    Pipeline first = Pipeline::Playbin;
    const Frames frames = MpegAudio::Sniff(*file.file) ? Frames::MpegAudio
        : MpegAudio::SniffAdts(*file.file)             ? Frames::Adts
                                                       : Frames::None;
    if (!request.playbinOnly)
        first = IsWave(*file.file) ? Pipeline::Wave
            : frames == Frames::MpegAudio ? Pipeline::MpegAudio : Pipeline::Playbin;
    const MpegAudio::Stretch sound = first == Pipeline::MpegAudio ? MpegAudio::SoundStretch(*file.file)
                                                                  : MpegAudio::Stretch{};
    file.file.reset();
    const QString path = QFileInfo(request.path).absoluteFilePath();
    OpeningSlot slot;
    if (!slot.Take(request.cancel)) {
        out.failure = Failure::Cancelled;
        return out;
    }
    for (Pipeline kind : {first, Pipeline::Playbin}) {
        std::unique_ptr<Movie> movie(new Movie(path));
        Failure failure = Failure::NotAMovie;
        if (movie->Build(kind, request.tone, sound))
            failure = movie->Preroll(request.cancel);
        if (failure == Failure::None) {
            movie->StartCount(frames);
            out.movie = std::move(movie);
            out.failure = Failure::None;
            return out;
        }
        out.failure = failure;
        if (failure == Failure::MissingDecoder) {
            QMutexLocker lock(&movie->m_messageLock);
            out.missing = movie->m_missing;
        }
        if (failure == Failure::Cancelled || kind == Pipeline::Playbin)
            break;
    }
    return out;
}

bool Movie::Build(Pipeline kind, const Tone& tone, const MpegAudio::Stretch& sound)
{
    GstRef::Element filter = MakeSoundFilter(&m_volume, &m_equalizer);
    GstRef::Element audioSink = MakeAudioSink();
    if (!filter || !audioSink)
        return false;
    // Before any buffer flows: the first moment is as loud as the rest.
    SetVolume(tone.volume);
    SetBass(tone.bass);
    SetTreble(tone.treble);
    m_playbin = kind == Pipeline::Playbin;
    if (m_playbin) {
        GstRef::Element playbin = GstRef::Make("playbin");
        GstRef::Element videoSink = MakeVideoSink();
        if (!playbin || !videoSink)
            return false;
        const QByteArray uri = QUrl::fromLocalFile(m_path).toEncoded();
        g_object_set(playbin.get(), "uri", uri.constData(), "flags", kPlaybinFlags, "audio-filter",
                     filter.get(), "audio-sink", audioSink.get(), "video-sink", videoSink.get(), nullptr);
        m_videoSink = videoSink.get();
        m_pipeline = playbin.release();
    } else {
        // A fixed description (no outside text in it); the file is given as
        // a property. MPEG audio is read from past its tags: a tag demuxer
        // taken down in the middle of a preroll keeps the tags it has read
        // for good, a cover picture of tens of megabytes each time, and the
        // player has its own tag reader.
        const bool mpeg = kind == Pipeline::MpegAudio;
        if (mpeg && !FileSliceSource::Register())
            return false;
        const char* head = mpeg ? "varoslicesrc name=src ! mpegaudioparse ! mpg123audiodec name=dec"
                                : "filesrc name=src ! wavparse name=dec";
        GError* error = nullptr;
        GstRef::Element pipeline(gst_parse_launch_full(head, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error));
        g_clear_error(&error);
        if (!pipeline)
            return false;
        if (g_object_is_floating(pipeline.get()))
            gst_object_ref_sink(pipeline.get());
        GstRef::Element source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
        GstRef::Element decode(gst_bin_get_by_name(GST_BIN(pipeline.get()), "dec"));
        GstRef::Element convert = GstRef::Make("audioconvert");
        GstRef::Element resample = GstRef::Make("audioresample");
        if (!source || !decode || !convert || !resample)
            return false;
        g_object_set(source.get(), "location", QFile::encodeName(m_path).constData(), nullptr);
        if (mpeg)
            g_object_set(source.get(), "start", guint64(sound.start), "stop", guint64(sound.end), nullptr);
        for (GstElement* e : {filter.get(), convert.get(), resample.get(), audioSink.get()})
            gst_bin_add(GST_BIN(pipeline.get()), e);
        if (!gst_element_link_many(decode.get(), filter.get(), convert.get(), resample.get(),
                                   audioSink.get(), nullptr))
            return false;
        m_pipeline = pipeline.release();
    }
    GstRef::Bus bus(gst_element_get_bus(m_pipeline));
    gst_bus_set_sync_handler(bus.get(), reinterpret_cast<GstBusSyncHandler>(&Movie::BusSync), this,
                             nullptr);
    if (m_videoSink) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = reinterpret_cast<GstFlowReturn (*)(GstAppSink*, gpointer)>(&Movie::OnPreroll);
        callbacks.new_sample = reinterpret_cast<GstFlowReturn (*)(GstAppSink*, gpointer)>(&Movie::OnSample);
        gst_app_sink_set_callbacks(GST_APP_SINK(m_videoSink), &callbacks, this, nullptr);
    }
    return true;
}

// An error posted (one stream refused) is a failure; it is for a missing
// decoder when one was reported missing. A stream left out for want of its
// decoder while another plays is none.
Movie::Failure Movie::PostedFailure(bool nothingPlays)
{
    QMutexLocker lock(&m_messageLock);
    bool error = nothingPlays;
    for (GstMessage* m : m_messages)
        error |= GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR;
    if (!error)
        return Failure::None;
    return m_missing.isEmpty() ? Failure::NotAMovie : Failure::MissingDecoder;
}

Movie::Failure Movie::Preroll(const std::atomic<bool>* cancel)
{
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return PostedFailure(true);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (cancel && cancel->load())
            return Failure::Cancelled;
        const GstStateChangeReturn r = gst_element_get_state(m_pipeline, nullptr, nullptr, kPollStep);
        const Failure posted = PostedFailure(r == GST_STATE_CHANGE_FAILURE);
        if (posted != Failure::None)
            return posted;
        if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL)
            break;
        if (waited.elapsed() > PrerollMs)
            return Failure::NotAMovie;
    }
    ReadStreams();
    return PostedFailure(!m_hasSound && !HasVideo());
}

// The parser's own length, after its first frames, is a guess from their bit
// rate; the count of every frame replaces it. It reads the whole file (hours
// of sound, or a gigabyte of zeros after a few seconds of it), so the sound
// does not wait for it.
void Movie::StartCount(Frames frames)
{
    if (frames == Frames::None)
        return;
    m_count = std::make_shared<Count>();
    m_count->movie = this;
    std::thread([count = m_count, path = m_path, frames] {
        double seconds = 0;
        if (UserFile::Opened file = UserFile::Open(path))
            seconds = frames == Frames::Adts ? MpegAudio::AdtsLength(*file.file, &count->cancel)
                                             : MpegAudio::Length(*file.file, &count->cancel);
        std::lock_guard<std::mutex> hold(count->lock);
        if (count->movie && seconds > 0 && !count->cancel.load()) {
            Movie* movie = count->movie;
            QMetaObject::invokeMethod(movie, [movie, seconds] { movie->TakeCount(seconds); },
                                      Qt::QueuedConnection);
        }
    }).detach();
}

void Movie::TakeCount(double seconds)
{
    m_lengthCounted = true;
    if (qAbs(seconds - m_duration) < 0.001)
        return;
    m_duration = seconds;
    Q_EMIT DurationChanged(seconds);
}

void Movie::LearnDuration()
{
    if (m_lengthCounted || !m_pipeline)
        return;
    gint64 duration = -1;
    if (!gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) || duration <= 0)
        return;
    const double seconds = double(duration) / GST_SECOND;
    if (qAbs(seconds - m_duration) < 0.001)
        return;
    m_duration = seconds;
    Q_EMIT DurationChanged(seconds);
}

void Movie::ReadStreams()
{
    gint64 duration = -1;
    if (!m_lengthCounted && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        m_duration = double(duration) / GST_SECOND;
    if (m_playbin) {
        gint audio = 0;
        g_object_get(m_pipeline, "n-audio", &audio, nullptr);
        m_hasSound = audio > 0;
    } else {
        GstRef::Pad pad(gst_element_get_static_pad(m_volume, "sink"));
        GstRef::Caps caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
        m_hasSound = caps != nullptr;
    }
    if (m_videoSink) {
        GstRef::Pad pad(gst_element_get_static_pad(m_videoSink, "sink"));
        GstRef::Caps caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
        GstVideoInfo info;
        if (caps && gst_video_info_from_caps(&info, caps.get())) {
            QMutexLocker lock(&m_lock);
            m_size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        }
    }
}

void Movie::Teardown()
{
    if (m_count) {
        std::lock_guard<std::mutex> hold(m_count->lock);
        m_count->cancel.store(true);
        m_count->movie = nullptr;
    }
    if (!m_pipeline)
        return;
    // A preroll still under way with a tag demuxer in it (playbin puts one
    // in front of any tagged file) is let finish first, on this thread,
    // never the window's. Any other pipeline goes at once: a video's
    // decoders hold hundreds of megabytes and dozens of threads until then.
    if (HoldsTagDemuxer(m_pipeline))
        gst_element_get_state(m_pipeline, nullptr, nullptr, GstClockTime(g_settleMs.load()) * GST_MSECOND);
    // Going to NULL joins every streaming thread, so no callback runs after it.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstRef::Bus bus(gst_element_get_bus(m_pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    {
        QMutexLocker lock(&m_messageLock);
        for (GstMessage* m : m_messages)
            gst_message_unref(m);
        m_messages.clear();
    }
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_volume = m_equalizer = m_videoSink = nullptr;
    QMutexLocker lock(&m_lock);
    m_frame = QImage();
}

void Movie::Play()
{
    m_playing = true;
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void Movie::Pause()
{
    m_playing = false;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

double Movie::Position() const
{
    if (m_pendingSeek >= 0) {
        // The seek is done once no state change is pending any more.
        if (gst_element_get_state(m_pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC)
            return m_pendingSeek;
        const_cast<Movie*>(this)->m_pendingSeek = -1;
    }
    if (m_eos && m_duration > 0)
        return m_duration;
    gint64 position = -1;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) && position >= 0)
        m_lastPosition = double(position) / GST_SECOND;
    m_furthest = std::max(m_furthest, m_lastPosition);
    // A length not known yet, or one the stream has outrun, is asked again.
    if (m_duration <= 0 || m_lastPosition > m_duration)
        const_cast<Movie*>(this)->LearnDuration();
    return m_lastPosition;
}

void Movie::SetPosition(double seconds)
{
    double at = std::max(0.0, seconds);
    at = std::min(at, m_duration > 0 ? m_duration : m_furthest);
    m_eos = false;
    m_pendingSeek = at;
    m_lastPosition = at;
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            gint64(at * GST_SECOND));
}

bool Movie::WaitSettled(int timeoutMs) const
{
    return gst_element_get_state(m_pipeline, nullptr, nullptr, GstClockTime(timeoutMs) * GST_MSECOND)
        != GST_STATE_CHANGE_ASYNC;
}

void Movie::SetVolume(int volume)
{
    g_object_set(m_volume, "volume", std::clamp(volume, 0, 255) / 255.0, nullptr);
}

double Movie::VolumeFactor() const
{
    gdouble v = 0;
    g_object_get(m_volume, "volume", &v, nullptr);
    return v;
}

void Movie::SetBass(int level)
{
    g_object_set(m_equalizer, "band0", LevelBands::GainDb(level), nullptr);
}

void Movie::SetTreble(int level)
{
    g_object_set(m_equalizer, "band2", LevelBands::GainDb(level), nullptr);
}

double Movie::BandGain(int band) const
{
    gdouble gain = 0;
    const QByteArray name = "band" + QByteArray::number(band);
    g_object_get(m_equalizer, name.constData(), &gain, nullptr);
    return gain;
}

QByteArray Movie::Levels() const
{
    QMutexLocker lock(&m_lock);
    return m_levels;
}

QSize Movie::NaturalSize() const
{
    QMutexLocker lock(&m_lock);
    return m_size;
}

QByteArray Movie::FirstLevels() const
{
    QMutexLocker lock(&m_lock);
    return m_firstLevels;
}

QImage Movie::Frame() const
{
    QMutexLocker lock(&m_lock);
    return m_frame;
}

QImage Movie::FrameAt(double seconds) const
{
    return VideoFrame::Grab(m_path, seconds);
}

// Streaming threads: levels are kept at once; the end and errors are queued
// here (not on the bus, whose queue they would reach only after this handler
// returned, possibly after the drain had looked) for one queued drain on the
// object's thread, which also empties the bus of everything else.
int Movie::BusSync(GstBus*, GstMessage* message, void* data)
{
    auto* self = static_cast<Movie*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT
        && gst_message_has_name(message, "spectrum")) {
        self->TakeLevels(message);
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ELEMENT && gst_message_has_name(message, "missing-plugin")) {
        // What the decoder was wanted for, in words when the demuxer gave them.
        const GstStructure* s = gst_message_get_structure(message);
        const gchar* name = gst_structure_get_string(s, "name");
        GstCaps* caps = nullptr;
        QString what = QString::fromUtf8(name ? name : "");
        if (what.isEmpty() && gst_structure_get(s, "detail", GST_TYPE_CAPS, &caps, nullptr) && caps) {
            GstRef::Caps owned(caps);
            what = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        }
        QMutexLocker lock(&self->m_messageLock);
        if (self->m_missing.isEmpty())
            self->m_missing = what.isEmpty() ? QStringLiteral("?") : what;
    }
    const bool ours = type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR;
    if (ours) {
        QMutexLocker lock(&self->m_messageLock);
        self->m_messages.push_back(message);
    }
    if (!self->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &Movie::DrainBus, Qt::QueuedConnection);
    return ours ? GST_BUS_DROP : GST_BUS_PASS;
}

void Movie::DrainBus()
{
    m_drainQueued.store(false);
    std::deque<GstMessage*> messages;
    {
        QMutexLocker lock(&m_messageLock);
        messages.swap(m_messages);
    }
    for (GstMessage* m : messages) {
        GstRef::Message owned(m);
        if (m_pipeline)
            Handle(m);
    }
    // Of the rest (states, tags, quality reports) only a new length is of use.
    if (m_pipeline) {
        GstRef::Bus bus(gst_element_get_bus(m_pipeline));
        bool lengthChanged = false;
        while (GstRef::Message rest{gst_bus_pop(bus.get())})
            lengthChanged |= GST_MESSAGE_TYPE(rest.get()) == GST_MESSAGE_DURATION_CHANGED;
        if (lengthChanged)
            LearnDuration();
    }
}

void Movie::Handle(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        // The end tells the length of a stream that never told it before.
        Position();
        const double end = m_furthest;
        if (!m_lengthCounted && end > m_duration) {
            m_duration = end;
            Q_EMIT DurationChanged(end);
        }
        m_eos = true;
        Q_EMIT EndReached();
        break;
    }
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString reason = QString::fromUtf8(error ? error->message : "");
        g_clear_error(&error);
        m_playing = false;
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        Q_EMIT Failed(reason);
        break;
    }
    default:
        break;
    }
}

void Movie::TakeLevels(GstMessage* message)
{
    const GValue* list = gst_structure_get_value(gst_message_get_structure(message), "magnitude");
    if (!list)
        return;
    QVector<float> magnitudes(int(gst_value_list_get_size(list)));
    for (int i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = g_value_get_float(gst_value_list_get_value(list, guint(i)));
    const QByteArray levels = LevelBands::Octaves(magnitudes);
    {
        QMutexLocker lock(&m_lock);
        m_levels = levels;
        if (m_firstLevels.isNull())
            m_firstLevels = levels;
    }
    ++m_readings;
}

void Movie::TakeFrame(GstSample* sample)
{
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* mapped = new MappedFrame{sample, buffer, {}};
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        || !gst_buffer_map(buffer, &mapped->map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return;
    }
    // The picture points into the buffer, which stays mapped until the last
    // copy of the image is gone.
    const QImage frame(mapped->map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                       GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32, &ReleaseFrame,
                       mapped);
    bool found = false;
    {
        QMutexLocker lock(&m_lock);
        m_frame = frame;
        found = m_size.isEmpty();
        if (found)
            m_size = frame.size();
    }
    if (found)
        Q_EMIT PictureFound(frame.size());
    Q_EMIT FrameReady();
}

int Movie::OnSample(GstAppSink* sink, void* data)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        static_cast<Movie*>(data)->TakeFrame(sample);
    return GST_FLOW_OK;
}

int Movie::OnPreroll(GstAppSink* sink, void* data)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        static_cast<Movie*>(data)->TakeFrame(sample);
    return GST_FLOW_OK;
}
