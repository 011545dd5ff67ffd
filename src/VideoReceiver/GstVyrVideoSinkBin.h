#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_VYR_VIDEO_SINK_BIN (gst_vyr_video_sink_bin_get_type())
#define GST_VYR_VIDEO_SINK_BIN(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_VYR_VIDEO_SINK_BIN, GstVyrVideoSinkBin))

/// "vyrvideosinkbin": glupload, glcolorconvert and qmlglsink behind one "sink" pad, so that a
/// receiver links any decoder output to a QML video item.
struct GstVyrVideoSinkBin {
    GstBin      bin;
    GstElement* glupload;   ///< one reference of its own besides the bin's
    GstElement* qmlglsink;  ///< one reference of its own besides the bin's
};

struct GstVyrVideoSinkBinClass {
    GstBinClass parent_class;
};

GType gst_vyr_video_sink_bin_get_type(void);

G_END_DECLS

/// The plugin-init function of the static plugin "vyr": registers the element
/// "vyrvideosinkbin" with rank none.
gboolean gstVyrPluginInit(GstPlugin* plugin);
