/*
 * Builds the display unit settings in code and makes the fact system's unit translators read them.
 * The constructor installs a reader callback; when called with a kind, it goes through _unitsFact
 * to the matching accessor, which creates the setting on first use. Each setting stores a position
 * in its list of names, and that position has to equal the enum value in the header. The
 * destructor takes the reader out again if it still belongs to this object.
 */
#include "UnitsSettings.h"

#include "FactMetaData.h"

#include <QPointer>
#include <QtQml>

namespace {
// The instance whose reader is installed. It is only compared, not dereferenced.
const UnitsSettings* s_readerOwner = nullptr;
} // namespace

UnitsSettings::UnitsSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<UnitsSettings>("Tarvelin.SettingsManager", 1, 0, "UnitsSettings", QStringLiteral("Reference only"));

    // The unit translators of the fact system follow these settings.
    QPointer<UnitsSettings> self(this);
    // The reader can outlive this object, so it holds a QPointer, which turns null on destruction;
    // the fact system's default then answers. The setting is read anew on each call, not captured.
    FactMetaData::setUnitsSettingReader([self](FactMetaData::UnitsSettingKind kind) -> uint {
        if (!self) {
            return FactMetaData::defaultUnitsSettingValue(kind);
        }
        return self->_unitsFact(kind)->rawValue().toUInt();
    });
    s_readerOwner = this;
}

UnitsSettings::~UnitsSettings()
{
    // A newer instance replaces the reader and becomes its owner. Destroying the older one must
    // then leave the newer reader alone, which this check ensures.
    if (s_readerOwner == this) {
        FactMetaData::setUnitsSettingReader(FactMetaData::UnitsSettingReader());
        s_readerOwner = nullptr;
    }
}

Fact* UnitsSettings::_unitsFact(int kind)
{
    // Weight is served by the default branch, so a kind without its own case also gets the weight
    // setting.
    switch (kind) {
    case FactMetaData::UnitsHorizontalDistance: return horizontalDistanceUnits();
    case FactMetaData::UnitsVerticalDistance:   return verticalDistanceUnits();
    case FactMetaData::UnitsArea:               return areaUnits();
    case FactMetaData::UnitsSpeed:              return speedUnits();
    case FactMetaData::UnitsTemperature:        return temperatureUnits();
    default:                                    return weightUnits();
    }
}

SettingsFact* UnitsSettings::_createUnitsFact(const char* name, const QString& shortDescription, const QStringList& enumStrings,
                                              uint metricDefault, uint imperialUSDefault, uint imperialUKDefault)
{
    QVariantList enumValues;
    for (int i = 0; i < enumStrings.count(); i++) {
        // The raw value is the index in enumStrings. For speed, "Miles/hour" is at index 2, which
        // equals SpeedUnitsMilesPerHour. Reordering the names or the enum would change what an
        // already stored number means.
        enumValues.append(QVariant::fromValue(static_cast<uint>(i)));
    }

    auto metaData = new FactMetaData(FactMetaData::valueTypeUint32, this);
    metaData->setName(QString::fromLatin1(name));
    metaData->setShortDescription(shortDescription);
    metaData->setEnumInfo(enumStrings, enumValues);

    // Metric is the starting point, and systems other than the two imperial ones keep it.
    uint defaultValue = metricDefault;
    switch (QLocale::system().measurementSystem()) {
    case QLocale::ImperialUSSystem:
        defaultValue = imperialUSDefault;
        break;
    case QLocale::ImperialUKSystem:
        defaultValue = imperialUKDefault;
        break;
    default:
        break;
    }
    // The default has to be in the metadata before the SettingsFact is built, because that
    // constructor reads the stored value.
    metaData->setRawDefaultValue(QVariant::fromValue(defaultValue));
    metaData->setVyrRebootRequired(true);

    return new SettingsFact(_settingsGroup, metaData, this);
}

Fact* UnitsSettings::horizontalDistanceUnits()
{
    // The pointer doubles as the created flag: later calls return the same object, so everyone
    // shares one setting. The name passed on is also the last part of the storage key, here
    // "Units/horizontalDistanceUnits"; renaming it would leave a saved choice behind.
    if (!_horizontalDistanceUnitsFact) {
        _horizontalDistanceUnitsFact = _createUnitsFact("horizontalDistanceUnits", QStringLiteral("Distance units"),
                                                        { QStringLiteral("Feet"), QStringLiteral("Meters") },
                                                        HorizontalDistanceUnitsMeters, HorizontalDistanceUnitsFeet, HorizontalDistanceUnitsFeet);
    }
    return _horizontalDistanceUnitsFact;
}

Fact* UnitsSettings::verticalDistanceUnits()
{
    if (!_verticalDistanceUnitsFact) {
        _verticalDistanceUnitsFact = _createUnitsFact("verticalDistanceUnits", QStringLiteral("Altitude units"),
                                                      { QStringLiteral("Feet"), QStringLiteral("Meters") },
                                                      VerticalDistanceUnitsMeters, VerticalDistanceUnitsFeet, VerticalDistanceUnitsFeet);
    }
    return _verticalDistanceUnitsFact;
}

Fact* UnitsSettings::areaUnits()
{
    if (!_areaUnitsFact) {
        // On a US or UK locale the default is AreaUnitsSquareMiles, value 5, which selects the
        // sixth name; a metric locale gets 1, "SquareMeters".
        _areaUnitsFact = _createUnitsFact("areaUnits", QStringLiteral("Area units"),
                                          { QStringLiteral("SquareFeet"), QStringLiteral("SquareMeters"), QStringLiteral("SquareKilometers"),
                                            QStringLiteral("Hectares"), QStringLiteral("Acres"), QStringLiteral("SquareMiles") },
                                          AreaUnitsSquareMeters, AreaUnitsSquareMiles, AreaUnitsSquareMiles);
    }
    return _areaUnitsFact;
}

Fact* UnitsSettings::speedUnits()
{
    if (!_speedUnitsFact) {
        _speedUnitsFact = _createUnitsFact("speedUnits", QStringLiteral("Speed units"),
                                           { QStringLiteral("Feet/second"), QStringLiteral("Meters/second"), QStringLiteral("Miles/hour"),
                                             QStringLiteral("Kilometers/hour"), QStringLiteral("Knots") },
                                           SpeedUnitsMetersPerSecond, SpeedUnitsMilesPerHour, SpeedUnitsMilesPerHour);
    }
    return _speedUnitsFact;
}

Fact* UnitsSettings::temperatureUnits()
{
    if (!_temperatureUnitsFact) {
        _temperatureUnitsFact = _createUnitsFact("temperatureUnits", QStringLiteral("Temperature units"),
                                                 { QStringLiteral("Celsius"), QStringLiteral("Farenheit") },
                                                 TemperatureUnitsCelsius, TemperatureUnitsFarenheit, TemperatureUnitsFarenheit);
    }
    return _temperatureUnitsFact;
}

Fact* UnitsSettings::weightUnits()
{
    if (!_weightUnitsFact) {
        // Only a US locale departs from grams here: it gets WeightUnitsOz, value 2, the third
        // name, while UK and metric locales both get 0.
        _weightUnitsFact = _createUnitsFact("weightUnits", tr("Weight units"),
                                            { QStringLiteral("Grams"), QStringLiteral("Kilograms"), QStringLiteral("Ounces"), QStringLiteral("Pounds") },
                                            WeightUnitsGrams, WeightUnitsOz, WeightUnitsGrams);
    }
    return _weightUnitsFact;
}
