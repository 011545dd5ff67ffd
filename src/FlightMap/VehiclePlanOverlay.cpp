/*
 * Copies the plan data of one vehicle into plain lists that QML can draw. setVehicle connects the
 * vehicle's three plan managers to the matching update methods and also runs each method once,
 * since a manager may already hold its part of the plan. An update method builds its lists from
 * scratch in local variables, stores them and then emits one signal, so listeners see a complete
 * result. Without a vehicle or manager the lists come out empty, which is also how the overlay is
 * cleared.
 */
#include "VehiclePlanOverlay.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "Vehicle.h"

#include <QtMath>

namespace {

// In these frames param5 and param6 hold latitude and longitude. In a local frame they are
// distances in metres, which must not be drawn as a place on the map.
bool isGlobalFrame(MAV_FRAME frame)
{
    switch (frame) {
    case MAV_FRAME_GLOBAL:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
    case MAV_FRAME_GLOBAL_INT:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT_INT:
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
    case MAV_FRAME_GLOBAL_TERRAIN_ALT_INT:
        return true;
    default:
        return false;
    }
}

/// A navigation command whose latitude and longitude name a place the vehicle flies to.
bool isPositionalItem(const MissionItem& item)
{
    const int command = item.command();
    // MAV_CMD_NAV_LAST marks the upper end of the navigation commands, so a command such as
    // MAV_CMD_DO_CHANGE_SPEED (178) drops out here. Return to launch lies below that mark but
    // carries no target of its own.
    if (command >= MAV_CMD_NAV_LAST || command == MAV_CMD_NAV_RETURN_TO_LAUNCH || !isGlobalFrame(item.frame())) {
        return false;
    }
    const double latitude  = item.param5();
    const double longitude = item.param6();
    // NaN or a pair of zeros is taken as no position given. A single zero is fine: latitude 0 with
    // longitude 30 is a place on the equator.
    if (qIsNaN(latitude) || qIsNaN(longitude) || (latitude == 0.0 && longitude == 0.0)) {
        return false;
    }
    return qAbs(latitude) <= 90.0 && qAbs(longitude) <= 180.0;
}

} // namespace

VehiclePlanOverlay::VehiclePlanOverlay(QObject* parent)
    : QObject(parent)
{
}

VehiclePlanOverlay::~VehiclePlanOverlay()
{
    // Cut here while the members that the slots write to still exist; QObject's own destructor
    // would do it only after they are gone.
    _disconnectVehicle();
}

// Cuts just what _connections lists, so each connect in setVehicle has to add its result there.
// One left out would go on feeding the overlay from the former vehicle.
void VehiclePlanOverlay::_disconnectVehicle()
{
    for (const QMetaObject::Connection& connection : qAsConst(_connections)) {
        disconnect(connection);
    }
    _connections.clear();
}

void VehiclePlanOverlay::setVehicle(Vehicle* vehicle)
{
    if (_vehicle == vehicle) {
        return;
    }
    _disconnectVehicle();
    _vehicle = vehicle;
    if (_vehicle) {
        if (MissionManager* mission = _vehicle->missionManager()) {
            _connections << connect(mission, &PlanManager::newMissionItemsAvailable, this, &VehiclePlanOverlay::_updateMission);
            _connections << connect(mission, &PlanManager::sendComplete, this, &VehiclePlanOverlay::_updateMission);
            // The manager's list is emptied by a clear, whether the vehicle confirmed it or not.
            _connections << connect(mission, &PlanManager::removeAllComplete, this, &VehiclePlanOverlay::_updateMission);
        }
        if (GeoFenceManager* fence = _vehicle->geoFenceManager()) {
            _connections << connect(fence, &GeoFenceManager::loadComplete, this, &VehiclePlanOverlay::_updateFence);
            _connections << connect(fence, &GeoFenceManager::sendComplete, this, &VehiclePlanOverlay::_updateFence);
            _connections << connect(fence, &GeoFenceManager::removeAllComplete, this, &VehiclePlanOverlay::_updateFence);
        }
        if (RallyPointManager* rally = _vehicle->rallyPointManager()) {
            _connections << connect(rally, &RallyPointManager::loadComplete, this, &VehiclePlanOverlay::_updateRallyPoints);
            _connections << connect(rally, &RallyPointManager::sendComplete, this, &VehiclePlanOverlay::_updateRallyPoints);
            _connections << connect(rally, &RallyPointManager::removeAllComplete, this, &VehiclePlanOverlay::_updateRallyPoints);
        }
        // The vehicle going away empties the overlay (the QPointer turns null first).
        _connections << connect(_vehicle, &QObject::destroyed, this, [this]() {
            // _vehicle is already null now, so a later setVehicle(nullptr) returns early; the
            // updates and the signal have to come from here.
            _connections.clear();
            _updateMission();
            _updateFence();
            _updateRallyPoints();
            emit vehicleChanged();
        });
    }
    _updateMission();
    _updateFence();
    _updateRallyPoints();
    emit vehicleChanged();
}

