/*
 * Chains glupload, glcolorconvert and qmlglsink inside one bin and shows them to the outside as a
 * single ghost pad. The instance init builds the chain and either finishes with the pad in place
 * or undoes its own references and leaves the two element pointers null. Those pointers are the
 * shared state: property reads and writes go through qmlglsink, pad queries go to one of the two
 * elements, and dispose gives both back. The plugin init makes the element available by name.
 */
#include "GstVyrVideoSinkBin.h"

GST_DEBUG_CATEGORY_STATIC(vyr_video_sink_bin_debug);
#define GST_CAT_DEFAULT vyr_video_sink_bin_debug

namespace {

enum {
    // GObject reserves property id 0, so the usable ids start at 1.
    PROP_0,
    PROP_ENABLE_LAST_SAMPLE,
    PROP_LAST_SAMPLE,
    PROP_WIDGET,
    PROP_FORCE_ASPECT_RATIO,
    PROP_PIXEL_ASPECT_RATIO,
    PROP_SYNC,
};

// Defaults declared in the property specs. Init does not push them to qmlglsink, so a working bin
// reports the inner sink's values and these appear only when the set-up failed.
constexpr gboolean kDefaultEnableLastSample = TRUE;
constexpr gboolean kDefaultForceAspectRatio = TRUE;
constexpr gint     kDefaultParN             = 1;
constexpr gint     kDefaultParD             = 1;
constexpr gboolean kDefaultSync             = TRUE;

// Replaces the ghost pad's own query handling. A caps query is answered by glupload, the first
// element of the chain, and a context query goes straight to qmlglsink at the far end, past the
// two elements between. Other queries take GStreamer's default route. FALSE tells the asker that
// the query was not answered.
gboolean vsbSinkPadQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    GstVyrVideoSinkBin* vsb = parent ? GST_VYR_VIDEO_SINK_BIN(parent) : nullptr;
    if (!vsb) {
        GST_ERROR("No element found");
        return FALSE;
    }
    GstElement* element = nullptr;
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_CAPS:
        element = vsb->glupload;
        break;
    case GST_QUERY_CONTEXT:
        element = vsb->qmlglsink;
        break;
    default:
        return gst_pad_query_default(pad, parent, query);
    }
    if (!element) {
        GST_ERROR("No element found");
        return FALSE;
    }
    GstPad* sinkPad = gst_element_get_static_pad(element, "sink");
    if (!sinkPad) {
        GST_ERROR("No sink pad found");
        return FALSE;
    }
    const gboolean ret = gst_pad_query(sinkPad, query);
    // gst_element_get_static_pad returned a new reference, which has to be dropped once the answer
    // is in.
    gst_object_unref(sinkPad);
    return ret;
}

} // namespace

G_DEFINE_TYPE(GstVyrVideoSinkBin, gst_vyr_video_sink_bin, GST_TYPE_BIN)

