/*
 * Checks the sensor and power calibration controllers, which learn the state of a calibration from
 * the vehicle's status texts. A test first calls _connect for a mock PX4 vehicle, builds the
 * controller, gives a sensors controller its QML items through _attach, and starts a calibration.
 * It then passes texts to the controller through _text, or sends them from the mock peer where the
 * subscription itself matters. Outcomes are read from getters, signals, the QML items and the
 * commands the peer received. Timeouts run on the fixture's clock, and message delivery runs in
 * real time.
 */
#include "FakeVehicleAccess.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "PowerComponentController.h"
#include "SensorsComponentController.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// The PX4 sensor and power pages follow the vehicle's "[cal] " texts. Transcripts go straight
// into the controllers' text slots; the commands, a text over the wire and the factory reset
// run against a scripted PX4 vehicle.
using S = SensorsComponentController;
using P = PowerComponentController;

// The QML items, the vehicle and the access object are made anew for each test, while _engine is
// shared by all of them. Controllers are locals of the test functions, so they are destroyed
// before cleanup deletes the items they point to.
class tst_PX4SensorsPowerControllers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Sensors
    void commands_data();
    void commands();
    void magSides_data();
    void magSides();
    void startTexts_data();
    void startTexts();
    void progressTexts_data();
    void progressTexts();
    void accelTranscript();
    void magTranscriptRotates();
    void endTexts_data();
    void endTexts();
    void levelThenGyroResetsLog();
    void textOverTheWire();
    void factoryReset_data();
    void factoryReset();

    // Power
    void powerTexts_data();
    void powerTexts();
    void powerWarnings();
    void powerWarningsBounded();
    void powerSecondStartListensOnce();
    void powerSilenceTimesOut();
    void powerBusCommands();
    void powerCalculators_data();
    void powerCalculators();

private:
    bool _connect(bool magSides = false, int magSidesValue = 63);
    void _attach(S& controller);
    QQuickItem* _item(const char* qml);
    // Calls the controller's slot directly, so the effect is there on return without waiting for
    // the link. It uses the connected vehicle's id, so _connect must have succeeded first.
    void _text(S& controller, const QString& text) { controller._handleUASTextMessage(_vehicle->id(), 1, 6, text); }
    void _text(P& controller, const QString& text) { controller._handleVehicleTextMessage(_vehicle->id(), 1, 6, text); }
    QList<mavlink_command_long_t> _commands(uint16_t id) const;
    // The help text and the bar value are properties declared in QML, which QQuickItem knows
    // nothing of, so they are read by name.
    QString _help() const { return QQmlProperty::read(_helpItem, QStringLiteral("text")).toString(); }
    double _progress() const { return QQmlProperty::read(_bar, QStringLiteral("value")).toDouble(); }

    QQmlEngine                          _engine;
    QList<QObject*>                     _items;
    QQuickItem*                         _log = nullptr;
    QQuickItem*                         _bar = nullptr;
    QQuickItem*                         _cancel = nullptr;
    QQuickItem*                         _helpItem = nullptr;
    QQuickItem*                         _compassButton = nullptr;
    VehicleTestFixture                  _fixture;
    std::unique_ptr<FakeVehicleAccess>  _access;
    std::unique_ptr<PlanTestVehicle>    _scripted;
    // Not owned: it comes from _scripted and is set to null in cleanup before _scripted goes.
    Vehicle*                            _vehicle = nullptr;
    // Maps a command id to the result the mock answers with. A command without an entry is
    // accepted.
    QMap<int, int>                      _results;
};

void tst_PX4SensorsPowerControllers::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _access.reset(new FakeVehicleAccess);
    _results.clear();
    _log = _item("TextEdit { textFormat: TextEdit.PlainText }");
    // Starts at -1, a value outside the 0 to 1 progress range, so a test can tell that the
    // controller never touched the bar.
    _bar = _item("Item { property real value: -1 }");
    _cancel = _item("Item {}");
    _helpItem = _item("Item { property string text }");
    _compassButton = _item("Item {}");
}

void tst_PX4SensorsPowerControllers::cleanup()
{
    // The items come from component.create(), which leaves them to the caller, so they are deleted
    // here.
    qDeleteAll(_items);
    _items.clear();
    _vehicle = nullptr;
    // _access goes before _scripted because it was given the vehicle that _scripted connected.
    _access.reset();
    _scripted.reset();
    _fixture.tearDown();
}

