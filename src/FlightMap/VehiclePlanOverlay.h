#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class Vehicle;

/// What the fly view's map draws of a vehicle's plan as the vehicle holds it: the mission's
/// flight path (the positional navigation items in sequence order), the geofence polygons and
/// circles, and the rally points. Follows the vehicle's mission, fence and rally managers, so
/// the map changes as soon as a download, an upload or a clear of the vehicle finishes.
///
/// Mission items are numbered as the plan view numbers them: from 1 for the first item after
/// the plan's start. An autopilot that keeps its home position as item 0 (ArduPilot) has that
/// item left out: home is drawn on its own, and it is no mission item the vehicle could fly.
class VehiclePlanOverlay : public QObject
{
    Q_OBJECT

public:
    explicit VehiclePlanOverlay(QObject* parent = nullptr);
    ~VehiclePlanOverlay() override;

    Q_PROPERTY(Vehicle*     vehicle         READ vehicle        WRITE setVehicle    NOTIFY vehicleChanged)
    /// QGeoCoordinate values of the flight path, in sequence order.
    Q_PROPERTY(QVariantList missionPath     READ missionPath                        NOTIFY missionChanged)
    /// One map per waypoint: "coordinate" and "sequenceNumber" (the plan view's number).
    Q_PROPERTY(QVariantList missionItems    READ missionItems                       NOTIFY missionChanged)
    /// The mission items the vehicle holds, positional or not, without the home item: 0 when
    /// there is no mission to start.
    Q_PROPERTY(int          missionItemCount READ missionItemCount                  NOTIFY missionChanged)
    /// Where the leg back home of the mission's first return (RTL) item starts: the last
    /// positional item before it. Invalid when the mission has no return after such an item.
    Q_PROPERTY(QGeoCoordinate returnLegStart READ returnLegStart                    NOTIFY missionChanged)
    /// One map per polygon: "path" (QGeoCoordinate values) and "inclusion".
    Q_PROPERTY(QVariantList fencePolygons   READ fencePolygons                      NOTIFY fenceChanged)
    /// One map per circle: "center", "radius" (metres) and "inclusion".
    Q_PROPERTY(QVariantList fenceCircles    READ fenceCircles                       NOTIFY fenceChanged)
    Q_PROPERTY(QVariantList rallyPoints     READ rallyPoints                        NOTIFY rallyPointsChanged)

    Vehicle*     vehicle() const        { return _vehicle; }
    void         setVehicle(Vehicle* vehicle);
    QVariantList missionPath() const    { return _missionPath; }
    QVariantList missionItems() const   { return _missionItems; }
    int          missionItemCount() const { return _missionItemCount; }
    QGeoCoordinate returnLegStart() const { return _returnLegStart; }
    QVariantList fencePolygons() const  { return _fencePolygons; }
    QVariantList fenceCircles() const   { return _fenceCircles; }
    QVariantList rallyPoints() const    { return _rallyPoints; }

signals:
    void vehicleChanged();
    void missionChanged();
    void fenceChanged();
    void rallyPointsChanged();

private:
    void _updateMission();
    void _updateFence();
    void _updateRallyPoints();
    void _disconnectVehicle();

    QPointer<Vehicle>               _vehicle;
    QList<QMetaObject::Connection>  _connections;
    QVariantList                    _missionPath;
    QVariantList                    _missionItems;
    int                             _missionItemCount = 0;
    QGeoCoordinate                  _returnLegStart;
    QVariantList                    _fencePolygons;
    QVariantList                    _fenceCircles;
    QVariantList                    _rallyPoints;
};
