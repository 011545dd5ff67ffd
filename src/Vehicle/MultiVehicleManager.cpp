#include "MultiVehicleManager.h"

MultiVehicleManager::MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void MultiVehicleManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
