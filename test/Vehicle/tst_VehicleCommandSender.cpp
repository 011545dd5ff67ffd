/*
 * Tests how a Vehicle sends MAVLink commands and message requests and brings each to one outcome.
 * connectVehicle() completes the connect sequence against a mock peer, with parameters and plans
 * answered, so that the vehicle is quiet and the tests can count what it sends. A test then
 * scripts the peer's answer, sends a command, and reads the outcome from the mavCommandResult
 * signal, a handler's list or the user texts. Answers arrive through the event loop, while
 * timeouts and retries depend on the fixture clock, which moves only when a test advances it.
 */
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "RemoteIdSettings.h"
#include "SettingsManager.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "UASMessageHandler.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// One call of a command handler. The -1 and MAV_RESULT_ENUM_END defaults cannot be mistaken for a
// real answer, and progress is widened from uint8_t so that it compares with plain integers.
struct CommandOutcome {
    int         compId      = -1;
    MAV_RESULT  result      = MAV_RESULT_ENUM_END;
    int         progress    = -1;
    Vehicle::MavCmdResultFailureCode_t failureCode = Vehicle::MavCmdResultAnswered;
};

// The data pointer is the test's list, so the length of the list is the number of calls. The list
// must outlive the pending command, since the handler writes through a raw pointer.
void recordCommandOutcome(void* data, int compId, MAV_RESULT result, uint8_t progress,
                          Vehicle::MavCmdResultFailureCode_t failureCode)
{
    static_cast<QList<CommandOutcome>*>(data)->append({ compId, result, progress, failureCode });
}

// One call of a request handler. The message is stored by value, so a test can read it long after
// the handler returned.
struct RequestOutcome {
    MAV_RESULT          result      = MAV_RESULT_ENUM_END;
    Vehicle::RequestMessageResultHandlerFailureCode_t failureCode = Vehicle::RequestMessageNoFailure;
    mavlink_message_t   message{};
};

// Appends without looking at the arguments, so a second, unwanted call shows up as a count of 2.
void recordRequestOutcome(void* data, MAV_RESULT result, Vehicle::RequestMessageResultHandlerFailureCode_t failureCode,
                          const mavlink_message_t& message)
{
    static_cast<QList<RequestOutcome>*>(data)->append({ result, failureCode, message });
}

/// AUTOPILOT_VERSION as the reply to MAV_CMD_REQUEST_MESSAGE, carrying the given version.
MockCommandResponder::ReplyBuilder autopilotVersionReply(uint32_t flightSwVersion)
{
    // The version is captured by value because the returned builder lives on after this function
    // has ended.
    return [flightSwVersion](const mavlink_command_long_t& command, mavlink_message_t* reply) {
        // Returning false leaves the reply unfilled for other message ids. Tests that call the
        // builder by hand check this value for that reason.
        if (static_cast<int>(command.param1) != MAVLINK_MSG_ID_AUTOPILOT_VERSION) {
            return false;
        }
        const uint8_t custom[8] = {};
        const uint8_t uid2[18]  = {};
        mavlink_msg_autopilot_version_pack_chan(1, 1, MockVehiclePeer::kPackChannel, reply, 0, flightSwVersion, 0, 0, 0,
                                                custom, custom, custom, 0, 0, 0, uid2);
        return true;
    };
}

/// The connect sequence's requests: AUTOPILOT_VERSION, and COMPONENT_INFORMATION without metadata.
MockCommandResponder::ReplyBuilder connectSequenceReply()
{
    return [](const mavlink_command_long_t& command, mavlink_message_t* reply) {
        if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
            // The URI fields are copied at their fixed length of 100 bytes, so the buffer must
            // really be that long.
            const char noUri[100] = {};
            mavlink_msg_component_information_pack_chan(1, 1, MockVehiclePeer::kPackChannel, reply, 0, 0, noUri, 0, noUri);
            return true;
        }
        // A current PX4 release: no old-firmware warning from the PX4 plugin.
        return autopilotVersionReply(0x010E0000 | FIRMWARE_VERSION_TYPE_OFFICIAL)(command, reply);
    };
}

uint32_t flightSwVersionOf(const mavlink_message_t& message)
{
    return mavlink_msg_autopilot_version_get_flight_sw_version(&message);
}

} // namespace

// Allows MAV_RESULT as the type of a data column, so the rows name the enum values directly.
Q_DECLARE_METATYPE(MAV_RESULT)

class TestVehicleCommandSender : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acknowledgedResult_data();
    void acknowledgedResult();
    void armRefusalInOperatorWords_data();
    void armRefusalInOperatorWords();
    void armRefusalGivesVehicleReason_data();
    void armRefusalGivesVehicleReason();
    void handlerGetsResultAndProgress();
    void duplicateRefused();
    void sameCommandToOtherComponentQueued();
    void motorTestMayRepeat();
    void componentAllRefused();
    void retriesAndGiveUp_data();
    void retriesAndGiveUp();
    void highLatencyTimeout();
    void ackFromOtherComponentIgnored();
    void ackTargeting_data();
    void ackTargeting();
    void commandIntScaling_data();
    void commandIntScaling();
    void noPrimaryLinkFailsAtOnce();
    void handlerMayQueueNewCommand();
    void qmlSendCommandNarrowsToFloat();
    void acknowledgementSideEffects();

    void requestMessage_data();
    void requestMessage();
    void requestMessageNotReceived();
    void requestMessageNotReceivedWithoutTraffic();
    void requestMessageCommandNoAnswer();
    void secondRequestWhilePending();
    void secondRequestAfterAcceptance();

private:
    // With highLatency set, it returns as soon as the vehicle exists and skips the waits for
    // capabilities, parameters and the end of the connect sequence.
    bool connectVehicle(bool highLatency = false);
    /// Moves the vehicle clock by ms; the vehicle's 500 ms acknowledgement check runs on the way.
    void advanceChecks(int ms);

    VehicleTestFixture                      _fixture;
    SharedLinkInterfacePtr                  _link;
    // Filled in by addUdpLink(); the peer sends to this port.
    quint16                                 _port = 0;
    // The responder, the parameter server and the mission server below hold plain pointers to the
    // peer. They are declared after it, so even default destruction removes them first.
    std::unique_ptr<MockVehiclePeer>        _peer;
    std::unique_ptr<MockCommandResponder>   _responder;
    std::unique_ptr<MockParamServer>        _params;
    std::unique_ptr<MockMissionServer>      _missions;
    // Not owned. It is set to null when the test ends, or earlier by a test that closes the
    // vehicle.
    Vehicle*                                _vehicle = nullptr;
};

void TestVehicleCommandSender::init()
{
    _fixture.setUp();
    // The tests count what the vehicle sends: no Remote ID messages in between.
    _fixture.toolbox()->settingsManager()->remoteIdSettings()->enableRemoteID()->setRawValue(false);
}

