/*
 * Runs a Vehicle against a mock peer and checks two features that share its command sender:
 * changing message rates for PID tuning, and following an autotune run by repeated
 * MAV_CMD_DO_AUTOTUNE_ENABLE requests. The tests begin with connectVehicle(), which finishes the
 * connect sequence and then swaps in an empty responder, so that the command record holds just
 * what the test caused. The responder decides how the peer answers; the test then compares the
 * recorded commands, the object's state and the texts in _fixture.feedback. Timeouts and polls are
 * driven by hand through advance(), while the traffic itself still needs the event loop, hence the
 * waits with real time limits.
 */
#include "Autotune.h"
#include "MAVLinkProtocol.h"
#include "MessageRateConfigurator.h"
#include "MockCommandResponder.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

/// The connect sequence's requests: AUTOPILOT_VERSION, and COMPONENT_INFORMATION without metadata.
MockCommandResponder::ReplyBuilder connectSequenceReply()
{
    // param1 of MAV_CMD_REQUEST_MESSAGE is a float that carries the wanted message id, so it is
    // cast back before the comparison. An id other than COMPONENT_INFORMATION gets
    // AUTOPILOT_VERSION.
    return [](const mavlink_command_long_t& command, mavlink_message_t* reply) {
        if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
            // The pack function copies the fixed 100 bytes of a URI field, so a full-size zeroed
            // buffer is needed; an empty literal would be read past its end.
            const char noUri[100] = {};
            mavlink_msg_component_information_pack_chan(1, 1, MockVehiclePeer::kPackChannel, reply, 0, 0, noUri, 0, noUri);
            return true;
        }
        // The arrays have the exact lengths of the message fields, because the pack function reads
        // that many bytes whatever they hold.
        const uint8_t custom[8] = {};
        const uint8_t uid2[18]  = {};
        // The low byte of the version number is zero in the constant, which leaves room for the
        // release type to be added with an OR.
        mavlink_msg_autopilot_version_pack_chan(1, 1, MockVehiclePeer::kPackChannel, reply, 0,
                                                0x010E0000 | FIRMWARE_VERSION_TYPE_OFFICIAL, 0, 0, 0,
                                                custom, custom, custom, 0, 0, 0, uid2);
        return true;
    };
}

using Interval = QPair<int, int>;   // message id, interval in microseconds

} // namespace

// QTest::addColumn and QFETCH store the value in a QVariant, which needs the enum declared as a
// metatype. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(MAV_RESULT)

class TestTuningTelemetry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each data row, also when the row fails, so no
    // vehicle or responder is carried from one row to the next. A slot ending in _data supplies
    // the rows of the slot with the same name.
    void init();
    void cleanup();

    // Message-rate configurator
    void ratesSetOneAtATime_data();
    void ratesSetOneAtATime();
    void quickRequestsServeTheLast();
    void disabledWithNothingChanged();
    void unansweredIntervalCommandTimesOut();
    void duplicateRefusalWaitsAndRetries();
    void altitudeTuningRezeroed();

    // Autotune
    void progressShown_data();
    void progressShown();
    void disarmMessageShownOnce();
    void failingResultEndsRun_data();
    void failingResultEndsRun();
    void lateAckWhileTuningKeepsRun();
    void unansweredRequestFails();
    void strayAckOnlyWarns();
    void enabledFollowsFlying();

    void qmlFace_data();
    void qmlFace();