// Builds a small item from inline QML and records it for deletion in cleanup. The text needs no
// import of its own, as one is put in front. If the QML does not compile the result is null, which
// qDeleteAll tolerates.
QQuickItem* tst_PX4SensorsPowerControllers::_item(const char* qml)
{
    QQmlComponent component(&_engine);
    component.setData(QByteArray("import QtQuick 2.15\n") + qml, QUrl());
    QObject* object = component.create();
    // The plain object is stored before the cast, so it is deleted even if it turns out not to be
    // a QQuickItem.
    _items.append(object);
    return qobject_cast<QQuickItem*>(object);
}

bool tst_PX4SensorsPowerControllers::_connect(bool magSides, int magSidesValue)
{
    // Empties the parameter cache, so a set left by an earlier test cannot stand in for this one.
    // magSides depends on it: its cases differ in whether CAL_MAG_SIDES exists and in its value.
    QDir cacheDir(ParameterManager::parameterCacheDir());
    for (const QString& name : cacheDir.entryList(QDir::Files)) {
        cacheDir.remove(name);
    }
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, 1));
    // The parameter is left out by default, which also gives the case of a vehicle that does not
    // have it.
    if (magSides) {
        _scripted->params()->addParam(QStringLiteral("CAL_MAG_SIDES"), MAV_PARAM_TYPE_INT32, magSidesValue);
    }
    // The handler looks up _results when a command arrives, not now, so a test may still change a
    // result after connecting.
    _scripted->peer()->setCommandHandler([this](const mavlink_command_long_t& command, bool) {
        return _results.value(command.command, MAV_RESULT_ACCEPTED);
    });
    _vehicle = _scripted->connect();
    if (!_vehicle || !QTest::qWaitFor([this]() { return _vehicle->parameterManager()->parametersReady(); }, 30000)) {
        return false;
    }
    _access->useVehicle(_vehicle);
    // Forgets the traffic of the connection phase, so command counts in the tests start from zero.
    _scripted->peer()->clearReceived();
    return true;
}

// Hands the controller the items it reads or changes. The start functions are called after this in
// the sensors tests that follow a calibration.
void tst_PX4SensorsPowerControllers::_attach(S& controller)
{
    controller.setStatusLog(_log);
    controller.setProgressBar(_bar);
    controller.setCancelButton(_cancel);
    controller.setOrientationCalAreaHelpText(_helpItem);
    controller.setCompassButton(_compassButton);
    for (const char* qml : {"Item {}", "Item {}", "Item {}", "Item {}", "Item {}"}) {
        QQuickItem* button = _item(qml);
        // Each new item goes to the first button that is still empty: the first pass sets gyro,
        // then come accel, airspeed and level, and the fifth falls through to set orientations.
        if (!controller.gyroButton()) controller.setGyroButton(button);
        else if (!controller.accelButton()) controller.setAccelButton(button);
        else if (!controller.airspeedButton()) controller.setAirspeedButton(button);
        else if (!controller.levelButton()) controller.setLevelButton(button);
        else controller.setSetOrientationsButton(button);
    }
}

// Decodes the received COMMAND_LONG messages and keeps those with the given id, in order of
// arrival. It counts messages, so a command that was sent twice appears twice.
QList<mavlink_command_long_t> tst_PX4SensorsPowerControllers::_commands(uint16_t id) const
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

//-----------------------------------------------------------------------------
// Sensors

void tst_PX4SensorsPowerControllers::commands_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("param");         // the parameter set to 1 or 2 (1-based)
    QTest::addColumn<float>("value");
    QTest::newRow("compass") << 0 << 2 << 1.0f;
    QTest::newRow("gyro") << 1 << 1 << 1.0f;
    QTest::newRow("accel") << 2 << 5 << 1.0f;
    // Level shares the fifth parameter with accel and differs only by the value, 2 instead of 1.
    QTest::newRow("level") << 3 << 5 << 2.0f;
    QTest::newRow("airspeed") << 4 << 6 << 1.0f;
    // Parameter number 0 matches none of the seven, so all of them are expected to be 0.
    QTest::newRow("cancel") << 5 << 0 << 0.0f;
}