// The three helpers go before the peer they point to, and the test's hold on the link is released
// before the fixture is torn down.
void TestVehicleCommandSender::cleanup()
{
    _responder.reset();
    _missions.reset();
    _params.reset();
    _peer.reset();
    _link.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
}

// Everything the vehicle will ask for is scripted before the first heartbeat. At the end the
// scripted responder is replaced, so a test starts with no prepared answers and an empty record.
bool TestVehicleCommandSender::connectVehicle(bool highLatency)
{
    // The port is an output here and is needed for the peer created below.
    _link = _fixture.addUdpLink(QStringLiteral("Loopback"), &_port, highLatency);
    if (!_link) {
        return false;
    }
    _peer = std::make_unique<MockVehiclePeer>(_port, 1, MAV_COMP_ID_AUTOPILOT1);
    _responder = std::make_unique<MockCommandResponder>(_peer.get());
    // The parameters load at once, so that no parameter retry goes out while the tests move time.
    _params = std::make_unique<MockParamServer>(_peer.get());
    _params->addParam(QStringLiteral("SYSID_THISMAV"), MAV_PARAM_TYPE_INT32, 1);
    // Set up: no setup page asks for attention.
    _params->addSetupCompleteParams();
    // Empty plans, so that the connect sequence ends and sends no plan retries either.
    _missions = std::make_unique<MockMissionServer>(_peer.get());
    // The vehicle's connect sequence asks for AUTOPILOT_VERSION and COMPONENT_INFORMATION first:
    // answer both and let the requests settle, so that each test starts with no command pending.
    _responder->reply(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck,
                      connectSequenceReply());
    // The heartbeat makes the vehicle appear and starts its requests, so no helper may be set up
    // after this line.
    _peer->sendHeartbeat();
    _vehicle = _fixture.waitForVehicle(1);
    if (!_vehicle) {
        return false;
    }
    // The three waits follow the order of the connect sequence, so a failure ends at the step that
    // did not finish. They take real time, as the replies come over a socket.
    if (!highLatency && !QTest::qWaitFor([this]() { return _vehicle->capabilitiesKnown(); }, 5000)) {
        return false;
    }
    // The parameter step follows the component information step.
    if (!highLatency && !QTest::qWaitFor([this]() { return _vehicle->parameterManager()->parametersReady(); }, 5000)) {
        return false;
    }
    if (!highLatency && !QTest::qWaitFor([this]() { return _vehicle->isInitialConnectComplete(); }, 5000)) {
        return false;
    }
    // A fresh responder: its record of commands starts empty.
    _responder.reset();
    _responder = std::make_unique<MockCommandResponder>(_peer.get());
    // The peer keeps a record of its own beside the responder's. waitForMessage() and received()
    // would otherwise still find traffic from the connect sequence.
    _peer->clearReceived();
    return true;
}

void TestVehicleCommandSender::advanceChecks(int ms)
{
    _fixture.clock.advance(ms);
}

// An empty text means that the user must see nothing, which holds for ACCEPTED and also for
// IN_PROGRESS.
void TestVehicleCommandSender::acknowledgedResult_data()
{
    QTest::addColumn<MAV_RESULT>("result");
    QTest::addColumn<QString>("userText");

    QTest::newRow("accepted")               << MAV_RESULT_ACCEPTED              << QString();
    QTest::newRow("temporarily rejected")   << MAV_RESULT_TEMPORARILY_REJECTED  << QStringLiteral("MAV_CMD_DO_SET_SERVO command temporarily rejected");
    QTest::newRow("denied")                 << MAV_RESULT_DENIED                << QStringLiteral("MAV_CMD_DO_SET_SERVO command denied");
    QTest::newRow("unsupported")            << MAV_RESULT_UNSUPPORTED           << QStringLiteral("MAV_CMD_DO_SET_SERVO command not supported");
    QTest::newRow("failed")                 << MAV_RESULT_FAILED                << QStringLiteral("MAV_CMD_DO_SET_SERVO command failed");
    QTest::newRow("in progress")            << MAV_RESULT_IN_PROGRESS           << QString();
}

