/*
 * Keeps a vehicle's mode, armed flag and system status and lets ground station traffic change
 * them. SET_MODE arrives through a message handler on the peer, while arming and VTOL transitions
 * run as scripts on the command responder, which calls back into this object. Both paths and
 * setState() write the same fields, and baseMode() derives the heartbeat's flags from them. The
 * responder holds one script per command, so the latest arming setter decides how arm and disarm
 * are answered.
 */
#include "MockAutopilotState.h"

#include "MockCommandResponder.h"
#include "MockVehiclePeer.h"

#include <cstring>

MockAutopilotState::MockAutopilotState(MockVehiclePeer* peer, MockCommandResponder* commands, uint32_t customMode)
    : _peer(peer)
    , _commands(commands)
    , _customMode(customMode)
{
    _peer->setMessageHandler(MAVLINK_MSG_ID_SET_MODE, [this](const mavlink_message_t& message) {
        mavlink_set_mode_t setMode;
        mavlink_msg_set_mode_decode(&message, &setMode);
        if (setMode.target_system != _peer->systemId()) {
            return;
        }
        _modeRequests.append(setMode.custom_mode);
        // A refusal is silent: the mode stays and no heartbeat goes out. A request without the
        // custom mode flag in base_mode is refused as well, whatever its custom_mode says.
        if (_refuseAllModes || _refusedModes.contains(setMode.custom_mode)
            || !(setMode.base_mode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED)) {
            return;
        }
        _customMode = setMode.custom_mode;
        sendHeartbeat();
    });

    _scriptArming();
}

MockAutopilotState::~MockAutopilotState()
{
    _peer->setMessageHandler(MAVLINK_MSG_ID_SET_MODE, nullptr);
}

void MockAutopilotState::_scriptArming()
{
    _commands->reply(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyBeforeAck,
                     [this](const mavlink_command_long_t& command, mavlink_message_t* reply) {
                         // The flag must change before the heartbeat is packed, because baseMode()
                         // reads it. A param1 of exactly 1 arms, all other values disarm.
                         _armed = command.param1 == 1.0f;
                         mavlink_msg_heartbeat_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                                         reply, _peer->vehicleType(), _peer->autopilot(), baseMode(),
                                                         _customMode, _systemStatus);
                         return true;
                     });
}

void MockAutopilotState::setRefuseArming(bool refuse)
{
    if (refuse) {
        _commands->answer(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_DENIED);
    } else {
        _scriptArming();
    }
}

uint8_t MockAutopilotState::baseMode() const
{
    // 1 when disarmed, 1 + 128 = 129 when armed.
    return MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (_armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0);
}

void MockAutopilotState::setState(uint32_t customMode, bool armed, uint8_t systemStatus)
{
    _customMode   = customMode;
    _armed        = armed;
    _systemStatus = systemStatus;
    sendHeartbeat();
}

void MockAutopilotState::sendHeartbeat()
{
    _peer->sendHeartbeat(baseMode(), _customMode, _systemStatus);
}

void MockAutopilotState::setArmCheckFailure(const QString& reason)
{
    if (reason.isEmpty()) {
        _scriptArming();
        return;
    }
    _commands->reply(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_FAILED, MockCommandResponder::ReplyAfterAck,
                     [this, reason](const mavlink_command_long_t&, mavlink_message_t* reply) {
                         char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
                         const QByteArray utf8 = reason.toUtf8();
                         // At most 50 bytes are copied; a reason that fills the field has no
                         // terminating zero, which STATUSTEXT allows.
                         std::memcpy(text, utf8.constData(), size_t(qMin(utf8.size(), int(sizeof(text)))));
                         mavlink_msg_statustext_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                                          reply, MAV_SEVERITY_CRITICAL, text, 0, 0);
                         return true;
                     });
}

void MockAutopilotState::scriptArduPlaneVtolTransitions(uint32_t autoMode)
{
    _commands->answerWith(MAV_CMD_DO_VTOL_TRANSITION, [this, autoMode](const mavlink_command_long_t& command) {
        if (_customMode != autoMode) {
            // Sent while the result is still being worked out, so the text goes to the peer before
            // the acknowledgement.
            _peer->sendStatusText(QStringLiteral("VTOL transition only in AUTO"), MAV_SEVERITY_NOTICE);
            return int(MAV_RESULT_FAILED);
        }
        _vtolState = static_cast<uint8_t>(command.param1);
        return int(MAV_RESULT_ACCEPTED);
    });
}
