/*
 * Walks the calibration controller through its steps with made-up stick samples and checks what it
 * shows, stores and sends. Samples enter through _feed(), which calls the controller directly
 * while _vehicle is null and otherwise goes through the scripted peer, so _hold() and _runWizard()
 * work the same way in both cases. Tests on a vehicle call _connect() before they construct the
 * controller, and then compare the PARAM_SETs and commands recorded on the vehicle's side. Settle
 * times pass on the fixture's manual clock, not in real time. init() and cleanup() rebuild the
 * shared state around each test, which also puts _feed() back on the direct path.
 */
#include "FakeVehicleAccess.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "RadioComponentController.h"
#include "RCChannelMonitorController.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSettings>
#include <QtTest>

#include <cstring>
#include <memory>

// The radio calibration wizard. The edge rules run on the controller alone; whole calibrations
// run against a scripted vehicle that moves its sticks through RC_CHANNELS, and what the
// controller writes is read from the vehicle's PARAM_SETs.
namespace {

using C = RadioComponentController;

// The transmitter: roll on channel 1, pitch 2, throttle 3, yaw 4, switches on 5 to 8.
enum { kRoll = 0, kPitch = 1, kThrottle = 2, kYaw = 3 };

// Throttle has no default, so each call states it, and the arguments do not follow channel order:
// sticks(1000, 2000) puts 1000 at index 2 and 2000 at index 3. Whatever is not given rests at
// 1500, and channels 7 and 8 stay there in each sample.
QVector<int> sticks(int throttle, int yaw = 1500, int roll = 1500, int pitch = 1500, int ch5 = 1500, int ch6 = 1500)
{
    QVector<int> values(8, 1500);
    values[kRoll] = roll;
    values[kPitch] = pitch;
    values[kThrottle] = throttle;
    values[kYaw] = yaw;
    values[4] = ch5;
    values[5] = ch6;
    return values;
}

QString paramName(const mavlink_param_set_t& set)
{
    // A parameter id that fills all 16 bytes has no terminating zero. QByteArray copies the 16
    // bytes and adds one, and reading from constData() then stops at the first zero, so short and
    // full-length names both come out right.
    return QString::fromLatin1(QByteArray(set.param_id, 16).constData());
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. One object serves them all, so whatever a test leaves in the fields has
// to be undone in cleanup().
class tst_RadioComponentController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The controller on its own
    void stickDetectThreshold_data();
    void stickDetectThreshold();
    void settleTime_data();
    void settleTime();
    void helpImages();
    void drivesPageItems();
    void transmitterModeSetting();
    void channelsPastEighteen();
    void monitorChannelsPastEighteen();
    void tooFewChannels();

    // On a scripted vehicle
    void calibration_data();
    void calibration();
    void cancelWritesNothing();
    void leavingPageStopsCalibration();
    void countChangeMidRun();
    void spektrumBindAndCopyTrims();

private:
    QQuickItem* _item(const char* qml);
    void _feed(C& controller, const QVector<int>& values, int count = 8);
    void _hold(C& controller, const QVector<int>& values, int count = 8);
    void _runWizard(C& controller, bool reversedYaw, bool reversedThrottle, int count = 8);
    bool _connect(MAV_AUTOPILOT autopilot, MAV_TYPE type, bool boolReversal);
    QMap<QString, float> _writes(int from) const;
    QList<mavlink_command_long_t> _calibrationCommands() const;

    QQmlEngine                          _engine;
    // Owned here. The items come from _engine, so cleanup() deletes them while the engine still
    // exists.
    QList<QObject*>                     _items;
    std::unique_ptr<FakeVehicleAccess>  _access;
    VehicleTestFixture                  _fixture;
    // Built on references to _fixture and its clock, so it has to be released before the fixture
    // is torn down.
    std::unique_ptr<PlanTestVehicle>    _scripted;
    // Not owned; it comes from _scripted. Null means that the test has no vehicle, and _feed()
    // chooses its path by that.
    Vehicle*                            _vehicle = nullptr;
    ManualProtocolTimeSource            _clock;
};

void tst_RadioComponentController::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _access.reset(new FakeVehicleAccess);
}

// Runs after failed tests too, so a test may return early without tidying up. The order is the
// reverse of the setup: the borrowed _vehicle pointer is dropped first, then the access object
// that was given the vehicle, then the scripted vehicle, and last the fixture it was built on.
void tst_RadioComponentController::cleanup()
{
    qDeleteAll(_items);
    _items.clear();
    _vehicle = nullptr;
    _access.reset();
    _scripted.reset();
    _fixture.tearDown();
}

