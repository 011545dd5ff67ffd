/*
 * Makes the ADS-B server settings known to QML and defines their facts through the settings
 * macros.
 */
#include "ADSBVehicleManagerSettings.h"

#include <QtQml>

ADSBVehicleManagerSettings::ADSBVehicleManagerSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    // QML can refer to this type but not create it; trying to reports the text given here.
    qmlRegisterUncreatableType<ADSBVehicleManagerSettings>("Tarvelin.SettingsManager", 1, 0, "ADSBVehicleManagerSettings", QStringLiteral("Reference only"));
}

DECLARE_SETTINGSFACT(ADSBVehicleManagerSettings, adsbServerConnectEnabled)
DECLARE_SETTINGSFACT(ADSBVehicleManagerSettings, adsbServerHostAddress)
DECLARE_SETTINGSFACT(ADSBVehicleManagerSettings, adsbServerPort)
