// A GStreamer plug-in whose initialisation never returns: put on
// GST_PLUGIN_PATH, it keeps GStreamer's set-up (the registry's scan) from
// ever finishing.
// GST_PLUGIN_DEFINE names the source package after this.
#define PACKAGE "varolune-tests"
#include <gst/gst.h>

static gboolean HangForGood(GstPlugin*)
{
    for (;;)
        g_usleep(G_USEC_PER_SEC);
    return TRUE;
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, hanging, "Never finishes loading", HangForGood,
                  "1.0", "LGPL", "varolune-tests", "https://example.invalid/")
