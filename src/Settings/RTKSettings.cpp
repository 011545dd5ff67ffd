/*
 * Connects the RTK base station settings to their stored group and registers the class with QML.
 */
#include "RTKSettings.h"

#include <QtQml>

RTKSettings::RTKSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<RTKSettings>("Tarvelin.SettingsManager", 1, 0, "RTKSettings", QStringLiteral("Reference only"));
}

// The fixed position is four separate facts, each saved on its own change, so a new position
// reaches the store in steps.
DECLARE_SETTINGSFACT(RTKSettings, surveyInAccuracyLimit)
DECLARE_SETTINGSFACT(RTKSettings, surveyInMinObservationDuration)
DECLARE_SETTINGSFACT(RTKSettings, useFixedBasePosition)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionLatitude)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionLongitude)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionAltitude)
DECLARE_SETTINGSFACT(RTKSettings, fixedBasePositionAccuracy)
