#include "GPSManager.h"

GPSManager::GPSManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void GPSManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