void tst_PX4SensorsPowerControllers::commands()
{
    QFETCH(int, operation);
    QFETCH(int, param);
    QFETCH(float, value);
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    switch (operation) {
    case 0: controller.calibrateCompass(); break;
    case 1: controller.calibrateGyro(); break;
    case 2: controller.calibrateAccel(); break;
    case 3: controller.calibrateLevel(); break;
    case 4: controller.calibrateAirspeed(); break;
    default:
        controller.cancelCalibration();
        // The flag is set at once, before the vehicle has said anything; endTexts checks that the
        // vehicle's text clears it.
        QVERIFY(controller.waitingForCancel());
        break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).count(), 1, 30000);
    const mavlink_command_long_t command = _commands(MAV_CMD_PREFLIGHT_CALIBRATION).first();
    const float params[7] = {command.param1, command.param2, command.param3, command.param4,
                             command.param5, command.param6, command.param7};
    for (int i = 0; i < 7; i++) {
        // Checks all seven, so a calibration that also switched on another sensor would fail. With
        // i counting from 0, compass has param 2 and matches at i = 1.
        QCOMPARE(params[i], i + 1 == param ? value : 0.0f);
    }
}

void tst_PX4SensorsPowerControllers::magSides_data()
{
    QTest::addColumn<bool>("hasParam");
    QTest::addColumn<int>("sides");
    QTest::addColumn<QVector<bool>>("visible");    // Down, UpsideDown, Left, Right, NoseDown, TailDown
    // The value is a bit mask: 34 is 32 + 2, so two bits are set and exactly two sides are shown.
    QTest::newRow("34: nose down and down") << true << 34 << QVector<bool>{true, false, false, false, true, false};
    QTest::newRow("1: tail down") << true << 1 << QVector<bool>{false, false, false, false, false, true};
    // The 0 is not used here, as the parameter is not added at all. Without it the controller
    // falls back to all six sides.
    QTest::newRow("missing: all six") << false << 0 << QVector<bool>{true, true, true, true, true, true};
}

void tst_PX4SensorsPowerControllers::magSides()
{
    QFETCH(bool, hasParam);
    QFETCH(int, sides);
    QFETCH(QVector<bool>, visible);
    QVERIFY(_connect(hasParam, sides));
    S controller;
    _attach(controller);
    controller.calibrateCompass();
    // The sides appear with the vehicle's start text, not with the request, so this text is needed
    // before the checks.
    _text(controller, QStringLiteral("[cal] calibration started: 2 mag"));
    QVERIFY(controller.showOrientationCalArea());
    const QVector<bool> shown{controller.orientationCalDownSideVisible(), controller.orientationCalUpsideDownSideVisible(),
                              controller.orientationCalLeftSideVisible(), controller.orientationCalRightSideVisible(),
                              controller.orientationCalNoseDownSideVisible(), controller.orientationCalTailDownSideVisible()};
    QCOMPARE(shown, visible);
    // While a calibration runs, no other may be started and cancel has to be available.
    QVERIFY(!_compassButton->isEnabled());
    QVERIFY(_cancel->isEnabled());
}

void tst_PX4SensorsPowerControllers::startTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2 mag") << "[cal] calibration started: 2 mag" << true;
    // A 1 is accepted as well as a 2. What the rejected rows have in common is another number of
    // words after the colon: one or three instead of two.
    QTest::newRow("1 mag (two words)") << "[cal] calibration started: 1 mag" << true;
    QTest::newRow("mag alone") << "[cal] calibration started: mag" << false;
    QTest::newRow("three words") << "[cal] calibration started: 3 mag x" << false;
}

void tst_PX4SensorsPowerControllers::startTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    controller.calibrateCompass();
    _text(controller, text);
    QCOMPARE(controller.unsupportedProtocol(), !accepted);
    QCOMPARE(controller.calibrationRunning(), accepted);
    QCOMPARE(controller.statusLogLines().contains(QStringLiteral("Unsupported calibration firmware version, using log")), !accepted);
    // After an unsupported start text the button is usable again, since the controller does not
    // follow that run any further.
    QCOMPARE(_compassButton->isEnabled(), !accepted);
    // Unsupported: a final text is only logged.
    _text(controller, QStringLiteral("[cal] calibration done: mag"));
    QCOMPARE(controller.calibrationRunning(), false);
    // A supported run ends with a full bar. In the unsupported case the bar still has its initial
    // -1, so neither the start nor the final text changed it.
    QCOMPARE(_progress(), accepted ? 1.0 : -1.0);
    // The next start clears the flag.
    controller.calibrateCompass();
    QVERIFY(!controller.unsupportedProtocol());
}

