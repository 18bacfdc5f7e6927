#include "media/player/videoframe.h"

#include "media/player/gstref.h"
#include "media/player/videoturn.h"
#include "platform/mediumqueue.h"
#include "platform/userfile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QUrl>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace VideoFrame {
namespace {

// As long as an opening waits for a file's first buffer: a disk asleep
// takes seconds to spin up, and a grab of one of its files waits for it.
constexpr int kPatienceMs = 20000;
// A 4K picture, seeked to far from its key frame, decodes a few frames a
// second on a busy machine: each one counts as progress, and the picture's
// size lengthens the wait for the next.
constexpr int kPatiencePerMegapixelMs = 1000;
// However it moves, a grab ends within this: one that reads a whole large
// file without finding the frame has long given up before.
constexpr qint64 kMostMs = 180000;
constexpr GstClockTime kPollStep = 50 * GST_MSECOND;
// A thumbnail's frame at most this wide and high: many times the thumbnail.
constexpr int kThumbnailSide = 480;

std::atomic<int> g_patienceMs{kPatienceMs};
std::atomic<int> g_abandoned{0};
// Grabs abandoned and still held by their reads, by medium: past
// MostAbandonedPerMedium on one, its files evidently stop answering, and a
// new grab of one fails at once rather than add another held thread. Files
// elsewhere are grabbed as ever.
std::mutex g_mediaLock;
QHash<QString, int> g_abandonedOn;  // guarded by g_mediaLock
std::mutex g_hookLock;
std::function<void(const QString&)> g_hook;  // guarded by g_hookLock
FrameMemory g_memory;                        // guarded by g_hookLock

// Shared by a grab's thread and the thread waiting for it.
struct Job {
    std::atomic<quint64> steps{0};   // buffers read, decoded and converted
    std::atomic<qint64> pixels{0};   // of the picture, once known
    std::atomic<bool> noVideo{false};
    std::atomic<bool> tooLarge{false};
    std::atomic<bool> abandoned{false};
    std::atomic<bool> waitingForMemory{false};
    std::atomic<qint64> held{0};     // charged to the frame memory
    std::atomic<int> turn{0};        // how the picture is shown: VideoTurn, packed
    bool countedOnMedium = false;    // guarded by g_mediaLock
    bool thumbnail = false;          // scaled down as decoded
    QString medium;
    FrameMemory memory;              // empty: frames not charged
    GstElement* convert = nullptr;  // borrowed from the grab's pipeline
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;  // guarded by lock
    QImage frame;       // guarded by lock

    // Whoever comes first gives the charge back: the grab when it ends, or
    // its waiter when it abandons it (a pipeline held by a read that does
    // not return keeps no other thumbnail from its memory).
    void GiveBack()
    {
        if (const qint64 bytes = held.exchange(0); bytes > 0 && memory.give)
            memory.give(bytes);
    }
};

GstPadProbeReturn CountStep(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* job = static_cast<Job*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        GstCaps* caps = nullptr;
        GstVideoInfo video;
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && (gst_event_parse_caps(event, &caps), caps)
            && gst_video_info_from_caps(&video, caps))
            job->pixels.store(qint64(GST_VIDEO_INFO_WIDTH(&video)) * GST_VIDEO_INFO_HEIGHT(&video));
        bool found = false;
        if (const VideoTurn turn = VideoTurn::FromEvent(event, &found); found)
            job->turn.store(turn.degrees | (turn.flip ? 1 : 0));
        return GST_PAD_PROBE_OK;
    }
    job->steps.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

void Watch(GstElement* element, const char* padName, Job* job)
{
    GstRef::Pad pad(gst_element_get_static_pad(element, padName));
    if (pad)
        gst_pad_add_probe(pad.get(),
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST
                                          | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          &CountStep, job, nullptr);
}

