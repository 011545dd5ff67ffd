/*
 * Binds the automatic link and NMEA settings to their stored group and makes the class known to
 * QML, while SettingsFact loads, checks and writes the values.
 */
#include "AutoConnectSettings.h"

#include <QtQml>

AutoConnectSettings::AutoConnectSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    // QML may name this type but not create it, and an attempt fails with the given text. The call
    // sits in the constructor, so QML knows the type only once an instance has been built.
    qmlRegisterUncreatableType<AutoConnectSettings>("Tarvelin.SettingsManager", 1, 0, "AutoConnectSettings", QStringLiteral("Reference only"));
}

// A name listed here needs its DEFINE_SETTINGFACT twin in the header.
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectUDP)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectPixhawk)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectSiKRadio)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectPX4Flow)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectRTKGPS)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectLibrePilot)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectNmeaPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectNmeaBaud)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectZeroConf)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpListenPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostIP)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaUdpPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaDetectionTimeout)
DECLARE_SETTINGSFACT(AutoConnectSettings, skipBluetoothInNmeaDetection)
