// A 500-item mission download at connect as the vehicle sees it: from its MISSION_REQUEST_LIST
// to the MISSION_ACK that ends the transfer, over loopback TCP (the ground station's TCP link
// lives on its GUI thread, as it does for a simulator or a network bridge). The scripted vehicle
// runs on a thread of its own, so that it notes each message as it arrives, whatever the ground
// station's thread is busy with.
//
// Each iteration times the program (the plan view's controller follows the vehicle, so the
// plan is built from the items once they are in) and, side by side, a bare MAVLink client
// written here that requests the list, each item and acknowledges, building nothing. The client
// runs on the program's thread and event loop while the program is connected to its vehicle,
// so that both wait for their vehicles alike: asleep in that event loop between messages, as the
// program's thread is when it runs, not spinning. Where the process may use two processors or more,
// the program's thread keeps to one and both vehicles to another: a round trip over loopback
// changes with where the scheduler puts the threads by more than the two clients differ.
// The iteration time is the program's; "reference_ms" the bare client's, "ratio" the program's
// total time over the client's, "median_ratio" the median of the iterations' ratios (a stall of
// the machine in one download weighs on it less); "ack_after_last_item_ms" the time from the vehicle's receipt of the
// last item request to its receipt of the acknowledgement; "turn_us" the time from the
// vehicle's sending of an item to its receipt of the next request (the ground station's turn
// around, transit included); "vehicle_turn_us" the vehicle's own time from a request to its
// item, which shows that both vehicles answer alike. Goal: a ratio within 1.1.
#include "AutopilotVersionResponder.h"
#include "LinkManager.h"
#include "MAVLinkLib.h"
#include "MissionController.h"
#include "MissionManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "PlanMasterController.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"
#include "TCPLink.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

namespace {

constexpr int kItemCount = 500;

/// The processors the threads keep to: the program's thread, the vehicles' threads; -1 where the
/// process may not use two.
struct Processors {
    int program = -1;
    int vehicles = -1;
};

Processors chooseProcessors()
{
    Processors chosen;
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE && chosen.vehicles < 0; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                (chosen.program < 0 ? chosen.program : chosen.vehicles) = cpu;
            }
        }
    }
    if (chosen.vehicles < 0) {
        chosen.program = -1;
    }
#endif
    return chosen;
}

/// Chosen once, from the processors the process may use when it starts: a thread started later
/// inherits the affinity of the program's thread, which keeps to one.
const Processors& processors()
{
    static const Processors chosen = chooseProcessors();
    return chosen;
}

void keepThreadTo(int cpu)
{
#ifdef Q_OS_LINUX
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    }
#else
    Q_UNUSED(cpu)
