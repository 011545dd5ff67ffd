/*
 * Builds the three follow settings from JSON metadata shared by all instances, and tells whether
 * the vehicle runs rover firmware. The constructor fills the shared map before it calls _makeFact,
 * because a name that is not in the map yields a null Fact.
 */
#include "APMFollowComponentController.h"

#include "ArduRoverFirmwarePlugin.h"
#include "FactMetaData.h"
#include "SettingsFact.h"
#include "Vehicle.h"

QMap<QString, FactMetaData*> APMFollowComponentController::_metaDataMap;

APMFollowComponentController::APMFollowComponentController()
{
    if (_metaDataMap.isEmpty()) {
        // Read once per process; the metadata lives as long as the process.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/APMFollowComponent.FactMetaData.json"), nullptr);
    }
    _angle    = _makeFact("angle");
    _distance = _makeFact("distance");
    _height   = _makeFact("height");
}

Fact* APMFollowComponentController::_makeFact(const char* name)
{
    FactMetaData* metaData = _metaDataMap.value(QString::fromLatin1(name));
    if (!metaData) {
        qWarning() << "APMFollowComponentController: no metadata for" << name;
        return nullptr;
    }
    return new SettingsFact(QString::fromLatin1(settingsGroup), metaData, this);
}

bool APMFollowComponentController::roverFirmware() const
{
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    // A qobject_cast of a null pointer is null, so without a vehicle this is false.
    return vehicle && qobject_cast<ArduRoverFirmwarePlugin*>(vehicle->firmwarePlugin());
}
