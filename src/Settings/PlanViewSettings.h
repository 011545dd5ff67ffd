/*
 * Declares the plan view's settings group and the two names its constructor hands to
 * SettingsGroup.
 */
#pragma once

#include "SettingsGroup.h"

/// Settings of the plan view.
class PlanViewSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit PlanViewSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "PlanView";
    static constexpr const char* settingsGroupName = "PlanView";

    // A setting added here also needs its DECLARE_SETTINGSFACT line in the source file.
    DEFINE_SETTINGFACT(displayPresetsTabFirst)
    DEFINE_SETTINGFACT(showMissionItemStatus)
    DEFINE_SETTINGFACT(useConditionGate)
    DEFINE_SETTINGFACT(takeoffItemNotRequired)
    DEFINE_SETTINGFACT(showGimbalOnlyWhenSet)
    DEFINE_SETTINGFACT(vtolTransitionDistance)
};
