#pragma once

#include "VideoReceiver.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>

#include <gst/gst.h>

class ProtocolTimer;

Q_DECLARE_LOGGING_CATEGORY(VideoReceiverLog)

/// A VideoReceiver on one GStreamer pipeline: a source bin, a tee, a decoding branch and a
/// recording branch, each behind a valve.
class GstVideoReceiver : public VideoReceiver
{
    Q_OBJECT

public:
    /// The receiver's own thread: runs queued tasks one at a time, first in first out.
    class Worker : public QThread
    {
    public:
        using Task = std::function<void()>;

        explicit Worker(QObject* parent = nullptr);

        bool needDispatch() const;
        void dispatch(Task task);
        /// Queues the task that ends the loop after the tasks queued before it.
        void shutdown();
        /// Drops the tasks still queued.
        void discardPending();

    protected:
        void run() override;

    private:
        std::deque<Task>    _taskQueue;
        QMutex              _taskQueueSync;
        QWaitCondition      _taskQueueUpdate;
        bool                _shutdown = false;
    };

    explicit GstVideoReceiver(QObject* parent = nullptr);
    ~GstVideoReceiver() override;

    /// The longest stop() waits for a recording's end of stream before it tears the pipeline
    /// down, in milliseconds.
    static constexpr int kStopDrainTimeoutMsecs = 2000;
    /// How long the destructor waits for the worker to end before it says so (and waits on),
    /// in milliseconds.
    static constexpr int kWorkerShutdownTimeoutMsecs = 10000;

    /// A URI as it may be logged: without its password.
    static QString uriForLog(const QString& uri);

public slots:
    void start(const QString& uri, unsigned timeout, int buffer = 0) override;
    void stop() override;
    void startDecoding(void* sink) override;
    void stopDecoding() override;
    void startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format) override;
    void stopRecording() override;
    void takeScreenshot(const QString& imageFile) override;

protected slots:
    virtual void _watchdog();
    virtual void _handleEOS();

protected:
    virtual GstElement* _makeSource(const QString& uri);
    virtual GstElement* _makeDecoder(GstCaps* caps, GstElement* videoSink);
    virtual GstElement* _makeFileSink(const QString& videoFile, FILE_FORMAT format);

    virtual void _onNewSourcePad(GstPad* pad);
    virtual void _onNewDecoderPad(GstPad* pad);
    virtual bool _addDecoder(GstElement* src);
    virtual bool _addVideoSink(GstPad* pad);
    /// Data came from the source (before parsing): the stream is not silent.
    virtual void _noteSourceData();
    virtual void _noteVideoSinkFrame();
    virtual void _noteEndOfStream();
    virtual bool _unlinkBranch(GstElement* from);
    virtual void _shutdownDecodingBranch();
    virtual void _shutdownRecordingBranch();

    /// The buffer argument of the last accepted start (read by _makeSource).
    int _buffer = 0;
    int _workerShutdownWarnMsecs = kWorkerShutdownTimeoutMsecs;

private:
    static gboolean _onBusMessage(GstBus* bus, GstMessage* message, gpointer user_data);
    static void _onNewPad(GstElement* element, GstPad* pad, gpointer data);
    static void _wrapWithGhostPad(GstElement* element, GstPad* pad, gpointer data);
    static void _linkPad(GstElement* element, GstPad* pad, gpointer data);
    static void _linkDemuxerPad(GstElement* element, GstPad* pad, gpointer data);
    static gboolean _padProbe(GstElement* element, GstPad* pad, gpointer user_data);
    static GstPadProbeReturn _sourceDataProbe(GstPad* pad, GstPadProbeInfo* info, gpointer user_data);
    static GstPadProbeReturn _videoSinkProbe(GstPad* pad, GstPadProbeInfo* info, gpointer user_data);
    static GstPadProbeReturn _eosProbe(GstPad* pad, GstPadProbeInfo* info, gpointer user_data);
    /// In front of the decoder: a stream whose frames are beyond the bound is not decoded.
    static GstPadProbeReturn _frameSizeProbe(GstPad* pad, GstPadProbeInfo* info, gpointer user_data);
    static GstPadProbeReturn _keyframeWatch(GstPad* pad, GstPadProbeInfo* info, gpointer user_data);
    static GstBusSyncReply _busSyncHandler(GstBus* bus, GstMessage* message, gpointer user_data);

    /// Whole seconds on the monotonic clock of the installed time source.
    static qint64 _nowSeconds();
    void _dumpPipeline(const char* name);
    void _dispatch(Worker::Task task);
    /// Drops the held video sink and its probe (a sink never put into a pipeline).
    void _releaseVideoSink();
    bool _needDispatch() const;
    /// Whether the sink cannot take what the decoder's pad puts out.
    static bool _needsConverter(GstPad* decoderPad, GstPad* sinkPad);

    std::atomic<bool>   _streaming{false};
    std::atomic<bool>   _decoding{false};
    std::atomic<bool>   _recording{false};
    bool                _removingDecoder = false;
    bool                _removingRecorder = false;
    GstElement*         _source = nullptr;
    GstElement*         _tee = nullptr;
    GstElement*         _decoderValve = nullptr;
    GstElement*         _recorderValve = nullptr;
    GstElement*         _decoder = nullptr;
    GstElement*         _videoSink = nullptr;
    /// Between decoder and sink while the decoder's format needs converting.
    GstElement*         _videoConverter = nullptr;
    GstElement*         _fileSink = nullptr;
    GstElement*         _pipeline = nullptr;

    std::atomic<qint64> _lastSourceFrameTime{0};
    std::atomic<qint64> _lastVideoFrameTime{0};

    gulong              _videoSinkProbeId = 0;

    ProtocolTimer*      _watchdogTimer = nullptr;

    //-- RTSP UDP reconnect timeout
    uint64_t            _udpReconnect_us = 5000000;

    QString             _uri;
    unsigned            _timeout = 0;

    Worker*     _worker = nullptr;

    std::atomic<bool>   _endOfStream{false};
    std::atomic<bool>   _frameSizeRefused{false};
    /// Counts the pipelines started: a message of an earlier pipeline stops nothing.
    std::atomic<quint64> _pipelineGeneration{0};
};
