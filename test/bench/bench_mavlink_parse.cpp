// Throughput of the MAVLink byte parser over a realistic telemetry stream.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "MAVLinkLib.h"

namespace {

// Packing and parsing use separate channels because MAVLink keeps protocol version, signing
// pointer and sequence number in a per-channel status. What the stream builders set up for sending
// therefore does not reach the parser's state.
constexpr uint8_t kTxChannel = 1;
constexpr uint8_t kRxChannel = 2;

// Serializes one packed message to its wire form and adds just the bytes used, so frames lie back
// to back with no padding and the stream ends on a frame boundary.
void append(std::vector<uint8_t>& stream, const mavlink_message_t& msg)
{
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &msg);
    stream.insert(stream.end(), buffer, buffer + length);
}

// Four seconds of a vehicle's telemetry at typical stream rates (per second: 1 HEARTBEAT,
// 2 SYS_STATUS, 10 ATTITUDE, 5 GLOBAL_POSITION_INT, 4 VFR_HUD, 5 GPS_RAW_INT, 2 RC_CHANNELS,
// 2 SERVO_OUTPUT_RAW, 1 SYSTEM_TIME, and a STATUSTEXT every 5 s).
std::vector<uint8_t> telemetryStream(bool mavlink1, mavlink_signing_t* signing, size_t* messageCount)
{
    *mavlink_get_channel_status(kTxChannel) = mavlink_status_t{};
    // This has to follow the status reset above, since the version is held as a flag in that
    // status and the reset would clear it.
    mavlink_set_proto_version(kTxChannel, mavlink1 ? 1 : 2);
    // With a null pointer frames go out unsigned. Otherwise the pack calls sign MAVLink 2 frames
    // through this struct, so it must stay alive until the last message is packed.
    mavlink_get_channel_status(kTxChannel)->signing = signing;
    std::vector<uint8_t> stream;
    size_t count = 0;
    mavlink_message_t msg{};
    const uint16_t rc[18] = {1500, 1500, 1100, 1500, 1000, 1000, 1000, 1000};
    // 200 ticks of 20 ms make 4 s. Heartbeat and system time are packed 4 times each, the three
    // messages of the 25-tick group 8 times, attitude 40, the two position messages 20, VFR_HUD 17
    // and the text once: 130 messages in all.
    for (uint32_t tick = 0; tick < 200; tick++) { // 20 ms ticks
        const uint32_t t = tick * 20;
        // The length passed in is ignored. The pack call is the argument, so it has already filled
        // msg when the body runs and appends it.
        auto add = [&](uint16_t) { append(stream, msg); count++; };
        if (tick % 50 == 0) {
            add(mavlink_msg_heartbeat_pack_chan(1, 1, kTxChannel, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA,
                                                0xD1, 4, MAV_STATE_ACTIVE));
            add(mavlink_msg_system_time_pack_chan(1, 1, kTxChannel, &msg, 1700000000000000ull + t * 1000ull, t));
        }
        if (tick % 25 == 0) {
            add(mavlink_msg_sys_status_pack_chan(1, 1, kTxChannel, &msg, 0x3520FC2F, 0x3520FC2F, 0x3520FC2F, 410, 16280,
                                                 1234, 76, 0, 0, 0, 0, 0, 0, 0, 0, 0));
            add(mavlink_msg_rc_channels_pack_chan(1, 1, kTxChannel, &msg, t, 16, rc[0], rc[1], rc[2], rc[3], rc[4],
                                                  rc[5], rc[6], rc[7], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 230));
            add(mavlink_msg_servo_output_raw_pack_chan(1, 1, kTxChannel, &msg, t * 1000, 0, 1510, 1490, 1530, 1470,
                                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        }
        if (tick % 5 == 0) {
            add(mavlink_msg_attitude_pack_chan(1, 1, kTxChannel, &msg, t, 0.01f * float(tick % 7), -0.02f, 1.5f,
                                               0.001f, 0.002f, -0.003f));
        }
        if (tick % 10 == 0) {
            add(mavlink_msg_global_position_int_pack_chan(1, 1, kTxChannel, &msg, t, 473977418 + int32_t(tick),
                                                          85455939 - int32_t(tick), 488000, 12000, 150, -30, 5, 9000));
            add(mavlink_msg_gps_raw_int_pack_chan(1, 1, kTxChannel, &msg, t * 1000ull, 3, 473977418, 85455939, 488000,
                                                  121, 180, 160, 9000, 14, 0, 0, 0, 0, 0, 0));
        }
        if (tick % 12 == 0) {
            add(mavlink_msg_vfr_hud_pack_chan(1, 1, kTxChannel, &msg, 1.6f, 1.5f, 90, 42, 12.0f, -0.3f));
        }
        if (tick == 100) {
            add(mavlink_msg_statustext_pack_chan(1, 1, kTxChannel, &msg, MAV_SEVERITY_INFO, "EKF3 IMU0 is using GPS",
                                                 0, 0));
        }
    }
    // The channel status is global and outlives this call, while the signing struct belongs to the
    // caller, so the pointer is dropped before returning.
    mavlink_get_channel_status(kTxChannel)->signing = nullptr;
    *messageCount = count;
    return stream;
}

void run(benchmark::State& state, const std::vector<uint8_t>& stream, size_t messagesPerStream)
{
    *mavlink_get_channel_status(kRxChannel) = mavlink_status_t{};
    mavlink_message_t msg{};
    mavlink_status_t status{};
    size_t received = 0;
    for (auto _ : state) {
        for (uint8_t c : stream) {
            // The parser returns 1 on the byte that completes a good frame and 0 otherwise, so the
            // sum counts messages. Its state carries over between passes, which works because the
            // stream ends with a whole frame.
            received += mavlink_parse_char(kRxChannel, c, &msg, &status);
        }
        benchmark::DoNotOptimize(msg);
    }
    // A run that loses frames would report a misleading speed, so it is marked as an error. For
    // the telemetry stream, 10 iterations must give 1300 messages.
    if (received != messagesPerStream * size_t(state.iterations())) {
        state.SkipWithError("parser lost messages");
    }
    state.SetBytesProcessed(int64_t(stream.size()) * state.iterations());
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["bytes/message"] = double(stream.size()) / double(messagesPerStream);
}

void BM_ParseTelemetryMavlink2(benchmark::State& state)
{
    size_t count = 0;
    const std::vector<uint8_t> stream = telemetryStream(false, nullptr, &count);
    run(state, stream, count);
}

void BM_ParseTelemetryMavlink1(benchmark::State& state)
{
    size_t count = 0;
    const std::vector<uint8_t> stream = telemetryStream(true, nullptr, &count);
    run(state, stream, count);
}

// Signed frames on a channel without signing state: framing cost of the longer frames only.
void BM_ParseTelemetrySignedUnverified(benchmark::State& state)
{
    mavlink_signing_t signing{};
    // Signing makes each frame 13 bytes longer. The receive channel's status is reset in run() and
    // gets no signing pointer.
    signing.flags = MAVLINK_SIGNING_FLAG_SIGN_OUTGOING;
    size_t count = 0;
    const std::vector<uint8_t> stream = telemetryStream(false, &signing, &count);
    run(state, stream, count);
}

// About 30 MB of MAVLink 2 telemetry cycling through ATTITUDE, GLOBAL_POSITION_INT, VFR_HUD,
// SYS_STATUS, HEARTBEAT and PARAM_VALUE (far more than the caches hold), parsed the way the
// protocol layer does: message and status into an object that outlives the loop.
std::vector<uint8_t> mixedStream(size_t bytes, size_t* messageCount)
{
    *mavlink_get_channel_status(kTxChannel) = mavlink_status_t{};
    mavlink_set_proto_version(kTxChannel, 2);
    std::vector<uint8_t> stream;
    // The loop stops at the first size that reaches the target, so it overshoots by less than one
    // frame and this reserve avoids any reallocation.
    stream.reserve(bytes + MAVLINK_MAX_PACKET_LEN);
    mavlink_message_t msg{};
    size_t count = 0;
    for (uint32_t i = 0; stream.size() < bytes; i++) {
        const uint32_t t = i * 7;
        switch (i % 6) {
        case 0:
            mavlink_msg_attitude_pack_chan(1, 1, kTxChannel, &msg, t, 0.01f * float(i % 7), -0.02f, 1.5f, 0.001f,
                                           0.002f, -0.003f);
            break;
        case 1:
            mavlink_msg_global_position_int_pack_chan(1, 1, kTxChannel, &msg, t, 473977418 + int32_t(i % 1000),
                                                      85455939, 488000, 12000, 150, -30, 5, 9000);
            break;
        case 2:
            mavlink_msg_vfr_hud_pack_chan(1, 1, kTxChannel, &msg, 1.6f, 1.5f, 90, 42, 12.0f, -0.3f);
            break;
        case 3:
            mavlink_msg_sys_status_pack_chan(1, 1, kTxChannel, &msg, 0x3520FC2F, 0x3520FC2F, 0x3520FC2F, 410, 16280,
                                             1234, 76, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            break;
        case 4:
            mavlink_msg_heartbeat_pack_chan(1, 1, kTxChannel, &msg, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA,
                                            0xD1, 4, MAV_STATE_ACTIVE);
            break;
        default:
            // Here i leaves remainder 5 when divided by 6, and 1200 is a multiple of 6, so the
            // index runs 5, 11, 17 up to 1199 and then repeats: 200 different values.
            mavlink_msg_param_value_pack_chan(1, 1, kTxChannel, &msg, "ATC_RAT_RLL_P", 0.135f, MAV_PARAM_TYPE_REAL32,
                                              1200, uint16_t(i % 1200));
            break;
        }
        append(stream, msg);
        count++;
    }
    *messageCount = count;
    return stream;
}

// Holds the parser's output in static storage, so the copies made for a finished frame go to real
// memory.
struct Receiver {
    mavlink_message_t message{};
    mavlink_status_t  status{};
};

void BM_ParseMixedStream30MB(benchmark::State& state)
{
    size_t count = 0;
    // The library may call this function several times while settling the iteration count; being
    // static, the stream is built on the first call and reused.
    static const std::vector<uint8_t> stream = mixedStream(30u * 1024u * 1024u, &count);
    // Must be initialized right after the stream and be static too: on later calls mixedStream()
    // does not run and the local count stays 0.
    static const size_t messagesPerStream = count;
    *mavlink_get_channel_status(kRxChannel) = mavlink_status_t{};
    static Receiver receiver;
    // Lets the address escape, so that the ClobberMemory() after each pass forces the parser's
    // writes to the receiver to be carried out.
    benchmark::DoNotOptimize(&receiver);
    size_t received = 0;
    for (auto _ : state) {
        for (uint8_t c : stream) {
            received += mavlink_parse_char(kRxChannel, c, &receiver.message, &receiver.status);
        }
        benchmark::ClobberMemory();
    }
    if (received != messagesPerStream * size_t(state.iterations())) {
        state.SkipWithError("parser lost messages");
    }
    state.SetBytesProcessed(int64_t(stream.size()) * state.iterations());
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["bytes/message"] = double(stream.size()) / double(messagesPerStream);
}

} // namespace

BENCHMARK(BM_ParseMixedStream30MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTelemetryMavlink2);
BENCHMARK(BM_ParseTelemetryMavlink1);
BENCHMARK(BM_ParseTelemetrySignedUnverified);

BENCHMARK_MAIN();
