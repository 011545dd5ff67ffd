#pragma once

#include "SettingsGroup.h"

#include <functional>

/// Where the video comes from, how it is shown and recorded, and which decoder is preferred.
class VideoSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit VideoSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "Video";
    static constexpr const char* settingsGroupName = "Video";

    DEFINE_SETTINGFACT(videoSource)
    DEFINE_SETTINGFACT(udpPort)
    DEFINE_SETTINGFACT(tcpUrl)
    DEFINE_SETTINGFACT(rtspUrl)
    DEFINE_SETTINGFACT(aspectRatio)
    DEFINE_SETTINGFACT(videoFit)
    DEFINE_SETTINGFACT(gridLines)
    DEFINE_SETTINGFACT(showRecControl)
    DEFINE_SETTINGFACT(recordingFormat)
    DEFINE_SETTINGFACT(maxVideoSize)
    DEFINE_SETTINGFACT(enableStorageLimit)
    DEFINE_SETTINGFACT(rtspTimeout)
    DEFINE_SETTINGFACT(streamEnabled)
    DEFINE_SETTINGFACT(disableWhenDisarmed)
    DEFINE_SETTINGFACT(lowLatencyMode)
    DEFINE_SETTINGFACT(forceVideoDecoder)
    /// Where the 3DR Solo video link connects (only with the Solo video source).
    DEFINE_SETTINGFACT(soloVideoLinkAddress)
    DEFINE_SETTINGFACT(soloVideoLinkPort)

    enum VideoDecoderOptions {
        ForceVideoDecoderDefault = 0,
        ForceVideoDecoderSoftware,
        ForceVideoDecoderNVIDIA,
        ForceVideoDecoderVAAPI,
        ForceVideoDecoderDirectX3D,
        ForceVideoDecoderVideoToolbox,
    };
    Q_ENUM(VideoDecoderOptions)

    Q_PROPERTY(bool     streamConfigured    READ streamConfigured       NOTIFY streamConfiguredChanged)
    Q_PROPERTY(QString  rtspVideoSource     READ rtspVideoSource        CONSTANT)
    Q_PROPERTY(QString  udp264VideoSource   READ udp264VideoSource      CONSTANT)
    Q_PROPERTY(QString  udp265VideoSource   READ udp265VideoSource      CONSTANT)
    Q_PROPERTY(QString  tcpVideoSource      READ tcpVideoSource         CONSTANT)
    Q_PROPERTY(QString  mpegtsVideoSource   READ mpegtsVideoSource      CONSTANT)
    Q_PROPERTY(QString  disabledVideoSource READ disabledVideoSource    CONSTANT)

    bool    streamConfigured();
    QString rtspVideoSource() const     { return QString::fromLatin1(videoSourceRTSP); }
    QString udp264VideoSource() const   { return QString::fromLatin1(videoSourceUDPH264); }
    QString udp265VideoSource() const   { return QString::fromLatin1(videoSourceUDPH265); }
    QString tcpVideoSource() const      { return QString::fromLatin1(videoSourceTCP); }
    QString mpegtsVideoSource() const   { return QString::fromLatin1(videoSourceMPEGTS); }
    QString disabledVideoSource() const { return QString::fromLatin1(videoDisabled); }

    /// How streamConfigured learns whether the video manager configured a stream by itself.
    /// The video manager installs it; without one no stream counts as auto-configured.
    static void setAutoStreamConfiguredQuery(std::function<bool()> query);

    static constexpr const char* videoSourceNoVideo     = "No Video Available";
    static constexpr const char* videoDisabled          = "Video Stream Disabled";
    static constexpr const char* videoSourceRTSP        = "RTSP Video Stream";
    static constexpr const char* videoSourceUDPH264     = "UDP h.264 Video Stream";
    static constexpr const char* videoSourceUDPH265     = "UDP h.265 Video Stream";
    static constexpr const char* videoSourceTCP         = "TCP-MPEG2 Video Stream";
    static constexpr const char* videoSourceMPEGTS      = "MPEG-TS (h.264) Video Stream";
    static constexpr const char* videoSource3DRSolo     = "3DR Solo (requires restart)";
    static constexpr const char* videoSourceParrotDiscovery = "Parrot Discovery";
    static constexpr const char* videoSourceYuneecMantisG   = "Yuneec Mantis G";

signals:
    void streamConfiguredChanged(bool configured);

private slots:
    void _configChanged(QVariant value);
};
