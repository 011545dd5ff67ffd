#pragma once

#include <QObject>
#include <QSize>
#include <QString>

/// One network video stream turned into frames for one video item and, on request, into a
/// recording file. Every operation may be called from any thread: it is queued and answered
/// by its completion signal with a status code; state changes come as their own signals.
class VideoReceiver : public QObject
{
    Q_OBJECT

public:
    explicit VideoReceiver(QObject* parent = nullptr) : QObject(parent) {}
    ~VideoReceiver() override = default;

    enum STATUS {
        STATUS_OK = 0,
        STATUS_FAIL,
        STATUS_INVALID_STATE,
        STATUS_INVALID_URL,
        STATUS_NOT_IMPLEMENTED,
    };
    Q_ENUM(STATUS)

    /// Container of a recording; the numbers are the values of the "recordingFormat" setting.
    enum FILE_FORMAT {
        FILE_FORMAT_MKV = 0,    ///< Matroska
        FILE_FORMAT_MOV = 1,    ///< QuickTime
        FILE_FORMAT_MP4 = 2,    ///< MP4
    };

    /// The largest frames decoded: a stream beyond is not decoded (its frames would need more
    /// memory and texture than a display can give).
    static constexpr int kMaxFrameWidth  = 4096;
    static constexpr int kMaxFrameHeight = 4096;

signals:
    void timeout();
    void streamingChanged(bool active);
    void decodingChanged(bool active);
    void recordingChanged(bool active);
    void recordingStarted();
    void videoSizeChanged(QSize size);
    /// The stream's frames are larger than kMaxFrameWidth x kMaxFrameHeight: they are not
    /// decoded (until the stream's size comes within the bound).
    void frameSizeRefused(QSize size);

    void onStartComplete(VideoReceiver::STATUS status);
    void onStopComplete(VideoReceiver::STATUS status);
    void onStartDecodingComplete(VideoReceiver::STATUS status);
    void onStopDecodingComplete(VideoReceiver::STATUS status);
    void onStartRecordingComplete(VideoReceiver::STATUS status);
    void onStopRecordingComplete(VideoReceiver::STATUS status);
    void onTakeScreenshotComplete(VideoReceiver::STATUS status);

public slots:
    /// buffer < 0 is the low-latency mode: no jitter buffer, a video sink that does not wait
    /// for the clock. timeout is in seconds.
    virtual void start(const QString& uri, unsigned timeout, int buffer = 0) = 0;
    virtual void stop() = 0;
    /// sink is a GStreamer element with a "sink" pad; the caller keeps its own reference.
    virtual void startDecoding(void* sink) = 0;
    virtual void stopDecoding() = 0;
    virtual void startRecording(const QString& videoFile, VideoReceiver::FILE_FORMAT format) = 0;
    virtual void stopRecording() = 0;
    virtual void takeScreenshot(const QString& imageFile) = 0;
};

Q_DECLARE_METATYPE(VideoReceiver::STATUS)
