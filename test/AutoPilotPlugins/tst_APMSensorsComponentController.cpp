/*
 * Runs the controller's calibrations against a scripted vehicle and watches both ends: the
 * commands and parameter writes that reach the vehicle, and the log, progress bar, buttons and
 * signals on the page side. A test calls _connect() first, because the controller built after it
 * works on that vehicle, and _attach() before it starts a calibration. The vehicle's part is
 * played in three ways: by the command results in _results, by the self-acting responder in
 * _accel, or by messages a test sends through _deliver(). These members are shared, so init() and
 * cleanup() set them up afresh around each run.
 */
#include "APMSensorsComponentController.h"
#include "CalibrationTestSupport.h"
#include "FakeVehicleAccess.h"
#include "MockAccelCalResponder.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MAVLinkProtocol.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleTestFixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The ArduPilot sensor calibrations against a scripted ArduPilot vehicle: what the controller
// sends, how the vehicle's answers move the page's items, and that every end (also a silent
// vehicle or the page going away) gives back communication-lost detection and the compass
// settings.
using C = APMSensorsComponentController;
using namespace CalibrationTest;

namespace {

// The id field has 16 characters and no terminator when a name fills it. The byte array adds one
// at the end, and reading it back as a C string cuts at the first zero, so "COMPASS_USE" comes out
// with 11 characters and no padding.
QString paramName(const mavlink_param_set_t& set)
{
    return QString::fromLatin1(QByteArray(set.param_id, 16).constData());
}

} // namespace

class tst_APMSensorsComponentController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void vehicleCalibrations_data();
    void vehicleCalibrations();
    void silentVehicleFails();
    void sixSidedAccel();
    void sixSidedAccelCancel_data();
    void sixSidedAccelCancel();
    void sixSidedAccelNextAnswersPosition();
    void sixSidedAccelNextRefused();
    void sixSidedAccelFailedShowsVehicleTexts();
    void nextSendsAck();
    void onboardCompass();
    void onboardCompassBelowQuality();
    void onboardCompassStartRejected();
    void probeRejectedRunsGroundSide();
    void pageClosedMidRun_data();
    void pageClosedMidRun();
    void statusTexts_data();
    void statusTexts();
    void statusLogKeepsLastLines();

private:
    bool _connect();
    void _attach(C& controller);
    QQuickItem* _item(const char* qml);
    bool _deliver(const std::function<void()>& send);
    QList<mavlink_command_long_t> _commands(uint16_t id) const;
    QMap<QString, float> _writes() const;
    // The bar is a plain item with a "value" property, so it is read by name. It holds -1 until
    // the controller writes to it.
    double _progress() const { return QQmlProperty::read(_bar, QStringLiteral("value")).toDouble(); }
    bool _enabled(QQuickItem* item) const { return item->isEnabled(); }
    // True means that detection of a lost connection is switched on, not that the connection is
    // lost. During most calibrations it must be false, and after every end true again.
    bool _commLost() const { return _vehicle->vehicleLinkManager()->communicationLostEnabled(); }

    QQmlEngine                          _engine;
    // Owns the QML objects. The five pointers below point into it and are valid from init() until
    // cleanup() deletes them.
    QList<QObject*>                     _items;
    QQuickItem*                         _log = nullptr;
    QQuickItem*                         _bar = nullptr;
    QQuickItem*                         _next = nullptr;
    QQuickItem*                         _cancel = nullptr;
    QQuickItem*                         _help = nullptr;
    VehicleTestFixture                  _fixture;
    std::unique_ptr<FakeVehicleAccess>  _access;
    std::unique_ptr<PlanTestVehicle>    _scripted;
    // Belongs to _scripted, so it is set to null before that is released.
    Vehicle*                            _vehicle = nullptr;
    // Results of the commands the test vehicle answers (others: accepted); -1 gives no answer.
    QMap<int, int>                      _results;
    // Supplies the raw sensor samples. The stream callback reads it while the stream runs, so the
    // stream is stopped in cleanup() before anything else on the vehicle side goes.
    HeldVehicle                         _held;
    // Must be set before _connect(), which turns it into the device id of the second compass.
    bool                                _secondCompass = false;
    // The vehicle's six-sided calibration, when a test lets it run it.
    std::unique_ptr<MockAccelCalResponder> _accel;
};

void tst_APMSensorsComponentController::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // A signal spy can store a CalType_t argument, and a test read it back, when the type is known
    // to Qt's meta-type system.
    qRegisterMetaType<C::CalType_t>();
    _fixture.setUp();
    _access.reset(new FakeVehicleAccess);
    _results.clear();
    // The vehicle answers the calibration command only when the test sends the answer.
    _results[MAV_CMD_PREFLIGHT_CALIBRATION] = -1;
    // Plain text matters: statusTexts() sends a message with markup in it and expects to find it
    // unchanged at the end of the log.
    _log = _item("TextEdit { textFormat: TextEdit.PlainText }");
    // The start value -1 lies outside the range 0 to 1 the tests expect, so an untouched bar
    // cannot pass for progress.
    _bar = _item("Item { property real value: -1 }");
    _next = _item("Item {}");
    _cancel = _item("Item {}");
    _help = _item("Item { property string text }");
    _secondCompass = false;
    _held = HeldVehicle();
    _held.points = spherePoints(QVector3D(10, -20, 30), 300, 240);
}