// Builds an item from inline QML. The import line is put in front, so callers pass just the root
// element. create() returns null if the QML does not compile; the cast then gives null as well,
// and deleting the stored null in cleanup() does nothing.
QQuickItem* tst_RadioComponentController::_item(const char* qml)
{
    QQmlComponent component(&_engine);
    component.setData(QByteArray("import QtQuick 2.15\n") + qml, QUrl());
    QObject* object = component.create();
    _items.append(object);
    return qobject_cast<QQuickItem*>(object);
}

// One sample: straight into the controller without a vehicle, else through the vehicle.
void tst_RadioComponentController::_feed(C& controller, const QVector<int>& values, int count)
{
    if (!_vehicle) {
        // The array has 18 slots whatever the count is. Slots past the count or past the given
        // values hold -1, so a count of 8 gives eight values followed by ten times -1.
        int pwm[18];
        for (int i = 0; i < 18; i++) {
            pwm[i] = i < values.count() && i < count ? values.at(i) : -1;
        }
        controller._rcChannelsChanged(count, pwm);
        return;
    }
    int received = 0;
    // Connected before the sample is sent, so that its arrival cannot be missed. Waiting for the
    // signal makes the call synchronous for the tests: once it returns, the vehicle has reported
    // the sample.
    const QMetaObject::Connection connection =
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, [&received](int, int*) { received++; });
    // The count travels as one byte, so 255 is the highest a test can pass. It may exceed the
    // number of values, which the row with count 255 relies on.
    _scripted->peer()->sendRcChannels(uint8_t(count), values);
    QTRY_VERIFY_WITH_TIMEOUT(received > 0, 30000);
    disconnect(connection);
}

// A stick moved and held: the move, a sample that starts the settle time, one after it.
void tst_RadioComponentController::_hold(C& controller, const QVector<int>& values, int count)
{
    // Remembered so that the check at the end proves exactly one step forward, neither a stall nor
    // a skipped step.
    const int step = controller.currentStep();
    _feed(controller, values, count);
    _feed(controller, values, count);
    // One millisecond more than the settle time, because a wait of exactly kSettleMsecs does not
    // complete a step; settleTime() checks that limit.
    _fixture.clock.advance(C::kSettleMsecs + 1);
    _feed(controller, values, count);
    QCOMPARE(controller.currentStep(), step + 1);
}

// Goes from the idle state to step 11 and stops there, leaving the last click, which writes the
// parameters, to the caller. Apart from throttle up, the samples keep the throttle at its low end,
// so that just the stick under test moves.
void tst_RadioComponentController::_runWizard(C& controller, bool reversedYaw, bool reversedThrottle, int count)
{
    // A reversed transmitter sends its highest value with the stick down. Low is then 2000 and
    // high 1000, while the order of the stick movements stays the same.
    const int low = reversedThrottle ? 2000 : 1000;
    const int high = reversedThrottle ? 1000 : 2000;
    // A sample has to arrive before the first click, because the controller checks the channel
    // count there and stays at step -1 when there are too few.
    _feed(controller, sticks(low), count);
    controller.nextButtonClicked();
    QCOMPARE(controller.currentStep(), 0);
    _feed(controller, sticks(low), count);
    controller.nextButtonClicked();                          // trims captured
    QCOMPARE(controller.currentStep(), 1);
    _hold(controller, sticks(high), count);                  // throttle up
    _hold(controller, sticks(low), count);                   // throttle down
    // With yaw reversed, stick right is the low end: the sample is 1000 here and 2000 for yaw
    // left.
    _hold(controller, sticks(low, reversedYaw ? 1000 : 2000), count);   // yaw right
    _hold(controller, sticks(low, reversedYaw ? 2000 : 1000), count);   // yaw left
    _hold(controller, sticks(low, 1500, 2000), count);       // roll right
    _hold(controller, sticks(low, 1500, 1000), count);       // roll left
    _hold(controller, sticks(low, 1500, 1500, 2000), count); // pitch up
    _hold(controller, sticks(low, 1500, 1500, 1000), count); // pitch down
    // The ninth hold, which takes the wizard from step 1 to step 10. Coming back to the middle is
    // a step of its own and has to settle like the others.
    _hold(controller, sticks(low), count);                   // pitch back to centre
    QCOMPARE(controller.currentStep(), 10);
    // Channel 5 goes both ways, channel 6 only up.
    _feed(controller, sticks(low, 1500, 1500, 1500, 1000, 2000), count);
    // Over the two samples channel 5 covers 1000 to 2000, while channel 6 falls from 2000 to 1500
    // and never goes below the middle. This step ends with a click, so no settle time has to pass.
    _feed(controller, sticks(low, 1500, 1500, 1500, 2000, 1500), count);
    controller.nextButtonClicked();
    QCOMPARE(controller.currentStep(), 11);
}

