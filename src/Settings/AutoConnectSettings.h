/*
 * Declares the settings group for automatic links, whose values are stored under a group name
 * other than its own.
 */
#pragma once

#include "SettingsGroup.h"

/// Which links the link manager opens by itself, the default UDP link and the NMEA position source.
class AutoConnectSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit AutoConnectSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "AutoConnect";
    // The QSettings group, not the same as groupName: udpListenPort is kept as
    // LinkManager/udpListenPort. With another text here, values already saved are no longer found
    // and the settings start from their defaults.
    static constexpr const char* settingsGroupName = "LinkManager";

    DEFINE_SETTINGFACT(autoConnectUDP)
    DEFINE_SETTINGFACT(autoConnectPixhawk)
    DEFINE_SETTINGFACT(autoConnectSiKRadio)
    DEFINE_SETTINGFACT(autoConnectPX4Flow)
    DEFINE_SETTINGFACT(autoConnectRTKGPS)
    DEFINE_SETTINGFACT(autoConnectLibrePilot)
    DEFINE_SETTINGFACT(autoConnectNmeaPort)
    DEFINE_SETTINGFACT(autoConnectNmeaBaud)
    DEFINE_SETTINGFACT(autoConnectZeroConf)
    DEFINE_SETTINGFACT(udpListenPort)
    DEFINE_SETTINGFACT(udpTargetHostIP)
    DEFINE_SETTINGFACT(udpTargetHostPort)
    DEFINE_SETTINGFACT(nmeaUdpPort)
    DEFINE_SETTINGFACT(nmeaDetectionTimeout)
    DEFINE_SETTINGFACT(skipBluetoothInNmeaDetection)
};
