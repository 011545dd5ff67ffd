/*
 * Checks what a Vehicle makes of incoming messages and which commands its methods send, with a
 * mock peer as the aircraft at the far end of a UDP link. connectVehicle() brings a vehicle up to
 * the parameter step of the connect sequence and empties the records; a test then sends a message
 * or calls a method, waits for a signal or a command, and compares. Timers run on the fixture's
 * manual clock, whereas messages need real waiting. A test firmware plugin, shared by the whole
 * run, supplies one custom mode and records guided actions; init() clears its lists.
 */
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "FlyViewSettings.h"
#include "InitialConnectStateMachine.h"
#include "DevicelessJoystick.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "MAVLinkProtocol.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "VehicleObjectAvoidance.h"
#include "PseudoTerminal.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UASMessageHandler.h"
#include "UnitsSettings.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrCorePlugin.h"
#include "VyrMapCircle.h"
#include "VyrPositionManager.h"
#include "VyrToolbox.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Compared as a whole, never taken apart: the plugin turns this value into "Hold" and back, and
// tests send it in heartbeats or expect it in SET_MODE.
constexpr uint32_t kHoldCustomMode = 0x04030000;

/// A plugin that knows one custom mode and records the guided actions handed to it.
class TestModePlugin : public FirmwarePlugin
{
public:
    // Needs both the custom mode flag and the value; a heartbeat that lacks either gets the base
    // class's text.
    QString flightMode(uint8_t baseMode, uint32_t customMode) const override
    {
        if ((baseMode & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED) && customMode == kHoldCustomMode) {
            return QStringLiteral("Hold");
        }
        return FirmwarePlugin::flightMode(baseMode, customMode);
    }
    // For a name other than Hold it returns false and leaves both outputs untouched. On success
    // baseMode holds the custom flag alone; setFlightModeSendsSetMode() shows that the vehicle
    // adds the flags it last reported, such as armed.
    bool setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode) override
    {
        if (flightMode != QStringLiteral("Hold")) {
            return false;
        }
        *baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
        *customMode = kHoldCustomMode;
        return true;
    }
    bool isCapable(const Vehicle*, FirmwareCapabilities capabilities) override
    {
        // True when no bit outside the two listed ones is asked for. Asking for guided and orbit
        // together leaves 0 after the mask; asking for ROI leaves its bit, so the answer is false,
        // which the end of the orbit test depends on.
        return (capabilities & ~(GuidedModeCapability | OrbitModeCapability)) == 0;
    }
    void guidedModeGotoLocation(Vehicle*, const QGeoCoordinate& gotoCoord) override { gotoCalls.append(gotoCoord); }
    void setGuidedMode(Vehicle*, bool guidedMode) override { guidedModeRequests.append(guidedMode); }

    // Filled by the overrides above and kept across tests, because the plugin lives as long as the
    // program; init() empties both lists.
    QList<QGeoCoordinate> gotoCalls;
    QList<bool>           guidedModeRequests;
};

class TestModeFactory : public FirmwarePluginFactory
{
public:
    // Returns the address of the member below and keeps ownership, so the vehicles of a test run
    // share one plugin. For another autopilot it returns nullptr, so the ArduPilot test runs
    // without this plugin.
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT autopilotType, MAV_TYPE) override
    {
        return autopilotType == MAV_AUTOPILOT_PX4 ? &plugin : nullptr;
    }
    QList<FirmwareClass_t> supportedFirmwareClasses() const override { return { FirmwareClassPX4 }; }

    TestModePlugin plugin;
};

// At file scope, so that it exists before main() and outlives the vehicles that use its plugin.
TestModeFactory testModeFactory;

} // namespace

/// A joystick without a device that records who asked it to poll.
class RecordingJoystick : public DevicelessJoystick
{
    Q_OBJECT

public:
    RecordingJoystick() : DevicelessJoystick(QStringLiteral("Stick"), 0, 0, 0) { setCalibrated(true); }
    // Stops in this destructor because virtual calls no longer reach the overrides of this class
    // once a base destructor runs, and the members they write to are gone by then.
    ~RecordingJoystick() override { stopAndWait(); }

    // The base class still does its work, so pollingVehicle() stays meaningful; the call is noted
    // afterwards.
    void startPolling(Vehicle* vehicle) override { Joystick::startPolling(vehicle); started.append(vehicle); }
    void stopPolling() override                  { Joystick::stopPolling(); stops++; }

    QList<Vehicle*> started;
    int             stops = 0;
};

class TestVehicleState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void autopilotVersionOnThirdTry();
    void heartbeatArmedAndMode();
    void heartbeatOfOtherComponentIgnored();
    void highLatencyReportsDisarmed();
    void highLatencyArmingHasItsEffects();
    void highLatency2LeavesArmedState();
    void armedChangeRestartsArduPilotStreams();
    void radioStatusSik_data();
    void radioStatusSik();
    void rcChannelsInvalidChannels();
    void rcRssiSmoothing();
    void batteryAnnouncedOncePerWorsening();
    void batteryPercentAnnouncedBelowLevel();
    void orbitStatusAndTimeout();
    void armCommands_data();
    void armCommands();
    void setFlightModeSendsSetMode();
    void setFlightModeUnknownSendsNothing();
    void startCalibration_data();
    void startCalibration();
    void gotoDistanceLimit_data();
    void gotoDistanceLimit();
    void gotoWithoutPositionDoesNothing();
    void orbitCommandIntWhenCapable();
    void prearmErrorClears();
    void distanceAndHeadingToHome();
    void vehicleTypeNameAndMotors();
    void joystickOnlyForActiveVehicle();
    void joystickSettingsLoadedWhenJoystickAppears();
    void deletingOtherVehicleKeepsJoystick();
    void guidedModeAndAdvancedConfig();
    void linkStatisticsFromProtocol();
    void distanceToGroundStation();
    void highLatencyLinkSkipsConnectRequests();
    void statusTextCounters();
    void flightTimeFollowsArming();
    void rebootFailureShown();
    void currentMissionSequenceWithoutHome();
    void motorTestFields();
    void landedStateAndLanding();
    void sysStatusSensorBits();
    void collisionPreventionOnDefaultComponent();
    void silentParametersDoNotStopTheConnect();

private:
    void connectVehicle(int failuresBeforeAnswer = 0, MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);
    mavlink_command_long_t waitForCommand(uint16_t command);
    void sendGlobalPosition(double lat, double lon);

    VehicleTestFixture          _fixture;
    SharedLinkInterfacePtr      _link;
    quint16                     _port = 0;
    MockVehiclePeer*            _peer = nullptr;
    // Cleared but not deleted by cleanup(): it is built around _peer and must not be used once the
    // peer is gone.
    AutopilotVersionResponder*  _responder = nullptr;
    Vehicle*                    _vehicle = nullptr;
};

// No vehicle is made here: tests choose their own autopilot type, number of failed answers or
// link, either through connectVehicle() or with a peer of their own.
void TestVehicleState::init()
{
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    testModeFactory.plugin.gotoCalls.clear();
    testModeFactory.plugin.guidedModeRequests.clear();
}

// The peer goes first, so it sends nothing more while the fixture is taken down. Deleting a null
// peer is harmless, which covers a test that stopped before creating one.
void TestVehicleState::cleanup()
{
    delete _peer;
    _peer = nullptr;
    _responder = nullptr;
    _vehicle = nullptr;
    _link.reset();
    _fixture.tearDown();
}

// Brings vehicle 7 to a fixed point in the connect sequence: the version request is answered after
// the given number of failures, and the parameter list has been asked for but is not answered. The
// sequence therefore stays open and isInitialConnectComplete() is false when a test takes over.
void TestVehicleState::connectVehicle(int failuresBeforeAnswer, MAV_AUTOPILOT autopilot)
{
    _peer = new MockVehiclePeer(_port, 7, MAV_COMP_ID_AUTOPILOT1, autopilot, MAV_TYPE_QUADROTOR);
    _responder = new AutopilotVersionResponder(_peer, failuresBeforeAnswer, 0xE00C);
    // The heartbeat is what makes the vehicle appear, so the responder has to be in place first to
    // see the version request.
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->capabilitiesKnown(), 30000);
    // The refused COMPONENT_INFORMATION request has been answered once the parameter step begins:
    // no acknowledgement of the connect sequence arrives during a test.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST));
    // Drops what was spoken, shown and received during the connect, so that tests can compare
    // whole lists.
    _fixture.feedback.clear();
    _peer->clearReceived();
}

