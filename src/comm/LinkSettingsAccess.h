#pragma once

#include <QString>
#include <QVariant>

/// The auto-connect settings that the links read: the settings facts of the application's
/// auto-connect settings group, else (no application object, as in tools built on their own)
/// the same keys of the settings store's "LinkManager" group, where those facts keep them.
namespace LinkSettingsAccess {

quint16 udpListenPort();
QString udpTargetHostIP();
quint16 udpTargetHostPort();

/// A stored port setting as a port number: a value that is no number from 1 to 65535 (a
/// damaged store) gives defaultPort, with a warning naming key.
quint16 portValue(const QVariant& value, quint16 defaultPort, const char* key);

} // namespace LinkSettingsAccess
