#pragma once

#include "SettingsGroup.h"

#include <functional>

/// The rate (Hz) wanted for each ArduPilot telemetry stream; -1 leaves a stream to the vehicle.
class APMMavlinkStreamRateSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit APMMavlinkStreamRateSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "APMMavlinkStreamRate";
    static constexpr const char* settingsGroupName = "APMMavlinkStreamRate";

    DEFINE_SETTINGFACT(streamRateRawSensors)
    DEFINE_SETTINGFACT(streamRateExtendedStatus)
    DEFINE_SETTINGFACT(streamRateRCChannels)
    DEFINE_SETTINGFACT(streamRatePosition)
    DEFINE_SETTINGFACT(streamRateExtra1)
    DEFINE_SETTINGFACT(streamRateExtra2)
    DEFINE_SETTINGFACT(streamRateExtra3)

    /// Asks the active vehicle for one data stream (MAV_DATA_STREAM id, rate in Hz). The
    /// firmware plugins install it; it does nothing while no vehicle is active.
    using StreamRequester = std::function<void(int streamId, int rateHz)>;
    static void setStreamRequester(StreamRequester requester);

private slots:
    void _updateStreamRateRawSensors(QVariant value);
    void _updateStreamRateExtendedStatus(QVariant value);
    void _updateStreamRateRCChannels(QVariant value);
    void _updateStreamRatePosition(QVariant value);
    void _updateStreamRateExtra1(QVariant value);
    void _updateStreamRateExtra2(QVariant value);
    void _updateStreamRateExtra3(QVariant value);

private:
    void _updateStreamRate(int streamId, const QVariant& value);
};
