#include "MAVLinkLogManager.h"

MAVLinkLogManager::MAVLinkLogManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void MAVLinkLogManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
