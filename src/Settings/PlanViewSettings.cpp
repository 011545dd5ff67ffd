/*
 * Connects the plan view's settings to their stored group and registers the class with QML.
 */
#include "PlanViewSettings.h"

#include <QtQml>

PlanViewSettings::PlanViewSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<PlanViewSettings>("Tarvelin.SettingsManager", 1, 0, "PlanViewSettings", QStringLiteral("Reference only"));
}

// A change to one of these is written to the store at once by SettingsFact, so there is no
// separate save step.
DECLARE_SETTINGSFACT(PlanViewSettings, displayPresetsTabFirst)
DECLARE_SETTINGSFACT(PlanViewSettings, showMissionItemStatus)
DECLARE_SETTINGSFACT(PlanViewSettings, useConditionGate)
DECLARE_SETTINGSFACT(PlanViewSettings, takeoffItemNotRequired)
DECLARE_SETTINGSFACT(PlanViewSettings, showGimbalOnlyWhenSet)
DECLARE_SETTINGSFACT(PlanViewSettings, vtolTransitionDistance)
