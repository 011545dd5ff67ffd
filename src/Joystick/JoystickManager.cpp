#include "JoystickManager.h"

JoystickManager::JoystickManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void JoystickManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void JoystickManager::init()
{
    // The SDL back end and the periodic device scan land with the joystick support.
}
