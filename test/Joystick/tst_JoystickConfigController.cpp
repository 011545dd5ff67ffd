/*
 * Feeds scripted axis values straight into the calibration wizard and checks its step index,
 * mappings and stick diagram, and what it finally writes to the joystick. A fresh fixture,
 * joystick and controller are built for each test function. startWizard() records the resting
 * values and ends on step 1, and runSticks() goes on from there to step 10, where one more Next
 * commits. Values arrive by direct calls on the test's own thread and time moves with the fixture
 * clock, so no real waiting is needed for an axis to settle.
 */
#include "DevicelessJoystick.h"
#include "Joystick.h"
#include "JoystickConfigController.h"
#include "JoystickManager.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One more than the highest axis named below, so axis 5 gets a resting value in startWizard() but
// no function.
constexpr int kAxes = 6;
// An unscoped enum, so the names pass as plain int axis indexes. QCOMPARE needs both sides to have
// the same type, hence the int() casts in the checks.
enum { rollAxis = 0, pitchAxis = 1, yawAxis = 2, throttleAxis = 3, gimbalAxis = 4 };

/// A joystick without a device: the wizard gets its axis values from the script.
class ScriptedJoystick : public DevicelessJoystick
{
public:
    ScriptedJoystick(const QString& name, int axes) : DevicelessJoystick(name, axes, 0, 0) {}
};

} // namespace

/// The calibration wizard driven by scripted axis values, its settle times on the manual clock.
class TestJoystickConfigController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void calibrates_data();
    void calibrates();
    void commitSwitchesJoystickUseOn();
    void settleRestartsOnMovement();
    void mappedAxisIgnored();
    void centerWindow_data();
    void centerWindow();
    void fewerThanFourAxes();
    void deadbandValueClamped();
    void transmitterModeDiagrams();

private:
    /// Holds the axis at the value until it has settled (one value, 501 ms, the value again).
    void hold(int axis, int value);
    void startWizard();
    /// Steps 1 to 9 with the throttle (reversed or not) and the other sticks, ending on step 10.
    void runSticks(bool throttleReversed);

    VehicleTestFixture                      _fixture;
    // Added to the joystick manager in init() and not deleted by this class; cleanup() just drops
    // the pointer.
    ScriptedJoystick*                       _joystick = nullptr;
    // Declared after _fixture, so it is also destroyed before it when the test object goes.
    std::unique_ptr<JoystickConfigController> _controller;
};

void TestJoystickConfigController::init()
{
    _fixture.setUp();
    _joystick = new ScriptedJoystick(QStringLiteral("Wizard Stick"), kAxes);
    _fixture.toolbox()->joystickManager()->addJoystick(_joystick);
    // Built after the joystick was added, and picks it up without a call to setActiveJoystick().
    _controller = std::make_unique<JoystickConfigController>(_fixture.toolbox()->joystickManager(), _fixture.manager());
    QCOMPARE(_controller->joystick(), static_cast<Joystick*>(_joystick));
}

void TestJoystickConfigController::cleanup()
{
    // The controller goes first, while the two managers it was built with are still there.
    _controller.reset();
    _joystick = nullptr;
    _fixture.tearDown();
}

void TestJoystickConfigController::hold(int axis, int value)
{
    // The first call starts the watch on the axis and the second, unchanged, starts the settle
    // timer. Time alone does not finish a step: the value has to be reported once more after more
    // than 500 ms, which is the third call. With just one call before the clock moves, the third
    // would start the timer instead of completing the step.
    _controller->_axisValueChanged(axis, value);
    _controller->_axisValueChanged(axis, value);
    _fixture.clock.advance(501);
    _controller->_axisValueChanged(axis, value);
}

// Leaves the wizard on step 1 with resting values recorded. The first Next enters step 0, and the
// second takes the values last reported as the centres. From step 1 on, Next is disabled until the
// sticks have been moved.
void TestJoystickConfigController::startWizard()
{
    _controller->start();
    _controller->nextButtonClicked();
    QVERIFY(_controller->calibrating());
    QCOMPARE(_controller->stepIndex(), 0);
    QVERIFY(_controller->nextEnabled());
    for (int axis = 0; axis < kAxes; axis++) {
        // Roll rests off centre at 120 so that calibrates() can tell a measured centre from a
        // default of 0.
        _controller->_axisValueChanged(axis, axis == rollAxis ? 120 : 0);
    }
    _controller->nextButtonClicked();
    QCOMPARE(_controller->stepIndex(), 1);
    QVERIFY(!_controller->nextEnabled());
}