private:
    // Reports failure by its return value, because a QVERIFY in here could not end the test.
    // Callers must wrap the call in QVERIFY, or they would go on with a null _vehicle.
    bool connectVehicle();
    bool deliver(const mavlink_message_t& message);
    /// SET_MESSAGE_INTERVAL commands the peer received so far.
    QList<Interval> intervalsSent() const;
    bool waitForIntervals(int count);
    /// Moves the protocol timers and the vehicle clock by ms.
    void advance(int ms);
    // The first request counts too, so one request followed by one poll gives 2.
    int autotuneRequests() const { return _responder->commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE); }

    // Holds the vehicle clock and collects the texts shown to the user. Its clock is separate from
    // _timers.
    VehicleTestFixture                          _fixture;
    // Owned here, while ProtocolTimeSource is given just the raw pointer. The object must
    // therefore stay alive for as long as it is installed.
    std::unique_ptr<ManualProtocolTimeSource>  _timers;
    MockVehiclePeer*                     _peer = nullptr;
    // Built on _peer, so it has to be gone before the fixture takes the link and peer down.
    std::unique_ptr<MockCommandResponder>       _responder;
    Vehicle*                                    _vehicle = nullptr;
};

void TestTuningTelemetry::init()
{
    _fixture.setUp();
    _timers = std::make_unique<ManualProtocolTimeSource>();
    // Installed before any vehicle exists, so the protocol timers run on manual time from the
    // connect sequence onward.
    ProtocolTimeSource::setInstance(_timers.get());
}

// Takes things down in the reverse order of their use: the responder before the peer it was built
// on, and the manual time source last, so that it is still installed while the fixture shuts the
// vehicle down.
void TestTuningTelemetry::cleanup()
{
    _responder.reset();
    _vehicle = nullptr;
    _fixture.tearDown();
    // The global pointer is cleared before the object behind it is destroyed; the other way round
    // it would dangle for a moment.
    ProtocolTimeSource::setInstance(nullptr);
    _timers.reset();
}

// Leaves the peer with a responder that has no scripted answers, so a test must set its own with
// answer() or ignore() before it causes traffic. Succeeds only when no command is pending, because
// a leftover one could make a test's first command a duplicate.
bool TestTuningTelemetry::connectVehicle()
{
    _peer = _fixture.addLinkWithPeer();
    if (!_peer) {
        return false;
    }
    _responder = std::make_unique<MockCommandResponder>(_peer);
    // Scripted before connecting, since the vehicle sends these requests during the connect that
    // follows.
    _responder->reply(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck,
                      connectSequenceReply());
    _vehicle = _fixture.connectPeerWithCapabilities(*_peer, true);
    if (!_vehicle) {
        return false;
    }
    // A fresh responder: its record of commands starts empty.
    _responder.reset();
    // The old responder was reset on the line before, so the two never exist on the same peer at
    // the same time.
    _responder = std::make_unique<MockCommandResponder>(_peer);
    _peer->clearReceived();
    _fixture.feedback.clear();
    // The autotune pointer is part of the condition: a vehicle without that object makes the
    // connect fail here instead of letting a test dereference null.
    return _vehicle->pendingCommandCount() == 0 && _vehicle->autotune();
}

// Tests read facts and spies directly after this returns, with no wait of their own, so it must
// not return true before the vehicle has handled the message.
bool TestTuningTelemetry::deliver(const mavlink_message_t& message)
{
    return _fixture.deliverParsed(*_peer, message);
}

// Keeps the order in which the peer received the commands, so tests can compare whole sequences
// and use mid(n) to look at the steps after the first n. Both values travel as floats; even
// 1000000 is below 2^24 and converts back exactly.
QList<Interval> TestTuningTelemetry::intervalsSent() const
{
    QList<Interval> intervals;
    for (const mavlink_command_long_t& command : _responder->commands()) {
        if (command.command == MAV_CMD_SET_MESSAGE_INTERVAL) {
            intervals.append({ static_cast<int>(command.param1), static_cast<int>(command.param2) });
        }
    }
    return intervals;
}

// Needs both conditions: the peer records a command before the vehicle has handled its
// acknowledgement, so the count alone would return too early. The count is a lower bound; surplus
// commands are caught by the comparison of the sequence that follows.
bool TestTuningTelemetry::waitForIntervals(int count)
{
    return QTest::qWaitFor([&]() { return intervalsSent().count() >= count && _vehicle->pendingCommandCount() == 0; }, 5000);
}

