/*
 * Wraps each access to a channel's status in one process-wide lock, so that parsing, packing and
 * framing changes from different threads do not interleave.
 */
#include "MAVLinkChannel.h"

#include <mutex>

namespace {
std::mutex& channelMutex()
{
    return mavlinkChannelPackMutex();
}
} // namespace

namespace MAVLinkChannel {

mavlink_message_t pack(const std::function<void(mavlink_message_t* message)>& fill)
{
    mavlink_message_t message{};
    std::lock_guard<std::mutex> lock(channelMutex());
    // Runs with the lock held, and std::mutex is not recursive: fill must not call another
    // function of this namespace, or it blocks forever.
    fill(&message);
    return message;
}

bool parseNextFrame(uint8_t channel, const uint8_t* bytes, std::size_t size, std::size_t* position,
                    mavlink_message_t* message, mavlink_status_t* status)
{
    std::lock_guard<std::mutex> lock(channelMutex());
    while (*position < size) {
        // The position advances before the byte is parsed, so after a complete frame the next call
        // starts at the byte behind it.
        const uint8_t byte = bytes[(*position)++];
        if (mavlink_parse_char(channel, byte, message, status) == MAVLINK_FRAMING_OK) {
            return true;
        }
    }
    return false;
}

void setOutgoingMavlink1(uint8_t channel, bool mavlink1)
{
    std::lock_guard<std::mutex> lock(channelMutex());
    mavlink_status_t* channelStatus = mavlink_get_channel_status(channel);
    if (mavlink1) {
        channelStatus->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    } else {
        channelStatus->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    }
}

bool outgoingMavlink1(uint8_t channel)
{
    std::lock_guard<std::mutex> lock(channelMutex());
    return (mavlink_get_channel_status(channel)->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0;
}

bool switchToMavlink2ForIncoming(uint8_t channel)
{
    std::lock_guard<std::mutex> lock(channelMutex());
    mavlink_status_t* channelStatus = mavlink_get_channel_status(channel);
    // Nothing to switch when the last frame came in as MAVLink 1, or when the channel already
    // sends MAVLink 2. True is thus answered once per change, not for every later frame.
    if ((channelStatus->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1) || !(channelStatus->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1)) {
        return false;
    }
    channelStatus->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    return true;
}

void resetToMavlink1(uint8_t channel)
{
    std::lock_guard<std::mutex> lock(channelMutex());
    mavlink_reset_channel_status(channel);
    mavlink_get_channel_status(channel)->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
}

} // namespace MAVLinkChannel
