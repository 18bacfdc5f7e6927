/*
 * Keeps a movie's latest video frame and its orientation, both guarded by m_lock. The appsink
 * callbacks OnSample and OnPreroll pull each sample on the streaming thread and pass it to
 * TakeFrame. TakeFrame wraps the mapped buffer in a QImage without copying the pixels, then stores
 * it. A pad probe set up by WatchTurn updates the turn from stream events. The readers take their
 * copies under the same lock, and FrameAt decodes on its own through VideoFrame.
 */
#include "media/player/movie.h"

#include "media/player/gstref.h"
#include "media/player/videoframe.h"

#include <QMutexLocker>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace {

// Holds the sample and its read mapping for as long as any QImage points into the buffer.
struct MappedFrame {
    GstSample* sample;
    GstBuffer* buffer;
    GstMapInfo map;
};

// Qt calls this once the last image sharing the pixels is gone; it unmaps first, because the
// buffer is only borrowed from the sample.
void ReleaseFrame(void* data)
{
    auto* f = static_cast<MappedFrame*>(data);
    gst_buffer_unmap(f->buffer, &f->map);
    gst_sample_unref(f->sample);
    delete f;
}

} // namespace

QSize Movie::NaturalSize() const
{
    QMutexLocker lock(&m_lock);
    // Reads the decoded size and the turn under one lock, so both come from the same frame.
    return m_turn.Size(m_size);
}

QImage Movie::Frame() const
{
    VideoTurn turn;
    // The turn is read together with the frame, so a later orientation event cannot pair with an
    // older picture.
    const QImage frame = DecodedFrame(&turn);
    return turn.Apply(frame);
}

QImage Movie::DecodedFrame(VideoTurn* turn) const
{
    QMutexLocker lock(&m_lock);
    *turn = m_turn;
    return m_frame;
}

VideoTurn Movie::Turn() const
{
    QMutexLocker lock(&m_lock);
    return m_turn;
}

// The orientation arrives as a tag of the stream, ahead of its first frame
// (and again when a stream of another orientation follows).
void Movie::WatchTurn()
{
    GstRef::Pad pad(gst_element_get_static_pad(m_videoSink, "sink"));
    if (!pad)
        return;
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                      +[](GstPad*, GstPadProbeInfo* info, gpointer data) {
                          bool found = false;
                          // Runs on the streaming thread; an event without an orientation leaves
                          // m_turn as it was.
                          const VideoTurn turn = VideoTurn::FromEvent(GST_PAD_PROBE_INFO_EVENT(info), &found);
                          if (found) {
                              auto* self = static_cast<Movie*>(data);
                              QMutexLocker lock(&self->m_lock);
                              self->m_turn = turn;
                          }
                          return GST_PAD_PROBE_OK;
                      },
                      this, nullptr);
}

QImage Movie::FrameAt(double seconds) const
{
    // Uses none of this movie's pipeline, so the playback position stays where it is.
    return VideoFrame::Take(m_path, seconds).frame;
}

void Movie::TakeFrame(GstSample* sample)
{
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* mapped = new MappedFrame{sample, buffer, {}};
    // TakeFrame owns the pulled sample, so each early return must unref it here.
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
    QSize shown;
    {
        QMutexLocker lock(&m_lock);
        m_frame = frame;
        // Only the first frame sets m_size, so PictureFound is emitted once, and outside the lock.
        found = m_size.isEmpty();
        if (found)
            m_size = frame.size();
        shown = m_turn.Size(frame.size());
    }
    if (found)
        Q_EMIT PictureFound(shown);
    Q_EMIT FrameReady();
}

int Movie::OnSample(GstAppSink* sink, void* data)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        static_cast<Movie*>(data)->TakeFrame(sample);
    // Returns GST_FLOW_OK even when nothing was pulled, so streaming goes on.
    return GST_FLOW_OK;
}

int Movie::OnPreroll(GstAppSink* sink, void* data)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        static_cast<Movie*>(data)->TakeFrame(sample);
    return GST_FLOW_OK;
}
