#include "LinkSettingsAccess.h"

#include <QDebug>
#include <QSettings>

#include "AutoConnectSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

namespace {

QVariant autoConnectValue(Fact* (AutoConnectSettings::*setting)(), const char* key, const QVariant& defaultValue)
{
    VyrApplication* app = VyrApplication::instance();
    SettingsManager* settingsManager = (app && app->toolbox()) ? app->toolbox()->settingsManager() : nullptr;
    if (settingsManager && settingsManager->autoConnectSettings()) {
        return (settingsManager->autoConnectSettings()->*setting)()->rawValue();
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(AutoConnectSettings::settingsGroupName));
    return settings.value(QLatin1String(key), defaultValue);
}

} // namespace

quint16 LinkSettingsAccess::portValue(const QVariant& value, quint16 defaultPort, const char* key)
{
    bool ok = false;
    const uint port = value.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        qWarning() << "Setting" << key << "holds no port number:" << value.toString() << "- using" << defaultPort;
        return defaultPort;
    }
    return static_cast<quint16>(port);
}

quint16 LinkSettingsAccess::udpListenPort()
{
    return portValue(autoConnectValue(&AutoConnectSettings::udpListenPort, "udpListenPort", 14550), 14550, "udpListenPort");
}

QString LinkSettingsAccess::udpTargetHostIP()
{
    return autoConnectValue(&AutoConnectSettings::udpTargetHostIP, "udpTargetHostIP", QString()).toString();
}

quint16 LinkSettingsAccess::udpTargetHostPort()
{
    return portValue(autoConnectValue(&AutoConnectSettings::udpTargetHostPort, "udpTargetHostPort", 14550), 14550, "udpTargetHostPort");
}
