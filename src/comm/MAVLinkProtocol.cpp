#include "MAVLinkProtocol.h"

MAVLinkProtocol::MAVLinkProtocol(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void MAVLinkProtocol::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void MAVLinkProtocol::receiveBytes(LinkInterface* link, QByteArray bytes)
{
    // Protocol work: parsing goes here.
    Q_UNUSED(link)
    Q_UNUSED(bytes)
}

void MAVLinkProtocol::logSentBytes(LinkInterface* link, QByteArray bytes)
{
    // Protocol work: telemetry logging of sent bytes goes here.
    Q_UNUSED(link)
    Q_UNUSED(bytes)
}
