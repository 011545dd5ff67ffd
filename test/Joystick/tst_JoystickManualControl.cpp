/*
 * Runs a real joystick thread against a scripted vehicle and compares the MANUAL_CONTROL messages
 * that arrive with worked-out numbers. Settings go to the store first, then startFlying connects
 * the vehicle, attaches the virtual stick and starts the manager, whose joystick thread polls the
 * device and sends to the peer. Time for that thread comes from the fixture's clock, so a pass
 * happens when a test moves the clock, and JoystickPassLog tells when it is done. A flying test
 * calls writeStickSettings, startFlying and firstPass in that order, and uses runPasses from then
 * on. Tests of stored values alone use DevicelessJoystick and need no thread.
 */
#include "DevicelessJoystick.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "JoystickPassLog.h"
#include "JoystickTestRig.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VirtualJoystick.h"
#include "VyrToolbox.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Names the virtual device and also the settings group "Joysticks/Manual Stick", so the joystick
// found by the manager loads the records a test has written.
const QString kStickName = QStringLiteral("Manual Stick");
constexpr int kAxes = 6;
constexpr int kButtons = 4;
constexpr int kHats = 1;
// Upper bound in real milliseconds for one wait. A wait returns as soon as its condition holds, so
// a large value costs time only when a test fails.
constexpr int kWaitMs = 30000;

} // namespace

/// An SDL virtual joystick flies a scripted vehicle on loopback UDP: what the vehicle receives
/// as MANUAL_CONTROL for stick positions, records, options, throttle modes and firmware.
class TestJoystickManualControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void manualControl_data();
    void manualControl();
    void accumulatorKeepsThrottle();
    void axisRate_data();
    void axisRate();
    void frequenciesClamped_data();
    void frequenciesClamped();
    void transmitterModeRoundTrip_data();
    void transmitterModeRoundTrip();
    void removingOtherVehicleKeepsPolling();
    void activeVehicleNoneStopsSending();
    void unopenedDeviceSendsNothing();
    void unplugStopsAtOnce();
    void storedThrottleModeOutOfRange_data();
    void storedThrottleModeOutOfRange();

private:
    /// Writes a calibrated joystick: every axis -32768..32767 around 0, roll 0, pitch 1, yaw 2,
    /// throttle 3 (mode-2 form), then the overrides.
    void writeStickSettings(const QVariantMap& overrides);
    /// Connects a vehicle of the autopilot and type with joystick use stored on, attaches the
    /// stick and starts the manager: the vehicle polls the stick.
    bool startFlying(int autopilot, int vehicleType);
    /// Moves the clock past one axis interval per pass and waits for each pass.
    bool runPasses(int passes);
    bool firstPass();
    bool settled();

    // Holds the toolbox, the links, the peers and the clock that the polling thread goes by; set
    // up and torn down for each test row.
    VehicleTestFixture              _fixture;
    // The device itself. It has to outlive the polling thread, which reads it, and so is released
    // after the toolbox.
    std::unique_ptr<VirtualJoystick> _stick;
    // Not owned. Set back to null once the vehicle is destroyed, in cleanup or when a test closes
    // it itself.
    Vehicle*                        _vehicle = nullptr;
    Joystick*                       _joystick = nullptr;
    // Counts the passes of _joystick, and separately the passes that sent something; settled()
    // compares the second count with what the peer received.
    std::unique_ptr<JoystickPassLog> _passLog;
    // Whole milliseconds between two axis passes, taken from the joystick's own frequency in
    // startFlying; 40 fits 25 Hz.
    int                             _intervalMs = 40;
};

void TestJoystickManualControl::initTestCase()
{
    // Comes before a virtual device or a joystick manager exists, since both depend on the
    // prepared environment.
    VirtualJoystick::prepareEnvironment();
    // A mavlink_message_t can pass through a queued signal or a QVariant only when its type is
    // registered under the name used in the signal.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
}

void TestJoystickManualControl::init()
{
    _fixture.setUp();
}

void TestJoystickManualControl::cleanup()
{
    // The log was built on the joystick, and the joystick comes from the toolbox's manager, so the
    // log goes before tearDown.
    _passLog.reset();
    _joystick = nullptr;
    _vehicle = nullptr;
    // Ends the vehicle and the joystick manager while the device still exists; releasing the stick
    // first would look like an unplug to a running thread.
    _fixture.tearDown();
    _stick.reset();
}

void TestJoystickManualControl::writeStickSettings(const QVariantMap& overrides)
{
    JoystickTestRig::writeCalibratedStickSettings(kStickName, kAxes, overrides);
}