// The vehicle clock moves first, so a protocol timer that fires during the second call already
// sees the new vehicle time.
void TestTuningTelemetry::advance(int ms)
{
    _fixture.clock.advance(ms);
    _timers->advance(ms);
}

// The test makes 2 changes for the first mode and 4 for the second, so a refusal in every step
// yields 6 identical texts.
void TestTuningTelemetry::ratesSetOneAtATime_data()
{
    QTest::addColumn<MAV_RESULT>("result");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("accepted") << MAV_RESULT_ACCEPTED << QStringList();
    // The result is not looked at: a refusal moves on like an acceptance.
    QTest::newRow("denied")   << MAV_RESULT_DENIED
                              << QStringList(QVector<QString>(6, QStringLiteral("MAV_CMD_SET_MESSAGE_INTERVAL command denied")).toList());
}

// Switches from one tuning mode to another and follows the whole command sequence: 83 and 31 are
// raised, then put back in reverse order as 31 and 83, then 85 and 32 are raised. That is 2
// commands after the first mode and 6 after the second.
void TestTuningTelemetry::ratesSetOneAtATime()
{
    QFETCH(MAV_RESULT, result);
    QFETCH(QStringList, messages);
    QVERIFY(connectVehicle());
    _responder->answer(MAV_CMD_SET_MESSAGE_INTERVAL, result);
    MessageRateConfigurator& configurator = _vehicle->messageRateConfigurator();

    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeRateAndAttitude);
    QVERIFY(waitForIntervals(2));
    // An interval of 10000 microseconds asks for 100 messages a second.
    QCOMPARE(intervalsSent(), (QList<Interval>{ { 83, 10000 }, { 31, 10000 } }));
    QCOMPARE(configurator.state(), MessageRateConfigurator::StateIdle);
    // The ids stand in the order they were set. The denied row passes the same check, so a refused
    // change still counts as changed and will be restored later.
    QCOMPARE(configurator.changedIds(), (std::vector<int>{ 83, 31 }));

    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeVelocityAndPosition);
    QVERIFY(waitForIntervals(6));
    // mid(2) leaves out the two commands of the first mode. Interval 0 asks a MAVLink vehicle to
    // go back to its default rate.
    QCOMPARE(intervalsSent().mid(2), (QList<Interval>{ { 31, 0 }, { 83, 0 }, { 85, 10000 }, { 32, 10000 } }));
    QCOMPARE(configurator.changedIds(), (std::vector<int>{ 85, 32 }));

    // Each command goes to the vehicle's default component.
    for (const mavlink_command_long_t& command : _responder->commands()) {
        QCOMPARE(int(command.target_component), MAV_COMP_ID_AUTOPILOT1);
    }
    // For the accepted row the wait ends at once, as 0 >= 0, and the comparison below then shows
    // that no text appeared.
    QVERIFY(QTest::qWaitFor([&]() { return _fixture.feedback.messages.count() >= messages.count(); }, 2000));
    QCOMPARE(_fixture.feedback.messages, messages);
}

// Makes three requests in a row while the first command is still unanswered. The middle mode must
// leave no trace on the wire: 83 is raised, put back, and then 74 and 62 of the last mode follow.
void TestTuningTelemetry::quickRequestsServeTheLast()
{
    QVERIFY(connectVehicle());
    MessageRateConfigurator& configurator = _vehicle->messageRateConfigurator();

    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeRateAndAttitude);
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeVelocityAndPosition);
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeAltitudeAndAirspeed);
    // The event loop has not run between the three calls, so just the first step of the first
    // request may be out. A second step started early would make the sum 2.
    QCOMPARE(intervalsSent().count() + _vehicle->pendingCommandCount(), 1);

    QVERIFY(waitForIntervals(4));
    // An empty pending list does not yet mean that the configurator has finished its round, so its
    // state is awaited separately.
    QVERIFY(QTest::qWaitFor([&]() { return configurator.state() == MessageRateConfigurator::StateIdle; }, 30000));
    // The round in progress is wound back, then only the last request is served.
    QCOMPARE(intervalsSent(), (QList<Interval>{ { 83, 10000 }, { 83, 0 }, { 74, 10000 }, { 62, 10000 } }));
    QCOMPARE(configurator.changedIds(), (std::vector<int>{ 74, 62 }));

    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeDisabled);
    QVERIFY(waitForIntervals(6));
    // The two ids are put back last first, as in a change of mode.
    QCOMPARE(intervalsSent().mid(4), (QList<Interval>{ { 62, 0 }, { 74, 0 } }));
    QVERIFY(configurator.changedIds().empty());
    QCOMPARE(configurator.state(), MessageRateConfigurator::StateIdle);
}