// Follows one command from the call to its outcome and checks the signal, the text and the bytes
// sent. IN_PROGRESS finishes the entry like any other result, so the sender does not wait for a
// later final answer.
void TestVehicleCommandSender::acknowledgedResult()
{
    QFETCH(MAV_RESULT, result);
    QFETCH(QString, userText);
    QVERIFY(connectVehicle());

    _responder->answer(MAV_CMD_DO_SET_SERVO, result);
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_SET_SERVO, true /* showError */, 1.0f);
    // Read before the event loop runs, so the answer cannot have arrived yet and the entry is
    // still in the list.
    QCOMPARE(_vehicle->pendingCommandCount(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(resultSpy.count(), 1, 30000);
    // Taking the entry out empties the spy, so the check at the end can demand 0 for the late
    // acknowledgement.
    const QList<QVariant> args = resultSpy.takeFirst();
    // The signal gives vehicle id, component, command, result and failure code, in that order.
    QCOMPARE(args.at(0).toInt(), 1);
    QCOMPARE(args.at(1).toInt(), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(args.at(2).toInt(), int(MAV_CMD_DO_SET_SERVO));
    QCOMPARE(args.at(3).toInt(), int(result));
    QCOMPARE(args.at(4).toInt(), int(Vehicle::MavCmdResultAnswered));
    QCOMPARE(_vehicle->pendingCommandCount(), 0);
    QCOMPARE(_fixture.feedback.messages, userText.isEmpty() ? QStringList() : QStringList{ userText });

    // On the wire: one COMMAND_LONG to system 1, component 1, confirmation 0, param1 1.
    QCOMPARE(_responder->commandCount(MAV_CMD_DO_SET_SERVO), 1);
    const mavlink_command_long_t sent = _responder->commands().first();
    QCOMPARE(int(sent.target_system), 1);
    QCOMPARE(int(sent.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(int(sent.confirmation), 0);
    QCOMPARE(sent.param1, 1.0f);

    // Exactly one outcome: a late second acknowledgement changes nothing.
    _responder->sendAck(MAV_CMD_DO_SET_SERVO, MAV_RESULT_ACCEPTED);
    // Created after the acknowledgement was sent, which still works: the vehicle cannot receive it
    // until the event loop runs in the next line.
    QSignalSpy messageSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    QTRY_VERIFY_WITH_TIMEOUT(messageSpy.count() >= 1, 30000);
    QCOMPARE(resultSpy.count(), 0);
}

// param1 is 1 to arm and 0 to disarm; 21196 in param2 forces it. The last row has a known pre-arm
// reason that must not appear, because that reason explains a refusal to arm and nothing else.
void TestVehicleCommandSender::armRefusalInOperatorWords_data()
{
    QTest::addColumn<float>("param1");
    QTest::addColumn<float>("param2");
    QTest::addColumn<QString>("prearmError");
    QTest::addColumn<QString>("userText");
    const QString reason = QStringLiteral("PreArm: Battery 1 below minimum arming voltage");
    QTest::newRow("arm, with the vehicle's reason") << 1.0f << 0.0f << reason
                                                    << QStringLiteral("The vehicle refused to arm: %1").arg(reason);
    QTest::newRow("arm, no reason known")           << 1.0f << 0.0f << QString() << QStringLiteral("The vehicle refused to arm.");
    QTest::newRow("disarm")                         << 0.0f << 0.0f << QString() << QStringLiteral("The vehicle refused to disarm.");
    QTest::newRow("emergency stop")                 << 0.0f << 21196.0f << reason << QStringLiteral("The vehicle refused the emergency stop.");
}

// Covers the case in which no text follows the refusal: the message then falls back on the pre-arm
// error stored beforehand, or on a sentence without a reason.
void TestVehicleCommandSender::armRefusalInOperatorWords()
{
    QFETCH(float, param1);
    QFETCH(float, param2);
    QFETCH(QString, prearmError);
    QFETCH(QString, userText);
    QVERIFY(connectVehicle());
    _vehicle->setPrearmError(prearmError);

    _responder->answer(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_DENIED);
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, true /* showError */, param1, param2);
    // The refusal must be handled before the clock is moved, because the wait for a reason begins
    // with it.
    QTRY_COMPARE_WITH_TIMEOUT(resultSpy.count(), 1, 30000);
    // A refusal to arm waits a little for the vehicle's own reason, which did not come here.
    _fixture.clock.advance(Vehicle::kArmReasonWaitMSecs);
    // One message, in the operator's words: no command name beside the vehicle's reason.
    QCOMPARE(_fixture.feedback.messages, QStringList{ userText });
}

// ArduPilot refuses to arm and then says why ("Arm: ..." or "PreArm: ...", as a critical text);
// the reason may also come before the refusal. One message gives it, with no second message
// beside it for the same text.
void TestVehicleCommandSender::armRefusalGivesVehicleReason_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("reasonFirst");
    QTest::addColumn<QString>("shown");     // the reason as the message gives it
    // "The vehicle refused to arm: Arm: ..." would say it twice: the vehicle's "Arm: " goes.
    QTest::newRow("Arm: after the refusal") << QStringLiteral("Arm: AUTO mode not armable") << false
                                            << QStringLiteral("AUTO mode not armable");
    QTest::newRow("Arm: before the refusal") << QStringLiteral("Arm: AUTO mode not armable") << true
                                             << QStringLiteral("AUTO mode not armable");
    QTest::newRow("PreArm: after the refusal") << QStringLiteral("PreArm: Throttle below failsafe") << false
                                               << QStringLiteral("PreArm: Throttle below failsafe");
}

// Plays the vehicle's reason before or after the refusal and expects a single message that
// contains it. The stored compass error is bait: it would appear if the sender used old text
// instead of the new reason.
void TestVehicleCommandSender::armRefusalGivesVehicleReason()
{
    QFETCH(QString, reason);
    QFETCH(bool, reasonFirst);
    QFETCH(QString, shown);
    QVERIFY(connectVehicle());
    // Critical texts are shown, as in the program.
    _fixture.toolbox()->uasMessageHandler()->enableCriticalMessageForwarding();
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), _vehicle, 30000);
    // An older pre-arm problem is not the reason of this refusal.
    _vehicle->setPrearmError(QStringLiteral("PreArm: Compass not calibrated"));
    // The peer stays silent so that the test itself can place the refusal before or after the
    // text.
    _responder->ignore(MAV_CMD_COMPONENT_ARM_DISARM);
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    QSignalSpy textSpy(_vehicle, &Vehicle::textMessageReceived);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, true /* showError */, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(_responder->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 1, 30000);
    if (reasonFirst) {
        _peer->sendStatusText(reason, MAV_SEVERITY_CRITICAL);
        // The text must have been handled before the refusal is sent, or the row would not test
        // this order.
        QTRY_COMPARE_WITH_TIMEOUT(textSpy.count(), 1, 30000);
    }
    _responder->sendAck(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_FAILED);
    QTRY_COMPARE_WITH_TIMEOUT(resultSpy.count(), 1, 30000);
    if (!reasonFirst) {
        // A refusal without a fresh reason shows nothing yet; the message is held back for the
        // wait time.
        QCOMPARE(_fixture.feedback.messages, QStringList());
        // Half the wait keeps the text inside the window in which it still belongs to the refusal.
        _fixture.clock.advance(Vehicle::kArmReasonWaitMSecs / 2);
        _peer->sendStatusText(reason, MAV_SEVERITY_CRITICAL);
        QTRY_COMPARE_WITH_TIMEOUT(textSpy.count(), 1, 30000);
    }
    // No further time has passed since the text, so its arrival completes the message at once. The
    // rest of the wait is not needed.
    QCOMPARE(_fixture.feedback.messages, QStringList{ QStringLiteral("The vehicle refused to arm: %1").arg(shown) });
    // Moves well past the wait, so that a message still held back would come out now and raise the
    // count.
    _fixture.clock.advance(Vehicle::kArmReasonWaitMSecs * 2);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    // The reason was forwarded as a critical text from the vehicle, but it must not also be shown
    // as one.
    QCOMPARE(_fixture.feedback.criticals, QStringList());

    // Without an attempt of this program (armed from the transmitter), the text is the only
    // message and shows as one.
    _fixture.clock.advance(Vehicle::kArmReasonFollowMSecs);
    // By now the refused attempt is too old to claim the text. It appears unchanged, with its
    // "Arm: " prefix, in the list of critical messages.
    _peer->sendStatusText(QStringLiteral("Arm: Throttle too high"), MAV_SEVERITY_CRITICAL);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.feedback.criticals, QStringList{ QStringLiteral("Arm: Throttle too high") }, 30000);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
}

// A handler receives the progress byte that the mavCommandResult signal does not carry, here 42.
void TestVehicleCommandSender::handlerGetsResultAndProgress()
{
    QVERIFY(connectVehicle());
    _responder->answer(MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_IN_PROGRESS, 42);

    QList<CommandOutcome> outcomes;
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_AUTOTUNE_ENABLE, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 30000);
    QCOMPARE(outcomes.first().compId, int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(outcomes.first().result, MAV_RESULT_IN_PROGRESS);
    QCOMPARE(outcomes.first().progress, 42);
    QCOMPARE(outcomes.first().failureCode, Vehicle::MavCmdResultAnswered);
    // Any acknowledgement ends the entry; a handler call replaces the signal.
    QCOMPARE(_vehicle->pendingCommandCount(), 0);
    QCOMPARE(resultSpy.count(), 0);
}