bool TestJoystickManualControl::startFlying(int autopilot, int vehicleType)
{
    // The order in this method matters: autopilot, type and the stored joystick flag must be in
    // place before the vehicle connects, and the stick must be attached before the manager starts.
    // False means that a step failed and that _vehicle, _stick or _joystick may be unset, so
    // callers wrap the call in QVERIFY.
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    if (!peer) {
        return false;
    }
    peer->setAutopilot(static_cast<MAV_AUTOPILOT>(autopilot));
    peer->setVehicleType(static_cast<MAV_TYPE>(vehicleType));
    // Written before the connection, so the vehicle finds joystick use switched on when it is
    // created. The group name carries vehicle id 1, the same id manualControl expects as the
    // message target.
    QSettings().setValue(QStringLiteral("Vehicle1/JoystickEnabled"), true);
    _vehicle = _fixture.connectPeer(*peer);
    if (!_vehicle || !_fixture.waitForManagerPhases()) {
        return false;
    }

    // The name ties the device to the stored calibration. The axis count matches the six axes
    // writeStickSettings calibrates, and the button count decides at which bit the hat directions
    // begin.
    VirtualJoystick::Description description;
    description.name = kStickName;
    description.axes = kAxes;
    description.buttons = kButtons;
    description.hats = kHats;
    _stick = std::make_unique<VirtualJoystick>(description);
    if (!_stick->isAttached()) {
        return false;
    }
    // The manager looks for devices here, so the stick attached above is found at once and becomes
    // the active joystick without waiting for a later scan.
    _fixture.toolbox()->joystickManager()->init();
    _joystick = _fixture.toolbox()->joystickManager()->activeJoystick();
    if (!_joystick) {
        return false;
    }
    _passLog = std::make_unique<JoystickPassLog>(_joystick);
    // The cast drops the fraction: 25 Hz gives 40, 7 Hz gives 142 from 142.86. The value is read
    // from the joystick and not assumed, so a test that stores another frequency still steps the
    // clock correctly.
    _intervalMs = static_cast<int>(1000.0f / _joystick->axisFrequencyHz());
    return true;
}

bool TestJoystickManualControl::firstPass()
{
    // The run starts its axis timer on its own thread: move time until a pass shows, after
    // which the timer restarts at the clock's present value. Each move waits long for its pass,
    // so that no second move makes a late pass of its own.
    QDeadlineTimer deadline(kWaitMs);
    while (_passLog->axisPasses() == 0 && !deadline.hasExpired()) {
        // Ten seconds exceed the longest possible axis interval, 4000 ms at the lowest frequency
        // of 0.25 Hz, so one move is enough once the timer runs. A move made before the timer
        // started is lost, hence the loop.
        _fixture.clock.advance(10000);
        JoystickPassLog::waitFor([this]() { return _passLog->axisPasses() > 0; }, 5000);
    }
    return _passLog->axisPasses() > 0 && settled();
}

// Equal counts can be a coincidence while a pass is still being reported, so equality is asked for
// twice with a pause between. With an uncalibrated stick both counts stay 0 and the check passes
// at once. Tests take their "before" count only after this has held.
bool TestJoystickManualControl::settled()
{
    // Every pass reported and every message of a sending pass at the peer.
    MockVehiclePeer* peer = _fixture.peer();
    auto same = [&]() { return peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL) == _passLog->sendingPasses(); };
    if (!JoystickPassLog::waitFor(same, kWaitMs)) {
        return false;
    }
    // A report still on its way would show here.
    JoystickPassLog::waitFor([]() { return false; }, 50);
    return JoystickPassLog::waitFor(same, kWaitMs);
}

// Steps the clock once per pass and waits in between, because a single long jump would give one
// late pass instead of several. The extra millisecond is needed since a pass comes only when more
// than the interval has elapsed, which axisRate checks.
bool TestJoystickManualControl::runPasses(int passes)
{
    for (int pass = 0; pass < passes; pass++) {
        const int before = _passLog->axisPasses();
        _fixture.clock.advance(_intervalMs + 1);
        if (!JoystickPassLog::waitFor([&]() { return _passLog->axisPasses() > before; }, kWaitMs)) {
            return false;
        }
    }
    return settled();
}

