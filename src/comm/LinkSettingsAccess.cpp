#include "LinkSettingsAccess.h"

#include <QSettings>

namespace {

QVariant autoConnectValue(const char* key, const QVariant& defaultValue)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("LinkManager"));
    return settings.value(QLatin1String(key), defaultValue);
}

} // namespace

quint16 LinkSettingsAccess::udpListenPort()
{
    return static_cast<quint16>(autoConnectValue("udpListenPort", 14550).toUInt());
}

QString LinkSettingsAccess::udpTargetHostIP()
{
    return autoConnectValue("udpTargetHostIP", QString()).toString();
}

quint16 LinkSettingsAccess::udpTargetHostPort()
{
    return static_cast<quint16>(autoConnectValue("udpTargetHostPort", 14550).toUInt());
}

bool LinkSettingsAccess::skipBluetoothInNmeaDetection()
{
    return autoConnectValue("skipBluetoothInNmeaDetection", true).toBool();
}