bool tst_RadioComponentController::_connect(MAV_AUTOPILOT autopilot, MAV_TYPE type, bool boolReversal)
{
    // Parameter files cached by an earlier test could stand in for the values set up below, so
    // they are removed before the vehicle connects.
    QDir cacheDir(ParameterManager::parameterCacheDir());
    for (const QString& name : cacheDir.entryList(QDir::Files)) {
        cacheDir.remove(name);
    }
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, autopilot, type, 1));
    MockParamServer* params = _scripted->params();
    const bool px4 = autopilot == MAV_AUTOPILOT_PX4;
    // ArduPilot sends an integer parameter as a plain float number, while PX4 puts the integer's
    // bytes into the float field. _writes() decodes by the same rule.
    params->setFloatValues(!px4);
    for (int n = 1; n <= 8; n++) {
        // The stored values 1100, 1900 and 1400 differ from the 1000, 2000 and 1500 that the
        // wizard measures, so a check can tell an old value from a new one.
        params->addParam(QStringLiteral("RC%1_MIN").arg(n), MAV_PARAM_TYPE_REAL32, 1100);
        params->addParam(QStringLiteral("RC%1_MAX").arg(n), MAV_PARAM_TYPE_REAL32, 1900);
        params->addParam(QStringLiteral("RC%1_TRIM").arg(n), MAV_PARAM_TYPE_REAL32, 1400);
        // Reversal comes in two forms: an integer flag of 0 or 1, or a float of 1 or -1. In both,
        // channel 4 starts out reversed, so a run with normal yaw has something to change.
        if (boolReversal) {
            params->addParam(QStringLiteral("RC%1_REVERSED").arg(n), MAV_PARAM_TYPE_INT8, n == 4 ? 1 : 0);
        } else {
            params->addParam(QStringLiteral("RC%1_REV").arg(n), MAV_PARAM_TYPE_REAL32, n == 4 ? -1.0 : 1.0);
        }
    }
    const QString prefix = px4 ? QStringLiteral("RC_MAP_") : QStringLiteral("RCMAP_");
    for (const char* function : {"ROLL", "PITCH", "YAW", "THROTTLE"}) {
        // Zero means that no channel is assigned, so a mapping found later must come from the
        // wizard.
        params->addParam(prefix + QLatin1String(function), MAV_PARAM_TYPE_INT32, 0);
    }
    if (px4) {
        params->addParam(QStringLiteral("RC_CHAN_CNT"), MAV_PARAM_TYPE_INT32, 0);
    }
    _vehicle = _scripted->connect();
    if (!_vehicle) {
        return false;
    }
    // The wait runs the event loop, which lets the parameter download proceed. A timeout is
    // reported as false, for the caller's QVERIFY to stop the test.
    if (!QTest::qWaitFor([this]() { return _vehicle->parameterManager()->parametersReady(); }, 30000)) {
        return false;
    }
    // Handed over once the parameters are ready, so a controller constructed after _connect() can
    // read the stored calibration at once.
    _access->useVehicle(_vehicle);
    return true;
}

// The last value written to each parameter since the given PARAM_SET.
QMap<QString, float> tst_RadioComponentController::_writes(int from) const
{
    QMap<QString, float> values;
    const QList<mavlink_param_set_t> sets = _scripted->params()->sets();
    for (int i = from; i < sets.count(); i++) {
        float value = sets.at(i).param_value;
        // The float field holds the integer's raw bytes here, so they are copied out and not
        // converted: an integer 3 read as a float would be about 4e-45. ArduPilot values are
        // already plain numbers and skip both branches.
        if (sets.at(i).param_type == MAV_PARAM_TYPE_INT32 && _vehicle->px4Firmware()) {
            int32_t integer = 0;
            std::memcpy(&integer, &sets.at(i).param_value, sizeof(integer));
            value = float(integer);
        } else if (sets.at(i).param_type == MAV_PARAM_TYPE_INT8 && _vehicle->px4Firmware()) {
            int8_t integer = 0;
            std::memcpy(&integer, &sets.at(i).param_value, sizeof(integer));
            value = float(integer);
        }
        // A later write to the same parameter replaces the earlier one, so the map shows the state
        // in which the vehicle ends up.
        values[paramName(sets.at(i))] = value;
    }
    return values;
}

// Looks through everything received since the connection, not from a mark as _writes() does. A
// test that calls start() therefore has to count the command this sends as well.
QList<mavlink_command_long_t> tst_RadioComponentController::_calibrationCommands() const
{
    QList<mavlink_command_long_t> commands;
    for (const mavlink_message_t& message : _scripted->peer()->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == MAV_CMD_PREFLIGHT_CALIBRATION) {
            commands.append(command);
        }
    }
    return commands;
}

//-----------------------------------------------------------------------------
// The controller on its own

