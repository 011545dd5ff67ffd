#pragma once

#include <QString>

/// The auto-connect settings that the links read. They are read from the settings store's
/// "LinkManager" group, where the auto-connect settings group keeps them; once the settings
/// manager is wired in, these read the settings facts instead.
namespace LinkSettingsAccess {

quint16 udpListenPort();
QString udpTargetHostIP();
quint16 udpTargetHostPort();
bool    skipBluetoothInNmeaDetection();

} // namespace LinkSettingsAccess
