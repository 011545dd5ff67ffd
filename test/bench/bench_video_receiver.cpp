// The video receiver on a loopback H.264 RTP stream (an in-process sender, a keyframe every
// 0.5 s unless said otherwise): the time from start to the first decoded frame, from the first
// keyframe the receiver can get to its frame (0.5 s and 8 s keyframe intervals), the picture
// back after the sender returns, and the latency the receiver adds in low-latency mode, from a
// packet's arrival to its decoded frame at the sink.

#include <benchmark/benchmark.h>

#include "GStreamer.h"
#include "GstVideoReceiver.h"
#include "LoopbackVideoSender.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

bool waitFor(const std::atomic<bool>& flag, int timeoutMsecs)
{
    QElapsedTimer timer;
    timer.start();
    while (!flag && timer.elapsed() < timeoutMsecs) {
        // The receivers' watchdogs run on this thread's timers.
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return flag;
}

void stopAndDelete(GstVideoReceiver* receiver)
{
    std::atomic<bool> stopped{false};
    QObject::connect(receiver, &VideoReceiver::onStopComplete, receiver, [&stopped]() { stopped = true; }, Qt::DirectConnection);
    receiver->stop();
    waitFor(stopped, 30000);
    delete receiver;
}

void BM_StartToFirstDecodedFrame(benchmark::State& state)
{
    LoopbackVideoSender sender;
    if (!sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("smpte"), 15)) {
        state.SkipWithError("sender did not start");
        return;
    }
    for (auto _ : state) {
        GstElement* sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
        auto* receiver = new GstVideoReceiver;
        std::atomic<bool> decoding{false};
        QObject::connect(receiver, &VideoReceiver::decodingChanged, receiver,
                         [&decoding](bool active) { decoding = decoding || active; }, Qt::DirectConnection);
        QElapsedTimer timer;
        timer.start();
        receiver->start(sender.uri(), 10);
        receiver->startDecoding(sink);
        const bool ok = waitFor(decoding, 30000);
        const double seconds = timer.nsecsElapsed() / 1e9;
        stopAndDelete(receiver);
        gst_object_unref(sink);
        if (!ok) {
            state.SkipWithError("no decoded frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartToFirstDecodedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

/// The last keyframe the sender put out at or before a time (steady clock, ns); -1 when none.
qint64 keyframeBefore(const LoopbackVideoSender& sender, qint64 time)
{
    qint64 last = -1;
    for (qint64 keyframe : sender.keyframeTimes()) {
        if (keyframe <= time) {
            last = keyframe;
        }
    }
    return last;
}

/// A receiver (time-out 2 s, as the video manager starts one for UDP) decoding into a fake
/// sink; the time of its first decoded frame on the steady clock.
struct TimedReceiver {
    GstElement*             sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    GstVideoReceiver*       receiver = new GstVideoReceiver;
    std::atomic<qint64>     decodedAt{0};
    std::atomic<bool>       decoding{false};
    std::atomic<int>        stops{0};

    TimedReceiver()
    {
        QObject::connect(receiver, &VideoReceiver::decodingChanged, receiver, [this](bool active) {
            if (active && !decoding) {
                decodedAt = LoopbackVideoSender::steadyNowNsecs();
                decoding = true;
            }
        }, Qt::DirectConnection);
        // Stopped for silence, it listens again at once (as the video manager has it).
        QObject::connect(receiver, &VideoReceiver::onStopComplete, receiver, [this]() { ++stops; }, Qt::DirectConnection);
    }
    ~TimedReceiver()
    {
        stopAndDelete(receiver);
        gst_object_unref(sink);
    }
    void start(const QString& uri)
    {
        receiver->start(uri, 2);
        receiver->startDecoding(sink);
    }
};

// The first decoded frame after the first keyframe the receiver can get: a receiver that
// joins a stream between keyframes (0.5 s or 8 s apart, parameter sets with the keyframes
// only) waits for the next keyframe; the time is from that keyframe leaving the encoder to
// its frame at the sink.
void BM_FirstFrameAfterKeyframe(benchmark::State& state)
{
    LoopbackVideoSender::Options options = LoopbackVideoSender::keyframeParameterSets();
    LoopbackVideoSender sender;
    if (!sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("smpte"), int(state.range(0)), options)) {
        state.SkipWithError("sender did not start");
        return;
    }
    for (auto _ : state) {
        // Between keyframes of the running sender.
        QThread::msleep(300);
        TimedReceiver timed;
        timed.start(sender.uri());
        if (!waitFor(timed.decoding, 60000) || timed.stops > 0) {
            state.SkipWithError("no decoded frame, or the receiver stopped before it");
            return;
        }
        const qint64 keyframe = keyframeBefore(sender, timed.decodedAt);
        state.SetIterationTime((timed.decodedAt - keyframe) / 1e9);
    }
}
BENCHMARK(BM_FirstFrameAfterKeyframe)->Arg(15)->Arg(240)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The picture back after the sender went away (long enough for the receiver to stop for
// silence twice) and came back on the same port: from the first keyframe of the returned
// sender to its frame at the sink.
void BM_PictureBackAfterSenderReturns(benchmark::State& state)
{
    LoopbackVideoSender::Options options = LoopbackVideoSender::keyframeParameterSets();
    options.port = LoopbackVideoSender::freeUdpPort();
    const QString uri = QStringLiteral("udp://127.0.0.1:%1").arg(options.port);
    for (auto _ : state) {
        LoopbackVideoSender sender;
        TimedReceiver timed;
        if (!sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("smpte"), int(state.range(0)), options)) {
            state.SkipWithError("sender did not start");
            return;
        }
        timed.start(uri);
        if (!waitFor(timed.decoding, 60000)) {
            state.SkipWithError("no decoded frame");
            return;
        }
        sender.stop();
        for (int silences = 1; silences <= 2; ++silences) {
            QElapsedTimer timer;
            timer.start();
            while (timed.stops < silences && timer.elapsed() < 30000) {
                QCoreApplication::processEvents();
                QThread::usleep(200);
            }
            if (timed.stops < silences) {
                state.SkipWithError("the receiver did not stop for silence");
                return;
            }
            timed.decoding = false;
            timed.start(uri);
        }
        if (!sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("smpte"), int(state.range(0)), options)) {
            state.SkipWithError("sender did not start again");
            return;
        }
        if (!waitFor(timed.decoding, 60000)) {
            state.SkipWithError("no picture after the sender returned");
            return;
        }
        const QList<qint64> keyframes = sender.keyframeTimes();
        state.SetIterationTime(keyframes.isEmpty() ? 60.0 : (timed.decodedAt - keyframes.first()) / 1e9);
    }
}
BENCHMARK(BM_PictureBackAfterSenderReturns)->Arg(15)->Arg(240)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

struct LatencyProbe {
    std::mutex          mutex;
    std::vector<double> latencies;   // seconds
};

GstPadProbeReturn measureLatency(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    GstElement* sink = GST_ELEMENT(gst_pad_get_parent(pad));
    if (!buffer || !sink) {
        if (sink) {
            gst_object_unref(sink);
        }
        return GST_PAD_PROBE_OK;
    }
    GstClock* clock = gst_element_get_clock(sink);
    if (clock && GST_BUFFER_PTS_IS_VALID(buffer)) {
        // The buffer's time stamp is the running time at which its packet arrived.
        const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(sink);
        auto* probe = static_cast<LatencyProbe*>(data);
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->latencies.push_back((static_cast<double>(now) - static_cast<double>(GST_BUFFER_PTS(buffer))) / 1e9);
    }
    if (clock) {
        gst_object_unref(clock);
    }
    gst_object_unref(sink);
    return GST_PAD_PROBE_OK;
}

void BM_LowLatencyAddedLatency(benchmark::State& state)
{
    LoopbackVideoSender sender;
    if (!sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("smpte"), 15)) {
        state.SkipWithError("sender did not start");
        return;
    }
    GstElement* sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
    LatencyProbe probe;
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, measureLatency, &probe, nullptr);
    gst_object_unref(pad);

    auto* receiver = new GstVideoReceiver;
    std::atomic<bool> decoding{false};
    QObject::connect(receiver, &VideoReceiver::decodingChanged, receiver,
                     [&decoding](bool active) { decoding = decoding || active; }, Qt::DirectConnection);
    receiver->start(sender.uri(), 10, -1);
    receiver->startDecoding(sink);
    if (!waitFor(decoding, 30000)) {
        state.SkipWithError("no decoded frame");
    } else {
        // One second of frames per iteration: the mean latency of its frames.
        for (auto _ : state) {
            {
                std::lock_guard<std::mutex> lock(probe.mutex);
                probe.latencies.clear();
            }
            QThread::msleep(1000);
            std::vector<double> latencies;
            {
                std::lock_guard<std::mutex> lock(probe.mutex);
                latencies.swap(probe.latencies);
            }
            double sum = 0;
            for (double latency : latencies) {
                sum += latency;
            }
            state.SetIterationTime(latencies.empty() ? 1.0 : sum / latencies.size());
            state.counters["frames"] = static_cast<double>(latencies.size());
        }
    }
    stopAndDelete(receiver);
    gst_object_unref(sink);
}
BENCHMARK(BM_LowLatencyAddedLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    GStreamer::initialize(argc, argv, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
