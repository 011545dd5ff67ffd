#include "JoystickManager.h"

JoystickManager::JoystickManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void JoystickManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