void TestTuningTelemetry::disabledWithNothingChanged()
{
    QVERIFY(connectVehicle());
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeDisabled);
    QCOMPARE(_vehicle->messageRateConfigurator().state(), MessageRateConfigurator::StateIdle);
    // There is no event to wait for when nothing should happen, so a fixed span of real time gives
    // a wrongly sent command the chance to reach the peer.
    QTest::qWait(200);
    QVERIFY(intervalsSent().isEmpty());
}

void TestTuningTelemetry::unansweredIntervalCommandTimesOut()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_SET_MESSAGE_INTERVAL);
    MessageRateConfigurator& configurator = _vehicle->messageRateConfigurator();

    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeRateAndAttitude);
    // The command must have reached the peer before time is moved; otherwise the check could not
    // tell which step the timeout ended.
    QVERIFY(QTest::qWaitFor([&]() { return intervalsSent().count() == 1; }, 30000));

    // The command sender gives the command up; the configurator goes on with the next rate.
    advance(3500);
    QVERIFY(QTest::qWaitFor([&]() { return intervalsSent().count() == 2; }, 5000));
    QCOMPARE(intervalsSent(), (QList<Interval>{ { 83, 10000 }, { 31, 10000 } }));
    // Two commands have gone out by now, but just the first has been given up, so there is one
    // text.
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages.first().startsWith(QStringLiteral("Vehicle did not respond to command: ")));

    advance(3500);
    QVERIFY(QTest::qWaitFor([&]() { return configurator.state() == MessageRateConfigurator::StateIdle; }, 30000));
    // Neither command was acknowledged, yet both ids count as changed: the vehicle may have acted
    // on them, so they must be restored.
    QCOMPARE(configurator.changedIds(), (std::vector<int>{ 83, 31 }));

    // A later request is served, not only recorded.
    _responder->answer(MAV_CMD_SET_MESSAGE_INTERVAL, MAV_RESULT_ACCEPTED);
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeDisabled);
    QVERIFY(waitForIntervals(4));
    QCOMPARE(intervalsSent().mid(2), (QList<Interval>{ { 31, 0 }, { 83, 0 } }));
}

