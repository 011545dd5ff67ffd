#include "UASMessageHandler.h"

UASMessageHandler::UASMessageHandler(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void UASMessageHandler::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
