#include "VideoManager.h"

VideoManager::VideoManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void VideoManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
