/*
 * Declares the fly view's settings group, whose accessors give QML and C++ the facts that hold the
 * values.
 */
#pragma once

#include "SettingsGroup.h"

/// Settings of the fly view.
class FlyViewSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit FlyViewSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "FlyView";
    // Equal to groupName but with another role: this text is the prefix of the stored keys, so
    // changing it cuts the settings off from saved values.
    static constexpr const char* settingsGroupName = "FlyView";

    DEFINE_SETTINGFACT(guidedMinimumAltitude)
    DEFINE_SETTINGFACT(guidedMaximumAltitude)
    DEFINE_SETTINGFACT(showLogReplayStatusBar)
    DEFINE_SETTINGFACT(alternateInstrumentPanel)
    DEFINE_SETTINGFACT(showAdditionalIndicatorsCompass)
    DEFINE_SETTINGFACT(lockNoseUpCompass)
    DEFINE_SETTINGFACT(maxGoToLocationDistance)
    DEFINE_SETTINGFACT(keepMapCenteredOnVehicle)
    DEFINE_SETTINGFACT(showSimpleCameraControl)
    DEFINE_SETTINGFACT(showObstacleDistanceOverlay)
};
