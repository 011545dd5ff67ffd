#include "PlanCreator.h"

#include "PlanMasterController.h"

PlanCreator::PlanCreator(PlanMasterController* planMasterController, const QString& name, const QString& imageResource,
                         QObject* parent)
    : QObject(parent)
    , _planMasterController(planMasterController)
    , _name(name)
    , _imageResource(imageResource)
{
}

BlankPlanCreator::BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent)
    : PlanCreator(planMasterController, tr("Blank"), QStringLiteral("/qmlimages/PlanCreator/BlankPlanCreator.png"), parent)
{
}

void BlankPlanCreator::createPlan(const QGeoCoordinate& /*mapCenterCoord*/)
{
    _planMasterController->removeAll();
}
