#include "media/player/movie.h"

#include "media/player/gstref.h"
#include "media/player/videoframe.h"

#include <QMutexLocker>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace {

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

QSize Movie::NaturalSize() const
{
    QMutexLocker lock(&m_lock);
    return m_size;
}

QImage Movie::Frame() const
{
    QMutexLocker lock(&m_lock);
    return m_frame;
}

QImage Movie::FrameAt(double seconds) const
{
    return VideoFrame::Take(m_path, seconds).frame;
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