void tst_APMSensorsComponentController::cleanup()
{
    // By now the test's controller, a local, is destroyed, so nothing writes to the items any
    // more.
    qDeleteAll(_items);
    _items.clear();
    _accel.reset();
    // Both are checked because _connect() may have failed halfway and cleanup() runs all the same.
    if (_scripted && _scripted->peer()) {
        _scripted->peer()->stopRawImuStream();
    }
    _vehicle = nullptr;
    // The access object refers to the vehicle that _scripted owns, so it goes first.
    _access.reset();
    _scripted.reset();
    _fixture.tearDown();
}

// Creates an item from a QML snippet and keeps it in _items for deletion. The component is a
// local, but the created object outlives it and belongs to the caller. If the snippet does not
// compile, the result is null.
QQuickItem* tst_APMSensorsComponentController::_item(const char* qml)
{
    QQmlComponent component(&_engine);
    component.setData(QByteArray("import QtQuick 2.15\n") + qml, QUrl());
    QObject* object = component.create();
    _items.append(object);
    return qobject_cast<QQuickItem*>(object);
}

// Connects a copter with a fixed set of compass parameters and returns false if it is not ready in
// time. It returns a result instead of checking by itself, because QVERIFY in a helper would leave
// the helper and not the test.
bool tst_APMSensorsComponentController::_connect()
{
    // A cached parameter set from an earlier test could stand in for the vehicle's own, for
    // instance with another COMPASS_DEV_ID2, so the cache is emptied before connecting.
    QDir cacheDir(ParameterManager::parameterCacheDir());
    for (const QString& name : cacheDir.entryList(QDir::Files)) {
        cacheDir.remove(name);
    }
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, 1));
    MockParamServer* params = _scripted->params();
    params->setFloatValues(true);
    params->addParam(QStringLiteral("COMPASS_DEV_ID"), MAV_PARAM_TYPE_INT32, 97539);
    params->addParam(QStringLiteral("COMPASS_USE"), MAV_PARAM_TYPE_INT8, 1);
    // The offsets 5, 6 and 7 are all different from 0 and from each other, so pageClosedMidRun()
    // can tell restored values from cleared or swapped ones.
    params->addParam(QStringLiteral("COMPASS_OFS_X"), MAV_PARAM_TYPE_REAL32, 5.0);
    params->addParam(QStringLiteral("COMPASS_OFS_Y"), MAV_PARAM_TYPE_REAL32, 6.0);
    params->addParam(QStringLiteral("COMPASS_OFS_Z"), MAV_PARAM_TYPE_REAL32, 7.0);
    // A device id of 0 means that there is no second compass, even though COMPASS_USE2 is 1; both
    // have to be set for the compass to take part.
    params->addParam(QStringLiteral("COMPASS_DEV_ID2"), MAV_PARAM_TYPE_INT32, _secondCompass ? 12345 : 0);
    params->addParam(QStringLiteral("COMPASS_USE2"), MAV_PARAM_TYPE_INT8, 1);
    params->addParam(QStringLiteral("COMPASS_DEV_ID3"), MAV_PARAM_TYPE_INT32, 0);
    params->addParam(QStringLiteral("COMPASS_USE3"), MAV_PARAM_TYPE_INT8, 0);
    // An onboard compass calibration changes this to 100 for its run, and the tests expect 16 back
    // after each kind of end.
    params->addParam(QStringLiteral("COMPASS_CAL_FIT"), MAV_PARAM_TYPE_REAL32, 16.0);
    params->addParam(QStringLiteral("COMPASS_LEARN"), MAV_PARAM_TYPE_INT8, 1);
    // A running responder in _accel is asked first; what it does not serve falls through to
    // _results, and without an entry there the command is accepted. Both are looked up when a
    // command arrives, so a test can set them after connecting.
    _scripted->peer()->setCommandHandler([this](const mavlink_command_long_t& command, bool) {
        if (_accel) {
            const int result = _accel->answer(command);
            if (result != MockAccelCalResponder::kNotServed) {
                return result;
            }
        }
        return _results.value(command.command, MAV_RESULT_ACCEPTED);
    });
    _vehicle = _scripted->connect();
    if (!_vehicle || !QTest::qWaitFor([this]() { return _vehicle->parameterManager()->parametersReady(); }, 30000)) {
        return false;
    }
    _access->useVehicle(_vehicle);
    // Drops what was received during the connection, so the tests count commands from zero.
    _scripted->peer()->clearReceived();
    return true;
}

// Must come before a calibration starts: the controller writes its log lines, progress and button
// states into these items.
void tst_APMSensorsComponentController::_attach(C& controller)
{
    controller.setStatusLog(_log);
    controller.setProgressBar(_bar);
    controller.setNextButton(_next);
    controller.setCancelButton(_cancel);
    controller.setOrientationCalAreaHelpText(_help);
}

// Sends from the vehicle and waits until the ground station has parsed it.
bool tst_APMSensorsComponentController::_deliver(const std::function<void()>& send)
{
    // The counter is a local that the lambda below refers to, so the connection has to be cut
    // before the function returns.
    int parsed = 0;
    const QMetaObject::Connection connection = connect(_vehicle, &Vehicle::mavlinkMessageReceived, this,
                                                       [&parsed](const mavlink_message_t&) { parsed++; });
    // Sent after the connection is made, so even a message that arrives at once is counted.
    send();
    const bool ok = QTest::qWaitFor([&parsed]() { return parsed > 0; }, 30000);
    // Lets slots that were queued by the message run, so the caller can check the controller right
    // away.
    QCoreApplication::processEvents();
    disconnect(connection);
    return ok;
}