void tst_RadioComponentController::stickDetectThreshold_data()
{
    QTest::addColumn<int>("move");
    QTest::addColumn<bool>("detected");
    // The limit is exclusive in both directions: from 1500, moving to 1800 or 1200 leaves the
    // wizard at step 1, and 1801 or 1199 maps the channel.
    QTest::newRow("300 up") << 300 << false;
    QTest::newRow("301 up") << 301 << true;
    QTest::newRow("300 down") << -300 << false;
    QTest::newRow("301 down") << -301 << true;
}

void tst_RadioComponentController::stickDetectThreshold()
{
    QFETCH(int, move);
    QFETCH(bool, detected);

    C controller;
    // Throttle up from 1500: the step takes the channel only past 300.
    _feed(controller, sticks(1500));
    // The first click starts the calibration at step 0, and the second takes the trims and asks
    // for throttle up.
    controller.nextButtonClicked();
    controller.nextButtonClicked();
    QCOMPARE(controller.currentStep(), 1);
    const QVector<int> moved = sticks(1500 + move);
    _feed(controller, moved);
    _feed(controller, moved);
    _fixture.clock.advance(C::kSettleMsecs + 1);
    _feed(controller, moved);
    QCOMPARE(controller.currentStep(), detected ? 2 : 1);
    QCOMPARE(controller.throttleChannelMapped(), detected);
    if (detected) {
        QCOMPARE(controller.functionChannel(C::rcCalFunctionThrottle), int(kThrottle));
        // The step asks for throttle up, so a value that falls, such as 1199 after 1500, means
        // that the channel is reversed.
        QCOMPARE(bool(controller.throttleChannelReversed()), move < 0);
    }
}

void tst_RadioComponentController::settleTime_data()
{
    QTest::addColumn<int>("wait");
    QTest::addColumn<int>("jitter");
    QTest::addColumn<bool>("settled");
    // A wait of 500 ms is not enough and 501 ms is. During the wait the stick may drift by 20, to
    // 1980, but at 1979 it counts as moved and the step stays open.
    QTest::newRow("500 ms") << 500 << 0 << false;
    QTest::newRow("501 ms") << 501 << 0 << true;
    QTest::newRow("501 ms within 20") << 501 << 20 << true;
    QTest::newRow("501 ms, moved 21") << 501 << 21 << false;
}

void tst_RadioComponentController::settleTime()
{
    QFETCH(int, wait);
    QFETCH(int, jitter);
    QFETCH(bool, settled);

    C controller;
    _feed(controller, sticks(1000));
    controller.nextButtonClicked();
    controller.nextButtonClicked();
    QCOMPARE(controller.currentStep(), 1);
    _feed(controller, sticks(2000));                // detected
    _feed(controller, sticks(2000));                // settle time starts
    // Moves just the manual clock and delivers no sample, which is what the next check depends on.
    _fixture.clock.advance(wait);
    QCOMPARE(controller.currentStep(), 1);          // only a sample completes the step
    _feed(controller, sticks(2000 - jitter));
    QCOMPARE(controller.currentStep(), settled ? 2 : 1);
}

void tst_RadioComponentController::helpImages()
{
    C controller;
    // Counts the signals, as start() has to raise one even when the picture stays the same.
    QSignalSpy images(&controller, &C::imageHelpChanged);
    controller.start();
    QCOMPARE(controller.imageHelp(), QStringLiteral("calibration/mode2/radioCenter.png"));
    QCOMPARE(images.count(), 1);
    controller.start();
    QCOMPARE(images.count(), 2);                    // raised every time

    _feed(controller, sticks(1000));
    controller.nextButtonClicked();
    QCOMPARE(controller.imageHelp(), QStringLiteral("calibration/mode2/radioHome.png"));
    // Changing the mode during a step replaces the picture at once, without waiting for the next
    // step.
    controller.setTransmitterMode(1);
    QCOMPARE(controller.imageHelp(), QStringLiteral("calibration/mode1/radioHome.png"));
    // Only modes 1 and 2 exist, so 3 is ignored and mode 1 stays in force.
    controller.setTransmitterMode(3);
    QCOMPARE(controller.transmitterMode(), 1);
    controller.nextButtonClicked();
    QCOMPARE(controller.imageHelp(), QStringLiteral("calibration/mode1/radioThrottleUp.png"));

    // Every picture that a step names is in the resources, in both modes.
    for (const char* mode : {"mode1", "mode2"}) {
        for (const char* name : {"radioHome.png", "radioCenter.png", "radioThrottleUp.png", "radioThrottleDown.png",
                                 "radioYawLeft.png", "radioYawRight.png", "radioRollLeft.png", "radioRollRight.png",
                                 "radioPitchUp.png", "radioPitchDown.png", "radioSwitchMinMax.png"}) {
            const QString path = QStringLiteral(":/qml/calibration/%1/%2").arg(QLatin1String(mode), QLatin1String(name));
            // QImage is null both when the resource is absent and when it cannot be decoded; the
            // failure message gives the path.
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        }
    }
}

