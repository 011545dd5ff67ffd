#pragma once

#include "MAVLinkLib.h"

#include <QList>
#include <QMap>

#include <functional>

class MockVehiclePeer;

/// Scripts how a MockVehiclePeer answers commands: per command number it acknowledges with a
/// chosen result and progress, stays silent, or sends a reply message before or after its
/// acknowledgement (MAV_CMD_REQUEST_MESSAGE). The acknowledgement's target fields and source
/// component can be set to imitate answers meant for another ground station or from another
/// component. Commands without a script are acknowledged with MAV_RESULT_ACCEPTED.
class MockCommandResponder
{
public:
    /// Builds the reply for a command; false sends none.
    using ReplyBuilder = std::function<bool(const mavlink_command_long_t& command, mavlink_message_t* reply)>;

    enum ReplyOrder { ReplyBeforeAck, ReplyAfterAck };

    explicit MockCommandResponder(MockVehiclePeer* peer);
    ~MockCommandResponder();

    void answer(uint16_t command, MAV_RESULT result, uint8_t progress = 0);
    void ignore(uint16_t command);
    /// Acknowledges with the result the function gives for the command (-1: no answer).
    void answerWith(uint16_t command, std::function<int(const mavlink_command_long_t& command)> result);
    /// Acknowledges with result and sends the reply built for the command, in the given order.
    void reply(uint16_t command, MAV_RESULT result, ReplyOrder order, ReplyBuilder builder);

    /// Target fields written into every acknowledgement; by default those of the command's sender.
    void setAckTarget(uint8_t targetSystem, uint8_t targetComponent);
    /// Only commands addressed to this component (or to all, 0) are answered and recorded; by
    /// default every command is.
    void setTargetComponentFilter(int componentId) { _componentFilter = componentId; }
    /// Source component of every acknowledgement and reply; by default the peer's own.
    void setAckComponent(uint8_t componentId) { _ackComponent = componentId; }

    /// Sends one COMMAND_ACK now, from the peer (component as configured above).
    void sendAck(uint16_t command, MAV_RESULT result, uint8_t progress = 0,
                 uint8_t targetSystem = 255, uint8_t targetComponent = MAV_COMP_ID_MISSIONPLANNER);

    /// Every command the peer received, decoded as COMMAND_LONG (COMMAND_INT x and y are not
    /// exact here: read those from the peer's raw frames).
    QList<mavlink_command_long_t> commands() const { return _commands; }
    int commandCount(uint16_t command) const;

private:
    struct Script {
        bool          silent   = false;
        MAV_RESULT    result   = MAV_RESULT_ACCEPTED;
        uint8_t       progress = 0;
        ReplyOrder    order    = ReplyAfterAck;
        ReplyBuilder  builder;
        std::function<int(const mavlink_command_long_t&)> resultFor;
    };

    int  _handle(const mavlink_command_long_t& command);
    void _sendAs(mavlink_message_t message);

    MockVehiclePeer*        _peer;
    QMap<uint16_t, Script>  _scripts;
    bool                    _overrideTarget  = false;
    uint8_t                 _targetSystem    = 0;
    uint8_t                 _targetComponent = 0;
    int                     _ackComponent    = -1;
    int                     _componentFilter = -1;
    QList<mavlink_command_long_t> _commands;
};
