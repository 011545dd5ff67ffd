// Parses and packs on one MAVLink channel from several threads at once, as the GUI thread's
// parser and the senders (GUI thread, joystick thread) do. Built with ThreadSanitizer: a data
// race on the channel's status fails the program (exit code 66) even when the results happen
// to look right.

#include "MAVLinkChannel.h"

#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kSharedChannel  = 5;    // the link under test
constexpr uint8_t kSourceChannel  = 1;    // packs the vehicle's frames before the threads start
constexpr uint8_t kCheckChannel   = 9;    // reads back what the senders packed
constexpr int     kVehicleFrames  = 300;
constexpr int     kParseRounds    = 20;
constexpr int     kPacksPerSender = 2560; // ten wraps of the sequence number

int failures = 0;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

/// A vehicle's stream: MAVLink 2 heartbeats of system 1, as its link delivers them.
std::vector<uint8_t> vehicleStream()
{
    MAVLinkChannel::resetToMavlink1(kSourceChannel);
    MAVLinkChannel::setOutgoingMavlink1(kSourceChannel, false);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kVehicleFrames; ++i) {
        const mavlink_message_t message = MAVLinkChannel::pack([](mavlink_message_t* out) {
            mavlink_msg_heartbeat_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, kSourceChannel, out, MAV_TYPE_QUADROTOR,
                                            MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY);
        });
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        bytes.insert(bytes.end(), buffer, buffer + length);
    }
    return bytes;
}

/// The receive path: parse every round's bytes; after the first frame of the link, switch the
/// outgoing framing to MAVLink 2, and now and then go back to MAVLink 1 as a version change does.
int parseRounds(const std::vector<uint8_t>& bytes)
{
    int frames = 0;
    for (int round = 0; round < kParseRounds; ++round) {
        std::size_t position = 0;
        mavlink_message_t message;
        mavlink_status_t status;
        bool first = true;
        while (MAVLinkChannel::parseNextFrame(kSharedChannel, bytes.data(), bytes.size(), &position, &message, &status)) {
            if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT && message.sysid == 1) {
                ++frames;
            }
            if (first) {
                first = false;
                MAVLinkChannel::switchToMavlink2ForIncoming(kSharedChannel);
            }
        }
        MAVLinkChannel::setOutgoingMavlink1(kSharedChannel, round % 2 == 0);
    }
    return frames;
}

/// A sender: packs COMMAND_LONGs on the shared channel and keeps what it packed.
std::vector<mavlink_message_t> packMany(uint16_t command)
{
    std::vector<mavlink_message_t> packed;
    packed.reserve(kPacksPerSender);
    for (int i = 0; i < kPacksPerSender; ++i) {
        packed.push_back(MAVLinkChannel::pack([&](mavlink_message_t* out) {
            mavlink_msg_command_long_pack_chan(255, 190, kSharedChannel, out, 1, 1, command, 0,
                                               static_cast<float>(i), 0, 0, 0, 0, 0, 0);
        }));
    }
    return packed;
}

void parseAndPackOnOneChannel()
{
    const std::vector<uint8_t> stream = vehicleStream();
    MAVLinkChannel::resetToMavlink1(kSharedChannel);

    int parsed = 0;
    std::vector<mavlink_message_t> fromGui;
    std::vector<mavlink_message_t> fromJoystick;
    std::thread parser([&]() { parsed = parseRounds(stream); });
    std::thread gui([&]() { fromGui = packMany(MAV_CMD_REQUEST_MESSAGE); });
    std::thread joystick([&]() { fromJoystick = packMany(MAV_CMD_DO_SET_MODE); });
    parser.join();
    gui.join();
    joystick.join();

    check(parsed == kVehicleFrames * kParseRounds, "every frame of the vehicle is parsed while senders pack");

    // Every packed frame is whole: it reads back with a valid checksum, in the framing it was
    // packed with, and carries what was packed into it.
    std::map<int, int> sequences;
    MAVLinkChannel::resetToMavlink1(kCheckChannel);
    int readBack = 0;
    for (const std::vector<mavlink_message_t>* list : {&fromGui, &fromJoystick}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const mavlink_message_t& message = (*list)[i];
            sequences[message.seq]++;
            uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
            const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
            std::size_t position = 0;
            mavlink_message_t decoded;
            mavlink_status_t status;
            if (MAVLinkChannel::parseNextFrame(kCheckChannel, buffer, length, &position, &decoded, &status)
                && position == length && decoded.msgid == MAVLINK_MSG_ID_COMMAND_LONG
                && mavlink_msg_command_long_get_param1(&decoded) == static_cast<float>(i)) {
                ++readBack;
            }
        }
    }
    check(readBack == 2 * kPacksPerSender, "every packed frame reads back whole");

    // The two senders share the channel's sequence: each number is taken as often as the other.
    bool even = sequences.size() == 256;
    for (const auto& entry : sequences) {
        even = even && entry.second == 2 * kPacksPerSender / 256;
    }
    check(even, "the senders never take the same sequence number twice in a wrap");
}

} // namespace

int main()
{
    parseAndPackOnOneChannel();
    const bool passed = failures == 0;
    std::printf("%d passed, %d failed\n", passed ? 1 : 0, passed ? 0 : 1);
    return passed ? 0 : 1;
}