// Polls for up to 5 s until a COMMAND_LONG with this number is among the received ones, and
// returns the first such message. If none comes, the result is all zeros, so a caller can tell by
// the command field.
mavlink_command_long_t TestVehicleState::waitForCommand(uint16_t command)
{
    mavlink_command_long_t decoded{};
    auto find = [&]() {
        for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_msg_command_long_decode(&message, &decoded);
            if (decoded.command == command) {
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(find, 5000)) {
        // The search decodes into the same structure, so without this the last unrelated command
        // would be returned.
        decoded = {};
    }
    return decoded;
}

// Sends a position and returns once the vehicle has announced it. The spy is created before the
// send, because a signal emitted earlier would be missed.
void TestVehicleState::sendGlobalPosition(double lat, double lon)
{
    mavlink_message_t message;
    // Degrees travel as whole numbers of 1e-7 degree: 47.0 becomes 470000000. Digits beyond the
    // seventh are cut off, so tests that measure distances start from _vehicle->coordinate().
    mavlink_msg_global_position_int_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, 0,
                                              static_cast<int32_t>(lat * 1e7), static_cast<int32_t>(lon * 1e7),
                                              10000, 10000, 0, 0, 0, 0);
    QSignalSpy spy(_vehicle, &Vehicle::coordinateChanged);
    _peer->sendMessage(message);
    QVERIFY(spy.wait(30000));
}

// Two failed answers, then a good one: three requests and two retries. The version 0x010D0203 is
// read byte by byte from the top: 1, 13 (0x0D) and 2.
void TestVehicleState::autopilotVersionOnThirdTry()
{
    _peer = new MockVehiclePeer(_port, 7, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _responder = new AutopilotVersionResponder(_peer, 2, 0xE00C, 0x010D0203);
    // Receiver for both connections. It dies with this function, which ends the connections, so
    // the lambda cannot write to loadProgress later.
    QObject context;
    QList<float> loadProgress;
    // Connected as the vehicle is announced; connecting after waitForVehicle() could miss the
    // first progress values.
    connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded, &context, [&](Vehicle* vehicle) {
        connect(vehicle, &Vehicle::loadProgressChanged, &context, [&](float value) { loadProgress.append(value); });
    });
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->capabilitiesKnown(), 30000);

    QCOMPARE(_responder->requestCount(), 3);
    QCOMPARE(_vehicle->initialConnectStateMachine()->retryCount(), 2);
    QCOMPARE(_vehicle->capabilityBits(), quint64(0xE00C));
    QCOMPARE(_vehicle->maxProtoVersion(), 200u);
    QCOMPARE(_vehicle->uid(), quint64(0x1122334455667788ULL));
    QCOMPARE(_vehicle->firmwareMajorVersion(), 1);
    QCOMPARE(_vehicle->firmwareMinorVersion(), 13);
    QCOMPARE(_vehicle->firmwarePatchVersion(), 2);
    // PX4: the custom version bytes from the last down to the first, in hexadecimal.
    QCOMPARE(_vehicle->gitHash(), QStringLiteral("3433323164636261"));
    QVERIFY(!_vehicle->isInitialConnectComplete());

    // The vehicle refuses COMPONENT_INFORMATION, which ends the component information step; the
    // parameter step follows.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST));

    // Three AUTOPILOT_VERSION requests, then one COMPONENT_INFORMATION request, all to component 1.
    QList<float> requested;
    // Other commands are skipped; in MAV_CMD_REQUEST_MESSAGE param1 is the id of the wanted
    // message.
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == MAV_CMD_REQUEST_MESSAGE) {
            QCOMPARE(int(command.target_system), 7);
            QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
            requested.append(command.param1);
        }
    }
    const float version = float(MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    QCOMPARE(requested, (QList<float>{version, version, version, float(MAVLINK_MSG_ID_COMPONENT_INFORMATION)}));

    // Entering the component information step, the manager's start and its progress right after
    // it (both 0 of the step), then the parameter step once the step has completed.
    QCOMPARE(loadProgress, (QList<float>{1.0f / 16, 1.0f / 16, 1.0f / 16, 6.0f / 16}));
    QCOMPARE(_vehicle->loadProgress(), 6.0f / 16);
}

void TestVehicleState::heartbeatArmedAndMode()
{
    connectVehicle();
    QSignalSpy armedSpy(_vehicle, &Vehicle::armedChanged);
    QSignalSpy modeSpy(_vehicle, &Vehicle::flightModeChanged);
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kHoldCustomMode);
    // One heartbeat changes both values. wait() returns through the event loop, so the handler has
    // finished by then and the mode signal is already counted.
    QVERIFY(armedSpy.wait(30000));
    QVERIFY(_vehicle->armed());
    QCOMPARE(modeSpy.count(), 1);
    QCOMPARE(modeSpy.at(0).at(0).toString(), QStringLiteral("Hold"));
    QCOMPARE(_vehicle->flightMode(), QStringLiteral("Hold"));
    // One vehicle: no vehicle prefix, so the texts begin with a blank.
    QVERIFY(_fixture.feedback.spoken.contains(QStringLiteral(" armed")));
    QVERIFY(_fixture.feedback.spoken.contains(QStringLiteral(" hold flight mode")));

    // The same heartbeat again changes nothing.
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kHoldCustomMode);
    // Only the armed flag differs now. Messages arrive in order, so once this change is seen the
    // repeated heartbeat before it has been handled too: two armed changes in total, still one
    // mode change.
    _peer->sendHeartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kHoldCustomMode);
    QVERIFY(armedSpy.wait(30000));
    QVERIFY(!_vehicle->armed());
    QCOMPARE(armedSpy.count(), 2);
    QCOMPARE(modeSpy.count(), 1);
    QCOMPARE(_fixture.feedback.spoken.last(), QStringLiteral(" disarmed"));
}

// The heartbeat has the vehicle's system id but component 154. It counts as a received message,
// yet neither its armed flag nor its mode is taken over.
void TestVehicleState::heartbeatOfOtherComponentIgnored()
{
    connectVehicle();
    QSignalSpy received(_vehicle, &Vehicle::messagesReceivedChanged);
    _peer->setComponentId(154);
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kHoldCustomMode);
    QVERIFY(received.wait(30000));
    QVERIFY(!_vehicle->armed());
    QVERIFY(_vehicle->flightMode() != QStringLiteral("Hold"));
}

// An armed vehicle is shown disarmed when the HIGH_LATENCY summary comes without the armed flag.
// The same message fills position, heading, speed and altitude.
void TestVehicleState::highLatencyReportsDisarmed()
{
    connectVehicle();
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 30000);

    QSignalSpy armedSpy(_vehicle, &Vehicle::armedChanged);
    mavlink_message_t message;
    // Raw units: heading 9000 is in hundredths of a degree, so 90.0; latitude 473977420 is in 1e-7
    // degree, so 47.397742; altitude 500 is in metres above sea level.
    mavlink_msg_high_latency_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message,
                                       MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0, 0, 0, 0, 9000, 0, 0,
                                       473977420, 85455940, 500, 0, 12, 0, 15, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    QSignalSpy coordinateSpy(_vehicle, &Vehicle::coordinateChanged);
    _peer->sendMessage(message);
    QVERIFY(coordinateSpy.wait(30000));
    QVERIFY(!_vehicle->armed());
    QCOMPARE(armedSpy.count(), 1);
    QCOMPARE(_vehicle->coordinate().latitude(), 47.397742);
    QCOMPARE(_vehicle->heading()->rawValue().toDouble(), 90.0);
    QCOMPARE(_vehicle->groundSpeed()->rawValue().toDouble(), 15.0);
    // The summary has no height above home, so that value stays unknown as NaN.
    QVERIFY(std::isnan(_vehicle->altitudeRelative()->rawValue().toDouble()));
    QCOMPARE(_vehicle->altitudeAMSL()->rawValue().toDouble(), 500.0);
}

