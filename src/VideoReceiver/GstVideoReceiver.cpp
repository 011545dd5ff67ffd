/*
 * Receives a network video stream in a GStreamer pipeline and can show and record it at the same
 * time. The source feeds a tee with two branches, each a queue and a valve that stays closed until
 * a decoder or a file sink is linked behind it. Pipeline control runs as tasks on one worker
 * thread: a public method called elsewhere queues itself there. Probes, pad signals and bus
 * messages arrive on GStreamer's threads, where they note state, link new pads or queue a task. A
 * branch is removed in two steps: it is unlinked and sent EOS, and _handleEOS dismantles it when
 * that EOS returns over the bus.
 */
#include "GstVideoReceiver.h"

#include "GStreamer.h"

#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"
#include "VyrLoggingCategory.h"

#include <QDeadlineTimer>
#include <QUrl>

VYR_LOGGING_CATEGORY(VideoReceiverLog, "VideoReceiverLog")

namespace {

constexpr const char* kRtpVideoCaps = "application/x-rtp, media=(string)video";

/// Whether the pad's caps (by query) could be RTP.
bool padIsRtp(GstPad* pad, bool videoOnly)
{
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    if (!caps) {
        return false;
    }
    bool rtp = false;
    // ANY caps intersect with everything and so prove nothing; they count as not RTP. This is what
    // a udpsrc without a caps setting reports.
    if (!gst_caps_is_any(caps)) {
        GstCaps* filter = gst_caps_from_string(videoOnly ? kRtpVideoCaps : "application/x-rtp");
        rtp = filter && gst_caps_can_intersect(caps, filter);
        if (filter) {
            gst_caps_unref(filter);
        }
    }
    gst_caps_unref(caps);
    return rtp;
}

// Takes the pointer by reference and clears it, so a second release does nothing and later tests
// of a member such as _pipeline see that it is gone.
void releaseElement(GstElement*& element)
{
    if (element) {
        gst_object_unref(element);
        element = nullptr;
    }
}

/// Takes an element out of the bin that holds it, stops it and drops our reference.
void removeAndRelease(GstElement*& element)
{
    if (!element) {
        return;
    }
    // The parent comes with a reference, dropped again below. Removal takes away the bin's
    // reference to the element; ours keeps it alive until it has reached the NULL state, which
    // GStreamer requires before an element is freed.
    GstObject* parent = gst_element_get_parent(element);
    if (parent) {
        gst_bin_remove(GST_BIN(parent), element);
        gst_object_unref(parent);
    }
    gst_element_set_state(element, GST_STATE_NULL);
    releaseElement(element);
}

/// The frame size the first structure of caps gives (0 for a dimension it lacks); an invalid
/// size for caps without a structure.
QSize capsFrameSize(const GstCaps* caps)
{
    if (!caps || gst_caps_get_size(caps) == 0) {
        return QSize();
    }
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    gint width = 0;
    gint height = 0;
    gst_structure_get_int(structure, "width", &width);
    gst_structure_get_int(structure, "height", &height);
    return QSize(width, height);
}

/// Takes the (possibly floating) reference of a new element as ours.
GstElement* hold(GstElement* element)
{
    // A new element has a floating reference that the first gst_bin_add would claim for the bin.
    // Sinking it here makes it ours, so the bin takes a second one and our pointer stays valid
    // after gst_bin_remove.
    return element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr;
}

} // namespace

//-----------------------------------------------------------------------------

GstVideoReceiver::Worker::Worker(QObject* parent)
    : QThread(parent)
{
}

// False only on the worker's own thread, so a task that calls a public method runs it inline
// instead of queueing it again behind other tasks.
bool GstVideoReceiver::Worker::needDispatch() const
{
    return QThread::currentThread() != this;
}

// Tasks run one at a time in the order they were queued. Any thread may call this, the worker
// included, because run() does not hold the lock while a task executes.
void GstVideoReceiver::Worker::dispatch(Task task)
{
    QMutexLocker lock(&_taskQueueSync);
    _taskQueue.push_back(std::move(task));
    _taskQueueUpdate.wakeOne();
}

// The flag is set by a task, not directly: what was queued earlier still runs, and a worker asleep
// on an empty queue is woken by the same push. Tasks queued later stay in the queue until
// discardPending().
void GstVideoReceiver::Worker::shutdown()
{
    dispatch([this]() { _shutdown = true; });
}

void GstVideoReceiver::Worker::discardPending()
{
    QMutexLocker lock(&_taskQueueSync);
    _taskQueue.clear();
}

void GstVideoReceiver::Worker::run()
{
    while (!_shutdown) {
        Task task;
        {
            QMutexLocker lock(&_taskQueueSync);
            // A loop, because a wait may return while the queue is still empty, and front() on an
            // empty queue is undefined.
            while (_taskQueue.empty()) {
                _taskQueueUpdate.wait(&_taskQueueSync);
            }
            task = std::move(_taskQueue.front());
            _taskQueue.pop_front();
        }
        // Called with the lock released: a task may take long inside GStreamer, or call
        // dispatch(), which locks the same mutex.
        task();
    }
}

//-----------------------------------------------------------------------------

GstVideoReceiver::GstVideoReceiver(QObject* parent)
    : VideoReceiver(parent)
    , _watchdogTimer(new ProtocolTimer(this))
    , _worker(new Worker)
{
    _worker->start(QThread::TimeCriticalPriority);
    connect(_watchdogTimer, &ProtocolTimer::timeout, this, &GstVideoReceiver::_watchdog);
    // One tick per second suits _nowSeconds(), which counts whole seconds.
    _watchdogTimer->start(1000);
}

GstVideoReceiver::~GstVideoReceiver()
{
    // No further watchdog task is queued from here on.
    _watchdogTimer->stop();
    // A pipeline still running calls into this object from its streaming threads: it goes
    // down on the worker, after whatever was queued before.
    _worker->dispatch([this]() {
        if (_pipeline) {
            stop();
        }
    });
    // Queued behind the stop task above, so the pipeline is down before the worker's loop ends.
    _worker->shutdown();
    // The worker's tasks use this object: it stays until the worker has ended, however long
    // a task hangs inside GStreamer.
    if (!_worker->wait(_workerShutdownWarnMsecs)) {
        qCCritical(VideoReceiverLog) << "Worker did not end in time, waiting for it" << uriForLog(_uri);
        _worker->wait();
    }
    // GStreamer callbacks may have queued tasks behind the shutdown task. They refer to this
    // object and must not run any more.
    _worker->discardPending();
    delete _worker;
    _worker = nullptr;
}

QString GstVideoReceiver::uriForLog(const QString& uri)
{
    const int schemeEnd = uri.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0) {
        return uri;
    }
    const int userStart = schemeEnd + 3;
    const int at = uri.lastIndexOf(QLatin1Char('@'));
    if (at < userStart) {
        return uri;
    }
    const int colon = uri.indexOf(QLatin1Char(':'), userStart);
    if (colon < 0 || colon > at) {
        return uri;
    }
    return uri.left(colon) + uri.mid(at);
}

bool GstVideoReceiver::_needDispatch() const
{
    return _worker->needDispatch();
}

void GstVideoReceiver::_dispatch(GstVideoReceiver::Worker::Task task)
{
    _worker->dispatch(std::move(task));
}

// The clock is monotonic, so setting the system time neither causes nor hides a timeout. The
// members that store this value use 0 for "nothing seen yet".
qint64 GstVideoReceiver::_nowSeconds()
{
    return ProtocolTimeSource::instance()->monotonicMSecs() / 1000;
}

// GStreamer writes the graph file only when GST_DEBUG_DUMP_DOT_DIR is set; otherwise the macro has
// no effect.
void GstVideoReceiver::_dumpPipeline(const char* name)
{
    if (_pipeline) {
        GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(_pipeline), GST_DEBUG_GRAPH_SHOW_ALL, name);
    }
}

