#include "FactSystem.h"

FactSystem::FactSystem(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void FactSystem::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
