#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

#include <memory>

struct _GstElement;

/// A live H.264 test stream on loopback, sent by an in-process GStreamer pipeline: a solid
/// colour (videotestsrc's pattern) at 320x240 (or another size), 30 frames a second, a keyframe every
/// keyframeFrames frames. The receiver's URI names a port of the test's own.
class LoopbackVideoSender
{
public:
    enum Kind {
        UdpRtpH264,     ///< RTP over UDP to a port the receiver binds ("udp://")
        UdpMpegTs,      ///< an MPEG transport stream over UDP ("mpegts://")
        TcpMpegTs,      ///< an MPEG transport stream from a TCP server of the sender ("tcp://")
        Rtsp,           ///< an RTSP server of the sender ("rtsp://")
    };

    /// What else a sender may be told (RTP over UDP and MPEG-TS over UDP).
    struct Options {
        QString pixelFormat = QStringLiteral("I420");   ///< of the encoded pictures ("Y444_10LE": H.264 High 4:4:4)
        quint16 port = 0;                               ///< 0: a free one
        int     parameterSetInterval = 1;               ///< the payloader's SPS/PPS interval in seconds; 0: with keyframes only
    };

    LoopbackVideoSender();
    ~LoopbackVideoSender();

    /// pattern: a videotestsrc pattern name ("red", "green", "blue", "white", ...). False when the
    /// sender could not start.
    bool start(Kind kind, const QString& pattern = QStringLiteral("red"), int keyframeFrames = 15);
    bool start(Kind kind, const QString& pattern, int keyframeFrames, const Options& options);
    /// The frames' size for the next start (320x240 unless set).
    void setFrameSize(const QSize& size) { _frameSize = size; }
    /// Sends nothing more (a dead sender); the receiver's address stays.
    void stop();
    bool isRunning() const;

    /// The address the receiver starts with.
    QString uri() const { return _uri; }
    /// The same with user name and password in it (RTSP only; the server asks for none).
    QString uriWithCredentials(const QString& user, const QString& password) const;

    /// Keyframe intervals a receiver must cope with, as (row name, frames at 30 frames a
    /// second): 0.5 s, and 8 s (about an encoder's default of 250 frames).
    static QList<QPair<const char*, int>> keyframeIntervals()
    {
        return { { "keyframe every 0.5 s", 15 }, { "keyframe every 8 s", 240 } };
    }
    /// Options of a sender whose parameter sets come with its keyframes only (as an encoder's
    /// payloader sends them by default).
    static Options keyframeParameterSets()
    {
        Options options;
        options.parameterSetInterval = 0;
        return options;
    }

    /// A UDP port that was free a moment ago (bound to port 0 and let go).
    static quint16 freeUdpPort();

    /// When the encoder put out each keyframe since the start, on the steady clock
    /// (std::chrono::steady_clock, nanoseconds).
    QList<qint64> keyframeTimes() const;
    /// The steady clock's now, nanoseconds (the clock of keyframeTimes).
    static qint64 steadyNowNsecs();

private:
    struct RtspServer;
    struct KeyframeLog;

    Kind                        _kind = UdpRtpH264;
    struct _GstElement*         _pipeline = nullptr;
    std::unique_ptr<RtspServer> _rtsp;
    QString                     _uri;
    std::shared_ptr<KeyframeLog> _keyframes;
    QSize                       _frameSize{320, 240};
};