void tst_RadioComponentController::drivesPageItems()
{
    C controller;
    // The controller sets the text through the QML property, so bare items with a text property
    // can stand in for the page's controls.
    QQuickItem* status = _item("Item { property string text }");
    QQuickItem* next = _item("Item { property string text }");
    QQuickItem* cancel = _item("Item { property string text }");
    QQuickItem* skip = _item("Item { property string text }");
    QSignalSpy nextChanged(&controller, &C::nextButtonChanged);
    controller.setStatusText(status);
    controller.setNextButton(next);
    // Setting the same item again must not raise the change signal, hence the count of 1.
    controller.setNextButton(next);
    QCOMPARE(nextChanged.count(), 1);
    controller.setCancelButton(cancel);
    controller.setSkipButton(skip);
    // The items are handed over first, since start() writes the button text and the enabled states
    // that are checked next.
    controller.start();
    QCOMPARE(QQmlProperty::read(next, QStringLiteral("text")).toString(), QStringLiteral("Calibrate"));
    QVERIFY(!cancel->isEnabled());

    _feed(controller, sticks(1000));
    controller.nextButtonClicked();
    QCOMPARE(QQmlProperty::read(next, QStringLiteral("text")).toString(), QStringLiteral("Next"));
    QVERIFY(cancel->isEnabled());
    QVERIFY(!skip->isEnabled());
    // Not a PX4 vehicle: the other table's first step.
    QVERIFY(QQmlProperty::read(status, QStringLiteral("text")).toString().contains(QStringLiteral("Reset all transmitter trims")));
    controller.nextButtonClicked();
    QCOMPARE(QQmlProperty::read(status, QStringLiteral("text")).toString(),
             QStringLiteral("Move the Throttle stick all the way up and hold it there..."));
    QVERIFY(!next->isEnabled());                    // the sticks move this step on
    // An expected message has to be registered before the call that logs it, and the test fails if
    // it never appears. Here the click comes during a step that the sticks complete.
    QTest::ignoreMessage(QtWarningMsg, "Internal error: nullptr _getStateMachineEntry return");
    controller.skipButtonClicked();

    controller.cancelButtonClicked();
    QCOMPARE(QQmlProperty::read(status, QStringLiteral("text")).toString(), QString());
    QCOMPARE(QQmlProperty::read(next, QStringLiteral("text")).toString(), QStringLiteral("Calibrate"));
    QVERIFY(next->isEnabled());
    QVERIFY(!cancel->isEnabled());
    // After the cancel the step is -1, so the same click now takes another path and logs a
    // different warning.
    QTest::ignoreMessage(QtWarningMsg, "Internal error: _currentStep == -1");
    controller.skipButtonClicked();
}

void tst_RadioComponentController::transmitterModeSetting()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("RadioCalibration/TransmitterMode"), 7);
    }
    {
        C controller;
        QCOMPARE(controller.transmitterMode(), 2);  // not 1 or 2: the default
        controller.setTransmitterMode(1);
    }
    // Read straight from the settings, to show that the setter stores the mode itself.
    QCOMPARE(QSettings().value(QStringLiteral("RadioCalibration/TransmitterMode")).toInt(), 1);
    C controller;
    QCOMPARE(controller.transmitterMode(), 1);
}

// A vehicle may report more channels than the 18 values it hands over: none past them is read
// and the count is at most 18.
void tst_RadioComponentController::channelsPastEighteen()
{
    C controller;
    QSignalSpy values(&controller, &C::channelRCValueChanged);
    int pwm[18];
    for (int& value : pwm) {
        value = 1500;
    }
    // The count says 255 but the array ends after 18 values, so a loop that trusted the count
    // would read past its end.
    controller._rcChannelsChanged(255, pwm);
    QCOMPARE(controller.channelCount(), 18);
    QCOMPARE(values.count(), 18);
    // The signal's first argument is the channel index from zero, so the last of 18 channels is
    // 17.
    QCOMPARE(values.last().at(0).toInt(), 17);
}

void tst_RadioComponentController::monitorChannelsPastEighteen()
{
    RCChannelMonitorController monitor;
    QSignalSpy values(&monitor, &RCChannelMonitorController::channelRCValueChanged);
    int pwm[18];
    for (int& value : pwm) {
        value = 1200;
    }
    // The monitor has its own handler for the same signal, so the limit of 18 has to hold there
    // too.
    monitor._rcChannelsChanged(255, pwm);
    QCOMPARE(monitor.channelCount(), 18);
    QCOMPARE(values.count(), 18);
}

