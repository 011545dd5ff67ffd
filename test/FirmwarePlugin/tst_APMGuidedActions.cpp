// ArduPilot guided actions and vehicle operations against a scripted ArduPilot vehicle on
// loopback UDP that takes mode changes and arming the way a vehicle does: what reaches the
// vehicle, field by field and in order, and the texts the user sees. The vehicle clock is moved
// by hand; the validation waits move it and then let the vehicle catch up with the peer.

#include "APMAutoPilotPlugin.h"
#include "APMFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "FirmwareUpgradeSettings.h"
#include "LoopbackHttpServer.h"
#include "MAVLinkProtocol.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "MockAutopilotState.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ReceivedCommands.h"
#include "PlanTestVehicle.h"
#include "SettingsManager.h"
#include "UASMessageHandler.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VideoSettings.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QTcpServer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The scripted vehicle is created with this id, the telemetry packed by hand carries it, and the
// tests expect it back as target_system in what the program sends. All three must stay equal, or
// the vehicle object would take no notice of the packed messages.
constexpr uint8_t kSystemId = 1;

// Custom modes of the mode tables.
constexpr uint32_t kCopterStabilize = 0, kCopterAuto = 3, kCopterGuided = 4, kCopterRTL = 6, kCopterBrake = 17,
                   kCopterSmartRTL = 21;
// The numbers belong to one kind of vehicle each and overlap: 4 is Guided for a copter but Hold
// for a rover, and 12 is Loiter for a plane but Smart RTL for a rover. A mode number in an
// expected list is therefore to be read together with the row's vehicle type.
constexpr uint32_t kPlaneAuto = 10, kPlaneRTL = 11, kPlaneLoiter = 12, kPlaneGuided = 15;
constexpr uint32_t kRoverHold = 4, kRoverRTL = 11, kRoverSmartRTL = 12;

using ModeList = QList<uint>;

// Builds the expected trace of a step the vehicle does not take: three tries of "mode 6" give
// three equal entries. A count of zero gives an empty list.
QStringList repeated(int count, const QString& text)
{
    QStringList list;
    for (int i = 0; i < count; i++) {
        list.append(text);
    }
    return list;
}

} // namespace

// Lets a test table column hold a mode list. The macro specializes a Qt template, so it has to
// stand at global scope, outside the anonymous namespace that defines the alias.
Q_DECLARE_METATYPE(ModeList)

class TestAPMGuidedActions : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each data row, not just around each test function,
    // so a row starts with a fresh fixture and no vehicle.
    void init();
    void cleanup();

    void modeActions_data();
    void modeActions();
    void guidedModeProperty();
    void advancedConfig();
    void minimumTakeoffAltitude_data();
    void minimumTakeoffAltitude();
    void takeoff_data();
    void takeoff();
    void startMission_data();
    void startMission();
    void planeStartsAtFirstItem_data();
    void planeStartsAtFirstItem();
    void gotoLocation_data();
    void gotoLocation();
    void armRefusalInsideAction_data();
    void armRefusalInsideAction();
    void quadPlaneKnownByItsVtolState_data();
    void quadPlaneKnownByItsVtolState();
    void vtolTransition_data();
    void vtolTransition();
    void refusedCommandGivesVehicleReason();
    void guidedCapabilities_data();
    void guidedCapabilities();
    void landingApproachAltitude_data();
    void landingApproachAltitude();
    void changeAltitude_data();
    void changeAltitude();
    void hobbsMeter_data();
    void hobbsMeter();
    void latestVersionFile_data();
    void latestVersionFile();
    void latestStableWarning();
    void offlineEditingVersions_data();
    void offlineEditingVersions();
    void soloVideoLink_data();
    void soloVideoLink();

private:
    /// Connects a scripted ArduPilot vehicle of the type with these parameters (sent as
    /// ArduPilot sends them, as floats), through the whole connect sequence.
    Vehicle* connectVehicle(MAV_TYPE type = MAV_TYPE_QUADROTOR, const QVariantMap& parameters = {});
    /// Sets the peer's state and waits until the vehicle shows it.
    bool     setState(uint32_t customMode, bool armed, uint8_t systemStatus = MAV_STATE_STANDBY);
    /// Lets everything the vehicle sent reach the peer, and the peer's answers the vehicle.
    bool     catchUp();
    /// Sends GLOBAL_POSITION_INT with the two altitudes (metres).
    bool     sendPosition(double amsl, double relative);
    /// Lets what is under way arrive, then forgets what the peer received so far.
    bool     settle();
    QList<mavlink_command_long_t> commands(uint16_t command) const;
    /// What the peer received of the guided actions' messages, in order: "mode <custom mode>",
    /// "command <id>", "guided item", "position target". The plugin's stream and home-position
    /// requests of the stream watchdog are left out.
    QStringList sent() const;
    Vehicle* offlineVehicle(MAV_TYPE type);

    // Declared first and so destroyed last: the members below use its clock, toolbox and link.
    VehicleTestFixture                      _fixture;
    // Hands out the peer that _peer points to, so it has to outlive whatever holds that pointer.
    std::unique_ptr<PlanTestVehicle>        _plan;
    // Answers the commands the peer receives; a test can make it ignore a command or give a fixed
    // result.
    std::unique_ptr<MockCommandResponder>   _commands;
    // Keeps the mode and armed state the scripted vehicle reports. It holds a raw pointer to
    // _commands and must be destroyed before it.
    std::unique_ptr<MockAutopilotState>     _state;
    // Used by the tests that need no link; null in the others.
    std::unique_ptr<Vehicle>                _offline;
    // Not owned. It stays null until connectVehicle() has connected, and cleanup() sets it back to
    // null.
    Vehicle*                                _vehicle = nullptr;
    MockVehiclePeer*                        _peer = nullptr;
    // Counts the validation pauses of the running action. A test that wants the count of a single
    // action sets it to zero just before.
    int                                     _pauses = 0;
};

// The plugin waits for a mode change or an arm by pausing and looking again. The hook replaces
// that pause: it moves the manual clock by the same time and then lets the peer answer, so a wait
// costs almost no real time and its length can be checked by counting pauses.
void TestAPMGuidedActions::init()
{
    _fixture.setUp();
    _pauses = 0;
    FirmwarePlugin::setValidationPauseForTesting([this](int msecs) {
        _pauses++;
        _fixture.clock.advance(msecs);
        // QVERIFY leaves the lambda alone when it fails. The row is marked as failed, but the
        // action under test runs on to its end.
        QVERIFY(catchUp());
    });
}

// The order matters. The hook captures this object and uses the peer and the state, so it goes
// first. The offline vehicle holds the toolbox's plugin manager and goes before tearDown(). The
// state points to the responder and both point to the peer, so they go before the plan that
// provides the peer.
void TestAPMGuidedActions::cleanup()
{
    FirmwarePlugin::setValidationPauseForTesting(nullptr);
    _offline.reset();
    _state.reset();
    _commands.reset();
    _fixture.tearDown();
    _plan.reset();
    _vehicle = nullptr;
    _peer = nullptr;
    // Undoes what latestStableWarning() switches off. It is done here so that it also happens when
    // that test stops early at a failed check.
    VyrApplication::setRunningUnitTests(true);
}

// Returns null when the connect or the first state exchange fails, so callers wrap it in QVERIFY.
// On success the vehicle is in mode 0, disarmed and on standby, the peer's log of received
// messages is empty and no user message is pending; the tests count from that point.
Vehicle* TestAPMGuidedActions::connectVehicle(MAV_TYPE type, const QVariantMap& parameters)
{
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, type, kSystemId);
    // Has to be set before connect(), because the parameters are transferred during the connect
    // sequence.
    _plan->params()->setFloatValues(true);
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        // The C++ type of the table value picks the declared type: 3725 is an int and becomes
        // INT32, 300.0f is a float and becomes REAL32. A plain double such as 300.0 also ends up
        // as REAL32.
        const bool integer = it.value().userType() == QMetaType::Int;
        _plan->params()->addParam(it.key(), integer ? MAV_PARAM_TYPE_INT32 : MAV_PARAM_TYPE_REAL32, it.value());
    }
    _peer = _plan->peer();
    _vehicle = _plan->connect();
    if (!_vehicle) {
        return nullptr;
    }
    // The tests move the clock for seconds without heartbeats.
    _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(false);
    _commands = std::make_unique<MockCommandResponder>(_peer);
    // Takes the responder's pointer, so the responder must exist first.
    _state = std::make_unique<MockAutopilotState>(_peer, _commands.get());
    // Mode 0 and disarmed are the baseline that the failure checks of the takeoff and mode tests
    // return to. settle() then drops the traffic of the connect sequence, which would otherwise
    // show up in sent().
    if (!setState(0, false) || !settle()) {
        return nullptr;
    }
    // Messages shown while connecting do not belong to the action under test. A test that wants to
    // see one of those cannot use this method.
    _fixture.feedback.clear();
    return _vehicle;
}

// Works in three steps that cannot be swapped: push the program's pending writes out, let the peer
// read and answer them, then run the event loop until the vehicle's base mode, custom mode and
// armed flag equal the scripted ones. Gives false after five seconds without a match. Only _peer
// is checked for null; _vehicle and _state must be set.
bool TestAPMGuidedActions::catchUp()
{
    if (!_peer || !_fixture.flushLinkWrites()) {
        return false;
    }
    // Loopback datagrams are in the peer's socket once written: the peer answers them now, and
    // the vehicle then shows what the peer reported.
    _peer->processPendingDatagrams();
    // The wait ends as soon as the three values agree, at once if they already do. An answer that
    // changes none of them, such as a command result, may still be on its way; tests that need one
    // wait for it separately.
    return QTest::qWaitFor([this]() {
        return _vehicle->baseMode() == _state->baseMode() && _vehicle->customMode() == _state->customMode()
               && _vehicle->armed() == _state->armed();
    }, 5000);
}