// Sends the same command to the same component three times while the first waits for its answer.
// Just the first reaches the wire, and the refusals must neither end nor disturb it.
void TestVehicleCommandSender::duplicateRefused()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_COMPONENT_ARM_DISARM);

    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, true, 1.0f);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, true, 1.0f);

    // The second is refused inside the call.
    QCOMPARE(resultSpy.count(), 1);
    // Checked without running the event loop. The failure code separates this refusal from a
    // failure reported by the vehicle, which has the same result value.
    QCOMPARE(resultSpy.first().at(3).toInt(), int(MAV_RESULT_FAILED));
    QCOMPARE(resultSpy.first().at(4).toInt(), int(Vehicle::MavCmdResultDuplicateCommand));
    QCOMPARE(_fixture.feedback.messages,
             QStringList{ QStringLiteral("Unable to send command: Waiting on previous response to same command..") });

    // With a handler: the handler is told, nothing is shown.
    QList<CommandOutcome> outcomes;
    // This call leaves out the parameter and is still a duplicate: component and command decide,
    // not the parameter values.
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM);
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.first().failureCode, Vehicle::MavCmdResultDuplicateCommand);
    QCOMPARE(outcomes.first().result, MAV_RESULT_FAILED);
    QCOMPARE(_fixture.feedback.messages.count(), 1);

    // The first goes on normally.
    QCOMPARE(_vehicle->pendingCommandCount(), 1);
    _responder->sendAck(MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED);
    // The count is 2 because the refusal of the second call is already in the spy; the answer to
    // the first call is entry 1.
    QTRY_COMPARE_WITH_TIMEOUT(resultSpy.count(), 2, 30000);
    QCOMPARE(resultSpy.at(1).at(4).toInt(), int(Vehicle::MavCmdResultAnswered));
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 1));
    // Gives a refused call 100 ms of real time to turn up at the peer, which must not happen.
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_COMMAND_LONG, 100));
}

// The component is part of what makes a duplicate, so both entries wait side by side and neither
// is refused.
void TestVehicleCommandSender::sameCommandToOtherComponentQueued()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_PREFLIGHT_CALIBRATION);
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_PREFLIGHT_CALIBRATION, false);
    _vehicle->sendMavCommand(MAV_COMP_ID_CAMERA, MAV_CMD_PREFLIGHT_CALIBRATION, false);
    QCOMPARE(resultSpy.count(), 0);
    QCOMPARE(_vehicle->pendingCommandCount(), 2);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 2));
}

// MAV_CMD_DO_MOTOR_TEST is exempt from the duplicate rule, so tests of motors 1 and 2 can overlap.
// Their acknowledgements look alike, as neither names the motor, so they are matched to the
// entries in the order of sending.
void TestVehicleCommandSender::motorTestMayRepeat()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_DO_MOTOR_TEST);
    QList<CommandOutcome> first;
    QList<CommandOutcome> second;
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &first, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_MOTOR_TEST, 1);
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &second, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_MOTOR_TEST, 2);
    QCOMPARE(_vehicle->pendingCommandCount(), 2);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 2));

    // One acknowledgement completes the older entry.
    _responder->sendAck(MAV_CMD_DO_MOTOR_TEST, MAV_RESULT_ACCEPTED);
    QTRY_COMPARE_WITH_TIMEOUT(first.count(), 1, 30000);
    QCOMPARE(second.count(), 0);
    QCOMPARE(_vehicle->pendingCommandCount(), 1);
}

// MAV_COMP_ID_ALL is 0, the component id expected in the signal. The refusal comes inside the call
// and nothing is queued or sent. Its failure code is MavCmdResultAnswered, so a receiver has to
// look at the result as well to see that the command failed.
void TestVehicleCommandSender::componentAllRefused()
{
    QVERIFY(connectVehicle());
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    _vehicle->sendMavCommand(MAV_COMP_ID_ALL, MAV_CMD_COMPONENT_ARM_DISARM, true, 1.0f);
    QCOMPARE(resultSpy.count(), 1);
    QCOMPARE(resultSpy.first().at(1).toInt(), 0);
    QCOMPARE(resultSpy.first().at(3).toInt(), int(MAV_RESULT_FAILED));
    QCOMPARE(resultSpy.first().at(4).toInt(), int(Vehicle::MavCmdResultAnswered));
    QCOMPARE(_fixture.feedback.messages,
             QStringList{ QStringLiteral("Unable to send command: Internal error - MAV_COMP_ID_ALL not supported.") });
    QCOMPARE(_vehicle->pendingCommandCount(), 0);
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_COMMAND_LONG, 100));
}

// The first try gets the long wait; after that each 500 ms check takes the next step. With three
// tries the sends fall at 0, 3500 and 4000 and the end at 4500. A command with one try ends at
// 3500, the check at which the others would send again.
void TestVehicleCommandSender::retriesAndGiveUp_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("sendTimes");     // ms after queueing, on the 500 ms checks
    QTest::addColumn<int>("giveUpTime");
    QTest::addColumn<QString>("rawName");      // as the user reads it

    QTest::newRow("request message, three tries")  << int(MAV_CMD_REQUEST_MESSAGE)       << QList<int>{ 0, 3500, 4000 } << 4500 << QStringLiteral("MAV_CMD_REQUEST_MESSAGE");
    QTest::newRow("preflight storage")             << int(MAV_CMD_PREFLIGHT_STORAGE)     << QList<int>{ 0, 3500, 4000 } << 4500 << QStringLiteral("MAV_CMD_PREFLIGHT_STORAGE");
    QTest::newRow("protocol version")              << int(MAV_CMD_REQUEST_PROTOCOL_VERSION) << QList<int>{ 0, 3500, 4000 } << 4500 << QStringLiteral("MAV_CMD_REQUEST_PROTOCOL_VERSION");
    QTest::newRow("capabilities")                  << int(MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES) << QList<int>{ 0, 3500, 4000 } << 4500 << QStringLiteral("MAV_CMD_REQUEST_AUTOPILOT_CAPABILITIES");
    QTest::newRow("arm, one try")                  << int(MAV_CMD_COMPONENT_ARM_DISARM)  << QList<int>{ 0 } << 3500 << QStringLiteral("MAV_CMD_COMPONENT_ARM_DISARM");
    // An id the mission command metadata does not describe keeps its number.
    QTest::newRow("undescribed id, one try")       << 31000                              << QList<int>{ 0 } << 3500 << QStringLiteral("MAV_CMD(31000)");
}