// Returns the commands with this id in the order they arrived since _connect(). Nothing is taken
// out, so counts add up over a test.
QList<mavlink_command_long_t> tst_APMSensorsComponentController::_commands(uint16_t id) const
{
    QList<mavlink_command_long_t> commands;
    for (const mavlink_message_t& message : _scripted->peer()->received(MAVLINK_MSG_ID_COMMAND_LONG)) {
        mavlink_command_long_t command;
        mavlink_msg_command_long_decode(&message, &command);
        if (command.command == id) {
            commands.append(command);
        }
    }
    return commands;
}

// Keeps the last value written per parameter: after a run COMPASS_CAL_FIT shows 16, not the 100
// before it. Where a test waits for a write of 0, it passes -1 as the default, since a missing
// entry would otherwise read as 0.
QMap<QString, float> tst_APMSensorsComponentController::_writes() const
{
    QMap<QString, float> values;
    for (const mavlink_param_set_t& set : _scripted->params()->sets()) {
        values[paramName(set)] = set.param_value;
    }
    return values;
}

//-----------------------------------------------------------------------------

void tst_APMSensorsComponentController::vehicleCalibrations_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<bool>("success");
    QTest::newRow("gyro done") << int(C::CalTypeGyro) << int(MAV_RESULT_ACCEPTED) << "Requesting gyro calibration..." << true;
    QTest::newRow("gyro failed") << int(C::CalTypeGyro) << int(MAV_RESULT_FAILED) << "Requesting gyro calibration..." << false;
    QTest::newRow("level done") << int(C::CalTypeLevelHorizon) << int(MAV_RESULT_ACCEPTED)
                                << "Hold the vehicle in its level flight position." << true;
    QTest::newRow("pressure denied") << int(C::CalTypePressure) << int(MAV_RESULT_DENIED) << "Requesting pressure calibration..." << false;
    // The empty text means that the first log line is not checked for this kind.
    QTest::newRow("simple accel done") << int(C::CalTypeAccelFast) << int(MAV_RESULT_ACCEPTED) << QString() << true;
}

void tst_APMSensorsComponentController::vehicleCalibrations()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(QString, firstLine);
    QFETCH(bool, success);
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    QSignalSpy buttons(&controller, &C::setAllCalButtonsEnabled);
    QSignalSpy complete(&controller, &C::calibrationComplete);
    // Starts the calibration that belongs to the row. The default case is the simple accelerometer
    // calibration, the one called with true.
    switch (kind) {
    case C::CalTypeGyro:         controller.calibrateGyro(); break;
    case C::CalTypeLevelHorizon: controller.levelHorizon(); break;
    case C::CalTypePressure:     controller.calibratePressure(); break;
    default:                     controller.calibrateAccel(true); break;
    }
    QCOMPARE(int(controller.calTypeInProgress()), kind);
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0).at(0).toBool(), false);
    // The simple accelerometer calibration leaves lost-connection detection on, while the other
    // kinds here switch it off for the run.
    QCOMPARE(_commLost(), kind == C::CalTypeAccelFast);
    if (!firstLine.isEmpty()) {
        QCOMPARE(controller.statusLogLines().value(0), firstLine);
    }
    // The command travels over the link, so it is waited for; that exactly one has arrived shows
    // that it was not repeated.
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1, 30000);

    // init() set this command to give no answer, so the calibration was still open for the checks
    // above. This acknowledgement is the one that ends it.
    QVERIFY(_deliver([this, result]() { _scripted->peer()->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, uint8_t(result)); }));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    QCOMPARE(controller.statusLogLines().last(), success ? QStringLiteral("Successfully completed") : QStringLiteral("Failed"));
    // The completion signal stands for success alone. Code that has to react to a failure as well
    // must watch the buttons or the calibration type.
    QCOMPARE(complete.count(), success ? 1 : 0);
    QCOMPARE(buttons.last().at(0).toBool(), true);
    QVERIFY(_commLost());
    QCOMPARE(_fixture.feedback.messages.contains(QStringLiteral("Calibration failed. Calibration log will be displayed.")), !success);
}

void tst_APMSensorsComponentController::silentVehicleFails()
{
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    controller.calibrateGyro();
    QVERIFY(!_commLost());
    // The fixture's clock is moved by hand, so no real time passes. At one millisecond before the
    // limit the calibration still runs; the step of 2 then puts it one past the limit.
    _fixture.clock.advance(C::kAnswerTimeoutMsecs - 1);
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeGyro);
    _fixture.clock.advance(2);
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    // Without this the ground station would stay blind to a lost connection after a vehicle that
    // simply stopped answering.
    QVERIFY(_commLost());
    QVERIFY(_fixture.feedback.messages.contains(QStringLiteral("Calibration failed. Calibration log will be displayed.")));
}