// Each row gives raw device values and the message fields they must turn into. A raw value is
// first scaled to -1..1 around the centre, separately for each side, then options apply, and the
// result times 1000 is cut to an integer. Down-zero throttle maps -1..1 to 0..1000, so a centred
// stick sends 500.
void TestJoystickManualControl::manualControl_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QVector<int>>("axes");         // raw roll, pitch, yaw, throttle axes
    QTest::addColumn<QVector<int>>("pressed");      // buttons held
    QTest::addColumn<int>("hat");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QVector<int>>("expected");     // x, y, z, r, buttons

    const int px4 = MAV_AUTOPILOT_PX4;
    const int apm = MAV_AUTOPILOT_ARDUPILOTMEGA;
    const int quad = MAV_TYPE_QUADROTOR;
    const int rover = MAV_TYPE_GROUND_ROVER;
    const int sub = MAV_TYPE_SUBMARINE;
    // Stands for no held buttons in the rows below.
    const QVector<int> none;
    const QVariantMap centerZero{{QStringLiteral("ThrottleMode"), 0}};
    const QVariantMap deadband{{QStringLiteral("Deadband"), true}, {QStringLiteral("Axis0Deadbnd"), 1000},
                               {QStringLiteral("Axis3Deadbnd"), 1000}};
    QVariantMap deadbandReversed = deadband;
    deadbandReversed.insert(QStringLiteral("Axis0Rev"), true);
    QVariantMap centerZeroNegative = centerZero;
    centerZeroNegative.insert(QStringLiteral("NegativeThrust"), true);

    // An empty settings map leaves the calibrated defaults of writeStickSettings in place.
    QTest::newRow("centred, down-zero throttle at half")
        << px4 << quad << QVariantMap() << QVector<int>{0, 0, 0, 0} << none << 0 << true << QVector<int>{0, 0, 500, 0, 0};
    // The two halves of the range have different lengths, 32768 below and 32767 above, and both
    // ends must still reach exactly 1000. Pitch at its minimum gives x = -1000; roll at its
    // maximum gives y = 1000.
    QTest::newRow("full deflection")
        << px4 << quad << QVariantMap() << QVector<int>{32767, -32768, 32767, 32767} << none << 0 << true
        << QVector<int>{-1000, 1000, 1000, 1000, 0};
    QTest::newRow("throttle at min sends zero")
        << px4 << quad << QVariantMap() << QVector<int>{0, 0, 0, -32768} << none << 0 << true << QVector<int>{0, 0, 0, 0, 0};
    // Reversing flips the scaled value before the throttle is mapped, so raw 32767 becomes -1 and
    // then 0.
    QTest::newRow("reversed throttle at max sends zero")
        << px4 << quad << QVariantMap{{QStringLiteral("Axis3Rev"), true}} << QVector<int>{0, 0, 0, 32767} << none << 0 << true
        << QVector<int>{0, 0, 0, 0, 0};
    // The deadband is cut out and the rest stretched over the full range: (16883 - 1000) / (32767
    // - 1000) = 0.49998, which is cut to 499 and not rounded to 500.
    QTest::newRow("halfway past the deadband")
        << px4 << quad << deadband << QVector<int>{16883, 0, 0, 0} << none << 0 << true << QVector<int>{0, 499, 500, 0, 0};
    QTest::newRow("halfway past the deadband, reversed")
        << px4 << quad << deadbandReversed << QVector<int>{16883, 0, 0, 0} << none << 0 << true << QVector<int>{0, -499, 500, 0, 0};
    QTest::newRow("inside the deadband")
        << px4 << quad << deadband << QVector<int>{-1000, 0, 0, 0} << none << 0 << true << QVector<int>{0, 0, 500, 0, 0};
    // 500 / 32767 = 0.0153, and (1 + 0.0153) / 2 * 1000 is cut to 507. With the deadband of 1000
    // applied it would be 500.
    QTest::newRow("down-zero throttle ignores the deadband")
        << px4 << quad << deadband << QVector<int>{0, 0, 0, 500} << none << 0 << true << QVector<int>{0, 0, 507, 0, 0};
    QTest::newRow("centre-zero: below centre is zero")
        << px4 << quad << centerZero << QVector<int>{0, 0, 0, -16384} << none << 0 << true << QVector<int>{0, 0, 0, 0, 0};
    // With centre-zero only the upper half counts and it is not halved: 16384 / 32767 gives 500,
    // where down-zero would send 750.
    QTest::newRow("centre-zero: above centre")
        << px4 << quad << centerZero << QVector<int>{0, 0, 0, 16384} << none << 0 << true << QVector<int>{0, 0, 500, 0, 0};
    // The stored NegativeThrust option is not enough by itself; a PX4 quadrotor does not take
    // negative thrust, so the value stays at 0. The rover row below differs only in vehicle type
    // and sends -1000.
    QTest::newRow("centre-zero, negative thrust allowed, firmware refuses")
        << px4 << quad << centerZeroNegative << QVector<int>{0, 0, 0, -32768} << none << 0 << true << QVector<int>{0, 0, 0, 0, 0};
    QTest::newRow("centre-zero, negative thrust allowed and supported")
        << px4 << rover << centerZeroNegative << QVector<int>{0, 0, 0, -32768} << none << 0 << true << QVector<int>{0, 0, -1000, 0, 0};
    // The stored centre-zero mode is set aside for this firmware and vehicle, and a centred stick
    // sends 500 as in down-zero.
    QTest::newRow("centre-zero not supported by the firmware")
        << apm << sub << centerZero << QVector<int>{0, 0, 0, 0} << none << 0 << true << QVector<int>{0, 0, 500, 0, 0};
    // The curve mixes in the cube: 0.5 * 0.5^3 + 0.5 * 0.5 = 0.3125, sent as 312. Full yaw stays
    // at 1000 because 1 cubed is 1, and the throttle is left out of the curve.
    QTest::newRow("exponential -0.5")
        << px4 << quad << QVariantMap{{QStringLiteral("Exponential"), -0.5}} << QVector<int>{16384, 0, 32767, 0} << none << 0 << true
        << QVector<int>{0, 312, 500, 1000, 0};
    // Applied as a curve this would give 498, so the expected 500 shows that so small an exponent
    // is treated as none.
    QTest::newRow("exponential -0.005 changes nothing")
        << px4 << quad << QVariantMap{{QStringLiteral("Exponential"), -0.005}} << QVector<int>{16384, 0, 0, 0} << none << 0 << true
        << QVector<int>{0, 500, 500, 0, 0};
    // The expected values follow v / sqrt(1 - v * v): roll 0.5 becomes 0.577, and pitch 0.8
    // becomes 1.333, which is limited to 1.
    QTest::newRow("circle correction")
        << px4 << quad << QVariantMap{{QStringLiteral("Circle_Correction"), true}} << QVector<int>{16384, 26214, 0, 0} << none << 0 << true
        << QVector<int>{1000, 577, 500, 0, 0};
    // Minimum and centre are both 0, so scaling the lower side would divide by zero; the axis must
    // read as centred.
    QTest::newRow("no range below the centre")
        << px4 << quad << QVariantMap{{QStringLiteral("Axis0Min"), 0}} << QVector<int>{-10000, 0, 0, 0} << none << 0 << true
        << QVector<int>{0, 0, 500, 0, 0};
    // Maximum minus deadband is 0, the same division by zero on the upper side, with the raw value
    // of 5000 beyond both.
    QTest::newRow("deadband as wide as the range")
        << px4 << quad << QVariantMap{{QStringLiteral("Deadband"), true}, {QStringLiteral("Axis0Max"), 1000}, {QStringLiteral("Axis0Deadbnd"), 1000}}
        << QVector<int>{5000, 0, 0, 0} << none << 0 << true << QVector<int>{0, 0, 500, 0, 0};
    // Hat directions take the bits after the four real buttons: bits 0 and 2 for the buttons, 4
    // and 6 for the hat, together 85.
    QTest::newRow("buttons and a hat held up-left")
        << px4 << quad << QVariantMap() << QVector<int>{0, 0, 0, 0} << QVector<int>{0, 2} << int(SDL_HAT_LEFTUP) << true
        << QVector<int>{0, 0, 500, 0, (1 << 0) | (1 << 2) | (1 << (kButtons + 0)) | (1 << (kButtons + 2))};
    // A negative axis index cannot name an axis. The record as a whole then counts as
    // uncalibrated, even though the other axes are valid.
    QTest::newRow("stored axis of -5: not calibrated, nothing sent")
        << px4 << quad << QVariantMap{{QStringLiteral("RollAxis"), -5}} << QVector<int>{32767, 0, 0, 0} << none << 0 << false
        << QVector<int>();
    QTest::newRow("throttle mode not a number: not calibrated, nothing sent")
        << px4 << quad << QVariantMap{{QStringLiteral("ThrottleMode"), QStringLiteral("fast")}} << QVector<int>{0, 0, 0, 0} << none << 0 << false
        << QVector<int>();
}

