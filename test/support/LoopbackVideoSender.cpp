/*
 * Generates a live H.264 test picture with GStreamer and offers it on the loopback interface as
 * RTP, MPEG-TS over UDP or TCP, or RTSP. start() stops what ran before, builds a pipeline
 * description from text and sets _uri to the address for the receiver. The RTP and MPEG-TS kinds
 * run in _pipeline, with a probe that logs keyframe times; RTSP runs in _rtsp, a server with its
 * own main loop and thread. stop() ends either one. GStreamer must be initialised before start(),
 * which does not do it.
 */
#include "LoopbackVideoSender.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUdpSocket>

// GIO's headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/rtsp-server/rtsp-server.h>
#pragma pop_macro("signals")

#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Gives the part of the description shared by all kinds; the caller appends payloader and sink. At
// 30 frames per second, a keyframeFrames of 60 means a keyframe at least every 2 seconds. The name
// "encoder" is what start() searches for to attach the probe.
QString encoderPart(const QString& pattern, int keyframeFrames, const QString& pixelFormat, const QSize& frameSize)
{
    return QStringLiteral("videotestsrc is-live=true pattern=%1 ! video/x-raw,format=%3,width=%4,height=%5,framerate=30/1 "
                          "! x264enc name=encoder tune=zerolatency speed-preset=ultrafast key-int-max=%2 bitrate=500")
        .arg(pattern)
        .arg(keyframeFrames)
        .arg(pixelFormat)
        .arg(frameSize.width())
        .arg(frameSize.height());
}

} // namespace

// Written by the encoder's streaming thread and read by the caller of keyframeTimes(), so each
// access to times holds the mutex.
struct LoopbackVideoSender::KeyframeLog {
    std::mutex      mutex;
    QList<qint64>   times;

    static GstPadProbeReturn probe(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data)
    {
        GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
        // Delta units need earlier frames to decode; a buffer without that flag is a keyframe.
        if (buffer && !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
            auto* log = static_cast<KeyframeLog*>(data);
            std::lock_guard<std::mutex> lock(log->mutex);
            log->times.append(LoopbackVideoSender::steadyNowNsecs());
        }
        // Lets the buffer pass on unchanged, so the probe only observes.
        return GST_PAD_PROBE_OK;
    }
};

// Monotonic, so differences are not upset by changes of the wall clock. Compare the values only
// with others from this function.
qint64 LoopbackVideoSender::steadyNowNsecs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns a copy, empty as long as no log has been made. The times stay readable after stop().
QList<qint64> LoopbackVideoSender::keyframeTimes() const
{
    if (!_keyframes) {
        return {};
    }
    std::lock_guard<std::mutex> lock(_keyframes->mutex);
    return _keyframes->times;
}

// Owns the RTSP server and the thread that runs its loop. The destructor also copes with a
// half-built object, such as one whose attach failed before the thread was started.
struct LoopbackVideoSender::RtspServer {
    GMainContext*   context = nullptr;
    GMainLoop*      loop = nullptr;
    GstRTSPServer*  server = nullptr;
    guint           sourceId = 0;
    std::thread     thread;

    ~RtspServer()
    {
        if (loop && thread.joinable()) {
            // Through the loop's own context: a quit before the loop runs would be lost.
            g_main_context_invoke(context, +[](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            }, loop);
        }
        // The thread uses loop and context through plain pointers, so it must have ended before
        // anything below is released. A std::thread destroyed while still joinable would also end
        // the program.
        if (thread.joinable()) {
            thread.join();
        }
        if (sourceId != 0) {
            GSource* source = g_main_context_find_source_by_id(context, sourceId);
            if (source) {
                g_source_destroy(source);
            }
        }
        if (server) {
            GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server);
            if (pool) {
                gst_rtsp_session_pool_cleanup(pool);
                g_object_unref(pool);
            }
            g_object_unref(server);
        }
        if (loop) {
            g_main_loop_unref(loop);
        }
        if (context) {
            g_main_context_unref(context);
        }
    }
};

LoopbackVideoSender::LoopbackVideoSender() = default;

LoopbackVideoSender::~LoopbackVideoSender()
{
    stop();
}

// Binds to port 0 to learn a port that is free now, or returns 0 on failure. The socket closes on
// return, so a receiver can bind the port, but nothing reserves it.
quint16 LoopbackVideoSender::freeUdpPort()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), quint16(0))) {
        return 0;
    }
    return socket.localPort();
}

bool LoopbackVideoSender::start(Kind kind, const QString& pattern, int keyframeFrames)
{
    return start(kind, pattern, keyframeFrames, Options());
}

