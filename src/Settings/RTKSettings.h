/*
 * Declares the settings for both ways of placing the base station: surveying in, or using a known
 * position.
 */
#pragma once

#include "SettingsGroup.h"

/// Survey-in and fixed base position of the RTK GPS base station.
class RTKSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit RTKSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "RTK";
    static constexpr const char* settingsGroupName = "RTK";

    // The survey-in limits and the fixed position have their own keys, so switching
    // useFixedBasePosition leaves both sets of values stored.
    DEFINE_SETTINGFACT(surveyInAccuracyLimit)
    DEFINE_SETTINGFACT(surveyInMinObservationDuration)
    DEFINE_SETTINGFACT(useFixedBasePosition)
    DEFINE_SETTINGFACT(fixedBasePositionLatitude)
    DEFINE_SETTINGFACT(fixedBasePositionLongitude)
    DEFINE_SETTINGFACT(fixedBasePositionAltitude)
    DEFINE_SETTINGFACT(fixedBasePositionAccuracy)
};
