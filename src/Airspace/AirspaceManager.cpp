#include "AirspaceManager.h"

#include <QQmlEngine>

AirspaceManager::AirspaceManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    qmlRegisterUncreatableType<AirspaceManager>("Tarvelin.Airspace", 1, 0, "AirspaceManager", QStringLiteral("Reference only"));
}

void AirspaceManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
