#include "media/player/movie.h"

#include "media/player/gstref.h"
#include "platform/largeblocks.h"

#include <QMutexLocker>
#include <mutex>
#include <thread>

namespace {

// How long a teardown waits for a preroll under way to finish.
std::atomic<int> g_settleMs{3000};
std::atomic<int> g_lettingGo{0};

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

} // namespace

void Movie::SetSettleMs(int ms) { g_settleMs.store(ms); }

void Movie::LetGo(std::unique_ptr<Movie> movie)
{
    if (!movie)
        return;
    movie->SetVolume(0);
    movie->disconnect();
    // A thread of its own for each: one teardown stuck in a read holds
    // nobody else's. Without a thread the object takes no more queued
    // calls, so it can go on any thread.
    movie->moveToThread(nullptr);
    ++g_lettingGo;
    std::thread([m = movie.release()] {
        delete m;
        --g_lettingGo;
    }).detach();
}

int Movie::BeingLetGo() { return g_lettingGo.load(); }

std::atomic<int> Movie::s_pipelinesUp{0};

int Movie::PipelinesUp() { return s_pipelinesUp.load(); }

Movie::~Movie()
{
    Teardown();
    // The decoders' frames were freed into the heaps of their threads.
    Platform::ReturnFreeMemorySoon();
}

void Movie::Teardown()
{
    StopCount();
    StopLengthAsks();
    StopCommands();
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
    --s_pipelinesUp;
    m_volume = m_equalizer = m_videoSink = nullptr;
    QMutexLocker lock(&m_lock);
    m_frame = QImage();
}