// Arming through the summary must have the same effects as arming by heartbeat; setting the flag
// alone would leave the flight time at 0 after 3000 ms.
void TestVehicleState::highLatencyArmingHasItsEffects()
{
    connectVehicle();
    QVERIFY(!_vehicle->armed());
    mavlink_message_t message;
    mavlink_msg_high_latency_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message,
                                       MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, 0, 0, 0, 0,
                                       9000, 0, 0, 473977420, 85455940, 500, 0, 12, 0, 15, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    QSignalSpy coordinateSpy(_vehicle, &Vehicle::coordinateChanged);
    _peer->sendMessage(message);
    QVERIFY(coordinateSpy.wait(30000));
    QVERIFY(_vehicle->armed());

    // Armed through the summary, the flight timer runs as after any arming.
    _fixture.clock.advance(3000);
    QCOMPARE(_vehicle->flightTime()->rawValue().toDouble(), 3.0);
}

void TestVehicleState::highLatency2LeavesArmedState()
{
    connectVehicle();
    QSignalSpy armedSpy(_vehicle, &Vehicle::armedChanged);
    QSignalSpy coordinateSpy(_vehicle, &Vehicle::coordinateChanged);
    // The position in this message gives coordinateChanged to wait for, which proves that it was
    // handled.
    _peer->sendHighLatency2();
    QVERIFY(coordinateSpy.wait(30000));
    // The message has no armed flag: a disarmed vehicle is not shown armed.
    QVERIFY(!_vehicle->armed());
    QCOMPARE(armedSpy.count(), 0);
}

// Arming and disarming each make the vehicle ask again for HOME_POSITION to be streamed: the count
// goes 0, 1, 2.
void TestVehicleState::armedChangeRestartsArduPilotStreams()
{
    connectVehicle(0, MAV_AUTOPILOT_ARDUPILOTMEGA);
    // Counts afresh from the peer's whole list, so the numbers add up over the test. In
    // SET_MESSAGE_INTERVAL param1 is the message id, sent as a float and cast back.
    auto homeIntervalRequests = [this]() {
        int count = 0;
        for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == MAV_CMD_SET_MESSAGE_INTERVAL && static_cast<int>(command.param1) == MAVLINK_MSG_ID_HOME_POSITION) {
                count++;
            }
        }
        return count;
    };
    QCOMPARE(homeIntervalRequests(), 0);

    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(homeIntervalRequests(), 1, 30000);

    _peer->sendHeartbeat(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(homeIntervalRequests(), 2, 30000);
}

void TestVehicleState::radioStatusSik_data()
{
    QTest::addColumn<int>("sysid");
    QTest::addColumn<int>("compid");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("expectedLocal");
    QTest::addColumn<int>("expectedRemote");
    // The pair 51 and 68 marks a SiK radio. Its raw byte 0 ends at the lower limit of -120, and
    // the remote 100 is converted to -74.
    QTest::newRow("sik rssi 0 limited") << 51 << 68 << 0 << -120 << -74;
    // From this other sender the byte is read as signed: 200 - 256 is -56, and 100 stays 100.
    QTest::newRow("other radio signed") << 7 << 1 << 200 << -56 << 100;
}

void TestVehicleState::radioStatusSik()
{
    QFETCH(int, sysid);
    QFETCH(int, compid);
    QFETCH(int, rssi);
    QFETCH(int, expectedLocal);
    QFETCH(int, expectedRemote);
    connectVehicle();
    mavlink_message_t message;
    // The radio reports under its own ids. With 51 it is not the vehicle's system, yet the vehicle
    // still has to take the values.
    _peer->setSystemId(uint8_t(sysid));
    _peer->setComponentId(uint8_t(compid));
    // uint8_t(-90) is 166 on the wire; both noise values must come back negative.
    mavlink_msg_radio_status_pack_chan(uint8_t(sysid), uint8_t(compid), MockVehiclePeer::kPackChannel, &message,
                                       uint8_t(rssi), 100, 50, uint8_t(-90), uint8_t(-95), 3, 4);
    QSignalSpy spy(_vehicle, &Vehicle::telemetryLRSSIChanged);
    _peer->sendMessage(message);
    QVERIFY(spy.wait(30000));
    QCOMPARE(_vehicle->telemetryLRSSI(), expectedLocal);
    QCOMPARE(_vehicle->telemetryRRSSI(), expectedRemote);
    QCOMPARE(_vehicle->telemetryTXBuffer(), 50u);
    QCOMPARE(_vehicle->telemetryLNoise(), -90);
    QCOMPARE(_vehicle->telemetryRNoise(), -95);
    QCOMPARE(_vehicle->telemetryRXErrors(), 3u);
    QCOMPARE(_vehicle->telemetryFixed(), 4u);
}

// Eight channels are declared. The third is UINT16_MAX, which means unused, and becomes -1; those
// from the ninth on are -1 too, although the message holds 1900 for them.
void TestVehicleState::rcChannelsInvalidChannels()
{
    connectVehicle();
    QList<int> values;
    int count = -1;
    connect(_vehicle, &Vehicle::rcChannelsChanged, this, [&](int channelCount, int pwm[Vehicle::cMaxRcChannels]) {
        count = channelCount;
        values.clear();
        for (int i = 0; i < Vehicle::cMaxRcChannels; i++) {
            values.append(pwm[i]);
        }
    });
    mavlink_message_t message;
    mavlink_msg_rc_channels_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, 0, 8,
                                      1100, 1200, UINT16_MAX, 1400, 1500, 1600, 1700, 1800,
                                      1900, 1900, 1900, 1900, 1900, 1900, 1900, 1900, 1900, 1900, 80);
    _peer->sendMessage(message);
    QTRY_COMPARE_WITH_TIMEOUT(count, 8, 30000);
    QCOMPARE(values.mid(0, 8), (QList<int>{1100, 1200, -1, 1400, 1500, 1600, 1700, 1800}));
    for (int i = 8; i < Vehicle::cMaxRcChannels; i++) {
        QCOMPARE(values.at(i), -1);
    }
    QCOMPARE(_vehicle->rcRSSI(), 80);
}

// The numbers fit a mix of nine parts old to one part new, rounded up: 80 and 40 give 76. The
// out-of-range 200 publishes 255 but does not disturb the mix, for the next 40 gives 76 * 0.9 + 4
// = 72.4, shown as 73.
void TestVehicleState::rcRssiSmoothing()
{
    connectVehicle();
    QList<int> published;
    for (uint8_t rssi : { 80, 80, 40, 200, 40 }) {
        _vehicle->_remoteControlRSSIChanged(rssi);
        published.append(_vehicle->rcRSSI());
    }
    QCOMPARE(published, (QList<int>{80, 80, 76, 255, 73}));
}

// After the silent first report, OK to LOW speaks, the second LOW is silent and LOW to CRITICAL
// speaks. An announcement consists of the word warning and then the text.
void TestVehicleState::batteryAnnouncedOncePerWorsening()
{
    connectVehicle();
    auto send = [this](uint8_t chargeState) {
        mavlink_message_t message;
        const uint16_t voltages[10] = {};
        const uint16_t voltagesExt[4] = {};
        mavlink_msg_battery_status_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, 0, 0, 0, 0, voltages,
                                             0, 0, 0, 50, 0, chargeState, voltagesExt, 0, 0);
        QSignalSpy spy(_vehicle, &Vehicle::messagesReceivedChanged);
        _peer->sendMessage(message);
        QVERIFY(spy.wait(30000));
    };
    // A first report that is already critical is not announced.
    send(MAV_BATTERY_CHARGE_STATE_CRITICAL);
    QVERIFY(_fixture.feedback.spoken.isEmpty());
    send(MAV_BATTERY_CHARGE_STATE_OK);
    send(MAV_BATTERY_CHARGE_STATE_LOW);
    send(MAV_BATTERY_CHARGE_STATE_LOW);
    send(MAV_BATTERY_CHARGE_STATE_CRITICAL);
    QCOMPARE(_fixture.feedback.spoken, (QStringList{QStringLiteral("warning"), QStringLiteral(" battery  level low "),
                                                     QStringLiteral("warning"), QStringLiteral(" battery  level is critical ")}));
}