// Builds the source, the tee and both closed branches, then sets the pipeline playing. STATUS_OK
// says only that the state change did not fail: whether a stream arrives shows later through
// streamingChanged, or through timeout when it stays silent.
void GstVideoReceiver::start(const QString& uri, unsigned timeout, int buffer)
{
    if (_needDispatch()) {
        // The caller's string may be gone by the time the task runs, so the task holds its own
        // copy.
        const QString cachedUri = uri;
        _dispatch([this, cachedUri, timeout, buffer]() { start(cachedUri, timeout, buffer); });
        return;
    }

    if (_pipeline) {
        qCDebug(VideoReceiverLog) << "Already running!" << uriForLog(_uri);
        emit onStartComplete(STATUS_INVALID_STATE);
        return;
    }
    if (uri.isEmpty()) {
        qCDebug(VideoReceiverLog) << "Failed because URI is not specified";
        emit onStartComplete(STATUS_INVALID_URL);
        return;
    }

    _uri = uri;
    _timeout = timeout;
    _buffer = buffer;
    // A value left from the previous stream would make _handleEOS take the first branch EOS for
    // the end of the whole stream.
    _endOfStream = false;
    // Tasks queued by an earlier pipeline carry its number and can be told apart. If pipeline 4
    // posts two errors, the first stops it; should start() have made 5 the current one before the
    // second task runs, that task finds 4 and leaves the new pipeline alone.
    _pipelineGeneration++;

    qCDebug(VideoReceiverLog) << "Starting" << uriForLog(_uri) << ", buffer" << _buffer;

    bool running = false;

    // Runs once; a failure breaks out to the common clean-up below. That clean-up releases the
    // members, whereas the two queues are local and have to be released before each break until
    // the pipeline holds them.
    do {
        if (!(_tee = hold(gst_element_factory_make("tee", nullptr)))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('tee') failed";
            break;
        }
        _lastSourceFrameTime = 0;

        GstElement* decoderQueue = gst_element_factory_make("queue", nullptr);
        if (!decoderQueue) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('queue') failed";
            break;
        }
        decoderQueue = hold(decoderQueue);
        if (!(_decoderValve = hold(gst_element_factory_make("valve", nullptr)))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('valve') failed";
            gst_object_unref(decoderQueue);
            break;
        }
        // Closed until a decoder is linked behind it. A closed valve swallows its input, while
        // pushing into an unlinked pad can send a flow error back up to the source.
        g_object_set(_decoderValve, "drop", TRUE, nullptr);
        _frameSizeRefused = false;
        // The probe sits at the valve's input, ahead of the dropping, so the frame size is already
        // judged while the valve is still closed and before a decoder is attached.
        if (GstPad* valveSink = gst_element_get_static_pad(_decoderValve, "sink")) {
            gst_pad_add_probe(valveSink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER
                                                                      | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              _frameSizeProbe, this, nullptr);
            gst_object_unref(valveSink);
        }

        GstElement* recorderQueue = gst_element_factory_make("queue", nullptr);
        if (!recorderQueue) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('queue') failed";
            gst_object_unref(decoderQueue);
            break;
        }
        recorderQueue = hold(recorderQueue);
        if (!(_recorderValve = hold(gst_element_factory_make("valve", nullptr)))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('valve') failed";
            gst_object_unref(decoderQueue);
            gst_object_unref(recorderQueue);
            break;
        }
        // startRecording opens this valve once a file sink is linked. stop() reads the same
        // property to learn whether a recording is being written.
        g_object_set(_recorderValve, "drop", TRUE, nullptr);

        if (!(_pipeline = hold(gst_pipeline_new("receiver")))) {
            qCCritical(VideoReceiverLog) << "gst_pipeline_new() failed";
            gst_object_unref(decoderQueue);
            gst_object_unref(recorderQueue);
            break;
        }
        // A bin normally posts EOS only when all its sinks have received it. With message-forward
        // it also passes on each sink's own EOS, wrapped in a "GstBinForwarded" message, which is
        // how the end of one branch is noticed while the other keeps playing.
        g_object_set(_pipeline, "message-forward", TRUE, nullptr);

        if (!(_source = hold(_makeSource(uri)))) {
            qCCritical(VideoReceiverLog) << "_makeSource() failed";
            gst_object_unref(decoderQueue);
            gst_object_unref(recorderQueue);
            break;
        }

        // The silence watchdog counts data where it enters the pipeline: at the source
        // element's own output, ahead of the jitter buffer (which holds the newest data for its
        // latency, so that a stream that has just come back would still look silent and the
        // pipeline holding its first keyframe would be torn down) and of the parser (which
        // hands nothing on before the stream's parameter sets and a keyframe). A source whose
        // pads come later (RTSP, with its own short jitter buffer) is counted at the parser.
        GstPad* dataPad = nullptr;
        if (GstElement* sourceElement = gst_bin_get_by_name(GST_BIN(_source), "source")) {
            dataPad = gst_element_get_static_pad(sourceElement, "src");
            gst_object_unref(sourceElement);
        }
        if (!dataPad) {
            if (GstElement* parser = gst_bin_get_by_name(GST_BIN(_source), "parser")) {
                dataPad = gst_element_get_static_pad(parser, "sink");
                gst_object_unref(parser);
            }
        }
        if (!dataPad) {
            dataPad = gst_element_get_static_pad(_tee, "sink");
        }
        if (!dataPad) {
            qCCritical(VideoReceiverLog) << "gst_element_get_static_pad() failed";
            gst_object_unref(decoderQueue);
            gst_object_unref(recorderQueue);
            break;
        }
        // Buffer lists are watched as well, because a source may push several packets in one list
        // and these would otherwise not count as data.
        gst_pad_add_probe(dataPad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          _sourceDataProbe, this, nullptr);
        gst_object_unref(dataPad);

        gst_bin_add_many(GST_BIN(_pipeline), _source, _tee, decoderQueue, _decoderValve, recorderQueue, _recorderValve, nullptr);
        // The pipeline holds the queues from here on.
        gst_object_unref(decoderQueue);
        gst_object_unref(recorderQueue);

        GstPad* srcPad = nullptr;
        GstIterator* it = gst_element_iterate_src_pads(_source);
        if (it) {
            GValue vpad = G_VALUE_INIT;
            if (gst_iterator_next(it, &vpad) == GST_ITERATOR_OK) {
                // The duplicate is a reference of its own, so the pad stays valid once the value
                // and the iterator are cleared.
                srcPad = GST_PAD(g_value_dup_object(&vpad));
                g_value_reset(&vpad);
            }
            g_value_unset(&vpad);
            gst_iterator_free(it);
        }
        // An output pad that exists already is linked now. Otherwise it comes when parsebin has
        // recognised the stream, and _onNewPad links it then, on a streaming thread.
        if (srcPad) {
            _onNewSourcePad(srcPad);
            gst_object_unref(srcPad);
        } else {
            g_signal_connect(_source, "pad-added", G_CALLBACK(_onNewPad), this);
        }

        if (!gst_element_link_many(_tee, decoderQueue, _decoderValve, nullptr)) {
            qCCritical(VideoReceiverLog) << "Unable to link decoder queue" << uriForLog(_uri);
            break;
        }
        if (!gst_element_link_many(_tee, recorderQueue, _recorderValve, nullptr)) {
            qCCritical(VideoReceiverLog) << "Unable to link recorder queue" << uriForLog(_uri);
            break;
        }

        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
        if (bus) {
            // Messages are handled (and dropped) as they are posted: none piles up in the bus.
            gst_bus_set_sync_handler(bus, _busSyncHandler, this, nullptr);
            gst_object_unref(bus);
        }

        _dumpPipeline("pipeline-initial");
        // Only an outright failure counts. A live source commonly answers with ASYNC or
        // NO_PREROLL, and both are normal here.
        running = gst_element_set_state(_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    } while (false);

    if (!running) {
        qCCritical(VideoReceiverLog) << "Failed" << uriForLog(_uri);
        if (_pipeline) {
            GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
            if (bus) {
                // Taken off before the pipeline goes down, so that messages posted on the way down
                // queue no further tasks.
                gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
                gst_object_unref(bus);
            }
            gst_element_set_state(_pipeline, GST_STATE_NULL);
        }
        releaseElement(_pipeline);
        releaseElement(_source);
        releaseElement(_tee);
        releaseElement(_decoderValve);
        releaseElement(_recorderValve);
        _streaming = false;
        emit onStartComplete(STATUS_FAIL);
        return;
    }

    _dumpPipeline("pipeline-started");
    qCDebug(VideoReceiverLog) << "Started" << uriForLog(_uri);
    emit onStartComplete(STATUS_OK);
}

