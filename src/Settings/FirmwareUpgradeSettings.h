#pragma once

#include "SettingsGroup.h"

/// Choices of the firmware upgrade page.
class FirmwareUpgradeSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit FirmwareUpgradeSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "FirmwareUpgrade";
    static constexpr const char* settingsGroupName = "FirmwareUpgrade";

    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(apmChibiOS)
    DEFINE_SETTINGFACT(apmVehicleType)
    /// Hosts that the latest-stable firmware check asks.
    DEFINE_SETTINGFACT(px4ReleaseServer)
    DEFINE_SETTINGFACT(apmFirmwareServer)
    /// Host and release tag of the ArduPilot frame parameter sets.
    DEFINE_SETTINGFACT(frameParamsServer)
    DEFINE_SETTINGFACT(frameParamsRef)
    /// Host that the PX4, PX4 Flow and SiK radio firmware is downloaded from.
    DEFINE_SETTINGFACT(px4FirmwareServer)
};
