#include "ComplexItemFactory.h"

#include "CorridorScanComplexItem.h"
#include "FixedWingLandingComplexItem.h"
#include "MissionController.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "VTOLLandingComplexItem.h"
#include "WinchDeliveryComplexItem.h"

// Every complex item kind of the application is registered here, one entry per kind: its
// display name (what the plan view inserts), its "complexItemType" (what a plan file carries)
// and how to make one. The landing patterns also add the scan that folds a flat land sequence
// of a loaded or downloaded mission back into their item.
void ComplexItemFactory::registerBuiltInKinds()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;

    registerKind(MissionController::surveyComplexItemName(), QString::fromLatin1(SurveyComplexItem::jsonComplexItemTypeValue),
                 [](PlanMasterController* masterController, bool flyView) -> ComplexMissionItem* {
                     return new SurveyComplexItem(masterController, flyView, QString());
                 });
    registerKind(MissionController::fixedWingLandingComplexItemName(), QString::fromLatin1(FixedWingLandingComplexItem::jsonComplexItemTypeValue),
                 [](PlanMasterController* masterController, bool flyView) -> ComplexMissionItem* {
                     return new FixedWingLandingComplexItem(masterController, flyView);
                 });
    registerKind(MissionController::vtolLandingComplexItemName(), QString::fromLatin1(VTOLLandingComplexItem::jsonComplexItemTypeValue),
                 [](PlanMasterController* masterController, bool flyView) -> ComplexMissionItem* {
                     return new VTOLLandingComplexItem(masterController, flyView);
                 });
    registerKind(MissionController::structureScanComplexItemName(), QString::fromLatin1(StructureScanComplexItem::jsonComplexItemTypeValue),
                 [](PlanMasterController* masterController, bool flyView) -> ComplexMissionItem* {
                     return new StructureScanComplexItem(masterController, flyView, QString());
                 });
    registerKind(MissionController::winchDeliveryComplexItemName(), QString::fromLatin1(WinchDeliveryComplexItem::jsonComplexItemTypeValue),
                 [](PlanMasterController* masterController, bool flyView) -> ComplexMissionItem* {
                     return new WinchDeliveryComplexItem(masterController, flyView);
                 });

    registerKind(MissionController::corridorScanComplexItemName(), QString::fromLatin1(CorridorScanComplexItem::jsonComplexItemTypeValue),
                 [](PlanMasterController* masterController, bool flyView) -> ComplexMissionItem* {
                     return new CorridorScanComplexItem(masterController, flyView);
                 });

    // Fixed-wing first; the VTOL scan runs only when the fixed-wing one found nothing.
    registerLandingScan([](QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController) {
        return LandingComplexItem::_scanForItem(visualItems, flyView, masterController,
                                                &FixedWingLandingComplexItem::_isFixedWingLandItem,
                                                &FixedWingLandingComplexItem::_createFixedWingItem);
    });
    registerLandingScan([](QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController) {
        return LandingComplexItem::_scanForItem(visualItems, flyView, masterController,
                                                &VTOLLandingComplexItem::_isVtolLandItem,
                                                &VTOLLandingComplexItem::_createVtolItem);
    });
}
