#pragma once

#include <QString>

/// The settings that the automatic-connection pass and the NMEA detection read, each time
/// they need them, so that a change takes effect at the next pass: the settings facts of the
/// application's auto-connect and application settings groups, else (no application object,
/// as in tools built on their own) the same keys of the settings store, where those facts keep
/// them ("LinkManager" group; the application settings are top-level keys). The defaults are
/// those of the groups' metadata files.
namespace AutoConnectSettingsAccess {

bool    autoConnectUDP();
bool    autoConnectPixhawk();
bool    autoConnectSiKRadio();
bool    autoConnectPX4Flow();
bool    autoConnectRTKGPS();
bool    autoConnectLibrePilot();
bool    autoConnectZeroConf();
QString autoConnectNmeaPort();
quint32 autoConnectNmeaBaud();
quint16 nmeaUdpPort();
int     nmeaDetectionTimeout();
bool    skipBluetoothInNmeaDetection();

bool    forwardMavlink();
QString forwardMavlinkHostName();

} // namespace AutoConnectSettingsAccess