// Takes the whole pipeline down, finishing a running recording first, and reports onStopComplete.
// A receiver that was started before but has no pipeline now reports it too. The bus handler goes
// first, then the elements stop, then the branches are dismantled, and the pipeline itself is
// released last.
void GstVideoReceiver::stop()
{
    if (_needDispatch()) {
        _dispatch([this]() { stop(); });
        return;
    }

    if (_uri.isEmpty()) {
        qCWarning(VideoReceiverLog) << "Stop called on empty URI";
        return;
    }

    qCDebug(VideoReceiverLog) << "Stopping" << uriForLog(_uri);

    if (_pipeline) {
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(_pipeline));
        if (bus) {
            // The sync handler drops each message it sees. With it removed, the EOS or error
            // awaited below stays in the bus, where gst_bus_timed_pop_filtered can fetch it.
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);

            gboolean recordingValveClosed = TRUE;
            // An open valve means that a file is still being written, and only then is it worth
            // waiting for the stream to drain.
            g_object_get(_recorderValve, "drop", &recordingValveClosed, nullptr);

            if (recordingValveClosed == FALSE) {
                // Let the muxer write its trailer; a dead stream does not hold the stop up.
                gst_element_send_event(_pipeline, gst_event_new_eos());
                GstMessage* message = gst_bus_timed_pop_filtered(
                    bus, static_cast<GstClockTime>(kStopDrainTimeoutMsecs) * GST_MSECOND,
                    static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
                if (message) {
                    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                        GError* error = nullptr;
                        gst_message_parse_error(message, &error, nullptr);
                        qCCritical(VideoReceiverLog) << "Error stopping pipeline!" << uriForLog(_uri)
                                                     << GStreamer::redactCredentials(QString::fromUtf8(error ? error->message : ""));
                        g_clear_error(&error);
                    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                        qCDebug(VideoReceiverLog) << "End of stream received!" << uriForLog(_uri);
                    }
                    gst_message_unref(message);
                } else {
                    qCCritical(VideoReceiverLog) << "gst_bus_timed_pop_filtered() failed" << uriForLog(_uri);
                }
            }
        } else {
            qCCritical(VideoReceiverLog) << "gst_pipeline_get_bus() failed" << uriForLog(_uri);
        }

        if (gst_element_set_state(_pipeline, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE) {
            // An element that failed (a video sink without its window system) can hold the
            // pipeline's way down up: every element goes down on its own, so that no source
            // keeps streaming into a receiver that is gone.
            qCCritical(VideoReceiverLog) << "The pipeline did not stop as a whole, stopping its elements" << uriForLog(_uri);
            GstIterator* it = gst_bin_iterate_elements(GST_BIN(_pipeline));
            GValue item = G_VALUE_INIT;
            bool done = false;
            while (!done) {
                switch (gst_iterator_next(it, &item)) {
                case GST_ITERATOR_OK:
                    gst_element_set_state(GST_ELEMENT(g_value_get_object(&item)), GST_STATE_NULL);
                    g_value_reset(&item);
                    break;
                // The set of elements changed during the walk. After the resync the iteration
                // begins again, and setting an element to NULL a second time does no harm.
                case GST_ITERATOR_RESYNC:
                    gst_iterator_resync(it);
                    break;
                default:
                    done = true;
                    break;
                }
            }
            g_value_unset(&item);
            gst_iterator_free(it);
            gst_element_set_state(_pipeline, GST_STATE_NULL);
        }

        if (bus) {
            // Messages still in the bus hold references to the elements that posted them; flushing
            // lets these go.
            gst_bus_set_flushing(bus, TRUE);
            gst_object_unref(bus);
        }

        // Stopping also drops the video sink: the owner attaches it again after the next start.
        if (_fileSink) {
            _shutdownRecordingBranch();
        }
        // A sink can be kept without a decoder, when no stream ever arrived, so either one alone
        // calls for the clean-up.
        if (_videoSink || _decoder) {
            _shutdownDecodingBranch();
        }

        // Comes after the branches, whose clean-up still removes elements from the pipeline.
        releaseElement(_pipeline);
        releaseElement(_source);
        releaseElement(_tee);
        releaseElement(_decoderValve);
        releaseElement(_recorderValve);
        _lastSourceFrameTime = 0;

        if (_streaming) {
            _streaming = false;
            qCDebug(VideoReceiverLog) << "Streaming stopped" << uriForLog(_uri);
            emit streamingChanged(false);
        } else {
            qCDebug(VideoReceiverLog) << "Streaming did not start" << uriForLog(_uri);
        }
    }

    qCDebug(VideoReceiverLog) << "Stopped" << uriForLog(_uri);
    emit onStopComplete(STATUS_OK);
}

// Attaches a video sink. If the stream is already flowing, the decoder is built here; otherwise
// the sink is only kept, and the task queued by _onNewSourcePad builds the decoder when the
// source's pad appears. Both ways report STATUS_OK, so this is no sign of a picture yet:
// decodingChanged(true) follows with the first frame at the sink.
void GstVideoReceiver::startDecoding(void* sink)
{
    if (!sink) {
        qCCritical(VideoReceiverLog) << "VideoSink is NULL" << uriForLog(_uri);
        return;
    }

    if (_needDispatch()) {
        // The queued task holds a reference of its own, so the sink survives if the caller lets go
        // of it before the task runs.
        GstElement* videoSink = GST_ELEMENT(gst_object_ref(sink));
        _dispatch([this, videoSink]() {
            startDecoding(videoSink);
            gst_object_unref(videoSink);
        });
        return;
    }

    // Without a pipeline a sink kept from an earlier call gives way to the new one. With a
    // pipeline the first sink stays and the call is refused below.
    if (!_pipeline && _videoSink) {
        _releaseVideoSink();
    }

    if (_videoSink || _decoding) {
        qCDebug(VideoReceiverLog) << "Already decoding!" << uriForLog(_uri);
        emit onStartDecodingComplete(STATUS_INVALID_STATE);
        return;
    }

    GstElement* videoSink = GST_ELEMENT(sink);
    GstPad* pad = gst_element_get_static_pad(videoSink, "sink");
    if (!pad) {
        qCCritical(VideoReceiverLog) << "Unable to find sink pad of video sink" << uriForLog(_uri);
        emit onStartDecodingComplete(STATUS_FAIL);
        return;
    }

    // Zero makes the watchdog count video silence from a fresh start, not from the last frame of
    // an earlier decoder.
    _lastVideoFrameTime = 0;
    // This probe is what turns _decoding on. Its id is kept because the sink can outlive this use
    // with its owner, and the probe must then be gone.
    _videoSinkProbeId = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, _videoSinkProbe, this, nullptr);
    gst_object_unref(pad);

    _videoSink = GST_ELEMENT(gst_object_ref(videoSink));
    _removingDecoder = false;

    if (!_streaming) {
        emit onStartDecodingComplete(STATUS_OK);
        return;
    }

    if (!_addDecoder(_decoderValve)) {
        qCCritical(VideoReceiverLog) << "_addDecoder() failed" << uriForLog(_uri);
        _releaseVideoSink();
        emit onStartDecodingComplete(STATUS_FAIL);
        return;
    }

    // Opened last, when the decoder is linked and can take the data.
    g_object_set(_decoderValve, "drop", FALSE, nullptr);
    qCDebug(VideoReceiverLog) << "Decoding started" << uriForLog(_uri);
    emit onStartDecodingComplete(STATUS_OK);
}

// Only begins the removal: the valve closes, the branch is unlinked and gets an EOS. Once the sink
// has passed that EOS, _handleEOS dismantles the branch in a later task, so onStopDecodingComplete
// is emitted before decodingChanged(false).
void GstVideoReceiver::stopDecoding()
{
    if (_needDispatch()) {
        _dispatch([this]() { stopDecoding(); });
        return;
    }

    qCDebug(VideoReceiverLog) << "Stopping decoding" << uriForLog(_uri);

    if (!_pipeline || !_decoding) {
        qCDebug(VideoReceiverLog) << "Not decoding!" << uriForLog(_uri);
        emit onStopDecodingComplete(STATUS_INVALID_STATE);
        return;
    }

    g_object_set(_decoderValve, "drop", TRUE, nullptr);
    // Set before the EOS goes out. It tells _handleEOS which branch the returning EOS is about,
    // and keeps the watchdog from taking the drying-up picture for a stalled decoder.
    _removingDecoder = true;
    const bool ret = _unlinkBranch(_decoderValve);
    emit onStopDecodingComplete(ret ? STATUS_OK : STATUS_FAIL);
}