// The bytes the source hands on are the progress of opening and finding the
// streams.
void OnSourceSetup(GstElement*, GstElement* source, gpointer job)
{
    Watch(source, "src", static_cast<Job*>(job));
}

// A thumbnail's frames are charged once their size is known (after they
// were weighed), before the decoder makes any: from what its input declares
// (so a grab that waits for memory has not set up its decoder for that size
// yet), and again when its output is larger. The wait for that memory is no
// lack of progress of the grab.
GstPadProbeReturn Charge(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* job = static_cast<Job*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    GstCaps* caps = nullptr;
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS || (gst_event_parse_caps(event, &caps), !caps)
        || job->tooLarge.load())
        return GST_PAD_PROBE_OK;
    const qint64 pixels = CapsPixels(caps);
    // The pipeline itself was charged before the grab began.
    const qint64 want = pixels > 0 ? ThumbnailGrabBytes(pixels) - GrabBytes(0) : 0;
    if (want <= job->held.load())
        return GST_PAD_PROBE_OK;
    // Larger frames than before: charged anew, one charge at a time.
    job->GiveBack();
    job->waitingForMemory.store(true);
    const bool taken = job->memory.take(want, job->abandoned);
    job->waitingForMemory.store(false);
    if (!taken)
        return GST_PAD_PROBE_DROP;  // abandoned meanwhile: nothing more is made
    job->held.store(want);
    if (job->abandoned.load())
        job->GiveBack();
    return GST_PAD_PROBE_OK;
}

// What goes into a decoder is the progress of a seek, whose frames before
// the one wanted never come out of it.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* job = static_cast<Job*>(data);
    if (!IsDecoder(element))
        return;
    // One frame is wanted: a decoder that works on several frames at once
    // holds a picture for each of its threads, gigabytes for an 8K movie on
    // a machine of many cores. Threads within a frame hold nothing more.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "thread-type"))
        gst_util_set_object_arg(G_OBJECT(element), "thread-type", "slice");
    Watch(element, "sink", job);
    WeighBeforeDecoding(element, &job->tooLarge);
    if (job->memory.take) {
        for (const char* name : {"sink", "src"}) {
            GstRef::Pad pad(gst_element_get_static_pad(element, name));
            if (pad)
                gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Charge, job, nullptr);
        }
    }
}

// Every stream found and none of them a picture: nothing will come.
void OnNoMorePads(GstElement*, gpointer data)
{
    auto* job = static_cast<Job*>(data);
    GstRef::Pad pad(gst_element_get_static_pad(job->convert, "sink"));
    if (pad && !gst_pad_is_linked(pad.get()))
        job->noVideo.store(true);
}


// Video goes to the converter; anything else (sound, subtitles) into a fake
// sink, so an unlinked stream cannot stall or fail the pipeline.
void OnPadAdded(GstElement* decoder, GstPad* pad, gpointer data)
{
    auto* convert = static_cast<GstElement*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const char* name = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    const bool video = g_str_has_prefix(name, "video/");
    if (caps)
        gst_caps_unref(caps);
    GstPad* sinkpad = nullptr;
    if (video) {
        sinkpad = gst_element_get_static_pad(convert, "sink");
        if (gst_pad_is_linked(sinkpad)) {
            gst_object_unref(sinkpad);
            sinkpad = nullptr;
        }
    }
    if (!sinkpad) {
        GstElement* bin = GST_ELEMENT(gst_element_get_parent(decoder));
        GstElement* fake = gst_element_factory_make("fakesink", nullptr);
        g_object_set(fake, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(bin), fake);
        gst_element_sync_state_with_parent(fake);
        sinkpad = gst_element_get_static_pad(fake, "sink");
        gst_object_unref(bin);
    }
    gst_pad_link(pad, sinkpad);
    gst_object_unref(sinkpad);
}