void tst_APMSensorsComponentController::sixSidedAccel()
{
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    QSignalSpy complete(&controller, &C::calibrationComplete);
    controller.calibrateAccel(false);
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeAccel);
    QVERIFY(controller.showOrientationCalArea());
    QVERIFY(!_commLost());
    QVERIFY(!controller.orientationCalDownSideDone());
    QVERIFY(controller.orientationCalTailDownSideVisible());
    QCOMPARE(QQmlProperty::read(_help, QStringLiteral("text")).toString(),
             QStringLiteral("Hold still in the current orientation and press Next when ready"));
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1, 30000);
    // In MAVLink's preflight calibration command, param5 = 1 asks for the full accelerometer
    // calibration.
    QCOMPARE(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).first().param5, 1.0f);

    // The vehicle leads this calibration by sending a command itself, with the wanted side, 1 to
    // 6, as the value. Two large values end it: 16777215 for success and 16777216 for failure.
    // Both are still exact as a float, so they can be told apart.
    auto position = [this](int value) {
        return _deliver([this, value]() { _scripted->peer()->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, float(value)); });
    };
    QVERIFY(position(1));
    QVERIFY(controller.orientationCalDownSideInProgress());
    QVERIFY(_enabled(_next));
    QVERIFY(_enabled(_cancel));
    QVERIFY(position(2));
    // Asking for side 2 is what marks side 1 as done; the vehicle sends no separate message for
    // it.
    QVERIFY(controller.orientationCalDownSideDone());
    QVERIFY(controller.orientationCalLeftSideInProgress());
    // A finished side is worth 0.17, so after five sides the bar stands at 5 x 0.17 = 0.85. The
    // rest comes with the success message, which sets it to 1.
    QCOMPARE(_progress(), 0.17);
    // The same side asked again moves nothing; an acknowledgement does not end it.
    QSignalSpy done(&controller, &C::orientationCalSidesDoneChanged);
    QVERIFY(position(2));
    QCOMPARE(done.count(), 0);
    QVERIFY(_deliver([this]() { _scripted->peer()->sendCommandAck(MAV_CMD_PREFLIGHT_CALIBRATION, MAV_RESULT_ACCEPTED); }));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeAccel);
    for (int value = 3; value <= 6; value++) {
        QVERIFY(position(value));
        // Cancel has to stay available at each side and not just at the first.
        QVERIFY(_enabled(_cancel));
    }
    QVERIFY(controller.orientationCalUpsideDownSideInProgress());
    QCOMPARE(_progress(), 0.85);
    QVERIFY(position(16777215));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(0).value<C::CalType_t>(), C::CalTypeAccel);
    // The last side has no request after it, so the success message has to complete both the bar
    // and the sixth side.
    QCOMPARE(_progress(), 1.0);
    QVERIFY(controller.orientationCalUpsideDownSideDone());
    QVERIFY(_commLost());
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_LEARN"), -1), 0.0f, 30000);
}

// The autopilot refuses the calibration stop command during its six-sided calibration ("not
// supported"): a cancel tells it the calibration failed instead. An autopilot that accepts that
// ends the calibration; one that refuses it (as ArduCopter does while it waits for a side) goes
// on asking for the side and, from then on, takes no key press: the page goes on with it, tells
// the operator how to end it, and Next answers each remaining side with its position. A second
// cancel after the refusal leaves the calibration to the vehicle: the page returns to rest and
// sends nothing more.
void tst_APMSensorsComponentController::sixSidedAccelCancel_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("leave");
    // The second column matters just for a refused cancel, so there is no row that is both
    // accepted and left.
    QTest::newRow("refused") << false << false;
    QTest::newRow("accepted") << true << false;
    QTest::newRow("refused, then left") << false << true;
}

