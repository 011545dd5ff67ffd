#include "FixedSetupPage.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

FixedSetupPage::FixedSetupPage(Vehicle* vehicle, AutoPilotPlugin* autopilot, const Texts& texts, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _texts(texts)
{
}

int FixedSetupPage::_mavType() const
{
    return _vehicle ? _vehicle->vehicleType() : 0;
}

Fact* FixedSetupPage::_parameter(const QString& name) const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parameterExists(-1, name)) {
        return nullptr;
    }
    return parameters->getParameter(-1, name);
}

QVariant FixedSetupPage::_rawValue(const QString& name) const
{
    // Completion is asked for again and again (every summary tile, every trigger): a parameter
    // this firmware does not have only leaves the page incomplete, it is not reported each time.
    Fact* fact = _parameter(name);
    return fact ? fact->rawValue() : QVariant();
}

namespace SetupPageTypes {

bool isMultiRotorType(int mavType)
{
    switch (mavType) {
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        return true;
    default:
        return false;
    }
}

bool isVtolType(int mavType)
{
    return mavType >= MAV_TYPE_VTOL_TAILSITTER_DUOROTOR && mavType <= 25;
}

} // namespace SetupPageTypes