// Catching up has to come before the clearing: a frame still on its way would otherwise arrive
// afterwards and count as part of the next action. User messages are not cleared here.
bool TestAPMGuidedActions::settle()
{
    if (!catchUp()) {
        return false;
    }
    _peer->clearReceived();
    _state->clearModeRequests();
    return true;
}

// A vehicle counts as flying when it is armed and its status is active: (3, true,
// MAV_STATE_ACTIVE) is a flying copter in Auto, while (3, true) with the default standby is armed
// on the ground. The method waits for that result too, so a caller can rely on flying()
// afterwards.
bool TestAPMGuidedActions::setState(uint32_t customMode, bool armed, uint8_t systemStatus)
{
    _state->setState(customMode, armed, systemStatus);
    if (!catchUp()) {
        return false;
    }
    // The flying state follows from a heartbeat of a vehicle already known to be armed.
    const bool flying = armed && systemStatus == MAV_STATE_ACTIVE;
    _state->sendHeartbeat();
    return QTest::qWaitFor([this, flying]() { return _vehicle->flying() == flying; }, 5000);
}

// The message carries millimetres and 1e-7 degrees: 488.0 m is sent as 488000, and 473977420 is
// latitude 47.397742. The wait compares doubles exactly, which works for the whole metres used
// here; a height with a part below a millimetre is cut off by the cast and would time out.
bool TestAPMGuidedActions::sendPosition(double amsl, double relative)
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message, 0,
                                              473977420, 85455940, int32_t(amsl * 1000), int32_t(relative * 1000), 0, 0, 0, 0);
    _peer->sendMessage(message);
    return QTest::qWaitFor([this, relative]() { return _vehicle->altitudeRelative()->rawValue().toDouble() == relative; }, 5000);
}

QList<mavlink_command_long_t> TestAPMGuidedActions::commands(uint16_t command) const
{
    return receivedCommandLongs(*_peer, command);
}

// Turns the peer's log into short texts so that a test can compare the order of different message
// types in one list. The log reaches back to the last settle(), so what is listed is the work of
// the action under test.
QStringList TestAPMGuidedActions::sent() const
{
    QStringList sent;
    for (const mavlink_message_t& message : _peer->received()) {
        switch (message.msgid) {
        case MAVLINK_MSG_ID_SET_MODE:
            sent.append(QStringLiteral("mode %1").arg(mavlink_msg_set_mode_get_custom_mode(&message)));
            break;
        case MAVLINK_MSG_ID_COMMAND_LONG: {
            const uint16_t command = mavlink_msg_command_long_get_command(&message);
            if (command != MAV_CMD_SET_MESSAGE_INTERVAL) {
                sent.append(QStringLiteral("command %1").arg(command));
            }
            break;
        }
        // Counts as the go-to target because the tests only read plans from the vehicle. Reading
        // sends requests, not items.
        case MAVLINK_MSG_ID_MISSION_ITEM:
            sent.append(QStringLiteral("guided item"));
            break;
        case MAVLINK_MSG_ID_MISSION_SET_CURRENT:
            // The sequence number is part of the text, so that a start from the wrong item shows
            // up in the comparison.
            sent.append(QStringLiteral("set current %1").arg(mavlink_msg_mission_set_current_get_seq(&message)));
            break;
        case MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED:
            sent.append(QStringLiteral("position target"));
            break;
        // Heartbeats, mission requests and other background traffic are dropped here, which keeps
        // the expected lists independent of their timing.
        default:
            break;
        }
    }
    return sent;
}

// Makes a vehicle without a link, whose answers come from its type and plugin alone. The object
// belongs to _offline: the returned pointer is valid until the next call or cleanup().
Vehicle* TestAPMGuidedActions::offlineVehicle(MAV_TYPE type)
{
    _offline = std::make_unique<Vehicle>(MAV_AUTOPILOT_ARDUPILOTMEGA, type, _fixture.toolbox()->firmwarePluginManager());
    return _offline.get();
}

//-----------------------------------------------------------------------------
// Mode-only actions

void TestAPMGuidedActions::modeActions_data()
{
    // The MAV_TYPE as a plain number, which the test casts back. The row names tell the kinds: 1
    // plane, 2 copter, 10 rover, 12 sub.
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("customMode");    // -1: no SET_MODE at all
    QTest::addColumn<QString>("refusal");   // the message when the vehicle stays where it is

    const QString pauseRefused = QStringLiteral("Unable to pause vehicle.");
    const QString rtlRefused   = QStringLiteral("Unable to return: Vehicle failed to change to RTL mode.");
    const QString smartRefused = QStringLiteral("Unable to return: Vehicle failed to change to Smart RTL mode.");
    // Guided alone is a step of other actions, which say what failed.
    QTest::newRow("copter guided")      << 2  << "guided"   << int(kCopterGuided) << "";
    // Leaving guided mode is a pause underneath: it asks for the same Brake mode as the pause row
    // and fails with the same message.
    QTest::newRow("copter leave guided") << 2 << "unguided" << int(kCopterBrake) << pauseRefused;
    QTest::newRow("copter pause")       << 2  << "pause"    << int(kCopterBrake) << pauseRefused;
    QTest::newRow("copter rtl")         << 2  << "rtl"      << int(kCopterRTL) << rtlRefused;
    QTest::newRow("copter smart rtl")   << 2  << "smartRtl" << int(kCopterSmartRTL) << smartRefused;
    QTest::newRow("plane pause")        << 1  << "pause"    << int(kPlaneLoiter) << pauseRefused;
    QTest::newRow("plane rtl")          << 1  << "rtl"      << int(kPlaneRTL) << rtlRefused;
    QTest::newRow("rover pause")        << 10 << "pause"    << int(kRoverHold) << pauseRefused;
    QTest::newRow("rover rtl")          << 10 << "rtl"      << int(kRoverRTL) << rtlRefused;
    QTest::newRow("rover smart rtl")    << 10 << "smartRtl" << int(kRoverSmartRTL) << smartRefused;
    // The sub has no pause mode: nothing goes to the vehicle, and the operator is told.
    QTest::newRow("sub pause")          << 12 << "pause"    << -1 << "Pause not supported by vehicle.";
}

// Runs the same action twice on one connection, first against a vehicle that obeys and then
// against one that keeps its mode. For "copter rtl" the first run gives one request for mode 6 and
// no message; the second gives "mode 6" three times, the vehicle stays in mode 0 and the refusal
// is shown.
void TestAPMGuidedActions::modeActions()
{
    QFETCH(int, mavType);
    QFETCH(QString, action);
    QFETCH(int, customMode);
    QFETCH(QString, refusal);

    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType)));
    // Only a kind with a mode to pause in is offered Pause.
    QCOMPARE(_vehicle->pauseVehicleSupported(), mavType != 12);
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();

    // A vehicle that takes the mode: one SET_MODE, and the vehicle is in that mode.
    const auto run = [&]() {
        // The action names of the table are matched here, and whatever is not matched falls
        // through to the return action. A new name needs its own branch.
        if (action == QLatin1String("guided")) {
            plugin->setGuidedMode(_vehicle, true);
        } else if (action == QLatin1String("unguided")) {
            plugin->setGuidedMode(_vehicle, false);
        } else if (action == QLatin1String("pause")) {
            plugin->pauseVehicle(_vehicle);
        } else {
            plugin->guidedModeRTL(_vehicle, action == QLatin1String("smartRtl"));
        }
    };
    run();
    QVERIFY(catchUp());
    // An unsupported action ends the test here, because there is no mode request that a second run
    // could have refused.
    if (customMode < 0) {
        QVERIFY(_peer->received(MAVLINK_MSG_ID_SET_MODE).isEmpty());
        QCOMPARE(_fixture.feedback.messages, QStringList{ refusal });
        return;
    }
    QVERIFY(_fixture.feedback.messages.isEmpty());
    // Exactly one request also makes the first() below valid, which would fail on an empty list.
    QCOMPARE(_state->modeRequests(), ModeList{ uint(customMode) });
    QCOMPARE(_vehicle->customMode(), uint32_t(customMode));
    mavlink_set_mode_t setMode;
    mavlink_msg_set_mode_decode(&_peer->received(MAVLINK_MSG_ID_SET_MODE).first(), &setMode);
    QCOMPARE(int(setMode.target_system), int(kSystemId));
    // Compared as a whole value, not as a bit test: the request carries no other base mode flag,
    // such as the armed one.
    QCOMPARE(int(setMode.base_mode), int(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));

    // A vehicle that stays where it is: three tries, then the action gives up.
    QVERIFY(setState(kCopterStabilize, false));
    QVERIFY(settle());
    _state->setRefuseAllModes(true);
    _pauses = 0;
    run();
    QVERIFY(catchUp());
    QCOMPARE(sent(), repeated(3, QStringLiteral("mode %1").arg(customMode)));
    // 39 pauses for three requests make thirteen per request on average. The number follows from
    // the plugin's retry count and wait length and changes with either of them.
    QCOMPARE(_pauses, 39);
    QCOMPARE(_vehicle->customMode(), uint32_t(0));
    // The messages were not cleared between the two runs. They were checked to be empty after the
    // first one, so what is listed here comes from the second. The "guided" row expects silence,
    // as its refusal text is empty.
    QCOMPARE(_fixture.feedback.messages, refusal.isEmpty() ? QStringList() : QStringList{ refusal });
}