// A battery is announced when it falls below the level, then stays silent until it rises above the
// level again or the vehicle arms. This is tracked per battery. The charge state sent is OK
// throughout, so announcements of that kind stay out of the list.
void TestVehicleState::batteryPercentAnnouncedBelowLevel()
{
    connectVehicle();
    _fixture.toolbox()->settingsManager()->appSettings()->batteryPercentRemainingAnnounce()->setRawValue(30);
    auto send = [this](uint8_t id, int8_t percent) {
        mavlink_message_t message;
        const uint16_t voltages[10] = {};
        const uint16_t voltagesExt[4] = {};
        mavlink_msg_battery_status_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, id, 0, 0, 0, voltages,
                                             0, 0, 0, percent, 0, MAV_BATTERY_CHARGE_STATE_OK, voltagesExt, 0, 0);
        QSignalSpy spy(_vehicle, &Vehicle::messagesReceivedChanged);
        _peer->sendMessage(message);
        QVERIFY(spy.wait(30000));
    };
    const QString at29 = QStringLiteral("battery at 29 percent");

    send(0, 50);
    send(0, 30);                    // at the level is not below it
    QVERIFY(_fixture.feedback.spoken.isEmpty());
    send(0, 29);
    QCOMPARE(_fixture.feedback.spoken, QStringList{at29});
    send(0, 20);                    // once as it falls, not at every report
    send(0, -1);                    // not known
    send(0, 30);                    // back at the level only: still announced
    send(0, 25);
    QCOMPARE(_fixture.feedback.spoken, QStringList{at29});
    send(0, 31);                    // above it again (a fresh battery)
    send(0, 29);
    QCOMPARE(_fixture.feedback.spoken, (QStringList{at29, at29}));

    // Arming: a battery still below the level is announced once more.
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 30000);
    // Arming itself is spoken, so the list is emptied before the battery texts are compared.
    _fixture.feedback.clear();
    send(0, 28);
    send(0, 27);
    QCOMPARE(_fixture.feedback.spoken, QStringList{QStringLiteral("battery at 28 percent")});

    // With a second battery each is named, and each is announced on its own.
    _fixture.feedback.clear();
    send(1, 40);
    send(1, 12);
    // Battery 0 was already announced at 28 and has not been above the level since, so this adds
    // nothing.
    send(0, 26);
    QCOMPARE(_fixture.feedback.spoken, QStringList{QStringLiteral("battery 1 at 12 percent")});

    // A level of 0 announces nothing.
    _fixture.toolbox()->settingsManager()->appSettings()->batteryPercentRemainingAnnounce()->setRawValue(0);
    send(1, 50);
    send(1, 0);
    // Still the one old entry: with the level at 0, a fall from 50 to 0 percent is not below it.
    QCOMPARE(_fixture.feedback.spoken, QStringList{QStringLiteral("battery 1 at 12 percent")});
}

// A negative radius means counter-clockwise: -50 is published as a radius of 50 with
// orbitClockwise() false. No message reports the end of the orbit here; the timeout alone ends it.
void TestVehicleState::orbitStatusAndTimeout()
{
    connectVehicle();
    QSignalSpy activeSpy(_vehicle, &Vehicle::orbitActiveChanged);
    mavlink_message_t message;
    mavlink_msg_orbit_execution_status_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, 0, -50.0f, 0,
                                                 473977420, 85455940, 100.0f);
    _peer->sendMessage(message);
    QVERIFY(activeSpy.wait(30000));
    QVERIFY(_vehicle->orbitActive());
    QCOMPARE(_vehicle->orbitRadius(), 50.0);
    QVERIFY(!_vehicle->orbitClockwise());
    QCOMPARE(_vehicle->orbitCenter().latitude(), 47.397742);
    // The map's circle shows the same orbit, turning the way it is flown.
    VyrMapCircle* circle = _vehicle->orbitMapCircle();
    QCOMPARE(circle->radius()->rawValue().toDouble(), 50.0);
    QVERIFY(!circle->clockwiseRotation());
    QVERIFY(circle->showRotation());
    QCOMPARE(circle->center().latitude(), 47.397742);
    // The same object comes back on the second call, so a map that holds the pointer keeps
    // following it.
    QCOMPARE(_vehicle->orbitMapCircle(), circle);

    // Without further orbit telemetry the orbit ends 3 s after the last status.
    _fixture.clock.advance(2999);
    QVERIFY(_vehicle->orbitActive());
    _fixture.clock.advance(1);
    QVERIFY(!_vehicle->orbitActive());
    QCOMPARE(activeSpy.count(), 2);
    QCOMPARE(_vehicle->orbitRadius(), 50.0);
}

// param1 is 1 to arm and 0 to disarm; param2 is 0 for a plain request, while force arm and
// emergency stop carry a value of their own. The last row goes through the Qt property instead of
// a method.
void TestVehicleState::armCommands_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<float>("param1");
    QTest::addColumn<float>("param2");
    QTest::newRow("arm") << 0 << 1.0f << 0.0f;
    QTest::newRow("disarm") << 1 << 0.0f << 0.0f;
    QTest::newRow("force arm") << 2 << 1.0f << 2989.0f;
    QTest::newRow("emergency stop") << 3 << 0.0f << 21196.0f;
    QTest::newRow("armed property") << 4 << 1.0f << 0.0f;
}

void TestVehicleState::armCommands()
{
    QFETCH(int, action);
    QFETCH(float, param1);
    QFETCH(float, param2);
    connectVehicle();
    switch (action) {
    case 0: _vehicle->setArmed(true, true); break;
    case 1: _vehicle->setArmed(false, false); break;
    case 2: _vehicle->forceArm(); break;
    case 3: _vehicle->emergencyStop(); break;
    case 4: QVERIFY(_vehicle->setProperty("armed", true)); break;
    }
    const mavlink_command_long_t command = waitForCommand(MAV_CMD_COMPONENT_ARM_DISARM);
    // Checked first: if no command came, waitForCommand() returns zeros, and those would match the
    // parameters of the disarm row.
    QCOMPARE(int(command.command), int(MAV_CMD_COMPONENT_ARM_DISARM));
    QCOMPARE(int(command.target_system), 7);
    QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(command.param1, param1);
    QCOMPARE(command.param2, param2);
    QCOMPARE(command.param3, 0.0f);
    QCOMPARE(command.param7, 0.0f);
}

// The plugin supplies the custom flag and mode alone. The armed and manual input flags from the
// last heartbeat must be kept in base_mode, and the old custom mode 0x1234 is replaced.
void TestVehicleState::setFlightModeSendsSetMode()
{
    connectVehicle();
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_MANUAL_INPUT_ENABLED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 0x1234);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 30000);
    _vehicle->setProperty("flightMode", QStringLiteral("Hold"));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_SET_MODE));
    mavlink_set_mode_t setMode;
    mavlink_msg_set_mode_decode(&_peer->received(MAVLINK_MSG_ID_SET_MODE).at(0), &setMode);
    QCOMPARE(int(setMode.target_system), 7);
    QCOMPARE(int(setMode.base_mode), int(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_MANUAL_INPUT_ENABLED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));
    QCOMPARE(setMode.custom_mode, kHoldCustomMode);
}

void TestVehicleState::setFlightModeUnknownSendsNothing()
{
    connectVehicle();
    // The plugin's refusal leads to this warning; Qt Test fails the test if it is not logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FirmwarePlugin::setFlightMode failed"));
    _vehicle->setFlightMode(QStringLiteral("Acro"));
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_SET_MODE, 200));
}

