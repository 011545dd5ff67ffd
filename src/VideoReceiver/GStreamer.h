#pragma once

#include "VideoSettings.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

class QObject;
class QQuickItem;

Q_DECLARE_LOGGING_CATEGORY(GStreamerLog)
Q_DECLARE_LOGGING_CATEGORY(GStreamerAPILog)

/// The process-wide GStreamer glue of the video subsystem.
namespace GStreamer {

/// Prepares GStreamer once, before the tool box exists: plugin path, GStreamer's debug output
/// into "GStreamerAPILog" (unless GST_DEBUG is set), the library itself, the QML video sink and
/// the static plugin "vyr". Registers the video receiver and sink factories of the core plugin.
void initialize(int argc, char* argv[], int debuglevel);

/// Re-ranks decoder families once so that decodebin picks the one the user forces.
void blacklist(VideoSettings::VideoDecoderOptions option);

/// A new "vyrvideosinkbin" element showing into widget (a GstGLVideoItem); null on failure.
/// The caller owns the returned reference.
void* createVideoSink(QObject* parent, QQuickItem* widget);

/// Drops one reference of a sink made by createVideoSink; null does nothing.
void releaseVideoSink(void* sink);

/// text with the password of every address in it left out ("rtsp://user:pw@host" becomes
/// "rtsp://user@host"), for logging.
QString redactCredentials(const QString& text);

/// GST_PLUGIN_PATH for a program in appDir: its "gstreamer-plugins" folder, when there is one,
/// in front of the value already set (which stays). Returns current when there is no folder.
QByteArray pluginPath(const QString& appDir, const QByteArray& current);

} // namespace GStreamer

extern "C" {
struct _GstPluginDesc;
/// Registers the static plugin "vyr" (element "vyrvideosinkbin"); GStreamer's result.
Q_DECL_EXPORT int gst_plugin_vyr_register(void);
/// The description record of the static plugin "vyr".
Q_DECL_EXPORT const struct _GstPluginDesc* gst_plugin_vyr_get_desc(void);
}
