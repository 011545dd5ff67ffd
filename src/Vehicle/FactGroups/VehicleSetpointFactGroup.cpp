/*
 * Shows the commanded attitude and body rates of ATTITUDE_TARGET messages in degrees.
 * handleMessage converts the quaternion to Euler angles in radians, wraps the yaw and then scales
 * everything.
 */
#include "VehicleSetpointFactGroup.h"

#include "MAVLinkLib.h"

namespace {
constexpr float kRadToDeg = 57.29578f;
constexpr float kTwoPi    = 6.2831855f;
}

VehicleSetpointFactGroup::VehicleSetpointFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/SetpointFact.json"), parent)
{
    for (Fact* fact : { &_rollFact, &_pitchFact, &_yawFact, &_rollRateFact, &_pitchRateFact, &_yawRateFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(qQNaN());
    }
}

void VehicleSetpointFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_ATTITUDE_TARGET) {
        return;
    }
    mavlink_attitude_target_t target;
    mavlink_msg_attitude_target_decode(&message, &target);

    float roll, pitch, yaw;
    mavlink_quaternion_to_euler(target.q, &roll, &pitch, &yaw);
    // The conversion yields yaw from -pi to pi; negative values are moved up one turn to read as a
    // heading. -1.5708 becomes 4.7124, shown as 270 degrees. This happens in radians, so it must
    // come before the scaling. Roll and pitch keep their sign.
    if (yaw < 0.0f) {
        yaw += kTwoPi;
    }
    _rollFact.setRawValue(roll * kRadToDeg);
    _pitchFact.setRawValue(pitch * kRadToDeg);
    _yawFact.setRawValue(yaw * kRadToDeg);
    // Rates keep their sign too: 0.1 rad/s becomes about 5.73 degrees per second.
    _rollRateFact.setRawValue(target.body_roll_rate * kRadToDeg);
    _pitchRateFact.setRawValue(target.body_pitch_rate * kRadToDeg);
    _yawRateFact.setRawValue(target.body_yaw_rate * kRadToDeg);
    _setTelemetryAvailable(true);
}