// Moves time in steps of 500 ms and notes at which step the send counter rises. The counter covers
// all messages of the vehicle, so this works just because the connect sequence is finished and
// Remote ID is off.
void TestVehicleCommandSender::retriesAndGiveUp()
{
    QFETCH(int, command);
    QFETCH(QList<int>, sendTimes);
    QFETCH(int, giveUpTime);
    QFETCH(QString, rawName);
    QVERIFY(connectVehicle());
    _responder->ignore(uint16_t(command));

    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    const quint32 sentBefore = _vehicle->messagesSent();
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD(command), true);

    QList<int> observedSends;
    // The first try has to go out inside the call itself, not at the next check, and is noted as
    // time 0.
    if (_vehicle->messagesSent() == sentBefore + 1) {
        observedSends.append(0);
    }
    int givenUpAt = -1;
    // Runs 1500 ms beyond the latest expected end at 4500, so that a surplus retry or a second
    // outcome would be seen.
    for (int t = 500; t <= 6000; t += 500) {
        // Read anew in every step, so the difference belongs to this step alone.
        const quint32 sent = _vehicle->messagesSent();
        advanceChecks(500);
        if (_vehicle->messagesSent() > sent) {
            observedSends.append(t);
        }
        // Keeps the first time a result is seen; later steps must not overwrite it.
        if (givenUpAt < 0 && resultSpy.count() > 0) {
            givenUpAt = t;
        }
    }
    QCOMPARE(observedSends, sendTimes);
    QCOMPARE(givenUpAt, giveUpTime);
    QCOMPARE(resultSpy.count(), 1);
    QCOMPARE(resultSpy.first().at(3).toInt(), int(MAV_RESULT_FAILED));
    QCOMPARE(resultSpy.first().at(4).toInt(), int(Vehicle::MavCmdResultNoResponse));
    QCOMPARE(_fixture.feedback.messages,
             QStringList{ QStringLiteral("Vehicle did not respond to command: %1").arg(rawName) });
    QCOMPARE(_vehicle->pendingCommandCount(), 0);
    // Every try really went out.
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, sendTimes.count()));
    // The counter says what the vehicle believes it sent; the peer's record must agree and hold no
    // more.
    QVERIFY(_peer->noMessageWithin(MAVLINK_MSG_ID_COMMAND_LONG, 100));
}

// A high latency link allows 120 s for the answer. The limit itself is still in time: at 120000 ms
// nothing happens, and the check 500 ms later ends the command.
void TestVehicleCommandSender::highLatencyTimeout()
{
    QVERIFY(connectVehicle(true /* highLatency */));
    _responder->ignore(MAV_CMD_COMPONENT_ARM_DISARM);
    QList<CommandOutcome> outcomes;
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, 1);

    advanceChecks(120000);
    QCOMPARE(outcomes.count(), 0);
    advanceChecks(500);
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.first().failureCode, Vehicle::MavCmdResultNoResponse);
}

// An acknowledgement must come from the component that was addressed. One from the camera
// component leaves the entry pending, and it later ends by the normal timeout.
void TestVehicleCommandSender::ackFromOtherComponentIgnored()
{
    QVERIFY(connectVehicle());
    // No answer is scripted for the command, so this relies on the responder acknowledging such
    // commands by itself.
    _responder->setAckComponent(MAV_COMP_ID_CAMERA);
    QList<CommandOutcome> outcomes;
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, 1);

    QSignalSpy ackSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    // Looks for the acknowledgement among all received messages, since others may arrive first.
    // The checks below mean something only once it has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(ackSpy.cbegin(), ackSpy.cend(), [](const QList<QVariant>& args) {
        return args.first().value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_COMMAND_ACK;
    }), 5000);
    QCOMPARE(outcomes.count(), 0);
    QCOMPARE(_vehicle->pendingCommandCount(), 1);

    // The stray acknowledgement must not have extended or restarted the wait, so the usual 3500 ms
    // still hold.
    advanceChecks(3500);
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.first().failureCode, Vehicle::MavCmdResultNoResponse);
}

// This station is system 255, component 190. A 0 in a target field matches everyone, which covers
// senders that do not fill the fields; any other value has to match exactly.
void TestVehicleCommandSender::ackTargeting_data()
{
    QTest::addColumn<int>("targetSystem");
    QTest::addColumn<int>("targetComponent");
    QTest::addColumn<bool>("completes");

    QTest::newRow("targets not filled")         << 0   << 0   << true;
    QTest::newRow("to us")                      << 255 << 190 << true;
    QTest::newRow("our system, any component")  << 255 << 0   << true;
    QTest::newRow("another ground station")     << 254 << 190 << false;
    QTest::newRow("another component of ours")  << 255 << 191 << false;
}

// Sends a command whose acknowledgement carries the target from the row. If it is meant for
// someone else, it must not complete the entry and must not trigger the side effect on the vehicle
// either.
void TestVehicleCommandSender::ackTargeting()
{
    QFETCH(int, targetSystem);
    QFETCH(int, targetComponent);
    QFETCH(bool, completes);
    QVERIFY(connectVehicle());

    _responder->setAckTarget(uint8_t(targetSystem), uint8_t(targetComponent));
    _responder->answer(MAV_CMD_PREFLIGHT_STORAGE, MAV_RESULT_ACCEPTED);
    QList<CommandOutcome> outcomes;
    QSignalSpy resetSpy(_vehicle, &Vehicle::sensorsParametersResetAck);
    QSignalSpy messageSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    _vehicle->sendMavCommandWithHandler(&recordCommandOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_PREFLIGHT_STORAGE, 2);

    // Waits for the message and not for an outcome, because in the negative rows no outcome would
    // come and the wait would run out.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(messageSpy.cbegin(), messageSpy.cend(), [](const QList<QVariant>& args) {
        return args.first().value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_COMMAND_ACK;
    }), 5000);
    QCOMPARE(outcomes.count(), completes ? 1 : 0);
    // sensorsParametersResetAck is a side effect of an accepted MAV_CMD_PREFLIGHT_STORAGE; it
    // follows the same targeting rule as the handler.
    QCOMPARE(resetSpy.count(), completes ? 1 : 0);
    QCOMPARE(_vehicle->pendingCommandCount(), completes ? 0 : 1);
    if (completes) {
        QCOMPARE(outcomes.first().result, MAV_RESULT_ACCEPTED);
        QCOMPARE(resetSpy.first().first().toBool(), true);
    }
}

