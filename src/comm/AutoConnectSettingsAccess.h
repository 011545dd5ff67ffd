#pragma once

#include <QString>

/// The settings that the automatic-connection pass and the NMEA detection read, each time
/// they need them (a change takes effect at the next pass). The auto-connect settings live in
/// the settings store's "LinkManager" group and the forwarding settings are top-level keys of
/// the application settings; the settings groups write every change to the store at once, so
/// reading the store sees the current raw values. The defaults are those of the groups'
/// metadata files.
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
