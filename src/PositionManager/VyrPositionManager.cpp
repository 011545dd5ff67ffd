#include "VyrPositionManager.h"

VyrPositionManager::VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void VyrPositionManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
