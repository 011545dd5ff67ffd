#pragma once

#include <QString>

/// The auto-connect settings that the links read: the settings facts of the application's
/// auto-connect settings group, else (no application object, as in tools built on their own)
/// the same keys of the settings store's "LinkManager" group, where those facts keep them.
namespace LinkSettingsAccess {

quint16 udpListenPort();
QString udpTargetHostIP();
quint16 udpTargetHostPort();

} // namespace LinkSettingsAccess
