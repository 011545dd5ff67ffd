#pragma once

#include <QString>

/// The auto-connect settings that the links read: the settings facts of the auto-connect
/// settings group when the settings manager exists, else the same keys of the settings
/// store's "LinkManager" group (configurations made before the settings are wired up).
namespace LinkSettingsAccess {

quint16 udpListenPort();
QString udpTargetHostIP();
quint16 udpTargetHostPort();

} // namespace LinkSettingsAccess
