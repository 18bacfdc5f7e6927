#include "media/player/movie.h"

#include "media/player/fileslicesource.h"
#include "media/player/gstref.h"
#include "media/player/mpegaudio.h"
#include "media/player/videoframe.h"
#include "platform/largeblocks.h"
#include "platform/mediacomponents.h"
#include "platform/mediumqueue.h"
#include "platform/userfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

// Opening a movie: the pipeline built and prerolled. Teardown, length,
// frames and playback are in movieteardown.cpp, movielength.cpp,
// movieframes.cpp and movieplayback.cpp.

namespace {

std::atomic<bool> g_fakeSinks{false};
std::atomic<int> g_prerollMs{Movie::PrerollMs};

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

// The first looks at files, queued by medium: a disk or share that does not
// answer holds these few threads of its own, whatever is clicked on it.
Platform::MediumQueue& LookQueue()
{
    static auto* queue = new Platform::MediumQueue(2);
    return *queue;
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
        Give();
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
    ~OpeningSlot() { Give(); }
    void Give()
    {
        if (!std::exchange(m_taken, false))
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

} // namespace

bool GstRef::EnsureInit()
{
    // One rule with the picture decoders for blocks of megabytes.
    static std::once_flag once;
    std::call_once(once, [] { Platform::KeepLargeBlocksApart(); });
    return Platform::MediaSystemReady();
}

namespace {

// The warm-up's thread, as the program's end sees it. A library being mapped
// while the process ends meets libraries whose finalisers have already run
// (libgomp, under libav, then sets itself up a second time and aborts): the
// end stops the warm-up between two plug-ins and waits for the one loading.
struct Warming {
    std::mutex lock;
    std::condition_variable changed;
    bool ending = false;
    bool loading = false;
};

Warming& TheWarming()
{
    static auto* warming = new Warming;  // outlives the statics the end takes down
    return *warming;
}

std::atomic<void (*)(const char*)> g_prewarmHook{nullptr};

void EndWarmUp()
{
    Warming& w = TheWarming();
    std::unique_lock<std::mutex> hold(w.lock);
    w.ending = true;
    w.changed.wait(hold, [&w] { return !w.loading; });
}

// False once the program's end has begun; otherwise the caller loads.
bool StartLoading()
{
    Warming& w = TheWarming();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.ending)
        return false;
    w.loading = true;
    return true;
}

void LoadingDone()
{
    Warming& w = TheWarming();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.loading = false;
    }
    w.changed.notify_all();
}

} // namespace

void Movie::Prewarm()
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(&EndWarmUp); });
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
                                    "vorbisdec", "qtdemux", "avdec_h264"}) {
            if (!StartLoading())
                return;
            if (auto hook = g_prewarmHook.load())
                hook(factory);
            GstRef::Make(factory);
            LoadingDone();
        }
    }).detach();
}

void Movie::SetPrewarmHookForTest(void (*hook)(const char* factory)) { g_prewarmHook.store(hook); }

void Movie::SetFakeSinks(bool fake) { g_fakeSinks.store(fake); }
void Movie::SetPrerollMsForTest(int ms) { g_prerollMs.store(ms > 0 ? ms : PrerollMs); }
bool Movie::FakeSinks() { return g_fakeSinks.load(); }

int Movie::PeakPipelineOpenings()
{
    std::lock_guard<std::mutex> hold(g_openingsLock);
    return std::exchange(g_openingsPeak, g_openings);
}