// Attaches a muxer and file to the running pipeline. The order is fixed: link the sink, bring it
// to the pipeline's state, install the keyframe probe, and only then open the valve. STATUS_OK
// means the branch is in place; recordingStarted follows when the first keyframe goes into the
// file.
void GstVideoReceiver::startRecording(const QString& videoFile, FILE_FORMAT format)
{
    if (_needDispatch()) {
        const QString cachedVideoFile = videoFile;
        _dispatch([this, cachedVideoFile, format]() { startRecording(cachedVideoFile, format); });
        return;
    }

    qCDebug(VideoReceiverLog) << "Starting recording" << uriForLog(_uri);

    if (!_pipeline) {
        qCDebug(VideoReceiverLog) << "Streaming is not active!" << uriForLog(_uri);
        emit onStartRecordingComplete(STATUS_INVALID_STATE);
        return;
    }
    if (_recording) {
        qCDebug(VideoReceiverLog) << "Already recording!" << uriForLog(_uri);
        emit onStartRecordingComplete(STATUS_INVALID_STATE);
        return;
    }

    qCDebug(VideoReceiverLog) << "New video file:" << videoFile << uriForLog(_uri);

    if (!(_fileSink = hold(_makeFileSink(videoFile, format)))) {
        qCCritical(VideoReceiverLog) << "_makeFileSink() failed" << uriForLog(_uri);
        emit onStartRecordingComplete(STATUS_FAIL);
        return;
    }

    _removingRecorder = false;

    gst_bin_add(GST_BIN(_pipeline), _fileSink);

    if (!gst_element_link(_recorderValve, _fileSink)) {
        qCCritical(VideoReceiverLog) << "Failed to link valve and file sink" << uriForLog(_uri);
        // The sink has not left the NULL state yet, so it can be released without the state change
        // that the failure path further down needs.
        gst_bin_remove(GST_BIN(_pipeline), _fileSink);
        releaseElement(_fileSink);
        emit onStartRecordingComplete(STATUS_FAIL);
        return;
    }

    // An element added to a running pipeline does not follow its state by itself; left in NULL,
    // the sink would take no data.
    gst_element_sync_state_with_parent(_fileSink);

    // Buffers are dropped until the first keyframe, and the file's timeline starts there.
    GstPad* probepad = gst_element_get_static_pad(_recorderValve, "src");
    if (!probepad) {
        qCCritical(VideoReceiverLog) << "gst_element_get_static_pad() failed" << uriForLog(_uri);
        gst_element_unlink(_recorderValve, _fileSink);
        gst_bin_remove(GST_BIN(_pipeline), _fileSink);
        gst_element_set_state(_fileSink, GST_STATE_NULL);
        releaseElement(_fileSink);
        emit onStartRecordingComplete(STATUS_FAIL);
        return;
    }
    // Installed while the valve is still closed, so that no buffer gets past before the probe is
    // watching.
    gst_pad_add_probe(probepad, GST_PAD_PROBE_TYPE_BUFFER, _keyframeWatch, this, nullptr);
    gst_object_unref(probepad);

    g_object_set(_recorderValve, "drop", FALSE, nullptr);

    _recording = true;
    _dumpPipeline("pipeline-with-filesink");
    qCDebug(VideoReceiverLog) << "Recording started" << uriForLog(_uri);
    emit onStartRecordingComplete(STATUS_OK);
    emit recordingChanged(_recording);
}

// Begins the removal just as stopDecoding does. onStopRecordingComplete says that the EOS was
// sent; the file is finished only when recordingChanged(false) is emitted, after the muxer has
// written its trailer.
void GstVideoReceiver::stopRecording()
{
    if (_needDispatch()) {
        _dispatch([this]() { stopRecording(); });
        return;
    }

    qCDebug(VideoReceiverLog) << "Stopping recording" << uriForLog(_uri);

    if (!_pipeline || !_recording) {
        qCDebug(VideoReceiverLog) << "Not recording!" << uriForLog(_uri);
        emit onStopRecordingComplete(STATUS_INVALID_STATE);
        return;
    }

    g_object_set(_recorderValve, "drop", TRUE, nullptr);
    _removingRecorder = true;
    const bool ret = _unlinkBranch(_recorderValve);
    emit onStopRecordingComplete(ret ? STATUS_OK : STATUS_FAIL);
}

void GstVideoReceiver::takeScreenshot(const QString& imageFile)
{
    if (_needDispatch()) {
        const QString cachedImageFile = imageFile;
        _dispatch([this, cachedImageFile]() { takeScreenshot(cachedImageFile); });
        return;
    }
    emit onTakeScreenshotComplete(STATUS_NOT_IMPLEMENTED);
}

// The timer fires outside the worker, so the check itself is queued: the pipeline may only be
// looked at and stopped on the worker thread.
void GstVideoReceiver::_watchdog()
{
    _dispatch([this]() {
        if (!_pipeline) {
            return;
        }

        const qint64 now = _nowSeconds();
        // Counting starts with the first tick that finds no data, so the time spent building the
        // pipeline is not held against the stream.
        if (_lastSourceFrameTime == 0) {
            _lastSourceFrameTime = now;
        }
        const qint64 sourceSilence = now - _lastSourceFrameTime;
        // With a _timeout of 5 and no data since second 100, second 105 gives a silence of 5,
        // which is still allowed, and second 106 stops the stream.
        if (sourceSilence > static_cast<qint64>(_timeout)) {
            qCDebug(VideoReceiverLog) << "Stream timeout, no frames for " << sourceSilence << uriForLog(_uri);
            // Emitted ahead of stop(), and so ahead of onStopComplete, which lets a listener tell
            // this stop from one that was asked for.
            emit timeout();
            stop();
            return;
        }

        // _decoding is set by the first frame at the sink, so a decoder still waiting for a
        // keyframe is not timed out here. Afterwards the picture gets twice the source's time:
        // with a _timeout of 5, more than 10 seconds without a frame.
        if (_decoding && !_removingDecoder) {
            if (_lastVideoFrameTime == 0) {
                _lastVideoFrameTime = now;
            }
            const qint64 videoSilence = now - _lastVideoFrameTime;
            if (videoSilence > static_cast<qint64>(_timeout) * 2) {
                qCDebug(VideoReceiverLog) << "Video decoder timeout, no frames for " << videoSilence << uriForLog(_uri);
                emit timeout();
                stop();
            }
        }
    });
}

// An EOS can have several causes, and the flags decide which one applies. If the source itself
// ended, everything stops. Otherwise the branch that is being removed is dismantled, the decoding
// one first. One call takes down one branch at most, so a second branch waits for its own EOS. An
// EOS that fits none of these is ignored.
void GstVideoReceiver::_handleEOS()
{
    if (_needDispatch()) {
        _dispatch([this]() { _handleEOS(); });
        return;
    }

    if (!_pipeline) {
        return;
    }

    if (_endOfStream) {
        stop();
    } else if (_decoding && _removingDecoder) {
        _shutdownDecodingBranch();
    } else if (_recording && _removingRecorder) {
        _shutdownRecordingBranch();
    }
}