// A row lists the seven command parameters in order. A known calibration type here sets one of
// them: gyro sets param1 to 1, the simple accelerometer calibration param5 to 4.
void TestVehicleState::startCalibration_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<float>>("params");
    QTest::newRow("accel simple") << int(Vehicle::CalibrationAccelSimple) << QList<float>{0, 0, 0, 0, 4, 0, 0};
    QTest::newRow("gyro") << int(Vehicle::CalibrationGyro) << QList<float>{1, 0, 0, 0, 0, 0, 0};
    QTest::newRow("copy trims") << int(Vehicle::CalibrationCopyTrims) << QList<float>{0, 0, 0, 2, 0, 0, 0};
    QTest::newRow("esc") << int(Vehicle::CalibrationEsc) << QList<float>{0, 0, 0, 0, 0, 0, 1};
    // 13 matches no listed calibration, so all seven parameters stay 0. The column is an int so
    // that it can hold such a value.
    QTest::newRow("outside the table cancels") << 13 << QList<float>{0, 0, 0, 0, 0, 0, 0};
}

void TestVehicleState::startCalibration()
{
    QFETCH(int, type);
    QFETCH(QList<float>, params);
    connectVehicle();
    _vehicle->startCalibration(static_cast<Vehicle::CalibrationType>(type));
    const mavlink_command_long_t command = waitForCommand(MAV_CMD_PREFLIGHT_CALIBRATION);
    QCOMPARE(int(command.command), int(MAV_CMD_PREFLIGHT_CALIBRATION));
    QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(int(command.confirmation), 0);
    const QList<float> got{command.param1, command.param2, command.param3, command.param4,
                           command.param5, command.param6, command.param7};
    QCOMPARE(got, params);
}

// The limit is 1000 m, with the text in the chosen unit: 1000 m is 3280.84 ft, shown as 3281. An
// empty text stands for a target that is accepted.
void TestVehicleState::gotoDistanceLimit_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("feet");
    QTest::addColumn<QString>("message");
    QTest::newRow("too far, metres") << 1200.0 << false << QStringLiteral("New location is too far. Must be less than 1000 m.");
    QTest::newRow("too far, feet") << 1200.0 << true << QStringLiteral("New location is too far. Must be less than 3281 ft.");
    QTest::newRow("inside") << 999.0 << false << QString();
}

void TestVehicleState::gotoDistanceLimit()
{
    QFETCH(double, distance);
    QFETCH(bool, feet);
    QFETCH(QString, message);
    connectVehicle();
    _fixture.toolbox()->settingsManager()->unitsSettings()->horizontalDistanceUnits()->setRawValue(
        feet ? UnitsSettings::HorizontalDistanceUnitsFeet : UnitsSettings::HorizontalDistanceUnitsMeters);
    sendGlobalPosition(47.0, 8.0);
    const QGeoCoordinate target = _vehicle->coordinate().atDistanceAndAzimuth(distance, 45.0);
    _vehicle->guidedModeGotoLocation(target);
    // Either the plugin is called once and nothing is shown, or the user is told and the plugin is
    // not called.
    if (message.isEmpty()) {
        QVERIFY(_fixture.feedback.messages.isEmpty());
        QCOMPARE(testModeFactory.plugin.gotoCalls.count(), 1);
    } else {
        QCOMPARE(_fixture.feedback.messages, QStringList{message});
        QVERIFY(testModeFactory.plugin.gotoCalls.isEmpty());
    }
}

// With no vehicle position there is no distance to check: the call ends without a message and
// without reaching the plugin.
void TestVehicleState::gotoWithoutPositionDoesNothing()
{
    connectVehicle();
    _vehicle->guidedModeGotoLocation(QGeoCoordinate(47.0, 8.0));
    QVERIFY(_fixture.feedback.messages.isEmpty());
    QVERIFY(testModeFactory.plugin.gotoCalls.isEmpty());
}

void TestVehicleState::orbitCommandIntWhenCapable()
{
    connectVehicle();   // capabilities 0xE00C include COMMAND_INT
    // COMMAND_INT carries the position as whole 1e-7 degrees, so 47.3977421 arrives as 473977421;
    // a float parameter of COMMAND_LONG could not hold nine digits.
    _vehicle->guidedModeOrbit(QGeoCoordinate(47.3977421, 8.5455941), 30.0, 520.0);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_INT));
    mavlink_command_int_t command;
    mavlink_msg_command_int_decode(&_peer->received(MAVLINK_MSG_ID_COMMAND_INT).at(0), &command);
    QCOMPARE(int(command.command), int(MAV_CMD_DO_ORBIT));
    QCOMPARE(int(command.frame), int(MAV_FRAME_GLOBAL));
    QCOMPARE(command.param1, 30.0f);
    // param2 is the orbit speed; NaN leaves it to the vehicle.
    QVERIFY(std::isnan(command.param2));
    QCOMPARE(command.param3, 0.0f);
    QCOMPARE(command.x, 473977421);
    QCOMPARE(command.y, 85455941);
    QCOMPARE(command.z, 520.0f);

    // ROI is not among this plugin's capabilities.
    _vehicle->guidedModeROI(QGeoCoordinate(47.0, 8.0, 10.0));
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("ROI mode not supported by Vehicle.")});
}

// Time line in ms: the text is set at 0 and again at 20000, still shown at 54999 and cleared at
// 55000. A timer that was not restarted would have cleared it at 35000.
void TestVehicleState::prearmErrorClears()
{
    connectVehicle();
    QSignalSpy spy(_vehicle, &Vehicle::prearmErrorChanged);
    _vehicle->setPrearmError(QStringLiteral("Compass not calibrated"));
    QCOMPARE(_vehicle->prearmError(), QStringLiteral("Compass not calibrated"));
    // Set again 20 s later: it clears 35 s after the second text.
    _fixture.clock.advance(20000);
    _vehicle->setPrearmError(QStringLiteral("Compass not calibrated"));
    _fixture.clock.advance(34999);
    QCOMPARE(_vehicle->prearmError(), QStringLiteral("Compass not calibrated"));
    _fixture.clock.advance(1);
    QVERIFY(_vehicle->prearmError().isEmpty());
    // Two settings and one clearing; setting the same text again signals too.
    QCOMPARE(spy.count(), 3);
    // It clears once: the timer is single-shot.
    _fixture.clock.advance(100000);
    QCOMPARE(spy.count(), 3);
    // An empty text does not start the clear timer.
    _vehicle->setPrearmError(QString());
    QCOMPARE(spy.count(), 4);
    _fixture.clock.advance(100000);
    QCOMPARE(spy.count(), 4);
}

// The distance is NaN until the vehicle and home both have a position. Home lies 100 m to the
// east, so the heading from the vehicle to it is 90.
void TestVehicleState::distanceAndHeadingToHome()
{
    connectVehicle();
    QVERIFY(std::isnan(_vehicle->distanceToHome()->rawValue().toDouble()));
    sendGlobalPosition(47.0, 8.0);
    const QGeoCoordinate home = _vehicle->coordinate().atDistanceAndAzimuth(100.0, 90.0);
    _vehicle->_updateDistanceHeadingToHome(home);
    QVERIFY(qAbs(_vehicle->distanceToHome()->rawValue().toDouble() - 100.0) < 0.01);
    QVERIFY(qAbs(_vehicle->headingToHome()->rawValue().toDouble() - 90.0) < 0.01);
    // Within a metre of home the heading is unknown.
    _vehicle->_updateDistanceHeadingToHome(_vehicle->coordinate().atDistanceAndAzimuth(0.5, 90.0));
    QVERIFY(std::isnan(_vehicle->headingToHome()->rawValue().toDouble()));
    _vehicle->_updateDistanceHeadingToHome(QGeoCoordinate());
    QVERIFY(std::isnan(_vehicle->distanceToHome()->rawValue().toDouble()));
}

void TestVehicleState::vehicleTypeNameAndMotors()
{
    connectVehicle();
    QCOMPARE(_vehicle->vehicleTypeName(), QStringLiteral("Quadrotor"));
    QCOMPARE(_vehicle->motorCount(), 4);
}

