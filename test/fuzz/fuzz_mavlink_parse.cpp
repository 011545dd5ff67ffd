// Fuzzes the MAVLink byte parser: arbitrary bytes on a channel (some with signing state), and every
// accepted frame must serialise back to a frame that parses to the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MAVLinkLib.h"

namespace {

constexpr uint8_t kRoundTripChannel = 15;

void checkRoundTrip(const mavlink_message_t& msg)
{
    uint8_t frame[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(frame, &msg);
    if (length > MAVLINK_MAX_PACKET_LEN || length != mavlink_msg_get_send_buffer_length(&msg)) {
        abort();
    }
    *mavlink_get_channel_status(kRoundTripChannel) = mavlink_status_t{};
    mavlink_message_t back{};
    int frames = 0;
    for (uint16_t i = 0; i < length; i++) {
        frames += mavlink_parse_char(kRoundTripChannel, frame[i], &back, nullptr);
    }
    if (frames != 1 || back.msgid != msg.msgid || back.len != msg.len || back.seq != msg.seq
        || back.sysid != msg.sysid || back.compid != msg.compid || back.checksum != msg.checksum
        || std::memcmp(_MAV_PAYLOAD(&back), _MAV_PAYLOAD(&msg), msg.len) != 0) {
        abort();
    }

    // Field access through the message-information table stays inside the payload.
    const mavlink_message_info_t* info = mavlink_get_message_info(&msg);
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(msg.msgid);
    if ((info == nullptr) != (entry == nullptr)) {
        abort();
    }
    if (info != nullptr) {
        static const unsigned sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
        for (unsigned i = 0; i < info->num_fields; i++) {
            const mavlink_field_info_t& f = info->fields[i];
            const unsigned end = f.wire_offset + sizes[f.type] * (f.array_length ? f.array_length : 1);
            if (end > entry->max_msg_len) {
                abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // First byte: channel (values beyond the table use the scratch entry) and whether it signs.
    const uint8_t control = data[0];
    const uint8_t chan = (control & 0x10) ? 255 : (control & 0x0F) % 15;
    mavlink_signing_t signing{};
    mavlink_signing_streams_t streams{};
    for (int i = 0; i < 32; i++) {
        signing.secret_key[i] = static_cast<uint8_t>(i);
    }
    mavlink_status_t* status = mavlink_get_channel_status(chan);
    *status = mavlink_status_t{};
    if (control & 0x20) {
        status->signing = &signing;
        status->signing_streams = &streams;
    }

    mavlink_message_t msg{};
    mavlink_status_t copy{};
    for (size_t i = 1; i < size; i++) {
        if (mavlink_parse_char(chan, data[i], &msg, &copy)) {
            checkRoundTrip(msg);
        }
    }
    status->signing = nullptr;
    status->signing_streams = nullptr;
    return 0;
}