QImage ToImage(GstSample* sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return QImage();
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return QImage();
    const QImage view(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                      GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
    const QImage copy = view.copy();
    gst_buffer_unmap(buffer, &map);
    return copy;
}

// Waits for the pipeline to settle in PAUSED (preroll done) or fail, for
// as long as the grab is wanted.
bool Settle(GstElement* pipeline, const Job& job)
{
    GstRef::Bus bus(gst_element_get_bus(pipeline));
    for (;;) {
        if (job.abandoned.load() || job.noVideo.load() || job.tooLarge.load())
            return false;
        if (GstRef::Message error{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)})
            return false;
        const GstStateChangeReturn r = gst_element_get_state(pipeline, nullptr, nullptr, kPollStep);
        if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL)
            return true;
        if (r == GST_STATE_CHANGE_FAILURE)
            return false;
    }
}

// The grab itself, on its own thread.
QImage Run(const QString& path, double seconds, Job& job)
{
    {
        std::function<void(const QString&)> hook;
        {
            std::lock_guard<std::mutex> hold(g_hookLock);
            hook = g_hook;
        }
        if (hook)
            hook(path);
    }
    // A FIFO or device is refused here, before any element waits on it.
    if (!UserFile::Open(path))
        return QImage();
    GstRef::Element pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // A thumbnail's frame is scaled down as decoded, before it is converted:
    // only the decoder's own pictures are ever held at the full size.
    GstElement* scale = job.thumbnail ? gst_element_factory_make("videoscale", nullptr) : nullptr;
    if (!decoder || !convert || !sink || (job.thumbnail && !scale)) {
        for (GstElement* e : {decoder, convert, sink, scale})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return QImage();
    }
    GstElement* head = scale ? scale : convert;
    job.convert = head;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(decoder, "uri", uri.constData(), nullptr);
    GstRef::Caps caps(job.thumbnail ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                                          GST_TYPE_INT_RANGE, 1, kThumbnailSide, "height",
                                                          GST_TYPE_INT_RANGE, 1, kThumbnailSide,
                                                          "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr)
                                    : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    g_object_set(sink, "caps", caps.get(), "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), decoder, convert, sink, nullptr);
    if (scale) {
        gst_bin_add(GST_BIN(pipeline.get()), scale);
        if (!gst_element_link(scale, convert))
            return QImage();
    }
    if (!gst_element_link(convert, sink))
        return QImage();
    g_signal_connect(decoder, "pad-added", G_CALLBACK(OnPadAdded), head);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(OnNoMorePads), &job);
    g_signal_connect(decoder, "source-setup", G_CALLBACK(OnSourceSetup), &job);
    g_signal_connect(pipeline.get(), "deep-element-added", G_CALLBACK(OnElementAdded), &job);
    Watch(head, "sink", &job);

    QImage frame;
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (Settle(pipeline.get(), job)) {
        gint64 duration = -1;
        gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration);
        // A movie played to its end stands at its end.
        const gint64 at = duration > 0 ? qMin(gint64(seconds * GST_SECOND), duration) : 0;
        bool settled = true;
        if (at > 0
            && gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at))
            settled = Settle(pipeline.get(), job);
        GstRef::Sample sample(settled ? gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kPollStep) : nullptr);
        // Past the last picture (its sound goes on longer, or it has played
        // to its end) the player still shows that picture: played backwards
        // from there, it is the first to come.
        if (!sample && settled && at > 0
            && gst_element_seek(pipeline.get(), -1.0, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET, 0,
                                GST_SEEK_TYPE_SET, at)
            && Settle(pipeline.get(), job))
            sample.reset(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kPollStep));
        // Shown as recorded: turned as the movie says.
        if (sample) {
            const int turn = job.turn.load();
            frame = VideoTurn{turn & ~1, (turn & 1) != 0}.Apply(ToImage(sample.get()));
        }
    }
    // Joins the streaming threads: on a file that stopped answering this
    // waits with the read it is in, on this thread only.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return frame;
}

} // namespace

