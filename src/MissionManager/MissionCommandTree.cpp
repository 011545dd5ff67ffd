#include "MissionCommandTree.h"

MissionCommandTree::MissionCommandTree(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _allCommandsCategory(tr("All commands"))
{
}

void MissionCommandTree::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
