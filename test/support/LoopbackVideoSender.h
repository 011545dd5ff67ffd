#pragma once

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

    LoopbackVideoSender();
    ~LoopbackVideoSender();

    /// pattern: a videotestsrc pattern name ("red", "green", "blue", "white", ...). False when the
    /// sender could not start.
    bool start(Kind kind, const QString& pattern = QStringLiteral("red"), int keyframeFrames = 15);
    /// The frames' size for the next start (320x240 unless set).
    void setFrameSize(const QSize& size) { _frameSize = size; }
    /// Sends nothing more (a dead sender); the receiver's address stays.
    void stop();
    bool isRunning() const;

    /// The address the receiver starts with.
    QString uri() const { return _uri; }
    /// The same with user name and password in it (RTSP only; the server asks for none).
    QString uriWithCredentials(const QString& user, const QString& password) const;

    /// A UDP port that was free a moment ago (bound to port 0 and let go).
    static quint16 freeUdpPort();

private:
    struct RtspServer;

    Kind                        _kind = UdpRtpH264;
    struct _GstElement*         _pipeline = nullptr;
    std::unique_ptr<RtspServer> _rtsp;
    QString                     _uri;
    QSize                       _frameSize{320, 240};
};
