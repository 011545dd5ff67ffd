// CPU per message of a vehicle's message dispatch with all telemetry fact groups, for a busy
// autopilot's stream of about 1500 messages a second. Run with the vehicle (1) and without it
// (0): the difference is the vehicle's share of the receive path (parsing and the protocol's
// own bookkeeping are in both).
#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MAVLinkTestFrames.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The encoded second of telemetry, cut into pieces as a link would deliver them, and the number of
// frames in it, against which the received messages are checked.
struct Stream {
    QList<QByteArray> chunks;
    int               messages = 0;
};

/// One second of telemetry from system 1, MAVLink 2, as (rate in Hz, message). It holds no
/// HEARTBEAT, so that the run without a vehicle never gets one; the run with a vehicle creates
/// it with a heartbeat first.
Stream telemetrySecond(uint8_t& seq)
{
    const uint8_t sys = 1, comp = 1, ch = MAVLINK_COMM_0;
    // With this flag cleared on the channel, the encode functions below write MAVLink 2 frames.
    mavlink_get_channel_status(ch)->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;

    using Builder = std::function<void(mavlink_message_t*, int i)>;
    // A builder gets the number i of its message within the second, from 0 to rate - 1, and most
    // put it into a field so that values change from message to message. The rates add up to 1352
    // messages.
    const QList<QPair<int, Builder>> mix = {
        { 2,  [&](mavlink_message_t* m, int) { mavlink_sys_status_t s{}; s.onboard_control_sensors_present = s.onboard_control_sensors_enabled =
                                               s.onboard_control_sensors_health = 0x0020ffff; mavlink_msg_sys_status_encode_chan(sys, comp, ch, m, &s); } },
        { 100, [&](mavlink_message_t* m, int i) { mavlink_attitude_quaternion_t a{}; a.q1 = 1; a.rollspeed = 0.001f * i;
                                               mavlink_msg_attitude_quaternion_encode_chan(sys, comp, ch, m, &a); } },
        { 100, [&](mavlink_message_t* m, int i) { mavlink_attitude_target_t t{}; t.q[0] = 1; t.body_yaw_rate = 0.01f * i;
                                               mavlink_msg_attitude_target_encode_chan(sys, comp, ch, m, &t); } },
        { 50, [&](mavlink_message_t* m, int i) { mavlink_global_position_int_t p{}; p.lat = 473977420 + i * 10; p.lon = 85455940;
                                               // Latitude and longitude are in units of 1e-7
                                               // degrees and altitudes in millimetres: i moves the
                                               // vehicle north by 0.000001 degrees a message, 12 m
                                               // above home.
                                               p.alt = 488000; p.relative_alt = 12000; mavlink_msg_global_position_int_encode_chan(sys, comp, ch, m, &p); } },
        { 100, [&](mavlink_message_t* m, int i) { mavlink_local_position_ned_t p{}; p.x = 0.1f * i; p.vx = 1;
                                               mavlink_msg_local_position_ned_encode_chan(sys, comp, ch, m, &p); } },
        { 100, [&](mavlink_message_t* m, int i) { mavlink_position_target_local_ned_t p{}; p.x = 0.1f * i;
                                               mavlink_msg_position_target_local_ned_encode_chan(sys, comp, ch, m, &p); } },
        { 10, [&](mavlink_message_t* m, int i) { mavlink_gps_raw_int_t g{}; g.fix_type = 3; g.lat = 473977420 + i; g.lon = 85455940;
                                               g.eph = 90; g.epv = 120; g.cog = 9000; g.satellites_visible = 14;
                                               mavlink_msg_gps_raw_int_encode_chan(sys, comp, ch, m, &g); } },
        { 10, [&](mavlink_message_t* m, int i) { mavlink_gps2_raw_t g{}; g.fix_type = 3; g.lat = 473977420 - i; g.lon = 85455940;
                                               mavlink_msg_gps2_raw_encode_chan(sys, comp, ch, m, &g); } },
        { 20, [&](mavlink_message_t* m, int i) { mavlink_vfr_hud_t h{}; h.airspeed = 12 + 0.1f * i; h.alt = 48; h.throttle = 55;
                                               mavlink_msg_vfr_hud_encode_chan(sys, comp, ch, m, &h); } },
        { 20, [&](mavlink_message_t* m, int) { mavlink_nav_controller_output_t n{}; n.aspd_error = 1;
                                               mavlink_msg_nav_controller_output_encode_chan(sys, comp, ch, m, &n); } },
        { 20, [&](mavlink_message_t* m, int i) { mavlink_altitude_t a{}; a.altitude_amsl = 480 + i; a.altitude_relative = 12;
                                               mavlink_msg_altitude_encode_chan(sys, comp, ch, m, &a); } },
        { 4,  [&](mavlink_message_t* m, int i) { mavlink_battery_status_t b{}; b.id = static_cast<uint8_t>(i % 2);
                                               // UINT16_MAX marks a cell as absent, so the fill has
                                               // to come before the four real cells of 4000 mV. The
                                               // id alternates between 0 and 1, which gives the
                                               // vehicle two batteries to keep apart.
                                               std::fill(std::begin(b.voltages), std::end(b.voltages), UINT16_MAX);
                                               b.voltages[0] = b.voltages[1] = b.voltages[2] = b.voltages[3] = 4000; b.current_battery = 1200;
                                               b.battery_remaining = 80; b.time_remaining = 600 - i;
                                               mavlink_msg_battery_status_encode_chan(sys, comp, ch, m, &b); } },
        { 20, [&](mavlink_message_t* m, int) { mavlink_rc_channels_t r{}; r.chancount = 16; r.rssi = 200; r.chan1_raw = 1500;
                                               mavlink_msg_rc_channels_encode_chan(sys, comp, ch, m, &r); } },
        { 200, [&](mavlink_message_t* m, int i) { mavlink_servo_output_raw_t s{}; s.servo1_raw = static_cast<uint16_t>(1400 + i);
                                               mavlink_msg_servo_output_raw_encode_chan(sys, comp, ch, m, &s); } },
        { 200, [&](mavlink_message_t* m, int i) { mavlink_esc_status_t e{}; e.index = static_cast<uint8_t>((i % 2) * 4); e.rpm[0] = 5000 + i;
                                               // The index alternates between 0 and 4, so the
                                               // messages describe two groups of four motors in
                                               // turn.
                                               mavlink_msg_esc_status_encode_chan(sys, comp, ch, m, &e); } },
        { 200, [&](mavlink_message_t* m, int i) { mavlink_highres_imu_t h{}; h.xacc = 0.01f * i; mavlink_msg_highres_imu_encode_chan(sys, comp, ch, m, &h); } },
        { 100, [&](mavlink_message_t* m, int i) { mavlink_scaled_imu_t s{}; s.xacc = static_cast<int16_t>(i); mavlink_msg_scaled_imu_encode_chan(sys, comp, ch, m, &s); } },
        { 20, [&](mavlink_message_t* m, int i) { mavlink_estimator_status_t e{}; e.flags = 0x3ff; e.vel_ratio = 0.01f * i;
                                               mavlink_msg_estimator_status_encode_chan(sys, comp, ch, m, &e); } },
        { 10, [&](mavlink_message_t* m, int i) { mavlink_vibration_t v{}; v.vibration_x = 0.1f * i; mavlink_msg_vibration_encode_chan(sys, comp, ch, m, &v); } },
        { 10, [&](mavlink_message_t* m, int i) { mavlink_scaled_pressure_t p{}; p.temperature = static_cast<int16_t>(2000 + i);
                                               mavlink_msg_scaled_pressure_encode_chan(sys, comp, ch, m, &p); } },
        { 40, [&](mavlink_message_t* m, int i) { mavlink_distance_sensor_t d{}; d.orientation = static_cast<uint8_t>(i % 8);
                                               // The orientation runs through 0 to 7, the eight yaw
                                               // directions 45 degrees apart. At 40 messages the
                                               // distance goes from 300 to 339, well under the
                                               // maximum.
                                               d.current_distance = static_cast<uint16_t>(300 + i); d.max_distance = 4000;
                                               mavlink_msg_distance_sensor_encode_chan(sys, comp, ch, m, &d); } },
        { 10, [&](mavlink_message_t* m, int i) { mavlink_obstacle_distance_t o{}; std::fill(std::begin(o.distances), std::end(o.distances), 800 + i);
                                               // Each element covers 5 degrees, so the 72 distances
                                               // of the message go once round the vehicle. The
                                               // values 800 to 809 stay below max_distance and
                                               // count as obstacles.
                                               o.max_distance = 1000; o.increment = 5; mavlink_msg_obstacle_distance_encode_chan(sys, comp, ch, m, &o); } },
        { 5,  [&](mavlink_message_t* m, int i) { mavlink_wind_cov_t w{}; w.wind_x = 1; w.wind_y = 0.1f * i; mavlink_msg_wind_cov_encode_chan(sys, comp, ch, m, &w); } },
        { 1,  [&](mavlink_message_t* m, int) { mavlink_hygrometer_sensor_t h{}; h.temperature = 2500; h.humidity = 4000;
                                               mavlink_msg_hygrometer_sensor_encode_chan(sys, comp, ch, m, &h); } },
    };

    // Interleave the messages over the second as a stream would carry them.
    QList<QPair<int, const Builder*>> schedule;   // (slot in 0..9999, builder)
    for (const auto& entry : mix) {
        for (int i = 0; i < entry.first; i++) {
            // Spreads a message's occurrences evenly over 10000 slots: a rate of 4 gives slots 0,
            // 2500, 5000 and 7500, a rate of 200 every 50th slot. The stored pointer leads into
            // mix, which must therefore stay unchanged until the schedule has been worked off.
            schedule.append({ i * 10000 / entry.first, &entry.second });
        }
    }
    // Every rate has an entry in slot 0 and many share later ones. The stable sort keeps these in
    // the order of mix, so the stream is the same on each run.
    std::stable_sort(schedule.begin(), schedule.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    Stream stream;
    QByteArray bytes;
    // How many messages each builder has made so far; a builder not yet seen starts at 0. Since
    // the schedule is sorted by time, i rises along the stream.
    QHash<const Builder*, int> counts;
    for (const auto& slot : schedule) {
        mavlink_message_t message;
        // The encoder takes the frame's sequence number from the channel, so it is set before each
        // build. The caller's seq goes on counting and wraps from 255 to 0.
        mavlink_get_channel_status(ch)->current_tx_seq = seq++;
        (*slot.second)(&message, counts[slot.second]++);
        bytes += MAVLinkTestFrames::toBytes(message);
        stream.messages++;
    }
    // The cut ignores frame boundaries, so a frame may begin in one chunk and end in the next. The
    // chunks have to be fed in order and without gaps; the last one may be shorter.
    for (int pos = 0; pos < bytes.size(); pos += 1200) {
        stream.chunks.append(bytes.mid(pos, 1200));
    }
    return stream;
}

// Counts the messages that the protocol emits. The connection is made with a member function
// pointer, so the class needs no Q_OBJECT and no declared slot.
class Counter : public QObject
{
public:
    uint64_t count = 0;
    void onMessage(LinkInterface*, mavlink_message_t) { count++; }
};

// Times the protocol's receiveBytes() on a prepared stream. The bytes are handed over directly and
// not sent through a socket, so no network cost or loss enters the figures; the link only stands
// for their source.
void BM_VehicleDispatch(benchmark::State& state)
{
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    const bool withVehicle = state.range(0) != 0;

    auto* toolbox = new VyrToolbox(nullptr);
    toolbox->setChildToolboxes();
    toolbox->settingsManager()->appSettings()->disableAllPersistence()->setRawValue(true);
    MAVLinkProtocol* protocol = toolbox->mavlinkProtocol();
    LinkManager* linkManager = toolbox->linkManager();

    auto* config = new UDPConfiguration(QStringLiteral("Bench"));
    config->setLocalPort(0);
    SharedLinkConfigurationPtr shared = linkManager->addConfiguration(config);
    linkManager->createConnectedLink(shared);
    // Holds a share in the link for the whole run, as every receiveBytes() call passes it. It has
    // to be given up before the toolbox is deleted.
    SharedLinkInterfacePtr link = linkManager->sharedLinkInterfacePointerForLink(shared->link());

    // Shared by the heartbeat and the stream, so that their numbers join up: with a vehicle the
    // heartbeat takes 0 and the stream starts at 1, without one the stream starts at 0.
    uint8_t seq = 0;
    Vehicle* vehicle = nullptr;
    if (withVehicle) {
        protocol->receiveBytes(link.get(), MAVLinkTestFrames::heartbeat(1, 1, seq++, true));
        // The vehicle may appear only after events have been handled, so the loop runs them until
        // id 1 is known or five seconds have passed.
        QDeadlineTimer deadline(5000);
        while (!(vehicle = toolbox->multiVehicleManager()->getVehicleById(1)) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!vehicle) {
            state.SkipWithError("no vehicle");
            return;
        }
    }

    // Built once ahead of the loop, which keeps the encoding out of the measurement. Each pass
    // replays the same bytes.
    const Stream stream = telemetrySecond(seq);
    Counter counter;
    // Connected after the heartbeat, which is therefore not counted. The direct connection counts
    // inside receiveBytes(), so the total is complete when the loop ends.
    QObject::connect(protocol, &MAVLinkProtocol::messageReceived, &counter, &Counter::onMessage, Qt::DirectConnection);

    for (auto _ : state) {
        for (const QByteArray& chunk : stream.chunks) {
            protocol->receiveBytes(link.get(), chunk);
        }
        // The groups' one-second ticks, which send the deferred value changes to the interface.
        state.PauseTiming();
        // Empties the event queue with the clock stopped, so that work posted by one pass neither
        // piles up nor runs inside the timed part of the next.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The counter covers all iterations, which makes the reported rate one of single messages, not
    // of passes.
    state.SetItemsProcessed(static_cast<int64_t>(counter.count));
    state.counters["msgs/pass"] = stream.messages;
    if (withVehicle) {
        state.counters["batteries"] = vehicle->batteries()->count();
        state.counters["dispatched"] = vehicle->messagesReceived();
    }
    // Each pass must deliver the whole stream: 10 iterations have to give 13520 messages. Dropped
    // messages would mean less work and a time that looks too good, so the result is then marked
    // as an error.
    if (counter.count != static_cast<uint64_t>(stream.messages) * state.iterations()) {
        state.SkipWithError("messages lost");
    }

    // The link share goes first, as the toolbox takes the link manager down with it. The settings
    // are cleared last, after the toolbox can no longer write to them.
    link.reset();
    delete toolbox;
    QSettings().clear();
}
// Argument: 1 with a vehicle that dispatches every message to all of its fact groups, 0 without.
BENCHMARK(BM_VehicleDispatch)->ArgName("vehicle")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this has to be set
    // before it; the run then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrevaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_vehicle_dispatch"));
    VyrApplication::setRunningUnitTests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
