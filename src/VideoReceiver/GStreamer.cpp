/*
 * Sets GStreamer up for the process and hands the rest of the application its video parts as plain
 * functions. The order in initialize matters: plugin path and log routing are in place before
 * gst_init_check, the static plugin "vyr" is registered after it, and the functions that make a
 * receiver and make or release a sink go to VyrVideoFactory last. GStreamer's debug lines flow
 * through qtGstLog into a Qt logging category, with passwords cut out by redactCredentials.
 * blacklist works on the plugin registry and so needs an initialized library. createVideoSink
 * relies on the static plugin for its element.
 */
#include "GStreamer.h"

#include "GstVideoReceiver.h"
#include "GstVyrVideoSinkBin.h"
#include "VideoReceiver.h"
#include "VyrLoggingCategory.h"
#include "VyrVideoFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QQuickItem>
#include <QRegularExpression>

#include <gst/gst.h>

VYR_LOGGING_CATEGORY(GStreamerLog, "GStreamerLog")
VYR_LOGGING_CATEGORY(GStreamerAPILog, "GStreamerAPILog")

namespace {

// The plugin's origin: the product's web address.
constexpr const char* kPluginOrigin = "https://ostrevane.brenvaldt.org";

// gst_plugin_vyr_register passes these fields on one by one. The first two are the GStreamer major
// and minor version the plugin asks for; registration is refused when the running library is
// older.
const GstPluginDesc s_vyrPluginDesc = {
    1,
    18,
    "vyr",
    "Vyr Video Receiver plugin",
    gstVyrPluginInit,
    "current",
    "LGPL",
    "Vyr Video Receiver",
    "GStreamer plugin for Vyr's Video Receiver",
    kPluginOrigin,
    nullptr,
    {nullptr},
};

// Runs on whichever thread logs, streaming threads included, so it works on its arguments and
// locals alone.
void qtGstLog(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function, gint line,
              GObject* object, GstDebugMessage* message, gpointer /*data*/)
{
    // Levels grow with verbosity: with a threshold of GST_LEVEL_WARNING an info message ends here
    // and an error passes. GStreamer's own early test is a global one, so the category's threshold
    // has to be checked by the log function.
    if (level > gst_debug_category_get_threshold(category)) {
        return;
    }
    QMessageLogger logger(file, line, function, "GStreamerAPILog");

    // Both branches give heap memory, the empty string included, so the single g_free at the end
    // fits either way.
    gchar* objectText = object ? gst_info_strdup_printf("%" GST_PTR_FORMAT, static_cast<void*>(object)) : g_strdup("");
    const gchar* text = gst_debug_message_get(message);
    const char* format = "%s %s";
    // An element may log the address it was given: never with its password.
    QByteArray redacted;
    const char* messageText = text ? text : "";
    // Debug output can be heavy, so the regular expression runs just for text with both "://" and
    // '@'. The redacted bytes are declared outside this block because messageText points into them
    // until the log call is done.
    if (strstr(messageText, "://") && strchr(messageText, '@')) {
        redacted = GStreamer::redactCredentials(QString::fromUtf8(messageText)).toUtf8();
        messageText = redacted.constData();
    }

    switch (level) {
    case GST_LEVEL_WARNING:
        logger.warning(GStreamerAPILog(), format, objectText, messageText);
        break;
    case GST_LEVEL_FIXME:
    case GST_LEVEL_INFO:
        logger.info(GStreamerAPILog(), format, objectText, messageText);
        break;
    case GST_LEVEL_DEBUG:
    case GST_LEVEL_LOG:
    case GST_LEVEL_TRACE:
    case GST_LEVEL_MEMDUMP:
        logger.debug(GStreamerAPILog(), format, objectText, messageText);
        break;
    default:
        // GST_LEVEL_ERROR lands here, as no case above names it.
        logger.critical(GStreamerAPILog(), format, objectText, messageText);
        break;
    }
    g_free(objectText);
}

void changeFeatureRank(GstRegistry* registry, const char* featureName, uint16_t rank)
{
    // The lookup returns a reference of its own, dropped at the end. A missing feature is normal,
    // since the decoder lists span several platforms, so it is noted at debug level and skipped.
    GstPluginFeature* feature = gst_registry_lookup_feature(registry, featureName);
    if (!feature) {
        qCDebug(GStreamerLog) << "Failed to change ranking of feature. Featuer does not exist:" << featureName;
        return;
    }
    qCDebug(GStreamerLog) << "Changing feature (" << featureName << ") to use rank:" << rank;
    gst_plugin_feature_set_rank(feature, rank);
    gst_registry_add_feature(registry, feature);
    gst_object_unref(feature);
}

VideoReceiver* makeReceiver()
{
    return new GstVideoReceiver(nullptr);
}

void* makeSink(QQuickItem* widget)
{
    return GStreamer::createVideoSink(nullptr, widget);
}

} // namespace

extern "C" int gst_plugin_vyr_register(void)
{
    return gst_plugin_register_static(s_vyrPluginDesc.major_version, s_vyrPluginDesc.minor_version, s_vyrPluginDesc.name,
                                      s_vyrPluginDesc.description, s_vyrPluginDesc.plugin_init, s_vyrPluginDesc.version,
                                      s_vyrPluginDesc.license, s_vyrPluginDesc.source, s_vyrPluginDesc.package,
                                      s_vyrPluginDesc.origin);
}

extern "C" const struct _GstPluginDesc* gst_plugin_vyr_get_desc(void)
{
    return &s_vyrPluginDesc;
}