void TestJoystickManualControl::manualControl()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);
    QFETCH(QVariantMap, settings);
    QFETCH(QVector<int>, axes);
    QFETCH(QVector<int>, pressed);
    QFETCH(int, hat);
    QFETCH(bool, sends);
    QFETCH(QVector<int>, expected);

    // Rows carry short keys; the loop turns "Deadband" into "Joysticks/Manual Stick/Deadband", the
    // form in which the overrides are stored.
    QMap<QString, QVariant> prefixed;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        prefixed.insert(QStringLiteral("Joysticks/%1/%2").arg(kStickName, it.key()), it.value());
    }
    writeStickSettings(prefixed);
    // The settings must be stored by now, since the joystick reads them when it is created.
    QVERIFY(startFlying(autopilot, vehicleType));
    QCOMPARE(_joystick->calibrated(), sends);
    QCOMPARE(_vehicle->joystickEnabled(), sends);
    if (sends) {
        QCOMPARE(_joystick->pollingVehicle(), _vehicle);
    } else {
        // Uncalibrated it still polls and reports raw values (for the calibration page).
        QCOMPARE(QSettings().value(QStringLiteral("Joysticks/%1/Calibrated4").arg(kStickName)).toBool(), false);
    }
    // The stick is moved only after a first pass, so the thread is known to be running and its
    // timer starts from the clock's present value.
    QVERIFY(firstPass());

    for (int axis = 0; axis < axes.count(); axis++) {
        QVERIFY(_stick->setAxis(axis, axes.at(axis)));
    }
    for (int button : pressed) {
        QVERIFY(_stick->setButton(button, true));
    }
    QVERIFY(_stick->setHat(0, static_cast<quint8>(hat)));

    MockVehiclePeer* peer = _fixture.peer();
    const int before = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);
    // Two passes: the second surely read the device after the values were set.
    QVERIFY(runPasses(2));
    // Counts from zero and not from the earlier value: an uncalibrated stick must not have sent
    // anything during the first pass either.
    if (!sends) {
        QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 200));
        QCOMPARE(peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL), 0);
        return;
    }
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL, before + 2, kWaitMs));
    mavlink_manual_control_t control;
    // The newest message is the one to decode, because the first of the two passes may still hold
    // the old stick position.
    mavlink_msg_manual_control_decode(&peer->received(MAVLINK_MSG_ID_MANUAL_CONTROL).constLast(), &control);
    QCOMPARE(int(control.target), 1);
    QCOMPARE(int(control.x), expected.at(0));
    QCOMPARE(int(control.y), expected.at(1));
    QCOMPARE(int(control.z), expected.at(2));
    QCOMPARE(int(control.r), expected.at(3));
    QCOMPARE(int(control.buttons), expected.at(4));
}

