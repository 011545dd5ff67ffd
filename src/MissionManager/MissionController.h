#pragma once

#include "TarvelinQmlGlobal.h"
#include "VyrMAVLink.h"

#include <QGeoCoordinate>
#include <QObject>

class PlanMasterController;

/// The mission element of a plan, as far as the plan items use it today: the planned home
/// position that relative altitudes refer to, the mission-wide altitude mode, the running flight
/// status handed to every item, and the terrain profile recalculation request. The item list,
/// numbering, flight path and transfer of the mission editor build on this class.
class MissionController : public QObject
{
    Q_OBJECT

public:
    /// The running state of the flight as the status walk reaches an item.
    struct MissionFlightStatus_t {
        double  maxTelemetryDistance    = 0;
        double  totalDistance           = 0;
        double  totalTime               = 0;
        double  hoverDistance           = 0;
        double  hoverTime               = 0;
        double  cruiseDistance          = 0;
        double  cruiseTime              = 0;
        int     batteryMah              = 0;
        double  hoverAmps               = 0;
        double  cruiseAmps              = 0;
        double  ampMinutesAvailable     = 0;
        double  hoverAmpsTotal          = 0;
        double  cruiseAmpsTotal         = 0;
        int     batteryChangePoint      = -1;
        int     batteriesRequired       = -1;
        double  vehicleYaw              = qQNaN();
        double  gimbalYaw               = qQNaN();
        double  gimbalPitch             = qQNaN();
        VyrMAVLink::VehicleClass_t vtolMode = VyrMAVLink::Generic;
        double  cruiseSpeed             = qQNaN();
        double  hoverSpeed              = qQNaN();
        double  vehicleSpeed            = qQNaN();
    };

    explicit MissionController(PlanMasterController* masterController);

    Q_PROPERTY(TarvelinQmlGlobal::AltMode globalAltitudeMode READ globalAltitudeMode WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)

    PlanMasterController* masterController() const { return _masterController; }

    /// The planned home position (launch point); invalid until known.
    QGeoCoordinate plannedHomePosition() const { return _plannedHomePosition; }
    /// Stores a changed planned home position and emits plannedHomePositionChanged.
    void setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition);

    TarvelinQmlGlobal::AltMode globalAltitudeMode() const { return _globalAltitudeMode; }
    void setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode);
    /// The mission-wide mode new items start with: Relative while the mission mode is Mixed.
    TarvelinQmlGlobal::AltMode globalAltitudeModeDefault() const;

signals:
    void plannedHomePositionChanged (QGeoCoordinate plannedHomePosition);
    void globalAltitudeModeChanged  ();
    /// The terrain profile of the mission needs to be drawn again.
    void recalcTerrainProfile       ();

private:
    PlanMasterController*       _masterController;
    QGeoCoordinate              _plannedHomePosition;
    TarvelinQmlGlobal::AltMode  _globalAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
};