static void gst_vyr_video_sink_bin_init(GstVyrVideoSinkBin* vsb)
{
    vsb->glupload = nullptr;
    vsb->qmlglsink = nullptr;

    GstElement* glupload = gst_element_factory_make("glupload", nullptr);
    GstElement* qmlglsink = nullptr;
    GstElement* glcolorconvert = nullptr;
    GstPad* sinkPad = nullptr;
    GstPad* ghostPad = nullptr;
    // Marks who owns the three elements: until it is true this function must release them,
    // afterwards the bin does.
    bool added = false;

    do {
        if (!glupload) {
            GST_ERROR_OBJECT(vsb, "gst_element_factory_make('glupload') failed");
            break;
        }
        if (!(qmlglsink = gst_element_factory_make("qmlglsink", nullptr))) {
            GST_ERROR_OBJECT(vsb, "gst_element_factory_make('qmlglsink') failed");
            break;
        }
        if (!(glcolorconvert = gst_element_factory_make("glcolorconvert", nullptr))) {
            GST_ERROR_OBJECT(vsb, "gst_element_factory_make('glcolorconvert' failed)");
            break;
        }
        if (!(sinkPad = gst_element_get_static_pad(glupload, "sink"))) {
            GST_ERROR_OBJECT(vsb, "gst_element_get_static_pad(glupload, 'sink') failed");
            break;
        }
        // The extra reference is taken while the new element is still floating; gst_bin_add_many
        // then sinks the floating one for the bin. Each of these two elements ends with two
        // references, so the pointers stay valid even if the bin drops its children first.
        vsb->glupload = GST_ELEMENT(gst_object_ref(glupload));
        vsb->qmlglsink = GST_ELEMENT(gst_object_ref(qmlglsink));
        gst_bin_add_many(GST_BIN(vsb), glupload, glcolorconvert, qmlglsink, nullptr);
        added = true;
        // Linking comes after adding, since GStreamer links elements only within a common parent.
        if (!gst_element_link_many(glupload, glcolorconvert, qmlglsink, nullptr)) {
            GST_ERROR_OBJECT(vsb, "gst_element_link_many() failed");
            break;
        }
        if (!(ghostPad = gst_ghost_pad_new("sink", sinkPad))) {
            GST_ERROR_OBJECT(vsb, "gst_ghost_pad_new('sink') failed");
            break;
        }
        // Set before the pad is added, so that no query through the element's pad meets the
        // default handler.
        gst_pad_set_query_function(ghostPad, vsbSinkPadQuery);
        if (!gst_element_add_pad(GST_ELEMENT(vsb), ghostPad)) {
            GST_ERROR_OBJECT(vsb, "gst_element_add_pad() failed");
            break;
        }
        ghostPad = nullptr;
        // The ghost pad holds its target itself, so the local reference can go.
        gst_object_unref(sinkPad);
        return;
    } while (false);

    // Failed: the element stays without a "sink" pad, so that linking it fails.
    if (ghostPad) {
        gst_object_unref(ghostPad);
    }
    if (sinkPad) {
        gst_object_unref(sinkPad);
    }
    // Example: if qmlglsink cannot be made, added is false and only glupload is released here. If
    // linking fails, added is true and the three elements stay with the bin, which releases them
    // when it is disposed.
    if (!added) {
        if (glcolorconvert) {
            gst_object_unref(glcolorconvert);
        }
        if (qmlglsink) {
            gst_object_unref(qmlglsink);
        }
        if (glupload) {
            gst_object_unref(glupload);
        }
    }
    // Null pointers also steer the property functions onto their path for a failed set-up.
    if (vsb->glupload) {
        gst_object_unref(vsb->glupload);
        vsb->glupload = nullptr;
    }
    if (vsb->qmlglsink) {
        gst_object_unref(vsb->qmlglsink);
        vsb->qmlglsink = nullptr;
    }
}

// GObject may run dispose more than once, so each pointer is cleared after its unref. The parent's
// dispose has to be called last, to let GstBin release the children.
static void gst_vyr_video_sink_bin_dispose(GObject* object)
{
    GstVyrVideoSinkBin* vsb = GST_VYR_VIDEO_SINK_BIN(object);
    if (vsb->glupload) {
        gst_object_unref(vsb->glupload);
        vsb->glupload = nullptr;
    }
    if (vsb->qmlglsink) {
        gst_object_unref(vsb->qmlglsink);
        vsb->qmlglsink = nullptr;
    }
    G_OBJECT_CLASS(gst_vyr_video_sink_bin_parent_class)->dispose(object);
}

// Maps an id to the name used on both sides: the property installed on this bin and the one of
// qmlglsink it forwards to. A new property needs its id, a case here and an install call with the
// same spelling. Id 0 and unknown ids give null.
static const char* propertyName(guint propId)
{
    switch (propId) {
    case PROP_ENABLE_LAST_SAMPLE: return "enable-last-sample";
    case PROP_LAST_SAMPLE:        return "last-sample";
    case PROP_WIDGET:             return "widget";
    case PROP_FORCE_ASPECT_RATIO: return "force-aspect-ratio";
    case PROP_PIXEL_ASPECT_RATIO: return "pixel-aspect-ratio";
    case PROP_SYNC:               return "sync";
    default:                      return nullptr;
    }
}