void tst_APMSensorsComponentController::sixSidedAccelCancel()
{
    QFETCH(bool, accepted);
    QFETCH(bool, leave);
    QVERIFY(_connect());
    // Created after _connect(), as it needs the vehicle's peer. The command handler finds it from
    // then on and lets it answer the calibration.
    _accel.reset(new MockAccelCalResponder(_scripted->peer()));
    _accel->setAcceptsFailed(accepted);
    C controller;
    _attach(controller);
    QSignalSpy complete(&controller, &C::calibrationComplete);
    controller.calibrateAccel(false);
    // Made after the start, so a reset of the text area by the start itself is not counted.
    QSignalSpy reset(&controller, &C::resetStatusTextArea);
    QTRY_VERIFY_WITH_TIMEOUT(controller.orientationCalDownSideInProgress(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_enabled(_next), 30000);
    // Takes the calibration one side further, so that the cancel comes with one side done and
    // another one open.
    controller.nextClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller.orientationCalLeftSideInProgress(), 30000);
    // The side asked for is named above the pictures.
    QCOMPARE(QQmlProperty::read(_help, QStringLiteral("text")).toString(),
             QStringLiteral("Place the vehicle on its LEFT side and press Next."));
    QVERIFY(_enabled(_cancel));
    QVERIFY(!controller.accelCancelRefused());
    controller.cancelCalibration();
    QVERIFY(controller.waitingForCancel());
    // While the answer is outstanding the button is off, so a second press cannot be mistaken for
    // the later choice to leave.
    QVERIFY(!_enabled(_cancel));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.waitingForCancel(), 30000);
    // The failure value, this time sent from the ground station to the vehicle.
    QCOMPARE(_commands(MAV_CMD_ACCELCAL_VEHICLE_POS).last().param1, 16777216.0f);
    // No stop command went out.
    QCOMPARE(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1);

    if (accepted) {
        QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
        QVERIFY(!controller.showOrientationCalArea());
        QVERIFY(!_enabled(_cancel));
        // An accepted cancel is a quiet end: the text area is reset and, as checked below, the
        // operator gets no failure message.
        QCOMPARE(reset.count(), 1);
        QVERIFY(_commLost());
        QVERIFY(_fixture.feedback.messages.isEmpty());
        return;
    }

    // Refused: the calibration is still on, and the operator is told so and how to end it.
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeAccel);
    QVERIFY(controller.showOrientationCalArea());
    QVERIFY(controller.orientationCalLeftSideInProgress());
    // Cancel comes back after the refusal, because a second press now has a meaning of its own:
    // stop following the vehicle.
    QVERIFY(_enabled(_cancel));
    QVERIFY(!_commLost());
    QCOMPARE(reset.count(), 0);
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY(_fixture.feedback.messages.first().contains(QStringLiteral("goes on")));
    QVERIFY(_fixture.feedback.messages.first().contains(QStringLiteral("only when every position has been done")));
    QVERIFY(_fixture.feedback.messages.first().contains(QStringLiteral("reboot the vehicle")));
    QVERIFY(QQmlProperty::read(_log, QStringLiteral("text")).toString().contains(QStringLiteral("did not accept the cancel")));
    // From here on the vehicle moves on by position alone, which is why the rest of the test
    // depends on Next sending positions.
    QVERIFY(!_accel->takesKeyPresses());
    QVERIFY(controller.accelCancelRefused());

    if (leave) {
        // Remembered before leaving, so the comparison at the end can show that the second cancel
        // and the late requests caused no further command.
        const int positions = _commands(MAV_CMD_ACCELCAL_VEHICLE_POS).count();
        controller.cancelCalibration();
        QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
        QVERIFY(!controller.accelCancelRefused());
        QVERIFY(!controller.showOrientationCalArea());
        QVERIFY(!_enabled(_next));
        QVERIFY(!_enabled(_cancel));
        QVERIFY(_commLost());
        QCOMPARE(_fixture.feedback.messages.count(), 2);
        QVERIFY(_fixture.feedback.messages.last().contains(QStringLiteral("no longer follows")));
        // The vehicle's later requests and its end change nothing on the page.
        _accel->askAgain();
        _accel->fail();
        // Nothing is supposed to happen, so there is no condition to wait for. A fixed time lets
        // the two late messages reach the controller before the checks.
        QTest::qWait(300);
        QVERIFY(!_enabled(_next));
        QCOMPARE(_fixture.feedback.messages.count(), 2);
        QCOMPARE(complete.count(), 0);
        QCOMPARE(_commands(MAV_CMD_ACCELCAL_VEHICLE_POS).count(), positions);
        return;
    }

    // The vehicle still asks for the left side; Next confirms it and each side after it, as the
    // advice says, until the vehicle reports success.
    _accel->askAgain();
    // Starts at 2, since side 1 was confirmed before the cancel. With the five sides done here the
    // list of confirmed sides becomes 1 to 6.
    for (int side = 2; side <= 6; side++) {
        // Next goes off with each press and comes back when the vehicle asks for the following
        // side, so it has to be waited for in each round.
        QTRY_VERIFY2_WITH_TIMEOUT(_enabled(_next), qPrintable(QStringLiteral("side %1").arg(side)), 30000);
        QCOMPARE(_accel->position(), side);
        controller.nextClicked();
        QTRY_VERIFY_WITH_TIMEOUT(_accel->confirmed().contains(side), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(controller.calTypeInProgress(), C::CalTypeNone, 30000);
    QCOMPARE(_accel->outcome(), int(MockAccelCalResponder::kSuccess));
    QCOMPARE(_accel->confirmed(), (QList<int>{1, 2, 3, 4, 5, 6}));
    // The vehicle counts key presses it had to ignore. Zero shows that Next did not fall back to
    // one.
    QCOMPARE(_accel->ignoredKeyPresses(), 0);
    QCOMPARE(complete.count(), 1);
    QVERIFY(controller.orientationCalUpsideDownSideDone());
    QVERIFY(_commLost());
}

// Next answers the side the vehicle asks for with that position, so a vehicle that takes no key
// press is led through all six sides.
void tst_APMSensorsComponentController::sixSidedAccelNextAnswersPosition()
{
    QVERIFY(_connect());
    _accel.reset(new MockAccelCalResponder(_scripted->peer()));
    C controller;
    _attach(controller);
    QSignalSpy complete(&controller, &C::calibrationComplete);
    controller.calibrateAccel(false);
    for (int side = 1; side <= 6; side++) {
        // Both conditions are needed: the button says that the controller takes a press, the
        // responder's position says that the vehicle has reached this side.
        QTRY_VERIFY2_WITH_TIMEOUT(_enabled(_next) && _accel->position() == side,
                                  qPrintable(QStringLiteral("side %1").arg(side)), 30000);
        controller.nextClicked();
        // One answer per press: Next waits for the vehicle's next side.
        QVERIFY(!_enabled(_next));
        // A second press on purpose. It must send nothing, which the list of exactly six sent
        // positions confirms at the end.
        controller.nextClicked();
        QTRY_VERIFY_WITH_TIMEOUT(_accel->confirmed().contains(side), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 30000);
    QList<float> sent;
    for (const mavlink_command_long_t& command : _commands(MAV_CMD_ACCELCAL_VEHICLE_POS)) {
        sent.append(command.param1);
        QCOMPARE(int(command.target_component), int(MAV_COMP_ID_AUTOPILOT1));
    }
    QCOMPARE(sent, (QList<float>{1, 2, 3, 4, 5, 6}));
    // Next answers with position commands here; the acknowledgement that nextSendsAck() checks
    // belongs to another calibration.
    QCOMPARE(_scripted->peer()->receivedCount(MAVLINK_MSG_ID_COMMAND_ACK), 0);
    QCOMPARE(_progress(), 1.0);
}

// A position the vehicle does not take (it has not asked for it yet): Next is offered again.
void tst_APMSensorsComponentController::sixSidedAccelNextRefused()
{
    QVERIFY(_connect());
    // The vehicle now answers each position with a failure. The entry can be made after connecting
    // because the command handler looks it up per command.
    _results[MAV_CMD_ACCELCAL_VEHICLE_POS] = MAV_RESULT_FAILED;
    C controller;
    _attach(controller);
    controller.calibrateAccel(false);
    QVERIFY(_deliver([this]() { _scripted->peer()->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, 1.0f); }));
    QVERIFY(_enabled(_next));
    controller.nextClicked();
    QVERIFY(!_enabled(_next));
    // The button was off while the answer was outstanding. It must come back after the refusal, or
    // the operator would be stuck at this side.
    QTRY_VERIFY_WITH_TIMEOUT(_enabled(_next), 30000);
    // The refused position is not sent again by itself; that takes another press.
    QCOMPARE(_commands(MAV_CMD_ACCELCAL_VEHICLE_POS).count(), 1);
    QCOMPARE(_commands(MAV_CMD_ACCELCAL_VEHICLE_POS).first().param1, 1.0f);
    QVERIFY(controller.statusLogLines().last().contains(QStringLiteral("did not take this position")));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeAccel);
    QVERIFY(_enabled(_cancel));
}