void tst_RadioComponentController::tooFewChannels()
{
    // The text names the vehicle's own autopilot; no calibration command goes out.
    QVERIFY(_connect(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, true));
    C controller;
    _feed(controller, sticks(1000), 4);
    // Drops what connecting may have reported, so that the list compared below holds just the
    // message from this click.
    _fixture.feedback.clear();
    controller.nextButtonClicked();
    QCOMPARE(controller.currentStep(), -1);
    QCOMPARE(_fixture.feedback.messages,
             QStringList{QStringLiteral("Detected 4 radio channels. To operate ArduPilot, you need at least 5 channels.")});
    // To show that nothing was sent, the link is flushed, given some time and drained at the peer.
    // Without that, an empty list could just mean that a command was still on its way.
    QVERIFY(_fixture.flushLinkWrites());
    QTest::qWait(100);
    _scripted->peer()->processPendingDatagrams();
    QVERIFY(_calibrationCommands().isEmpty());
}

//-----------------------------------------------------------------------------
// On a scripted vehicle

void tst_RadioComponentController::calibration_data()
{
    // Each row gives a vehicle, the form of its reversal parameters, the transmitter's directions
    // and the reported channel count. Reversed throttle is accepted on PX4 and refused on the
    // ArduPilot copter, the one row that expects a failure.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("boolReversal");
    QTest::addColumn<bool>("reversedYaw");
    QTest::addColumn<bool>("reversedThrottle");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("failure");

    QTest::newRow("PX4 quad") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << false << false << false << 8 << false;
    QTest::newRow("PX4 reversed yaw") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << false << true << false << 8 << false;
    QTest::newRow("PX4 reversed throttle") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << false << false << true << 8 << false;
    QTest::newRow("PX4 count 255") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << false << false << false << 255 << false;
    QTest::newRow("ArduPilot copter") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_QUADROTOR) << true << false << false << 8 << false;
    QTest::newRow("ArduPilot copter reversed throttle") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_QUADROTOR) << true << false << true << 8 << true;
    QTest::newRow("ArduPilot plane") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_FIXED_WING) << true << false << false << 8 << false;
}

