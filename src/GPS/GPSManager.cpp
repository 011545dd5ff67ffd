#include "GPSManager.h"

GPSManager::GPSManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    // The meta-types GPSPositionMessage and GPSSatelliteMessage are registered here once the
    // receiver drivers that define them land.
}

void GPSManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
