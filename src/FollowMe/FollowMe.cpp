#include "FollowMe.h"

FollowMe::FollowMe(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void FollowMe::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
