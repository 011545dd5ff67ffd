#include "ADSBVehicleManager.h"

ADSBVehicleManager::ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void ADSBVehicleManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
