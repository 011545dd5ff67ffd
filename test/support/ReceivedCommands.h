#pragma once

#include "MockVehiclePeer.h"

#include <QList>

/// The COMMAND_LONG messages with the given command that the peer has received, decoded, in arrival order.
inline QList<mavlink_command_long_t> receivedCommandLongs(const MockVehiclePeer& peer, uint16_t command)
{
    QList<mavlink_command_long_t> result;
    for (const mavlink_message_t& message : peer.received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t decoded;
        mavlink_msg_command_long_decode(&message, &decoded);
        if (decoded.command == command) {
            result.append(decoded);
        }
    }
    return result;
}