// In accumulator mode the stick sets how fast the throttle changes instead of its value. At the
// default 25 Hz a full stick adds 1 / 25 = 0.04 per pass, and the sum is kept between 0 and 1.
// Centre-zero mode makes the centred stick mean no change.
void TestJoystickManualControl::accumulatorKeepsThrottle()
{
    writeStickSettings({{QStringLiteral("Joysticks/%1/ThrottleMode").arg(kStickName), 0},
                        {QStringLiteral("Joysticks/%1/Accumulator").arg(kStickName), true}});
    QVERIFY(startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_stick->setAxis(3, 0));
    QVERIFY(firstPass());
    MockVehiclePeer* peer = _fixture.peer();

    // Needs at least one received message, which firstPass provides for a calibrated stick.
    auto lastThrottle = [&]() {
        mavlink_manual_control_t control;
        mavlink_msg_manual_control_decode(&peer->received(MAVLINK_MSG_ID_MANUAL_CONTROL).constLast(), &control);
        return int(control.z);
    };
    // Sets the stick, lets two passes take the new position in (the first may have read the
    // device just before the change), then runs the counted passes; baseline gets the throttle
    // sent before them.
    auto passesAt = [&](int value, int passes, int& baseline) {
        QVERIFY(_stick->setAxis(3, value));
        QVERIFY(runPasses(2));
        baseline = lastThrottle();
        const int before = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);
        QVERIFY(runPasses(passes));
        QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL, before + passes, kWaitMs));
    };

    int baseline = 0;
    passesAt(32767, 10, baseline);
    const int afterTen = lastThrottle();
    // Ten full passes of 0.04 each.
    QVERIFY2(qAbs(afterTen - baseline - 400) <= 1, qPrintable(QStringLiteral("%1 -> %2").arg(baseline).arg(afterTen)));
    // Back at the centre the accumulated value stays.
    passesAt(0, 5, baseline);
    // Not equal, because one of the two settling passes may have read the stick before it moved
    // back and added one more step.
    QVERIFY(baseline >= afterTen);
    QCOMPARE(lastThrottle(), baseline);
    // Thirty steps of 0.04 are 1.2, more than the whole range, so the throttle must stop at 1000
    // whatever it started from.
    passesAt(32767, 30, baseline);
    QCOMPARE(lastThrottle(), 1000);
}

void TestJoystickManualControl::axisRate_data()
{
    QTest::addColumn<float>("frequency");
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("25 Hz")    << 25.0f  << 40;
    QTest::newRow("50 Hz")    << 50.0f  << 20;
    // 1000 / 7 is 142.86 ms and the fraction is dropped, so the interval is 142.
    QTest::newRow("7 Hz")     << 7.0f   << 142;
    QTest::newRow("200 Hz")   << 200.0f << 5;
}

