/*
 * Copies local position and velocity from one of two MAVLink messages into facts. The message id
 * is fixed at construction; handleMessage filters on it, decodes the matching struct and passes
 * the values to _apply.
 */
#include "VehicleLocalPositionFactGroup.h"

#include "MAVLinkLib.h"

// Delegates to the constructor below, so registration and NaN start values are written once.
VehicleLocalPositionFactGroup::VehicleLocalPositionFactGroup(QObject* parent)
    : VehicleLocalPositionFactGroup(QStringLiteral(":/json/Vehicle/LocalPositionFact.json"), MAVLINK_MSG_ID_LOCAL_POSITION_NED, parent)
{
}

VehicleLocalPositionFactGroup::VehicleLocalPositionFactGroup(const QString& metaDataFile, uint32_t messageId, QObject* parent)
    : FactGroup(1000, metaDataFile, parent)
    , _messageId(messageId)
{
    for (Fact* fact : { &_xFact, &_yFact, &_zFact, &_vxFact, &_vyFact, &_vzFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(qQNaN());
    }
}

void VehicleLocalPositionFactGroup::_apply(float x, float y, float z, float vx, float vy, float vz)
{
    _xFact.setRawValue(x);
    _yFact.setRawValue(y);
    _zFact.setRawValue(z);
    _vxFact.setRawValue(vx);
    _vyFact.setRawValue(vy);
    _vzFact.setRawValue(vz);
    // Set after the values, so the group is not marked available while its facts still hold the
    // initial NaN.
    _setTelemetryAvailable(true);
}

void VehicleLocalPositionFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    if (message.msgid != _messageId) {
        return;
    }
    // The two messages have different layouts and need their own decoder. The else branch takes
    // any other id to be POSITION_TARGET_LOCAL_NED, so a third message needs a branch of its own.
    if (_messageId == MAVLINK_MSG_ID_LOCAL_POSITION_NED) {
        mavlink_local_position_ned_t value;
        mavlink_msg_local_position_ned_decode(&message, &value);
        _apply(value.x, value.y, value.z, value.vx, value.vy, value.vz);
    } else {
        mavlink_position_target_local_ned_t value;
        mavlink_msg_position_target_local_ned_decode(&message, &value);
        _apply(value.x, value.y, value.z, value.vx, value.vy, value.vz);
    }
}