// Switching the joystick on or off is stored in either case, but reaches the device only while the
// vehicle is the active one. The test takes the vehicle through active, not active and deleted.
void TestVehicleState::joystickOnlyForActiveVehicle()
{
    connectVehicle();
    // The hand-over of the active vehicle loads the joystick settings (and starts a listed
    // joystick); let it finish before the joystick appears, so only the test's own calls count.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicleAvailable(), 30000);
    JoystickManager* joystickManager = _fixture.toolbox()->joystickManager();
    auto* joystick = new RecordingJoystick;
    joystickManager->addJoystick(joystick);
    QCOMPARE(joystickManager->activeJoystick(), joystick);
    joystick->started.clear();
    joystick->stops = 0;

    QSignalSpy enabledSpy(_vehicle, &Vehicle::joystickEnabledChanged);
    _vehicle->setJoystickEnabled(true);
    QCOMPARE(joystick->started, QList<Vehicle*>{_vehicle});
    QCOMPARE(joystick->pollingVehicle(), _vehicle);
    QCOMPARE(enabledSpy.count(), 1);
    // The key contains the vehicle's system id, 7, so the setting is kept per vehicle.
    QCOMPARE(QSettings().value(QStringLiteral("Vehicle7/JoystickEnabled")).toBool(), true);

    // A vehicle that is not the active one never takes the joystick over.
    _fixture.manager()->setActiveVehicle(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicle() == nullptr, 30000);
    joystick->started.clear();
    joystick->stops = 0;
    _vehicle->loadJoystickSettings();
    QVERIFY(_vehicle->joystickEnabled());
    QVERIFY(joystick->started.isEmpty());
    _vehicle->setJoystickEnabled(false);
    // The setting is stored but the joystick runs on. It still polls for this vehicle, so the
    // deletion below has one stop to make.
    QCOMPARE(joystick->stops, 0);
    QCOMPARE(QSettings().value(QStringLiteral("Vehicle7/JoystickEnabled")).toBool(), false);

    // Deleting the vehicle the active joystick polls for stops the joystick.
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());
    _vehicle = nullptr;
    // Without this stop the joystick would go on with a pointer to a deleted vehicle.
    QCOMPARE(joystick->stops, 1);
}

void TestVehicleState::joystickSettingsLoadedWhenJoystickAppears()
{
    // Without a joystick the setting is neither written nor read.
    QSettings().setValue(QStringLiteral("Vehicle7/JoystickEnabled"), true);
    connectVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicleAvailable(), 30000);
    QVERIFY(!_vehicle->joystickEnabled());
    _vehicle->setJoystickEnabled(false);
    // The call with false must not overwrite the stored true, or the choice would be lost before a
    // joystick is there.
    QCOMPARE(QSettings().value(QStringLiteral("Vehicle7/JoystickEnabled")).toBool(), true);

    // A joystick that appears becomes the active one; the vehicle loads its setting and starts
    // the joystick's polling for itself.
    JoystickManager* joystickManager = _fixture.toolbox()->joystickManager();
    QSignalSpy activeSpy(joystickManager, &JoystickManager::activeJoystickChanged);
    auto* joystick = new RecordingJoystick;
    joystickManager->addJoystick(joystick);
    QCOMPARE(activeSpy.count(), 1);
    QCOMPARE(joystickManager->joystickNames(), QStringList{QStringLiteral("Stick")});
    QVERIFY(_vehicle->joystickEnabled());
    QVERIFY(!joystick->started.isEmpty());
    QCOMPARE(joystick->started.last(), _vehicle);

    // The joystick goes away: none is active and the vehicle keeps its setting.
    joystickManager->removeJoystick(joystick);
    QCOMPARE(joystickManager->activeJoystick(), static_cast<Joystick*>(nullptr));
    QVERIFY(joystickManager->joysticks().isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("Vehicle7/JoystickEnabled")).toBool(), true);
}

// Two vehicles share one joystick, which polls for the active one, system 7. Deleting system 8
// must not stop it; deleting system 7 must stop it once.
void TestVehicleState::deletingOtherVehicleKeepsJoystick()
{
    connectVehicle();
    quint16 otherPort = 0;
    SharedLinkInterfacePtr otherLink = _fixture.addUdpLink(QStringLiteral("Other"), &otherPort);
    QVERIFY(otherLink);
    MockVehiclePeer otherPeer(otherPort, 8);
    otherPeer.sendHeartbeat();
    Vehicle* other = _fixture.waitForVehicle(8);
    QVERIFY(other);
    QVERIFY(_fixture.waitForManagerPhases());

    JoystickManager* joystickManager = _fixture.toolbox()->joystickManager();
    auto* joystick = new RecordingJoystick;
    joystickManager->addJoystick(joystick);
    QCOMPARE(joystickManager->activeJoystick(), joystick);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    _vehicle->setJoystickEnabled(true);
    QCOMPARE(joystick->pollingVehicle(), _vehicle);
    joystick->stops = 0;

    // The other vehicle goes away: the joystick keeps serving this one.
    QPointer<Vehicle> otherGuard(other);
    otherLink->disconnect();
    // A QPointer becomes null when its object is destroyed, so this waits for the real deletion
    // and not merely for the link to close.
    QTRY_VERIFY_WITH_TIMEOUT(otherGuard.isNull(), 30000);
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(joystick->stops, 0);
    QCOMPARE(joystick->pollingVehicle(), _vehicle);

    // The vehicle it serves goes away: now it stops.
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles());
    _vehicle = nullptr;
    QCOMPARE(joystick->stops, 1);
}

// Switching the advanced configuration signals the value and also a change of the flight mode
// list. modesSpy therefore counts along: 1 after the property is written, still 1 after the
// repeat, 2 after the core plugin's switch.
void TestVehicleState::guidedModeAndAdvancedConfig()
{
    connectVehicle();
    QSignalSpy advancedSpy(_vehicle, &Vehicle::advancedConfigChanged);
    QSignalSpy modesSpy(_vehicle, &Vehicle::flightModesChanged);
    QVERIFY(_vehicle->setProperty("advancedConfig", true));
    QVERIFY(_vehicle->advancedConfig());
    QCOMPARE(advancedSpy.count(), 1);
    QCOMPARE(advancedSpy.first().first().toBool(), true);
    QCOMPARE(modesSpy.count(), 1);
    // The same value again changes nothing.
    _vehicle->setAdvancedConfig(true);
    QCOMPARE(advancedSpy.count(), 1);
    QCOMPARE(modesSpy.count(), 1);
    // The core plugin's advanced user interface switch refreshes the mode list.
    _fixture.toolbox()->corePlugin()->setShowAdvancedUI(!_fixture.toolbox()->corePlugin()->showAdvancedUI());
    QCOMPARE(modesSpy.count(), 2);

    // The plugin of the test knows no guided mode; writing guided mode on asks the plugin.
    QCOMPARE(_vehicle->property("guidedMode").toBool(), false);
    QCOMPARE(_vehicle->flightModes(), testModeFactory.plugin.flightModes(_vehicle));
    QVERIFY(_vehicle->setProperty("guidedMode", true));
    QCOMPARE(testModeFactory.plugin.guidedModeRequests, QList<bool>{true});
}

void TestVehicleState::linkStatisticsFromProtocol()
{
    connectVehicle();
    QSignalSpy statusSpy(_vehicle, &Vehicle::mavlinkStatusChanged);
    // The protocol reports every 32nd message of a system.
    for (int i = 0; i < 40; ++i) {
        _peer->sendHeartbeat();
    }
    QTRY_VERIFY_WITH_TIMEOUT(statusSpy.count() >= 1, 30000);
    const uint8_t channel = _link->mavlinkChannel();
    QVERIFY(_vehicle->mavlinkReceivedCount() >= 32);
    QCOMPARE(_vehicle->mavlinkReceivedCount() % 32, 0ull);
    // The protocol may have counted further messages since the last report, hence not equal.
    QVERIFY(_vehicle->mavlinkReceivedCount() <= _fixture.protocol()->receivedCount(channel));
    QCOMPARE(_vehicle->mavlinkSentCount(), _vehicle->mavlinkReceivedCount() + _vehicle->mavlinkLossCount());

    // Another system's statistics are not this vehicle's.
    const qulonglong received = _vehicle->mavlinkReceivedCount();
    const int reports = statusSpy.count();
    // The arguments are system id, sent, received, lost and percent lost: 900 of 1000 received
    // leaves 100, or 10 percent. The signal is emitted directly, so that the id can be one that no
    // peer uses.
    emit _fixture.protocol()->mavlinkMessageStatus(99, 1000, 900, 100, 10.0f);
    QCOMPARE(statusSpy.count(), reports);
    QCOMPARE(_vehicle->mavlinkReceivedCount(), received);
    emit _fixture.protocol()->mavlinkMessageStatus(7, 1000, 900, 100, 10.0f);
    QCOMPARE(statusSpy.count(), reports + 1);
    QCOMPARE(_vehicle->mavlinkLossCount(), 100ull);
    QCOMPARE(_vehicle->mavlinkLossPercent(), 10.0f);
}