// Builds "sourcebin": the source element for the URI's scheme, a demuxer or jitter buffer where
// needed, and a parsebin named "parser". The bin has no output pad yet when it is returned;
// _wrapWithGhostPad adds one when the parser has recognised the stream. The element names matter,
// because start() looks up "source" and "parser" to place its data probe. Returns null on failure.
GstElement* GstVideoReceiver::_makeSource(const QString& uri)
{
    if (uri.isEmpty()) {
        qCCritical(VideoReceiverLog) << "Failed because URI is not specified";
        return nullptr;
    }

    // The scheme is the URI's own prefix: a text further on ("...?via=tcp://...") decides nothing.
    auto scheme = [&uri](const char* prefix) { return uri.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    const bool isTaisync = scheme("tsusb://");
    const bool isUdp264  = scheme("udp://");
    const bool isRtsp    = scheme("rtsp://");
    const bool isUdp265  = scheme("udp265://");
    const bool isTcpMPEGTS = scheme("tcp://");
    const bool isUdpMPEGTS = scheme("mpegts://");

    const QUrl url(uri);

    // These pointers are non-null only while this function owns the element. Once an element is in
    // the bin its pointer is cleared, so that the clean-up at the end does not drop a reference
    // that belongs to the bin.
    GstElement* source = nullptr;
    GstElement* buffer = nullptr;
    GstElement* tsdemux = nullptr;
    GstElement* parser = nullptr;
    GstElement* bin = nullptr;
    GstElement* srcbin = nullptr;

    do {
        if (isTcpMPEGTS) {
            if ((source = gst_element_factory_make("tcpclientsrc", "source"))) {
                g_object_set(source, "host", url.host().toUtf8().constData(), "port", url.port(), nullptr);
            }
        } else if (isRtsp) {
            if ((source = gst_element_factory_make("rtspsrc", "source"))) {
                // latency is in milliseconds and timeout in microseconds. The cast is needed
                // because timeout is a 64-bit property and a variable argument list passes the
                // value exactly as it is written.
                g_object_set(source, "location", uri.toUtf8().constData(), "latency", 17, "udp-reconnect", 1,
                             "timeout", static_cast<guint64>(_udpReconnect_us), nullptr);
            }
        } else if (isUdp264 || isUdp265 || isUdpMPEGTS || isTaisync) {
            if ((source = gst_element_factory_make("udpsrc", "source"))) {
                const QString udpUri = QStringLiteral("udp://%1:%2").arg(url.host()).arg(url.port());
                g_object_set(source, "uri", udpUri.toUtf8().constData(), nullptr);

                GstCaps* caps = nullptr;
                if (isUdp264) {
                    if (!(caps = gst_caps_from_string(
                              "application/x-rtp, media=(string)video, clock-rate=(int)90000, encoding-name=(string)H264"))) {
                        qCCritical(VideoReceiverLog) << "gst_caps_from_string() failed";
                        break;
                    }
                } else if (isUdp265) {
                    if (!(caps = gst_caps_from_string(
                              "application/x-rtp, media=(string)video, clock-rate=(int)90000, encoding-name=(string)H265"))) {
                        qCCritical(VideoReceiverLog) << "gst_caps_from_string() failed";
                        break;
                    }
                }
                if (caps) {
                    g_object_set(source, "caps", caps, nullptr);
                    gst_caps_unref(caps);
                }
            }
        } else {
            qCDebug(VideoReceiverLog) << "URI is not recognized" << uriForLog(uri);
        }

        if (!source) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make() for data source failed";
            break;
        }

        if (!(bin = gst_bin_new("sourcebin"))) {
            qCCritical(VideoReceiverLog) << "gst_bin_new('sourcebin') failed";
            break;
        }
        if (!(parser = gst_element_factory_make("parsebin", "parser"))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('parsebin') failed";
            break;
        }

        gst_bin_add_many(GST_BIN(bin), source, parser, nullptr);
        GstElement* src = source;
        source = nullptr;
        GstElement* bparser = parser;
        parser = nullptr;

        // The transport-stream sources go through a demuxer, which takes the source's place.
        bool demuxed = false;
        if (isTcpMPEGTS || isUdpMPEGTS) {
            if (!(tsdemux = gst_element_factory_make("tsdemux", nullptr))) {
                qCCritical(VideoReceiverLog) << "gst_element_factory_make('tsdemux') failed";
                break;
            }
            gst_bin_add(GST_BIN(bin), tsdemux);
            if (!gst_element_link(src, tsdemux)) {
                qCCritical(VideoReceiverLog) << "gst_element_link() failed";
                // The bin holds the demuxer already; clearing the pointer keeps the clean-up from
                // releasing it twice.
                tsdemux = nullptr;
                break;
            }
            src = tsdemux;
            tsdemux = nullptr;
            demuxed = true;
        }

        int probeRes = 0;
        gst_element_foreach_src_pad(src, _padProbe, &probeRes);

        if (probeRes & 1) {
            if ((probeRes & 2) && _buffer >= 0) {
                if (!(buffer = gst_element_factory_make("rtpjitterbuffer", nullptr))) {
                    qCCritical(VideoReceiverLog) << "gst_element_factory_make('rtpjitterbuffer') failed";
                    break;
                }
                gst_bin_add(GST_BIN(bin), buffer);
                GstElement* jitter = buffer;
                buffer = nullptr;
                if (!gst_element_link_many(src, jitter, bparser, nullptr)) {
                    qCCritical(VideoReceiverLog) << "gst_element_link() failed";
                    break;
                }
            } else {
                if (!gst_element_link(src, bparser)) {
                    qCCritical(VideoReceiverLog) << "gst_element_link() failed";
                    break;
                }
            }
        } else {
            // The parser travels as plain user data without a reference, which works because it
            // lives in the same bin as src.
            g_signal_connect(src, "pad-added", G_CALLBACK(demuxed ? _linkDemuxerPad : _linkPad), bparser);
        }

        // Each pad that parsebin adds becomes a pad of the bin. That in turn raises the bin's own
        // "pad-added", which start() connects to _onNewPad.
        g_signal_connect(bparser, "pad-added", G_CALLBACK(_wrapWithGhostPad), nullptr);

        srcbin = bin;
        bin = nullptr;
    } while (false);

    // Reached with a bin only on failure; it takes the elements inside it along. The ones released
    // one by one below never got into it.
    if (bin) {
        gst_object_unref(bin);
    }
    if (parser) {
        gst_object_unref(parser);
    }
    if (tsdemux) {
        gst_object_unref(tsdemux);
    }
    if (buffer) {
        gst_object_unref(buffer);
    }
    if (source) {
        gst_object_unref(source);
    }
    return srcbin;
}

// decodebin picks the actual decoder by rank, so the ranks set by GStreamer::blacklist decide here
// which decoder family is tried first.
GstElement* GstVideoReceiver::_makeDecoder(GstCaps* /*caps*/, GstElement* /*videoSink*/)
{
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    if (!decoder) {
        qCCritical(VideoReceiverLog) << "gst_element_factory_make('decodebin') failed";
    }
    return decoder;
}

// Builds a bin of an optional parser, the muxer and a filesink, with one input pad named "sink"
// for startRecording to link. Returns null on failure.
GstElement* GstVideoReceiver::_makeFileSink(const QString& videoFile, FILE_FORMAT format)
{
    // format is the index, so the order has to follow the FILE_FORMAT values from MKV to MP4.
    static const char* const kMuxers[] = {"matroskamux", "qtmux", "mp4mux"};

    if (format < FILE_FORMAT_MKV || format > FILE_FORMAT_MP4) {
        qCCritical(VideoReceiverLog) << "Unsupported file format";
        return nullptr;
    }

    // The stream's parser in front of the muxer: the muxers take H.264 and H.265 only in the
    // packetised form, the stream may come as a byte stream.
    const char* parserName = nullptr;
    {
        // The current caps are the format really flowing, and they reach the valve's input even
        // while it is closed. Before any stream has arrived there are none, and the muxer is then
        // fed without a parser.
        GstPad* valvePad = _recorderValve ? gst_element_get_static_pad(_recorderValve, "sink") : nullptr;
        GstCaps* caps = valvePad ? gst_pad_get_current_caps(valvePad) : nullptr;
        if (caps && gst_caps_get_size(caps) > 0) {
            const gchar* media = gst_structure_get_name(gst_caps_get_structure(caps, 0));
            if (g_strcmp0(media, "video/x-h264") == 0) {
                parserName = "h264parse";
            } else if (g_strcmp0(media, "video/x-h265") == 0) {
                parserName = "h265parse";
            }
        }
        if (caps) {
            gst_caps_unref(caps);
        }
        if (valvePad) {
            gst_object_unref(valvePad);
        }
    }

    GstElement* mux = nullptr;
    GstElement* sink = nullptr;
    GstElement* parser = nullptr;
    GstElement* fileSink = nullptr;
    GstElement* bin = nullptr;
    GstPad* muxPad = nullptr;
    // Stays true until the bin holds the elements. After that, releasing the bin frees them, and
    // releasing them one by one as well would be once too often.
    bool releaseElements = true;

    do {
        if (!(mux = gst_element_factory_make(kMuxers[format], nullptr))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('" << kMuxers[format] << "') failed";
            break;
        }
        if (!(sink = gst_element_factory_make("filesink", nullptr))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('filesink') failed";
            break;
        }
        // GLib takes file names in UTF-8.
        g_object_set(sink, "location", videoFile.toUtf8().constData(), nullptr);

        if (parserName && !(parser = gst_element_factory_make(parserName, nullptr))) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('" << parserName << "') failed";
            break;
        }
        if (!(bin = gst_bin_new("sinkbin"))) {
            qCCritical(VideoReceiverLog) << "gst_bin_new('sinkbin') failed";
            break;
        }

        GstPadTemplate* padTemplate = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(mux), "video_%u");
        if (!padTemplate) {
            qCCritical(VideoReceiverLog) << "gst_element_class_get_pad_template(mux) failed";
            break;
        }
        // The muxers have no video input until one is requested. The returned reference is dropped
        // at the end on each path.
        if (!(muxPad = gst_element_request_pad(mux, padTemplate, nullptr, nullptr))) {
            qCCritical(VideoReceiverLog) << "gst_element_request_pad(mux) failed";
            break;
        }

        gst_bin_add_many(GST_BIN(bin), mux, sink, nullptr);
        if (parser) {
            gst_bin_add(GST_BIN(bin), parser);
        }
        releaseElements = false;

        GstPad* target = nullptr;
        if (parser) {
            GstPad* parserSrc = gst_element_get_static_pad(parser, "src");
            const bool linked = parserSrc && gst_pad_link(parserSrc, muxPad) == GST_PAD_LINK_OK;
            if (parserSrc) {
                gst_object_unref(parserSrc);
            }
            if (!linked) {
                qCCritical(VideoReceiverLog) << "gst_element_link() failed";
                break;
            }
            target = gst_element_get_static_pad(parser, "sink");
        } else {
            target = GST_PAD(gst_object_ref(muxPad));
        }
        // Presents the input of the parser, or of the muxer when there is no parser, as the bin's
        // own pad, since a link from the valve cannot reach inside the bin.
        GstPad* ghostpad = target ? gst_ghost_pad_new("sink", target) : nullptr;
        if (target) {
            gst_object_unref(target);
        }
        if (!ghostpad || !gst_element_add_pad(bin, ghostpad)) {
            qCCritical(VideoReceiverLog) << "gst_element_add_pad() failed";
            break;
        }

        if (!gst_element_link(mux, sink)) {
            qCCritical(VideoReceiverLog) << "gst_element_link() failed";
            break;
        }

        fileSink = bin;
        bin = nullptr;
    } while (false);

    if (muxPad) {
        gst_object_unref(muxPad);
    }
    if (bin) {
        gst_object_unref(bin);
    }
    if (releaseElements) {
        if (parser) {
            gst_object_unref(parser);
        }
        if (sink) {
            gst_object_unref(sink);
        }
        if (mux) {
            gst_object_unref(mux);
        }
    }
    return fileSink;
}

