// Throughput of the whole receive path: parsing, sequence bookkeeping, telemetry log
// recording and signal emission to a listener, for a telemetry mix as an autopilot streams it.
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MAVLinkTestFrames.h"
#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

/// One second of a typical stream, MAVLink 2: 1 HEARTBEAT, 10 ATTITUDE, 5 GLOBAL_POSITION_INT,
/// 2 SYS_STATUS, 2 GPS_RAW_INT, 4 VFR_HUD, 4 RC_CHANNELS, 4 SERVO_OUTPUT_RAW, 1 STATUSTEXT.
QByteArray telemetrySecond(uint8_t& seq, int& messages)
{
    const uint8_t sys = 1, comp = 1, ch = MAVLINK_COMM_0;
    // Clearing this flag makes the channel pack MAVLink 2 frames; it is channel state, so it holds
    // for every encode below.
    mavlink_get_channel_status(ch)->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    QByteArray out;
    mavlink_message_t m;
    // Has to run right before each encode, which takes the frame's sequence number from the
    // channel status. The caller's seq carries on from one second to the next and wraps from 255
    // to 0.
    auto prep = [&]() { mavlink_get_channel_status(ch)->current_tx_seq = seq++; };
    auto add  = [&]() { out += MAVLinkTestFrames::toBytes(m); messages++; };

    mavlink_heartbeat_t heartbeat{};
    heartbeat.type = MAV_TYPE_QUADROTOR;
    heartbeat.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    heartbeat.base_mode = MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    heartbeat.custom_mode = 5;
    heartbeat.system_status = MAV_STATE_ACTIVE;
    heartbeat.mavlink_version = 3;
    prep(); mavlink_msg_heartbeat_encode_chan(sys, comp, ch, &m, &heartbeat); add();

    // One turn stands for 100 ms. With the heartbeat before and the status text after, a call adds
    // 33 messages: 1 + 10 + 5 + 2 + 2 + 4 + 4 + 4 + 1.
    for (int i = 0; i < 10; i++) {
        mavlink_attitude_t attitude{};
        attitude.time_boot_ms = 1000u + uint32_t(i) * 100u;
        attitude.roll = 0.01f * i; attitude.pitch = -0.02f; attitude.yaw = 1.2f;
        attitude.rollspeed = 0.001f; attitude.pitchspeed = 0.002f; attitude.yawspeed = 0.003f;
        prep(); mavlink_msg_attitude_encode_chan(sys, comp, ch, &m, &attitude); add();

        if (i % 2 == 0) {
            mavlink_global_position_int_t position{};
            position.time_boot_ms = attitude.time_boot_ms;
            position.lat = 473977420 + i; position.lon = 85455940 - i;
            position.alt = 488000; position.relative_alt = 12000;
            position.vx = 150; position.vy = -30; position.vz = 5; position.hdg = 9000;
            prep(); mavlink_msg_global_position_int_encode_chan(sys, comp, ch, &m, &position); add();
        }
        if (i % 5 == 0) {
            mavlink_sys_status_t sysStatus{};
            sysStatus.onboard_control_sensors_present = 0x3fffffff;
            sysStatus.onboard_control_sensors_enabled = 0x3fffffff;
            sysStatus.onboard_control_sensors_health = 0x3fffffff;
            sysStatus.load = 320; sysStatus.voltage_battery = 15800;
            sysStatus.current_battery = 1250; sysStatus.battery_remaining = 87;
            prep(); mavlink_msg_sys_status_encode_chan(sys, comp, ch, &m, &sysStatus); add();

            mavlink_gps_raw_int_t gps{};
            gps.time_usec = 123456789ull; gps.fix_type = 3;
            gps.lat = 473977420; gps.lon = 85455940; gps.alt = 488000;
            gps.eph = 90; gps.epv = 120; gps.vel = 150; gps.cog = 9000; gps.satellites_visible = 14;
            prep(); mavlink_msg_gps_raw_int_encode_chan(sys, comp, ch, &m, &gps); add();
        }
        // True for i = 1, 3, 6 and 8, which gives the four of each kind and keeps them out of the
        // turns that carry SYS_STATUS and GPS_RAW_INT (0 and 5).
        if (i % 5 == 1 || i % 5 == 3) {
            mavlink_vfr_hud_t hud{};
            hud.airspeed = 12.5f; hud.groundspeed = 12.1f; hud.heading = 90;
            hud.throttle = 55; hud.alt = 48.8f; hud.climb = -0.3f;
            prep(); mavlink_msg_vfr_hud_encode_chan(sys, comp, ch, &m, &hud); add();

            mavlink_rc_channels_t rc{};
            rc.time_boot_ms = attitude.time_boot_ms; rc.chancount = 16; rc.rssi = 200;
            rc.chan1_raw = 1500; rc.chan2_raw = 1500; rc.chan3_raw = 1100; rc.chan4_raw = 1500;
            rc.chan5_raw = 1900; rc.chan6_raw = 1000; rc.chan7_raw = 1500; rc.chan8_raw = 1500;
            prep(); mavlink_msg_rc_channels_encode_chan(sys, comp, ch, &m, &rc); add();

            mavlink_servo_output_raw_t servo{};
            // Milliseconds to microseconds: at i = 1, 1100 ms becomes 1100000.
            servo.time_usec = attitude.time_boot_ms * 1000u;
            servo.servo1_raw = 1450; servo.servo2_raw = 1460; servo.servo3_raw = 1470; servo.servo4_raw = 1480;
            prep(); mavlink_msg_servo_output_raw_encode_chan(sys, comp, ch, &m, &servo); add();
        }
    }
    mavlink_statustext_t text{};
    text.severity = MAV_SEVERITY_INFO;
    // The text is shorter than the field, so strncpy fills the rest with zeros. MAVLink 2 drops
    // trailing zero bytes of a payload, so the frame stays short.
    std::strncpy(text.text, "EKF3 IMU0 is using GPS", sizeof(text.text));
    prep(); mavlink_msg_statustext_encode_chan(sys, comp, ch, &m, &text); add();
    return out;
}

