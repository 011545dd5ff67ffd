#pragma once

#include "PlanCreator.h"

/// Starts a plan of takeoff, one survey laid out at the map centre, and a landing.
class SurveyPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    SurveyPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
