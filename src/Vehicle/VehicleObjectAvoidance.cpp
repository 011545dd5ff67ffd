/*
 * Switches the vehicle's collision prevention on and off through a parameter, and turns obstacle
 * distance messages into points that can be drawn around the vehicle. Each message replaces the
 * stored points and distances, which are then read by index, and one signal announces changes of
 * either kind. Where the vehicle lacks the parameter, switching does nothing and the feature reads
 * as disabled.
 */
#include "VehicleObjectAvoidance.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleSetpointFactGroup.h"

#include <cmath>

namespace {
const char* kCollisionPreventionParameter = "CP_DIST";
/// The parameter manager's name for the vehicle's default component.
constexpr int kDefaultComponent = -1;
// The length of the distances array in the MAVLink OBSTACLE_DISTANCE message.
constexpr int    kSectors       = 72;
constexpr double kDegToRad      = 0.017453292519943295;
}

VehicleObjectAvoidance::VehicleObjectAvoidance(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
}

Fact* VehicleObjectAvoidance::_collisionPreventionParameter()
{
    // The parameter lives on the vehicle's default component (the autopilot), whatever the
    // vehicle's system id.
    ParameterManager* parameters = _vehicle->parameterManager();
    const QString name = QString::fromLatin1(kCollisionPreventionParameter);
    // Existence is tested first, so callers get null when the vehicle does not have the parameter
    // and must check for it.
    if (!parameters || !parameters->parameterExists(kDefaultComponent, name)) {
        return nullptr;
    }
    return parameters->getParameter(kDefaultComponent, name);
}

bool VehicleObjectAvoidance::enabled()
{
    Fact* parameter = _collisionPreventionParameter();
    // Zero counts as enabled; only negative values, such as the -1 that stop() writes, mean off.
    return parameter && parameter->rawValue().toInt() >= 0;
}

void VehicleObjectAvoidance::start(int minDistance)
{
    if (Fact* parameter = _collisionPreventionParameter()) {
        parameter->setRawValue(minDistance);
        emit objectAvoidanceChanged();
    }
}

void VehicleObjectAvoidance::stop()
{
    if (Fact* parameter = _collisionPreventionParameter()) {
        parameter->setRawValue(-1);
        emit objectAvoidanceChanged();
    }
}

QPointF VehicleObjectAvoidance::grid(int i)
{
    // The index counts stored points, not sectors, since skipped sectors leave no gap. Out of
    // range gives the origin.
    return (i >= 0 && i < _gridPoints.count()) ? _gridPoints[i] : QPointF(0, 0);
}

qreal VehicleObjectAvoidance::distance(int i)
{
    return (i >= 0 && i < _gridDistances.count()) ? _gridDistances[i] : 0;
}

void VehicleObjectAvoidance::handleObstacleDistance(const mavlink_obstacle_distance_t& obstacleDistance)
{
    // The float increment wins when it is finite and above zero; otherwise the integer field is
    // used.
    _increment = (std::isfinite(obstacleDistance.increment_f) && obstacleDistance.increment_f > 0)
                     ? static_cast<qreal>(obstacleDistance.increment_f) : obstacleDistance.increment;
    _minDistance = obstacleDistance.min_distance;
    _maxDistance = obstacleDistance.max_distance;
    _angleOffset = static_cast<qreal>(obstacleDistance.angle_offset);

    if (_distances.isEmpty()) {
        for (int i = 0; i < kSectors; i++) {
            _distances.append(obstacleDistance.distances[i]);
        }
    } else {
        for (int i = 0; i < kSectors; i++) {
            _distances[i] = obstacleDistance.distances[i];
        }
    }

    _gridPoints.clear();
    _gridDistances.clear();
    // Sectors count from the vehicle's yaw setpoint; without one (a vehicle that sends no
    // ATTITUDE_TARGET) they stay relative to the vehicle instead of becoming not-a-number.
    double setpointYaw = _vehicle->setpointFactGroup()->yaw()->rawValue().toDouble();
    if (std::isnan(setpointYaw)) {
        setpointYaw = 0;
    }
    const double base = setpointYaw + _angleOffset;
    for (int i = 0; i < kSectors; i++) {
        // UINT16_MAX marks a sector without a reading. The strict comparison also rules out a
        // division by zero, as no distance is below a maximum of 0.
        if (_distances[i] < _maxDistance && obstacleDistance.distances[i] != UINT16_MAX) {
            const double h = static_cast<double>(_distances[i]) / _maxDistance;
            // With an increment of 5, a setpoint yaw of 90 and no offset, sector 0 gives -90,
            // which becomes 270 degrees. A distance of 300 out of 600 gives h = 0.5, so the point
            // is about (0, -0.5).
            double angle = i * _increment - base;
            if (angle < 0) {
                angle += 360;
            }
            angle *= kDegToRad;
            _gridPoints.append(QPointF(std::cos(angle) * h, std::sin(angle) * h));
            _gridDistances.append(h);
        }
    }
    emit objectAvoidanceChanged();
}
