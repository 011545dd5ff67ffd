#include "MissionCommandTree.h"

MissionCommandTree::MissionCommandTree(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void MissionCommandTree::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
