#include "LinkSettingsAccess.h"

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

quint16 LinkSettingsAccess::udpListenPort()
{
    return static_cast<quint16>(autoConnectValue(&AutoConnectSettings::udpListenPort, "udpListenPort", 14550).toUInt());
}

QString LinkSettingsAccess::udpTargetHostIP()
{
    return autoConnectValue(&AutoConnectSettings::udpTargetHostIP, "udpTargetHostIP", QString()).toString();
}

quint16 LinkSettingsAccess::udpTargetHostPort()
{
    return static_cast<quint16>(autoConnectValue(&AutoConnectSettings::udpTargetHostPort, "udpTargetHostPort", 14550).toUInt());
}