// The command sender allows one pending SET_MESSAGE_INTERVAL per component, whatever message id it
// carries, so a foreign one blocks the configurator. The test blocks it once while setting and
// once while restoring. The peer's count goes 1 for the foreign command, 3 after the two rates, 4
// after the next foreign one and 6 after the two restores.
void TestTuningTelemetry::duplicateRefusalWaitsAndRetries()
{
    QVERIFY(connectVehicle());
    MessageRateConfigurator& configurator = _vehicle->messageRateConfigurator();
    // 1000000 microseconds is one message a second, which makes the foreign command easy to tell
    // from the tuning steps with 10000 or 0.
    const Interval homeInterval{ MAVLINK_MSG_ID_HOME_POSITION, 1000000 };

    // Another SET_MESSAGE_INTERVAL (as the firmware plugin sends one) is still pending.
    _responder->ignore(MAV_CMD_SET_MESSAGE_INTERVAL);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_SET_MESSAGE_INTERVAL, false,
                             homeInterval.first, homeInterval.second);
    QVERIFY(QTest::qWaitFor([&]() { return intervalsSent().count() == 1; }, 30000));

    // The tuning step is refused as a duplicate: nothing sent, nothing counted as changed.
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeRateAndAttitude);
    // Read without turning the event loop, because the refusal happens inside the call that
    // requested the mode.
    QVERIFY(configurator.waitingForRetry());
    QVERIFY(configurator.changedIds().empty());
    QCOMPARE(configurator.state(), MessageRateConfigurator::StateSettingRates);

    // The other command's acknowledgement is not the configurator's: it sends its own step then.
    _responder->answer(MAV_CMD_SET_MESSAGE_INTERVAL, MAV_RESULT_ACCEPTED);
    // The answer was scripted before this acknowledgement goes out: it releases the configurator's
    // own commands, which must find a peer that answers them.
    _responder->sendAck(MAV_CMD_SET_MESSAGE_INTERVAL, MAV_RESULT_ACCEPTED);
    QVERIFY(waitForIntervals(3));
    QVERIFY(QTest::qWaitFor([&]() { return configurator.state() == MessageRateConfigurator::StateIdle; }, 30000));
    QCOMPARE(intervalsSent(), (QList<Interval>{ homeInterval, { 83, 10000 }, { 31, 10000 } }));
    QCOMPARE(configurator.changedIds(), (std::vector<int>{ 83, 31 }));

    // Restoring waits the same way, and restores every rate that was set.
    _responder->ignore(MAV_CMD_SET_MESSAGE_INTERVAL);
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_SET_MESSAGE_INTERVAL, false,
                             homeInterval.first, homeInterval.second);
    QVERIFY(QTest::qWaitFor([&]() { return intervalsSent().count() == 4; }, 30000));
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeDisabled);
    QVERIFY(configurator.waitingForRetry());
    // An id stays in the list while its restore is waiting. Dropping it at the refusal would leave
    // that rate raised for good.
    QCOMPARE(configurator.changedIds(), (std::vector<int>{ 83, 31 }));

    // The other command is given up unanswered: that also lets the step go out.
    _responder->answer(MAV_CMD_SET_MESSAGE_INTERVAL, MAV_RESULT_ACCEPTED);
    // 3500 ms is the point at which an unanswered command with one try is given up. No
    // acknowledgement is sent here, so the time limit alone frees the step.
    advance(3500);
    QVERIFY(waitForIntervals(6));
    QVERIFY(QTest::qWaitFor([&]() { return configurator.state() == MessageRateConfigurator::StateIdle; }, 30000));
    QCOMPARE(intervalsSent().mid(3), (QList<Interval>{ homeInterval, { 31, 0 }, { 83, 0 } }));
    QVERIFY(configurator.changedIds().empty());

    // A refusal that is waited out is not an error for the user.
    for (const QString& message : qAsConst(_fixture.feedback.messages)) {
        QVERIFY2(!message.startsWith(QStringLiteral("Unable to send command")), qPrintable(message));
    }
}

// The tuning altitude is relative to a reference that a mode request resets. Traced: 100 becomes
// the reference, 110 reads as 10, the next request takes 110 as the new reference and shows 0, and
// 112 then reads as 2.
void TestTuningTelemetry::altitudeTuningRezeroed()
{
    QVERIFY(connectVehicle());
    _responder->ignore(MAV_CMD_SET_MESSAGE_INTERVAL);
    Fact* tuning   = _vehicle->altitudeTuning();
    Fact* setpoint = _vehicle->altitudeTuningSetpoint();

    // Before any VFR_HUD the altitude-tuning facts are left alone.
    setpoint->setRawValue(7.0);
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeAltitudeAndAirspeed);
    // The fact is NaN until the first altitude arrives. The setpoint staying at 7.0 shows that the
    // reset was left out, not that it wrote a zero.
    QVERIFY(std::isnan(tuning->rawValue().toDouble()));
    QCOMPARE(setpoint->rawValue().toDouble(), 7.0);

    mavlink_message_t hud;
    // The fifth field is the altitude; the other fields play no part in this test.
    mavlink_msg_vfr_hud_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &hud, 0, 0, 0, 0, 100.0f, 0);
    QVERIFY(deliver(hud));
    mavlink_msg_vfr_hud_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &hud, 0, 0, 0, 0, 110.0f, 0);
    QVERIFY(deliver(hud));
    QCOMPARE(tuning->rawValue().toDouble(), 10.0);

    // The mode is the one already requested, and the facts are set back to zero all the same.
    _vehicle->setPIDTuningTelemetryMode(Vehicle::ModeAltitudeAndAirspeed);
    QCOMPARE(tuning->rawValue().toDouble(), 0.0);
    QCOMPARE(setpoint->rawValue().toDouble(), 0.0);
    mavlink_msg_vfr_hud_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &hud, 0, 0, 0, 0, 112.0f, 0);
    QVERIFY(deliver(hud));
    QCOMPARE(tuning->rawValue().toDouble(), 2.0);
}

