/*
 * Spreads DISTANCE_SENSOR readings over one fact per mounting direction. A message names one
 * orientation and changes only that direction's fact, so the readings of several sensors build up
 * side by side. The two range limits are shared: they hold those of the latest message, whichever
 * sensor sent it.
 */
#include "VehicleDistanceSensorFactGroup.h"

#include "MAVLinkLib.h"

VehicleDistanceSensorFactGroup::VehicleDistanceSensorFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/DistanceSensorFact.json"), parent)
{
    for (Fact* fact : { &_rotationNoneFact, &_rotationYaw45Fact, &_rotationYaw90Fact, &_rotationYaw135Fact,
                        &_rotationYaw180Fact, &_rotationYaw225Fact, &_rotationYaw270Fact, &_rotationYaw315Fact,
                        &_rotationPitch90Fact, &_rotationPitch270Fact, &_minDistanceFact, &_maxDistanceFact }) {
        _addFact(fact, fact->name());
        // A direction stays NaN until a sensor facing that way reports, which keeps "no sensor"
        // apart from a distance of zero.
        fact->setRawValue(qQNaN());
    }
}

void VehicleDistanceSensorFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_DISTANCE_SENSOR) {
        return;
    }
    mavlink_distance_sensor_t sensor;
    mavlink_msg_distance_sensor_decode(&message, &sensor);

    struct OrientationFact { uint8_t orientation; Fact* fact; };
    const OrientationFact orientations[] = {
        { MAV_SENSOR_ROTATION_NONE,         &_rotationNoneFact },
        { MAV_SENSOR_ROTATION_YAW_45,       &_rotationYaw45Fact },
        { MAV_SENSOR_ROTATION_YAW_90,       &_rotationYaw90Fact },
        { MAV_SENSOR_ROTATION_YAW_135,      &_rotationYaw135Fact },
        { MAV_SENSOR_ROTATION_YAW_180,      &_rotationYaw180Fact },
        { MAV_SENSOR_ROTATION_YAW_225,      &_rotationYaw225Fact },
        { MAV_SENSOR_ROTATION_YAW_270,      &_rotationYaw270Fact },
        { MAV_SENSOR_ROTATION_YAW_315,      &_rotationYaw315Fact },
        { MAV_SENSOR_ROTATION_PITCH_90,     &_rotationPitch90Fact },
        { MAV_SENSOR_ROTATION_PITCH_270,    &_rotationPitch270Fact },
    };
    // An orientation outside the table matches nothing and leaves the ten direction facts as they
    // were; the limits and the telemetry mark below are still updated.
    for (const OrientationFact& entry : orientations) {
        if (entry.orientation == sensor.orientation) {
            // Centimetres to metres: 250 becomes 2.5. The limits below are scaled the same way.
            entry.fact->setRawValue(sensor.current_distance / 100.0);
            break;
        }
    }
    _minDistanceFact.setRawValue(sensor.min_distance / 100.0);
    _maxDistanceFact.setRawValue(sensor.max_distance / 100.0);
    _setTelemetryAvailable(true);
}