static void gst_vyr_video_sink_bin_get_property(GObject* object, guint propId, GValue* value, GParamSpec* pspec)
{
    GstVyrVideoSinkBin* vsb = GST_VYR_VIDEO_SINK_BIN(object);
    const char* name = propertyName(propId);
    if (!name) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, propId, pspec);
        return;
    }
    if (!vsb->qmlglsink) {
        // A failed set-up: the defaults of the property (an empty last sample).
        g_param_value_set_default(pspec, value);
        return;
    }
    g_object_get_property(G_OBJECT(vsb->qmlglsink), name, value);
}

static void gst_vyr_video_sink_bin_set_property(GObject* object, guint propId, const GValue* value, GParamSpec* pspec)
{
    GstVyrVideoSinkBin* vsb = GST_VYR_VIDEO_SINK_BIN(object);
    const char* name = propertyName(propId);
    // last-sample has a name for reading but is read-only, hence the separate test.
    if (!name || propId == PROP_LAST_SAMPLE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, propId, pspec);
        return;
    }
    // After a failed set-up the value is dropped silently, and a later read still gives the
    // default.
    if (vsb->qmlglsink) {
        g_object_set_property(G_OBJECT(vsb->qmlglsink), name, value);
    }
}

static void gst_vyr_video_sink_bin_class_init(GstVyrVideoSinkBinClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);

    // The accessors must be in place before the installs below: GObject refuses a writable
    // property on a class without set_property.
    objectClass->dispose = gst_vyr_video_sink_bin_dispose;
    objectClass->get_property = gst_vyr_video_sink_bin_get_property;
    objectClass->set_property = gst_vyr_video_sink_bin_set_property;

    // G_PARAM_STATIC_STRINGS makes GObject keep the string pointers instead of copying, so names
    // and descriptions must be literals or live as long.
    const auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    const auto ro = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);

    g_object_class_install_property(objectClass, PROP_ENABLE_LAST_SAMPLE,
        g_param_spec_boolean("enable-last-sample", "Enable Last Buffer", "Enable the last-sample property",
                             kDefaultEnableLastSample, rw));
    g_object_class_install_property(objectClass, PROP_LAST_SAMPLE,
        g_param_spec_boxed("last-sample", "Last Sample", "The last sample received in the sink", GST_TYPE_SAMPLE, ro));
    g_object_class_install_property(objectClass, PROP_WIDGET,
        g_param_spec_pointer("widget", "QQuickItem", "The QQuickItem to place in the object hierarchy", rw));
    g_object_class_install_property(objectClass, PROP_FORCE_ASPECT_RATIO,
        g_param_spec_boolean("force-aspect-ratio", "Force aspect ratio",
                             "When enabled, scaling will respect original aspect ratio", kDefaultForceAspectRatio, rw));
    // The range runs from 0/1 to G_MAXINT/1, with 1/1 (square pixels) as the default.
    g_object_class_install_property(objectClass, PROP_PIXEL_ASPECT_RATIO,
        gst_param_spec_fraction("pixel-aspect-ratio", "Pixel Aspect Ratio", "The pixel aspect ratio of the device",
                                0, 1, G_MAXINT, 1, kDefaultParN, kDefaultParD, rw));
    g_object_class_install_property(objectClass, PROP_SYNC,
        g_param_spec_boolean("sync", "Sync", "Sync on the clock", kDefaultSync, rw));

    gst_element_class_set_static_metadata(elementClass, "Vyr Video Sink Bin", "Sink/Video/Bin", "Video rendering for Vyr",
                                          "The Ostrevane developers");
}

gboolean gstVyrPluginInit(GstPlugin* plugin)
{
    // The guard keeps a repeated call from initialising the category again. It precedes the
    // registration because the element's error messages are logged to this category.
    if (!vyr_video_sink_bin_debug) {
        GST_DEBUG_CATEGORY_INIT(vyr_video_sink_bin_debug, "vyrvideosinkbin", 0, "Vyr Video Sink Bin");
    }
    // With rank none, autoplugging passes the element over, so it has to be created by name. A
    // failed registration is returned as FALSE and makes the plugin's initialisation fail.
    return gst_element_register(plugin, "vyrvideosinkbin", GST_RANK_NONE, GST_TYPE_VYR_VIDEO_SINK_BIN);
}
