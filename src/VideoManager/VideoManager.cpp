#include "VideoManager.h"

VideoManager::VideoManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void VideoManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void VideoManager::_initVideo()
{
    // The video items and sinks are set up here once the video receivers land.
}
