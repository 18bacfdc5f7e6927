#pragma once
// Owning handles for GStreamer references, so every element, bus, message,
// sample, caps and pad taken is given back on every path out of a function.
#include <gst/gst.h>
#include <memory>

namespace GstRef {

struct ObjectUnref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
struct MessageUnref {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
struct SampleUnref {
    void operator()(GstSample* s) const { gst_sample_unref(s); }
};
struct CapsUnref {
    void operator()(GstCaps* c) const { gst_caps_unref(c); }
};

using Element = std::unique_ptr<GstElement, ObjectUnref>;
using Bus = std::unique_ptr<GstBus, ObjectUnref>;
using Pad = std::unique_ptr<GstPad, ObjectUnref>;
using Message = std::unique_ptr<GstMessage, MessageUnref>;
using Sample = std::unique_ptr<GstSample, SampleUnref>;
using Caps = std::unique_ptr<GstCaps, CapsUnref>;

// A new element, its floating reference taken, so the handle owns it even
// before it joins a bin; null when the factory is missing.
inline Element Make(const char* factory, const char* name = nullptr)
{
    GstElement* e = gst_element_factory_make(factory, name);
    return Element(e ? GST_ELEMENT(gst_object_ref_sink(e)) : nullptr);
}

// GStreamer set up, waited for on the calling thread (never the window's);
// false when its set-up never finished, and at once once that was given up.
bool EnsureInit();

} // namespace GstRef
