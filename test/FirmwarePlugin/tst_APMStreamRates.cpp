// ArduPilot telemetry streams against a scripted ArduCopter-like vehicle on loopback UDP, with
// the vehicle clock moved by hand: the requests at start-up, the stream watchdog, the ten-second
// re-initialisation, the rate settings, two vehicles of one kind; and the version-dependent
// answers (parameter metadata file, parameter renames) and the mission command lists.

#include "APMFirmwarePlugin.h"
#include "APMMavlinkStreamRateSettings.h"
#include "APMParameterMetaData.h"
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FirmwarePluginManager.h"
#include "MockArduPilotStreams.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int kSendsPerRequest = 5;     // a stream request goes out five times

/// "stream@rate x requests" per requested stream, in stream order.
using StreamRequests = QStringList;

QString request(int stream, int rate, int count = 1)
{
    return QStringLiteral("%1@%2x%3").arg(stream).arg(rate).arg(count);
}

uint32_t flightSwVersion(int major, int minor, int patch)
{
    return (uint32_t(major) << 24) | (uint32_t(minor) << 16) | (uint32_t(patch) << 8) | uint32_t(FIRMWARE_VERSION_TYPE_OFFICIAL);
}

/// Every message id the stream groups carry, and HOME_POSITION.
QList<uint32_t> watchedIds()
{
    QList<uint32_t> ids;
    for (const APMFirmwarePlugin::StreamGroup& group : APMFirmwarePlugin::streamGroups()) {
        ids << group.messageIds;
    }
    ids << MAVLINK_MSG_ID_HOME_POSITION;
    return ids;
}

StreamRequests defaultRequests(const QList<int>& streams)
{
    static const QMap<int, int> defaults = { { 1, 2 }, { 2, 2 }, { 3, 2 }, { 6, 3 }, { 10, 10 }, { 11, 10 }, { 12, 3 } };
    StreamRequests requests;
    for (int stream : streams) {
        requests.append(request(stream, defaults.value(stream)));
    }
    return requests;
}

/// The vehicles' timers run on a time line of their own, while every reading of the clock gives
/// the fixture's time: the repeated sends of a stream request are let out by moving this one,
/// and the watchdog sees only the time the test moves the fixture's clock by.
class TimersOnlyClock : public ManualProtocolTimeSource
{
public:
    explicit TimersOnlyClock(const ProtocolTimeSource& reported) : _reported(reported) {}

    qint64    monotonicMSecs() const override           { return _reported.monotonicMSecs(); }
    qint64    currentMSecsSinceEpoch() const override   { return _reported.currentMSecsSinceEpoch(); }
    QDateTime currentDateTime() const override          { return _reported.currentDateTime(); }

private:
    const ProtocolTimeSource& _reported;
};

} // namespace

class TestAPMStreamRates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialRequests_data();
    void initialRequests();
    void firstWatchedMessage_data();
    void firstWatchedMessage();
    void planeStreamsFlowingStopTheRequests();
    void stoppedStreamAskedForAgain();
    void landedStateAskedForWhileMissing_data();
    void landedStateAskedForWhileMissing();
    void reinitialisationAfterSilence_data();
    void reinitialisationAfterSilence();
    void watchdogIsPerVehicle();
    void rateSettingRequestsActiveVehicle();

    void parameterMetaDataFile_data();
    void parameterMetaDataFile();
    void parameterRenames_data();
    void parameterRenames();
    void metaDataObjects();
    void missionCommands_data();
    void missionCommands();
    void missionCommandOverrides_data();
    void missionCommandOverrides();

private:
    MockVehiclePeer* addPeer(uint8_t systemId, MAV_TYPE type, uint32_t swVersion = 0);
    Vehicle*         connect(MockVehiclePeer* peer);
    /// Lets the repeated sends run out and gives what the peer was asked for since the last call.
    StreamRequests   takeStreamRequests(MockVehiclePeer* peer);
    /// HOME_POSITION interval commands the peer received since the last takeStreamRequests.
    int              homeIntervalCommands(MockVehiclePeer* peer) const;
    /// Sends the messages as the peer and waits until the vehicle has handled them all.
    bool             deliver(MockVehiclePeer* peer, Vehicle* vehicle, const QList<uint32_t>& messageIds);
    AppSettings*     appSettings() const { return _fixture.toolbox()->settingsManager()->appSettings(); }
    APMMavlinkStreamRateSettings* rates() const { return _fixture.toolbox()->settingsManager()->apmMavlinkStreamRateSettings(); }

    VehicleTestFixture                              _fixture;
    TimersOnlyClock                                 _vehicleTimers{_fixture.clock};
    std::vector<std::unique_ptr<MockVehiclePeer>>   _peers;
    QMap<MockVehiclePeer*, int>                     _homeCommands;
};

