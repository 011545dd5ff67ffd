/*
 * Builds starting plans by emptying the current plan and inserting items through the mission
 * controller. _createComplexItemPlan is the shared sequence for creators with a pattern, with
 * _complexItemInserted as their hook in the middle, while the blank creator stops after the
 * emptying.
 */
#include "PlanCreator.h"

#include "ComplexMissionItem.h"
#include "MissionController.h"
#include "PlanMasterController.h"

PlanCreator::PlanCreator(PlanMasterController* planMasterController, const QString& name, const QString& imageResource,
                         QObject* parent)
    : QObject(parent)
    , _planMasterController(planMasterController)
    , _missionController(planMasterController->missionController())
    , _name(name)
    , _imageResource(imageResource)
{
}

ComplexMissionItem* PlanCreator::_createComplexItemPlan(const QGeoCoordinate& mapCenterCoord)
{
    _planMasterController->removeAll();

    VisualMissionItem* takeoffItem = _missionController->insertTakeoffItem(mapCenterCoord, -1, false /* makeCurrentItem */);
    auto* complexItem = qobject_cast<ComplexMissionItem*>(
        _missionController->insertComplexMissionItem(_name, mapCenterCoord, -1, false /* makeCurrentItem */));
    // When the pattern cannot be made only the hook is skipped; takeoff and landing are still
    // inserted.
    if (complexItem) {
        _complexItemInserted(complexItem);
    }
    _missionController->insertLandItem(mapCenterCoord, -1, false /* makeCurrentItem */);
    // The inserts leave the current item alone; it is chosen once, when the plan is complete.
    if (takeoffItem) {
        _missionController->setCurrentPlanViewSeqNum(takeoffItem->sequenceNumber(), true /* force */);
    }
    return complexItem;
}

BlankPlanCreator::BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, tr("Blank"), QStringLiteral("/qmlimages/PlanCreator/BlankPlanCreator.png"), parent)
{
}

void BlankPlanCreator::createPlan(const QGeoCoordinate& /*mapCenterCoord*/)
{
    _planMasterController->removeAll();
}
