#pragma once

#include "SubtitleWriter.h"
#include "VyrCameraFrameGrabber.h"
#include "VideoReceiver.h"
#include "VyrToolbox.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QQuickWindow;
class Vehicle;
class VideoCameraStreams;
class VideoSettings;
struct VideoCameraStream;

Q_DECLARE_LOGGING_CATEGORY(VideoManagerLog)

/// Delay before a receiver is started again after a failed start or a stop: 1 s, doubling
/// up to 30 s; a stream that delivers data resets it.
class VideoRestartBackoff
{
public:
    static constexpr int firstDelayMs = 1000;
    static constexpr int maxDelayMs = 30000;

    /// The delay for the next restart; each call doubles the one after.
    int nextDelayMs();
    void reset() { _delayMs = firstDelayMs; }
    int pendingDelayMs() const { return _delayMs; }

private:
    int _delayMs = firstDelayMs;
};

/// Drives the primary and thermal video receivers. Once set up it is where camera photos grab
/// their still of the current picture, and it reads camera streams from the active vehicle's
/// camera manager.
class VideoManager : public VyrTool, public VyrCameraFrameGrabber
{
    Q_OBJECT

    Q_PROPERTY(bool             hasVideo                READ hasVideo                                   NOTIFY hasVideoChanged)
    Q_PROPERTY(bool             isGStreamer             READ isGStreamer                                NOTIFY isGStreamerChanged)
    Q_PROPERTY(bool             isTaisync               READ isTaisync      WRITE setIsTaisync          NOTIFY isTaisyncChanged)
    Q_PROPERTY(QString          videoSourceID           READ videoSourceID                              NOTIFY videoSourceIDChanged)
    Q_PROPERTY(bool             uvcEnabled              READ uvcEnabled                                 CONSTANT)
    Q_PROPERTY(bool             fullScreen              READ fullScreen     WRITE setFullScreen         NOTIFY fullScreenChanged)
    Q_PROPERTY(VideoReceiver*   videoReceiver           READ videoReceiver                              CONSTANT)
    Q_PROPERTY(VideoReceiver*   thermalVideoReceiver    READ thermalVideoReceiver                       CONSTANT)
    Q_PROPERTY(double           aspectRatio             READ aspectRatio                                NOTIFY aspectRatioChanged)
    Q_PROPERTY(double           thermalAspectRatio      READ thermalAspectRatio                         NOTIFY aspectRatioChanged)
    Q_PROPERTY(double           hfov                    READ hfov                                       NOTIFY aspectRatioChanged)
    Q_PROPERTY(double           thermalHfov             READ thermalHfov                                NOTIFY aspectRatioChanged)
    Q_PROPERTY(bool             autoStreamConfigured    READ autoStreamConfigured                       NOTIFY autoStreamConfiguredChanged)
    Q_PROPERTY(bool             hasThermal              READ hasThermal                                 NOTIFY decodingChanged)
    Q_PROPERTY(QString          imageFile               READ imageFile                                  NOTIFY imageFileChanged)
    Q_PROPERTY(bool             streaming               READ streaming                                  NOTIFY streamingChanged)
    Q_PROPERTY(bool             decoding                READ decoding                                   NOTIFY decodingChanged)
    Q_PROPERTY(bool             recording               READ recording                                  NOTIFY recordingChanged)
    Q_PROPERTY(QSize            videoSize               READ videoSize                                  NOTIFY videoSizeChanged)

public:
    VideoManager(VyrApplication* app, VyrToolbox* toolbox);
    ~VideoManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    virtual bool    hasVideo();
    virtual bool    isGStreamer();
    virtual bool    isTaisync() { return _isTaisync; }
    virtual bool    fullScreen() { return _fullScreen; }
    virtual QString videoSourceID() { return _videoSourceID; }
    virtual double  aspectRatio();
    virtual double  thermalAspectRatio();
    virtual double  hfov();
    virtual double  thermalHfov();
    virtual bool    autoStreamConfigured();
    virtual bool    hasThermal();
    virtual QString imageFile() { return _imageFile; }
    virtual VideoReceiver* videoReceiver() { return _videoReceiver[0]; }
    virtual VideoReceiver* thermalVideoReceiver() { return _videoReceiver[1]; }
    virtual bool    uvcEnabled();
    virtual void    setFullScreen(bool on);
    virtual void    setIsTaisync(bool t);

    bool  streaming() const { return _streaming; }
    bool  decoding() const { return _decoding; }
    bool  recording() const { return _recording; }
    QSize videoSize() const { return QSize((_videoSize >> 16) & 0xFFFF, _videoSize & 0xFFFF); }