// Checks the property on the vehicle rather than the plugin call: the setter reaches the vehicle
// as a mode change, and the value and its change signal follow from the mode the vehicle reports
// back.
void TestAPMGuidedActions::guidedModeProperty()
{
    QVERIFY(connectVehicle());
    // An ArduPilot vehicle gets the ArduPilot setup-page provider, owned by the vehicle.
    auto* autopilot = qobject_cast<APMAutoPilotPlugin*>(_vehicle->autopilotPlugin());
    QVERIFY(autopilot);
    QCOMPARE(autopilot->parent(), static_cast<QObject*>(_vehicle));
    QCOMPARE(autopilot->vehicle(), _vehicle);

    QSignalSpy guidedChanged(_vehicle, &Vehicle::guidedModeChanged);
    QVERIFY(!_vehicle->guidedMode());
    _vehicle->setGuidedMode(true);
    QVERIFY(catchUp());
    QCOMPARE(_state->modeRequests(), ModeList{ kCopterGuided });
    QVERIFY(_vehicle->guidedMode());
    // One signal for one change. Mode reports that leave the guided state as it is must not add to
    // the count.
    QCOMPARE(guidedChanged.count(), 1);
    QCOMPARE(guidedChanged.last().first().toBool(), true);

    // Leaving guided mode pauses the copter: Brake.
    _vehicle->setGuidedMode(false);
    QVERIFY(catchUp());
    // The list holds both requests because nothing was settled in between. The extra parentheses
    // are needed: the macro would take the comma inside the braces as the start of another
    // argument.
    QCOMPARE(_state->modeRequests(), (ModeList{ kCopterGuided, kCopterBrake }));
    QVERIFY(!_vehicle->guidedMode());
    QCOMPARE(guidedChanged.count(), 2);
    QCOMPARE(guidedChanged.last().first().toBool(), false);
}

// The advanced setting decides whether Flip is among the offered modes. That is why
// flightModesChanged has to accompany advancedConfigChanged: a view that lists the modes would
// otherwise keep the old list.
void TestAPMGuidedActions::advancedConfig()
{
    QVERIFY(connectVehicle());
    QSignalSpy configChanged(_vehicle, &Vehicle::advancedConfigChanged);
    QSignalSpy modesChanged(_vehicle, &Vehicle::flightModesChanged);
    // Checked before the switch, so that finding Flip later proves the switch added it.
    QVERIFY(!_vehicle->firmwarePlugin()->flightModes(_vehicle).contains(QStringLiteral("Flip")));

    _vehicle->setAdvancedConfig(true);
    QVERIFY(_vehicle->advancedConfig());
    QCOMPARE(configChanged.count(), 1);
    QCOMPARE(configChanged.last().first().toBool(), true);
    QCOMPARE(modesChanged.count(), 1);
    QVERIFY(_vehicle->firmwarePlugin()->flightModes(_vehicle).contains(QStringLiteral("Flip")));

    // The same value again changes nothing.
    _vehicle->setAdvancedConfig(true);
    QCOMPARE(configChanged.count(), 1);
    QCOMPARE(modesChanged.count(), 1);

    _vehicle->setAdvancedConfig(false);
    QCOMPARE(configChanged.count(), 2);
    QCOMPARE(configChanged.last().first().toBool(), false);
    QCOMPARE(modesChanged.count(), 2);
    QVERIFY(!_vehicle->firmwarePlugin()->flightModes(_vehicle).contains(QStringLiteral("Flip")));
}

//-----------------------------------------------------------------------------
// Takeoff

void TestAPMGuidedActions::minimumTakeoffAltitude_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<double>("minimum");

    QTest::newRow("copter centimetres") << 2 << QVariantMap{ { "PILOT_TKOFF_ALT", 300.0f } } << 3.0;
    // The vehicle has the other kind's parameter here. A lookup by the wrong name would give 15 or
    // 0.15 instead of the 10 m fallback.
    QTest::newRow("copter missing")     << 2 << QVariantMap{ { "Q_RTL_ALT", 15.0f } } << 10.0;
    QTest::newRow("copter zero")        << 2 << QVariantMap{ { "PILOT_TKOFF_ALT", 0.0f } } << 10.0;
    // Both parameters are present, to show that a quadplane goes by Q_RTL_ALT even when the
    // copter's one exists.
    QTest::newRow("quadplane metres")   << 20 << QVariantMap{ { "Q_RTL_ALT", 15.0f }, { "PILOT_TKOFF_ALT", 300.0f } } << 15.0;
    QTest::newRow("quadplane missing")  << 20 << QVariantMap{ { "PILOT_TKOFF_ALT", 300.0f } } << 10.0;
}

void TestAPMGuidedActions::minimumTakeoffAltitude()
{
    QFETCH(int, mavType);
    QFETCH(QVariantMap, parameters);
    QFETCH(double, minimum);

    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType), parameters));
    QCOMPARE(_vehicle->minimumTakeoffAltitude(), minimum);
}

// The altitude sent is the larger of the request and the vehicle's minimum: a request of 25 with a
// minimum of 3 stays 25, and a request of 2 becomes 3. NaN as the request means no wish and gives
// the minimum.
void TestAPMGuidedActions::takeoff_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<double>("request");
    QTest::addColumn<bool>("positionKnown");
    QTest::addColumn<bool>("refuseGuided");
    QTest::addColumn<bool>("refuseArming");
    QTest::addColumn<double>("altitude");       // of the takeoff command; NaN: none sent
    QTest::addColumn<QString>("message");

    const QVariantMap copter = { { "PILOT_TKOFF_ALT", 300.0f } };
    const double none = qQNaN();
    QTest::newRow("above the minimum")  << 2  << copter << 25.0 << true << false << false << 25.0 << "";
    QTest::newRow("below the minimum")  << 2  << copter << 2.0  << true << false << false << 3.0  << "";
    QTest::newRow("no altitude asked")  << 2  << copter << none << true << false << false << 3.0  << "";
    QTest::newRow("no parameter")       << 2  << QVariantMap() << 2.0 << true << false << false << 10.0 << "";
    QTest::newRow("quadplane")          << 20 << QVariantMap{ { "Q_RTL_ALT", 15.0f } } << 2.0 << true << false << false << 15.0 << "";
    QTest::newRow("rover")              << 10 << QVariantMap() << 5.0 << true << false << false << none
                                        << "Vehicle does not support guided takeoff";
    QTest::newRow("plane")              << 1  << QVariantMap() << 5.0 << true << false << false << none
                                        << "Vehicle does not support guided takeoff";
    QTest::newRow("position unknown")   << 2  << copter << 5.0 << false << false << false << none
                                        << "Unable to takeoff, vehicle position not known.";
    QTest::newRow("guided refused")     << 2  << copter << 5.0 << true << true << false << none
                                        << "Unable to takeoff: Vehicle failed to change to Guided mode.";
    // The vehicle's refusal, as for a plain arm; the copter goes back to the mode it was in.
    QTest::newRow("arming refused")     << 2  << copter << 5.0 << true << false << true << none
                                        << "The vehicle refused to arm.";
}

// Drives the plugin's takeoff from the request to the last message and derives the expected trace
// from the row. A copter that agrees to everything receives "mode 4", "command 400", "command 22";
// one that refuses Guided receives "mode 4" three times and nothing else.
void TestAPMGuidedActions::takeoff()
{
    QFETCH(int, mavType);
    QFETCH(QVariantMap, parameters);
    QFETCH(double, request);
    QFETCH(bool, positionKnown);
    QFETCH(bool, refuseGuided);
    QFETCH(bool, refuseArming);
    QFETCH(double, altitude);
    QFETCH(QString, message);

    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType), parameters));
    // The row with an unknown position relies on this: no position may have come in with the
    // connect sequence.
    QVERIFY(std::isnan(_vehicle->altitudeAMSL()->rawValue().toDouble()));
    if (positionKnown) {
        QVERIFY(sendPosition(488.0, 0.0));
    }
    // Set after connecting and before settle(), so the refusals apply to the action alone.
    _state->setRefuseAllModes(refuseGuided);
    _state->setRefuseArming(refuseArming);
    QVERIFY(settle());

    _vehicle->firmwarePlugin()->guidedModeTakeoff(_vehicle, request);
    QVERIFY(catchUp());
    // A refusal waits a little for the vehicle's reason.
    _fixture.clock.advance(Vehicle::kArmReasonWaitMSecs);
    QVERIFY(catchUp());
    QCOMPARE(_fixture.feedback.messages, message.isEmpty() ? QStringList() : QStringList{ message });

    // The checks that need no exchange with the vehicle come first: with no position, or for a
    // kind without guided takeoff, not even a mode request goes out.
    const bool guidedTried = positionKnown && (mavType == 2 || mavType == 20);
    const uint32_t guided = mavType == 20 ? kPlaneGuided : kCopterGuided;
    QStringList expected;
    if (guidedTried) {
        // A refused mode is asked for three times and then ends the action, so the arm command is
        // expected only when Guided was taken.
        expected = repeated(refuseGuided ? 3 : 1, QStringLiteral("mode %1").arg(guided));
        if (!refuseGuided) {
            expected << QStringLiteral("command 400");
        }
        if (refuseArming) {
            // With arming refused, the vehicle is asked back to mode 0, in which settle() left it.
            // Without that step it would stay in Guided after a takeoff that did not happen.
            expected << QStringLiteral("mode 0");
        }
        if (!std::isnan(altitude)) {
            expected << QStringLiteral("command 22");
        }
    }
    // Guided first, then armed, then the takeoff.
    QCOMPARE(sent(), expected);

    const QList<mavlink_command_long_t> takeoffs = commands(MAV_CMD_NAV_TAKEOFF);
    if (std::isnan(altitude)) {
        QVERIFY(takeoffs.isEmpty());
        // A failed step leaves the vehicle in the mode it was in, disarmed.
        QCOMPARE(_vehicle->customMode(), 0u);
        QVERIFY(!_vehicle->armed());
        return;
    }
    QCOMPARE(takeoffs.count(), 1);
    const mavlink_command_long_t command = takeoffs.first();
    QCOMPARE(int(command.target_system), int(kSystemId));
    QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(command.param1, 0.0f);
    QCOMPARE(command.param2, 0.0f);
    QCOMPARE(command.param3, 0.0f);
    QCOMPARE(command.param4, 0.0f);
    // Parameters 5 and 6 would be a position; zero leaves them unused. The altitude travels in
    // parameter 7.
    QCOMPARE(command.param5, 0.0f);
    QCOMPARE(command.param6, 0.0f);
    QCOMPARE(command.param7, float(altitude));
    // Parameter 1 is 1 for arm and 0 for disarm. The first() is valid since the trace above
    // already showed the arm command.
    QCOMPARE(commands(MAV_CMD_COMPONENT_ARM_DISARM).first().param1, 1.0f);
    QVERIFY(_vehicle->armed());
}