int PatienceMs(qint64 pixels)
{
    return g_patienceMs.load() + int(pixels * kPatiencePerMegapixelMs / 1000000);
}

namespace {

// Counts a grab given up on; on its medium too when its file did not answer.
void Abandon(Job& job, bool onMedium)
{
    job.abandoned.store(true);
    ++g_abandoned;
    if (onMedium) {
        std::lock_guard<std::mutex> media(g_mediaLock);
        ++g_abandonedOn[job.medium];
        job.countedOnMedium = true;
    }
    job.GiveBack();
}

Result TakeCharged(const QString& path, double seconds, const std::atomic<bool>* cancel, bool charged)
{
    Result out;
    if (!GstRef::EnsureInit())
        return out;
    // The medium is told by the path's text alone: this thread asks nothing
    // of a file system that may not answer.
    const QString medium = Platform::MediumOf(path);
    {
        std::lock_guard<std::mutex> hold(g_mediaLock);
        if (g_abandonedOn.value(medium) >= MostAbandonedPerMedium) {
            out.outcome = Outcome::NotAnswering;
            return out;
        }
    }
    auto job = std::make_shared<Job>();
    job->medium = medium;
    job->thumbnail = charged;
    if (charged) {
        std::lock_guard<std::mutex> hold(g_hookLock);
        job->memory = g_memory;
    }
    std::thread([job, path, seconds] {
        QImage frame = Run(path, seconds, *job);
        job->GiveBack();
        std::lock_guard<std::mutex> hold(job->lock);
        job->frame = std::move(frame);
        job->done = true;
        job->finished.notify_all();
        if (job->abandoned.load()) {
            --g_abandoned;
            std::lock_guard<std::mutex> media(g_mediaLock);
            if (job->countedOnMedium && --g_abandonedOn[job->medium] <= 0)
                g_abandonedOn.remove(job->medium);
        }
    }).detach();
    std::unique_lock<std::mutex> hold(job->lock);
    QElapsedTimer total;
    QElapsedTimer still;
    total.start();
    still.start();
    quint64 seen = job->steps.load();
    while (!job->done) {
        job->finished.wait_for(hold, std::chrono::milliseconds(50));
        const quint64 now = job->steps.load();
        // Waiting for memory beside other thumbnails is no lack of progress.
        if (now != seen || job->waitingForMemory.load()) {
            seen = now;
            still.restart();
        }
        if (job->done)
            break;
        // Under the lock: the grab's thread counts itself back in under it
        // when it ends.
        if (cancel && cancel->load()) {
            Abandon(*job, false);
            out.outcome = Outcome::Cancelled;
            return out;
        }
        if (still.elapsed() > PatienceMs(job->pixels.load()) || total.elapsed() > kMostMs) {
            Abandon(*job, true);
            out.outcome = Outcome::NotAnswering;
            return out;
        }
    }
    out.frame = std::move(job->frame);
    out.outcome = !out.frame.isNull() ? Outcome::Taken
        : job->tooLarge.load()        ? Outcome::TooLarge
                                      : Outcome::Failed;
    return out;
}

} // namespace

Result Take(const QString& path, double seconds, const std::atomic<bool>* cancel)
{
    return TakeCharged(path, seconds, cancel, false);
}

Result Grab(const QString& path, double seconds)
{
    return TakeCharged(path, seconds, nullptr, true);
}

void SetFrameMemory(FrameMemory memory)
{
    std::lock_guard<std::mutex> hold(g_hookLock);
    g_memory = std::move(memory);
}

void SetPatienceForTest(int ms)
{
    g_patienceMs.store(ms > 0 ? ms : kPatienceMs);
}

void SetGrabHookForTest(std::function<void(const QString& path)> hook)
{
    std::lock_guard<std::mutex> hold(g_hookLock);
    g_hook = std::move(hook);
}

int AbandonedGrabs()
{
    return g_abandoned.load();
}

} // namespace VideoFrame