#endif
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The scripted vehicle on a thread of its own, listening for one TCP connection.
class VehicleThread
{
public:
    /// full: the whole vehicle for the program's connect sequence (heartbeats, version,
    /// parameters); otherwise only the mission protocol, for the bare client.
    explicit VehicleThread(bool full)
    {
        _thread.start();
        _context.moveToThread(&_thread);
        run([this, full]() {
            keepThreadTo(processors().vehicles);
            _peer = new MockVehiclePeer(0, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
            _peer->setMavlink2(true);
            _listening = _peer->listenTcp();
            _port      = _peer->tcpPort();
            if (full) {
                _version = new AutopilotVersionResponder(_peer, 0, 0xE00C, 0x010E00FF);
                _params  = new MockParamServer(_peer);
                _params->addNumberedParams(3);
                _params->addSetupCompleteParams();
                _peer->startHeartbeats(100);
            }
            _server = new MockMissionServer(_peer);
            _server->setWaypoints(kItemCount);
            // Noted before the server answers the request, and as the acknowledgement arrives.
            auto list = _peer->messageHandler(MAVLINK_MSG_ID_MISSION_REQUEST_LIST);
            _peer->setMessageHandler(MAVLINK_MSG_ID_MISSION_REQUEST_LIST, [this, list](const mavlink_message_t& message) {
                if (mavlink_msg_mission_request_list_get_mission_type(&message) == MAV_MISSION_TYPE_MISSION) {
                    listAtNs = nowNs();
                }
                if (list) {
                    list(message);
                }
            });
            auto request = _peer->messageHandler(MAVLINK_MSG_ID_MISSION_REQUEST_INT);
            _peer->setMessageHandler(MAVLINK_MSG_ID_MISSION_REQUEST_INT, [this, request](const mavlink_message_t& message) {
                const qint64 at = nowNs();
                if (mavlink_msg_mission_request_int_get_mission_type(&message) == MAV_MISSION_TYPE_MISSION) {
                    if (itemSentAtNs >= 0) {
                        stationTurnNs += at - itemSentAtNs;
                    }
                    lastRequestAtNs = at;
                }
                if (request) {
                    request(message);
                }
                itemSentAtNs = nowNs();
                vehicleTurnNs += itemSentAtNs - at;
            });
            auto ack = _peer->messageHandler(MAVLINK_MSG_ID_MISSION_ACK);
            _peer->setMessageHandler(MAVLINK_MSG_ID_MISSION_ACK, [this, ack](const mavlink_message_t& message) {
                if (mavlink_msg_mission_ack_get_mission_type(&message) == MAV_MISSION_TYPE_MISSION) {
                    ackAtNs = nowNs();
                }
                if (ack) {
                    ack(message);
                }
            });
        });
    }

    ~VehicleThread()
    {
        run([this]() {
            delete _server;
            delete _params;
            delete _version;
            delete _peer;
        });
        _thread.quit();
        _thread.wait();
    }

    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&_context, work, Qt::BlockingQueuedConnection);
    }

    bool    listening() const { return _listening; }
    quint16 port() const      { return _port; }
    MockMissionServer* server() const { return _server; }
    /// Milliseconds from the list request to the acknowledgement; negative while unfinished.
    double transferMs() const
    {
        const qint64 list = listAtNs.load();
        const qint64 ack  = ackAtNs.load();
        return list >= 0 && ack >= list ? (ack - list) / 1e6 : -1.0;
    }
    /// Milliseconds from the request of the last item to the acknowledgement.
    double ackAfterLastItemMs() const
    {
        const qint64 request = lastRequestAtNs.load();
        const qint64 ack     = ackAtNs.load();
        return request >= 0 && ack >= request ? (ack - request) / 1e6 : -1.0;
    }
    void resetTimes()
    {
        itemSentAtNs = -1;
        stationTurnNs = 0;
        vehicleTurnNs = 0;
        listAtNs        = -1;
        lastRequestAtNs = -1;
        ackAtNs         = -1;
    }

    std::atomic<qint64> listAtNs{-1};
    std::atomic<qint64> lastRequestAtNs{-1};
    /// The vehicle's thread only: when it sent the last item.
    qint64 itemSentAtNs = -1;
    /// Summed times from an item sent to the next request received, and from a request
    /// received to its item sent.
    std::atomic<qint64> stationTurnNs{0};
    std::atomic<qint64> vehicleTurnNs{0};
    std::atomic<qint64> ackAtNs{-1};

private:
    QThread                    _thread;
    QObject                    _context;
    MockVehiclePeer*           _peer    = nullptr;
    AutopilotVersionResponder* _version = nullptr;
    MockParamServer*           _params  = nullptr;
    MockMissionServer*         _server  = nullptr;
    bool                       _listening = false;
    quint16                    _port      = 0;
};

/// The bare client: list, each item, acknowledgement; nothing is kept or built. It runs on the
/// same thread and event loop as the program, so that both wait for the vehicle alike.
class ReferenceClient
{
public:
    ReferenceClient()
    {
        QObject::connect(&_socket, &QTcpSocket::readyRead, [this]() { _read(); });
    }

    bool connectTo(quint16 port)
    {
        _socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return _socket.waitForConnected(5000);
    }

