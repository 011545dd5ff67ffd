// The process-wide MAVLink channel tables (see MAVLinkLib.h).
#include "MAVLinkLib.h"

mavlink_status_t m_mavlink_status[MAVLINK_COMM_NUM_BUFFERS];
mavlink_message_t m_mavlink_buffer[MAVLINK_COMM_NUM_BUFFERS];

// Scratch entries for a channel number outside the table, so a stray call stays in bounds.
mavlink_status_t m_mavlink_status_unassigned;
mavlink_message_t m_mavlink_buffer_unassigned;

std::mutex& mavlinkChannelPackMutex()
{
    static std::mutex mutex;
    return mutex;
}
