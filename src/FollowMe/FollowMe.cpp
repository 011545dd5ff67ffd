#include "FollowMe.h"

FollowMe::FollowMe(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    _gcsMotionReportTimer.setSingleShot(false);
}

void FollowMe::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
