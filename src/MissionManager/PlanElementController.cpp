/*
 * Holds the master controller and the view flag for the element controllers derived from it.
 */
#include "PlanElementController.h"

PlanElementController::PlanElementController(PlanMasterController* masterController, QObject* parent)
    : QObject(parent)
    , _masterController(masterController)
{
}

PlanElementController::~PlanElementController() = default;

void PlanElementController::start(bool flyView)
{
    _flyView = flyView;
}
