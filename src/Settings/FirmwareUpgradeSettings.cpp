/*
 * Sets up the stored choices and server hosts of the firmware upgrade page and registers their
 * class with QML.
 */
#include "FirmwareUpgradeSettings.h"

#include <QtQml>

FirmwareUpgradeSettings::FirmwareUpgradeSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<FirmwareUpgradeSettings>("Tarvelin.SettingsManager", 1, 0, "FirmwareUpgradeSettings", QStringLiteral("Reference only"));
}

// AppSettings has a defaultFirmwareType too. That one is a top-level key and this one lies under
// FirmwareUpgrade, so they hold separate values.
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmChibiOS)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmVehicleType)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, px4ReleaseServer)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, apmFirmwareServer)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, frameParamsServer)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, frameParamsRef)
DECLARE_SETTINGSFACT(FirmwareUpgradeSettings, px4FirmwareServer)