// A failed six-sided calibration shows the vehicle's own texts in the log it points to.
void tst_APMSensorsComponentController::sixSidedAccelFailedShowsVehicleTexts()
{
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    controller.calibrateAccel(false);
    // The first text comes before the vehicle asks for a side, so it has to be kept in the log
    // through the change of position that follows.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendStatusText(QStringLiteral("Place vehicle level and press any key.")); }));
    QVERIFY(_deliver([this]() { _scripted->peer()->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, 1.0f); }));
    QVERIFY(_deliver([this]() { _scripted->peer()->sendStatusText(QStringLiteral("Calibration FAILED"), MAV_SEVERITY_CRITICAL); }));
    // Ends the calibration from the vehicle's side with the failure value. The text before it does
    // not end it.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendCommandLong(MAV_CMD_ACCELCAL_VEHICLE_POS, 16777216.0f); }));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    // Comparing the whole list shows that the operator gets this one message and that the
    // vehicle's texts go to the log, not into further message boxes.
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Calibration failed. Calibration log will be displayed.")});
    const QString log = QQmlProperty::read(_log, QStringLiteral("text")).toString();
    QVERIFY2(log.contains(QStringLiteral("Place vehicle level and press any key.")) && log.contains(QStringLiteral("Calibration FAILED")),
             qPrintable(log));
}

void tst_APMSensorsComponentController::nextSendsAck()
{
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    QSignalSpy complete(&controller, &C::calibrationComplete);
    controller.calibrateMotorInterference();
    // Three lines of instructions are written at the start, before anything comes from the
    // vehicle.
    QCOMPARE(controller.statusLogLines().count(), 3);
    QVERIFY(_enabled(_next));
    controller.nextClicked();
    // This calibration ends with the press itself. The controller does not wait for an answer, so
    // its state is checked before the message has arrived at the vehicle.
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    QCOMPARE(complete.count(), 1);
    QVERIFY(_scripted->peer()->waitForMessage(MAVLINK_MSG_ID_COMMAND_ACK, 1, 30000));
    const mavlink_message_t message = _scripted->peer()->received(MAVLINK_MSG_ID_COMMAND_ACK).first();
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);
    QCOMPARE(int(message.compid), 190);
    // The message must carry the ground station's own system id, since the vehicle sees it as
    // coming from there.
    QCOMPARE(int(message.sysid), _fixture.protocol()->systemId());
    // The acknowledgement answers no real command: its command field is 0. The value alone is what
    // the vehicle gets as a sign to go on.
    QCOMPARE(int(ack.command), 0);
    QCOMPARE(int(ack.result), 1);
    QVERIFY(_commLost());
}

void tst_APMSensorsComponentController::onboardCompass()
{
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    QSignalSpy complete(&controller, &C::calibrationComplete);
    controller.calibrateCompass();
    // The type is known only after the vehicle has answered a first command, a compass cancel used
    // as a probe. Accepted, as here, means that the vehicle calibrates itself;
    // probeRejectedRunsGroundSide() shows the other outcome.
    QTRY_COMPARE_WITH_TIMEOUT(controller.calTypeInProgress(), C::CalTypeOnboardCompass, 30000);
    QVERIFY(_enabled(_cancel));
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_DO_START_MAG_CAL).count(), 1, 30000);
    const mavlink_command_long_t start = _commands(MAV_CMD_DO_START_MAG_CAL).first();
    QCOMPARE(start.param1, 1.0f);       // only the first compass has a device in use
    QCOMPARE(start.param3, 1.0f);
    // The fit limit is raised to 100 for the run and goes back to 16 at the end, as the last check
    // shows.
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_CAL_FIT"), -1), 100.0f, 30000);

    // The mask 0x3 names two compasses, of which the first is at 60 percent and the other has
    // reported nothing. The bar shows their mean: 60 / 2 = 30 percent.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendMagCalProgress(0, 0x3, 60); }));
    QCOMPARE(_progress(), 0.30);
    // The mask is now 0x1, so this one report completes the run. Status 4 is MAVLink's value for
    // success and 7.5 is the fitness that the page shows.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendMagCalReport(0, 0x1, 4, 7.5f); }));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    QVERIFY(controller.statusLogLines().contains(QStringLiteral("Compass 0 calibration complete")));
    QVERIFY(controller.statusLogLines().contains(QStringLiteral("All compasses calibrated successfully")));
    // That line is for a run in which another compass is still open.
    QVERIFY(!controller.statusLogLines().contains(QStringLiteral("Continue rotating...")));
    QCOMPARE(complete.count(), 1);
    QVERIFY(controller.compass1CalSucceeded());
    QCOMPARE(controller.compass1CalFitness(), 7.5);
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_CAL_FIT")), 16.0f, 30000);
}

