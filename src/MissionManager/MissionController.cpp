#include "MissionController.h"

#include "PlanMasterController.h"

MissionController::MissionController(PlanMasterController* masterController)
    : QObject(masterController)
    , _masterController(masterController)
{
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition)
{
    if (plannedHomePosition != _plannedHomePosition) {
        _plannedHomePosition = plannedHomePosition;
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

void MissionController::setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode)
{
    if (altMode != _globalAltitudeMode) {
        _globalAltitudeMode = altMode;
        emit globalAltitudeModeChanged();
    }
}

TarvelinQmlGlobal::AltMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == TarvelinQmlGlobal::AltitudeModeMixed ? TarvelinQmlGlobal::AltitudeModeRelative
                                                                       : _globalAltitudeMode;
}
