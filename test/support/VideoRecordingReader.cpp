/*
 * Runs a recording through a filesrc, parsebin and fakesink pipeline as fast as it can be read and
 * gathers facts about its buffers. A probe on the sink's pad fills the result on GStreamer's
 * streaming thread, while the calling thread waits on the bus for the end of the stream, an error
 * or the time-out. The pipeline is stopped before the filled result is returned, so the probe no
 * longer writes to it by then.
 */
#include "VideoRecordingReader.h"

#include <gst/gst.h>

#include <QtGlobal>

namespace {

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* contents = static_cast<VideoRecordingContents*>(data);
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    if (!buffer) {
        return GST_PAD_PROBE_OK;
    }
    // A buffer without a timestamp is still counted, but its -1 keeps it out of the end time.
    const qint64 pts = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<qint64>(GST_BUFFER_PTS(buffer)) : -1;
    if (contents->buffers == 0) {
        contents->firstIsKeyframe = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
        contents->firstPts = pts;
    }
    const qint64 duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? static_cast<qint64>(GST_BUFFER_DURATION(buffer)) : 0;
    // The largest end is kept, not the newest, because frames can arrive in decoding order: ends
    // of 120 ms and then 80 ms leave 120 ms.
    if (pts >= 0) {
        contents->end = qMax(contents->end, pts + duration);
    }
    contents->buffers++;
    return GST_PAD_PROBE_OK;
}

} // namespace

VideoRecordingContents readVideoRecording(const QString& path)
{
    VideoRecordingContents contents;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parser = gst_element_factory_make("parsebin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!pipeline || !src || !parser || !sink) {
        contents.error = QStringLiteral("missing elements");
        return contents;
    }
    g_object_set(src, "location", path.toUtf8().constData(), nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, parser, sink, nullptr);
    gst_element_link(src, parser);
    // parsebin adds its pads only once it has recognised the stream, so this link cannot be made
    // up front. The first pad gets the sink and later ones stay unlinked, so one stream is
    // measured.
    g_signal_connect(parser, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                         GstPad* sinkPad = gst_element_get_static_pad(GST_ELEMENT(data), "sink");
                         if (!gst_pad_is_linked(sinkPad)) {
                             gst_pad_link(pad, sinkPad);
                         }
                         gst_object_unref(sinkPad);
                     }),
                     sink);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &contents, nullptr);
    gst_object_unref(pad);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        contents.ok = true;
    } else if (message) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        contents.error = QString::fromUtf8(error ? error->message : "error");
        g_clear_error(&error);
    } else {
        // No message at all means that the 30 s ran out.
        contents.error = QStringLiteral("no end of stream");
    }
    if (message) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return contents;
}