    void start()
    {
        _count = -1;
        _next  = 0;
        _done  = false;
        mavlink_message_t message;
        mavlink_msg_mission_request_list_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, kChannel, &message, 1,
                                                   MAV_COMP_ID_AUTOPILOT1, MAV_MISSION_TYPE_MISSION);
        _send(message);
    }

    bool done() const  { return _done; }
    int  count() const { return _count; }

private:
    // Not the channel of a link: the program's links are given channels from 1 up, and a
    // channel's packing state is not shared with theirs.
    static constexpr uint8_t kChannel = MAVLINK_COMM_NUM_BUFFERS - 1;

    void _send(const mavlink_message_t& message)
    {
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        _socket.write(reinterpret_cast<const char*>(buffer), length);
        _socket.flush();
    }

    void _request(int seq)
    {
        mavlink_message_t message;
        mavlink_msg_mission_request_int_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, kChannel, &message, 1,
                                                  MAV_COMP_ID_AUTOPILOT1, static_cast<uint16_t>(seq),
                                                  MAV_MISSION_TYPE_MISSION);
        _send(message);
    }

    void _read()
    {
        const QByteArray bytes = _socket.readAll();
        for (char c : bytes) {
            mavlink_message_t message;
            mavlink_status_t  status;
            if (mavlink_frame_char_buffer(&_rxMessage, &_rxStatus, static_cast<uint8_t>(c), &message, &status)
                != MAVLINK_FRAMING_OK) {
                continue;
            }
            if (message.msgid == MAVLINK_MSG_ID_MISSION_COUNT && _count < 0) {
                _count = mavlink_msg_mission_count_get_count(&message);
                _request(0);
            } else if (message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT && mavlink_msg_mission_item_int_get_seq(&message) == _next) {
                if (++_next < _count) {
                    _request(_next);
                } else {
                    mavlink_message_t ack;
                    mavlink_msg_mission_ack_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, kChannel, &ack, 1,
                                                      MAV_COMP_ID_AUTOPILOT1, MAV_MISSION_ACCEPTED,
                                                      MAV_MISSION_TYPE_MISSION, 0);
                    _send(ack);
                    _done = true;
                }
            }
        }
    }

    QTcpSocket        _socket;
    mavlink_message_t _rxMessage{};
    mavlink_status_t  _rxStatus{};
    int               _count = -1;
    int               _next  = 0;
    bool              _done  = false;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    // The thread waits in its event loop, as the program's does, rather than spinning; the
    // timer wakes it to check the time.
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_MissionDownloadAtConnect(benchmark::State& state)
{
    double totalReferenceMs = 0;
    double totalStationMs   = 0;
    double totalReferenceAckMs = 0;
    double totalStationAckMs   = 0;
    double totalReferenceTurnUs = 0;
    double totalStationTurnUs   = 0;
    double totalReferenceVehicleTurnUs = 0;
    double totalStationVehicleTurnUs   = 0;
    int    downloads = 0;
    std::vector<double> ratios;
    // One iteration: the program connects, then each client downloads once. Answers an error,
    // or null.
    auto iteration = [&](VehicleTestFixture& fixture, double& iterationMs) -> const char* {
        // The program: connects, with the plan view's controller following the vehicle.
        VehicleThread vehicle(true);
        // The connect sequence reads an empty mission; the downloads timed below are the 500
        // items.
        vehicle.run([&vehicle] { vehicle.server()->setAnnouncedCount(0); });
        auto* config = new TCPConfiguration(QStringLiteral("Simulator"));
        config->setAddress(QHostAddress(QHostAddress::LocalHost));
        config->setPort(vehicle.port());
        SharedLinkConfigurationPtr shared = fixture.linkManager()->addConfiguration(config);
        PlanMasterController plan(fixture.toolbox());
        plan.setFlyView(true);
        plan.start();
        Vehicle* vehicleObject = nullptr;
        if (!vehicle.listening() || !fixture.linkManager()->createConnectedLink(shared)
            || !(vehicleObject = fixture.waitForVehicle(1, 30000))
            || !waitFor([vehicleObject] { return vehicleObject->isInitialConnectComplete(); }, 60000)) {
            return "no vehicle";
        }
        vehicle.run([&vehicle] { vehicle.server()->setAnnouncedCount(-1); });
        MissionController* mission = plan.missionController();
        MissionManager*    manager = vehicleObject->missionManager();
        int missionsRead = 0;
        QObject::connect(manager, &PlanManager::newMissionItemsAvailable, &plan, [&missionsRead] { ++missionsRead; });

        // The bare client, on a vehicle of its own, while the program is connected to its
        // vehicle: both wait for their vehicles in the same event loop, under the same load.
        VehicleThread referenceVehicle(false);
        ReferenceClient client;
        if (!referenceVehicle.listening() || !client.connectTo(referenceVehicle.port())) {
            return "reference client failed";
        }
        client.start();
        if (!waitFor([&] { return client.done() && referenceVehicle.transferMs() >= 0; }, 30000) || client.count() != kItemCount) {
            return "reference client failed";
        }
        const double referenceMs = referenceVehicle.transferMs();

        vehicle.run([&vehicle] { vehicle.resetTimes(); });
        manager->loadFromVehicle();
        // Done when the vehicle has its acknowledgement and the plan holds the items.
        if (!waitFor([&] {
                return missionsRead > 0 && vehicle.transferMs() >= 0 && !manager->inProgress() && mission->visualItems()
                       && mission->visualItems()->count() > kItemCount;
            }, 60000)) {
            return "download failed";
        }
        const double stationMs = vehicle.transferMs();

        iterationMs = stationMs;
        totalReferenceMs += referenceMs;
        totalStationMs += stationMs;
        ratios.push_back(stationMs / referenceMs);
        totalReferenceAckMs += referenceVehicle.ackAfterLastItemMs();
        totalStationAckMs += vehicle.ackAfterLastItemMs();
        totalReferenceTurnUs += referenceVehicle.stationTurnNs / 1e3 / (kItemCount - 1);
        totalStationTurnUs += vehicle.stationTurnNs / 1e3 / (kItemCount - 1);
        totalReferenceVehicleTurnUs += referenceVehicle.vehicleTurnNs / 1e3 / kItemCount;
        totalStationVehicleTurnUs += vehicle.vehicleTurnNs / 1e3 / kItemCount;
        ++downloads;
        fixture.disconnectAllAndWaitForVehicles(30000);
        return nullptr;
    };

    for (auto _ : state) {
        VehicleTestFixture fixture;
        fixture.setUp();
        // The vehicles run on threads of their own: the protocols take the real clock.
        ProtocolTimeSource::setInstance(nullptr);
        double iterationMs = 0;
        const char* error = iteration(fixture, iterationMs);
        fixture.tearDown();
        if (error) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(iterationMs / 1000.0);
    }
    if (downloads > 0 && totalReferenceMs > 0) {
        const double count = downloads;
        state.counters["reference_ms"] = totalReferenceMs / count;
        state.counters["ratio"]        = totalStationMs / totalReferenceMs;
        state.counters["median_ratio"] = median(ratios);
        // From the vehicle's answer to the last item request to the acknowledgement.
        state.counters["ack_after_last_item_ms"]           = totalStationAckMs / count;
        state.counters["reference_ack_after_last_item_ms"] = totalReferenceAckMs / count;
        // From the vehicle's sending of an item to its receipt of the next request.
        state.counters["turn_us"]           = totalStationTurnUs / count;
        state.counters["reference_turn_us"] = totalReferenceTurnUs / count;
        // The vehicles' own time from a request to its item.
        state.counters["vehicle_turn_us"]           = totalStationVehicleTurnUs / count;
        state.counters["reference_vehicle_turn_us"] = totalReferenceVehicleTurnUs / count;
    }
}

} // namespace

BENCHMARK(BM_MissionDownloadAtConnect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    keepThreadTo(processors().program);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