void TestAPMStreamRates::init()
{
    _fixture.setUp();
    // Vehicles created from here on take their timers from _vehicleTimers.
    ProtocolTimeSource::setInstance(&_vehicleTimers);
}

void TestAPMStreamRates::cleanup()
{
    _fixture.tearDown();
    _peers.clear();
    _homeCommands.clear();
    APMMavlinkStreamRateSettings::setStreamRequester(nullptr);
}

MockVehiclePeer* TestAPMStreamRates::addPeer(uint8_t systemId, MAV_TYPE type, uint32_t swVersion)
{
    quint16 port = 0;
    if (!_fixture.addUdpLink(QStringLiteral("apm%1").arg(systemId), &port)) {
        return nullptr;
    }
    _peers.emplace_back(new MockVehiclePeer(port, systemId, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_ARDUPILOTMEGA, type));
    MockVehiclePeer* peer = _peers.back().get();
    if (swVersion) {
        new AutopilotVersionResponder(peer, 0, MAV_PROTOCOL_CAPABILITY_MAVLINK2, swVersion);
    }
    return peer;
}

Vehicle* TestAPMStreamRates::connect(MockVehiclePeer* peer)
{
    Vehicle* vehicle = peer ? _fixture.connectPeer(*peer) : nullptr;
    if (vehicle) {
        // The vehicle's timers move by seconds while the peer sends no heartbeats.
        vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    }
    return vehicle;
}

StreamRequests TestAPMStreamRates::takeStreamRequests(MockVehiclePeer* peer)
{
    // One repeated send per tick of the vehicle's 500 ms timer: tick until a tick sends none.
    for (;;) {
        const int before = peer->receivedCount(MAVLINK_MSG_ID_REQUEST_DATA_STREAM);
        _vehicleTimers.advance(500);
        if (!_fixture.flushLinkWrites() || !peer->waitForMessage(MAVLINK_MSG_ID_REQUEST_DATA_STREAM, before + 1, 500)) {
            break;
        }
    }
    QMap<int, int> sends;
    QMap<int, int> rates;
    for (const mavlink_message_t& message : peer->received(MAVLINK_MSG_ID_REQUEST_DATA_STREAM)) {
        mavlink_request_data_stream_t decoded;
        mavlink_msg_request_data_stream_decode(&message, &decoded);
        if (decoded.target_system != peer->systemId() || decoded.start_stop != 1) {
            continue;
        }
        sends[decoded.req_stream_id]++;
        rates[decoded.req_stream_id] = decoded.req_message_rate;
    }
    StreamRequests requests;
    for (auto it = sends.constBegin(); it != sends.constEnd(); ++it) {
        // A count of sends that is no multiple of five shows up as a mismatch.
        const int count = it.value() % kSendsPerRequest ? -it.value() : it.value() / kSendsPerRequest;
        requests.append(request(it.key(), rates.value(it.key()), count));
    }
    int home = 0;
    for (const mavlink_message_t& message : peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == MAV_CMD_SET_MESSAGE_INTERVAL && command.param1 == MAVLINK_MSG_ID_HOME_POSITION
            && command.param2 == 1000000.0f && command.target_component == MAV_COMP_ID_AUTOPILOT1) {
            home++;
        }
    }
    _homeCommands[peer] = home;
    peer->clearReceived();
    return requests;
}

int TestAPMStreamRates::homeIntervalCommands(MockVehiclePeer* peer) const
{
    return _homeCommands.value(peer);
}

bool TestAPMStreamRates::deliver(MockVehiclePeer* peer, Vehicle* vehicle, const QList<uint32_t>& messageIds)
{
    // Other messages (command acknowledgements) may arrive meanwhile: wait for these.
    QList<uint32_t> pending = messageIds;
    const QMetaObject::Connection connection = QObject::connect(
        vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&pending](const mavlink_message_t& received) {
            pending.removeOne(received.msgid);
        });
    for (uint32_t id : messageIds) {
        peer->sendZeroMessage(id);
    }
    const bool ok = QTest::qWaitFor([&pending]() { return pending.isEmpty(); }, 5000);
    QObject::disconnect(connection);
    if (!ok) {
        QString ids;
        for (uint32_t id : pending) {
            ids += QString::number(id) + QLatin1Char(' ');
        }
        QTest::qWarn(qPrintable(QStringLiteral("Not handled by the vehicle: ") + ids));
    }
    return ok;
}

