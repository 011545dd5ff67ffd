#include "SurveyPlanCreator.h"

#include "MissionController.h"

// The name is the item kind's own display name: it is also the key of the insert.
SurveyPlanCreator::SurveyPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, MissionController::surveyComplexItemName(), QStringLiteral("/qmlimages/PlanCreator/SurveyPlanCreator.png"), parent)
{
}

void SurveyPlanCreator::createPlan(const QGeoCoordinate& mapCenterCoord)
{
    _createComplexItemPlan(mapCenterCoord);
}