bool LoopbackVideoSender::start(Kind kind, const QString& pattern, int keyframeFrames, const Options& options)
{
    // Makes a restart possible without an explicit stop() and keeps the two ways of sending from
    // running together.
    stop();
    _kind = kind;
    const QString encoder = encoderPart(pattern, keyframeFrames, options.pixelFormat, _frameSize);

    if (kind == Rtsp) {
        _rtsp.reset(new RtspServer);
        _rtsp->context = g_main_context_new();
        // A context of its own keeps the server independent of the program's main loop.
        _rtsp->loop = g_main_loop_new(_rtsp->context, FALSE);
        _rtsp->server = gst_rtsp_server_new();
        gst_rtsp_server_set_address(_rtsp->server, "127.0.0.1");
        // "0" lets the system choose the port. Address and service must be set before the attach,
        // which binds the socket.
        gst_rtsp_server_set_service(_rtsp->server, "0");
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        // The RTSP server finds the stream to offer by the name "pay0".
        const QString launch = QStringLiteral("( %1 ! rtph264pay name=pay0 pt=96 config-interval=1 )").arg(encoder);
        gst_rtsp_media_factory_set_launch(factory, launch.toUtf8().constData());
        // Clients share one running encoder instead of each getting a pipeline of its own.
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(_rtsp->server);
        // The mount points take over the factory reference, so only mounts is released here.
        gst_rtsp_mount_points_add_factory(mounts, "/video", factory);
        g_object_unref(mounts);
        _rtsp->sourceId = gst_rtsp_server_attach(_rtsp->server, _rtsp->context);
        if (_rtsp->sourceId == 0) {
            _rtsp.reset();
            return false;
        }
        // Known only after the attach has bound the socket.
        const int port = gst_rtsp_server_get_bound_port(_rtsp->server);
        GMainLoop* loop = _rtsp->loop;
        GMainContext* context = _rtsp->context;
        _rtsp->thread = std::thread([loop, context]() {
            // Sources that GLib code creates for this thread's default context then land in the
            // loop that runs here.
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
        _uri = QStringLiteral("rtsp://127.0.0.1:%1/video").arg(port);
        return port > 0;
    }

    QString description;
    quint16 port = 0;
    switch (kind) {
    case UdpRtpH264:
        // A port given in the options wins, which lets a sender return on the port its receiver
        // already listens to.
        port = options.port != 0 ? options.port : freeUdpPort();
        description = QStringLiteral("%1 ! rtph264pay config-interval=%3 pt=96 ! udpsink host=127.0.0.1 port=%2")
                          .arg(encoder)
                          .arg(port)
                          .arg(options.parameterSetInterval);
        _uri = QStringLiteral("udp://127.0.0.1:%1").arg(port);
        break;
    case UdpMpegTs:
        port = options.port != 0 ? options.port : freeUdpPort();
        // Seven transport stream packets of 188 bytes make datagrams of 1316 bytes, which fit a
        // usual 1500 byte network packet. The config-interval of -1 repeats the parameter sets
        // with each keyframe, so a receiver can join midway.
        description = QStringLiteral("%1 ! h264parse config-interval=-1 ! mpegtsmux alignment=7 ! udpsink host=127.0.0.1 port=%2")
                          .arg(encoder)
                          .arg(port);
        _uri = QStringLiteral("mpegts://127.0.0.1:%1").arg(port);
        break;
    case TcpMpegTs:
        description = QStringLiteral("%1 ! h264parse config-interval=-1 ! mpegtsmux ! tcpserversink name=out host=127.0.0.1 port=0")
                          .arg(encoder);
        break;
    case Rtsp:
        break;
    }
    // TcpMpegTs is exempt because its port is not known until the sink runs.
    if (kind != TcpMpegTs && port == 0) {
        return false;
    }

    GError* error = nullptr;
    // An error can be set even though a pipeline is returned, so the error is just freed and only
    // a null pipeline counts as failure.
    _pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
    }
    if (!_pipeline) {
        return false;
    }
    // Turns the floating reference into one that this object owns and stop() releases.
    _pipeline = GST_ELEMENT(gst_object_ref_sink(_pipeline));
    _keyframes = std::make_shared<KeyframeLog>();
    if (GstElement* encoderElement = gst_bin_get_by_name(GST_BIN(_pipeline), "encoder")) {
        if (GstPad* encoded = gst_element_get_static_pad(encoderElement, "src")) {
            // The log outlives the pipeline: stop() ends the pipeline, the next start makes a new log.
            gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, KeyframeLog::probe, _keyframes.get(), nullptr);
            gst_object_unref(encoded);
        }
        gst_object_unref(encoderElement);
    }
    // Only an outright failure ends the start; a live pipeline normally reports another result
    // than plain success.
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stop();
        return false;
    }
    if (kind == TcpMpegTs) {
        GstElement* out = gst_bin_get_by_name(GST_BIN(_pipeline), "out");
        gint current = 0;
        // The server socket is bound when the sink starts.
        QDeadlineTimer deadline(30000);
        // Polls every 10 ms for up to 30 seconds, as the property stays at 0 or below until the
        // socket is bound.
        while (out && current <= 0 && !deadline.hasExpired()) {
            g_object_get(out, "current-port", &current, nullptr);
            if (current <= 0) {
                QThread::msleep(10);
            }
        }
        if (out) {
            gst_object_unref(out);
        }
        if (current <= 0) {
            stop();
            return false;
        }
        _uri = QStringLiteral("tcp://127.0.0.1:%1").arg(current);
    }
    return true;
}

// Can be called repeatedly or when nothing runs. The change to the null state must come before the
// unref, since it ends the streaming threads that use the pipeline and the keyframe log.
void LoopbackVideoSender::stop()
{
    if (_pipeline) {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
    }
    _rtsp.reset();
}

// Tells that a pipeline or server exists, not that video is flowing or a receiver is connected.
bool LoopbackVideoSender::isRunning() const
{
    return _pipeline || _rtsp;
}

QString LoopbackVideoSender::uriWithCredentials(const QString& user, const QString& password) const
{
    QString uri = _uri;
    const int start = uri.indexOf(QStringLiteral("://"));
    if (start >= 0) {
        uri.insert(start + 3, QStringLiteral("%1:%2@").arg(user, password));
    }
    return uri;
}