// The distance needs both positions: it is NaN with neither, still NaN with the ground station's
// alone, and 250 m once the vehicle reports too.
void TestVehicleState::distanceToGroundStation()
{
    connectVehicle();
    QVERIFY(std::isnan(_vehicle->distanceToGCS()->rawValue().toDouble()));

    // The ground station's position from an NMEA device on a pseudo-terminal.
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QSerialPort port;
    port.setPortName(pty.slavePath());
    VyrPositionManager* positionManager = _fixture.toolbox()->positionManager();
    positionManager->setNmeaSourceDevice(&port);
    // Takes the device away on every way out, including the early return of a failed check. It is
    // declared after port and pty, so it runs before they are destroyed and the manager is not
    // left with a device that is gone.
    struct DropDevice {
        VyrPositionManager* manager;
        ~DropDevice() { manager->setNmeaSourceDevice(nullptr); }
    } dropDevice{positionManager};
    QSignalSpy gcsSpy(positionManager, &VyrPositionManager::gcsPositionChanged);
    QVERIFY(pty.write("$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n"));
    QTest::qWait(50);
    QVERIFY(pty.write("$GPRMC,092751.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*42\r\n"
                      "$GPGGA,092751.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*77\r\n"
                      "$GPRMC,092752.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*41\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(gcsSpy.count() >= 1, 30000);
    const QGeoCoordinate gcs = positionManager->gcsPosition();
    QVERIFY(gcs.isValid());
    // Still unknown while the vehicle has no position of its own.
    QVERIFY(std::isnan(_vehicle->distanceToGCS()->rawValue().toDouble()));

    // The vehicle reports a position 250 m north of the ground station.
    const QGeoCoordinate north = gcs.atDistanceAndAzimuth(250.0, 0.0);
    sendGlobalPosition(north.latitude(), north.longitude());
    // The tolerance is wide against the cut to 1e-7 degree, which is about a centimetre.
    QVERIFY(qAbs(_vehicle->distanceToGCS()->rawValue().toDouble() - 250.0) < 0.5);
}

void TestVehicleState::highLatencyLinkSkipsConnectRequests()
{
    // A link that cannot answer the connect requests: nothing is asked, the sequence still ends.
    quint16 hlPort = 0;
    // The third argument marks the link as high latency. The first link is closed afterwards, so
    // that this one is all the vehicle has.
    SharedLinkInterfacePtr hlLink = _fixture.addUdpLink(QStringLiteral("Satellite"), &hlPort, true);
    QVERIFY(hlLink);
    _link->disconnect();
    _peer = new MockVehiclePeer(hlPort, 7, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QObject context;
    bool completeSeen = false;
    // Looks at the state at the moment of the announcement: the connect sequence must have ended
    // by then, not some time later.
    connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded, &context, [&](Vehicle* vehicle) {
        completeSeen = vehicle->isInitialConnectComplete();
    });
    // The test sends no heartbeat; the summary message alone must create the vehicle.
    _peer->sendHighLatency2();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
    QVERIFY(completeSeen);
    QVERIFY(_vehicle->isInitialConnectComplete());
    QVERIFY(!_vehicle->capabilitiesKnown());
    QVERIFY(_vehicle->initialPlanRequestComplete());
    QCOMPARE(_vehicle->loadProgress(), 0.0f);
    // Used as a 300 ms window to collect commands. Its result is not checked, since other commands
    // are allowed; the loop rules out message requests alone.
    _peer->noMessageWithin(MAVLINK_MSG_ID_COMMAND_LONG, 300);
    for (const mavlink_message_t& message : _peer->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        QVERIFY(command.command != MAV_CMD_REQUEST_MESSAGE);
    }
}

// Texts go straight into the handler, without the peer. The vehicle counts them while it is the
// active one, so that state is waited for first.
void TestVehicleState::statusTextCounters()
{
    connectVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    UASMessageHandler* handler = _fixture.toolbox()->uasMessageHandler();
    QSignalSpy formatted(_vehicle, &Vehicle::newFormattedMessage);

    handler->handleTextMessage(7, 1, MAV_SEVERITY_WARNING, QStringLiteral("Low battery"));
    QCOMPARE(_vehicle->newMessageCount(), 1);
    QCOMPARE(_vehicle->messageType(), int(Vehicle::MessageWarning));
    QCOMPARE(formatted.count(), 1);

    handler->handleTextMessage(7, 1, MAV_SEVERITY_ERROR, QStringLiteral("Compass failure"));
    QCOMPARE(_vehicle->messageType(), int(Vehicle::MessageError));
    QVERIFY(_vehicle->latestError().contains(QStringLiteral("Compass failure")));

    // A later normal or warning text does not lower the shown type.
    handler->handleTextMessage(7, 1, MAV_SEVERITY_INFO, QStringLiteral("Takeoff"));
    handler->handleTextMessage(7, 1, MAV_SEVERITY_WARNING, QStringLiteral("Wind"));
    QCOMPARE(_vehicle->messageType(), int(Vehicle::MessageError));
    QCOMPARE(_vehicle->newMessageCount(), 4);
    QCOMPARE(_vehicle->messageCount(), 4);

    // Cleared: the counters go to zero, the latest error stays.
    const QString latestError = _vehicle->latestError();
    handler->clearMessages();
    QCOMPARE(_vehicle->newMessageCount(), 0);
    QCOMPARE(_vehicle->messageCount(), 0);
    QCOMPARE(_vehicle->messageType(), int(Vehicle::MessageNone));
    QCOMPARE(_vehicle->latestError(), latestError);

    // A vehicle that is not the active one leaves the counts to the active vehicle.
    _fixture.manager()->setActiveVehicle(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.manager()->activeVehicle() == nullptr, 30000);
    handler->handleTextMessage(7, 1, MAV_SEVERITY_ERROR, QStringLiteral("Not counted here"));
    QCOMPARE(_vehicle->newMessageCount(), 0);
    // With no active vehicle the error stays in the handler, where takeErrorCount() finds one.
    QCOMPARE(handler->takeErrorCount(), 1);
}

void TestVehicleState::flightTimeFollowsArming()
{
    connectVehicle();
    // Disarmed, the flight time does not run.
    _fixture.clock.advance(5000);
    QCOMPARE(_vehicle->flightTime()->rawValue().toDouble(), 0.0);
    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 30000);
    QCOMPARE(_vehicle->flightTime()->rawValue().toDouble(), 0.0);

    // Updated once a second while armed.
    _fixture.clock.advance(12500);
    // 12500 ms contain twelve whole seconds; the half second is shown only when the thirteenth is
    // full.
    QCOMPARE(_vehicle->flightTime()->rawValue().toDouble(), 12.0);
    _fixture.clock.advance(500);
    QCOMPARE(_vehicle->flightTime()->rawValue().toDouble(), 13.0);

    _peer->sendHeartbeat(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 30000);
    // Read after the disarm as the value to hold; the real-time wait above does not move the
    // manual clock.
    const double atDisarm = _vehicle->flightTime()->rawValue().toDouble();
    _fixture.clock.advance(5000);
    QCOMPARE(_vehicle->flightTime()->rawValue().toDouble(), atDisarm);
}

void TestVehicleState::rebootFailureShown()
{
    connectVehicle();
    // The reboot alone is refused, so the shown message must come from its result and not from
    // another command.
    _peer->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        return command.command == MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN ? int(MAV_RESULT_DENIED) : int(MAV_RESULT_ACCEPTED);
    });
    _vehicle->rebootVehicle();
    const mavlink_command_long_t command = waitForCommand(MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN);
    QCOMPARE(command.param1, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.feedback.messages, QStringList{QStringLiteral("Vehicle reboot failed.")}, 30000);
}