// Needs startWizard() to have run. Each hold() completes exactly one step, so the index is checked
// after every move and a failure shows which movement was not taken.
void TestJoystickConfigController::runSticks(bool throttleReversed)
{
    // Step 1 takes whichever end of the axis is reached as throttle up. Reaching -32768 there
    // marks the axis as reversed, and step 2 then expects the opposite end.
    hold(throttleAxis, throttleReversed ? -32768 : 32767);
    QCOMPARE(_controller->stepIndex(), 2);
    QCOMPARE(_controller->throttleAxisReversed(), throttleReversed ? 1 : 0);
    hold(throttleAxis, throttleReversed ? 32767 : -32768);
    QCOMPARE(_controller->stepIndex(), 3);
    hold(yawAxis, 32767);
    QCOMPARE(_controller->stepIndex(), 4);
    hold(yawAxis, -32768);
    QCOMPARE(_controller->stepIndex(), 5);
    // Short of full travel on purpose: limits of -30000 and 30000 can only come from the
    // measurement, whereas -32768 and 32767 could also be defaults.
    hold(rollAxis, 30000);
    QCOMPARE(_controller->stepIndex(), 6);
    hold(rollAxis, -30000);
    QCOMPARE(_controller->stepIndex(), 7);
    hold(pitchAxis, 32767);
    QCOMPARE(_controller->stepIndex(), 8);
    hold(pitchAxis, -32768);
    QCOMPARE(_controller->stepIndex(), 9);
    // Step 9 wants the pitch stick back at its centre, not at another end. It is the last
    // movement, after which Next is enabled for the commit.
    hold(pitchAxis, 0);
    QCOMPARE(_controller->stepIndex(), 10);
    QVERIFY(_controller->nextEnabled());
}

void TestJoystickConfigController::calibrates_data()
{
    QTest::addColumn<bool>("throttleReversed");
    QTest::addColumn<bool>("deadband");
    QTest::newRow("throttle normal") << false << false;
    QTest::newRow("throttle reversed, deadband on") << true << true;
}

void TestJoystickConfigController::calibrates()
{
    QFETCH(bool, throttleReversed);
    QFETCH(bool, deadband);
    // The gimbal axis has a record and a function of its own before the wizard runs.
    Joystick::AxisCalibration gimbal;
    // Four distinct values, so a record that was reset or partly overwritten shows up in the
    // comparisons at the end.
    gimbal.min = -20000;
    gimbal.max = 21000;
    gimbal.center = 300;
    gimbal.deadband = 50;
    _joystick->setAxisCalibration(gimbalAxis, gimbal);
    _joystick->setFunctionAxisIndex(Joystick::functionGimbalPitch, gimbalAxis);
    _controller->setDeadbandToggle(deadband);

    startWizard();
    runSticks(throttleReversed);
    // Next on step 10 commits: the calibration is written to the joystick and the step index
    // returns to -1.
    _controller->nextButtonClicked();
    QVERIFY(!_controller->calibrating());
    QCOMPARE(_controller->stepIndex(), -1);

    QVERIFY(_joystick->calibrated());
    QCOMPARE(_joystick->functionAxisIndex(Joystick::functionRoll), int(rollAxis));
    QCOMPARE(_joystick->functionAxisIndex(Joystick::functionPitch), int(pitchAxis));
    QCOMPARE(_joystick->functionAxisIndex(Joystick::functionYaw), int(yawAxis));
    QCOMPARE(_joystick->functionAxisIndex(Joystick::functionThrottle), int(throttleAxis));
    QCOMPARE(_joystick->functionAxisIndex(Joystick::functionGimbalPitch), int(gimbalAxis));

    const Joystick::AxisCalibration throttle = _joystick->axisCalibration(throttleAxis);
    // Reversal is kept in the flag alone; min stays below max for both directions of the throttle.
    QCOMPARE(throttle.reversed, throttleReversed);
    QCOMPARE(throttle.min, -32768);
    QCOMPARE(throttle.max, 32767);
    const Joystick::AxisCalibration roll = _joystick->axisCalibration(rollAxis);
    QCOMPARE(roll.min, -30000);
    QCOMPARE(roll.max, 30000);
    QCOMPARE(roll.center, 120);
    // The resting deflection grew the roll deadband to 110 % of it, with the switch on only.
    QCOMPARE(roll.deadband, deadband ? 132 : 0);

    const Joystick::AxisCalibration kept = _joystick->axisCalibration(gimbalAxis);
    QCOMPARE(kept.min, gimbal.min);
    QCOMPARE(kept.max, gimbal.max);
    QCOMPARE(kept.center, gimbal.center);
    QCOMPARE(kept.deadband, gimbal.deadband);
}

