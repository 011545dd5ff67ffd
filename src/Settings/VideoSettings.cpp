#include "VideoSettings.h"

#include "FactMetaData.h"

#include <QCameraInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QtQml>

namespace {

std::function<bool()> s_autoStreamConfigured;

const QLoggingCategory& videoManagerLog()
{
    static const QLoggingCategory category("VideoManagerLog");
    return category;
}

// A stream address as it may be logged: a password in it (rtsp://user:password@host) is left out.
QString addressForLog(const QString& address)
{
    const QUrl url(address);
    if (url.isValid() && !url.password().isEmpty()) {
        return url.toDisplayString(QUrl::RemovePassword);
    }
    return address;
}

} // namespace

VideoSettings::VideoSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<VideoSettings>("Tarvelin.SettingsManager", 1, 0, "VideoSettings", QStringLiteral("Reference only"));

    QStringList sources = {
        QString::fromLatin1(videoSourceRTSP),
        QString::fromLatin1(videoSourceUDPH264),
        QString::fromLatin1(videoSourceUDPH265),
        QString::fromLatin1(videoSourceTCP),
        QString::fromLatin1(videoSourceMPEGTS),
        QString::fromLatin1(videoSource3DRSolo),
        QString::fromLatin1(videoSourceParrotDiscovery),
        QString::fromLatin1(videoSourceYuneecMantisG),
    };
    const QList<QCameraInfo> cameras = QCameraInfo::availableCameras();
    for (const QCameraInfo& camera : cameras) {
        sources.append(camera.description());
    }
    sources.insert(0, QString::fromLatin1(videoDisabled));

    QStringList sourceStrings;
    QVariantList sourceValues;
    for (const QString& source : sources) {
        sourceStrings.append(tr(source.toUtf8().constData()));
        sourceValues.append(source);
    }

    FactMetaData* videoSourceMetaData = _nameToMetaDataMap.value(QStringLiteral("videoSource"));
    if (videoSourceMetaData) {
        videoSourceMetaData->setEnumInfo(sourceStrings, sourceValues);
        videoSourceMetaData->setRawDefaultValue(QString::fromLatin1(videoDisabled));
    }

    if (FactMetaData* decoderMetaData = _nameToMetaDataMap.value(QStringLiteral("forceVideoDecoder"))) {
        decoderMetaData->removeEnumInfo(QVariant::fromValue(static_cast<uint>(ForceVideoDecoderVAAPI)));
        decoderMetaData->removeEnumInfo(QVariant::fromValue(static_cast<uint>(ForceVideoDecoderVideoToolbox)));
    }
}

void VideoSettings::setAutoStreamConfiguredQuery(std::function<bool()> query)
{
    s_autoStreamConfigured = std::move(query);
}

DECLARE_SETTINGSFACT(VideoSettings, aspectRatio)
DECLARE_SETTINGSFACT(VideoSettings, videoFit)
DECLARE_SETTINGSFACT(VideoSettings, gridLines)
DECLARE_SETTINGSFACT(VideoSettings, showRecControl)
DECLARE_SETTINGSFACT(VideoSettings, recordingFormat)
DECLARE_SETTINGSFACT(VideoSettings, maxVideoSize)
DECLARE_SETTINGSFACT(VideoSettings, enableStorageLimit)
DECLARE_SETTINGSFACT(VideoSettings, rtspTimeout)
DECLARE_SETTINGSFACT(VideoSettings, streamEnabled)
DECLARE_SETTINGSFACT(VideoSettings, disableWhenDisarmed)
DECLARE_SETTINGSFACT(VideoSettings, lowLatencyMode)
DECLARE_SETTINGSFACT(VideoSettings, soloVideoLinkAddress)
DECLARE_SETTINGSFACT(VideoSettings, soloVideoLinkPort)

Fact* VideoSettings::videoSource()
{
    if (!_videoSourceFact) {
        _videoSourceFact = _createSettingsFact(QStringLiteral("videoSource"));
        // A source that is no longer offered (a camera that was unplugged) is reset.
        if (!_videoSourceFact->metaData()->enumValues().contains(QVariant(_videoSourceFact->rawValue().toString()))) {
            _videoSourceFact->setRawValue(QString::fromLatin1(videoDisabled));
        }
        connect(_videoSourceFact, &Fact::rawValueChanged, this, &VideoSettings::_configChanged);
    }
    return _videoSourceFact;
}

Fact* VideoSettings::forceVideoDecoder()
{
    if (!_forceVideoDecoderFact) {
        SettingsFact* fact = _createSettingsFact(QStringLiteral("forceVideoDecoder"));
        fact->setVisible(true);
        _forceVideoDecoderFact = fact;
        connect(_forceVideoDecoderFact, &Fact::rawValueChanged, this, &VideoSettings::_configChanged);
    }
    return _forceVideoDecoderFact;
}

Fact* VideoSettings::udpPort()
{
    if (!_udpPortFact) {
        _udpPortFact = _createSettingsFact(QStringLiteral("udpPort"));
        connect(_udpPortFact, &Fact::rawValueChanged, this, &VideoSettings::_configChanged);
    }
    return _udpPortFact;
}

Fact* VideoSettings::rtspUrl()
{
    if (!_rtspUrlFact) {
        _rtspUrlFact = _createSettingsFact(QStringLiteral("rtspUrl"));
        connect(_rtspUrlFact, &Fact::rawValueChanged, this, &VideoSettings::_configChanged);
    }
    return _rtspUrlFact;
}

Fact* VideoSettings::tcpUrl()
{
    if (!_tcpUrlFact) {
        _tcpUrlFact = _createSettingsFact(QStringLiteral("tcpUrl"));
        connect(_tcpUrlFact, &Fact::rawValueChanged, this, &VideoSettings::_configChanged);
    }
    return _tcpUrlFact;
}

bool VideoSettings::streamConfigured()
{
    if (s_autoStreamConfigured && s_autoStreamConfigured()) {
        qCDebug(videoManagerLog) << "Stream auto configured";
        return true;
    }
    const QString source = videoSource()->rawValue().toString();
    if (source == QLatin1String(videoDisabled)) {
        return false;
    }
    if (source == QLatin1String(videoSourceUDPH264) || source == QLatin1String(videoSourceUDPH265)) {
        qCDebug(videoManagerLog) << "Testing configuration for UDP Stream:" << udpPort()->rawValue().toInt();
        return udpPort()->rawValue().toInt() != 0;
    }
    if (source == QLatin1String(videoSourceRTSP)) {
        qCDebug(videoManagerLog) << "Testing configuration for RTSP Stream:" << addressForLog(rtspUrl()->rawValue().toString());
        return !rtspUrl()->rawValue().toString().isEmpty();
    }
    if (source == QLatin1String(videoSourceTCP)) {
        qCDebug(videoManagerLog) << "Testing configuration for TCP Stream:" << addressForLog(tcpUrl()->rawValue().toString());
        return !tcpUrl()->rawValue().toString().isEmpty();
    }
    if (source == QLatin1String(videoSourceMPEGTS)) {
        qCDebug(videoManagerLog) << "Testing configuration for MPEG-TS Stream:" << udpPort()->rawValue().toInt();
        return udpPort()->rawValue().toInt() != 0;
    }
    return false;
}

void VideoSettings::_configChanged(QVariant /*value*/)
{
    emit streamConfiguredChanged(streamConfigured());
}