void TestVehicleState::currentMissionSequenceWithoutHome()
{
    connectVehicle();
    // This plugin does not send the home position: the plan's item 3 is the vehicle's item 2.
    _vehicle->setCurrentMissionSequence(3);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_MISSION_SET_CURRENT));
    mavlink_mission_set_current_t setCurrent;
    mavlink_msg_mission_set_current_decode(&_peer->received(MAVLINK_MSG_ID_MISSION_SET_CURRENT).at(0), &setCurrent);
    QCOMPARE(int(setCurrent.seq), 2);
    QCOMPARE(int(setCurrent.target_system), 7);
    QCOMPARE(int(setCurrent.target_component), int(MAV_COMP_ID_AUTOPILOT1));
}

void TestVehicleState::motorTestFields()
{
    connectVehicle();
    // The command's parameters are, in order, motor, throttle type, throttle, timeout in seconds,
    // motor count, test order and an unused one. The 3, 15 and 2 of this call land in places 1, 3
    // and 4.
    _vehicle->motorTest(3, 15, 2, false);
    const mavlink_command_long_t command = waitForCommand(MAV_CMD_DO_MOTOR_TEST);
    QCOMPARE(int(command.command), int(MAV_CMD_DO_MOTOR_TEST));
    const QList<float> got{command.param1, command.param2, command.param3, command.param4,
                           command.param5, command.param6, command.param7};
    QCOMPARE(got, (QList<float>{3, float(MOTOR_TEST_THROTTLE_PERCENT), 15, 2, 0, float(MOTOR_TEST_ORDER_BOARD), 0}));
}

void TestVehicleState::landedStateAndLanding()
{
    connectVehicle();
    auto send = [this](uint8_t landedState) {
        mavlink_message_t message;
        mavlink_msg_extended_sys_state_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, MAV_VTOL_STATE_UNDEFINED, landedState);
        QSignalSpy spy(_vehicle, &Vehicle::messagesReceivedChanged);
        _peer->sendMessage(message);
        QVERIFY(spy.wait(30000));
    };
    // Landing while disarmed: flying, but landing only changes while armed.
    send(MAV_LANDED_STATE_LANDING);
    QVERIFY(_vehicle->flying());
    QVERIFY(!_vehicle->landing());

    _peer->sendHeartbeat(MAV_MODE_FLAG_SAFETY_ARMED, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 30000);
    // The same state as before, but now the vehicle is armed, so landing is taken over.
    send(MAV_LANDED_STATE_LANDING);
    QVERIFY(_vehicle->landing());
    send(MAV_LANDED_STATE_ON_GROUND);
    QVERIFY(!_vehicle->flying());
    QVERIFY(!_vehicle->landing());
    // An unknown landed state changes nothing.
    send(MAV_LANDED_STATE_IN_AIR);
    send(MAV_LANDED_STATE_UNDEFINED);
    QVERIFY(_vehicle->flying());
}

// Gyro, GPS and prearm check are present and enabled, and the gyro alone is healthy, so GPS and
// prearm check remain as unhealthy. The prearm bit makes the readiness known, and its missing
// health makes the vehicle not ready.
void TestVehicleState::sysStatusSensorBits()
{
    connectVehicle();
    const uint32_t present = MAV_SYS_STATUS_SENSOR_3D_GYRO | MAV_SYS_STATUS_SENSOR_GPS | MAV_SYS_STATUS_PREARM_CHECK;
    const uint32_t health  = MAV_SYS_STATUS_SENSOR_3D_GYRO;
    mavlink_message_t message;
    mavlink_msg_sys_status_pack_chan(7, 1, MockVehiclePeer::kPackChannel, &message, present, present, health,
                                     500, 12000, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QSignalSpy readySpy(_vehicle, &Vehicle::readyToFlyAvailableChanged);
    _peer->sendMessage(message);
    QVERIFY(readySpy.wait(30000));
    QVERIFY(_vehicle->readyToFlyAvailable());
    QVERIFY(!_vehicle->readyToFly());
    QVERIFY(!_vehicle->allSensorsHealthy());
    QCOMPARE(_vehicle->sensorsPresentBits(), int(present));
    QCOMPARE(_vehicle->sensorsHealthBits(), int(health));
    QCOMPARE(_vehicle->sensorsUnhealthyBits(), int(MAV_SYS_STATUS_SENSOR_GPS | MAV_SYS_STATUS_PREARM_CHECK));
}

QTEST_MAIN(TestVehicleState)
void TestVehicleState::collisionPreventionOnDefaultComponent()
{
    // System 7, autopilot component 1: the parameter is on component 1, not on a component 7.
    _peer = new MockVehiclePeer(_port, 7, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _responder = new AutopilotVersionResponder(_peer, 0, 0xE00C);
    // Must exist before the heartbeat, because the parameter list is requested during the connect.
    auto* params = new MockParamServer(_peer, MAV_COMP_ID_AUTOPILOT1, _peer);
    // A CP_DIST of 5 is read as enabled, and the -1 that stop() writes as disabled.
    params->addParam(QStringLiteral("CP_DIST"), MAV_PARAM_TYPE_REAL32, QVariant(5.0f));
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(7);
    QVERIFY(_vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 30000);

    VehicleObjectAvoidance* avoidance = _vehicle->objectAvoidance();
    QVERIFY(avoidance->enabled());
    QSignalSpy changed(avoidance, &VehicleObjectAvoidance::objectAvoidanceChanged);
    avoidance->stop();
    // Compared without waiting: the signal comes from the call itself, before the vehicle has
    // confirmed the new value.
    QCOMPARE(changed.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!params->sets().isEmpty(), 30000);
    const mavlink_param_set_t set = params->sets().last();
    // param_id has 16 bytes and no closing zero when full, so the length is searched for within
    // the field.
    QCOMPARE(QByteArray(set.param_id, int(qstrnlen(set.param_id, sizeof(set.param_id)))), QByteArray("CP_DIST"));
    QCOMPARE(set.param_value, -1.0f);
    QCOMPARE(int(set.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QTRY_VERIFY_WITH_TIMEOUT(!avoidance->enabled(), 30000);
}

void TestVehicleState::silentParametersDoNotStopTheConnect()
{
    // A vehicle that never answers the parameter list request, but serves its (empty) plans.
    connectVehicle();
    // The plan step follows the parameter step, so a server created now is still in time. Its
    // answers let the sequence finish.
    new MockMissionServer(_peer, MAV_COMP_ID_AUTOPILOT1, _peer);
    // The loop jumps 5 s at a time, which could otherwise count as a lost link.
    _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    QVERIFY(!_vehicle->isInitialConnectComplete());

    // Up to ten rounds of 5 s, 50 s on the manual clock, until the parameter manager gives up. The
    // short real wait lets the repeated requests and the heartbeat pass through the sockets.
    for (int i = 0; i < 10 && !_vehicle->parameterManager()->parametersReady(); ++i) {
        _peer->sendHeartbeat();
        _fixture.clock.advance(5000);
        QTest::qWait(20);
    }
    QVERIFY(_vehicle->parameterManager()->parametersReady());
    // Ready here means that the waiting is over, not that parameters arrived; missingParameters()
    // tells the difference.
    QVERIFY(_vehicle->parameterManager()->missingParameters());
    QVERIFY2(!_fixture.feedback.messages.filter(QStringLiteral("did not respond to request for parameters")).isEmpty(),
             qPrintable(_fixture.feedback.messages.join(QLatin1Char('|'))));

    // The connect sequence goes on: the plan is downloaded and the connection completes.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->isInitialConnectComplete(), 30000);
    // Shows that the plan was really asked for and the step not merely skipped.
    QVERIFY(_peer->receivedCount(MAVLINK_MSG_ID_MISSION_REQUEST_LIST) >= 1);
}

#include "tst_VehicleState.moc"