//-----------------------------------------------------------------------------
// Streams

void TestAPMStreamRates::initialRequests_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<bool>("startStreams");
    QTest::addColumn<int>("extra3Rate");
    QTest::addColumn<StreamRequests>("expected");
    QTest::addColumn<int>("homeCommands");

    QTest::newRow("copter defaults")     << 2 << true << 3 << defaultRequests({ 1, 2, 3, 6, 10, 11, 12 }) << 1;
    StreamRequests fast = defaultRequests({ 1, 2, 3, 6, 10, 11 });
    fast.append(request(12, 50));
    QTest::newRow("extra3 at 50 hz")     << 2 << true << 50 << fast << 1;
    QTest::newRow("extra3 left to vehicle") << 2 << true << -1 << defaultRequests({ 1, 2, 3, 6, 10, 11 }) << 1;
    QTest::newRow("all left to vehicle") << 2 << false << 3 << StreamRequests() << 1;
    const StreamRequests sub = { request(1, 2), request(2, 2), request(3, 2), request(6, 3), request(10, 20), request(11, 10),
                                 request(12, 3) };
    QTest::newRow("sub fixed rates")     << 12 << false << -1 << sub << 0;
}

void TestAPMStreamRates::initialRequests()
{
    QFETCH(int, mavType);
    QFETCH(bool, startStreams);
    QFETCH(int, extra3Rate);
    QFETCH(StreamRequests, expected);
    QFETCH(int, homeCommands);

    appSettings()->apmStartMavlinkStreams()->setRawValue(startStreams);
    rates()->streamRateExtra3()->setRawValue(extra3Rate);
    MockVehiclePeer* peer = addPeer(1, static_cast<MAV_TYPE>(mavType));
    QVERIFY(connect(peer));
    QCOMPARE(takeStreamRequests(peer), expected);
    QCOMPARE(homeIntervalCommands(peer), homeCommands);
}

void TestAPMStreamRates::firstWatchedMessage_data()
{
    QTest::addColumn<bool>("startStreams");
    QTest::addColumn<int>("extra3Rate");
    QTest::addColumn<uint>("messageId");
    QTest::addColumn<StreamRequests>("expected");
    QTest::addColumn<int>("homeCommands");

    // Only what the vehicle has sent is watched: a group it has sent nothing of yet is not
    // stale (the requests at start-up asked for it), while HOME_POSITION is asked for.
    QTest::newRow("vfr hud")        << true << 3 << uint(MAVLINK_MSG_ID_VFR_HUD) << StreamRequests() << 1;
    QTest::newRow("home position")  << true << 3 << uint(MAVLINK_MSG_ID_HOME_POSITION) << StreamRequests() << 0;
    QTest::newRow("extra3 left to vehicle") << true << -1 << uint(MAVLINK_MSG_ID_VFR_HUD) << StreamRequests() << 1;
    // Streams left to the vehicle: the watchdog asks for no group either.
    QTest::newRow("all left to vehicle") << false << 3 << uint(MAVLINK_MSG_ID_VFR_HUD) << StreamRequests() << 1;
    QTest::newRow("not watched")    << true << 3 << uint(MAVLINK_MSG_ID_HEARTBEAT) << StreamRequests() << 0;
}

void TestAPMStreamRates::firstWatchedMessage()
{
    QFETCH(bool, startStreams);
    QFETCH(int, extra3Rate);
    QFETCH(uint, messageId);
    QFETCH(StreamRequests, expected);
    QFETCH(int, homeCommands);

    appSettings()->apmStartMavlinkStreams()->setRawValue(startStreams);
    rates()->streamRateExtra3()->setRawValue(extra3Rate);
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    takeStreamRequests(peer);

    QVERIFY(deliver(peer, vehicle, { messageId }));
    QCOMPARE(takeStreamRequests(peer), expected);
    QCOMPARE(homeIntervalCommands(peer), homeCommands);

    // Right after, nothing is stale.
    QVERIFY(deliver(peer, vehicle, { messageId }));
    QCOMPARE(takeStreamRequests(peer), StreamRequests());
    QCOMPARE(homeIntervalCommands(peer), 0);
}

