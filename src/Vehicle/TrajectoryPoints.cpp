/*
 * Turns the vehicle's position updates into a thinned list of points and announces each added or
 * moved point.
 */
#include "TrajectoryPoints.h"

#include "Vehicle.h"

#include <cmath>

TrajectoryPoints::TrajectoryPoints(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
}

void TrajectoryPoints::beginRecording()
{
    clear();
    // Dropping the old connection keeps a second beginRecording() from handling every position
    // twice.
    disconnect(_coordinateConnection);
    _coordinateConnection = connect(_vehicle, &Vehicle::coordinateChanged, this, &TrajectoryPoints::_vehicleCoordinateChanged);
}

void TrajectoryPoints::endRecording()
{
    disconnect(_coordinateConnection);
}

void TrajectoryPoints::clear()
{
    _recordedPoints.clear();
    _lastRecordedPoint = QGeoCoordinate();
    _lastSegmentAzimuth = qQNaN();
    emit pointsCleared();
}

void TrajectoryPoints::_vehicleCoordinateChanged(QGeoCoordinate coordinate)
{
    if (!_lastRecordedPoint.isValid()) {
        _lastRecordedPoint = coordinate;
        _recordedPoints.append(QVariant::fromValue(coordinate));
        emit pointAdded(coordinate);
        return;
    }

    const double distance = _lastRecordedPoint.distanceTo(coordinate);
    // The reference point stays put, so slow movement adds up: two steps of 1.5 m in one direction
    // count as one of 3 m.
    if (distance <= kDistanceTolerance) {
        return;
    }
    Fact* flightDistance = _vehicle->flightDistance();
    flightDistance->setRawValue(flightDistance->rawValue().toDouble() + distance);

    const double azimuth = _lastRecordedPoint.azimuthTo(coordinate);
    // The azimuth kept is that of the segment's first step and is not updated on replacement.
    // After 90 degrees, 91 still moves the last point, but 92 starts a new one.
    if (!std::isnan(_lastSegmentAzimuth) && std::fabs(azimuth - _lastSegmentAzimuth) <= kAzimuthTolerance) {
        _lastRecordedPoint = coordinate;
        _recordedPoints.last() = QVariant::fromValue(coordinate);
        emit updateLastPoint(coordinate);
        return;
    }

    _lastSegmentAzimuth = azimuth;
    _lastRecordedPoint = coordinate;
    _recordedPoints.append(QVariant::fromValue(coordinate));
    emit pointAdded(coordinate);
}