void TestJoystickConfigController::commitSwitchesJoystickUseOn()
{
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    QVERIFY(peer);
    Vehicle* vehicle = _fixture.connectPeer(*peer);
    QVERIFY(vehicle);
    // The vehicle may become active some time after the connection, so this waits. The commit acts
    // on the active vehicle.
    QTRY_COMPARE(_fixture.manager()->activeVehicle(), vehicle);
    vehicle->setJoystickEnabled(false);

    // A cancelled wizard leaves joystick use as it was.
    startWizard();
    _controller->cancelButtonClicked();
    QVERIFY(!vehicle->joystickEnabled());

    // Starting again after a cancel begins at step 0, which startWizard() checks.
    startWizard();
    runSticks(false);
    _controller->nextButtonClicked();
    QVERIFY(!_controller->calibrating());
    QVERIFY(vehicle->joystickEnabled());
}

void TestJoystickConfigController::settleRestartsOnMovement()
{
    startWizard();
    _controller->_axisValueChanged(throttleAxis, 20000);    // past the threshold: the watch starts
    _controller->_axisValueChanged(throttleAxis, 20000);    // settle timer starts
    _fixture.clock.advance(300);
    _controller->_axisValueChanged(throttleAxis, 21000);    // moved by more than 600: start again
    _fixture.clock.advance(300);
    _controller->_axisValueChanged(throttleAxis, 21500);    // within 600: settle timer starts
    // The timer began at 21500, and 21400 is within 600 of it, so it keeps running. At exactly 500
    // ms the step is not yet complete; one more millisecond gives 501 and the same value is
    // accepted.
    _fixture.clock.advance(500);
    _controller->_axisValueChanged(throttleAxis, 21400);
    QCOMPARE(_controller->stepIndex(), 1);
    _fixture.clock.advance(1);
    _controller->_axisValueChanged(throttleAxis, 21400);
    QCOMPARE(_controller->stepIndex(), 2);
    QCOMPARE(_joystick->axisCalibration(throttleAxis).max, 32767);    // nothing written yet
}

void TestJoystickConfigController::mappedAxisIgnored()
{
    startWizard();
    hold(throttleAxis, 32767);
    hold(throttleAxis, -32768);
    QCOMPARE(_controller->stepIndex(), 3);
    // The throttle axis again during the yaw step: not taken.
    hold(throttleAxis, 32767);
    QCOMPARE(_controller->stepIndex(), 3);
    QVERIFY(!_controller->yawAxisMapped());
    hold(yawAxis, 32767);
    QCOMPARE(_controller->stepIndex(), 4);
    QVERIFY(_controller->yawAxisMapped());

    // Cancel leaves the joystick's calibration as it was.
    _controller->cancelButtonClicked();
    QVERIFY(!_controller->calibrating());
    // Yaw was mapped inside the wizard a moment ago, but the joystick still has no axis for it,
    // since mappings are written at the commit.
    QCOMPARE(_joystick->functionAxisIndex(Joystick::functionYaw), -1);
}

