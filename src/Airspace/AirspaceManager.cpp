/*
 * Registers the manager's type with QML for reference only, so that creating one there fails with
 * the given text, and owns the empty object its properties share as a child, freed with it.
 */
#include "AirspaceManager.h"

#include <QQmlEngine>

AirspaceManager::AirspaceManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _placeholder(new QObject(this))
{
    qRegisterMetaType<AirspaceManager*>("AirspaceManager*");
    qmlRegisterUncreatableType<AirspaceManager>("Tarvelin.Airspace", 1, 0, "AirspaceManager", QStringLiteral("Reference only"));
}

void AirspaceManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void AirspaceManager::setROI(const QGeoCoordinate& /*pointNW*/, const QGeoCoordinate& /*pointSE*/, bool /*planView*/,
                             bool /*reset*/)
{
}
