#pragma once

#include "PlanMissionElement.h"
#include "TarvelinQmlGlobal.h"
#include "VyrMAVLink.h"

#include <QGeoCoordinate>
#include <QObject>

class PlanMasterController;
class QmlObjectListModel;

/// The mission element of a plan, as far as the plan items and the plan master controller use
/// it today: the planned home position that relative altitudes refer to, the mission-wide
/// altitude mode, the running flight status handed to every item, the terrain profile
/// recalculation request, and the plan element operations. Until the mission editor's item
/// list exists, the element keeps the "mission" section of a loaded plan and writes it back
/// unchanged, and refuses transfers and the older mission file formats.
class MissionController : public PlanMissionElement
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

    /// The plan items (VisualMissionItem) in mission order; null until the mission editor hands
    /// its list over.
    Q_PROPERTY(QmlObjectListModel* visualItems READ visualItems NOTIFY visualItemsChanged)
    QmlObjectListModel* visualItems() const { return _visualItems; }
    /// Replaces the item list (not owned) and emits visualItemsChanged.
    void setVisualItems(QmlObjectListModel* visualItems);

    /// Total planned horizontal distance in metres, and the lowest and highest planned altitude
    /// above mean sea level, as the mission editor last computed them (NaN while unknown).
    double missionDistance() const  { return _missionDistance; }
    double minAMSLAltitude() const  { return _minAMSLAltitude; }
    double maxAMSLAltitude() const  { return _maxAMSLAltitude; }
    void   setMissionDistance(double missionDistance) { _missionDistance = missionDistance; }
    void   setMinAMSLAltitude(double minAMSLAltitude) { _minAMSLAltitude = minAMSLAltitude; }
    void   setMaxAMSLAltitude(double maxAMSLAltitude) { _maxAMSLAltitude = maxAMSLAltitude; }

    Q_PROPERTY(TarvelinQmlGlobal::AltMode globalAltitudeMode READ globalAltitudeMode WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)

    /// The planned home position (launch point); invalid until known.
    QGeoCoordinate plannedHomePosition() const { return _plannedHomePosition; }
    /// Stores a changed planned home position and emits plannedHomePositionChanged.
    void setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition);

    TarvelinQmlGlobal::AltMode globalAltitudeMode() const { return _globalAltitudeMode; }
    void setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode);
    /// The mission-wide mode new items start with: Relative while the mission mode is Mixed.
    TarvelinQmlGlobal::AltMode globalAltitudeModeDefault() const;

    // PlanElementController
    void save(QJsonObject& json) override                       { _held.save(json); }
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override                  { return false; }
    bool supported() const override                             { return true; }
    bool containsItems() const override                         { return !_held.isEmpty(); }
    bool syncInProgress() const override                        { return false; }
    bool dirty() const override                                 { return _dirty; }
    void setDirty(bool dirty) override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    // PlanMissionElement
    bool loadJsonFile(QFile& file, QString& errorString) override;
    bool loadTextFile(QTextStream& stream, QString& errorString) override;
    int  readyForSaveState() const override                     { return 0; }
    void addMissionToKML(KMLPlanDocument& /*kmlDocument*/) override {}

signals:
    void plannedHomePositionChanged (QGeoCoordinate plannedHomePosition);
    void globalAltitudeModeChanged  ();
    /// The terrain profile of the mission needs to be drawn again.
    void recalcTerrainProfile       ();
    void visualItemsChanged         ();

private:
    QGeoCoordinate              _plannedHomePosition;
    TarvelinQmlGlobal::AltMode  _globalAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
    QmlObjectListModel*         _visualItems        = nullptr;
    double                      _missionDistance    = 0;
    double                      _minAMSLAltitude    = qQNaN();
    double                      _maxAMSLAltitude    = qQNaN();
    HeldPlanSection             _held;
    bool                        _dirty = false;
};