void VehiclePlanOverlay::_updateMission()
{
    QVariantList path;
    QVariantList items;
    int count = 0;
    QGeoCoordinate returnLegStart;
    bool returnSeen = false;
    if (_vehicle && _vehicle->missionManager()) {
        // The plan view numbers its start (the mission settings, which hold home) 0 and the
        // vehicle's items from 1; a vehicle that keeps home as its item 0 numbers like the plan.
        FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
        const bool homeIsItemZero = plugin && plugin->sendHomePositionToVehicle();
        // Both cases give the first real item the number 1: sequence number 1 + 0 where home is
        // item 0, and 0 + 1 where it is not.
        const int planOffset = homeIsItemZero ? 0 : 1;
        const QList<MissionItem*>& missionItems = _vehicle->missionManager()->missionItems();
        for (int i = homeIsItemZero ? 1 : 0; i < missionItems.count(); i++) {
            const MissionItem* item = missionItems[i];
            if (!item) {
                continue;
            }
            // Counted before the position test. A waypoint, a speed change, a second waypoint and
            // a return give a count of 4, a path of 2 points and a return leg that starts at the
            // second waypoint.
            count++;
            if (item->command() == MAV_CMD_NAV_RETURN_TO_LAUNCH && !returnSeen) {
                // The vehicle flies home from the item before: that leg is drawn as well.
                returnSeen = true;
                // The last point collected so far is where the leg starts. returnSeen is set even
                // when there is none, so a second return item cannot supply a start in place of
                // the first.
                if (!path.isEmpty()) {
                    returnLegStart = path.last().value<QGeoCoordinate>();
                }
            }
            if (!isPositionalItem(*item)) {
                continue;
            }
            // The altitude is param7 as it stands, so depending on the item's frame it counts from
            // sea level, home or the terrain.
            const QGeoCoordinate coordinate(item->param5(), item->param6(), item->param7());
            path.append(QVariant::fromValue(coordinate));
            items.append(QVariantMap{{QStringLiteral("coordinate"), QVariant::fromValue(coordinate)},
                                     {QStringLiteral("sequenceNumber"), item->sequenceNumber() + planOffset}});
        }
    }
    _missionPath      = path;
    _missionItems     = items;
    _missionItemCount = count;
    _returnLegStart   = returnLegStart;
    emit missionChanged();
}

// Reads the radius out of its Fact as a plain number, so a later change of that Fact shows only
// after the fence manager's next signal.
void VehiclePlanOverlay::_updateFence()
{
    QVariantList polygons;
    QVariantList circles;
    if (_vehicle && _vehicle->geoFenceManager()) {
        for (const VyrFencePolygon& polygon : _vehicle->geoFenceManager()->polygons()) {
            polygons.append(QVariantMap{{QStringLiteral("path"), polygon.path()},
                                        {QStringLiteral("inclusion"), polygon.inclusion()}});
        }
        for (const VyrFenceCircle& circle : _vehicle->geoFenceManager()->circles()) {
            circles.append(QVariantMap{{QStringLiteral("center"), QVariant::fromValue(circle.center())},
                                       {QStringLiteral("radius"), circle.radius()->rawValue().toDouble()},
                                       {QStringLiteral("inclusion"), circle.inclusion()}});
        }
    }
    _fencePolygons = polygons;
    _fenceCircles  = circles;
    emit fenceChanged();
}

void VehiclePlanOverlay::_updateRallyPoints()
{
    QVariantList points;
    if (_vehicle && _vehicle->rallyPointManager()) {
        for (const QGeoCoordinate& point : _vehicle->rallyPointManager()->points()) {
            points.append(QVariant::fromValue(point));
        }
    }
    _rallyPoints = points;
    // Sent for an empty list too, so that points drawn earlier disappear.
    emit rallyPointsChanged();
}