// In a global frame degrees are multiplied by 10^7 and rounded: 47.3977419 becomes 473977419. The
// largest longitude, 180 degrees, gives 1800000000 and still fits a 32-bit integer. In the mission
// frame the values are no coordinates and go out unscaled, so 3.0 stays 3.
void TestVehicleCommandSender::commandIntScaling_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("param5");
    QTest::addColumn<double>("param6");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    QTest::newRow("global")             << int(MAV_FRAME_GLOBAL)                 << 47.3977419  << 8.5455939    << 473977419  << 85455939;
    QTest::newRow("relative, negative") << int(MAV_FRAME_GLOBAL_RELATIVE_ALT_INT) << -33.8688197 << -151.2092955 << -338688197 << -1512092955;
    QTest::newRow("rounding, not truncation") << int(MAV_FRAME_GLOBAL)           << 8.1234567   << 0.0000001    << 81234567   << 1;
    QTest::newRow("mission frame")      << int(MAV_FRAME_MISSION)                << 3.0         << 7.0          << 3          << 7;
}

// Parameters 5 and 6 must remain doubles up to the scaling. A float holds about seven digits, too
// few for a latitude with seven decimals.
void TestVehicleCommandSender::commandIntScaling()
{
    QFETCH(int, frame);
    QFETCH(double, param5);
    QFETCH(double, param6);
    QFETCH(int, x);
    QFETCH(int, y);
    QVERIFY(connectVehicle());

    _vehicle->sendMavCommandInt(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_REPOSITION, MAV_FRAME(frame), false,
                                -1.0f, 1.0f, 0.0f, 90.0f, param5, param6, 120.5f);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_INT, 1));
    mavlink_command_int_t sent;
    // The peer's record was cleared at the end of the connect, so the first COMMAND_INT is the one
    // sent here.
    const mavlink_message_t message = _peer->received(MAVLINK_MSG_ID_COMMAND_INT).first();
    mavlink_msg_command_int_decode(&message, &sent);
    QCOMPARE(int(sent.frame), frame);
    QCOMPARE(int(sent.command), int(MAV_CMD_DO_REPOSITION));
    QCOMPARE(int(sent.target_system), 1);
    QCOMPARE(int(sent.target_component), 1);
    QCOMPARE(int(sent.current), 0);
    QCOMPARE(int(sent.autocontinue), 0);
    QCOMPARE(sent.param1, -1.0f);
    QCOMPARE(sent.param4, 90.0f);
    QCOMPARE(sent.x, x);
    QCOMPARE(sent.y, y);
    QCOMPARE(sent.z, 120.5f);
    // The message carries the ground station's own ids, the same pair that acknowledgements are
    // expected to name as their target.
    QCOMPARE(int(message.sysid), 255);
    QCOMPARE(int(message.compid), 190);
}

// Sends three kinds of request from inside the allLinksRemoved signal, while the vehicle still
// exists but can no longer transmit. A caller waiting for an outcome would hang if these calls
// were silently dropped.
void TestVehicleCommandSender::noPrimaryLinkFailsAtOnce()
{
    QVERIFY(connectVehicle());
    // Turns null when the vehicle is deleted, so the test can watch for the deletion without
    // touching freed memory.
    QPointer<Vehicle> vehicle(_vehicle);

    // Between the removal of the last link and the deletion of the vehicle there is no
    // primary link: commands made then must still end with an outcome.
    QList<CommandOutcome> outcomes;
    QList<RequestOutcome> requestOutcomes;
    QSignalSpy resultSpy(_vehicle, &Vehicle::mavCommandResult);
    // The direct connection runs the lambda inside closeVehicle(), before the vehicle can be
    // deleted. A failed QCOMPARE in it leaves just the lambda, but still marks the test as failed.
    connect(_vehicle->vehicleLinkManager(), &VehicleLinkManager::allLinksRemoved, this, [&](Vehicle* v) {
        v->sendMavCommandWithHandler(&recordCommandOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, 1);
        v->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_DO_SET_MODE, true, 1);
        v->requestMessage(&recordRequestOutcome, &requestOutcomes, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
        QCOMPARE(v->pendingCommandCount(), 0);
    }, Qt::DirectConnection);
    _vehicle->closeVehicle();

    // The outcomes are there as soon as closeVehicle() returns, so they were given within the
    // calls and not after a timeout.
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.first().result, MAV_RESULT_FAILED);
    QCOMPARE(outcomes.first().failureCode, Vehicle::MavCmdResultNoResponse);
    // One signal and one text belong to the plain command; the call with a handler and the message
    // request report to their handlers instead.
    QCOMPARE(resultSpy.count(), 1);
    QCOMPARE(resultSpy.first().at(4).toInt(), int(Vehicle::MavCmdResultNoResponse));
    QCOMPARE(_fixture.feedback.messages, QStringList{ QStringLiteral("Unable to send command: Vehicle is not connected.") });
    QCOMPARE(requestOutcomes.count(), 1);
    // The failed send is passed on to the requester in the terms of requestMessage(), not as a
    // command failure code.
    QCOMPARE(requestOutcomes.first().failureCode, Vehicle::RequestMessageCommandNoAnswer);
    // The pointer is about to become invalid, so it is dropped before the wait.
    _vehicle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 30000);
}

namespace {
// A handler receives a single data pointer, so the vehicle to send on and the recorded outcomes
// travel together.
struct RequeueContext {
    Vehicle*                vehicle = nullptr;
    QList<CommandOutcome>   outcomes;
};

// Sends its own command again from within the outcome of the first, which would be refused as a
// duplicate if the finished entry were still listed.
void requeueOnce(void* data, int compId, MAV_RESULT result, uint8_t progress, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    auto* context = static_cast<RequeueContext*>(data);
    context->outcomes.append({ compId, result, progress, failureCode });
    // Requeues after the first outcome alone; without this condition the commands would follow one
    // another for as long as time moves.
    if (context->outcomes.count() == 1) {
        // The finished entry has left the list: the same command may go again from here.
        context->vehicle->sendMavCommandWithHandler(&requeueOnce, context, compId, MAV_CMD_COMPONENT_ARM_DISARM, 1);
    }
}
} // namespace

// Checks that the sender copes with its list changing during a handler call. The first command
// ends at 3500 ms and queues the second, which then gets a full wait of its own and ends after
// another 3500 ms.
void TestVehicleCommandSender::handlerMayQueueNewCommand()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_COMPONENT_ARM_DISARM);
    RequeueContext context;
    context.vehicle = _vehicle;
    _vehicle->sendMavCommandWithHandler(&requeueOnce, &context, MAV_COMP_ID_AUTOPILOT1, MAV_CMD_COMPONENT_ARM_DISARM, 1);
    advanceChecks(3500);
    QCOMPARE(context.outcomes.count(), 1);
    QCOMPARE(context.outcomes.first().failureCode, Vehicle::MavCmdResultNoResponse);
    // The one entry is the new command. It was not swept away in the same check that ended the old
    // one.
    QCOMPARE(_vehicle->pendingCommandCount(), 1);
    advanceChecks(3500);
    QCOMPARE(context.outcomes.count(), 2);
    QCOMPARE(_vehicle->pendingCommandCount(), 0);
}