void tst_PX4SensorsPowerControllers::progressTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("42") << "[cal] progress <42>" << 0.42;
    // The progress mark is found inside a longer text too, so 7 gives 0.07 although the line
    // starts with a side name.
    QTest::newRow("side progress") << "[cal] back side calibration: progress <7>" << 0.07;
    QTest::newRow("not a number") << "[cal] progress <abc>" << 0.0;
    // Without a closing sign the 42 must not be used, and the bar is at 0, as it was after the
    // start.
    QTest::newRow("no closing sign") << "[cal] progress <42" << 0.0;
}

void tst_PX4SensorsPowerControllers::progressTexts()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    controller.calibrateAccel();
    _text(controller, QStringLiteral("[cal] calibration started: 2 accel"));
    QCOMPARE(_progress(), 0.0);
    // Taken after the start text, which may add lines itself, so the comparison below covers the
    // progress text alone.
    const int lines = controller.statusLogLines().count();
    _text(controller, text);
    QCOMPARE(_progress(), value);
    QCOMPARE(controller.statusLogLines().count(), lines);
}

void tst_PX4SensorsPowerControllers::accelTranscript()
{
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    QSignalSpy reset(&controller, &S::resetStatusTextArea);
    controller.calibrateAccel();
    _text(controller, QStringLiteral("[cal] calibration started: 2 accel"));
    // An accelerometer calibration uses the tail-down side as well; endTexts shows that gyro does
    // without the upside-down one.
    QVERIFY(controller.orientationCalTailDownSideVisible());
    QCOMPARE(_help(), QStringLiteral("Place your vehicle into one of the Incomplete orientations shown below and hold it still"));
    _text(controller, QStringLiteral("[cal] down orientation detected"));
    QVERIFY(controller.orientationCalDownSideInProgress());
    // The accelerometer needs the vehicle still, so a detected side is in progress without the
    // rotate flag. The compass run in magTranscriptRotates sets both.
    QVERIFY(!controller.orientationCalDownSideRotate());
    QCOMPARE(_help(), QStringLiteral("Hold still in the current orientation"));
    _text(controller, QStringLiteral("[cal] down side done, rotate to a different side"));
    QVERIFY(controller.orientationCalDownSideDone());
    // Done replaces in progress, so a side never shows both states at once.
    QVERIFY(!controller.orientationCalDownSideInProgress());
    // The vehicle names sides in its own way: "back" is the tail-down side here, and "front" is
    // nose down in magTranscriptRotates.
    _text(controller, QStringLiteral("[cal] back side done, rotate to a different side"));
    QVERIFY(controller.orientationCalTailDownSideDone());
    // Only the help text has to react, because the side was already marked as done above.
    _text(controller, QStringLiteral("[cal] down side already completed"));
    QCOMPARE(_help(), QStringLiteral("Orientation already completed, place you vehicle into one of the incomplete orientations shown below and hold it still"));
    _text(controller, QStringLiteral("[cal] calibration done: accel"));
    QVERIFY(!controller.calibrationRunning());
    QCOMPARE(_help(), QStringLiteral("Calibration complete"));
    // A successful run clears the log area once; endTexts shows that a failed one keeps it for
    // reading.
    QCOMPARE(reset.count(), 1);
    // The end of the run restores the idle state: start buttons on, cancel off.
    QVERIFY(_compassButton->isEnabled());
    QVERIFY(!_cancel->isEnabled());
}

