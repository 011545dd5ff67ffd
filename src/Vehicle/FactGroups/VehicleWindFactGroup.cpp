/*
 * Brings three wind messages with different encodings to one set of facts: direction in degrees
 * and speeds. Each case of handleMessage decodes and converts its own message, then all of them
 * meet at the end, where the group is marked as available.
 */
#include "VehicleWindFactGroup.h"

#include "MAVLinkLib.h"

#include <cmath>

VehicleWindFactGroup::VehicleWindFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/WindFact.json"), parent)
{
    for (Fact* fact : { &_directionFact, &_speedFact, &_verticalSpeedFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(qQNaN());
    }
}

void VehicleWindFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_WIND: {
        mavlink_wind_t wind;
        mavlink_msg_wind_decode(&message, &wind);
        float direction = wind.direction;
        // Negative angles are moved up one turn: -90 becomes 270. NaN fails the comparison and
        // stays NaN.
        if (direction < 0) {
            direction += 360;
        }
        _directionFact.setRawValue(direction);
        _speedFact.setRawValue(wind.speed);
        _verticalSpeedFact.setRawValue(wind.speed_z);
        break;
    }
    case MAVLINK_MSG_ID_WIND_COV: {
        mavlink_wind_cov_t wind;
        mavlink_msg_wind_cov_decode(&message, &wind);
        // The direction is the angle of the vector from the x axis towards the y axis: x 0 and y 5
        // give 90 degrees, x 0 and y -5 give -90, wrapped to 270 below.
        float direction = static_cast<float>(std::atan2(wind.wind_y, wind.wind_x) * 57.29577951308232);
        if (direction < 0) {
            direction += 360;
        }
        // The length of the horizontal vector, squared in double so that large floats do not
        // overflow: 3 and 4 give 5.
        const float speed = static_cast<float>(std::sqrt(static_cast<double>(wind.wind_x) * wind.wind_x +
                                                         static_cast<double>(wind.wind_y) * wind.wind_y));
        _directionFact.setRawValue(direction);
        _speedFact.setRawValue(speed);
        _verticalSpeedFact.setRawValue(0);
        break;
    }
    case MAVLINK_MSG_ID_HIGH_LATENCY2: {
        mavlink_high_latency2_t highLatency2;
        mavlink_msg_high_latency2_decode(&message, &highLatency2);
        // Heading is sent halved to fit 8 bits and speed in fifths: 135 becomes 270 degrees, 23
        // becomes 4.6.
        _directionFact.setRawValue(highLatency2.wind_heading * 2);
        _speedFact.setRawValue(highLatency2.windspeed / 5.0);
        break;
    }
    // HIGH_LATENCY carries no wind: its airspeed is the vehicle's speed through the air and is
    // shown as such by the vehicle, never as wind speed.
    default:
        // Returns instead of breaking, so that an unrelated message does not mark the group as
        // available.
        return;
    }
    _setTelemetryAvailable(true);
}
