#pragma once

#include "SettingsGroup.h"

/// Map provider and map type of the flight maps.
class FlightMapSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit FlightMapSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "FlightMap";
    static constexpr const char* settingsGroupName = "FlightMap";

    DEFINE_SETTINGFACT(mapProvider)
    DEFINE_SETTINGFACT(mapType)
};
