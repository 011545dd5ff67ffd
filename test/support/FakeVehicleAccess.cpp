#include "FakeVehicleAccess.h"

#include "Fact.h"

FakeVehicleAccess::FakeVehicleAccess(bool withActiveVehicle)
    : hasActive(withActiveVehicle)
{
    VyrVehicleAccess::setInstance(this);
}

FakeVehicleAccess::~FakeVehicleAccess()
{
    VyrVehicleAccess::setInstance(nullptr);
}

Fact* FakeVehicleAccess::addParameter(int componentId, const QString& name, int type)
{
    auto* fact = new Fact(componentId, name, static_cast<FactMetaData::ValueType_t>(type), &_factOwner);
    _parameters.insert(qMakePair(componentId, name), fact);
    return fact;
}

QObject* FakeVehicleAccess::activeVehicle()
{
    if (realActive) {
        return realActive;
    }
    return hasActive ? &active : nullptr;
}

QObject* FakeVehicleAccess::offlineEditingVehicle()
{
    return &offline;
}

QObject* FakeVehicleAccess::uas(QObject*)
{
    return &uasObject;
}

QObject* FakeVehicleAccess::autopilotPlugin(QObject*)
{
    return &autopilotObject;
}

QGeoCoordinate FakeVehicleAccess::coordinate(QObject*)
{
    return vehicleCoordinate;
}

int FakeVehicleAccess::defaultComponentId(QObject*)
{
    return defaultComponent;
}

bool FakeVehicleAccess::parameterExists(QObject*, int componentId, const QString& name)
{
    return _parameters.contains(qMakePair(_resolve(componentId), name));
}

Fact* FakeVehicleAccess::getParameter(QObject*, int componentId, const QString& name)
{
    return _parameters.value(qMakePair(_resolve(componentId), name), nullptr);
}

void FakeVehicleAccess::refreshParameter(QObject*, int componentId, const QString& name)
{
    refreshed.append(qMakePair(componentId, name));
}

void FakeVehicleAccess::noteMissingParameter(int componentId, const QString& name)
{
    missing.append(qMakePair(componentId, name));
}