// Connects the source to the tee, reports that streaming has begun and queues the decoder set-up.
// It runs on a streaming thread when called for a late pad, and on the worker when start() found
// the pad already there.
void GstVideoReceiver::_onNewSourcePad(GstPad* pad)
{
    // The source pad goes to the tee at once, on the streaming thread that adds it.
    if (!gst_element_link(_source, _tee)) {
        qCCritical(VideoReceiverLog) << "Unable to link source" << uriForLog(_uri);
        return;
    }

    if (!_streaming) {
        _streaming = true;
        qCDebug(VideoReceiverLog) << "Streaming started" << uriForLog(_uri);
        emit streamingChanged(_streaming);
    }

    // An EOS seen here comes from the source side. The EOS that _unlinkBranch sends enters behind
    // a valve and does not pass this pad, so _endOfStream tells the two apart.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, _eosProbe, this, nullptr);

    // The decoder is attached on the worker, where startDecoding attaches it too: only once.
    const quint64 generation = _pipelineGeneration;
    _dispatch([this, generation]() {
        // Things may have changed before this task runs: the pipeline is gone or replaced, or
        // startDecoding has already built the decoder. If there is no sink yet, nothing is lost,
        // because startDecoding builds the decoder itself once _streaming is set.
        if (!_pipeline || generation != _pipelineGeneration || !_videoSink || _decoder) {
            return;
        }
        _dumpPipeline("pipeline-with-new-source-pad");
        if (!_addDecoder(_decoderValve)) {
            qCCritical(VideoReceiverLog) << "_addDecoder() failed" << uriForLog(_uri);
            return;
        }
        g_object_set(_decoderValve, "drop", FALSE, nullptr);
        qCDebug(VideoReceiverLog) << "Decoding started" << uriForLog(_uri);
    });
}

void GstVideoReceiver::_onNewDecoderPad(GstPad* pad)
{
    qCDebug(VideoReceiverLog) << "_onNewDecoderPad" << uriForLog(_uri);
    if (!_addVideoSink(pad)) {
        qCCritical(VideoReceiverLog) << "_addVideoSink() failed" << uriForLog(_uri);
    }
}

// Puts a decoder behind the given valve, which stays closed until the caller opens it after a true
// result. A decoder that cannot be linked is taken out again and _decoder cleared, so a later
// attempt can start anew.
bool GstVideoReceiver::_addDecoder(GstElement* src)
{
    GstPad* srcpad = gst_element_get_static_pad(src, "src");
    if (!srcpad) {
        qCCritical(VideoReceiverLog) << "gst_element_get_static_pad() failed";
        return false;
    }
    GstCaps* caps = gst_pad_query_caps(srcpad, nullptr);
    gst_object_unref(srcpad);
    if (!caps) {
        qCCritical(VideoReceiverLog) << "gst_pad_query_caps() failed";
        return false;
    }

    GstElement* decoder = _makeDecoder(nullptr, nullptr);
    gst_caps_unref(caps);
    if (!decoder) {
        qCCritical(VideoReceiverLog) << "_makeDecoder() failed";
        return false;
    }
    _decoder = hold(decoder);

    gst_bin_add(GST_BIN(_pipeline), _decoder);
    gst_element_sync_state_with_parent(_decoder);
    _dumpPipeline("pipeline-with-decoder");

    if (!gst_element_link(src, _decoder)) {
        qCCritical(VideoReceiverLog) << "Unable to link decoder";
        gst_bin_remove(GST_BIN(_pipeline), _decoder);
        gst_element_set_state(_decoder, GST_STATE_NULL);
        releaseElement(_decoder);
        return false;
    }

    GstPad* decoderSrc = nullptr;
    GstIterator* it = gst_element_iterate_src_pads(_decoder);
    if (it) {
        GValue vpad = G_VALUE_INIT;
        if (gst_iterator_next(it, &vpad) == GST_ITERATOR_OK) {
            decoderSrc = GST_PAD(g_value_dup_object(&vpad));
            g_value_reset(&vpad);
        }
        g_value_unset(&vpad);
        gst_iterator_free(it);
    }
    // decodebin normally has no output pad yet. It adds one when it has seen enough data to choose
    // a decoder, and _onNewPad then attaches the video sink.
    if (decoderSrc) {
        _onNewDecoderPad(decoderSrc);
        gst_object_unref(decoderSrc);
    } else {
        g_signal_connect(_decoder, "pad-added", G_CALLBACK(_onNewPad), this);
    }
    return true;
}

// Puts the kept video sink behind the decoder's output pad, with a converter in between if the
// formats do not meet, and reports the frame size through videoSizeChanged.
bool GstVideoReceiver::_addVideoSink(GstPad* pad)
{
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);

    gst_bin_add(GST_BIN(_pipeline), _videoSink);

    GstPad* sinkPad = gst_element_get_static_pad(_videoSink, "sink");
    // A decoder may put out a format the sink cannot take (a 4:4:4 or 10-bit stream): a
    // converter in between then, so that every stream the decoder decodes is shown.
    if (sinkPad && _needsConverter(pad, sinkPad)) {
        qCDebug(VideoReceiverLog) << "Converting the decoder's format for the video sink" << uriForLog(_uri);
        _videoConverter = hold(gst_element_factory_make("videoconvert", nullptr));
        if (!_videoConverter) {
            qCCritical(VideoReceiverLog) << "gst_element_factory_make('videoconvert') failed";
        } else {
            gst_bin_add(GST_BIN(_pipeline), _videoConverter);
            GstPad* converterSink = gst_element_get_static_pad(_videoConverter, "sink");
            GstPad* converterSrc = gst_element_get_static_pad(_videoConverter, "src");
            const bool convertLinked = converterSink && converterSrc && gst_pad_link(pad, converterSink) == GST_PAD_LINK_OK
                                       && gst_pad_link(converterSrc, sinkPad) == GST_PAD_LINK_OK;
            if (converterSink) {
                gst_object_unref(converterSink);
            }
            if (converterSrc) {
                gst_object_unref(converterSrc);
            }
            if (!convertLinked) {
                qCCritical(VideoReceiverLog) << "Unable to link the video converter" << uriForLog(_uri);
                removeAndRelease(_videoConverter);
            } else {
                gst_element_sync_state_with_parent(_videoConverter);
            }
        }
    }
    // A converter that is still present has been linked on both sides. Without one, also after its
    // set-up failed and it was taken out again, the decoder's pad is linked directly to the sink.
    const bool linked = sinkPad && (_videoConverter || gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK);
    if (sinkPad) {
        gst_object_unref(sinkPad);
    }
    if (!linked) {
        // Drops the pipeline's reference only; _videoSink keeps ours until the decoding branch is
        // shut down.
        gst_bin_remove(GST_BIN(_pipeline), _videoSink);
        qCCritical(VideoReceiverLog) << "Unable to link video sink" << uriForLog(_uri);
        if (caps) {
            gst_caps_unref(caps);
        }
        return false;
    }

    // With a negative _buffer frames are shown as soon as they arrive, not at their time stamps.
    // The same sign makes _makeSource leave out the jitter buffer, so both delays go together.
    g_object_set(_videoSink, "sync", _buffer >= 0 ? TRUE : FALSE, nullptr);
    gst_element_sync_state_with_parent(_videoSink);
    _dumpPipeline("pipeline-with-videosink");

    if (caps) {
        gst_caps_unref(caps);
    }

    QSize size;
    if (_decoderValve) {
        GstPad* valveSrc = gst_element_get_static_pad(_decoderValve, "src");
        GstCaps* valveCaps = valveSrc ? gst_pad_query_caps(valveSrc, nullptr) : nullptr;
        // The size is read from the compressed stream's caps in front of the decoder, not from the
        // decoded picture.
        size = capsFrameSize(valveCaps);
        if (valveCaps) {
            gst_caps_unref(valveCaps);
        }
        if (valveSrc) {
            gst_object_unref(valveSrc);
        }
    } else {
        size = QSize(0, 0);
    }
    emit videoSizeChanged(size);
    return true;
}

