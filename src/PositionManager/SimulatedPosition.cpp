/*
 * Feeds listeners an invented position that a repeating timer moves along a fixed course. Each
 * tick shifts the stored position, stamps it with the current time and emits it. Added vehicles
 * can relocate that position to their home, either at once or when their home first becomes valid,
 * and the next tick continues from there.
 */
#include "SimulatedPosition.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"

#include <QDateTime>

SimulatedPosition::SimulatedPosition(MultiVehicleManager* multiVehicleManager)
    : QGeoPositionInfoSource(nullptr)
{
    // A complete position exists from the start, so lastKnownPosition() has an answer before the
    // first tick.
    _lastPosition.setTimestamp(QDateTime::currentDateTimeUtc());
    _lastPosition.setCoordinate(QGeoCoordinate(47.397742, 8.5455941, 488));
    _lastPosition.setAttribute(QGeoPositionInfo::Direction, 45);
    _lastPosition.setAttribute(QGeoPositionInfo::GroundSpeed, 0.5);
    _lastPosition.setAttribute(QGeoPositionInfo::VerticalSpeed, 0.1);

    _updateTimer.setSingleShot(false);
    connect(&_updateTimer, &QTimer::timeout, this, &SimulatedPosition::_updatePosition);
    // Without a manager the position simply keeps its fixed starting point.
    if (multiVehicleManager) {
        connect(multiVehicleManager, &MultiVehicleManager::vehicleAdded, this, &SimulatedPosition::_vehicleAdded);
    }
}

QGeoPositionInfo SimulatedPosition::lastKnownPosition(bool /*fromSatellitePositioningMethodsOnly*/) const
{
    return _lastPosition;
}

void SimulatedPosition::startUpdates()
{
    // The interval never falls below 1000 ms: a requested 0 becomes 1000, while 5000 stays 5000.
    _updateTimer.start(qMax(updateInterval(), minimumUpdateInterval()));
}

void SimulatedPosition::stopUpdates()
{
    _updateTimer.stop();
}

void SimulatedPosition::requestUpdate(int /*timeout*/)
{
    // No position is produced on request.
    emit updateTimeout();
}

void SimulatedPosition::_updatePosition()
{
    const int interval = qMax(1, _updateTimer.interval());
    const double perSecond = 1000.0 / interval;
    _lastPosition.setCoordinate(_lastPosition.coordinate().atDistanceAndAzimuth(0.5 * perSecond, 45, 0.1 * perSecond));
    _lastPosition.setTimestamp(QDateTime::currentDateTimeUtc());
    emit positionUpdated(_lastPosition);
}

void SimulatedPosition::_vehicleAdded(Vehicle* vehicle)
{
    const QGeoCoordinate home = vehicle->homePosition();
    if (home.isValid()) {
        _lastPosition.setCoordinate(home);
    } else {
        // The home is not known yet, so wait for it. The unique connection keeps the slot from
        // running twice per signal.
        connect(vehicle, &Vehicle::homePositionChanged, this, &SimulatedPosition::_vehicleHomePositionChanged, Qt::UniqueConnection);
    }
}

void SimulatedPosition::_vehicleHomePositionChanged(QGeoCoordinate home)
{
    // Stay connected after an invalid home, since a valid one may still follow.
    if (!home.isValid()) {
        return;
    }
    _lastPosition.setCoordinate(home);
    // One valid home is enough. If the connection stayed, each later home change would pull the
    // moving position back.
    if (auto* vehicle = qobject_cast<Vehicle*>(sender())) {
        disconnect(vehicle, &Vehicle::homePositionChanged, this, &SimulatedPosition::_vehicleHomePositionChanged);
    }
}