void TestVehicleCommandSender::qmlSendCommandNarrowsToFloat()
{
    QVERIFY(connectVehicle());
    // Calls by name through the meta-object, as QML does, so the argument types have to match the
    // declared method. 1500.25 is exact in a float, which allows the direct comparison below;
    // parameters left out arrive as 0.
    QVERIFY(QMetaObject::invokeMethod(_vehicle, "sendCommand", Q_ARG(int, 1), Q_ARG(int, int(MAV_CMD_DO_SET_SERVO)),
                                      Q_ARG(bool, false), Q_ARG(double, 9.0), Q_ARG(double, 1500.25)));
    QTRY_COMPARE_WITH_TIMEOUT(_responder->commandCount(MAV_CMD_DO_SET_SERVO), 1, 30000);
    const mavlink_command_long_t sent = _responder->commands().first();
    QCOMPARE(sent.param1, 9.0f);
    QCOMPARE(sent.param2, 1500.25f);
    QCOMPARE(sent.param3, 0.0f);
    QCOMPARE(sent.param7, 0.0f);
}

// Sends acknowledgements for commands this vehicle object never issued, as happens when another
// station did. A refused result comes before the accepted one, so an effect caused by the refusal
// would show up first.
void TestVehicleCommandSender::acknowledgementSideEffects()
{
    QVERIFY(connectVehicle());
    QSignalSpy roiSpy(_vehicle, &Vehicle::isROIEnabledChanged);

    // Acknowledgements act on the vehicle state whether or not the command is pending here.
    _responder->sendAck(MAV_CMD_DO_SET_ROI_LOCATION, MAV_RESULT_DENIED);
    _responder->sendAck(MAV_CMD_DO_SET_ROI_LOCATION, MAV_RESULT_ACCEPTED);
    // Two acknowledgements were sent, but just the accepted one changes the state, hence one
    // signal.
    QTRY_COMPARE_WITH_TIMEOUT(roiSpy.count(), 1, 30000);
    QVERIFY(_vehicle->isROIEnabled());

    _responder->sendAck(MAV_CMD_DO_SET_ROI_NONE, MAV_RESULT_ACCEPTED);
    QTRY_COMPARE_WITH_TIMEOUT(roiSpy.count(), 2, 30000);
    QVERIFY(!_vehicle->isROIEnabled());

    // If the failure produced a text, it would be the first in the list and the comparison below
    // would fail.
    _responder->sendAck(MAV_CMD_FLASH_BOOTLOADER, MAV_RESULT_FAILED);
    _responder->sendAck(MAV_CMD_FLASH_BOOTLOADER, MAV_RESULT_ACCEPTED);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.feedback.messages.count(), 1, 30000);
    QCOMPARE(_fixture.feedback.messages.first(), QStringLiteral("Bootloader flash succeeded"));
}

// A request succeeds only with both an accepted command and the message, in either order. If the
// command is not accepted, the handler receives the vehicle's result and no message, even when the
// message had already arrived. IN_PROGRESS counts as not accepted.
void TestVehicleCommandSender::requestMessage_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<MAV_RESULT>("ackResult");
    QTest::addColumn<MAV_RESULT>("result");
    QTest::addColumn<int>("failureCode");
    QTest::addColumn<bool>("messageDelivered");

    QTest::newRow("message after acceptance")  << int(MockCommandResponder::ReplyAfterAck)  << MAV_RESULT_ACCEPTED
                                               << MAV_RESULT_ACCEPTED << int(Vehicle::RequestMessageNoFailure) << true;
    QTest::newRow("message before acceptance") << int(MockCommandResponder::ReplyBeforeAck) << MAV_RESULT_ACCEPTED
                                               << MAV_RESULT_ACCEPTED << int(Vehicle::RequestMessageNoFailure) << true;
    QTest::newRow("message before denial")     << int(MockCommandResponder::ReplyBeforeAck) << MAV_RESULT_DENIED
                                               << MAV_RESULT_DENIED << int(Vehicle::RequestMessageCommandFailed) << false;
    QTest::newRow("in progress is a failure")  << int(MockCommandResponder::ReplyAfterAck)  << MAV_RESULT_IN_PROGRESS
                                               << MAV_RESULT_IN_PROGRESS << int(Vehicle::RequestMessageCommandFailed) << false;
}

// Scripts the order of reply and acknowledgement from the row, checks the one outcome, and then
// gives late events a chance to cause a second.
void TestVehicleCommandSender::requestMessage()
{
    QFETCH(int, order);
    QFETCH(MAV_RESULT, ackResult);
    QFETCH(MAV_RESULT, result);
    QFETCH(int, failureCode);
    QFETCH(bool, messageDelivered);
    QVERIFY(connectVehicle());

    // The version differs from the one used while connecting, so a stale message from the connect
    // sequence could not pass for this reply.
    _responder->reply(MAV_CMD_REQUEST_MESSAGE, ackResult, MockCommandResponder::ReplyOrder(order), autopilotVersionReply(0x01020304));
    QList<RequestOutcome> outcomes;
    _vehicle->requestMessage(&recordRequestOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION, 5.0f);

    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 30000);
    QCOMPARE(outcomes.first().result, result);
    QCOMPARE(int(outcomes.first().failureCode), failureCode);
    if (messageDelivered) {
        QCOMPARE(int(outcomes.first().message.msgid), int(MAVLINK_MSG_ID_AUTOPILOT_VERSION));
        QCOMPARE(flightSwVersionOf(outcomes.first().message), 0x01020304u);
    } else {
        // The handler is always given a message object; on failure here it is an empty one with id
        // 0.
        QCOMPARE(int(outcomes.first().message.msgid), 0);
    }

    // The request on the wire: param1 the message id, param2 the caller's first parameter.
    const mavlink_command_long_t sent = _responder->commands().first();
    QCOMPARE(int(sent.command), int(MAV_CMD_REQUEST_MESSAGE));
    QCOMPARE(sent.param1, float(MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    QCOMPARE(sent.param2, 5.0f);

    // Nothing more arrives later, however long the vehicle talks.
    _fixture.clock.advance(5000);
    // After 5 s a wait left behind would have expired, and this heartbeat would make it report,
    // raising the count to 2.
    _peer->sendHeartbeat();
    QSignalSpy messageSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    QTRY_VERIFY_WITH_TIMEOUT(messageSpy.count() >= 1, 30000);
    QCOMPARE(outcomes.count(), 1);
}

// The command is accepted but the message does not follow. The wait lasts 1000 ms, inclusive: a
// heartbeat at 1000 ms changes nothing, one at 1001 ms ends it.
void TestVehicleCommandSender::requestMessageNotReceived()
{
    QVERIFY(connectVehicle());
    _responder->answer(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED);
    QList<RequestOutcome> outcomes;
    _vehicle->requestMessage(&recordRequestOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    // An empty pending list shows that the acceptance was handled. The wait for the message starts
    // there, so the clock must not move earlier.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->pendingCommandCount(), 0, 30000);

    // Within the second after the acceptance an unrelated message changes nothing.
    _fixture.clock.advance(1000);
    QSignalSpy messageSpy(_vehicle, &Vehicle::mavlinkMessageReceived);
    _peer->sendHeartbeat();
    QTRY_COMPARE_WITH_TIMEOUT(messageSpy.count(), 1, 30000);
    QCOMPARE(outcomes.count(), 0);

    // Later, the next message of the vehicle ends the wait and is handed over.
    _fixture.clock.advance(1);
    // The value 77 marks this heartbeat, so the test can tell that the handler received this
    // message and not the earlier one.
    _peer->sendHeartbeat(0, 77);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 30000);
    QCOMPARE(outcomes.first().result, MAV_RESULT_FAILED);
    QCOMPARE(outcomes.first().failureCode, Vehicle::RequestMessageNotReceived);
    QCOMPARE(int(outcomes.first().message.msgid), int(MAVLINK_MSG_ID_HEARTBEAT));
    QCOMPARE(mavlink_msg_heartbeat_get_custom_mode(&outcomes.first().message), 77u);
}

// With no incoming traffic the wait can end only at a 500 ms check. The one at 1000 ms is still
// within the limit, so the outcome comes at 1500 ms, with an empty message because there is none
// to hand over.
void TestVehicleCommandSender::requestMessageNotReceivedWithoutTraffic()
{
    QVERIFY(connectVehicle());
    _responder->answer(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED);
    QList<RequestOutcome> outcomes;
    _vehicle->requestMessage(&recordRequestOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->pendingCommandCount(), 0, 30000);

    // A vehicle that falls silent still ends the wait: the periodic check notices it.
    advanceChecks(1000);
    QCOMPARE(outcomes.count(), 0);
    advanceChecks(500);
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.first().failureCode, Vehicle::RequestMessageNotReceived);
    QCOMPARE(int(outcomes.first().message.msgid), 0);
}

