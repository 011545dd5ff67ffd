#pragma once

#include "PlanCreator.h"

/// Starts a plan of takeoff, a structure scan waiting for its outline (wizard mode) and a landing.
class StructureScanPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    StructureScanPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;

protected:
    void _complexItemInserted(ComplexMissionItem* complexItem) override;
};
