/*
 * Connects the fly view's settings to their stored group and registers the class with QML.
 */
#include "FlyViewSettings.h"

#include <QtQml>

// The two names are static constants, so they can be read here before the base class is built.
FlyViewSettings::FlyViewSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<FlyViewSettings>("Tarvelin.SettingsManager", 1, 0, "FlyViewSettings", QStringLiteral("Reference only"));
}

// SettingsFact checks a loaded value against that setting's own metadata, so the minimum and
// maximum altitude are accepted or replaced by their defaults independently.
DECLARE_SETTINGSFACT(FlyViewSettings, guidedMinimumAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, guidedMaximumAltitude)
DECLARE_SETTINGSFACT(FlyViewSettings, showLogReplayStatusBar)
DECLARE_SETTINGSFACT(FlyViewSettings, alternateInstrumentPanel)
DECLARE_SETTINGSFACT(FlyViewSettings, showAdditionalIndicatorsCompass)
DECLARE_SETTINGSFACT(FlyViewSettings, lockNoseUpCompass)
DECLARE_SETTINGSFACT(FlyViewSettings, maxGoToLocationDistance)
DECLARE_SETTINGSFACT(FlyViewSettings, keepMapCenteredOnVehicle)
DECLARE_SETTINGSFACT(FlyViewSettings, showSimpleCameraControl)
DECLARE_SETTINGSFACT(FlyViewSettings, showObstacleDistanceOverlay)
