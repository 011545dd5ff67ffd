#include "VyrCorePlugin.h"

VyrCorePlugin::VyrCorePlugin(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void VyrCorePlugin::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
