#pragma once

#include "SettingsGroup.h"

#include <QLocale>

/// The user's display units. The six settings are built in code so that their defaults
/// follow the measurement system of the computer's locale.
class UnitsSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit UnitsSettings(QObject* parent = nullptr);
    ~UnitsSettings() override;

    static constexpr const char* groupName         = "Units";
    static constexpr const char* settingsGroupName = "Units";

    enum HorizontalDistanceUnits {
        HorizontalDistanceUnitsFeet = 0,
        HorizontalDistanceUnitsMeters
    };
    Q_ENUM(HorizontalDistanceUnits)

    enum VerticalDistanceUnits {
        VerticalDistanceUnitsFeet = 0,
        VerticalDistanceUnitsMeters
    };
    Q_ENUM(VerticalDistanceUnits)

    enum AreaUnits {
        AreaUnitsSquareFeet = 0,
        AreaUnitsSquareMeters,
        AreaUnitsSquareKilometers,
        AreaUnitsHectares,
        AreaUnitsAcres,
        AreaUnitsSquareMiles,
    };
    Q_ENUM(AreaUnits)

    enum SpeedUnits {
        SpeedUnitsFeetPerSecond = 0,
        SpeedUnitsMetersPerSecond,
        SpeedUnitsMilesPerHour,
        SpeedUnitsKilometersPerHour,
        SpeedUnitsKnots,
    };
    Q_ENUM(SpeedUnits)

    enum TemperatureUnits {
        TemperatureUnitsCelsius = 0,
        TemperatureUnitsFarenheit,
    };
    Q_ENUM(TemperatureUnits)

    enum WeightUnits {
        WeightUnitsGrams = 0,
        WeightUnitsKg,
        WeightUnitsOz,
        WeightUnitsLbs
    };
    Q_ENUM(WeightUnits)

    DEFINE_SETTINGFACT(horizontalDistanceUnits)
    DEFINE_SETTINGFACT(verticalDistanceUnits)
    DEFINE_SETTINGFACT(areaUnits)
    DEFINE_SETTINGFACT(speedUnits)
    DEFINE_SETTINGFACT(temperatureUnits)
    DEFINE_SETTINGFACT(weightUnits)

private:
    /// The setting of one kind of the fact system's unit translators.
    Fact* _unitsFact(int kind);
    /// Builds one setting: its enum, and the default for the locale's measurement system.
    SettingsFact* _createUnitsFact(const char* name, const QString& shortDescription, const QStringList& enumStrings,
                                   uint metricDefault, uint imperialUSDefault, uint imperialUKDefault);
};
