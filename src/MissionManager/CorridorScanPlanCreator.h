#pragma once

#include "PlanCreator.h"

/// Starts a plan of takeoff, one corridor scan laid out at the map centre, and a landing.
class CorridorScanPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    CorridorScanPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