void TestAPMStreamRates::planeStreamsFlowingStopTheRequests()
{
    // An ArduPlane 4.7 sends only part of each group's messages (no ESC telemetry, no second
    // GPS, no mount): once its streams flow, the ground station asks for nothing more.
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_FIXED_WING);
    MockArduPilotStreams plane(peer, MockArduPilotStreams::arduPlane47());
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    QCOMPARE(takeStreamRequests(peer), defaultRequests({ 1, 2, 3, 6, 10, 11, 12 }));
    QVERIFY(plane.streamRunning(MAV_DATA_STREAM_EXTRA3));
    const int startRequests = plane.startRequests(MAV_DATA_STREAM_EXTRA3);

    // Its first telemetry comes before its first HOME_POSITION, which is asked for once more.
    _fixture.clock.advance(1000);
    QVERIFY(deliver(peer, vehicle, plane.dueMessages()));
    QCOMPARE(takeStreamRequests(peer), StreamRequests());
    QVERIFY(homeIntervalCommands(peer) <= 1);

    // Two minutes of telemetry, one round a second.
    for (int second = 2; second <= 120; second++) {
        _fixture.clock.advance(1000);
        QVERIFY(deliver(peer, vehicle, plane.dueMessages()));
        if (second % 20 == 0) {
            QCOMPARE(takeStreamRequests(peer), StreamRequests());
            QCOMPARE(homeIntervalCommands(peer), 0);
        }
    }
    QCOMPARE(plane.startRequests(MAV_DATA_STREAM_EXTRA3), startRequests);
}

void TestAPMStreamRates::stoppedStreamAskedForAgain()
{
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_FIXED_WING);
    MockArduPilotStreams plane(peer, MockArduPilotStreams::arduPlane47());
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    takeStreamRequests(peer);
    for (int second = 1; second <= 3; second++) {
        _fixture.clock.advance(1000);
        QVERIFY(deliver(peer, vehicle, plane.dueMessages()));
    }
    QCOMPARE(takeStreamRequests(peer), StreamRequests());

    // The position stream stops while the others go on: five seconds later it is asked for
    // again, once, and flows from then on.
    plane.stopStream(MAV_DATA_STREAM_POSITION);
    StreamRequests requests;
    for (int second = 1; second <= 15; second++) {
        _fixture.clock.advance(1000);
        QVERIFY(deliver(peer, vehicle, plane.dueMessages()));
        const StreamRequests now = takeStreamRequests(peer);
        if (second < 6) {
            QCOMPARE(now, StreamRequests());
        }
        requests << now;
    }
    QCOMPARE(requests, defaultRequests({ 6 }));
    QVERIFY(plane.streamRunning(MAV_DATA_STREAM_POSITION));

    // A stream that stays away although asked for is asked for every five seconds, and only
    // while other telemetry comes.
    requests.clear();
    for (int second = 1; second <= 18; second++) {
        _fixture.clock.advance(1000);
        QList<uint32_t> telemetry = plane.dueMessages();
        telemetry.removeAll(MAVLINK_MSG_ID_VFR_HUD);
        QVERIFY(deliver(peer, vehicle, telemetry));
        requests << takeStreamRequests(peer);
    }
    QCOMPARE(requests, defaultRequests({ 11, 11, 11 }));
}

void TestAPMStreamRates::landedStateAskedForWhileMissing_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<bool>("streamsItAlready");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sendsOnceAsked");
    QTest::addColumn<int>("requests");

    // ArduPilot streams EXTENDED_SYS_STATE in none of its groups: asked for once, it comes.
    QTest::newRow("copter")          << int(MAV_TYPE_QUADROTOR) << false << int(MAV_RESULT_ACCEPTED) << true << 1;
    QTest::newRow("plane")           << int(MAV_TYPE_FIXED_WING) << false << int(MAV_RESULT_ACCEPTED) << true << 1;
    QTest::newRow("quadplane")       << int(MAV_TYPE_VTOL_TILTROTOR) << false << int(MAV_RESULT_ACCEPTED) << true << 1;
    // A vehicle whose own settings stream it is not asked.
    QTest::newRow("streamed already") << int(MAV_TYPE_QUADROTOR) << true << int(MAV_RESULT_ACCEPTED) << true << 0;
    // One that cannot send it is asked once; one that accepts and still sends nothing, three times.
    QTest::newRow("unsupported")     << int(MAV_TYPE_QUADROTOR) << false << int(MAV_RESULT_UNSUPPORTED) << false << 1;
    QTest::newRow("denied")          << int(MAV_TYPE_FIXED_WING) << false << int(MAV_RESULT_DENIED) << false << 1;
    QTest::newRow("never sent")      << int(MAV_TYPE_QUADROTOR) << false << int(MAV_RESULT_ACCEPTED) << false << 3;
    QTest::newRow("failed")          << int(MAV_TYPE_QUADROTOR) << false << int(MAV_RESULT_FAILED) << false << 3;
    // A rover's guided actions go by its heartbeat alone.
    QTest::newRow("rover")           << int(MAV_TYPE_GROUND_ROVER) << false << int(MAV_RESULT_ACCEPTED) << true << 0;
}