    Q_INVOKABLE void startVideo();
    Q_INVOKABLE void stopVideo();
    Q_INVOKABLE void startRecording(const QString& videoFile = QString());
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void grabImage(const QString& imageFile = QString()) override;

    /// Stops both receivers for good and waits, bounded, until they have stopped: no restart
    /// follows (the application is closing).
    void shutdown();

    /// Runs once, on the scene-graph render thread, when the root window prepares its first
    /// frame (scheduled by the second boot phase).
    void _initVideo();
    /// The same for a given root window.
    void _initVideo(QQuickWindow* rootWindow);

    /// The address each receiver is to play (0 primary, 1 thermal).
    QString videoUri(int index) const { return (index == 0 || index == 1) ? _videoUri[index] : QString(); }
    /// Delay of the next restart of a receiver after a failure or a stop.
    int pendingRestartDelayMs(int index) const { return (index == 0 || index == 1) ? _backoff[index].pendingDelayMs() : 0; }
    SubtitleWriter* subtitleWriter() { return &_subtitleWriter; }
    /// The primary recording's file name.
    QString videoFile() const { return _videoFile; }

    /// The primary URI a video source gives, empty when it plays nothing by network.
    static QString sourceUri(const QString& videoSource, int udpPort, const QString& rtspUrl, const QString& tcpUrl);
    /// The URI a camera stream gives and the video source it stands for; empty URI when the
    /// announced address does not fit its stream type.
    static QString cameraStreamUri(const VideoCameraStream& stream, QString* videoSource = nullptr);
    /// Deletes the oldest recordings in folder (newest first kept) until less than limitBytes
    /// remain; only files this program names (*.mkv, *.mov, *.mp4) count.
    static void cleanupOldVideos(const QString& folder, qint64 limitBytes);

signals:
    void hasVideoChanged();
    void isGStreamerChanged();
    void videoSourceIDChanged();
    void fullScreenChanged();
    void isAutoStreamChanged();
    void isTaisyncChanged();
    void aspectRatioChanged();
    void autoStreamConfiguredChanged();
    void imageFileChanged();
    void streamingChanged();
    void decodingChanged();
    void recordingChanged();
    void recordingStarted();
    void videoSizeChanged();

public slots:
    void _videoSourceChanged();
    void _udpPortChanged();
    void _rtspUrlChanged();
    void _tcpUrlChanged();
    void _lowLatencyModeChanged();
    void _updateUVC();
    void _setActiveVehicle(Vehicle* vehicle);
    void _aspectRatioChanged();
    void _communicationLostChanged(bool communicationLost);

private:
    bool _updateSettings(int index);
    void _restartVideo(int index);
    void _startReceiver(int index);
    void _stopReceiver(int index);
    void _scheduleRestart(int index);
    /// Writes the "videoSource" setting from the address update, which restarts on its own.
    void _writeSource(const QString& source);
    void _onStartComplete(int index, VideoReceiver::STATUS status);
    void _onStopComplete(int index, VideoReceiver::STATUS status);
    void _onStartRecordingComplete(VideoReceiver::STATUS status);
    VideoCameraStreams* _cameraStreams() const;
    QString _source() const;
    QString _checkedFileName(const QString& name) const;

    QString             _videoFile;
    QString             _imageFile;
    SubtitleWriter      _subtitleWriter;
    bool                _isTaisync = false;
    VideoReceiver*      _videoReceiver[2] = { nullptr, nullptr };
    void*               _videoSink[2] = { nullptr, nullptr };
    QString             _videoUri[2];
    bool                _videoStarted[2] = { false, false };
    bool                _lowLatencyStreaming[2] = { false, false };
    bool                _streaming = false;
    bool                _decoding = false;
    bool                _recording = false;
    quint32             _videoSize = 0;
    VideoSettings*      _videoSettings = nullptr;
    QString             _videoSourceID;
    bool                _fullScreen = false;
    Vehicle*            _activeVehicle = nullptr;

    VideoRestartBackoff _backoff[2];
    QTimer              _restartTimer[2];
    bool                _shutdown = false;
    bool                _restartRequested[2] = { false, false };
    bool                _stopPending[2] = { false, false };     ///< asked to stop for good, not yet stopped
    bool                _timedOut[2] = { false, false };        ///< stopped for silence, restarts at once
    /// The video source the operator had before a camera's stream wrote its own.
    QString             _sourceBeforeCamera;
    bool                _sourceFromCamera = false;
    bool                _writingSource = false;
    /// How long closing waits for the receivers' stops (a recording drains up to 2 s).
    static constexpr int kShutdownStopTimeoutMs = 5000;
    QPointer<VideoCameraStreams> _connectedStreams;
    std::unique_ptr<SubtitleTelemetrySource> _telemetrySource;
};
