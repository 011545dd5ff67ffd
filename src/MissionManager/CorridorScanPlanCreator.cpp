#include "CorridorScanPlanCreator.h"

#include "MissionController.h"

// The name is the item kind's own display name: it is also the key of the insert.
CorridorScanPlanCreator::CorridorScanPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, MissionController::corridorScanComplexItemName(), QStringLiteral("/qmlimages/PlanCreator/CorridorScanPlanCreator.png"), parent)
{
}

void CorridorScanPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    _createComplexItemPlan(mapCenterCoord);
}