void TestAPMStreamRates::landedStateAskedForWhileMissing()
{
    QFETCH(int, mavType);
    QFETCH(bool, streamsItAlready);
    QFETCH(int, answer);
    QFETCH(bool, sendsOnceAsked);
    QFETCH(int, requests);

    MockVehiclePeer* peer = addPeer(1, static_cast<MAV_TYPE>(mavType));
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    int asked = 0;
    peer->setCommandHandler([&asked, answer](const mavlink_command_long_t& command, bool) -> int {
        if (command.command == MAV_CMD_SET_MESSAGE_INTERVAL && command.param1 == MAVLINK_MSG_ID_EXTENDED_SYS_STATE) {
            asked++;
            // Once a second, addressed to the autopilot.
            return command.param2 == 1000000.0f && command.target_component == MAV_COMP_ID_AUTOPILOT1 ? answer
                                                                                                     : int(MAV_RESULT_DENIED);
        }
        return MAV_RESULT_ACCEPTED;
    });
    takeStreamRequests(peer);

    // The vehicle's telemetry once a second for half a minute, the landed state only when it
    // streams it or has been asked for it.
    for (int second = 1; second <= 30; second++) {
        _fixture.clock.advance(1000);
        QList<uint32_t> telemetry = watchedIds();
        if (streamsItAlready || (sendsOnceAsked && asked > 0)) {
            telemetry << MAVLINK_MSG_ID_EXTENDED_SYS_STATE;
        }
        QVERIFY(deliver(peer, vehicle, telemetry));
        QVERIFY(_fixture.flushLinkWrites());
        peer->processPendingDatagrams();
        if (second == 4) {
            // Five seconds for a vehicle to show it streams it on its own.
            QCOMPARE(asked, 0);
        }
    }
    QCOMPARE(asked, requests);
}

void TestAPMStreamRates::reinitialisationAfterSilence_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<bool>("batteryAndHome");
    QTest::addColumn<bool>("reinitialised");

    QTest::newRow("copter without battery status")  << 2  << false << true;
    QTest::newRow("copter with battery and home")   << 2  << true  << false;
    QTest::newRow("sub never")                      << 12 << false << false;
}

void TestAPMStreamRates::reinitialisationAfterSilence()
{
    QFETCH(int, mavType);
    QFETCH(bool, batteryAndHome);
    QFETCH(bool, reinitialised);

    MockVehiclePeer* peer = addPeer(1, static_cast<MAV_TYPE>(mavType));
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    takeStreamRequests(peer);

    _fixture.clock.advance(6000);
    if (batteryAndHome) {
        QVERIFY(deliver(peer, vehicle, { MAVLINK_MSG_ID_BATTERY_STATUS, MAVLINK_MSG_ID_HOME_POSITION }));
        takeStreamRequests(peer);   // the watchdog's
    }
    _fixture.clock.advance(5500);
    QVERIFY(deliver(peer, vehicle, { MAVLINK_MSG_ID_HEARTBEAT }));
    const StreamRequests requests = takeStreamRequests(peer);
    if (reinitialised) {
        QCOMPARE(requests, defaultRequests({ 1, 2, 3, 6, 10, 11, 12 }));
        QCOMPARE(homeIntervalCommands(peer), 1);
        // The times start again: the next message does not repeat it.
        QVERIFY(deliver(peer, vehicle, { MAVLINK_MSG_ID_HEARTBEAT }));
        QCOMPARE(takeStreamRequests(peer), StreamRequests());
    } else {
        QCOMPARE(requests, StreamRequests());
        QCOMPARE(homeIntervalCommands(peer), 0);
    }
}