//-----------------------------------------------------------------------------
// Start mission

void TestAPMGuidedActions::startMission_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("flying");
    QTest::addColumn<bool>("refuseModes");
    QTest::addColumn<bool>("refuseArming");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("message");

    const QString copterAuto    = QStringLiteral("mode %1").arg(kCopterAuto);
    const QString copterGuided  = QStringLiteral("mode %1").arg(kCopterGuided);
    const QString arm           = QStringLiteral("command 400");
    const QString missionStart  = QStringLiteral("command 300");
    QTest::newRow("flying copter")          << 2 << true  << true  << false << false << QStringList{ copterAuto } << "";
    QTest::newRow("flying copter refuses")  << 2 << true  << true  << true  << false << repeated(3, copterAuto)
                                            << "Unable to start mission: Vehicle failed to change to Auto mode.";
    QTest::newRow("copter on the ground")   << 2 << false << false << false << false
                                            << QStringList{ copterGuided, arm, missionStart } << "";
    QTest::newRow("armed copter")           << 2 << true  << false << false << false << QStringList{ missionStart } << "";
    // A plane starts from its first item (see planeStartsAtFirstItem).
    const QString firstItem     = QStringLiteral("set current 1");
    QTest::newRow("armed plane")            << 1 << true  << false << false << false
                                            << QStringList{ firstItem, QStringLiteral("mode %1").arg(kPlaneAuto) } << "";
    QTest::newRow("plane on the ground")    << 1 << false << false << false << false
                                            << QStringList{ firstItem, QStringLiteral("mode %1").arg(kPlaneGuided), arm,
                                                            QStringLiteral("mode %1").arg(kPlaneAuto) } << "";
    // In the air the current item is left alone, so the plane goes on with its mission where it is
    // instead of beginning again.
    QTest::newRow("flying plane")           << 1 << true  << true  << false << false
                                            << QStringList{ QStringLiteral("mode %1").arg(kPlaneAuto) } << "";
    QTest::newRow("guided refused")         << 2 << false << false << true  << false << repeated(3, copterGuided)
                                            << "Unable to start mission: Vehicle failed to change to Guided mode.";
    // The last entry is the way back to Stabilize, the mode before the action, after Guided was
    // taken but arming was not.
    QTest::newRow("arming refused")         << 2 << false << false << false << true
                                            << QStringList{ copterGuided, arm, QStringLiteral("mode %1").arg(kCopterStabilize) }
                                            << "The vehicle refused to arm.";
    // After a clear ArduPilot holds its home item alone: a start would arm it for nothing.
    QTest::newRow("copter holds home only") << 2 << false << false << false << false << QStringList()
                                            << "Unable to start mission: the vehicle holds no mission.";
    QTest::newRow("armed copter holds home only") << 2 << true << false << false << false << QStringList()
                                            << "Unable to start mission: the vehicle holds no mission.";
}

// The action decides by the mission the program has read from the vehicle, so the mission is
// loaded before the vehicle is put into the row's state.
void TestAPMGuidedActions::startMission()
{
    QFETCH(int, mavType);
    QFETCH(bool, armed);
    QFETCH(bool, flying);
    QFETCH(bool, refuseModes);
    QFETCH(bool, refuseArming);
    QFETCH(QStringList, sent);
    QFETCH(QString, message);

    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType)));
    // Home and two waypoints on the vehicle, or home alone.
    const bool holdsMission = !QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("home only"));
    // The count includes the home item: 3 is home and two waypoints, 1 is home alone.
    _plan->server()->setWaypoints(holdsMission ? 3 : 1);
    _vehicle->missionManager()->loadFromVehicle();
    QVERIFY(_plan->runUntil([this]() { return !_vehicle->missionManager()->inProgress(); }));
    QCOMPARE(_vehicle->missionManager()->missionItems().count(), holdsMission ? 3 : 1);
    QVERIFY(setState(0, armed, flying ? MAV_STATE_ACTIVE : MAV_STATE_STANDBY));
    QCOMPARE(_vehicle->flying(), flying);
    // Refusals are switched on after the vehicle has reached its start state.
    _state->setRefuseAllModes(refuseModes);
    _state->setRefuseArming(refuseArming);
    QVERIFY(settle());

    _vehicle->startMission();
    QVERIFY(catchUp());
    _fixture.clock.advance(Vehicle::kArmReasonWaitMSecs);
    QVERIFY(catchUp());
    QCOMPARE(_fixture.feedback.messages, message.isEmpty() ? QStringList() : QStringList{ message });
    // The fetched column has the same name as the method and hides it, which is why the call goes
    // through this.
    QCOMPARE(this->sent(), sent);
    // The loop runs zero times in rows without a start command; the trace above has already shown
    // that none was expected there.
    for (const mavlink_command_long_t& start : commands(MAV_CMD_MISSION_START)) {
        QCOMPARE(int(start.target_system), int(kSystemId));
        QCOMPARE(int(start.target_component), int(MAV_COMP_ID_AUTOPILOT1));
        for (float param : { start.param1, start.param2, start.param3, start.param4, start.param5, start.param6, start.param7 }) {
            QCOMPARE(param, 0.0f);
        }
    }
}

// Covers the item that is current when the start is pressed. A plane in Auto flies on from its
// current item, so that item decides what a start does. The rows differ in whether the change to
// item 1 is needed and whether the vehicle takes it.
void TestAPMGuidedActions::planeStartsAtFirstItem_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<int>("currentItem");       // -1: the vehicle reported none
    QTest::addColumn<bool>("ignoreSetCurrent");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("message");

    const QString guided    = QStringLiteral("mode %1").arg(kPlaneGuided);
    const QString arm       = QStringLiteral("command 400");
    const QString toAuto    = QStringLiteral("mode %1").arg(kPlaneAuto);
    const QString firstItem = QStringLiteral("set current 1");
    // Landed at the end of its mission, disarmed in Auto, its landing item still current: Auto
    // alone would go on with the landing, so the takeoff item becomes current first.
    QTest::newRow("landed at its landing item")  << 1 << 3 << false << QStringList{ firstItem, guided, arm, toAuto } << "";
    // Same steps as for the plain plane up to arming, but a VTOL type finishes with the start
    // command instead of the switch to Auto.
    QTest::newRow("quadplane at its landing item") << int(MAV_TYPE_VTOL_TILTROTOR) << 3 << false
                                                 << QStringList{ firstItem, QStringLiteral("mode %1").arg(kPlaneGuided), arm,
                                                                 QStringLiteral("command 300") } << "";
    // Already at the first item: nothing to set.
    QTest::newRow("at its first item")           << 1 << 1 << false << QStringList{ guided, arm, toAuto } << "";
    // A vehicle that does not take the item is neither armed nor sent anywhere.
    QTest::newRow("first item not taken")        << 1 << 3 << true << repeated(3, firstItem)
                                                 << "Unable to start mission: Vehicle failed to go back to the first mission item.";
}

// Puts a disarmed plane in Auto with a chosen current item and starts the mission. With item 3
// current, the expected trace is "set current 1", "mode 15", "command 400", "mode 10".
void TestAPMGuidedActions::planeStartsAtFirstItem()
{
    QFETCH(int, mavType);
    QFETCH(int, currentItem);
    QFETCH(bool, ignoreSetCurrent);
    QFETCH(QStringList, sent);
    QFETCH(QString, message);

    QVERIFY(connectVehicle(static_cast<MAV_TYPE>(mavType)));
    // Home, takeoff, a waypoint and the landing.
    const int32_t lat = 473977420, lon = 85455940;
    // Coordinates are in 1e-7 degrees, so 20000 is 0.002 degrees, about 220 m north or south of
    // home. The sequence numbers matter more than the places: 1 is the takeoff and 3 the landing
    // that the rows make current.
    const QList<MockMissionServer::Item> mission{
        MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, lat, lon, 488),
        MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                    15, 0, 0, 0, 0, 0, 50),
        MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 2, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                    0, 0, 0, 0, lat + 20000, lon, 50),
        MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 3, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT,
                                    0, 0, 0, 0, lat - 20000, lon, 0),
    };
    _plan->server()->setItems(MAV_MISSION_TYPE_MISSION, mission);
    _vehicle->missionManager()->loadFromVehicle();
    QVERIFY(_plan->runUntil([this]() { return !_vehicle->missionManager()->inProgress(); }));
    QCOMPARE(_vehicle->missionManager()->missionItems().count(), 4);
    QVERIFY(setState(kPlaneAuto, false));
    _plan->server()->sendMissionCurrent(currentItem);
    // The program has to know the current item before the start, as it decides from that whether a
    // change is needed.
    QVERIFY(QTest::qWaitFor([this, currentItem]() { return _vehicle->missionManager()->currentIndex() == currentItem; }, 5000));
    // Switched on just before the action, so that the report of the current item above still gets
    // through.
    _plan->server()->setIgnoreSetCurrent(ignoreSetCurrent);
    QVERIFY(settle());

    _vehicle->startMission();
    QVERIFY(catchUp());
    QCOMPARE(_fixture.feedback.messages, message.isEmpty() ? QStringList() : QStringList{ message });
    QCOMPARE(this->sent(), sent);
    // Ties arming to success: a row with a message must leave the vehicle disarmed, and a row
    // without one must have armed it.
    QCOMPARE(_state->armed(), message.isEmpty());
    for (const mavlink_message_t& frame : _peer->received(MAVLINK_MSG_ID_MISSION_SET_CURRENT)) {
        QCOMPARE(int(mavlink_msg_mission_set_current_get_target_system(&frame)), int(kSystemId));
        QCOMPARE(int(mavlink_msg_mission_set_current_get_target_component(&frame)), int(MAV_COMP_ID_AUTOPILOT1));
    }
    if (message.isEmpty()) {
        // Asks the vehicle's side. It also holds for the row that was at item 1 from the start and
        // received no request.
        QCOMPARE(_plan->server()->currentItem(), 1);
    }
}