void TestJoystickManualControl::axisRate()
{
    QFETCH(float, frequency);
    QFETCH(int, intervalMs);
    writeStickSettings({{QStringLiteral("Joysticks/%1/AxisFrequency").arg(kStickName), double(frequency)}});
    QVERIFY(startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(firstPass());
    MockVehiclePeer* peer = _fixture.peer();
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL, 1, kWaitMs));

    // Three rounds show that the timer restarts with each pass and that no remainder carries over
    // to make a later pass early.
    for (int round = 0; round < 3; round++) {
        const int sent = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);
        const int passes = _passLog->axisPasses();
        // The interval itself is not enough ...
        _fixture.clock.advance(intervalMs);
        QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 100));
        QCOMPARE(_passLog->axisPasses(), passes);
        // ... one millisecond more is one pass and one message.
        _fixture.clock.advance(1);
        QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL, sent + 1, kWaitMs));
        QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 50));
        QCOMPARE(peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL), sent + 1);
    }
}

// Limits are 0.25 to 200 Hz for the axes and 50 Hz at the top for the buttons. They have to hold
// for values set by a call and for values found in the store.
void TestJoystickManualControl::frequenciesClamped_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("axis");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("axis 1000 written")      << false << true  << 1000.0 << 200.0;
    QTest::newRow("axis 0.1 written")       << false << true  << 0.1    << 0.25;
    QTest::newRow("button 80 written")      << false << false << 80.0   << 50.0;
    QTest::newRow("axis -3 loaded")         << true  << true  << -3.0   << 0.25;
    // A stored 0 must not get through, since the interval is 1000 divided by the frequency.
    QTest::newRow("axis 0 loaded")          << true  << true  << 0.0    << 0.25;
    QTest::newRow("button 1000 loaded")     << true  << false << 1000.0 << 50.0;
    QTest::newRow("axis 30 loaded")         << true  << true  << 30.0   << 30.0;
}

void TestJoystickManualControl::frequenciesClamped()
{
    QFETCH(bool, loaded);
    QFETCH(bool, axis);
    QFETCH(double, value);
    QFETCH(double, expected);
    const QString key = axis ? QStringLiteral("AxisFrequency") : QStringLiteral("ButtonFrequency");
    if (loaded) {
        // Stored before the joystick is built, because the constructor is what loads and limits
        // the value.
        QSettings().setValue(QStringLiteral("Joysticks/Clamp/%1").arg(key), value);
    }
    DevicelessJoystick joystick(QStringLiteral("Clamp"), 4, 0, 0);
    if (!loaded) {
        if (axis) {
            joystick.setAxisFrequency(float(value));
        } else {
            joystick.setButtonFrequency(float(value));
        }
        // The setter stores the limited value, not the one it was given: 1000 Hz is written back
        // as 200.
        QCOMPARE(QSettings().value(QStringLiteral("Joysticks/Clamp/%1").arg(key)).toDouble(), expected);
    }
    QCOMPARE(double(axis ? joystick.axisFrequencyHz() : joystick.buttonFrequencyHz()), expected);
}

// Each row lists the axis index per function after a change from mode 2, where function n uses
// axis n. Modes 1 and 3 swap pitch with throttle, modes 3 and 4 swap roll with yaw; the gimbal
// axes stay where they are.
void TestJoystickManualControl::transmitterModeRoundTrip_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVector<int>>("functionAxes");     // roll, pitch, yaw, throttle, gimbal pitch, gimbal yaw
    QTest::newRow("mode 1: pitch and throttle exchanged") << 1 << QVector<int>{0, 3, 2, 1, 4, 5};
    QTest::newRow("mode 2")                               << 2 << QVector<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("mode 3: both pairs exchanged")         << 3 << QVector<int>{2, 3, 0, 1, 4, 5};
    QTest::newRow("mode 4: roll and yaw exchanged")       << 4 << QVector<int>{2, 1, 0, 3, 4, 5};
}

