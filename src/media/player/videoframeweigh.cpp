// Weighing a movie's frames before the decoder makes any: what it is given
// (the caps its parser or container fills in, and a JPEG frame's own
// header), and what it puts out (its output caps, the size it actually
// decodes at), each against the memory rule.
#include "media/player/videoframe.h"

#include "media/decode/jpegheader.h"
#include "media/decode/picturedecoder.h"
#include "media/player/gstref.h"

#include <QBuffer>
#include <cstring>
#include <gst/gst.h>

namespace VideoFrame {
namespace {

// Copies of a frame held at once while it is grabbed, at 32 bits a pixel:
// the decoder's pictures (reference and output, at 12 to 16 bits each),
// the converted frame, and the copy handed out.
constexpr qint64 kFrameCopies = 4;
// What a grab's pipeline holds besides its frames: demuxer, parser, queues.
constexpr qint64 kPipelineBytes = qint64(16) << 20;

std::atomic<qint64> g_mostPixels{0};  // 0: the memory rule's own

// One decoder's weighing, on its streaming thread.
struct Scale {
    std::atomic<bool>* tooLarge = nullptr;
    bool jpeg = false;  // its input is JPEG frames, each with its own header
};


// The size a JPEG frame's own header declares; 0 when it tells none.
qint64 JpegPixels(GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return 0;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const PictureDecoder::Jpeg::Header header = PictureDecoder::Jpeg::ReadHeader(in);
    gst_buffer_unmap(buffer, &map);
    return header.frame ? qint64(header.frame->width) * header.frame->height : 0;
}

// Past the rule: nothing more reaches the decoder or leaves it, and whoever
// runs the pipeline hears of it as an error of the stream.
void Refuse(GstPad* pad, Scale* scale)
{
    if (scale->tooLarge->exchange(true))
        return;
    GstElement* decoder = gst_pad_get_parent_element(pad);
    if (!decoder)
        return;
    GST_ELEMENT_ERROR(decoder, STREAM, DECODE, ("The movie's frames are past the memory rule."), (nullptr));
    gst_object_unref(decoder);
}

// The caps a downstream event brings; nothing for any other event.
GstCaps* CapsOf(GstPadProbeInfo* info)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return nullptr;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    return caps;
}

GstPadProbeReturn WeighInput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* scale = static_cast<Scale*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstCaps* caps = CapsOf(info);
        if (!caps)
            return GST_PAD_PROBE_OK;
        scale->jpeg = caps && gst_caps_get_size(caps) > 0
            && gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
        if (!Fits(CapsPixels(caps)))
            Refuse(pad, scale);
        return scale->tooLarge->load() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    if (!scale->tooLarge->load() && scale->jpeg && (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)) {
        // The container's word for the size is not the frame's: each JPEG
        // frame says its own, and the decoder believes that one.
        if (!Fits(JpegPixels(GST_PAD_PROBE_INFO_BUFFER(info))))
            Refuse(pad, scale);
    }
    return scale->tooLarge->load() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

GstPadProbeReturn WeighOutput(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* scale = static_cast<Scale*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstCaps* caps = CapsOf(info);
        if (!caps)
            return GST_PAD_PROBE_OK;
        if (!Fits(CapsPixels(caps)))
            Refuse(pad, scale);
    }
    return scale->tooLarge->load() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void Probe(GstElement* decoder, const char* padName, GstPadProbeCallback weigh, std::atomic<bool>* tooLarge)
{
    GstRef::Pad pad(gst_element_get_static_pad(decoder, padName));
    if (!pad)
        return;
    auto* scale = new Scale{tooLarge};
    gst_pad_add_probe(pad.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST
                                      | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      weigh, scale, [](gpointer s) { delete static_cast<Scale*>(s); });
}

} // namespace

qint64 CapsPixels(GstCaps* caps)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return 0;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    gint w = 0;
    gint h = 0;
    if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h) || w <= 0 || h <= 0)
        return 0;
    return qint64(w) * h;
}

bool IsDecoder(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    return klass && std::strstr(klass, "Decoder");
}

bool Fits(qint64 pixels)
{
    const qint64 most = g_mostPixels.load();
    return pixels <= (most > 0 ? most : PictureDecoder::kMaxBytes / 4 / kFrameCopies);
}

qint64 GrabBytes(qint64 pixels)
{
    return pixels * 4 * kFrameCopies + kPipelineBytes;
}

qint64 ThumbnailGrabBytes(qint64 pixels)
{
    // The decoder's reference and output pictures, at 12 to 16 bits a pixel.
    return pixels * 4 * 2 + kPipelineBytes;
}

void WeighBeforeDecoding(GstElement* decoder, std::atomic<bool>* tooLarge)
{
    Probe(decoder, "sink", &WeighInput, tooLarge);
    Probe(decoder, "src", &WeighOutput, tooLarge);
}

void SetMostPixelsForTest(qint64 pixels)
{
    g_mostPixels.store(qMax<qint64>(0, pixels));
}

} // namespace VideoFrame