//-----------------------------------------------------------------------------
// Go to location and change altitude

void TestAPMGuidedActions::gotoLocation_data()
{
    QTest::addColumn<bool>("positionKnown");
    QTest::addColumn<int>("transfer");      // 0 none, 1 mission read, 2 rally read
    QTest::addColumn<int>("guidedResult");  // the vehicle's answer to the go-to item
    QTest::newRow("position known")   << true << 0 << int(MAV_MISSION_ACCEPTED);
    QTest::newRow("item refused")     << true << 0 << int(MAV_MISSION_ERROR);
    QTest::newRow("position unknown") << false << 0 << int(MAV_MISSION_ACCEPTED);
    QTest::newRow("mission transfer runs") << true << 1 << int(MAV_MISSION_ACCEPTED);
    QTest::newRow("rally transfer runs")   << true << 2 << int(MAV_MISSION_ACCEPTED);
}

// Three outcomes are told apart. An unknown position or a running plan transfer stops the action
// before anything is sent and gives no result signal. A sent item gives exactly one result, true
// or false by the vehicle's answer.
void TestAPMGuidedActions::gotoLocation()
{
    QFETCH(bool, positionKnown);
    QFETCH(int, transfer);
    QFETCH(int, guidedResult);

    QVERIFY(connectVehicle());
    _plan->server()->setGuidedResult(uint8_t(guidedResult));
    QSignalSpy results(_vehicle, &Vehicle::guidedGotoResult);
    if (positionKnown) {
        QVERIFY(sendPosition(518.0, 30.0));
    }
    QVERIFY(settle());
    // The casts are needed because the branches of a conditional expression must share a type; the
    // two managers have PlanManager in common.
    PlanManager* transferring = transfer == 1 ? static_cast<PlanManager*>(_vehicle->missionManager())
                              : transfer == 2 ? static_cast<PlanManager*>(_vehicle->rallyPointManager()) : nullptr;
    if (transferring) {
        // Started after settle() and not run further yet, so the transfer is still open when the
        // go-to is called. Its requests reach the peer's log, but sent() leaves them out.
        transferring->loadFromVehicle();
        QVERIFY(transferring->inProgress());
    }
    // The 99 m is on purpose different from the vehicle's 30 m, to show which of the two ends up
    // in the item.
    const QGeoCoordinate target(47.3980012, 8.5460234, 99.0);
    _vehicle->firmwarePlugin()->guidedModeGotoLocation(_vehicle, target);
    QVERIFY(catchUp());

    if (transferring || !positionKnown) {
        QVERIFY(results.isEmpty());
    }
    if (transferring) {
        // Refused before any mode change: the vehicle goes on with what it does.
        QCOMPARE(_fixture.feedback.messages.count(), 1);
        QVERIFY(_fixture.feedback.messages.first().startsWith(QStringLiteral("Unable to go to location while a plan")));
        // The transfer is run to its end before the trace is checked. This also shows that the
        // refused go-to was dropped and not put off until the link was free.
        QVERIFY(_plan->runUntil([transferring]() { return !transferring->inProgress(); }));
        QCOMPARE(sent(), QStringList());
        QVERIFY(_plan->server()->guidedItems().isEmpty());
        return;
    }
    if (!positionKnown) {
        QCOMPARE(_fixture.feedback.messages, QStringList{ QStringLiteral("Unable to go to location, vehicle position not known.") });
        QCOMPARE(sent(), QStringList());
        QVERIFY(_plan->server()->guidedItems().isEmpty());
        return;
    }
    // The mission manager counts as busy while it waits for the answer to the guided item. Once it
    // is idle, the result has been given.
    QVERIFY(_plan->runUntil([this]() { return !_vehicle->missionManager()->inProgress(); }));
    // Under way only once the vehicle took the item.
    QCOMPARE(results.count(), 1);
    // The signal gives back the coordinate as it was asked for, 99 m altitude included, even
    // though the item was sent with another height.
    QCOMPARE(results.first().at(0).value<QGeoCoordinate>(), target);
    QCOMPARE(results.first().at(1).toBool(), guidedResult == MAV_MISSION_ACCEPTED);
    QCOMPARE(_fixture.feedback.messages.count(), guidedResult == MAV_MISSION_ACCEPTED ? 0 : 1);
    // The trace is the same when the item is refused: the change to Guided comes first and has
    // already been made by then.
    QCOMPARE(sent(), (QStringList{ QStringLiteral("mode %1").arg(kCopterGuided), QStringLiteral("guided item") }));
    QCOMPARE(_plan->server()->guidedItems().count(), 1);
    const mavlink_mission_item_t item = _plan->server()->guidedItems().first();
    // The value 2 marks the item as a guided target to fly to now. With 0 or 1 it would be an item
    // of a mission.
    QCOMPARE(int(item.current), 2);
    QCOMPARE(int(item.command), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(item.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    // The message carries floats, so the target is compared after the same rounding. Near latitude
    // 47 neighbouring floats are about 0.000004 degrees apart, some 40 cm.
    QCOMPARE(item.x, float(target.latitude()));
    QCOMPARE(item.y, float(target.longitude()));
    // The vehicle keeps its height above home, whatever the target's altitude.
    QCOMPARE(item.z, 30.0f);
}

//-----------------------------------------------------------------------------
// An arm refused inside a takeoff or a mission start

void TestAPMGuidedActions::armRefusalInsideAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reason");    // empty: the vehicle does not answer the arm at all
    QTest::addColumn<QString>("message");

    const QString reason = QStringLiteral("Arm: DO_LAND_START set and RTL_AUTOLAND disabled");
    const QString refusal = QStringLiteral("The vehicle refused to arm: DO_LAND_START set and RTL_AUTOLAND disabled");
    QTest::newRow("start mission, refused") << "mission" << reason << refusal;
    QTest::newRow("takeoff, refused")       << "takeoff" << reason << refusal;
    QTest::newRow("start mission, no answer") << "mission" << QString()
                                              << "Unable to start mission: Vehicle failed to arm.";
    QTest::newRow("takeoff, no answer")     << "takeoff" << QString() << "Unable to takeoff: Vehicle failed to arm.";
}

// Checks that a failed arm in the middle of an action gives one message and is undone: two mode
// requests, Guided and then back to Loiter, and no takeoff or start command.
void TestAPMGuidedActions::armRefusalInsideAction()
{
    QFETCH(QString, action);
    QFETCH(QString, reason);
    QFETCH(QString, message);

    // Differs from mode 0, in which connectVehicle() leaves the vehicle, so that a return to a
    // fixed default cannot pass for a return to the mode before the action.
    constexpr uint32_t kCopterLoiter = 5;
    QVERIFY(connectVehicle(MAV_TYPE_QUADROTOR, { { "PILOT_TKOFF_ALT", 300.0f } }));
    // The check for no critical messages below means something only while such texts are forwarded
    // to the user.
    _fixture.toolbox()->uasMessageHandler()->enableCriticalMessageForwarding();
    // The connected vehicle has to be the active one before the texts are judged.
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    QVERIFY(sendPosition(488.0, 0.0));
    // A mission must be held, or the start would end before it gets to arming.
    _plan->server()->setWaypoints(3);
    _vehicle->missionManager()->loadFromVehicle();
    QVERIFY(_plan->runUntil([this]() { return !_vehicle->missionManager()->inProgress(); }));
    QVERIFY(setState(kCopterLoiter, false));
    if (reason.isEmpty()) {
        _commands->ignore(MAV_CMD_COMPONENT_ARM_DISARM);
    } else {
        _state->setArmCheckFailure(reason);
    }
    QVERIFY(settle());
    _fixture.feedback.clear();

    if (action == QLatin1String("mission")) {
        _vehicle->startMission();
    } else {
        // 5 m is above the 3 m that the parameter of 300 cm gives as minimum, so the altitude
        // plays no part here.
        _vehicle->guidedModeTakeoff(5.0);
    }
    QVERIFY(catchUp());
    // The action holds its message back for this time to see whether a reason arrives; with the
    // clock moved by hand, the time passes only here.
    _fixture.clock.advance(Vehicle::kArmReasonWaitMSecs);
    QVERIFY(catchUp());

    // One message; the vehicle's own text is not shown beside it; the vehicle is back in the
    // mode it was in and nothing more was sent.
    QCOMPARE(_fixture.feedback.messages, QStringList{ message });
    QCOMPARE(_fixture.feedback.criticals, QStringList());
    QCOMPARE(_state->modeRequests(), (ModeList{ kCopterGuided, kCopterLoiter }));
    QCOMPARE(_vehicle->customMode(), kCopterLoiter);
    QVERIFY(!_vehicle->armed());
    QVERIFY(commands(MAV_CMD_MISSION_START).isEmpty());
    QVERIFY(commands(MAV_CMD_NAV_TAKEOFF).isEmpty());
}

//-----------------------------------------------------------------------------
// VTOL

void TestAPMGuidedActions::quadPlaneKnownByItsVtolState_data()
{
    QTest::addColumn<int>("vtolState");
    QTest::addColumn<bool>("vtol");
    // A default quadplane (Q_MAV_TYPE 0) sends type fixed wing and reports its VTOL state.
    QTest::newRow("quadplane hovering") << int(MAV_VTOL_STATE_MC) << true;
    QTest::newRow("quadplane forward")  << int(MAV_VTOL_STATE_FW) << true;
    // A plane without VTOL motors reports none.
    QTest::newRow("plain plane")        << int(MAV_VTOL_STATE_UNDEFINED) << false;
}

// The vehicle object starts as a plain plane and may become a VTOL one while connected. Everything
// that depends on that is checked before and after: takeoff and land support, the minimum altitude
// and the land action.
void TestAPMGuidedActions::quadPlaneKnownByItsVtolState()
{
    QFETCH(int, vtolState);
    QFETCH(bool, vtol);

    QVERIFY(connectVehicle(MAV_TYPE_FIXED_WING, { { "Q_RTL_ALT", 15.0f } }));
    QVERIFY(!_vehicle->vtol());
    QVERIFY(!_vehicle->takeoffVehicleSupported());
    QVERIFY(!_vehicle->guidedLandSupported());
    // 10 m although Q_RTL_ALT is there: as long as the vehicle counts as a plain plane, the
    // parameter is not used.
    QCOMPARE(_vehicle->minimumTakeoffAltitude(), 10.0);
    QSignalSpy vtolChanged(_vehicle, &Vehicle::vtolChanged);

    // The state, then a heartbeat: once the heartbeat is in, the state has been handled.
    QSignalSpy received(_vehicle, &Vehicle::mavlinkMessageReceived);
    // Gives true once a heartbeat has come in after a state message. It searches the whole record
    // from the start at each call, so heartbeats from before the state do not count. The plain
    // plane needs this most: nothing changes there, so there is no other sign that its state was
    // handled.
    const auto heartbeatAfterState = [&received]() {
        bool state = false;
        for (const QList<QVariant>& arguments : received) {
            const uint32_t id = arguments.first().value<mavlink_message_t>().msgid;
            state = state || id == MAVLINK_MSG_ID_EXTENDED_SYS_STATE;
            if (state && id == MAVLINK_MSG_ID_HEARTBEAT) {
                return true;
            }
        }
        return false;
    };
    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &message,
                                             uint8_t(vtolState), MAV_LANDED_STATE_ON_GROUND);
    _peer->sendMessage(message);
    _peer->sendHeartbeat(_state->baseMode(), _state->customMode());
    QTRY_VERIFY_WITH_TIMEOUT(heartbeatAfterState(), 5000);

    QCOMPARE(_vehicle->vtol(), vtol);
    // One signal for the change to VTOL and none where nothing changed.
    QCOMPARE(vtolChanged.count(), vtol ? 1 : 0);
    QCOMPARE(_vehicle->takeoffVehicleSupported(), vtol);
    QCOMPARE(_vehicle->guidedLandSupported(), vtol);
    QCOMPARE(_vehicle->vtolInFwdFlight(), vtolState == MAV_VTOL_STATE_FW);
    // A quadplane's takeoff is a VTOL one, to Q_RTL_ALT.
    QCOMPARE(_vehicle->minimumTakeoffAltitude(), vtol ? 15.0 : 10.0);

    // Land: the quadplane's QuadPlane Land (20); a plain plane has none.
    QVERIFY(settle());
    _vehicle->firmwarePlugin()->guidedModeLand(_vehicle);
    QVERIFY(catchUp());
    QCOMPARE(_state->modeRequests(), vtol ? ModeList{ 20 } : ModeList());
    // The plain plane gets a message and no mode request; the quadplane gets the request and no
    // message.
    QCOMPARE(_fixture.feedback.messages.count(), vtol ? 0 : 1);
}