// The rows sit on the edges of the progress bands: 19 and 20 split initializing from roll, 59 and
// 60 split pitch from yaw, and 79 and 80 end yaw. 95 has a text and a message of its own, while 99
// goes back to the general text. 100 and 101 both end the run, one as a success and one as an
// error.
void TestTuningTelemetry::progressShown_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    QTest::newRow("19")  << 19 << QStringLiteral("Autotune: initializing") << true  << none;
    QTest::newRow("20")  << 20 << QStringLiteral("Autotune: roll")         << true  << none;
    QTest::newRow("59")  << 59 << QStringLiteral("Autotune: pitch")        << true  << none;
    QTest::newRow("60")  << 60 << QStringLiteral("Autotune: yaw")          << true  << none;
    QTest::newRow("79")  << 79 << QStringLiteral("Autotune: yaw")          << true  << none;
    QTest::newRow("80")  << 80 << QStringLiteral("Autotune: in progress")  << true  << none;
    QTest::newRow("95")  << 95 << QStringLiteral("Wait for disarm")        << true
                         << QStringList{ QStringLiteral("Land and disarm the vehicle in order to apply the parameters.") };
    QTest::newRow("99")  << 99 << QStringLiteral("Autotune: in progress")  << true  << none;
    QTest::newRow("100") << 100 << QStringLiteral("Autotune: Success")      << false << QStringList{ QStringLiteral("Autotune successful.") };
    QTest::newRow("101") << 101 << QStringLiteral("Autotune: Unknown error") << false << none;
}

