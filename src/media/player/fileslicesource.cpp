/*
 * Defines a GstBaseSrc element that serves the bytes from start up to stop of one file as a whole
 * byte stream, with offsets counted from start. The location, start and stop properties live in a
 * heap Slice owned by each instance, made in init and deleted in Finalize. Start opens the file
 * and fixes the stretch's size, clamped to the file's length. GetSize and Fill then answer from
 * that size with positioned reads, and Stop closes the file. Register makes the type known under
 * kFactory once per process.
 */
#include "media/player/fileslicesource.h"

#include "platform/userfile.h"

#include <QFile>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

enum Property { kLocation = 1, kStart, kStop };

// What an element holds besides its GObject parts (those are not C++ objects).
struct Slice {
    QByteArray location;
    guint64 start = 0;
    guint64 stop = G_MAXUINT64;  // past the end: to the end of the file
    std::unique_ptr<QFile> file;  // open between start and stop of the element
    guint64 size = 0;             // bytes of the stretch, fixed at opening
};

} // namespace

struct VaroSliceSrc {
    GstBaseSrc parent;
    // Every callback reaches it through Of, which casts the GObject instance to this struct.
    Slice* slice;
};

struct VaroSliceSrcClass {
    GstBaseSrcClass parent_class;
};

G_DEFINE_TYPE(VaroSliceSrc, varo_slice_src, GST_TYPE_BASE_SRC)

namespace {

Slice& Of(gpointer object) { return *reinterpret_cast<VaroSliceSrc*>(object)->slice; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    Slice& s = Of(object);
    switch (id) {
    case kLocation:
        s.location = g_value_get_string(value);
        break;
    // Size is worked out from start and stop only in Start, so these are meant to be set before
    // the element starts.
    case kStart:
        s.start = g_value_get_uint64(value);
        break;
    case kStop:
        s.stop = g_value_get_uint64(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    const Slice& s = Of(object);
    switch (id) {
    case kLocation:
        g_value_set_string(value, s.location.constData());
        break;
    case kStart:
        g_value_set_uint64(value, s.start);
        break;
    case kStop:
        g_value_set_uint64(value, s.stop);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void Finalize(GObject* object)
{
    // The Slice goes first, because the parent's finalize frees the instance that holds the
    // pointer.
    delete reinterpret_cast<VaroSliceSrc*>(object)->slice;
    G_OBJECT_CLASS(varo_slice_src_parent_class)->finalize(object);
}

gboolean Start(GstBaseSrc* src)
{
    Slice& s = Of(src);
    UserFile::Opened opened = UserFile::Open(QFile::decodeName(s.location));
    // When the file cannot be opened, an element error naming the location is posted and the
    // element refuses to start.
    if (!opened) {
        GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ, (nullptr), ("cannot open %s", s.location.constData()));
        return FALSE;
    }
    // For a 10000-byte file with start 4096 and stop left at its default, end is 10000 and size is
    // 5904. With start 12000, end is not past start, so size is 0 and every Fill gives EOS.
    const guint64 end = std::min<guint64>(guint64(opened.file->size()), s.stop);
    s.size = end > s.start ? end - s.start : 0;
    s.file = std::move(opened.file);
    return TRUE;
}

gboolean Stop(GstBaseSrc* src)
{
    // Once the file is closed, GetSize answers FALSE and Fill answers EOS until the next Start.
    Of(src).file.reset();
    return TRUE;
}

gboolean GetSize(GstBaseSrc* src, guint64* size)
{
    const Slice& s = Of(src);
    if (!s.file)
        return FALSE;
    *size = s.size;
    return TRUE;
}

gboolean IsSeekable(GstBaseSrc*) { return TRUE; }

// Positioned reads: the streaming thread and a pulling peer never share a
// file position.
GstFlowReturn Fill(GstBaseSrc* src, guint64 offset, guint length, GstBuffer* buffer)
{
    const Slice& s = Of(src);
    if (!s.file || offset >= s.size)
        return GST_FLOW_EOS;
    // With size 5904, offset 5000 and length 4096, wanted is 904, so no read goes past the
    // stretch's end.
    const guint64 wanted = std::min<guint64>(length, s.size - offset);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    guint64 got = 0;
    while (got < wanted) {
        // Each read is placed at start + offset + got without moving a shared position. It is
        // retried on EINTR, and the loop stops on end of file or on any other error.
        const ssize_t n = ::pread(s.file->handle(), map.data + got, wanted - got, off_t(s.start + offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += guint64(n);
    }
    gst_buffer_unmap(buffer, &map);
    // When nothing was read, the stream ends. A short read still gives a buffer, shrunk to the
    // bytes actually read.
    if (got == 0 && wanted > 0) {
        // The file was cut short under us: its end has come early.
        return GST_FLOW_EOS;
    }
    gst_buffer_resize(buffer, 0, gssize(got));
    // Buffer offsets are in the stretch's coordinates, not the file's.
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + got;
    return GST_FLOW_OK;
}

} // namespace

static void varo_slice_src_init(VaroSliceSrc* self)
{
    self->slice = new Slice;
    // Byte format lets basesrc count offsets, size and seeks in bytes, which is what Fill expects.
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

static void varo_slice_src_class_init(VaroSliceSrcClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = &SetProperty;
    object->get_property = &GetProperty;
    object->finalize = &Finalize;
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, kLocation, g_param_spec_string("location", "Location", "The file to read", nullptr, flags));
    g_object_class_install_property(object, kStart,
                                    g_param_spec_uint64("start", "Start", "First byte of the stretch", 0,
                                                        G_MAXUINT64, 0, flags));
    g_object_class_install_property(object, kStop,
                                    g_param_spec_uint64("stop", "Stop", "Byte after the stretch", 0,
                                                        G_MAXUINT64, G_MAXUINT64, flags));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    // One always-present source pad with any caps; the elements downstream decide what the bytes
    // are.
    static GstStaticPadTemplate source = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element, &source);
    gst_element_class_set_static_metadata(element, "File stretch source", "Source/File",
                                          "Reads one stretch of a file as a whole stream", "Varolune");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    // The GstBaseSrc hooks: seekable, with a known size, so basesrc can request reads at any
    // offset through Fill.
    base->start = &Start;
    base->stop = &Stop;
    base->get_size = &GetSize;
    base->is_seekable = &IsSeekable;
    base->fill = &Fill;
}

namespace FileSliceSource {

bool Register()
{
    // call_once makes concurrent first calls register only once; every later call returns that
    // first result, so a failed registration stays false.
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        registered = gst_element_register(nullptr, kFactory, GST_RANK_NONE, varo_slice_src_get_type());
    });
    return registered;
}

} // namespace FileSliceSource