void tst_RadioComponentController::calibration()
{
    QFETCH(int, autopilot);
    QFETCH(int, vehicleType);
    QFETCH(bool, boolReversal);
    QFETCH(bool, reversedYaw);
    QFETCH(bool, reversedThrottle);
    QFETCH(int, count);
    QFETCH(bool, failure);

    QVERIFY(_connect(MAV_AUTOPILOT(autopilot), MAV_TYPE(vehicleType), boolReversal));
    const bool px4 = autopilot == MAV_AUTOPILOT_PX4;
    C controller;
    QSignalSpy failed(&controller, &C::throttleReversedCalFailure);
    // Loads the stored calibration into the channel info and also sends a calibration command,
    // which is why three are expected further down.
    controller.start();
    // The stored calibration: channel 4 was reversed.
    QVERIFY(controller.channelInfo(3).reversed);
    QCOMPARE(controller.channelInfo(0).rcMin, 1100);

    // Marks where the run begins, so that earlier PARAM_SETs are not counted as the wizard's.
    const int before = _scripted->params()->sets().count();
    _runWizard(controller, reversedYaw, reversedThrottle, count);
    QCOMPARE(controller.channelCount(), qMin(count, 18));
    controller.nextButtonClicked();                 // write
    QCOMPARE(controller.currentStep(), -1);
    QVERIFY(_fixture.flushLinkWrites());

    // Start, then the stop that ends it (also after a failure).
    QTRY_COMPARE_WITH_TIMEOUT(_calibrationCommands().count(), 3, 30000);   // start() sent one too
    const QList<mavlink_command_long_t> commands = _calibrationCommands();
    // The fourth parameter stands for the radio: 1 starts its calibration, and a command with 0
    // ends it. Index 0 is the command from start().
    QCOMPARE(commands.at(1).param4, 1.0f);
    QCOMPARE(commands.at(2).param4, 0.0f);

    if (failure) {
        QCOMPARE(failed.count(), 1);
        // A refused calibration must leave the vehicle untouched, so the test watches for a while
        // for a late write before it compares the count with the mark.
        QVERIFY(_scripted->peer()->noMessageWithin(MAVLINK_MSG_ID_PARAM_SET, 300));
        QCOMPARE(_scripted->params()->sets().count(), before);
        return;
    }
    QCOMPARE(failed.count(), 0);

    const QString mapPrefix = px4 ? QStringLiteral("RC_MAP_") : QStringLiteral("RCMAP_");
    QMap<QString, float> writes;
    // The writes arrive one after another. Waiting for the one expected last lets the checks below
    // run on a full set.
    const QString last = px4 ? QStringLiteral("RC_CHAN_CNT") : mapPrefix + QStringLiteral("THROTTLE");
    QTRY_VERIFY_WITH_TIMEOUT((writes = _writes(before)).contains(last), 30000);
    // The parameters count channels from one and the controller from zero, so roll at index 0 is
    // written as 1.
    QCOMPARE(writes.value(mapPrefix + QStringLiteral("ROLL")), 1.0f);
    QCOMPARE(writes.value(mapPrefix + QStringLiteral("PITCH")), 2.0f);
    QCOMPARE(writes.value(mapPrefix + QStringLiteral("THROTTLE")), 3.0f);
    QCOMPARE(writes.value(mapPrefix + QStringLiteral("YAW")), 4.0f);
    if (px4) {
        QCOMPARE(writes.value(QStringLiteral("RC_CHAN_CNT")), float(qMin(count, 18)));
    }

    // Throttle: its trim is the value of the throttle-down step (the maximum when reversed).
    QCOMPARE(writes.value(QStringLiteral("RC3_MIN")), 1000.0f);
    QCOMPARE(writes.value(QStringLiteral("RC3_MAX")), 2000.0f);
    QCOMPARE(writes.value(QStringLiteral("RC3_TRIM")), reversedThrottle ? 2000.0f : 1000.0f);
    // Roll's trim, captured at the first step, lies within its range.
    QCOMPARE(writes.value(QStringLiteral("RC1_TRIM")), 1500.0f);
    QCOMPARE(writes.value(QStringLiteral("RC4_MIN")), 1000.0f);
    QCOMPARE(writes.value(QStringLiteral("RC4_MAX")), 2000.0f);
    // Channel 5 went both ways: its own range, trim in the middle. Channel 6 only went up and
    // channels 7 and 8 not at all: PX4 gets the full range for them; ArduPilot keeps what it has
    // for channels the wizard did not measure.
    QCOMPARE(writes.value(QStringLiteral("RC5_TRIM")), 1500.0f);
    if (px4) {
        // Channel 6 never went below 1500 in the run, so this 1000 is the default and not a
        // measured value.
        QCOMPARE(writes.value(QStringLiteral("RC6_MIN")), 1000.0f);
        QCOMPARE(writes.value(QStringLiteral("RC6_MAX")), 2000.0f);
        QCOMPARE(writes.value(QStringLiteral("RC7_MIN")), 1000.0f);
        QCOMPARE(writes.value(QStringLiteral("RC8_TRIM")), 1500.0f);
    } else {
        for (int n = 6; n <= 8; n++) {
            for (const char* name : {"RC%1_MIN", "RC%1_MAX", "RC%1_TRIM", "RC%1_REVERSED"}) {
                QVERIFY2(!writes.contains(QString::fromLatin1(name).arg(n)), qPrintable(QString::fromLatin1(name).arg(n)));
            }
        }
    }
    // Nothing past the vehicle's own parameters.
    QVERIFY(!writes.contains(QStringLiteral("RC9_MIN")));

    if (px4) {
        // RC%1_REV: -1 reversed, 1 normal; was -1 on channel 4.
        QCOMPARE(writes.value(QStringLiteral("RC3_REV"), 1.0f), reversedThrottle ? -1.0f : 1.0f);
        // An unchanged parameter need not be sent, so the fallback is the stored value. With
        // reversed yaw -1 is right with or without a write, while normal yaw passes only if 1 was
        // really written.
        QCOMPARE(writes.value(QStringLiteral("RC4_REV"), -1.0f), reversedYaw ? -1.0f : 1.0f);
    } else if (vehicleType == MAV_TYPE_QUADROTOR) {
        // Multirotor: pitch is written the other way round; channel 4 was reversed, is not now.
        QCOMPARE(writes.value(QStringLiteral("RC2_REVERSED"), 0.0f), 1.0f);
        // The fallback is the stored 1, so the check fails unless a 0 was written.
        QCOMPARE(writes.value(QStringLiteral("RC4_REVERSED"), 1.0f), 0.0f);
        QVERIFY(!writes.contains(QStringLiteral("RC1_REVERSED")));   // unchanged at 0
    } else {
        // Fixed wing: the reversal parameters are left as they are.
        for (int n = 1; n <= 8; n++) {
            QVERIFY(!writes.contains(QStringLiteral("RC%1_REVERSED").arg(n)));
        }
    }
    // The stored calibration is read again.
    QTRY_COMPARE_WITH_TIMEOUT(controller.channelInfo(2).rcMin, 1000, 30000);
}