// The command follows the schedule with three tries, at 0, 3500 and 4000 ms, and is given up at
// 4500 ms. The requester hears nothing about the retries, just the final failure.
void TestVehicleCommandSender::requestMessageCommandNoAnswer()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_REQUEST_MESSAGE);
    QList<RequestOutcome> outcomes;
    _vehicle->requestMessage(&recordRequestOutcome, &outcomes, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    advanceChecks(4000);
    QCOMPARE(outcomes.count(), 0);
    advanceChecks(500);
    QCOMPARE(outcomes.count(), 1);
    QCOMPARE(outcomes.first().result, MAV_RESULT_FAILED);
    QCOMPARE(outcomes.first().failureCode, Vehicle::RequestMessageCommandNoAnswer);
    QVERIFY(_peer->waitForMessage(MAVLINK_MSG_ID_COMMAND_LONG, 3));
}

// Both requests use the same command to the same component, so the second is a duplicate. Its
// refusal must not remove the wait for the message that the first has set up.
void TestVehicleCommandSender::secondRequestWhilePending()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_REQUEST_MESSAGE);
    QList<RequestOutcome> first;
    QList<RequestOutcome> second;
    _vehicle->requestMessage(&recordRequestOutcome, &first, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    _vehicle->requestMessage(&recordRequestOutcome, &second, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);

    // The second is refused at once; the first keeps its wait.
    QCOMPARE(second.count(), 1);
    QCOMPARE(second.first().result, MAV_RESULT_FAILED);
    QCOMPARE(second.first().failureCode, Vehicle::RequestMessageDuplicateCommand);

    _responder->sendAck(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED);
    mavlink_message_t reply;
    // Never sent: it exists to give the builder the message id it checks before packing.
    mavlink_command_long_t request{};
    request.param1 = MAVLINK_MSG_ID_AUTOPILOT_VERSION;
    QVERIFY(autopilotVersionReply(42)(request, &reply));
    _peer->sendMessage(reply);
    QTRY_COMPARE_WITH_TIMEOUT(first.count(), 1, 30000);
    QCOMPARE(first.first().failureCode, Vehicle::RequestMessageNoFailure);
    QCOMPARE(flightSwVersionOf(first.first().message), 42u);
    // The reply must reach the first requester alone; the second already had its outcome.
    QCOMPARE(second.count(), 1);
}

// Once its command is accepted, a request no longer blocks the next one, so several can wait for
// messages at once. One AUTOPILOT_VERSION then ends both waits for it, while the wait for
// PROTOCOL_VERSION runs on to its own time limit.
void TestVehicleCommandSender::secondRequestAfterAcceptance()
{
    QVERIFY(connectVehicle());
    _responder->answer(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED);
    QList<RequestOutcome> first;
    QList<RequestOutcome> second;
    QList<RequestOutcome> other;
    _vehicle->requestMessage(&recordRequestOutcome, &first, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    // The pending command must be gone before the next request, or that request would be refused
    // as a duplicate, even for a different message id.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->pendingCommandCount(), 0, 30000);
    // Both wait for the same message; a third waits for another one.
    _vehicle->requestMessage(&recordRequestOutcome, &second, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->pendingCommandCount(), 0, 30000);
    _vehicle->requestMessage(&recordRequestOutcome, &other, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_PROTOCOL_VERSION);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->pendingCommandCount(), 0, 30000);

    mavlink_message_t reply;
    mavlink_command_long_t request{};
    request.param1 = MAVLINK_MSG_ID_AUTOPILOT_VERSION;
    QVERIFY(autopilotVersionReply(7)(request, &reply));
    _peer->sendMessage(reply);
    QTRY_COMPARE_WITH_TIMEOUT(first.count() + second.count(), 2, 30000);
    QCOMPARE(first.first().failureCode, Vehicle::RequestMessageNoFailure);
    QCOMPARE(second.first().failureCode, Vehicle::RequestMessageNoFailure);
    QCOMPARE(flightSwVersionOf(second.first().message), 7u);
    // A message ends just the waits for its own id; this request must not be completed by it.
    QCOMPARE(other.count(), 0);

    // The clock has stood still since the acceptance, so 1500 ms passes the 1000 ms limit at the
    // third check. The two served requests must not report again.
    advanceChecks(1500);
    QCOMPARE(other.count(), 1);
    QCOMPARE(other.first().failureCode, Vehicle::RequestMessageNotReceived);
    QCOMPARE(first.count(), 1);
    QCOMPARE(second.count(), 1);
}

// These tests show nothing and evaluate no QML, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestVehicleCommandSender)

#include "tst_VehicleCommandSender.moc"
