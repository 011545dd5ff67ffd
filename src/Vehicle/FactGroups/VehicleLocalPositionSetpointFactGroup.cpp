/*
 * Copies the position and velocity of POSITION_TARGET_LOCAL_NED messages into facts, which read
 * NaN until the first one arrives.
 */
#include "VehicleLocalPositionSetpointFactGroup.h"

#include "MAVLinkLib.h"

VehicleLocalPositionSetpointFactGroup::VehicleLocalPositionSetpointFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/LocalPositionSetpointFact.json"), parent)
{
    for (Fact* fact : { &_xFact, &_yFact, &_zFact, &_vxFact, &_vyFact, &_vzFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(qQNaN());
    }
}

void VehicleLocalPositionSetpointFactGroup::_apply(float x, float y, float z, float vx, float vy, float vz)
{
    // The values are stored unscaled. In the NED frame z points down, so a target 10 m above the
    // origin reads -10.
    _xFact.setRawValue(x);
    _yFact.setRawValue(y);
    _zFact.setRawValue(z);
    _vxFact.setRawValue(vx);
    _vyFact.setRawValue(vy);
    _vzFact.setRawValue(vz);
    _setTelemetryAvailable(true);
}

void VehicleLocalPositionSetpointFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_POSITION_TARGET_LOCAL_NED) {
        return;
    }
    mavlink_position_target_local_ned_t value;
    mavlink_msg_position_target_local_ned_decode(&message, &value);
    // The type mask is not consulted: a field that the sender marks as ignored is still shown.
    _apply(value.x, value.y, value.z, value.vx, value.vy, value.vz);
}