void TestJoystickManualControl::transmitterModeRoundTrip()
{
    QFETCH(int, mode);
    QFETCH(QVector<int>, functionAxes);
    // Settings keys in the order of the AxisFunction_t values, so the function number indexes the
    // array.
    static const char* keys[] = { "RollAxis", "PitchAxis", "YawAxis", "ThrottleAxis", "GimbalPitchAxis", "GimbalYawAxis" };

    auto axesOf = [](const Joystick& joystick) {
        QVector<int> axes;
        for (int function = 0; function < Joystick::functionCount; function++) {
            axes.append(joystick.functionAxisIndex(static_cast<Joystick::AxisFunction_t>(function)));
        }
        return axes;
    };

    {
        DevicelessJoystick joystick(QStringLiteral("Modes"), 6, 0, 0);
        DevicelessJoystick other(QStringLiteral("Other"), 6, 0, 0);
        // The indexes below are meant in mode-2 form, and the mode is shared between joysticks, so
        // both are put into mode 2 first whatever was stored before.
        joystick.setTXMode(2);
        other.setTXMode(2);
        for (int function = 0; function < Joystick::functionCount; function++) {
            joystick.setFunctionAxisIndex(static_cast<Joystick::AxisFunction_t>(function), function);
            other.setFunctionAxisIndex(static_cast<Joystick::AxisFunction_t>(function), function);
        }
        joystick.setTXMode(mode);
        QCOMPARE(joystick.txMode(), mode);
        QCOMPARE(axesOf(joystick), functionAxes);
        // The mode is shared; a second joystick told the same mode follows it all the same.
        other.setTXMode(mode);
        QCOMPARE(axesOf(other), functionAxes);
        // The warning is part of the expected behaviour: QtTest fails the test if the announced
        // message does not appear. The mode must stay as it was.
        QTest::ignoreMessage(QtWarningMsg, "Invalid mode: 5");
        joystick.setTXMode(5);
        QCOMPARE(joystick.txMode(), mode);
    }
    // The store holds the mode-2 form; loading in the same mode gives the same axes back.
    QSettings settings;
    // Whatever the mode, the stored index equals the function number, since mode 2 is the identity
    // here. In mode 1 the joystick reports pitch on axis 3 while the store still says 1.
    for (int function = 0; function < Joystick::functionCount; function++) {
        QCOMPARE(settings.value(QStringLiteral("Joysticks/Modes/%1").arg(QLatin1String(keys[function]))).toInt(), function);
    }
    // Built after the first two joysticks are gone, so its axes come from the store and from the
    // shared mode.
    DevicelessJoystick reloaded(QStringLiteral("Modes"), 6, 0, 0);
    QCOMPARE(axesOf(reloaded), functionAxes);
    QVERIFY(reloaded.calibrated());
    // Puts the shared mode back to 2 so that the next row and later tests do not inherit this one.
    reloaded.setTXMode(2);
}

// The joystick follows the flown vehicle alone: another vehicle coming or going must not interrupt
// the polling, while removing the flown one must end it.
void TestJoystickManualControl::removingOtherVehicleKeepsPolling()
{
    writeStickSettings({});
    QVERIFY(startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(firstPass());
    QCOMPARE(_joystick->pollingVehicle(), _vehicle);

    // A second vehicle on a link of its own; the first stays the active one.
    quint16 port = 0;
    SharedLinkInterfacePtr link = _fixture.addUdpLink(QStringLiteral("Second"), &port);
    QVERIFY(link);
    MockVehiclePeer secondPeer(port, 2);
    Vehicle* second = _fixture.connectPeer(secondPeer);
    QVERIFY(second);
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_fixture.manager()->activeVehicle(), _vehicle);
    QCOMPARE(_joystick->pollingVehicle(), _vehicle);

    // Removing the vehicle that is not flown leaves the manual control of the other running.
    QSignalSpy destroyedSpy(second, &QObject::destroyed);
    second->closeVehicle();
    QVERIFY(destroyedSpy.wait(kWaitMs));
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_joystick->pollingVehicle(), _vehicle);
    QVERIFY(_joystick->isRunning());
    MockVehiclePeer* peer = _fixture.peer();
    const int before = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);
    QVERIFY(runPasses(2));
    QVERIFY(peer->waitForMessage(MAVLINK_MSG_ID_MANUAL_CONTROL, before + 2, kWaitMs));

    // Removing the flown vehicle stops the joystick.
    QSignalSpy flownSpy(_vehicle, &QObject::destroyed);
    _vehicle->closeVehicle();
    QVERIFY(flownSpy.wait(kWaitMs));
    // The vehicle is destroyed at this point, and the stale pointer must not be used by what
    // follows.
    _vehicle = nullptr;
    QVERIFY(!_joystick->pollingVehicle());
    // True only when the polling thread has really ended, which a cleared pollingVehicle alone
    // would not show.
    QVERIFY(_joystick->wait(kWaitMs));
}