void TestAPMStreamRates::watchdogIsPerVehicle()
{
    // Two copters share one plugin; what one of them sends says nothing about the other's streams.
    MockVehiclePeer* firstPeer  = addPeer(1, MAV_TYPE_QUADROTOR);
    MockVehiclePeer* secondPeer = addPeer(2, MAV_TYPE_QUADROTOR);
    Vehicle* first  = connect(firstPeer);
    Vehicle* second = connect(secondPeer);
    QVERIFY(first && second);
    QCOMPARE(first->firmwarePlugin(), second->firmwarePlugin());
    takeStreamRequests(firstPeer);
    takeStreamRequests(secondPeer);

    // Both send all their telemetry; then only the first one goes on.
    const QList<uint32_t> telemetry = watchedIds();
    QVERIFY(deliver(firstPeer, first, telemetry));
    QVERIFY(deliver(secondPeer, second, telemetry));
    for (int second_ = 1; second_ <= 6; second_++) {
        _fixture.clock.advance(1000);
        QVERIFY(deliver(firstPeer, first, telemetry));
    }
    QCOMPARE(takeStreamRequests(firstPeer), StreamRequests());
    QCOMPARE(takeStreamRequests(secondPeer), StreamRequests());

    // The second vehicle's next message finds its own groups silent for six seconds, whatever
    // the first one sent meanwhile.
    QVERIFY(deliver(secondPeer, second, { MAVLINK_MSG_ID_VFR_HUD }));
    QCOMPARE(takeStreamRequests(secondPeer), defaultRequests({ 1, 2, 3, 6, 10, 12 }));
    QCOMPARE(homeIntervalCommands(secondPeer), 1);
    QCOMPARE(takeStreamRequests(firstPeer), StreamRequests());

    // And the first vehicle's streams stay fresh meanwhile.
    QVERIFY(deliver(firstPeer, first, telemetry));
    QCOMPARE(takeStreamRequests(firstPeer), StreamRequests());
}

void TestAPMStreamRates::rateSettingRequestsActiveVehicle()
{
    MockVehiclePeer* peer = addPeer(1, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    QTRY_COMPARE(_fixture.manager()->activeVehicle(), vehicle);
    takeStreamRequests(peer);

    rates()->streamRateExtra1()->setRawValue(5);
    QCOMPARE(takeStreamRequests(peer), StreamRequests{ request(10, 5) });
    rates()->streamRateExtra1()->setRawValue(-1);
    QCOMPARE(takeStreamRequests(peer), StreamRequests());
}

//-----------------------------------------------------------------------------
// Version-dependent answers and mission commands

void TestAPMStreamRates::parameterMetaDataFile_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<QString>("file");

    QTest::newRow("copter 3.6.8")   << 2  << 3 << 6  << 8  << "Copter.3.6";
    QTest::newRow("copter 3.7.0")   << 2  << 3 << 7  << 0  << "Copter.3.7";
    QTest::newRow("copter 4.0.5")   << 13 << 4 << 0  << 5  << "Copter.4.0";
    QTest::newRow("copter 4.2.0")   << 2  << 4 << 2  << 0  << "Copter.4.1";
    QTest::newRow("copter 5.0.0")   << 4  << 5 << 0  << 0  << "Copter.4.1";
    QTest::newRow("copter 3.4.0")   << 2  << 3 << 4  << 0  << "Copter.3.5";
    QTest::newRow("plane 3.9.11")   << 1  << 3 << 9  << 11 << "Plane.3.9";
    QTest::newRow("plane 3.10.0")   << 1  << 3 << 10 << 0  << "Plane.3.10";
    // A version not known yet would name the oldest file; none that old ships, so the oldest
    // that does is taken. A known old version keeps its own file.
    QTest::newRow("vtol unknown")   << 20 << -1 << -1 << -1 << "Plane.4.0";
    QTest::newRow("copter unknown") << 2  << -1 << -1 << -1 << "Copter.4.0";
    QTest::newRow("rover unknown")  << 10 << -1 << -1 << -1 << "Rover.4.0";
    QTest::newRow("sub unknown")    << 12 << -1 << -1 << -1 << "Sub.4.0";
    QTest::newRow("rover 3.5.2")    << 10 << 3 << 5  << 2  << "Rover.3.5";
    QTest::newRow("boat 4.1.0")     << 11 << 4 << 1  << 0  << "Rover.4.1";
    QTest::newRow("sub 3.4.0")      << 12 << 3 << 4  << 0  << "Sub.3.4";
    QTest::newRow("sub 3.6.0")      << 12 << 3 << 6  << 0  << "Sub.3.6";
    QTest::newRow("tracker")        << 5  << 4 << 0  << 0  << "";
}

