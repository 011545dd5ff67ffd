/*
 * Groups the switch, host address and port of an ADS-B server connection as setting facts, under
 * the names the constructor passes to SettingsGroup.
 */
#pragma once

#include "SettingsGroup.h"

/// Connection to an ADS-B SBS server.
class ADSBVehicleManagerSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit ADSBVehicleManagerSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "ADSBVehicleManager";
    static constexpr const char* settingsGroupName = "ADSBVehicleManager";

    DEFINE_SETTINGFACT(adsbServerConnectEnabled)
    DEFINE_SETTINGFACT(adsbServerHostAddress)
    DEFINE_SETTINGFACT(adsbServerPort)
};