void tst_PX4SensorsPowerControllers::magTranscriptRotates()
{
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    QSignalSpy complete(&controller, &S::magCalComplete);
    controller.calibrateCompass();
    _text(controller, QStringLiteral("[cal] calibration started: 2 mag"));
    _text(controller, QStringLiteral("[cal] front orientation detected"));
    QVERIFY(controller.orientationCalNoseDownSideInProgress());
    QVERIFY(controller.orientationCalNoseDownSideRotate());
    QCOMPARE(_help(), QStringLiteral("Rotate the vehicle continuously as shown in the diagram until marked as Completed"));
    _text(controller, QStringLiteral("[cal] sideways orientation detected"));     // unknown side: no flag
    _text(controller, QStringLiteral("[cal] calibration done: mag"));
    // Signalled once for the whole run, and the unknown side in between did not stop the
    // calibration from finishing.
    QCOMPARE(complete.count(), 1);
}

void tst_PX4SensorsPowerControllers::endTexts_data()
{
    QTest::addColumn<bool>("userCancel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed");
    QTest::newRow("user cancel") << true << "[cal] calibration cancelled" << false;
    // The text is the same as in the row above. What decides is whether the user asked for the
    // cancel: if not, it counts as a failure.
    QTest::newRow("cancelled by the vehicle") << false << "[cal] calibration cancelled" << true;
    QTest::newRow("failed") << false << "[cal] calibration failed: timeout" << true;
}

void tst_PX4SensorsPowerControllers::endTexts()
{
    QFETCH(bool, userCancel);
    QFETCH(QString, text);
    QFETCH(bool, failed);
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    QSignalSpy reset(&controller, &S::resetStatusTextArea);
    controller.calibrateGyro();
    _text(controller, QStringLiteral("[cal] calibration started: 2 gyro"));
    // Gyro is calibrated in one position, so the down side is shown and upside down is not.
    QVERIFY(controller.orientationCalDownSideVisible());
    QVERIFY(!controller.orientationCalUpsideDownSideVisible());
    if (userCancel) {
        // Has to come before the text, as the controller must already be waiting when the vehicle
        // reports the cancel.
        controller.cancelCalibration();
    }
    _text(controller, text);
    QVERIFY(!controller.calibrationRunning());
    QVERIFY(!controller.waitingForCancel());
    QVERIFY(!controller.showOrientationCalArea());
    // A failure must leave the log in place, because the message checked below promises that it
    // will be displayed.
    QCOMPARE(reset.count(), failed ? 0 : 1);
    QCOMPARE(_fixture.feedback.messages.contains(QStringLiteral("Calibration failed. Calibration log will be displayed.")), failed);
}

void tst_PX4SensorsPowerControllers::levelThenGyroResetsLog()
{
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    QSignalSpy reset(&controller, &S::resetStatusTextArea);
    controller.calibrateLevel();
    _text(controller, QStringLiteral("[cal] calibration started: 2 level"));
    QVERIFY(!controller.showOrientationCalArea());
    _text(controller, QStringLiteral("[cal] calibration done: level"));
    // Level never opened the orientation area, and its end leaves the log as it is.
    QCOMPARE(reset.count(), 0);
    controller.calibrateGyro();
    _text(controller, QStringLiteral("[cal] calibration started: 2 gyro"));
    _text(controller, QStringLiteral("[cal] calibration done: gyro"));
    // The same controller is used for both runs, so whatever level did to keep its log must not
    // carry over: the gyro run ends with the usual reset.
    QCOMPARE(reset.count(), 1);
}

void tst_PX4SensorsPowerControllers::textOverTheWire()
{
    QVERIFY(_connect());
    S controller;
    _attach(controller);
    controller.calibrateAccel();
    // Sent by the mock peer, so this also covers the controller's connection to the vehicle, which
    // _text bypasses.
    _scripted->peer()->sendStatusText(QStringLiteral("[cal] calibration started: 2 accel"));
    QTRY_VERIFY_WITH_TIMEOUT(controller.calibrationRunning(), 30000);
    _scripted->peer()->sendStatusText(QStringLiteral("[cal] calibration done: accel"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.calibrationRunning(), 30000);
    // Not listening any more.
    _scripted->peer()->sendStatusText(QStringLiteral("[cal] calibration started: 2 accel"));
    _scripted->peer()->sendStatusText(QStringLiteral("after"));
    // Nothing is expected to happen, so there is no condition to poll for; the wait gives the
    // texts time to arrive.
    QTest::qWait(200);
    QVERIFY(!controller.calibrationRunning());
}

void tst_PX4SensorsPowerControllers::factoryReset_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << int(MAV_RESULT_ACCEPTED) << "Reset successful";
    QTest::newRow("denied") << int(MAV_RESULT_DENIED) << "Reset failed";
    // The row uses -1, which is no MAVLink result, for a vehicle that does not answer.
    QTest::newRow("silent") << -1 << "Reset failed";
}