void TestAPMStreamRates::parameterMetaDataFile()
{
    QFETCH(int, mavType);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(QString, file);

    MockVehiclePeer* peer = addPeer(1, static_cast<MAV_TYPE>(mavType), major < 0 ? 0 : flightSwVersion(major, minor, patch));
    Vehicle* vehicle = connect(peer);
    QVERIFY(vehicle);
    if (major >= 0) {
        QTRY_COMPARE(vehicle->firmwarePatchVersion(), patch);
    }
    QCOMPARE(vehicle->firmwareMajorVersion(), major);

    // An antenna tracker gets the generic plugin; the ArduPilot answer for it is asked directly.
    auto* plugin = qobject_cast<APMFirmwarePlugin*>(
        _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR));
    QVERIFY(plugin);
    const QString expected = file.isEmpty() ? QString() : QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.%1.xml").arg(file);
    QCOMPARE(plugin->internalParameterMetaDataFile(vehicle), expected);
    if (!file.isEmpty()) {
        QCOMPARE(vehicle->firmwarePlugin()->internalParameterMetaDataFile(vehicle), expected);
        int fileMajor = 0;
        int fileMinor = 0;
        plugin->getParameterMetaDataVersionInfo(expected, fileMajor, fileMinor);
        QCOMPARE(QStringLiteral("%1.%2").arg(fileMajor).arg(fileMinor), file.section(QLatin1Char('.'), 1));
    }
}

void TestAPMStreamRates::parameterRenames_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("vehicleName");

    QTest::newRow("copter 3.5 low volt")    << 2  << 3 << 5  << "BATT_LOW_VOLT"  << "FS_BATT_VOLTAGE";
    QTest::newRow("copter 3.5 rc9 option")  << 2  << 3 << 5  << "RC9_OPTION"     << "CH9_OPT";
    QTest::newRow("copter 3.6 low volt")    << 2  << 3 << 6  << "BATT_LOW_VOLT"  << "BATT_LOW_VOLT";
    QTest::newRow("copter 3.6 rc9 option")  << 2  << 3 << 6  << "RC9_OPTION"     << "CH9_OPT";
    QTest::newRow("copter 3.7 rc9 option")  << 2  << 3 << 7  << "RC9_OPTION"     << "RC9_OPTION";
    QTest::newRow("copter 4.0 tune min")    << 2  << 4 << 0  << "TUNE_MIN"       << "TUNE_MIN";
    QTest::newRow("plane 3.9 arm volt")     << 1  << 3 << 9  << "BATT2_ARM_VOLT" << "ARMING_VOLT2_MIN";
    QTest::newRow("plane 3.10 arm volt")    << 1  << 3 << 10 << "BATT2_ARM_VOLT" << "BATT2_ARM_VOLT";
    QTest::newRow("rover 3.4 arm volt")     << 10 << 3 << 4  << "BATT_ARM_VOLT"  << "ARMING_VOLT_MIN";
    QTest::newRow("rover 3.5 arm volt")     << 10 << 3 << 5  << "BATT_ARM_VOLT"  << "BATT_ARM_VOLT";
    QTest::newRow("sub 3.4 servo9 min")     << 12 << 3 << 4  << "SERVO9_MIN"     << "RC9_MIN";
    QTest::newRow("sub 3.4 servo14 rev")    << 12 << 3 << 4  << "SERVO14_REVERSED" << "RC14_REVERSED";
    QTest::newRow("sub 3.5 servo9 min")     << 12 << 3 << 5  << "SERVO9_MIN"     << "SERVO9_MIN";
    QTest::newRow("sub 3.5 arm volt")       << 12 << 3 << 5  << "BATT_ARM_VOLT"  << "ARMING_MIN_VOLT";
    QTest::newRow("sub 3.4 fence")          << 12 << 3 << 4  << "FENCE_ALT_MIN"  << "FENCE_DEPTH_MAX";
}

void TestAPMStreamRates::parameterRenames()
{
    QFETCH(int, mavType);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, name);
    QFETCH(QString, vehicleName);

    Vehicle* vehicle = connect(addPeer(1, static_cast<MAV_TYPE>(mavType), flightSwVersion(major, minor, 0)));
    QVERIFY(vehicle);
    QTRY_COMPARE(vehicle->firmwareMinorVersion(), minor);
    QCOMPARE(vehicle->parameterManager()->_remapParamNameToVersion(QStringLiteral("r.") + name), vehicleName);
}

