#include "PlanMasterController.h"

#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

namespace {

VyrToolbox* applicationToolbox()
{
    VyrApplication* app = VyrApplication::instance();
    return app ? app->toolbox() : nullptr;
}

} // namespace

PlanMasterController::PlanMasterController(QObject* parent)
    : PlanMasterController(applicationToolbox(), parent)
{
}

PlanMasterController::PlanMasterController(VyrToolbox* toolbox, QObject* parent)
    : QObject(parent)
    , _toolbox(toolbox)
    , _missionController(this)
{
    // -1 for both types: the vehicle takes and follows the offline-editing type settings.
    _controllerVehicle = new Vehicle(static_cast<MAV_AUTOPILOT>(-1), static_cast<MAV_TYPE>(-1),
                                     _toolbox ? _toolbox->firmwarePluginManager() : nullptr, this);
    _managerVehicle = _controllerVehicle;
}

PlanMasterController::~PlanMasterController() = default;