void tst_PX4SensorsPowerControllers::factoryReset()
{
    QFETCH(int, result);
    QFETCH(QString, message);
    QVERIFY(_connect());
    // Works after _connect because the handler reads the map for each command; init clears it
    // again before the next test.
    _results[MAV_CMD_PREFLIGHT_STORAGE] = result;
    S controller;
    // Watching starts before the command is sent, so a quick answer cannot be missed.
    QSignalSpy ack(_vehicle, &Vehicle::sensorsParametersResetAck);
    controller.resetFactoryParameters();
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_STORAGE).count(), 1, 30000);
    const mavlink_command_long_t command = _commands(MAV_CMD_PREFLIGHT_STORAGE).first();
    QCOMPARE(command.param1, 3.0f);
    QCOMPARE(command.param2, -1.0f);
    // Up to 120 rounds of 20 ms real time. With a silent vehicle each round also moves the clock
    // by 1000 ms, up to 120 s in all, so the command can run out of time. The clock moves in steps
    // so that events are handled in between.
    for (int i = 0; i < 120 && ack.isEmpty(); i++) {
        if (result < 0) {
            _fixture.clock.advance(1000);
        }
        QTest::qWait(20);
    }
    // One result is expected even for the silent vehicle, however many rounds that took.
    QCOMPARE(ack.count(), 1);
    QCOMPARE(ack.at(0).at(0).toBool(), result == MAV_RESULT_ACCEPTED);
    QVERIFY(_fixture.feedback.messages.contains(message));
    if (result == MAV_RESULT_ACCEPTED) {
        // After a reset the values held on the ground are outdated, so the vehicle must be read
        // again. The count is taken before the clock moves, and 1001 ms is enough for the delayed
        // refresh to fall due.
        const int reads = _scripted->params()->reads().count();
        _fixture.clock.advance(1001);
        QTRY_VERIFY_WITH_TIMEOUT(_scripted->params()->reads().count() > reads, 30000);
    }
}

//-----------------------------------------------------------------------------
// Power

void tst_PX4SensorsPowerControllers::powerTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("stillListening");
    QTest::newRow("start, two words") << "[cal] calibration started: 2 esc" << "" << "" << true;
    // An old-style start text is reported, but the controller goes on listening instead of ending
    // the run.
    QTest::newRow("start, one word") << "[cal] calibration started: esc" << "incorrectFirmwareRevReporting" << "" << true;
    QTest::newRow("connect") << "[cal] Connect battery now" << "connectBattery" << "" << true;
    QTest::newRow("connected") << "[cal] Battery connected" << "batteryConnected" << "" << true;
    // This begins like a failure but is only a request to the user, so it has its own signal and
    // the run continues. The order of the checks in the controller matters here.
    QTest::newRow("disconnect first") << "[cal] calibration failed: Disconnect battery and try again" << "disconnectBattery" << "" << true;
    QTest::newRow("failed") << "[cal] calibration failed: timeout" << "calibrationFailed" << "timeout" << false;
    QTest::newRow("done") << "[cal] calibration done: esc" << "calibrationSuccess" << "" << false;
    // The reason keeps its leading space in this case, whereas the ordinary failure above yields
    // "timeout" without one.
    QTest::newRow("bus fail") << "[cal] bus conf fail: no ESC" << "calibrationFailed" << " no ESC" << false;
    // The prefix is compared with case, so this text is ignored although the rest would mean
    // success.
    QTest::newRow("capital prefix") << "[CAL] calibration done: esc" << "" << "" << true;
    QTest::newRow("other text") << "[cal] something" << "" << "" << true;
}

