#include "VyrMapEngineManager.h"

VyrMapEngineManager::VyrMapEngineManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void VyrMapEngineManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
