#include "MAVLinkProtocol.h"

MAVLinkProtocol::MAVLinkProtocol(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void MAVLinkProtocol::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