// Compares what the decoder puts out with what the sink takes. Before the pad has a settled
// format, the formats it could produce stand in. ANY or empty caps prove no mismatch, so the
// answer is no and the direct link is tried. A decoder giving Y444 to a sink that lists only I420
// and NV12 needs a converter.
bool GstVideoReceiver::_needsConverter(GstPad* decoderPad, GstPad* sinkPad)
{
    GstCaps* produced = gst_pad_get_current_caps(decoderPad);
    if (!produced) {
        produced = gst_pad_query_caps(decoderPad, nullptr);
    }
    GstCaps* accepted = gst_pad_query_caps(sinkPad, nullptr);
    bool needed = false;
    if (produced && accepted && !gst_caps_is_any(produced) && !gst_caps_is_empty(produced) && !gst_caps_is_any(accepted)) {
        needed = !gst_caps_can_intersect(produced, accepted);
    }
    if (produced) {
        gst_caps_unref(produced);
    }
    if (accepted) {
        gst_caps_unref(accepted);
    }
    return needed;
}

void GstVideoReceiver::_noteSourceData()
{
    _lastSourceFrameTime = _nowSeconds();
}

void GstVideoReceiver::_noteVideoSinkFrame()
{
    _lastVideoFrameTime = _nowSeconds();
    // exchange returns the old value, so of all the frames passing here only the first one reports
    // that decoding has begun.
    if (!_decoding.exchange(true)) {
        qCDebug(VideoReceiverLog) << "Decoding started";
        emit decodingChanged(true);
    }
}

void GstVideoReceiver::_noteEndOfStream()
{
    _endOfStream = true;
}

// Cuts a branch off behind its valve and sends an EOS into the cut end, so that what the branch
// still holds drains while the tee goes on feeding the other one. True means that the EOS was
// accepted, not that the branch has finished.
bool GstVideoReceiver::_unlinkBranch(GstElement* from)
{
    GstPad* src = gst_element_get_static_pad(from, "src");
    if (!src) {
        qCCritical(VideoReceiverLog) << "gst_element_get_static_pad() failed";
        return false;
    }
    GstPad* sink = gst_pad_get_peer(src);
    if (!sink) {
        gst_object_unref(src);
        qCCritical(VideoReceiverLog) << "gst_pad_get_peer() failed";
        return false;
    }
    if (!gst_pad_unlink(src, sink)) {
        gst_object_unref(src);
        gst_object_unref(sink);
        qCCritical(VideoReceiverLog) << "gst_pad_unlink() failed";
        return false;
    }
    gst_object_unref(src);

    // The branch drains; a muxer writes its trailer.
    const gboolean ret = gst_pad_send_event(sink, gst_event_new_eos());
    gst_object_unref(sink);
    if (ret) {
        qCDebug(VideoReceiverLog) << "Branch EOS was sent" << uriForLog(_uri);
    } else {
        qCCritical(VideoReceiverLog) << "Branch EOS was NOT sent" << uriForLog(_uri);
    }
    return ret;
}

// Lets go of a sink that was not put into the pipeline. The probe has to go with it: it carries
// this object as user data, and the sink may live on with its owner.
void GstVideoReceiver::_releaseVideoSink()
{
    if (!_videoSink) {
        return;
    }
    if (_videoSinkProbeId != 0) {
        GstPad* sinkpad = gst_element_get_static_pad(_videoSink, "sink");
        if (sinkpad) {
            gst_pad_remove_probe(sinkpad, _videoSinkProbeId);
            gst_object_unref(sinkpad);
        }
        _videoSinkProbeId = 0;
    }
    releaseElement(_videoSink);
}

// Takes out the decoder first, so that nothing pushes into the converter or the sink while they
// follow. A part that was never built is null and is skipped. The probe is removed while
// _videoSink still points to the sink.
void GstVideoReceiver::_shutdownDecodingBranch()
{
    removeAndRelease(_decoder);

    removeAndRelease(_videoConverter);

    if (_videoSinkProbeId != 0 && _videoSink) {
        GstPad* sinkpad = gst_element_get_static_pad(_videoSink, "sink");
        if (sinkpad) {
            gst_pad_remove_probe(sinkpad, _videoSinkProbeId);
            gst_object_unref(sinkpad);
        }
    }
    _videoSinkProbeId = 0;
    _lastVideoFrameTime = 0;

    removeAndRelease(_videoSink);

    _removingDecoder = false;

    // decodingChanged(false) is sent only if a frame had reached the sink, which pairs it with an
    // earlier decodingChanged(true).
    if (_decoding) {
        _decoding = false;
        qCDebug(VideoReceiverLog) << "Decoding stopped" << uriForLog(_uri);
        emit decodingChanged(false);
    }

    _dumpPipeline("pipeline-decoding-stopped");
}

// Setting the file sink's bin to NULL closes the file, so recordingChanged(false) is emitted when
// the file is no longer being written.
void GstVideoReceiver::_shutdownRecordingBranch()
{
    removeAndRelease(_fileSink);

    _removingRecorder = false;

    if (_recording) {
        _recording = false;
        qCDebug(VideoReceiverLog) << "Recording stopped" << uriForLog(_uri);
        emit recordingChanged(false);
    }

    _dumpPipeline("pipeline-recording-stopped");
}

// Called on the thread that posts the message, often a streaming thread. A pipeline cannot be
// stopped from there, as the stop would wait for that very thread, so _onBusMessage queues its
// work for the worker. Dropping the message leaves its release to GStreamer.
GstBusSyncReply GstVideoReceiver::_busSyncHandler(GstBus* bus, GstMessage* message, gpointer user_data)
{
    _onBusMessage(bus, message, user_data);
    return GST_BUS_DROP;
}