void tst_PX4SensorsPowerControllers::powerTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, signal);
    QFETCH(QString, argument);
    QFETCH(bool, stillListening);
    QVERIFY(_connect());
    P controller;
    // The handlers add their names to one list. Comparing the whole list shows that a text gives
    // exactly the expected signal and no second one.
    QStringList emitted;
    QString failure;
    connect(&controller, &P::incorrectFirmwareRevReporting, this, [&]() { emitted << "incorrectFirmwareRevReporting"; });
    connect(&controller, &P::connectBattery, this, [&]() { emitted << "connectBattery"; });
    connect(&controller, &P::batteryConnected, this, [&]() { emitted << "batteryConnected"; });
    connect(&controller, &P::disconnectBattery, this, [&]() { emitted << "disconnectBattery"; });
    connect(&controller, &P::calibrationFailed, this, [&](const QString& why) { emitted << "calibrationFailed"; failure = why; });
    connect(&controller, &P::calibrationSuccess, this, [&](const QStringList&) { emitted << "calibrationSuccess"; });
    controller.calibrateEsc();
    QVERIFY(controller.listening());
    _text(controller, text);
    QCOMPARE(emitted, signal.isEmpty() ? QStringList() : QStringList{signal});
    QCOMPARE(failure, argument);
    QCOMPARE(controller.listening(), stillListening);
    // Another vehicle's texts are ignored.
    controller._handleVehicleTextMessage(_vehicle->id() + 1, 1, 6, QStringLiteral("[cal] Connect battery now"));
    // Only the row that expects connectBattery has it in the list already; in the others the
    // foreign text would have added it.
    QVERIFY(!emitted.contains(QStringLiteral("connectBattery")) || signal == QLatin1String("connectBattery"));
}

void tst_PX4SensorsPowerControllers::powerWarnings()
{
    QVERIFY(_connect());
    P controller;
    QSignalSpy success(&controller, &P::calibrationSuccess);
    controller.startBusConfigureActuators();
    // Warnings do not end the run. Both wordings go into one list in order of arrival, without
    // their prefixes, and are handed over with the success signal.
    _text(controller, QStringLiteral("[cal] config warning: motor 3 reversed"));
    _text(controller, QStringLiteral("[cal] bus conf warn: ESC 2 slow"));
    _text(controller, QStringLiteral("[cal] calibration done: bus"));
    QCOMPARE(success.count(), 1);
    QCOMPARE(success.at(0).at(0).toStringList(), (QStringList{QStringLiteral("motor 3 reversed"), QStringLiteral("ESC 2 slow")}));
    // A new start begins with an empty list.
    controller.calibrateEsc();
    _text(controller, QStringLiteral("[cal] calibration done: esc"));
    QCOMPARE(success.at(1).at(0).toStringList(), QStringList());
}

void tst_PX4SensorsPowerControllers::powerWarningsBounded()
{
    QVERIFY(_connect());
    P controller;
    QSignalSpy success(&controller, &P::calibrationSuccess);
    controller.calibrateEsc();
    // Sends 20 more than the limit. The texts are numbered from 0, which shows below which ones
    // were kept.
    for (int i = 0; i < P::kMaxWarnings + 20; i++) {
        _text(controller, QStringLiteral("[cal] config warning: %1").arg(i));
    }
    _text(controller, QStringLiteral("[cal] calibration done: esc"));
    QCOMPARE(success.at(0).at(0).toStringList().count(), int(P::kMaxWarnings));
    // The oldest warnings stay and the surplus ones are dropped; a list that pushed out old
    // entries would begin with "20".
    QCOMPARE(success.at(0).at(0).toStringList().first(), QStringLiteral("0"));
}

void tst_PX4SensorsPowerControllers::powerSecondStartListensOnce()
{
    QVERIFY(_connect());
    P controller;
    QSignalSpy connectNow(&controller, &P::connectBattery);
    controller.calibrateEsc();
    // Starting again without an end in between must not connect the text slot a second time, or
    // each text would be handled twice.
    controller.calibrateEsc();
    _scripted->peer()->sendStatusText(QStringLiteral("[cal] Connect battery now"));
    // Sent after the text under test. Once the marker has arrived, that text has been delivered as
    // well, so the count below is final.
    _scripted->peer()->sendStatusText(QStringLiteral("marker"));
    int markers = 0;
    const QMetaObject::Connection marker = connect(_vehicle, &Vehicle::textMessageReceived, this,
                                                   [&markers](int, int, int, QString text) { markers += text == QLatin1String("marker"); });
    QTRY_COMPARE_WITH_TIMEOUT(markers, 1, 30000);
    // The lambda refers to the local counter, while the connection is bound to the test object,
    // which lives on; it has to be cut before the function returns.
    disconnect(marker);
    QCOMPARE(connectNow.count(), 1);
    // Listening is shared by the two starts, but each of them still sends its own command.
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).count(), 2, 30000);
    QCOMPARE(_commands(MAV_CMD_PREFLIGHT_CALIBRATION).first().param7, 1.0f);
}

