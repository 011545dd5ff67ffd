/*
 * Serves vehicle questions from scripted values by making itself the shared VyrVehicleAccess
 * instance from construction to destruction. Parameter lookups use the fake's own table until
 * useVehicle() is called; from then on they go to the parameter manager of the vehicle passed in.
 * Refresh requests and missing-parameter notes are appended to public lists in call order,
 * duplicates included.
 */
#include "FakeVehicleAccess.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

namespace {
ParameterManager* realManager(QObject* vehicle)
{
    auto* real = qobject_cast<Vehicle*>(vehicle);
    return real ? real->parameterManager() : nullptr;
}
} // namespace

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
    // Lookups turn -1 into defaultComponent before searching, so a parameter belongs under its
    // real id: with defaultComponent 1, a lookup for -1 finds the entry keyed 1.
    _parameters.insert(qMakePair(componentId, name), fact);
    return fact;
}

QObject* FakeVehicleAccess::activeVehicle()
{
    // The QPointer turns null once the real vehicle is destroyed, and the answer then falls back
    // to hasActive.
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

int FakeVehicleAccess::defaultComponentId(QObject* vehicle)
{
    if (_realParameters && qobject_cast<Vehicle*>(vehicle)) {
        return qobject_cast<Vehicle*>(vehicle)->defaultComponentId();
    }
    return defaultComponent;
}

bool FakeVehicleAccess::parameterExists(QObject* vehicle, int componentId, const QString& name)
{
    if (_realParameters) {
        ParameterManager* manager = realManager(vehicle);
        return manager && manager->parameterExists(componentId, name);
    }
    return _parameters.contains(qMakePair(_resolve(componentId), name));
}

Fact* FakeVehicleAccess::getParameter(QObject* vehicle, int componentId, const QString& name)
{
    if (_realParameters) {
        ParameterManager* manager = realManager(vehicle);
        return manager ? manager->getParameter(componentId, name) : nullptr;
    }
    return _parameters.value(qMakePair(_resolve(componentId), name), nullptr);
}

void FakeVehicleAccess::refreshParameter(QObject* vehicle, int componentId, const QString& name)
{
    // Recorded with the id as asked, so a request for -1 is listed as -1.
    refreshed.append(qMakePair(componentId, name));
    if (_realParameters) {
        if (ParameterManager* manager = realManager(vehicle)) {
            manager->refreshParameter(componentId, name);
        }
    }
}

void FakeVehicleAccess::noteMissingParameter(int componentId, const QString& name)
{
    missing.append(qMakePair(componentId, name));
}