// A change of flight form travels in one of two ways, chosen by the current mode. In Auto it is
// the transition command; elsewhere it is a mode: 12, Loiter, to fly as a plane, and 19 to hover.
// A refused mode is tried three times like any other.
void TestAPMGuidedActions::vtolTransition_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("refuseModes");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("message");

    const QString command = QStringLiteral("command %1").arg(MAV_CMD_DO_VTOL_TRANSITION);
    // ArduPlane takes the command in Auto only; elsewhere the transition is a mode change.
    QTest::newRow("auto, to fixed wing")    << uint(kPlaneAuto) << true << false << QStringList{ command } << "";
    QTest::newRow("auto, to hover")         << uint(kPlaneAuto) << false << false << QStringList{ command } << "";
    QTest::newRow("guided, to fixed wing")  << uint(kPlaneGuided) << true << false << QStringList{ "mode 12" } << "";
    QTest::newRow("rtl, to hover")          << uint(kPlaneRTL) << false << false << QStringList{ "mode 19" } << "";
    QTest::newRow("guided, mode refused")   << uint(kPlaneGuided) << true << true << repeated(3, "mode 12")
                                            << "Unable to transition: Vehicle failed to change to Loiter mode.";
}

// Sets up a flying tiltrotor in the opposite form of the one asked for, so that the property
// really has to change.
void TestAPMGuidedActions::vtolTransition()
{
    QFETCH(uint, mode);
    QFETCH(bool, forward);
    QFETCH(bool, refuseModes);
    QFETCH(QStringList, sent);
    QFETCH(QString, message);

    QVERIFY(connectVehicle(MAV_TYPE_VTOL_TILTROTOR));
    _state->scriptArduPlaneVtolTransitions(kPlaneAuto);
    // Has to come before the message is packed, because the message takes its state from here.
    _state->setVtolState(forward ? MAV_VTOL_STATE_MC : MAV_VTOL_STATE_FW);
    mavlink_message_t state;
    mavlink_msg_extended_sys_state_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &state,
                                             _state->vtolState(), MAV_LANDED_STATE_IN_AIR);
    _peer->sendMessage(state);
    // The program must know the starting form. Were it to believe the vehicle was already in the
    // wanted one, there would be nothing to send.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->vtolInFwdFlight(), !forward, 5000);
    QVERIFY(setState(mode, true, MAV_STATE_ACTIVE));
    _state->setRefuseAllModes(refuseModes);
    QVERIFY(settle());

    _vehicle->setVtolInFwdFlight(forward);
    QVERIFY(catchUp());
    QCOMPARE(this->sent(), sent);
    QCOMPARE(_fixture.feedback.messages, message.isEmpty() ? QStringList() : QStringList{ message });
    const QList<mavlink_command_long_t> transitions = commands(MAV_CMD_DO_VTOL_TRANSITION);
    // Empty in the rows that go by a mode change. In the others the command names the form to
    // reach, and the scripted vehicle must have taken it on.
    if (!transitions.isEmpty()) {
        QCOMPARE(transitions.first().param1, float(forward ? MAV_VTOL_STATE_FW : MAV_VTOL_STATE_MC));
        QCOMPARE(int(_state->vtolState()), int(forward ? MAV_VTOL_STATE_FW : MAV_VTOL_STATE_MC));
    }
}

// Sends the same command three times. The first refusal comes with a text and shows it, the second
// is silent, and the third comes without a text. The text of the second must not turn up as the
// reason of the third.
void TestAPMGuidedActions::refusedCommandGivesVehicleReason()
{
    // Sent outside Auto all the same, ArduPlane says why before it refuses: the refusal gives
    // its words.
    QVERIFY(connectVehicle(MAV_TYPE_VTOL_TILTROTOR));
    _state->scriptArduPlaneVtolTransitions(kPlaneAuto);
    QVERIFY(setState(kPlaneGuided, true, MAV_STATE_ACTIVE));
    QVERIFY(settle());
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    // Picks the results of this one command by the signal's third argument; results of other
    // commands would upset the count.
    const auto transitionResults = [&results]() {
        int count = 0;
        for (const QList<QVariant>& result : results) {
            count += result.at(2).toInt() == MAV_CMD_DO_VTOL_TRANSITION ? 1 : 0;
        }
        return count;
    };
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_VTOL_TRANSITION, true /* showError */, MAV_VTOL_STATE_FW);
    QVERIFY(catchUp());
    // catchUp() does not wait for this, as a refused command changes neither the mode nor the
    // armed state.
    QTRY_COMPARE_WITH_TIMEOUT(transitionResults(), 1, 5000);
    QCOMPARE(_fixture.feedback.messages,
             QStringList{ QStringLiteral("MAV_CMD_DO_VTOL_TRANSITION command failed: VTOL transition only in AUTO") });

    // A text from before the command is no reason of its refusal.
    _fixture.feedback.clear();
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_VTOL_TRANSITION, false /* showError */, MAV_VTOL_STATE_FW);
    // Waiting for the second result makes sure its text is in before the third command goes out.
    // If it came later, it would rightly be taken as that command's reason.
    QTRY_COMPARE_WITH_TIMEOUT(transitionResults(), 2, 5000);
    // Replaces the scripted answer by a bare failure without a text.
    _commands->answer(MAV_CMD_DO_VTOL_TRANSITION, MAV_RESULT_FAILED);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_VTOL_TRANSITION, true /* showError */, MAV_VTOL_STATE_FW);
    QVERIFY(catchUp());
    QTRY_COMPARE_WITH_TIMEOUT(transitionResults(), 3, 5000);
    QCOMPARE(_fixture.feedback.messages, QStringList{ QStringLiteral("MAV_CMD_DO_VTOL_TRANSITION command failed") });
}