void tst_APMSensorsComponentController::onboardCompassBelowQuality()
{
    // Has to come before the connection, so that the vehicle has a device id for its second
    // compass.
    _secondCompass = true;
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    controller.calibrateCompass();
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_DO_START_MAG_CAL).count(), 1, 30000);
    // Status 5 is a failed fit. The second compass has not reported yet, so the run goes on and
    // the log asks to keep rotating.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendMagCalReport(0, 0x1, 5, 40.0f); }));
    // A repeated report of a finished compass adds nothing.
    const int lines = controller.statusLogLines().count();
    // This report claims success with a better fitness, but the first result for a compass stands.
    // Otherwise the failure above would be lost and the run would end as a success.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendMagCalReport(0, 0x1, 4, 1.0f); }));
    QCOMPARE(controller.statusLogLines().count(), lines);
    QCOMPARE(controller.statusLogLines().last(), QStringLiteral("Continue rotating..."));
    QVERIFY(controller.statusLogLines().contains(QStringLiteral("Compass 0 calibration below quality threshold")));
    // The message counts compasses from 0 and the controller's properties count from 1, so compass
    // 1 here is compass2 below.
    QVERIFY(_deliver([this]() { _scripted->peer()->sendMagCalReport(1, 0x2, 4, 3.0f); }));
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    // One failed compass fails the run as a whole, although the second one succeeded and is still
    // shown as such.
    QVERIFY(controller.statusLogLines().contains(QStringLiteral("Compass calibration failed")));
    QVERIFY(!controller.compass1CalSucceeded());
    QVERIFY(controller.compass2CalSucceeded());
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_CAL_FIT")), 16.0f, 30000);
}

void tst_APMSensorsComponentController::onboardCompassStartRejected()
{
    QVERIFY(_connect());
    // The probe is accepted and just the start is denied, so the controller has already chosen the
    // onboard way when it fails.
    _results[MAV_CMD_DO_START_MAG_CAL] = MAV_RESULT_DENIED;
    C controller;
    _attach(controller);
    controller.calibrateCompass();
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_DO_START_MAG_CAL).count(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(controller.calTypeInProgress(), C::CalTypeNone, 30000);
    QVERIFY(_fixture.feedback.messages.contains(QStringLiteral("Calibration failed. Calibration log will be displayed.")));
    // A refused start also has to put the fit limit back, or the vehicle would keep a changed
    // setting from a calibration that did not run.
    QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_CAL_FIT")), 16.0f, 30000);
}

void tst_APMSensorsComponentController::probeRejectedRunsGroundSide()
{
    QVERIFY(_connect());
    // A vehicle that does not support the probe command cannot calibrate by itself, so the
    // controller collects the samples and computes the offsets on the ground.
    _results[MAV_CMD_DO_CANCEL_MAG_CAL] = MAV_RESULT_UNSUPPORTED;
    _scripted->peer()->startRawImuStream(2, [this](int16_t acc[3], int16_t mag[3]) { _held.sample(acc, mag); });
    C controller;
    _attach(controller);
    VirtualWorkerClock clock;
    // The ground-side worker takes its time from the virtual clock, so its waiting periods need
    // not pass in real time. This must be set before the calibration starts.
    controller.compassCal()->setTiming(clock.timing(controller.compassCal()));
    // Plays the operator: when the log says that the side now held is done, the vehicle is turned
    // to the next. Comparing with the present side's name makes it turn once per side, and the
    // limit keeps the index within 0 to 5.
    connect(controller.compassCal(), &APMCompassCal::vehicleTextMessage, this, [this](int, int, int, QString text) {
        if (_held.side < 5 && text == QStringLiteral("[cal] %1 side done, rotate to a different side")
                                          .arg(CalWorkerThread::sideName(_held.side))) {
            _held.side++;
        }
    });
    QSignalSpy complete(&controller, &C::calibrationComplete);
    controller.calibrateCompass();
    QTRY_COMPARE_WITH_TIMEOUT(controller.calTypeInProgress(), C::CalTypeOffboardCompass, 30000);
    QVERIFY(_enabled(_cancel));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    QCOMPARE(complete.at(0).at(0).value<C::CalType_t>(), C::CalTypeOffboardCompass);
    QCOMPARE(controller.calTypeInProgress(), C::CalTypeNone);
    QVERIFY(controller.statusLogLines().contains(QStringLiteral("[cal] calibration done: mag")));
    // A ground-side calibration has to hand its result to the vehicle, which happens with this
    // command; an onboard one has no need of it.
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_SET_SENSOR_OFFSETS).count(), 1, 30000);
}

void tst_APMSensorsComponentController::pageClosedMidRun_data()
{
    QTest::addColumn<bool>("groundSideCompass");
    QTest::newRow("ground-side compass") << true;
    QTest::newRow("six-sided accelerometer") << false;
}