void TestAPMStreamRates::metaDataObjects()
{
    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    std::unique_ptr<QObject> metaData(plugin->loadParameterMetaData(QString()));
    QVERIFY(qobject_cast<APMParameterMetaData*>(metaData.get()));
    QVERIFY(!metaData->parent());
    FactMetaData* fact = plugin->_getMetaDataForFact(metaData.get(), QStringLiteral("FRAME"), FactMetaData::valueTypeInt8, MAV_TYPE_QUADROTOR);
    QVERIFY(fact);
    QCOMPARE(fact->type(), FactMetaData::valueTypeInt8);

    QObject other;
    QTest::ignoreMessage(QtWarningMsg, "Internal error: pointer passed to APMFirmwarePlugin::addMetaDataToFact not APMParameterMetaData");
    QVERIFY(!plugin->_getMetaDataForFact(&other, QStringLiteral("FRAME"), FactMetaData::valueTypeInt8, MAV_TYPE_QUADROTOR));
}

void TestAPMStreamRates::missionCommands_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<bool>("conditionGate");
    QTest::addColumn<QList<int>>("tail");       // after the 33 common commands

    QTest::newRow("multirotor")         << int(VyrMAVLink::MultiRotor) << false << QList<int>{ 21, 22, 94, 42600, 42702 };
    QTest::newRow("multirotor gate")    << int(VyrMAVLink::MultiRotor) << true  << QList<int>{ 21, 22, 94, 42600, 42702, 4501 };
    QTest::newRow("fixed wing")         << int(VyrMAVLink::FixedWing)  << false << QList<int>{ 21, 22 };
    QTest::newRow("vtol")               << int(VyrMAVLink::VTOL)       << false << QList<int>{ 84, 85, 3000, 21, 22 };
    QTest::newRow("generic")            << int(VyrMAVLink::Generic)    << false << QList<int>{ 84, 85, 3000, 21, 22 };
    QTest::newRow("rover")              << int(VyrMAVLink::RoverBoat)  << false << QList<int>();
    QTest::newRow("sub gate")           << int(VyrMAVLink::Sub)        << true  << QList<int>{ 4501 };
}

void TestAPMStreamRates::missionCommands()
{
    QFETCH(int, vehicleClass);
    QFETCH(bool, conditionGate);
    QFETCH(QList<int>, tail);

    _fixture.toolbox()->settingsManager()->planViewSettings()->useConditionGate()->setRawValue(conditionGate);
    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    const QList<MAV_CMD> commands = plugin->supportedMissionCommands(static_cast<VyrMAVLink::VehicleClass_t>(vehicleClass));
    QList<int> numbers;
    for (MAV_CMD command : commands) {
        numbers.append(int(command));
    }
    const QList<int> common = { 16, 17, 18, 19, 20, 30, 31, 82, 92, 93, 112, 114, 115, 176, 177, 178, 179, 181, 182,
                                183, 184, 189, 201, 202, 203, 205, 206, 207, 208, 210, 211, 222, 212 };
    QCOMPARE(numbers, common + tail);
}

void TestAPMStreamRates::missionCommandOverrides_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QString>("file");

    QTest::newRow("generic")    << int(VyrMAVLink::Generic)    << ":/json/APM-MavCmdInfoCommon.json";
    QTest::newRow("fixed wing") << int(VyrMAVLink::FixedWing)  << ":/json/APM-MavCmdInfoFixedWing.json";
    QTest::newRow("multirotor") << int(VyrMAVLink::MultiRotor) << ":/json/APM-MavCmdInfoMultiRotor.json";
    QTest::newRow("rover")      << int(VyrMAVLink::RoverBoat)  << ":/json/APM-MavCmdInfoRover.json";
    QTest::newRow("sub")        << int(VyrMAVLink::Sub)        << ":/json/APM-MavCmdInfoSub.json";
    QTest::newRow("vtol")       << int(VyrMAVLink::VTOL)       << ":/json/APM-MavCmdInfoVTOL.json";
    QTest::newRow("airship")    << 7                           << "";
}

void TestAPMStreamRates::missionCommandOverrides()
{
    QFETCH(int, vehicleClass);
    QFETCH(QString, file);

    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_SUBMARINE);
    if (file.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, "APMFirmwarePlugin::missionCommandOverrides called with bad VehicleClass_t: 7");
    } else {
        QVERIFY(QFile::exists(file));
    }
    QCOMPARE(plugin->missionCommandOverrides(static_cast<VyrMAVLink::VehicleClass_t>(vehicleClass)), file);
}

QTEST_GUILESS_MAIN(TestAPMStreamRates)
#include "tst_APMStreamRates.moc"