Movie::Movie(const QString& path)
    : m_path(path)
{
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
    // One wait for the whole opening: from here, it is renewed by every
    // answer of the file (its first looks, then each buffer it hands on).
    QElapsedTimer quiet;
    quiet.start();
    // The first looks at the file (what kind of sound it holds, where its
    // tags end) are read on a thread of its medium, so a file whose first
    // read never returns is given up within the wait, holding only that
    // medium's thread.
    struct Look {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;    // guarded by lock
        bool opened = false;  // a regular file
        bool wave = false;
        Frames frames = Frames::None;
        MpegAudio::Stretch sound;
        std::atomic<bool> stop{false};
    };
    auto look = std::make_shared<Look>();
    LookQueue().Run(request.path, [look, path = request.path, playbinOnly = request.playbinOnly] {
        if (!look->stop.load()) {
            // A FIFO, device or socket is no movie, and is not waited on.
            if (UserFile::Opened file = UserFile::Open(path)) {
                // Tags in front may run to gigabytes: each walk over them
                // hears the stop.
                const std::atomic<bool>* stop = &look->stop;
                look->opened = true;
                look->frames = MpegAudio::Sniff(*file.file, stop) ? Frames::MpegAudio
                    : MpegAudio::SniffAdts(*file.file, stop)       ? Frames::Adts
                                                                   : Frames::None;
                look->wave = !playbinOnly && IsWave(*file.file);
                if (!playbinOnly && !look->wave && look->frames == Frames::MpegAudio)
                    look->sound = MpegAudio::SoundStretch(*file.file, stop);
            }
        }
        std::lock_guard<std::mutex> hold(look->lock);
        look->done = true;
        look->answered.notify_all();
    });
    {
        std::unique_lock<std::mutex> hold(look->lock);
        while (!look->done) {
            look->answered.wait_for(hold, std::chrono::milliseconds(20));
            if (look->done)
                break;
            if (request.cancel && request.cancel->load()) {
                look->stop.store(true);
                out.failure = Failure::Cancelled;
                return out;
            }
            if (quiet.elapsed() > g_prerollMs.load()) {
                look->stop.store(true);
                out.failure = Failure::NotAnswering;
                return out;
            }
        }
    }
    if (!look->opened)
        return out;
    const Frames frames = look->frames;
    const Pipeline first = request.playbinOnly ? Pipeline::Playbin
        : look->wave                           ? Pipeline::Wave
        : frames == Frames::MpegAudio          ? Pipeline::MpegAudio
                                               : Pipeline::Playbin;
    const MpegAudio::Stretch sound = first == Pipeline::MpegAudio ? look->sound : MpegAudio::Stretch{};
    const std::atomic<bool>* cancel = request.cancel;
    if (cancel && cancel->load()) {
        out.failure = Failure::Cancelled;
        return out;
    }
    const QString path = QFileInfo(request.path).absoluteFilePath();
    OpeningSlot slot;
    if (!slot.Take(request.cancel)) {
        out.failure = Failure::Cancelled;
        return out;
    }
    for (Pipeline kind : {first, Pipeline::Playbin}) {
        if (kind != first && !slot.Take(request.cancel)) {
            out.failure = Failure::Cancelled;
            break;
        }
        // The wait for an opening slot is no silence of the file.
        quiet.restart();
        std::unique_ptr<Movie> movie(new Movie(path));
        Failure failure = Failure::NotAMovie;
        if (movie->Build(kind, request.tone, sound))
            failure = movie->Preroll(request.cancel, quiet);
        if (failure == Failure::None) {
            movie->StartCount(frames);
            movie->HandOverCommands();
            out.movie = std::move(movie);
            out.failure = Failure::None;
            return out;
        }
        out.failure = failure;
        if (failure == Failure::MissingDecoder) {
            QMutexLocker lock(&movie->m_messageLock);
            out.missing = movie->m_missing;
        }
        // Taking the pipeline down waits for its streaming threads, which
        // may be in a read that never returns (a share that stopped
        // answering): the slot goes back first, so that only this thread
        // waits.
        slot.Give();
        // One whose file stopped answering is not even waited for here:
        // whoever opened it hears at once.
        if (failure == Failure::NotAnswering)
            LetGo(std::move(movie));
        movie.reset();
        if (failure == Failure::Cancelled || failure == Failure::NotAnswering || failure == Failure::TooLarge
            || kind == Pipeline::Playbin)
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
        g_signal_connect(playbin.get(), "source-setup",
                         G_CALLBACK(+[](GstElement*, GstElement* source, gpointer self) {
                             static_cast<Movie*>(self)->CountDelivered(source);
                         }),
                         this);
        // Each video decoder's frames are weighed from their caps before
        // it makes any.
        g_signal_connect(playbin.get(), "element-setup",
                         G_CALLBACK(+[](GstElement*, GstElement* element, gpointer self) {
                             if (VideoFrame::IsDecoder(element))
                                 VideoFrame::WeighBeforeDecoding(element, &static_cast<Movie*>(self)->m_tooLarge);
                         }),
                         this);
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
        CountDelivered(source.get());
        for (GstElement* e : {filter.get(), convert.get(), resample.get(), audioSink.get()})
            gst_bin_add(GST_BIN(pipeline.get()), e);
        if (!gst_element_link_many(decode.get(), filter.get(), convert.get(), resample.get(),
                                   audioSink.get(), nullptr))
            return false;
        m_pipeline = pipeline.release();
    }
    ++s_pipelinesUp;
    GstRef::Bus bus(gst_element_get_bus(m_pipeline));
    gst_bus_set_sync_handler(bus.get(), reinterpret_cast<GstBusSyncHandler>(&Movie::BusSync), this,
                             nullptr);
    if (m_videoSink) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = reinterpret_cast<GstFlowReturn (*)(GstAppSink*, gpointer)>(&Movie::OnPreroll);
        callbacks.new_sample = reinterpret_cast<GstFlowReturn (*)(GstAppSink*, gpointer)>(&Movie::OnSample);
        gst_app_sink_set_callbacks(GST_APP_SINK(m_videoSink), &callbacks, this, nullptr);
        WatchTurn();
    }
    return true;
}

// What the file's source hands on is the progress of the opening.
void Movie::CountDelivered(GstElement* source)
{
    GstRef::Pad pad(gst_element_get_static_pad(source, "src"));
    if (pad)
        gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          +[](GstPad*, GstPadProbeInfo*, gpointer self) {
                              ++static_cast<Movie*>(self)->m_delivered;
                              return GST_PAD_PROBE_OK;
                          },
                          this, nullptr);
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

Movie::Failure Movie::Preroll(const std::atomic<bool>* cancel, QElapsedTimer& quiet)
{
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return m_tooLarge.load() ? Failure::TooLarge : PostedFailure(true);
    quint64 seen = m_delivered.load();
    for (;;) {
        if (cancel && cancel->load())
            return Failure::Cancelled;
        if (m_tooLarge.load())
            return Failure::TooLarge;
        const GstStateChangeReturn r = gst_element_get_state(m_pipeline, nullptr, nullptr, kPollStep);
        if (m_tooLarge.load())
            return Failure::TooLarge;
        const Failure posted = PostedFailure(r == GST_STATE_CHANGE_FAILURE);
        if (posted != Failure::None)
            return posted;
        if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL)
            break;
        // A file that delivers, however slowly, is waited for.
        if (const quint64 now = m_delivered.load(); now != seen) {
            seen = now;
            quiet.restart();
        }
        if (quiet.elapsed() > g_prerollMs.load())
            return Failure::NotAnswering;
    }
    ReadStreams();
    if (m_tooLarge.load())
        return Failure::TooLarge;
    return PostedFailure(!m_hasSound && !HasVideo());
}

void Movie::ReadStreams()
{
    ReadLength();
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
