#include "media/player/videoframe.h"

#include "media/player/gstref.h"

#include <QUrl>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <memory>

namespace VideoFrame {
namespace {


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

// Waits for the pipeline to settle in PAUSED (preroll done) or fail.
bool Settle(GstElement* pipeline, int timeoutMs)
{
    GstState state;
    const GstStateChangeReturn r =
        gst_element_get_state(pipeline, &state, nullptr, GstClockTime(timeoutMs) * GST_MSECOND);
    return r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL;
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

} // namespace

QImage Grab(const QString& path, double seconds, int timeoutMs)
{
    if (!GstRef::EnsureInit())
        return QImage();

    GstRef::Element pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!decoder || !convert || !sink)
        return QImage();
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(decoder, "uri", uri.constData(), nullptr);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline.get()), decoder, convert, sink, nullptr);
    if (!gst_element_link(convert, sink))
        return QImage();
    g_signal_connect(decoder, "pad-added", G_CALLBACK(OnPadAdded), convert);

    QImage frame;
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    if (Settle(pipeline.get(), timeoutMs)) {
        gint64 duration = -1;
        gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration);
        const gint64 at = gint64(seconds * GST_SECOND);
        if (duration > at
            && gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at))
            Settle(pipeline.get(), timeoutMs);
        GstRef::Sample sample(
            gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), GstClockTime(timeoutMs) * GST_MSECOND));
        if (sample)
            frame = ToImage(sample.get());
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return frame;
}

} // namespace VideoFrame