// Needs no Q_OBJECT, because it is connected by member function pointer. The count is a plain
// integer without locking, read by the benchmark between calls into the protocol.
class Listener : public QObject
{
public:
    uint64_t count = 0;
    void onMessage(LinkInterface*, mavlink_message_t message) { count += message.msgid != 0xFFFFFF; }
};

// Builds a toolbox with one link, prepares the byte stream outside the timed loop, then feeds the
// same chunks to the protocol on each iteration. The listener's count is checked at the end
// against the number of messages encoded, so a fast run that drops messages is reported as an
// error.
void BM_ReceivePath(benchmark::State& state)
{
    QTemporaryDir settingsDir;
    QTemporaryDir tempDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    qputenv("TMPDIR", tempDir.path().toLocal8Bit());
    const bool logging = state.range(0) != 0;

    auto* toolbox = new VyrToolbox(nullptr);
    toolbox->setChildToolboxes();
    MAVLinkProtocol* protocol = toolbox->mavlinkProtocol();
    LinkManager* linkMgr = toolbox->linkManager();
    // Inverted: log = 1 sets "disable all persistence" to false. It is set before the first
    // heartbeat arrives, as that is when the log opens.
    toolbox->settingsManager()->appSettings()->disableAllPersistence()->setRawValue(!logging);

    // The link only serves as the source named to the protocol: the benchmark passes its bytes
    // straight to receiveBytes, not through a socket.
    auto* config = new UDPConfiguration(QStringLiteral("Bench"));
    config->setLocalPort(0);
    SharedLinkConfigurationPtr shared = linkMgr->addConfiguration(config);
    linkMgr->createConnectedLink(shared);
    SharedLinkInterfacePtr link = linkMgr->sharedLinkInterfacePointerForLink(shared->link());

    Listener listener;
    // A direct connection counts during the emission itself. Queued calls would wait for an event
    // loop, which this function never runs, and the count would fall short.
    QObject::connect(protocol, &MAVLinkProtocol::messageReceived, &listener, &Listener::onMessage, Qt::DirectConnection);

    // Ten seconds of telemetry, cut into datagram-sized chunks as a UDP link delivers them.
    uint8_t seq = 0;
    int messagesPerPass = 0;
    QByteArray stream;
    for (int s = 0; s < 10; s++) {
        stream += telemetrySecond(seq, messagesPerPass);
    }
    QList<QByteArray> chunks;
    // The cuts ignore frame boundaries, so the parser has to carry a partial frame from one call
    // to the next. The last chunk may be shorter: 700 bytes would give 280, 280 and 140.
    for (int pos = 0; pos < stream.size(); pos += 280) {
        chunks.append(stream.mid(pos, 280));
    }

    // The first heartbeat opens the telemetry log, so the loop records every frame.
    protocol->receiveBytes(link.get(), MAVLinkTestFrames::heartbeat(1, 1, seq++, true));
    // Equal means wrong here: an empty name with logging on, or a name with logging off. The error
    // keeps the timed loop from running, while the clean-up below is still reached.
    if (protocol->runningLogFileName().isEmpty() == logging) {
        state.SkipWithError("telemetry log state not as asked");
    }

    // Taken after the opening heartbeat, which is not part of messagesPerPass and must not enter
    // the comparison.
    uint64_t before = listener.count;
    for (auto _ : state) {
        for (const QByteArray& chunk : chunks) {
            protocol->receiveBytes(link.get(), chunk);
        }
    }
    const uint64_t delivered = listener.count - before;
    state.SetItemsProcessed(static_cast<int64_t>(delivered));
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["bytes/msg"] = static_cast<double>(stream.size()) / messagesPerPass;
    // Ten seconds of 33 messages make 330 per pass, so 3 iterations must deliver exactly 990.
    if (delivered != static_cast<uint64_t>(messagesPerPass) * state.iterations()) {
        state.SkipWithError("messages lost in the receive path");
    }

    // Gives up this function's hold on the link before the toolbox that owns the link manager
    // goes. The settings are cleared last, so that values written during the teardown go as well.
    link.reset();
    delete toolbox;
    QSettings().clear();
}
// Argument: 1 with the telemetry log recording every frame, 0 without it.
BENCHMARK(BM_ReceivePath)->ArgName("log")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is constructed, since that is where Qt picks its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A default-constructed QSettings, such as the one cleared after each run, finds its file by
    // these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_receive_path"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