void TestJoystickConfigController::centerWindow_data()
{
    QTest::addColumn<bool>("deadband");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("centred");
    // With the switch on, the axis deadband is the window: 1500 lies inside 2000 and 2100 outside.
    // With it off, the 2000 is ignored and a smaller fixed window applies, which takes 400 but not
    // 1500.
    QTest::newRow("deadband 2000 on, 1500") << true  << 1500 << true;
    QTest::newRow("deadband 2000 on, 2100") << true  << 2100 << false;
    QTest::newRow("switch off, 1500")       << false << 1500 << false;
    QTest::newRow("switch off, 400")        << false << 400  << true;
}

void TestJoystickConfigController::centerWindow()
{
    QFETCH(bool, deadband);
    QFETCH(int, value);
    QFETCH(bool, centred);
    _controller->setDeadbandToggle(deadband);
    startWizard();
    hold(throttleAxis, 32767);
    hold(throttleAxis, -32768);
    hold(yawAxis, 32767);
    hold(yawAxis, -32768);
    hold(rollAxis, 30000);
    hold(rollAxis, -30000);
    hold(pitchAxis, 32767);
    hold(pitchAxis, -32768);
    QCOMPARE(_controller->stepIndex(), 9);
    // Set just before the centring step, the one this test is about; the earlier steps run without
    // it.
    _controller->_axisDeadbandChanged(pitchAxis, 2000);
    hold(pitchAxis, value);
    // A value outside the window leaves the wizard waiting on step 9 even though it was held long
    // enough.
    QCOMPARE(_controller->stepIndex(), centred ? 10 : 9);
}

void TestJoystickConfigController::fewerThanFourAxes()
{
    auto* small = new ScriptedJoystick(QStringLiteral("Small Stick"), 3);
    _fixture.toolbox()->joystickManager()->addJoystick(small);
    // The joystick from init() is already active, so the new one has to be chosen explicitly. The
    // existing controller follows the change.
    _fixture.toolbox()->joystickManager()->setActiveJoystick(small);
    QCOMPARE(_controller->joystick(), static_cast<Joystick*>(small));
    // Drops earlier messages, so the comparison below proves that exactly one was shown.
    _fixture.feedback.clear();
    _controller->nextButtonClicked();
    QVERIFY(!_controller->calibrating());
    QCOMPARE(_fixture.feedback.messages,
             QStringList{QStringLiteral("Detected 3 joystick axes. To operate PX4, you need at least 4 axes.")});
}

void TestJoystickConfigController::deadbandValueClamped()
{
    QSignalSpy deadbandSpy(_controller.get(), &JoystickConfigController::axisDeadbandChanged);
    _controller->setDeadbandValue(rollAxis, 40000);
    // Argument 1 of the signal carries the value after clamping: 40000 becomes 32767, the same
    // number the joystick stores.
    QCOMPARE(deadbandSpy.last().at(1).toInt(), 32767);
    QCOMPARE(_joystick->axisCalibration(rollAxis).deadband, 32767);
    _controller->setDeadbandValue(rollAxis, 1200);
    QCOMPARE(_joystick->axisCalibration(rollAxis).deadband, 1200);
}

void TestJoystickConfigController::transmitterModeDiagrams()
{
    _controller->setTransmitterMode(4);
    QCOMPARE(_controller->transmitterMode(), 4);
    // The mode reaches the joystick at once, without a wizard commit.
    QCOMPARE(_joystick->txMode(), 4);
    startWizard();
    // Mode 4: the throttle dot moves on the left stick's y.
    QCOMPARE(_controller->stickPositions(), (QList<qreal>{0.25, 0.3084, 0.75, 0.5}));
    // Not while a calibration runs.
    _controller->setTransmitterMode(1);
    QCOMPARE(_controller->transmitterMode(), 4);
    hold(throttleAxis, 32767);
    hold(throttleAxis, -32768);
    // Yaw right: the right stick's x.
    QCOMPARE(_controller->stickPositions(), (QList<qreal>{0.25, 0.5, 0.8423, 0.5}));
    _controller->cancelButtonClicked();
    _controller->setTransmitterMode(2);
    QCOMPARE(_joystick->txMode(), 2);
}

QTEST_MAIN(TestJoystickConfigController)
#include "tst_JoystickConfigController.moc"