void TestTuningTelemetry::progressShown()
{
    QFETCH(int, progress);
    QFETCH(QString, status);
    QFETCH(bool, inProgress);
    QFETCH(QStringList, messages);
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    QCOMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: Not performed"));
    _responder->answer(MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_IN_PROGRESS, static_cast<uint8_t>(progress));

    autotune->autotuneRequest();
    // Set by the request itself: no answer can have been handled before the event loop runs.
    QCOMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: In progress"));
    QVERIFY(autotune->autotuneInProgress());
    QTRY_COMPARE_WITH_TIMEOUT(autotune->autotuneStatus(), status, 30000);
    QCOMPARE(autotune->autotuneInProgress(), inProgress);
    // The percentage is kept as a fraction, so 95 becomes 0.95.
    QCOMPARE(autotune->autotuneProgress(), progress / 100.0f);
    QCOMPARE(_fixture.feedback.messages, messages);

    // On the wire: MAV_CMD_DO_AUTOTUNE_ENABLE to the autopilot with param1 1.
    const mavlink_command_long_t sent = _responder->commands().first();
    QCOMPARE(int(sent.command), int(MAV_CMD_DO_AUTOTUNE_ENABLE));
    QCOMPARE(int(sent.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    QCOMPARE(sent.param1, 1.0f);

    // Polled once a second while the run is followed, not after it ended.
    advance(Autotune::kPollIntervalMSecs);
    // While the run lasts, the advance triggers the second request. After the end a short real
    // wait has to show that the count stays at 1.
    if (inProgress) {
        QVERIFY(QTest::qWaitFor([&]() { return autotuneRequests() == 2; }, 5000));
    } else {
        QTest::qWait(200);
        QCOMPARE(autotuneRequests(), 1);
    }
}

void TestTuningTelemetry::disarmMessageShownOnce()
{
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    // The vehicle answers ACCEPTED here and IN_PROGRESS in progressShown(), and 95 gives the same
    // status: for both results the progress value decides.
    _responder->answer(MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, 95);

    autotune->autotuneRequest();
    QTRY_COMPARE_WITH_TIMEOUT(autotune->autotuneStatus(), QStringLiteral("Wait for disarm"), 30000);
    // The poll does not ask again while a request is pending, so the first answer must be handled
    // before time moves.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->pendingCommandCount() == 0, 30000);
    advance(Autotune::kPollIntervalMSecs);
    // Waiting for the empty pending list makes sure that the second answer was handled too; a
    // repeated message would then be in the list below.
    QVERIFY(QTest::qWaitFor([&]() { return autotuneRequests() == 2 && _vehicle->pendingCommandCount() == 0; }, 5000));
    QCOMPARE(_fixture.feedback.messages,
             QStringList{ QStringLiteral("Land and disarm the vehicle in order to apply the parameters.") });
}

// The number in the text is the MAV_RESULT value, 2 for denied and 3 for unsupported.
// MAV_RESULT_FAILED has its own wording without a number.
void TestTuningTelemetry::failingResultEndsRun_data()
{
    QTest::addColumn<MAV_RESULT>("result");
    QTest::addColumn<QString>("status");

    QTest::newRow("denied")      << MAV_RESULT_DENIED      << QStringLiteral("Autotune: Ack error 2");
    QTest::newRow("unsupported") << MAV_RESULT_UNSUPPORTED << QStringLiteral("Autotune: Ack error 3");
    QTest::newRow("failed")      << MAV_RESULT_FAILED      << QStringLiteral("Autotune: Failed");
}

void TestTuningTelemetry::failingResultEndsRun()
{
    QFETCH(MAV_RESULT, result);
    QFETCH(QString, status);
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    _responder->answer(MAV_CMD_DO_AUTOTUNE_ENABLE, result);

    autotune->autotuneRequest();
    QTRY_COMPARE_WITH_TIMEOUT(autotune->autotuneStatus(), status, 30000);
    QVERIFY(!autotune->autotuneInProgress());
    // The failure shows just in the autotune status; the command sender must not add a text of its
    // own.
    QVERIFY(_fixture.feedback.messages.isEmpty());
    advance(Autotune::kPollIntervalMSecs);
    QTest::qWait(200);
    QCOMPARE(autotuneRequests(), 1);
}

// Leaves the request unanswered over one poll interval and then acknowledges it with progress 30,
// which lies in the roll band. The run must survive the silence, and polling must start again once
// the answer is in.
void TestTuningTelemetry::lateAckWhileTuningKeepsRun()
{
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    _responder->ignore(MAV_CMD_DO_AUTOTUNE_ENABLE);

    autotune->autotuneRequest();
    QVERIFY(QTest::qWaitFor([&]() { return autotuneRequests() == 1; }, 5000));
    // The vehicle is slower than one poll to answer: the poll waits instead of asking twice.
    advance(Autotune::kPollIntervalMSecs);
    QTest::qWait(200);
    QCOMPARE(autotuneRequests(), 1);
    QVERIFY(autotune->autotuneInProgress());
    QCOMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: In progress"));

    _responder->sendAck(MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_IN_PROGRESS, 30);
    QTRY_COMPARE_WITH_TIMEOUT(autotune->autotuneStatus(), QStringLiteral("Autotune: roll"), 30000);
    QVERIFY(autotune->autotuneInProgress());

    advance(Autotune::kPollIntervalMSecs);
    QVERIFY(QTest::qWaitFor([&]() { return autotuneRequests() == 2; }, 5000));
}

// After 3500 ms the command sender gives the request up. That outcome reaches the run as a
// failure, with the same status text as MAV_RESULT_FAILED and no message to the user.
void TestTuningTelemetry::unansweredRequestFails()
{
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    _responder->ignore(MAV_CMD_DO_AUTOTUNE_ENABLE);

    autotune->autotuneRequest();
    QVERIFY(QTest::qWaitFor([&]() { return autotuneRequests() == 1; }, 5000));
    advance(3500);
    QTRY_COMPARE_WITH_TIMEOUT(autotune->autotuneStatus(), QStringLiteral("Autotune: Failed"), 30000);
    QVERIFY(!autotune->autotuneInProgress());
    QVERIFY(_fixture.feedback.messages.isEmpty());
}

// Calls the handler directly while no run is active. Progress 100 would mean success during a run,
// so an unchanged status shows that the acknowledgement was dropped.
void TestTuningTelemetry::strayAckOnlyWarns()
{
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    QSignalSpy changedSpy(autotune, &Autotune::autotuneChanged);

    // Must match the logged warning letter for letter, and must be registered before the call. The
    // test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Ack received for a command different from MAV_CMD_DO_AUTOTUNE_ENABLE ot wrong UI state.");
    Autotune::ackHandler(autotune, MAV_COMP_ID_AUTOPILOT1, MAV_RESULT_ACCEPTED, 100, Vehicle::MavCmdResultAnswered);
    QCOMPARE(changedSpy.count(), 0);
    QCOMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: Not performed"));
}

void TestTuningTelemetry::enabledFollowsFlying()
{
    QVERIFY(connectVehicle());
    Autotune* autotune = _vehicle->autotune();
    QSignalSpy changedSpy(autotune, &Autotune::autotuneChanged);
    QVERIFY(!autotune->autotuneEnabled());

    mavlink_message_t state;
    mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &state, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_IN_AIR);
    QVERIFY(deliver(state));
    QVERIFY(changedSpy.count() >= 1);
    QVERIFY(autotune->autotuneEnabled());

    // Left unanswered, the request keeps the run in progress while the vehicle reports that it has
    // landed.
    _responder->ignore(MAV_CMD_DO_AUTOTUNE_ENABLE);
    autotune->autotuneRequest();
    mavlink_msg_extended_sys_state_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &state, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_ON_GROUND);
    // The request may have emitted the signal too, so the spy is emptied and counts just what the
    // landed state causes.
    changedSpy.clear();
    QVERIFY(deliver(state));
    QVERIFY(changedSpy.count() >= 1);
    // A run that is being followed keeps the control enabled.
    QVERIFY(autotune->autotuneEnabled());
}

