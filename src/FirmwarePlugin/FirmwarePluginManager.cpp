#include "FirmwarePluginManager.h"

FirmwarePluginManager::FirmwarePluginManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void FirmwarePluginManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