void tst_PX4SensorsPowerControllers::powerSilenceTimesOut()
{
    QVERIFY(_connect());
    P controller;
    QSignalSpy failed(&controller, &P::calibrationFailed);
    controller.calibrateEsc();
    // Stops 10 ms short of the limit. The text that follows restarts the wait, so the second step
    // brings the total to nearly twice the limit without a failure.
    _fixture.clock.advance(P::kSilenceTimeoutMsecs - 10);
    _text(controller, QStringLiteral("[cal] Connect battery now"));       // the vehicle is still at it
    _fixture.clock.advance(P::kSilenceTimeoutMsecs - 10);
    QCOMPARE(failed.count(), 0);
    // Now 10 ms beyond the limit since the last text (limit - 10 + 20), which ends the run with a
    // single failure.
    _fixture.clock.advance(20);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!controller.listening());
}

void tst_PX4SensorsPowerControllers::powerBusCommands()
{
    QVERIFY(_connect());
    P controller;
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    controller.startBusConfigureActuators();
    // Start and stop use the same command id, so the first is completed before the second is sent
    // and the two cannot be mixed up.
    QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 30000);       // the start is answered
    controller.stopBusConfigureActuators();
    // Listening ends with the call itself; no events have been processed in between.
    QVERIFY(!controller.listening());
    QTRY_COMPARE_WITH_TIMEOUT(_commands(MAV_CMD_PREFLIGHT_UAVCAN).count(), 2, 30000);
    // The order of arrival is checked too: 1 for start comes first, then 0 for stop.
    QCOMPARE(_commands(MAV_CMD_PREFLIGHT_UAVCAN).at(0).param1, 1.0f);
    QCOMPARE(_commands(MAV_CMD_PREFLIGHT_UAVCAN).at(1).param1, 0.0f);
}

void tst_PX4SensorsPowerControllers::powerCalculators_data()
{
    QTest::addColumn<double>("measured");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("result");      // NaN: nothing is written
    // NaN has two uses: as the expected result it means there is no usable value, and in the "no
    // reading yet" row it is also the input.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // The new factor is measured * factor / reported: 12.6 * 10 / 12 = 10.5.
    QTest::newRow("divider") << 12.6 << 10.0 << 12.0 << 10.5;
    QTest::newRow("nothing measured") << 0.0 << 10.0 << 12.0 << none;
    // A reported 0 would be the divisor, so no factor can be derived.
    QTest::newRow("vehicle reports 0") << 12.6 << 10.0 << 0.0 << none;
    QTest::newRow("no reading yet") << 12.6 << 10.0 << none << none;
    QTest::newRow("no current factor") << 12.6 << 0.0 << 12.0 << none;
    // The product of 1e300 and 1e300 is beyond the range of a double and becomes infinite, so the
    // result has to be checked after the calculation too.
    QTest::newRow("overflow") << 1e300 << 1e300 << 1e-300 << none;
}

void tst_PX4SensorsPowerControllers::powerCalculators()
{
    QFETCH(double, measured);
    QFETCH(double, factor);
    QFETCH(double, reported);
    QFETCH(double, result);
    // The voltage and current calculators follow the same rule, so both run through each row.
    for (double value : {P::voltageDividerFor(measured, factor, reported), P::ampsPerVoltFor(measured, factor, reported)}) {
        // NaN is not equal to itself, so it needs its own test instead of a comparison.
        if (std::isnan(result)) {
            QVERIFY(std::isnan(value));
        } else {
            // Allows for rounding, as 12.6 has no exact binary form.
            QVERIFY(qFuzzyCompare(value, result));
        }
    }
}

// The QML items need a GUI application, so this test does not use the guiless main.
QTEST_MAIN(tst_PX4SensorsPowerControllers)
#include "tst_PX4SensorsPowerControllers.moc"