// Results are compared as text, so a false or a 0 is written out. The last row reads an enum value
// through the type name Vehicle, which needs the type to be known to QML and not just the object.
void TestTuningTelemetry::qmlFace_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    QTest::newRow("autotune status")    << QStringLiteral("vehicle.autotune.autotuneStatus")            << QStringLiteral("Autotune: Not performed");
    QTest::newRow("autotune enabled")   << QStringLiteral("vehicle.autotune.autotuneEnabled")           << QStringLiteral("false");
    QTest::newRow("terrain pending")    << QStringLiteral("vehicle.terrain.blocksPending.rawValue")     << QStringLiteral("0");
    QTest::newRow("terrain loaded")     << QStringLiteral("vehicle.terrain.blocksLoaded.shortDescription") << QStringLiteral("Blocks Loaded");
    QTest::newRow("flow image index")   << QStringLiteral("vehicle.flowImageIndex")                     << QStringLiteral("0");
    QTest::newRow("tuning mode")        << QStringLiteral("Vehicle.ModeAltitudeAndAirspeed")            << QStringLiteral("3");
}

void TestTuningTelemetry::qmlFace()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QVERIFY(connectVehicle());

    QString error;
    const QString result = _fixture.evaluateVehicleQml(_vehicle, expression, &error);
    // Checked before the value, so that a broken expression reports its own error text and not
    // just a wrong result.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(result, expected);
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestTuningTelemetry)
#include "tst_TuningTelemetry.moc"
