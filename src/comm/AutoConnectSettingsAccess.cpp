/*
 * Reads connection settings from one of two sources, chosen anew at each call. Each public
 * function passes a fact getter, the matching store key and a default to autoConnectValue or
 * appValue, then converts the returned QVariant to its own type. The helpers ask settingsManager
 * for the live settings group and open a QSettings store when there is none. Nothing is cached
 * here.
 */
#include "AutoConnectSettingsAccess.h"

#include <QSettings>

#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "Fact.h"
#include "LinkSettingsAccess.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

namespace {

// Null when the application object, its toolbox or the manager doesn't exist; both helpers test
// for that.
SettingsManager* settingsManager()
{
    VyrApplication* app = VyrApplication::instance();
    return (app && app->toolbox()) ? app->toolbox()->settingsManager() : nullptr;
}

/// The setting's raw value (its cooked value when @p cooked): from the settings fact when the
/// application's settings groups exist, else from the same key of the settings store.
QVariant autoConnectValue(Fact* (AutoConnectSettings::*setting)(), const char* key, const QVariant& defaultValue,
                          bool cooked = false)
{
    // The group is tested too, so a manager without it also leads to the store. On the fact path
    // defaultValue is not used.
    SettingsManager* manager = settingsManager();
    if (manager && manager->autoConnectSettings()) {
        Fact* fact = (manager->autoConnectSettings()->*setting)();
        // The cooked flag matters only here; the store path returns the value as it was saved.
        return cooked ? fact->cookedValue() : fact->rawValue();
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(AutoConnectSettings::settingsGroupName));
    // The key must match the stored name exactly: a misspelled one raises no error and yields the
    // default.
    return settings.value(QLatin1String(key), defaultValue);
}

// Differs from autoConnectValue in opening no group and in reading only raw values.
QVariant appValue(Fact* (AppSettings::*setting)(), const char* key, const QVariant& defaultValue)
{
    SettingsManager* manager = settingsManager();
    if (manager && manager->appSettings()) {
        return (manager->appSettings()->*setting)()->rawValue();
    }
    // The application settings are top-level keys of the store.
    QSettings settings;
    return settings.value(QLatin1String(key), defaultValue);
}

} // namespace

bool AutoConnectSettingsAccess::autoConnectUDP()
{
    // The store may hold booleans as text; QVariant::toBool takes "false", "0" and empty text as
    // false and other text as true.
    return autoConnectValue(&AutoConnectSettings::autoConnectUDP, "autoConnectUDP", true).toBool();
}

bool AutoConnectSettingsAccess::autoConnectPixhawk()
{
    return autoConnectValue(&AutoConnectSettings::autoConnectPixhawk, "autoConnectPixhawk", true).toBool();
}

bool AutoConnectSettingsAccess::autoConnectSiKRadio()
{
    return autoConnectValue(&AutoConnectSettings::autoConnectSiKRadio, "autoConnectSiKRadio", true).toBool();
}

bool AutoConnectSettingsAccess::autoConnectPX4Flow()
{
    return autoConnectValue(&AutoConnectSettings::autoConnectPX4Flow, "autoConnectPX4Flow", true).toBool();
}

bool AutoConnectSettingsAccess::autoConnectRTKGPS()
{
    return autoConnectValue(&AutoConnectSettings::autoConnectRTKGPS, "autoConnectRTKGPS", true).toBool();
}

bool AutoConnectSettingsAccess::autoConnectLibrePilot()
{
    return autoConnectValue(&AutoConnectSettings::autoConnectLibrePilot, "autoConnectLibrePilot", true).toBool();
}

bool AutoConnectSettingsAccess::autoConnectZeroConf()
{
    return autoConnectValue(&AutoConnectSettings::autoConnectZeroConf, "autoConnectZeroConf", true).toBool();
}

QString AutoConnectSettingsAccess::autoConnectNmeaPort()
{
    // Asks for the cooked value, as does the baud rate below; the other settings use the raw one.
    return autoConnectValue(&AutoConnectSettings::autoConnectNmeaPort, "autoConnectNmeaPort", QStringLiteral("Disabled"), true).toString();
}

quint32 AutoConnectSettingsAccess::autoConnectNmeaBaud()
{
    // Text that is not a number converts to 0, not to 4800, which covers only a missing key.
    return autoConnectValue(&AutoConnectSettings::autoConnectNmeaBaud, "autoConnectNmeaBaud", 4800, true).toUInt();
}

quint16 AutoConnectSettingsAccess::nmeaUdpPort()
{
    // The default appears twice for two cases: the first 14401 stands in for a missing key, the
    // second for a stored value that is no valid port, such as 70000.
    return LinkSettingsAccess::portValue(autoConnectValue(&AutoConnectSettings::nmeaUdpPort, "nmeaUdpPort", 14401), 14401, "nmeaUdpPort");
}

int AutoConnectSettingsAccess::nmeaDetectionTimeout()
{
    return autoConnectValue(&AutoConnectSettings::nmeaDetectionTimeout, "nmeaDetectionTimeout", 3).toInt();
}

bool AutoConnectSettingsAccess::skipBluetoothInNmeaDetection()
{
    return autoConnectValue(&AutoConnectSettings::skipBluetoothInNmeaDetection, "skipBluetoothInNmeaDetection", true).toBool();
}

bool AutoConnectSettingsAccess::forwardMavlink()
{
    return appValue(&AppSettings::forwardMavlink, "forwardMavlink", false).toBool();
}

QString AutoConnectSettingsAccess::forwardMavlinkHostName()
{
    // Host and port travel in one string, which is returned here without being split or checked.
    return appValue(&AppSettings::forwardMavlinkHostName, "forwardMavlinkHostName", QStringLiteral("localhost:14445")).toString();
}