void tst_APMSensorsComponentController::pageClosedMidRun()
{
    QFETCH(bool, groundSideCompass);
    QVERIFY(_connect());
    _results[MAV_CMD_DO_CANCEL_MAG_CAL] = MAV_RESULT_UNSUPPORTED;
    // The run must still be going on when the page closes, so the vehicle is not held still for
    // it.
    _held.shaking = true;
    _scripted->peer()->startRawImuStream(2, [this](int16_t acc[3], int16_t mag[3]) { _held.sample(acc, mag); });
    // Declared outside the block below so that it outlives the controller, whose worker may still
    // be using it while the controller is destroyed.
    VirtualWorkerClock clock;
    {
        // Leaving this block destroys the controller, which is what closing the page amounts to.
        C controller;
        _attach(controller);
        controller.compassCal()->setTiming(clock.timing(controller.compassCal()));
        if (groundSideCompass) {
            controller.calibrateCompass();
            // Waits until the offset has really been cleared. Closing earlier would leave nothing
            // to restore, and the checks after the block would say little.
            QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_X"), -1), 0.0f, 30000);
        } else {
            // The start sends one calibration command and closing the page must send another with
            // the same id, which is why two are expected below.
            controller.calibrateAccel(false);
            QVERIFY(!_commLost());
        }
    }
    // Checked without waiting: the destructor itself has to switch the detection on again, since
    // nothing of the controller is left to do it later.
    QVERIFY(_commLost());
    if (groundSideCompass) {
        // The offsets from before the run come back, 7 for Z and 5 for X. Z is waited for and X
        // then read at once, which relies on X being written no later than Z.
        QTRY_COMPARE_WITH_TIMEOUT(_writes().value(QStringLiteral("COMPASS_OFS_Z")), 7.0f, 30000);
        QCOMPARE(_writes().value(QStringLiteral("COMPASS_OFS_X")), 5.0f);
    } else {
        // The vehicle is told to stop.
        QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).count(), 2, 30000);
    }
}

void tst_APMSensorsComponentController::statusTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("logged");
    QTest::newRow("calibration text") << "Place vehicle level" << true;
    QTest::newRow("markup kept as text") << "<b>bold</b> & co" << true;
    // Messages about arming, the estimator and the start-up say nothing about a calibration, so
    // they are kept out of the log. The match ignores upper and lower case, as this spelling
    // shows.
    QTest::newRow("prearm any case") << "PreArm: Compass not calibrated" << false;
    QTest::newRow("armed") << "Armed" << false;
    QTest::newRow("ekf") << "EKF2 IMU0 is using GPS" << false;
    QTest::newRow("initialising") << "Initialising ArduPilot" << false;
}

void tst_APMSensorsComponentController::statusTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, logged);
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    controller.calibrateGyro();
    // Starting a calibration writes a line of its own, so the count is taken after it and not
    // assumed to be 0.
    const int before = controller.statusLogLines().count();
    QVERIFY(_deliver([this, text]() { _scripted->peer()->sendStatusText(text); }));
    // For a text that is kept out, the count must stay as it was; _deliver() has already waited
    // for the message, so this does not pass just because nothing has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(controller.statusLogLines().count(), before + (logged ? 1 : 0), 30000);
    if (logged) {
        QCOMPARE(controller.statusLogLines().last(), text);
        QVERIFY(QQmlProperty::read(_log, QStringLiteral("text")).toString().endsWith(text));
    }
    // Texts of another vehicle are dropped.
    controller._handleUASTextMessage(_vehicle->id() + 1, 1, 6, QStringLiteral("other"));
    QVERIFY(!controller.statusLogLines().contains(QStringLiteral("other")));
}

void tst_APMSensorsComponentController::statusLogKeepsLastLines()
{
    QVERIFY(_connect());
    C controller;
    _attach(controller);
    controller.calibrateGyro();
    // Sends 50 lines more than the log holds, on top of the line from the start, so the oldest
    // ones have to go. The numbers count from 0, which makes the last one kMaxStatusLogLines + 49.
    for (int i = 0; i < C::kMaxStatusLogLines + 50; i++) {
        // Called directly with the vehicle's own id, as texts under another id would be dropped.
        // This also spares sending hundreds of messages over the link.
        controller._handleUASTextMessage(_vehicle->id(), 1, 6, QStringLiteral("line %1").arg(i));
    }
    QCOMPARE(controller.statusLogLines().count(), int(C::kMaxStatusLogLines));
    QCOMPARE(controller.statusLogLines().last(), QStringLiteral("line %1").arg(C::kMaxStatusLogLines + 49));
    const QString shown = QQmlProperty::read(_log, QStringLiteral("text")).toString();
    // The text shown on the page has to lose its oldest lines as well, not just the list behind
    // it.
    QVERIFY(!shown.contains(QStringLiteral("line 0\n")));
    QVERIFY(shown.endsWith(QStringLiteral("line %1").arg(C::kMaxStatusLogLines + 49)));
    // Lines are separated by a line break with none after the last, so n lines contain n - 1
    // breaks.
    QCOMPARE(shown.count(QLatin1Char('\n')), C::kMaxStatusLogLines - 1);
}

// The page items are Qt Quick items, so the test runs with a full GUI application object.
QTEST_MAIN(tst_APMSensorsComponentController)
#include "tst_APMSensorsComponentController.moc"