void TestAPMGuidedActions::guidedCapabilities_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("changeAltitude");
    QTest::newRow("copter") << 2  << true  << true;
    QTest::newRow("plane")  << 1  << true  << true;
    // A rover has no altitude to change; a sub no mode to pause in (and no guided mode).
    QTest::newRow("rover")  << 10 << true  << false;
    QTest::newRow("boat")   << 11 << true  << false;
    QTest::newRow("sub")    << 12 << false << false;
}

// Needs no connection, since both answers follow from the vehicle type.
void TestAPMGuidedActions::guidedCapabilities()
{
    QFETCH(int, mavType);
    QFETCH(bool, pause);
    QFETCH(bool, changeAltitude);
    Vehicle* vehicle = offlineVehicle(static_cast<MAV_TYPE>(mavType));
    QCOMPARE(vehicle->pauseVehicleSupported(), pause);
    QCOMPARE(vehicle->changeAltitudeSupported(), changeAltitude);
}

// The approach altitude is that of the last item with an altitude before the landing, relative to
// home. A global altitude is converted: 528 - 488 = 40 m, and the landing itself 493 - 488 = 5 m.
// Items in the mission frame have no altitude and are skipped.
void TestAPMGuidedActions::landingApproachAltitude_data()
{
    QTest::addColumn<QList<int>>("commands");   // after home; their frames below
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<double>("altitude");       // NaN: none
    QTest::addColumn<double>("landingPoint");   // of the NAV_LAND; NaN: none

    const int relative = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, mission = MAV_FRAME_MISSION, global = MAV_FRAME_GLOBAL_INT;
    // Items are at 40 m (relative) or 528 m (global, home at 488 m), a landing 5 m above home.
    QTest::newRow("landing pattern")    << QList<int>{ 22, 16, 189, 31, 21 } << QList<int>{ relative, relative, mission, relative, relative }
                                        << 40.0 << 5.0;
    // The item right before the landing is in the mission frame, so the approach altitude has to
    // come from the waypoint before it.
    QTest::newRow("waypoint then land") << QList<int>{ 16, 178, 21 } << QList<int>{ global, mission, global } << 40.0 << 5.0;
    QTest::newRow("no landing")         << QList<int>{ 22, 16 } << QList<int>{ relative, relative } << qQNaN() << qQNaN();
    // The home item comes before the landing but does not count as an approach, so there is a
    // landing point but no approach altitude.
    QTest::newRow("land first")         << QList<int>{ 21 } << QList<int>{ relative } << qQNaN() << 5.0;
}

void TestAPMGuidedActions::landingApproachAltitude()
{
    QFETCH(QList<int>, commands);
    QFETCH(QList<int>, frames);
    QFETCH(double, altitude);
    QFETCH(double, landingPoint);

    QVERIFY(connectVehicle(MAV_TYPE_FIXED_WING));
    mavlink_message_t home;
    // The identity rotation, as a neutral value for the field.
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MockVehiclePeer::kPackChannel, &home,
                                        473977420, 85455940, 488000, 0, 0, 0, q, 0, 0, 0, 0);
    _peer->sendMessage(home);
    // Home must be known before the altitudes are asked for: the global ones can only be made
    // relative with it. Its altitude is sent in millimetres, 488000 for 488 m.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->homePosition().isValid(), 5000);

    QList<MockMissionServer::Item> items;
    items.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, 0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                             473977420, 85455940, 488));
    // Runs over two columns in step, so a row must give as many frames as commands.
    for (int i = 0; i < commands.count(); i++) {
        const bool land = commands[i] == MAV_CMD_NAV_LAND;
        const float z = frames[i] == MAV_FRAME_MISSION ? 0.0f
                      : frames[i] == MAV_FRAME_GLOBAL_INT ? (land ? 493.0f : 528.0f) : (land ? 5.0f : 40.0f);
        // Item 0 is home, hence i + 1. The items stand 1000 units of 1e-7 degrees apart, about 11
        // m.
        items.append(MockMissionServer::makeItem(MAV_MISSION_TYPE_MISSION, i + 1, uint16_t(commands[i]), uint8_t(frames[i]),
                                                 0, 0, 0, 0, 473977420 + 1000 * i, 85455940, z));
    }
    _plan->server()->setItems(MAV_MISSION_TYPE_MISSION, items);
    _vehicle->missionManager()->loadFromVehicle();
    QVERIFY(_plan->runUntil([this]() { return !_vehicle->missionManager()->inProgress(); }));
    QCOMPARE(_vehicle->missionManager()->missionItems().count(), items.count());
    // NaN equals nothing, not even itself, so the rows without an altitude are checked with
    // isnan().
    if (std::isnan(altitude)) {
        QVERIFY(std::isnan(_vehicle->landingApproachAltitude()));
    } else {
        QCOMPARE(_vehicle->landingApproachAltitude(), altitude);
    }
    if (std::isnan(landingPoint)) {
        QVERIFY(std::isnan(_vehicle->landingPointAltitude()));
    } else {
        QCOMPARE(_vehicle->landingPointAltitude(), landingPoint);
    }
}

// A change below 1 cm is not sent and does not switch to Guided either. A wanted pause still
// happens, so 0.005 with pause gives Brake alone. If the pause fails, the action ends there with
// the pause's own message.
void TestAPMGuidedActions::changeAltitude_data()
{
    QTest::addColumn<double>("change");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("refusePause");
    QTest::addColumn<bool>("altitudeKnown");
    QTest::addColumn<ModeList>("modes");
    QTest::addColumn<QString>("message");

    QTest::newRow("up five")            << 5.0   << false << false << true << ModeList{ kCopterGuided } << "";
    QTest::newRow("down with pause")    << -3.5  << true  << false << true << ModeList{ kCopterBrake, kCopterGuided } << "";
    QTest::newRow("tiny with pause")    << 0.005 << true  << false << true << ModeList{ kCopterBrake } << "";
    QTest::newRow("tiny")               << -0.005 << false << false << true << ModeList() << "";
    QTest::newRow("pause refused")      << 5.0   << true  << true  << true
                                        << ModeList{ kCopterBrake, kCopterBrake, kCopterBrake } << "Unable to pause vehicle.";
    QTest::newRow("altitude unknown")   << 5.0   << false << false << false << ModeList()
                                        << "Unable to change altitude, vehicle altitude not known.";
}

// The expected trace comes from the row: -3.5 with pause gives "mode 17", "mode 4", "position
// target". The target is then taken apart field by field.
void TestAPMGuidedActions::changeAltitude()
{
    QFETCH(double, change);
    QFETCH(bool, pause);
    QFETCH(bool, refusePause);
    QFETCH(bool, altitudeKnown);
    QFETCH(ModeList, modes);
    QFETCH(QString, message);

    QVERIFY(connectVehicle());
    if (altitudeKnown) {
        QVERIFY(sendPosition(508.0, 20.0));
    }
    if (refusePause) {
        // Refuses Brake alone. Guided would still be taken, so its absence from the trace shows
        // that the failed pause ended the action.
        _state->setRefusedModes({ kCopterBrake });
    }
    QVERIFY(settle());

    _vehicle->firmwarePlugin()->guidedModeChangeAltitude(_vehicle, change, pause);
    QVERIFY(catchUp());
    QCOMPARE(_fixture.feedback.messages, message.isEmpty() ? QStringList() : QStringList{ message });
    QStringList expected;
    for (uint mode : modes) {
        expected << QStringLiteral("mode %1").arg(mode);
    }
    // Repeats the conditions for a target from the row's values: a known altitude, no refused
    // pause, and at least 1 cm of change.
    const bool sent = altitudeKnown && !refusePause && std::fabs(change) >= 0.01;
    if (sent) {
        expected << QStringLiteral("position target");
    }
    // Paused first, then guided, then the target.
    QCOMPARE(this->sent(), expected);

    const QList<mavlink_message_t> targets = _peer->received(MAVLINK_MSG_ID_SET_POSITION_TARGET_LOCAL_NED);
    QCOMPARE(targets.count(), sent ? 1 : 0);
    if (!sent) {
        return;
    }
    const mavlink_message_t& frame = targets.first();
    // The frame has to carry the ground station's own ids, as set in the protocol, not those of
    // the vehicle.
    QCOMPARE(int(frame.sysid), _fixture.protocol()->systemId());
    QCOMPARE(int(frame.compid), int(MAV_COMP_ID_MISSIONPLANNER));
    mavlink_set_position_target_local_ned_t target;
    mavlink_msg_set_position_target_local_ned_decode(&frame, &target);
    QCOMPARE(target.time_boot_ms, 0u);
    QCOMPARE(int(target.target_system), int(kSystemId));
    QCOMPARE(int(target.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    // An offset frame: the target counts from where the vehicle is, so the known altitude of 20 m
    // does not appear in it.
    QCOMPARE(int(target.coordinate_frame), int(MAV_FRAME_LOCAL_OFFSET_NED));
    // A set bit means that a field is ignored. In 0xFFF8 only the lowest three bits are clear, so
    // x, y and z count, while velocities, accelerations and yaw do not.
    QCOMPARE(int(target.type_mask), 0xFFF8);
    // Down is positive in this frame.
    QCOMPARE(target.z, float(-change));
    // x and y do count, and their zero means no sideways movement. The other fields are masked out
    // and sent as zero.
    for (float value : { target.x, target.y, target.vx, target.vy, target.vz, target.afx, target.afy, target.afz, target.yaw,
                         target.yaw_rate }) {
        QCOMPARE(value, 0.0f);
    }
}

//-----------------------------------------------------------------------------
// Flight time and the latest stable version

void TestAPMGuidedActions::hobbsMeter_data()
{
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QString>("text");

    QTest::newRow("an hour and a bit") << QVariantMap{ { "STAT_FLTTIME", 3725 } } << "0001:02:05";
    QTest::newRow("a hundred hours")   << QVariantMap{ { "STAT_FLTTIME", 360059 } } << "0100:00:59";
    // Another counter is present here, to show that it does not stand in for the missing flight
    // time.
    QTest::newRow("no parameter")      << QVariantMap{ { "STAT_RUNTIME", 3725 } } << "0000:00:00";
}

void TestAPMGuidedActions::hobbsMeter()
{
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, text);

    QVERIFY(connectVehicle(MAV_TYPE_QUADROTOR, parameters));
    QCOMPARE(_vehicle->firmwarePlugin()->getHobbsMeter(_vehicle), text);
}

void TestAPMGuidedActions::latestVersionFile_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QString>("kind");

    QTest::newRow("copter")     << 2  << "Copter";
    QTest::newRow("heli")       << 4  << "Copter";
    QTest::newRow("plane")      << 1  << "Plane";
    QTest::newRow("quadplane")  << 20 << "Plane";
    QTest::newRow("rover")      << 10 << "Rover";
    QTest::newRow("boat")       << 11 << "Rover";
    QTest::newRow("sub")        << 12 << "Sub";
}