void tst_RadioComponentController::cancelWritesNothing()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, false));
    C controller;
    controller.start();
    const int before = _scripted->params()->sets().count();
    _feed(controller, sticks(1000));
    controller.nextButtonClicked();
    controller.nextButtonClicked();
    // Four holds, throttle up and down and yaw right and left, lead from step 1 to step 5. By then
    // the controller has mapped channels that the cancel must discard.
    _hold(controller, sticks(2000));
    _hold(controller, sticks(1000));
    _hold(controller, sticks(1000, 2000));
    _hold(controller, sticks(1000, 1000));
    QCOMPARE(controller.currentStep(), 5);
    controller.cancelButtonClicked();
    QCOMPARE(controller.currentStep(), -1);
    QVERIFY(_fixture.flushLinkWrites());
    // One command from start(), one that begins the run and one from the cancel that ends it.
    QTRY_COMPARE_WITH_TIMEOUT(_calibrationCommands().count(), 3, 30000);
    QCOMPARE(_calibrationCommands().last().param4, 0.0f);
    QVERIFY(_scripted->peer()->noMessageWithin(MAVLINK_MSG_ID_PARAM_SET, 300));
    QCOMPARE(_scripted->params()->sets().count(), before);
    // The stored values again, not those of the cancelled run.
    QCOMPARE(controller.channelInfo(2).rcMax, 1900);
    // The stored throttle mapping is 0, so going back to it undoes the channel found during the
    // run.
    QVERIFY(!controller.throttleChannelMapped());
}

void tst_RadioComponentController::leavingPageStopsCalibration()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, false));
    const int before = _scripted->params()->sets().count();
    {
        // The controller is destroyed at the end of this scope, in the middle of a run, and that
        // alone has to send the stop.
        C controller;
        _feed(controller, sticks(1000));
        controller.nextButtonClicked();
        controller.nextButtonClicked();
        _hold(controller, sticks(2000));
        QVERIFY(_fixture.flushLinkWrites());
        // start() is not called in this test, so the command that begins the run is the first one.
        // It is awaited here so that the next to arrive can only come from the destruction.
        QTRY_COMPARE_WITH_TIMEOUT(_calibrationCommands().count(), 1, 30000);
    }
    QVERIFY(_fixture.flushLinkWrites());
    QTRY_COMPARE_WITH_TIMEOUT(_calibrationCommands().count(), 2, 30000);
    const mavlink_command_long_t stop = _calibrationCommands().last();
    // A radio calibration start would add 1 through param4, so a sum of 0 tells the stop from
    // another start.
    QCOMPARE(stop.param1 + stop.param2 + stop.param3 + stop.param4 + stop.param5 + stop.param6 + stop.param7, 0.0f);
    QVERIFY(_scripted->peer()->noMessageWithin(MAVLINK_MSG_ID_PARAM_SET, 300));
    QCOMPARE(_scripted->params()->sets().count(), before);
}

void tst_RadioComponentController::countChangeMidRun()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, false));
    C controller;
    QSignalSpy counts(&controller, &C::channelCountChanged);
    _feed(controller, sticks(1000));
    controller.nextButtonClicked();
    QCOMPARE(controller.channelCount(), 8);
    // Six channels arrive while the wizard is at step 0, and the controller keeps the 8 it began
    // with. The same sample counts once the run is cancelled.
    _feed(controller, sticks(1000), 6);
    QCOMPARE(controller.channelCount(), 8);         // frozen while calibrating
    controller.cancelButtonClicked();
    _feed(controller, sticks(1000), 6);
    QCOMPARE(controller.channelCount(), 6);
    // One signal for the change to 8 and one for the change to 6; the sample during the run raised
    // none.
    QCOMPARE(counts.count(), 2);
}

void tst_RadioComponentController::spektrumBindAndCopyTrims()
{
    QVERIFY(_connect(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, false));
    C controller;
    controller.spektrumBindMode(C::DSMX8);
    controller.copyTrims();
    QVERIFY(_fixture.flushLinkWrites());
    QTRY_VERIFY_WITH_TIMEOUT(!_calibrationCommands().isEmpty(), 30000);
    // A value of 2 asks for the trims to be copied. It goes out as a single command, and the
    // wizard stays at step -1.
    QCOMPARE(_calibrationCommands().first().param4, 2.0f);
    QCOMPARE(controller.currentStep(), -1);
    // Looks up the first pairing command and compares its parameters. Until one has arrived it
    // returns false, which keeps the wait below polling.
    const auto bindSent = [this]() {
        for (const mavlink_message_t& message : _scripted->peer()->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            if (command.command == MAV_CMD_START_RX_PAIR) {
                return command.param1 == 0.0f && command.param2 == float(C::DSMX8);
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(bindSent(), 30000);
}

// The test class is defined in this source file, so its moc output has to be included here for the
// program to link.
QTEST_MAIN(tst_RadioComponentController)
#include "tst_RadioComponentController.moc"
