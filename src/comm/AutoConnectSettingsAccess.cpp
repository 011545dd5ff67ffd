#include "AutoConnectSettingsAccess.h"

#include <QSettings>

namespace {

QVariant autoConnectValue(const char* key, const QVariant& defaultValue)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("LinkManager"));
    return settings.value(QLatin1String(key), defaultValue);
}

QVariant appValue(const char* key, const QVariant& defaultValue)
{
    QSettings settings;
    return settings.value(QLatin1String(key), defaultValue);
}

} // namespace

bool    AutoConnectSettingsAccess::autoConnectUDP()         { return autoConnectValue("autoConnectUDP", true).toBool(); }
bool    AutoConnectSettingsAccess::autoConnectPixhawk()     { return autoConnectValue("autoConnectPixhawk", true).toBool(); }
bool    AutoConnectSettingsAccess::autoConnectSiKRadio()    { return autoConnectValue("autoConnectSiKRadio", true).toBool(); }
bool    AutoConnectSettingsAccess::autoConnectPX4Flow()     { return autoConnectValue("autoConnectPX4Flow", true).toBool(); }
bool    AutoConnectSettingsAccess::autoConnectRTKGPS()      { return autoConnectValue("autoConnectRTKGPS", true).toBool(); }
bool    AutoConnectSettingsAccess::autoConnectLibrePilot()  { return autoConnectValue("autoConnectLibrePilot", true).toBool(); }
bool    AutoConnectSettingsAccess::autoConnectZeroConf()    { return autoConnectValue("autoConnectZeroConf", true).toBool(); }
QString AutoConnectSettingsAccess::autoConnectNmeaPort()    { return autoConnectValue("autoConnectNmeaPort", QStringLiteral("Disabled")).toString(); }
quint32 AutoConnectSettingsAccess::autoConnectNmeaBaud()    { return autoConnectValue("autoConnectNmeaBaud", 4800).toUInt(); }
quint16 AutoConnectSettingsAccess::nmeaUdpPort()            { return static_cast<quint16>(autoConnectValue("nmeaUdpPort", 14401).toUInt()); }
int     AutoConnectSettingsAccess::nmeaDetectionTimeout()   { return autoConnectValue("nmeaDetectionTimeout", 3).toInt(); }

bool    AutoConnectSettingsAccess::forwardMavlink()         { return appValue("forwardMavlink", false).toBool(); }
QString AutoConnectSettingsAccess::forwardMavlinkHostName() { return appValue("forwardMavlinkHostName", QStringLiteral("localhost:14445")).toString(); }
bool    AutoConnectSettingsAccess::skipBluetoothInNmeaDetection() { return autoConnectValue("skipBluetoothInNmeaDetection", true).toBool(); }