namespace GStreamer {

QString redactCredentials(const QString& text)
{
    if (!text.contains(QLatin1Char('@'))) {
        return text;
    }
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s/:@]*):[^\\s@]*@"));
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1@"));
    return result;
}

QByteArray pluginPath(const QString& appDir, const QByteArray& current)
{
    const QString folder = QDir(appDir).filePath(QStringLiteral("gstreamer-plugins"));
    if (!QFileInfo(folder).isDir()) {
        return current;
    }
    QByteArray path = QFile::encodeName(QDir::toNativeSeparators(folder));
    if (!current.isEmpty()) {
        path += G_SEARCHPATH_SEPARATOR_S;
        path += current;
    }
    return path;
}

void initialize(int argc, char* argv[], int debuglevel)
{
    // The receiver emits its status signals on a worker thread. Qt queues them to objects in other
    // threads and must know the argument type by name for that, in either spelling a signal may
    // use.
    qRegisterMetaType<VideoReceiver::STATUS>("STATUS");
    qRegisterMetaType<VideoReceiver::STATUS>("VideoReceiver::STATUS");

    // applicationDirPath() needs the application object; without one the variable stays as it was.
    // It has to be set before gst_init_check, which scans for plugins.
    if (QCoreApplication::instance()) {
        const QByteArray current = qgetenv("GST_PLUGIN_PATH");
        const QByteArray path = pluginPath(QCoreApplication::applicationDirPath(), current);
        if (path != current) {
            qputenv("GST_PLUGIN_PATH", path);
        }
    }

    // Done before gst_init_check so that start-up messages already reach qtGstLog. The bound keeps
    // the level in GStreamer's range: -1 becomes 0, which is no output.
    if (qEnvironmentVariableIsEmpty("GST_DEBUG")) {
        gst_debug_set_default_threshold(static_cast<GstDebugLevel>(qBound(0, debuglevel, static_cast<int>(GST_LEVEL_MEMDUMP))));
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(qtGstLog, nullptr, nullptr);
    }

    GError* error = nullptr;
    if (!gst_init_check(&argc, &argv, &error)) {
        qCCritical(GStreamerLog) << "gst_init_check() failed:" << (error ? error->message : "");
        g_clear_error(&error);
    }

    // Loading the QML sink also registers its QML item type, before any QML loads.
    GstElement* sink = gst_element_factory_make("qmlglsink", nullptr);
    if (!sink) {
        // This build has no static copy of the QML sink to register in its place.
        qCCritical(GStreamerLog) << "unable to find qmlglsink - you need to build it yourself and add to GST_PLUGIN_PATH";
    } else {
        // Making the element was enough to load its plugin; the instance itself is not needed.
        gst_object_unref(sink);
    }

    if (!gst_plugin_vyr_register()) {
        qCCritical(GStreamerLog) << "Registering the static plugin 'vyr' failed";
    }

    VyrVideoFactory::setReceiverFactory(makeReceiver);
    VyrVideoFactory::setSinkFactory(makeSink);
    VyrVideoFactory::setSinkRelease(releaseVideoSink);
}

void blacklist(VideoSettings::VideoDecoderOptions option)
{
    GstRegistry* registry = gst_registry_get();
    if (!registry) {
        qCCritical(GStreamerLog) << "Failed to get gstreamer registry.";
        return;
    }

    changeFeatureRank(registry, "bcmdec", GST_RANK_NONE);

    // One above the usual top rank, so the chosen family is tried first. The other families keep
    // their ranks and remain available for streams the chosen one cannot decode.
    const uint16_t prio = GST_RANK_PRIMARY + 1;
    switch (option) {
    case VideoSettings::ForceVideoDecoderDefault:
        break;
    case VideoSettings::ForceVideoDecoderSoftware:
        changeFeatureRank(registry, "avdec_h264", prio);
        break;
    case VideoSettings::ForceVideoDecoderNVIDIA:
        for (const char* name : {"nvh265dec", "nvh265sldec", "nvh264dec", "nvh264sldec"}) {
            changeFeatureRank(registry, name, prio);
        }
        break;
    case VideoSettings::ForceVideoDecoderVAAPI:
        for (const char* name : {"vaapimpeg2dec", "vaapimpeg4dec", "vaapih263dec", "vaapih264dec", "vaapivc1dec"}) {
            changeFeatureRank(registry, name, prio);
        }
        break;
    case VideoSettings::ForceVideoDecoderDirectX3D:
        for (const char* name : {"d3d11vp9dec", "d3d11h265dec", "d3d11h264dec"}) {
            changeFeatureRank(registry, name, prio);
        }
        break;
    case VideoSettings::ForceVideoDecoderVideoToolbox:
        changeFeatureRank(registry, "vtdec", prio);
        break;
    default:
        qCWarning(GStreamerLog) << "Can't handle decode option:"
                                << QMetaEnum::fromType<VideoSettings::VideoDecoderOptions>().valueToKey(option);
        break;
    }
}

void* createVideoSink(QObject* /*parent*/, QQuickItem* widget)
{
    GstElement* sink = gst_element_factory_make("vyrvideosinkbin", nullptr);
    if (!sink) {
        qCCritical(GStreamerLog) << "gst_element_factory_make('vyrvideosinkbin') failed";
        return nullptr;
    }
    // The caller's reference is a full one: a pipeline that adds the sink takes its own.
    gst_object_ref_sink(sink);
    g_object_set(sink, "widget", static_cast<gpointer>(widget), nullptr);
    return sink;
}

void releaseVideoSink(void* sink)
{
    if (sink) {
        gst_object_unref(GST_ELEMENT(sink));
    }
}

} // namespace GStreamer
