/*
 * Answers a peer's commands from a table with one script per command number. The constructor
 * installs _handle() as the peer's command handler; it records the command, looks up its script
 * and sends the acknowledgement, with a built message before or after it if there is one. Setting
 * a script replaces the earlier one for that command completely, so options of two calls never
 * mix.
 */
#include "MockCommandResponder.h"

#include "MockVehiclePeer.h"

MockCommandResponder::MockCommandResponder(MockVehiclePeer* peer)
    : _peer(peer)
{
    _peer->setCommandHandler([this](const mavlink_command_long_t& command, bool /*commandInt*/) {
        return _handle(command);
    });
}

MockCommandResponder::~MockCommandResponder()
{
    _peer->setCommandHandler(nullptr);
}

void MockCommandResponder::answer(uint16_t command, MAV_RESULT result, uint8_t progress)
{
    Script script;
    script.result   = result;
    script.progress = progress;
    _scripts.insert(command, script);
}

void MockCommandResponder::ignore(uint16_t command)
{
    Script script;
    script.silent = true;
    _scripts.insert(command, script);
}

void MockCommandResponder::answerWith(uint16_t command, std::function<int(const mavlink_command_long_t&)> result)
{
    Script script;
    script.resultFor = std::move(result);
    _scripts.insert(command, script);
}

void MockCommandResponder::reply(uint16_t command, MAV_RESULT result, ReplyOrder order, ReplyBuilder builder)
{
    Script script;
    script.result  = result;
    script.order   = order;
    script.builder = std::move(builder);
    _scripts.insert(command, script);
}

void MockCommandResponder::setAckTarget(uint8_t targetSystem, uint8_t targetComponent)
{
    _overrideTarget  = true;
    _targetSystem    = targetSystem;
    _targetComponent = targetComponent;
}

int MockCommandResponder::commandCount(uint16_t command) const
{
    int count = 0;
    for (const mavlink_command_long_t& received : _commands) {
        if (received.command == command) {
            count++;
        }
    }
    return count;
}

void MockCommandResponder::sendAck(uint16_t command, MAV_RESULT result, uint8_t progress,
                                   uint8_t targetSystem, uint8_t targetComponent)
{
    mavlink_message_t ack;
    mavlink_msg_command_ack_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel, &ack,
                                      command, static_cast<uint8_t>(result), progress, 0, targetSystem, targetComponent);
    _sendAs(ack);
}

void MockCommandResponder::_sendAs(mavlink_message_t message)
{
    // The other id is borrowed for one message only; code that packs or filters by the peer's id
    // needs its own one back.
    const uint8_t ownComponent = _peer->componentId();
    if (_ackComponent >= 0) {
        _peer->setComponentId(static_cast<uint8_t>(_ackComponent));
    }
    _peer->sendMessage(message);
    _peer->setComponentId(ownComponent);
}

int MockCommandResponder::_handle(const mavlink_command_long_t& command)
{
    // A filter of 100 passes commands for 100 and for 0 (all components), while one for 1 is not
    // even recorded. A negative filter passes everything.
    if (_componentFilter >= 0 && command.target_component != _componentFilter && command.target_component != 0) {
        return -1;
    }
    _commands.append(command);

    Script script = _scripts.value(command.command, Script());
    if (script.resultFor) {
        // The callback runs after the command is recorded and may send messages of its own, which
        // then precede the acknowledgement. A negative result sends no acknowledgement.
        const int result = script.resultFor(command);
        if (result < 0) {
            return -1;
        }
        script.result = static_cast<MAV_RESULT>(result);
    }
    if (script.silent) {
        return -1;
    }

    // The ground station's ids: the peer answers whoever sent the command, 255/190 by default.
    const uint8_t targetSystem    = _overrideTarget ? _targetSystem : 255;
    const uint8_t targetComponent = _overrideTarget ? _targetComponent : static_cast<uint8_t>(MAV_COMP_ID_MISSIONPLANNER);

    mavlink_message_t reply;
    // Built before either message is sent, whatever the order, so state the builder changes is in
    // place when the acknowledgement goes out. When it returns false, reply is not used and only
    // the acknowledgement is sent.
    const bool haveReply = script.builder && script.builder(command, &reply);
    if (haveReply && script.order == ReplyBeforeAck) {
        _sendAs(reply);
    }
    sendAck(command.command, script.result, script.progress, targetSystem, targetComponent);
    if (haveReply && script.order == ReplyAfterAck) {
        _sendAs(reply);
    }
    return -1;      // the acknowledgement has been sent here
}