gboolean GstVideoReceiver::_onBusMessage(GstBus* /*bus*/, GstMessage* msg, gpointer data)
{
    auto* pThis = static_cast<GstVideoReceiver*>(data);
    // Noted when the message is posted and compared when the task runs.
    const quint64 generation = pThis->_pipelineGeneration;

    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ERROR: {
        gchar* debug = nullptr;
        GError* error = nullptr;
        gst_message_parse_error(msg, &error, &debug);
        qCCritical(VideoReceiverLog) << "GStreamer error:"
                                     << GStreamer::redactCredentials(QString::fromUtf8(error ? error->message : ""))
                                     << GStreamer::redactCredentials(QString::fromUtf8(debug ? debug : ""));
        g_free(debug);
        if (error) {
            g_error_free(error);
        }
        // One stop per pipeline: further errors of a pipeline already stopped are not stops.
        pThis->_dispatch([pThis, generation]() {
            if (generation != pThis->_pipelineGeneration || !pThis->_pipeline) {
                return;
            }
            qCDebug(VideoReceiverLog) << "Stopping because of error" << uriForLog(pThis->_uri);
            pThis->stop();
        });
        break;
    }
    // Posted by the pipeline itself when all its sinks have had their EOS.
    case GST_MESSAGE_EOS:
        pThis->_dispatch([pThis]() {
            qCDebug(VideoReceiverLog) << "Received EOS" << uriForLog(pThis->_uri);
            pThis->_handleEOS();
        });
        break;
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* s = gst_message_get_structure(msg);
        if (!s || !gst_structure_has_name(s, "GstBinForwarded")) {
            break;
        }
        GstMessage* forward_msg = nullptr;
        // gst_structure_get hands out a reference to the wrapped message, released below. Only an
        // EOS matters here; other forwarded messages are ignored.
        gst_structure_get(s, "message", GST_TYPE_MESSAGE, &forward_msg, nullptr);
        if (!forward_msg) {
            break;
        }
        if (GST_MESSAGE_TYPE(forward_msg) == GST_MESSAGE_EOS) {
            pThis->_dispatch([pThis]() {
                qCDebug(VideoReceiverLog) << "Received branch EOS" << uriForLog(pThis->_uri);
                pThis->_handleEOS();
            });
        }
        gst_message_unref(forward_msg);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

// Serves both the source and the decoder; the element that sent the signal decides which of them
// got a new pad.
void GstVideoReceiver::_onNewPad(GstElement* element, GstPad* pad, gpointer data)
{
    auto* self = static_cast<GstVideoReceiver*>(data);
    if (element == self->_source) {
        self->_onNewSourcePad(pad);
    } else if (element == self->_decoder) {
        self->_onNewDecoderPad(pad);
    } else {
        qCDebug(VideoReceiverLog) << "Unexpected call!";
    }
}

void GstVideoReceiver::_wrapWithGhostPad(GstElement* element, GstPad* pad, gpointer /*data*/)
{
    gchar* name = gst_pad_get_name(pad);
    if (!name) {
        qCCritical(VideoReceiverLog) << "gst_pad_get_name() failed";
        return;
    }
    GstPad* ghostpad = gst_ghost_pad_new(name, pad);
    g_free(name);
    if (!ghostpad) {
        qCCritical(VideoReceiverLog) << "gst_ghost_pad_new() failed";
        return;
    }
    // A pad added to an element that is already running has to be active first, or data pushed
    // into it is refused.
    gst_pad_set_active(ghostpad, TRUE);
    // The parent is the bin that holds the parser, and it takes over the ghost pad.
    if (!gst_element_add_pad(GST_ELEMENT_PARENT(element), ghostpad)) {
        qCCritical(VideoReceiverLog) << "gst_element_add_pad() failed";
    }
}

void GstVideoReceiver::_linkPad(GstElement* element, GstPad* pad, gpointer data)
{
    // Only RTP video: an RTSP server's audio stream, for one, is left alone.
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    if (caps) {
        bool ignore = false;
        // ANY caps do not say what the pad carries, so such a pad is not ruled out and gets
        // linked.
        if (!gst_caps_is_any(caps)) {
            GstCaps* filter = gst_caps_from_string(kRtpVideoCaps);
            ignore = filter && !gst_caps_can_intersect(caps, filter);
            if (filter) {
                gst_caps_unref(filter);
            }
        }
        gst_caps_unref(caps);
        if (ignore) {
            return;
        }
    }

    gchar* name = gst_pad_get_name(pad);
    if (!name) {
        qCCritical(VideoReceiverLog) << "gst_pad_get_name() failed";
        return;
    }
    // Linked by pad name, so that exactly the new pad is used and not another one that happens to
    // fit.
    if (!gst_element_link_pads(element, name, GST_ELEMENT(data), "sink")) {
        qCCritical(VideoReceiverLog) << "gst_element_link_pads() failed";
    }
    g_free(name);
}

void GstVideoReceiver::_linkDemuxerPad(GstElement* element, GstPad* pad, gpointer data)
{
    // A transport stream's elementary streams: the first video stream goes to the parser.
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    bool video = false;
    if (caps) {
        for (guint i = 0; i < gst_caps_get_size(caps) && !video; i++) {
            video = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, i)), "video/");
        }
        gst_caps_unref(caps);
    }
    if (!video) {
        return;
    }
    GstPad* parserSink = gst_element_get_static_pad(GST_ELEMENT(data), "sink");
    if (!parserSink) {
        qCCritical(VideoReceiverLog) << "gst_element_get_static_pad() failed";
        return;
    }
    // The parser has a single input. The first video pad takes it; a later one finds it linked and
    // is left unconnected.
    if (gst_pad_is_linked(parserSink)) {
        qCDebug(VideoReceiverLog) << "Another video stream of the transport stream is left out";
    } else if (gst_pad_link(pad, parserSink) != GST_PAD_LINK_OK) {
        qCCritical(VideoReceiverLog) << "gst_element_link_pads() failed";
    }
    gst_object_unref(parserSink);
    Q_UNUSED(element)
}

// Called for each output pad the element already has, collecting its findings as bits. If there is
// none, the caller's value stays 0. Returning TRUE lets the walk go on to the next pad.
gboolean GstVideoReceiver::_padProbe(GstElement* /*element*/, GstPad* pad, gpointer user_data)
{
    int* probeRes = static_cast<int*>(user_data);
    *probeRes |= 1;
    if (padIsRtp(pad, false)) {
        *probeRes |= 2;
    }
    return TRUE;
}

GstPadProbeReturn GstVideoReceiver::_sourceDataProbe(GstPad* /*pad*/, GstPadProbeInfo* /*info*/, gpointer user_data)
{
    static_cast<GstVideoReceiver*>(user_data)->_noteSourceData();
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn GstVideoReceiver::_videoSinkProbe(GstPad* /*pad*/, GstPadProbeInfo* /*info*/, gpointer user_data)
{
    static_cast<GstVideoReceiver*>(user_data)->_noteVideoSinkFrame();
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn GstVideoReceiver::_eosProbe(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer user_data)
{
    if (info) {
        GstEvent* event = gst_pad_probe_info_get_event(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
            // Noted before the event travels on to the sinks, so the flag is already set when
            // their EOS message is handled on the worker.
            static_cast<GstVideoReceiver*>(user_data)->_noteEndOfStream();
        }
    }
    return GST_PAD_PROBE_OK;
}

// Keeps streams with very large frames away from the decoder. A caps event sets or clears
// _frameSizeRefused, and buffers are then passed or dropped by that flag, so the order of caps
// before buffers, which GStreamer keeps, is what makes it work.
GstPadProbeReturn GstVideoReceiver::_frameSizeProbe(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer user_data)
{
    auto* self = static_cast<GstVideoReceiver*>(user_data);
    if (!info || !self) {
        return GST_PAD_PROBE_OK;
    }
    if (!(info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)) {
        // Buffers of a stream that is refused never reach the decoder.
        return self->_frameSizeRefused ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    GstEvent* event = gst_pad_probe_info_get_event(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const QSize size = capsFrameSize(caps);
    // Caps without a size give 0 or -1 and pass, so a stream that does not announce its size is
    // still decoded. Later caps that fit lift an earlier refusal.
    if (size.width() <= kMaxFrameWidth && size.height() <= kMaxFrameHeight) {
        self->_frameSizeRefused = false;
        return GST_PAD_PROBE_OK;
    }
    // Refused before the decoder allocates anything for it: not decoded, told once, and the
    // stream keeps running (a restart would only meet the same frames again).
    if (!self->_frameSizeRefused.exchange(true)) {
        self->_dispatch([self, size]() {
            qCWarning(VideoReceiverLog) << "Frames of" << size << "are larger than" << kMaxFrameWidth << "x" << kMaxFrameHeight
                                        << "and are not decoded" << uriForLog(self->_uri);
            emit self->frameSizeRefused(size);
        });
    }
    // The caps event is held back as well, so that nothing behind this pad prepares for the
    // refused format.
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn GstVideoReceiver::_keyframeWatch(GstPad* pad, GstPadProbeInfo* info, gpointer user_data)
{
    if (!info || !user_data) {
        qCCritical(VideoReceiverLog) << "Invalid arguments";
        return GST_PAD_PROBE_DROP;
    }
    GstBuffer* buf = gst_pad_probe_info_get_buffer(info);
    // A delta unit needs earlier buffers to be decoded, and a file that began with one would show
    // nothing usable until the next keyframe.
    if (!buf || GST_BUFFER_FLAG_IS_SET(buf, GST_BUFFER_FLAG_DELTA_UNIT)) {
        return GST_PAD_PROBE_DROP;
    }

    // The file's timeline starts at zero with its first keyframe: the offset is the keyframe's
    // running time (its time stamp only when the stream's segment starts at zero, as a live
    // source's does; a transport stream's segment starts at its first time stamp).
    if (GST_BUFFER_PTS_IS_VALID(buf)) {
        guint64 runningTime = GST_BUFFER_PTS(buf);
        GstEvent* segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        if (segmentEvent) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(segmentEvent, &segment);
            if (segment && segment->format == GST_FORMAT_TIME) {
                const guint64 converted = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buf));
                // A time stamp outside the segment converts to no valid running time; the plain
                // time stamp then stays in use.
                if (GST_CLOCK_TIME_IS_VALID(converted)) {
                    runningTime = converted;
                }
            }
            gst_event_unref(segmentEvent);
        }
        // The offset is added to the running time of what leaves this pad. A first keyframe at 12
        // s sets -12 s, so a buffer at 14 s goes into the file at 2 s.
        gst_pad_set_offset(pad, -static_cast<gint64>(runningTime));
    }

    auto* pThis = static_cast<GstVideoReceiver*>(user_data);
    qCDebug(VideoReceiverLog) << "Got keyframe, stop dropping buffers" << uriForLog(pThis->_uri);
    emit pThis->recordingStarted();
    // Removes the probe and lets this keyframe through, so the buffers after it, delta units
    // included, pass unchecked.
    return GST_PAD_PROBE_REMOVE;
}