void TestJoystickManualControl::activeVehicleNoneStopsSending()
{
    writeStickSettings({});
    QVERIFY(startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(firstPass());
    quint16 port = 0;
    SharedLinkInterfacePtr link = _fixture.addUdpLink(QStringLiteral("Second"), &port);
    QVERIFY(link);
    MockVehiclePeer secondPeer(port, 2);
    QVERIFY(_fixture.connectPeer(secondPeer));
    QVERIFY(_fixture.waitForManagerPhases());
    QCOMPARE(_joystick->pollingVehicle(), _vehicle);

    // No vehicle is active any more while both remain: the one flown so far is let go.
    _fixture.manager()->setActiveVehicle(nullptr);
    QVERIFY(_fixture.waitForManagerPhases());
    QVERIFY(!_fixture.manager()->activeVehicle());
    QCOMPARE(_fixture.manager()->vehicles()->count(), 2);
    QVERIFY(!_joystick->pollingVehicle());
    QVERIFY(_joystick->wait(kWaitMs));
    MockVehiclePeer* peer = _fixture.peer();
    QVERIFY(settled());
    const int before = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);
    // One second is 25 axis intervals of 40 ms, so a thread still polling would surely send.
    _fixture.clock.advance(1000);
    QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 300));
    QCOMPARE(peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL), before);
    QCOMPARE(secondPeer.receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL), 0);
}

void TestJoystickManualControl::unopenedDeviceSendsNothing()
{
    writeStickSettings({});
    QVERIFY(startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(firstPass());
    // Ends the first run while the device is still attached, so that what is checked below is a
    // run that starts without a device.
    _joystick->stopPolling();
    QVERIFY(_joystick->wait(kWaitMs));
    MockVehiclePeer* peer = _fixture.peer();
    QVERIFY(settled());
    const int before = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);

    // The device is gone before the next run: that run ends at once and flies nothing.
    _stick->detach();
    _joystick->startPolling(_vehicle);
    QVERIFY(_joystick->wait(kWaitMs));
    _fixture.clock.advance(1000);
    QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 300));
    QCOMPARE(peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL), before);
}

void TestJoystickManualControl::unplugStopsAtOnce()
{
    writeStickSettings({});
    QVERIFY(startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(firstPass());
    // Throttle held at zero: a stick read as centred after the unplug would send half throttle.
    QVERIFY(_stick->setAxis(3, -32768));
    QVERIFY(runPasses(2));
    MockVehiclePeer* peer = _fixture.peer();
    mavlink_manual_control_t control;
    mavlink_msg_manual_control_decode(&peer->received(MAVLINK_MSG_ID_MANUAL_CONTROL).constLast(), &control);
    QCOMPARE(int(control.z), 0);
    const int before = peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL);

    // The polling run ends by itself as soon as it finds the device detached, without waiting
    // for the manager's next scan (no event loop runs during the wait).
    _stick->detach();
    QVERIFY(_joystick->wait(kWaitMs));
    // Separate steps give a run that is still alive 25 chances to send; one long jump would give
    // it a single one.
    for (int pass = 0; pass < 25; pass++) {
        _fixture.clock.advance(_intervalMs + 1);
    }
    QVERIFY(peer->noMessageWithin(MAVLINK_MSG_ID_MANUAL_CONTROL, 300));
    QCOMPARE(peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL), before);
}

// Whole numbers outside the two known modes fall back to down-zero and keep the calibration. Text
// that is no number makes the record uncalibrated, and the mode reads as 0, which is centre-zero.
void TestJoystickManualControl::storedThrottleModeOutOfRange_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("calibrated");

    QTest::newRow("center zero")    << QVariant(0)  << int(Joystick::throttleCenterZero) << true;
    QTest::newRow("down zero")      << QVariant(1)  << int(Joystick::throttleDownZero)   << true;
    QTest::newRow("2: default")     << QVariant(2)  << int(Joystick::throttleDownZero)   << true;
    QTest::newRow("-1: default")    << QVariant(-1) << int(Joystick::throttleDownZero)   << true;
    QTest::newRow("99: default")    << QVariant(99) << int(Joystick::throttleDownZero)   << true;
    QTest::newRow("not a number")   << QVariant(QStringLiteral("fast")) << int(Joystick::throttleCenterZero) << false;
}

void TestJoystickManualControl::storedThrottleModeOutOfRange()
{
    QFETCH(QVariant, stored);
    QFETCH(int, mode);
    QFETCH(bool, calibrated);

    writeStickSettings({ { QStringLiteral("Joysticks/%1/ThrottleMode").arg(kStickName), stored } });
    // Uses the same name as the stick, so it loads the record just written, without a device or a
    // polling thread.
    DevicelessJoystick joystick(kStickName, kAxes, 0, 0);
    QCOMPARE(joystick.throttleMode(), mode);
    QCOMPARE(joystick.calibrated(), calibrated);
}

// Creates the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestJoystickManualControl)
#include "tst_JoystickManualControl.moc"
