#include "StructureScanPlanCreator.h"

#include "ComplexMissionItem.h"
#include "MissionController.h"

// The name is the item kind's own display name: it is also the key of the insert.
StructureScanPlanCreator::StructureScanPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, MissionController::structureScanComplexItemName(), QStringLiteral("/qmlimages/PlanCreator/StructureScanPlanCreator.png"), parent)
{
}

void StructureScanPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    _createComplexItemPlan(mapCenterCoord);
}

void StructureScanPlanCreator::_complexItemInserted(ComplexMissionItem* complexItem)
{
    // The scan cannot be laid out from a point: the operator draws the structure's outline next.
    complexItem->setWizardMode(true);
}