// Checks the address and the pattern that finds the version in the file, both without any network
// access, and then the family's base plugin, which has no kind of its own.
void TestAPMGuidedActions::latestVersionFile()
{
    QFETCH(int, mavType);
    QFETCH(QString, kind);

    _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings()->apmFirmwareServer()->setRawValue(
        QStringLiteral("http://firmware.example/"));
    Vehicle* vehicle = offlineVehicle(static_cast<MAV_TYPE>(mavType));
    FirmwarePlugin* plugin = vehicle->firmwarePlugin();
    QVERIFY(qobject_cast<APMFirmwarePlugin*>(plugin));
    QCOMPARE(plugin->_getLatestVersionFileUrl(vehicle),
             QStringLiteral("http://firmware.example/%1/stable/Pixhawk1/git-version.txt").arg(kind));

    // The version is the number after " V" at the very end.
    const QRegularExpressionMatch match = QRegularExpression(plugin->_versionRegex())
                                              .match(QStringLiteral("commit 1a2b3c\nAPMVERSION: Ardu%1 V4.5.7\n").arg(kind));
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QStringLiteral("4.5.7"));
    // Text after the version must prevent a match, while the line break at the end of the sample
    // above is allowed.
    QVERIFY(!QRegularExpression(plugin->_versionRegex()).match(QStringLiteral("V4.5.7 beta")).hasMatch());

    // Only the four kinds have a version file.
    APMFirmwarePlugin family;
    // Has to be announced before the call that causes it, and the test fails if the warning does
    // not come. The $ keeps type 1 from being taken for 11 or 12.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown vehicle firmware type %1$").arg(mavType)));
    QCOMPARE(family._getLatestVersionFileUrl(vehicle), QString());
}

// Connects on its own instead of through connectVehicle(), which clears the messages at its end
// and would lose a warning given by then. _vehicle and _state stay null here, so catchUp() and the
// helpers built on it must not be used.
void TestAPMGuidedActions::latestStableWarning()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.setFile(QStringLiteral("/Copter/stable/Pixhawk1/git-version.txt"),
                   "commit 5a4b3c2d\nAPMVERSION: ArduCopter V4.5.7\n");
    // Has to point to the local server before the vehicle connects, because connecting sets off
    // the request.
    _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings()->apmFirmwareServer()->setRawValue(
        server.url(QStringLiteral("/")).toString());
    // cleanup() switches this back on for the tests that follow.
    VyrApplication::setRunningUnitTests(false);

    // The scripted vehicle runs the official release 1.14.0.
    _plan = std::make_unique<PlanTestVehicle>(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, kSystemId);
    _plan->params()->setFloatValues(true);
    _peer = _plan->peer();
    QVERIFY(_plan->connect());
    // The answer comes over HTTP while the event loop runs, so the message is waited for rather
    // than read at once.
    QTRY_COMPARE(_fixture.feedback.messages,
                 QStringList{ QStringLiteral("Vehicle is not running latest stable firmware! Running 1.14.0, latest stable is 4.5.7.") });
    // Exactly one request: the file is fetched once per connect, and from the folder of the
    // vehicle's kind.
    QCOMPARE(server.requests(), QStringList{ QStringLiteral("/Copter/stable/Pixhawk1/git-version.txt") });
}

//-----------------------------------------------------------------------------
// Vehicle start-up

void TestAPMGuidedActions::offlineEditingVersions_data()
{
    QTest::addColumn<int>("mavType");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("kind");

    QTest::newRow("plane")      << 1  << "3.9.0" << "Plane";
    QTest::newRow("vtol 19")    << 19 << "3.9.0" << "Plane";
    QTest::newRow("vtol 25")    << 25 << "3.9.0" << "Plane";
    QTest::newRow("quad")       << 2  << "3.6.0" << "Copter";
    QTest::newRow("heli")       << 4  << "3.6.0" << "Copter";
    QTest::newRow("hexa")       << 13 << "3.6.0" << "Copter";
    QTest::newRow("tri")        << 15 << "3.6.0" << "Copter";
    QTest::newRow("rover")      << 10 << "3.5.0" << "Rover";
    QTest::newRow("boat")       << 11 << "3.5.0" << "Rover";
    QTest::newRow("sub")        << 12 << "3.4.0" << "Sub";
}

// An offline vehicle has no firmware to report a version, so its plugin sets one for its kind. The
// version then decides which parameter description file is used.
void TestAPMGuidedActions::offlineEditingVersions()
{
    QFETCH(int, mavType);
    QFETCH(QString, version);
    QFETCH(QString, kind);

    Vehicle* vehicle = offlineVehicle(static_cast<MAV_TYPE>(mavType));
    QVERIFY(vehicle->isOfflineEditingVehicle());
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(vehicle->firmwareMajorVersion()).arg(vehicle->firmwareMinorVersion())
                 .arg(vehicle->firmwarePatchVersion()), version);
    QCOMPARE(vehicle->firmwareVersionType(), int(FIRMWARE_VERSION_TYPE_OFFICIAL));

    // Every start-up gives the version again and says so.
    QSignalSpy versionChanged(vehicle, &Vehicle::firmwareVersionChanged);
    vehicle->firmwarePlugin()->initializeVehicle(vehicle);
    QCOMPARE(versionChanged.count(), 1);

    // The version names a file older than any the program carries: the offline vehicle takes the
    // oldest one it carries of its kind.
    const QString file = vehicle->firmwarePlugin()->internalParameterMetaDataFile(vehicle);
    QCOMPARE(file, QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.%1.4.0.xml").arg(kind));
    // The name alone is not enough: the file must also be among the program's built-in resources.
    QVERIFY(QFile::exists(file));
}

// The connection depends on the video source when the vehicle is created. "Other video" shows that
// a listening server alone causes no connection, and "nobody listens" that a failure is reported
// to the user.
void TestAPMGuidedActions::soloVideoLink_data()
{
    QTest::addColumn<QString>("videoSource");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("message");

    QTest::newRow("solo video")     << QString::fromLatin1(VideoSettings::videoSource3DRSolo) << true << 1 << "";
    QTest::newRow("other video")    << QString::fromLatin1(VideoSettings::videoSourceRTSP) << true << 0 << "";
    QTest::newRow("nobody listens") << QString::fromLatin1(VideoSettings::videoSource3DRSolo) << false << 0
                                    << "Error during Solo video link setup: 0";   // connection refused
}

void TestAPMGuidedActions::soloVideoLink()
{
    QFETCH(QString, videoSource);
    QFETCH(bool, listening);
    QFETCH(int, connections);
    QFETCH(QString, message);

    // The link's address is a setting: here a server of the test's own on loopback.
    QTcpServer server;
    // Port 0 lets the system pick a free one, so test runs do not get in each other's way.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    if (!listening) {
        // Closing after the port is known leaves a port on which a connection is refused at once,
        // without a long timeout.
        server.close();
    }
    VideoSettings* video = _fixture.toolbox()->settingsManager()->videoSettings();
    // The default values are checked before they are replaced. A changed default would otherwise
    // go unnoticed, since the test goes on with its own address.
    QCOMPARE(video->soloVideoLinkAddress()->rawValue().toString(), QStringLiteral("10.1.1.1"));
    QCOMPARE(video->soloVideoLinkPort()->rawValue().toInt(), 5502);
    video->soloVideoLinkAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    video->soloVideoLinkPort()->setRawValue(port);
    video->videoSource()->setRawValue(videoSource);

    // The settings above have to be in place by now: creating the vehicle is what opens the
    // connection. The returned pointer is not needed, as _offline keeps the vehicle alive.
    offlineVehicle(MAV_TYPE_QUADROTOR);
    if (connections) {
        QVERIFY(server.waitForNewConnection(5000));
        // The server owns this socket and deletes it at the end of the test.
        QTcpSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        // Opening the connection is the whole set-up: nothing is sent.
        QVERIFY(!accepted->waitForReadyRead(100));
    } else if (listening) {
        // Nothing is meant to happen here, so the test can only wait a short while and see that no
        // connection came.
        QVERIFY(!server.waitForNewConnection(300));
    }
    if (!message.isEmpty()) {
        // The error is reported from the event loop, so it needs a wait; the number at the end of
        // the text is the socket's error code.
        QTRY_COMPARE(_fixture.feedback.messages, QStringList{ message });
    } else {
        QVERIFY(_fixture.feedback.messages.isEmpty());
    }
}

// The include that follows is needed because the class with Q_OBJECT is defined in this source
// file and its generated code has to see the definition.
QTEST_MAIN(TestAPMGuidedActions)
#include "tst_APMGuidedActions.moc"
