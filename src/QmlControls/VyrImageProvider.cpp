#include "VyrImageProvider.h"

VyrImageProvider::VyrImageProvider(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , QQuickImageProvider(QQmlImageProviderBase::Image)
{
}

void VyrImageProvider::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
