/*
 * Connects the QML controllers to the real vehicles: the default access object looks up the
 * multi-vehicle manager through the application and casts the QObject pointers it is given back to
 * Vehicle. Each step may come up empty, and the methods then return null, false or a default value
 * instead of failing. One static pointer selects the access object in use, and setInstance() can
 * point it elsewhere.
 */
#include "VyrVehicleAccess.h"

#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "UAS.h"
#include "AutoPilotPlugin.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

namespace {

// Looked up afresh on each call and not cached, so it works from the moment the toolbox exists and
// gives null before that.
MultiVehicleManager* multiVehicleManager()
{
    VyrApplication* app = VyrApplication::instance();
    return app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
}

// Gives null both for a null pointer and for an object that isn't a Vehicle, so the methods below
// need only one test for the two cases.
Vehicle* asVehicle(QObject* vehicle)
{
    return qobject_cast<Vehicle*>(vehicle);
}

// The application's own access: the multi-vehicle manager's vehicles and their parameter
// managers; missing parameters go to the application's list.
class ApplicationVehicleAccess : public VyrVehicleAccess
{
public:
    QObject* activeVehicle() override
    {
        MultiVehicleManager* manager = multiVehicleManager();
        return manager ? manager->activeVehicle() : nullptr;
    }
    QObject* offlineEditingVehicle() override
    {
        MultiVehicleManager* manager = multiVehicleManager();
        return manager ? manager->offlineEditingVehicle() : nullptr;
    }
    QObject* uas(QObject* vehicle) override
    {
        Vehicle* v = asVehicle(vehicle);
        return v ? v->uas() : nullptr;
    }
    QObject* autopilotPlugin(QObject* vehicle) override
    {
        Vehicle* v = asVehicle(vehicle);
        return v ? v->autopilotPlugin() : nullptr;
    }
    QGeoCoordinate coordinate(QObject* vehicle) override
    {
        Vehicle* v = asVehicle(vehicle);
        // A default-constructed QGeoCoordinate is invalid, so callers can tell "no vehicle" with
        // isValid().
        return v ? v->coordinate() : QGeoCoordinate();
    }
    int defaultComponentId(QObject* vehicle) override
    {
        Vehicle* v = asVehicle(vehicle);
        // Without a vehicle the answer is component 1, not an error value.
        return v ? v->defaultComponentId() : 1;
    }
    bool parameterExists(QObject* vehicle, int componentId, const QString& name) override
    {
        Vehicle* v = asVehicle(vehicle);
        // False covers a missing vehicle and a missing parameter manager as well as an unknown
        // name.
        return v && v->parameterManager() && v->parameterManager()->parameterExists(componentId, name);
    }
    Fact* getParameter(QObject* vehicle, int componentId, const QString& name) override
    {
        Vehicle* v = asVehicle(vehicle);
        return v && v->parameterManager() ? v->parameterManager()->getParameter(componentId, name) : nullptr;
    }
    void refreshParameter(QObject* vehicle, int componentId, const QString& name) override
    {
        Vehicle* v = asVehicle(vehicle);
        if (v && v->parameterManager()) {
            v->parameterManager()->refreshParameter(componentId, name);
        }
    }
    void noteMissingParameter(int componentId, const QString& name) override
    {
        if (VyrApplication* app = VyrApplication::instance()) {
            app->noteMissingParameter(componentId, name);
        }
    }
};

ApplicationVehicleAccess s_applicationAccess;
// Starts at the application's own access and is never set to null, so instance() can be used
// without a check.
VyrVehicleAccess*        s_access = &s_applicationAccess;

} // namespace

VyrVehicleAccess::~VyrVehicleAccess() = default;

VyrVehicleAccess* VyrVehicleAccess::instance()
{
    return s_access;
}

// Only the raw pointer is kept, so an installed object must stay alive until another one, or null,
// is passed here.
void VyrVehicleAccess::setInstance(VyrVehicleAccess* access)
{
    s_access = access ? access : &s_applicationAccess;
}
