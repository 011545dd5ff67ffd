/*
 * Runs joystick actions from a virtual stick through the polling thread to a mock vehicle and
 * compares the MAVLink messages and camera signals that result. Each row of actions() is a small
 * script: it moves buttons or the hat, advances a simulated clock and waits for events. The
 * fixture supplies clock, toolbox and vehicle peer; the rig and the command responder are built on
 * it and have to go before it. The other tests check how bindings and repeat flags are stored,
 * which titles can be assigned, and how the custom command file is read.
 */
#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "DevicelessJoystick.h"
#include "Joystick.h"
#include "JoystickMavCommand.h"
#include "JoystickPassLog.h"
#include "JoystickTestRig.h"
#include "MockCommandResponder.h"
#include "MockVehiclePeer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Also the name of the settings group: stored keys lie under Joysticks/Action Stick/.
const QString kStickName = QStringLiteral("Action Stick");
constexpr int kButtons = 6;
// Hat directions are numbered after the real buttons, so with 6 buttons up is number 6 and the
// four directions bring the total to 10.
constexpr int kHatUp = kButtons + 0;        // hat 0, direction up
// Upper limit for a wait on a condition, wide enough for a slow machine.
constexpr int kWaitMs = 30000;

QString format(const mavlink_command_long_t& command)
{
    // Just the first three parameters are kept, so "400 1 0 0" says nothing about parameters 4 to
    // 7.
    return QStringLiteral("%1 %2 %3 %4").arg(command.command).arg(double(command.param1))
        .arg(double(command.param2)).arg(double(command.param3));
}

} // namespace

/// Buttons and a hat of an SDL virtual joystick run actions on a scripted vehicle on loopback
/// UDP: arming, modes, transitions, gimbal, emergency stop and custom commands as the vehicle
/// receives them, and the camera signals as the camera manager would.
class TestJoystickButtonActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actions_data();
    void actions();
    void bindingsAndRepeatFlags();
    void assignableList();
    void commandFile_data();
    void commandFile();

private:
    QStringList commandsSeen() const;
    // Counts since the start of the row, with vehicle commands and camera signals added together;
    // "expect" and "count" steps refer to this sum.
    int eventCount() const { return commandsSeen().count() + _signals.count(); }

    VehicleTestFixture                  _fixture;
    std::unique_ptr<JoystickTestRig>    _rig;
    std::unique_ptr<MockCommandResponder> _responder;
    QStringList                         _signals;
    // Context object for the signal connections in actions().
    QObject                             _receiver;
};

void TestJoystickButtonActions::initTestCase()
{
    // Runs once, ahead of the first rig, because the environment has to be set before a stick is
    // opened.
    VirtualJoystick::prepareEnvironment();
}

void TestJoystickButtonActions::init()
{
    _fixture.setUp();
    // Signals are collected in a member, so those of the previous row must not count for the next.
    _signals.clear();
}

void TestJoystickButtonActions::cleanup()
{
    // Reverse order of construction: the responder works on the fixture's peer and the rig refers
    // to the fixture, so both are gone before tearDown().
    _responder.reset();
    _rig.reset();
    _fixture.tearDown();
}

// Rebuilds the list from everything the peer has received, so it grows during a row and keeps the
// order of arrival.
QStringList TestJoystickButtonActions::commandsSeen() const
{
    QStringList seen;
    MockVehiclePeer* peer = _fixture.peer();
    if (!peer) {
        return seen;
    }
    for (const mavlink_message_t& message : peer->received()) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&message, &command);
            // Connecting to a vehicle brings other commands with it. Letting through just the ones
            // the actions send, with custom commands from 31000 up, keeps the counts free of that
            // traffic.
            if (command.command == MAV_CMD_COMPONENT_ARM_DISARM || command.command == MAV_CMD_DO_VTOL_TRANSITION
                || command.command == MAV_CMD_DO_MOUNT_CONTROL || command.command >= 31000) {
                seen.append(format(command));
            }
        } else if (message.msgid == MAVLINK_MSG_ID_SET_MODE) {
            mavlink_set_mode_t mode;
            mavlink_msg_set_mode_decode(&message, &mode);
            seen.append(QStringLiteral("mode %1").arg(mode.custom_mode));
        }
    }
    return seen;
}

void TestJoystickButtonActions::actions_data()
{
    QTest::addColumn<QVariantMap>("stored");        // keys of the stick's settings group
    QTest::addColumn<QByteArray>("commandFile");
    QTest::addColumn<QStringList>("bindings");      // "button=title" or "button=title,repeat"
    // Steps are "press n", "release n", "hat mask", "advance ms", "expect n" (wait for at least n
    // events), "count n" (exactly n now), "settle" (give unwanted events time to arrive),
    // "joystick off" and the two checklist steps.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("cameraSignals");

    const QStringList none;
    // Two buttons bound to Arm have to be held together: 3 alone sends nothing, 5 on top of it
    // arms, and pressing 5 again while 3 is still down arms a second time.
    QTest::newRow("buttons 3 and 5 arm together")
        << QVariantMap() << QByteArray() << QStringList{"3=Arm", "5=Arm"}
        << QStringList{"press 3", "settle", "count 0", "press 5", "expect 1", "settle", "release 5", "press 5", "expect 2",
                       "release 5", "release 3", "settle"}
        << QStringList{"400 1 0 0", "400 1 0 0"} << none;
    // The interval is 200 ms and has to be exceeded: at exactly 200 the count is still 1, one
    // millisecond later it is 2. Three more advances of 201 ms give the five signals.
    QTest::newRow("step zoom repeats at 5 Hz")
        << QVariantMap() << QByteArray() << QStringList{"0=Step Zoom In,repeat"}
        // The timer last started long before the press: the first pass after it fires.
        << QStringList{"press 0", "expect 1", "advance 200", "settle", "count 1", "advance 1", "expect 2",
                       "advance 201", "expect 3", "advance 201", "expect 4", "advance 201", "expect 5", "release 0", "settle"}
        << none << QStringList{"zoom 1", "zoom 1", "zoom 1", "zoom 1", "zoom 1"};
    // The 1000 ms of holding span five repeat intervals and still add no event; the second one
    // comes from the release.
    QTest::newRow("continuous zoom starts and stops once")
        << QVariantMap() << QByteArray() << QStringList{"1=Continuous Zoom In"}
        << QStringList{"press 1", "expect 1", "advance 1000", "settle", "count 1", "release 1", "expect 2", "settle"}
        << none << QStringList{"start zoom 1", "stop zoom"};

    QStringList gimbalScript{"hat 1", "expect 1", "settle"};
    QStringList gimbalCommands{"205 1 0 0"};
    // The press gives angle 1 and each repeat one degree more. From step 35 on the angle stays at
    // 35 while commands go on, so steps 35, 36 and 37 expect the same text and 37 commands arrive
    // in total.
    for (int step = 2; step <= 37; step++) {
        gimbalScript << QStringLiteral("advance 201") << QStringLiteral("expect %1").arg(step) << QStringLiteral("settle");
        gimbalCommands << QStringLiteral("205 %1 0 0").arg(qMin(step, 35));
    }
    gimbalScript << QStringLiteral("hat 0") << QStringLiteral("settle");
    QTest::newRow("gimbal up on the hat stops at 35")
        << QVariantMap() << QByteArray() << QStringList{QStringLiteral("%1=Gimbal Up,repeat").arg(kHatUp)}
        << gimbalScript << gimbalCommands << none;

    // The same button is bound twice. The second binding has to clear the repeat flag of the
    // first, or the two advances of 201 ms would arm again.
    QTest::newRow("rebinding to Arm switches repeat off")
        << QVariantMap() << QByteArray() << QStringList{"0=Step Zoom In,repeat", "0=Arm"}
        << QStringList{"press 0", "expect 1", "settle", "advance 201", "settle", "advance 201", "settle", "count 1", "release 0"}
        << QStringList{"400 1 0 0"} << none;
    // Here the flag comes from the settings and not from setButtonRepeat(), so reading has to
    // refuse it as well.
    QTest::newRow("a stored repeat on Arm does not repeat")
        << QVariantMap{{QStringLiteral("ButtonActionName0"), QStringLiteral("Arm")}, {QStringLiteral("ButtonActionRepeat0"), true}}
        << QByteArray() << QStringList()
        << QStringList{"press 0", "expect 1", "settle", "advance 201", "settle", "advance 201", "settle", "count 1", "release 0"}
        << QStringList{"400 1 0 0"} << none;
    QTest::newRow("joystick use off: presses run nothing")
        << QVariantMap() << QByteArray() << QStringList{"0=Arm", "1=Step Zoom In"}
        << QStringList{"joystick off", "press 0", "press 1", "settle", "release 0", "release 1", "settle"}
        << none << none;
    // The same command as Disarm, which is "400 0 0 0" in the checklist row, set apart by the
    // 21196 in the second parameter.
    QTest::newRow("emergency stop")
        << QVariantMap() << QByteArray() << QStringList{"2=Emergency Stop"}
        << QStringList{"press 2", "expect 1", "release 2", "settle"} << QStringList{"400 0 21196 0"} << none;
    // The vehicle starts disarmed, so the toggle asks for arming.
    QTest::newRow("toggle arm while disarmed")
        << QVariantMap() << QByteArray() << QStringList{"2=Toggle Arm"}
        << QStringList{"press 2", "expect 1", "release 2", "settle"} << QStringList{"400 1 0 0"} << none;
    // An enforced pre-flight checklist holds arming until it has passed; disarming stays free.
    QTest::newRow("enforced checklist holds Arm and Toggle Arm")
        << QVariantMap() << QByteArray() << QStringList{"0=Arm", "2=Toggle Arm", "3=Disarm"}
        << QStringList{"checklist enforced", "press 0", "settle", "count 0", "release 0", "press 2", "settle", "count 0",
                       "release 2", "press 3", "expect 1", "release 3", "checklist passed", "press 0", "expect 2",
                       "release 0", "settle"}
        << QStringList{"400 0 0 0", "400 1 0 0"} << none;
    // The transition is sent although the rig flies a quadrotor; the action does not depend on the
    // airframe.
    QTest::newRow("VTOL to fixed wing")
        << QVariantMap() << QByteArray() << QStringList{"4=VTOL: Fixed Wing"}
        << QStringList{"press 4", "expect 1", "release 4", "settle"} << QStringList{"3000 4 0 0"} << none;
    // "mode Hold" is a placeholder: actions() replaces the name by the firmware's custom mode
    // number before comparing.
    QTest::newRow("flight mode")
        << QVariantMap() << QByteArray() << QStringList{"1=Hold"}
        << QStringList{"press 1", "expect 1", "release 1", "settle"} << QStringList{"mode Hold"} << none;
    // The missing param2 is sent as 0. For the title Arm the built-in action wins, so the expected
    // command is 400 and not 31011.
    QTest::newRow("custom command; a custom command named Arm never runs")
        << QVariantMap()
        << QByteArray(R"({"version": 1, "commands": [
                          {"id": 31010, "name": "Lights", "param1": 2, "param3": -1.5},
                          {"id": 31011, "name": "Arm"}]})")
        << QStringList{"0=Lights", "1=Arm"}
        << QStringList{"press 0", "expect 1", "settle", "press 1", "expect 2", "release 0", "release 1", "settle"}
        << QStringList{"31010 2 0 -1.5", "400 1 0 0"} << none;
}

void TestJoystickButtonActions::actions()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QByteArray, commandFile);
    QFETCH(QStringList, bindings);
    QFETCH(QStringList, script);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, cameraSignals);

    _rig = std::make_unique<JoystickTestRig>(_fixture, kStickName, 4, kButtons, 1);
    QVariantMap overrides;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Turns a short key into its full path, for example Joysticks/Action
        // Stick/ButtonActionName0.
        overrides.insert(QStringLiteral("Joysticks/%1/%2").arg(kStickName, it.key()), it.value());
    }
    _rig->writeStickSettings(overrides);
    if (!commandFile.isEmpty()) {
        // The file object ends with this block, which closes the file and writes it out before
        // startFlying().
        QFile file(JoystickMavCommand::defaultFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(commandFile);
    }
    QVERIFY(_rig->startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    _responder = std::make_unique<MockCommandResponder>(_fixture.peer());
    Joystick* joystick = _rig->joystick();
    Vehicle* vehicle = _rig->vehicle();
    QVERIFY(vehicle->joystickEnabled());

    // With a context object that lives in the test's thread, signals emitted by another thread are
    // queued to this one, so _signals is not touched from two threads.
    connect(joystick, &Joystick::stepZoom, &_receiver, [this](int direction) { _signals << QStringLiteral("zoom %1").arg(direction); });
    connect(joystick, &Joystick::startContinuousZoom, &_receiver, [this](int direction) { _signals << QStringLiteral("start zoom %1").arg(direction); });
    connect(joystick, &Joystick::stopContinuousZoom, &_receiver, [this]() { _signals << QStringLiteral("stop zoom"); });

    for (const QString& binding : bindings) {
        // "0=Step Zoom In,repeat" gives button 0, title "Step Zoom In" and the repeat flag. A
        // title must therefore contain neither '=' nor a comma.
        const int button = binding.section(QLatin1Char('='), 0, 0).toInt();
        const QString rest = binding.section(QLatin1Char('='), 1);
        // The action is set ahead of the flag, because whether a button may repeat depends on what
        // is bound to it.
        joystick->setButtonAction(button, rest.section(QLatin1Char(','), 0, 0));
        if (rest.endsWith(QLatin1String(",repeat"))) {
            joystick->setButtonRepeat(button, true);
            QVERIFY(joystick->getButtonRepeat(button));
        }
    }
    // Bindings are made while the stick is already being polled, so the passes below have to
    // happen before the script starts.
    QVERIFY(_rig->firstPass());
    // The polling thread takes new bindings in at the start of a pass of its own, restarting
    // their repeat timers at the clock's value then. Two passes make sure it has; the move past
    // the repeat interval after them makes a first press fire at once, as after a long idle time.
    QVERIFY(_rig->runPasses(2));
    _fixture.clock.advance(1000);
    QVERIFY(_rig->runPasses(1));

    // Flight modes are written as their custom mode.
    for (QString& expected : commands) {
        if (expected.startsWith(QLatin1String("mode "))) {
            uint8_t baseMode = 0;
            uint32_t customMode = 0;
            // mid(5) cuts off "mode ". The number is taken from the firmware plugin, so the rows
            // stay readable and do not repeat its mode table.
            QVERIFY(vehicle->flightModes().contains(expected.mid(5)));
            QVERIFY(vehicle->firmwarePlugin()->setFlightMode(expected.mid(5), &baseMode, &customMode));
            expected = QStringLiteral("mode %1").arg(customMode);
        }
    }

    JoystickPassLog* log = _rig->log();
    // The last hat position, needed to work out how many directions a step changes.
    quint8 hat = 0;
    for (const QString& step : script) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        // The last word as a number. For steps such as "checklist passed" it is 0 and is not used.
        const int argument = step.section(QLatin1Char(' '), -1).toInt();
        // Read before the stick moves; taken afterwards, it might already include the change that
        // is waited for.
        const int changes = log->buttonChanges().count();
        if (verb == QLatin1String("press") || verb == QLatin1String("release")) {
            QVERIFY(_rig->stick()->setButton(argument, verb == QLatin1String("press")));
            // Waiting until a pass has noticed the change keeps a quick press and release from
            // falling between two passes and being lost.
            QVERIFY2(JoystickPassLog::waitFor([&]() { return log->buttonChanges().count() > changes; }, kWaitMs), qPrintable(step));
        } else if (verb == QLatin1String("hat")) {
            // The set bits of the XOR are the directions that switch, and each is logged as one
            // button change: from 0 to 1 is one, from 1 to a diagonal of 2 and 4 would be three.
            const int changed = __builtin_popcount(hat ^ static_cast<quint8>(argument));
            hat = static_cast<quint8>(argument);
            QVERIFY(_rig->stick()->setHat(0, hat));
            QVERIFY2(JoystickPassLog::waitFor([&]() { return log->buttonChanges().count() >= changes + changed; }, kWaitMs), qPrintable(step));
        } else if (verb == QLatin1String("advance")) {
            // Repeat timing follows this clock and not real time, so the speed of the machine does
            // not alter the counts.
            _fixture.clock.advance(argument);
        } else if (verb == QLatin1String("expect")) {
            // Accepts more events than asked for. A surplus is caught by a later "count" or by the
            // comparison of the lists at the end.
            QVERIFY2(JoystickPassLog::waitFor([&]() { return eventCount() >= argument; }, kWaitMs),
                     qPrintable(QStringLiteral("%1: %2 / %3").arg(step, commandsSeen().join(QLatin1Char(',')), _signals.join(QLatin1Char(',')))));
        } else if (verb == QLatin1String("count")) {
            QCOMPARE(eventCount(), argument);
        } else if (verb == QLatin1String("settle")) {
            // The condition never holds, so this always waits its full 150 ms and the result is of
            // no interest.
            JoystickPassLog::waitFor([]() { return false; }, 150);
        } else if (step == QLatin1String("checklist enforced")) {
            AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
            appSettings->useChecklist()->setRawValue(true);
            appSettings->enforceChecklist()->setRawValue(true);
            // Confirms that the hold is really in force, so that a "count 0" later on is due to
            // it.
            QVERIFY(vehicle->armingHeldByChecklist());
        } else if (step == QLatin1String("checklist passed")) {
            vehicle->setCheckListState(Vehicle::CheckListPassed);
            QVERIFY(!vehicle->armingHeldByChecklist());
        } else if (verb == QLatin1String("joystick")) {
            // Joystick use off, yet polling (as for the calibration page).
            vehicle->setJoystickEnabled(false);
            // Polling has to run for the row to mean something: the "press" steps wait for logged
            // button changes, and nothing may follow from them.
            joystick->startPolling(vehicle);
            QVERIFY(_rig->firstPass());
        } else {
            // A misspelt step fails the row instead of being skipped.
            QFAIL(qPrintable(step));
        }
    }
    // A last pause for late events. The two lists are then compared in full and in order, but the
    // order between commands and signals is not checked.
    JoystickPassLog::waitFor([]() { return false; }, 200);
    QCOMPARE(commandsSeen(), commands);
    QCOMPARE(_signals, cameraSignals);
}

// Needs neither vehicle nor polling: the joystick object has no device behind it, and its bindings
// are checked through its own getters and the settings.
void TestJoystickButtonActions::bindingsAndRepeatFlags()
{
    DevicelessJoystick joystick(QStringLiteral("Bindings"), 4, kButtons, 1);
    QCOMPARE(joystick.totalButtonCount(), kButtons + 4);
    QCOMPARE(joystick.getButtonAction(0), QStringLiteral("No Action"));

    joystick.setButtonAction(0, QStringLiteral("Step Zoom In"));
    joystick.setButtonRepeat(0, true);
    QVERIFY(joystick.getButtonRepeat(0));
    // Changing to another action that may repeat keeps the flag; changing to Arm clears it.
    joystick.setButtonAction(0, QStringLiteral("Step Zoom Out"));
    QVERIFY(joystick.getButtonRepeat(0));
    joystick.setButtonAction(0, QStringLiteral("Arm"));
    QVERIFY(!joystick.getButtonRepeat(0));
    // Neither the writer nor the store makes an action repeat that must not.
    joystick.setButtonRepeat(0, true);
    QVERIFY(!joystick.getButtonRepeat(0));
    // A separate QSettings object sees the values at once, as instances for the same application
    // share their data within the process.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Joysticks/Bindings/ButtonActionName0")).toString(), QStringLiteral("Arm"));
    QCOMPARE(settings.value(QStringLiteral("Joysticks/Bindings/ButtonActionRepeat0")).toBool(), false);

    joystick.setButtonAction(kHatUp, QStringLiteral("Gimbal Up"));
    QCOMPARE(joystick.buttonActions().at(kHatUp), QStringLiteral("Gimbal Up"));

    // "No Action" unbinds and removes both keys.
    joystick.setButtonAction(0, QStringLiteral("No Action"));
    QCOMPARE(joystick.buttonActions().at(0), QStringLiteral("No Action"));
    QVERIFY(!settings.contains(QStringLiteral("Joysticks/Bindings/ButtonActionName0")));
    QVERIFY(!settings.contains(QStringLiteral("Joysticks/Bindings/ButtonActionRepeat0")));

    // Out of range: nothing bound, nothing read.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid button index 99")));
    // Ten buttons exist, numbered 0 to 9.
    joystick.setButtonAction(99, QStringLiteral("Arm"));
    QCOMPARE(joystick.getButtonAction(99), QStringLiteral("No Action"));
    QVERIFY(!joystick.getButtonRepeat(99));

    // A new object of the same name reads the bindings back.
    DevicelessJoystick reloaded(QStringLiteral("Bindings"), 4, kButtons, 1);
    QCOMPARE(reloaded.getButtonAction(kHatUp), QStringLiteral("Gimbal Up"));
    QCOMPARE(reloaded.getButtonAction(0), QStringLiteral("No Action"));
}

// The list has a fixed order: the four general entries, the vehicle's flight modes, the remaining
// built-in actions from "VTOL: Fixed Wing" to "Emergency Stop", then the custom commands.
void TestJoystickButtonActions::assignableList()
{
    QFile file(JoystickMavCommand::defaultFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "commands": [{"id": 31010, "name": "Lights"}]})");
    // Closed by hand, since the rig reads the file before this function ends.
    file.close();
    // Never read from the working folder.
    QTemporaryDir workingFolder;
    // The same file name with another command in it: if a relative path were used, "Decoy" would
    // show up in the list.
    QFile decoy(QDir(workingFolder.path()).filePath(QStringLiteral("JoystickMavCommands.json")));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write(R"({"version": 1, "commands": [{"id": 31099, "name": "Decoy"}]})");
    decoy.close();
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workingFolder.path()));

    _rig = std::make_unique<JoystickTestRig>(_fixture, kStickName, 4, kButtons, 1);
    _rig->writeStickSettings();
    // The result is kept and checked after the working folder has been restored. A failing QVERIFY
    // returns at once and would leave the process in a folder that is deleted with this function.
    const bool flying = _rig->startFlying(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QDir::setCurrent(previous);
    QVERIFY(flying);

    const QStringList titles = _rig->joystick()->assignableActionTitles();
    const QStringList modes = _rig->vehicle()->flightModes();
    QVERIFY(!modes.isEmpty());
    QCOMPARE(titles.mid(0, 4), (QStringList{"No Action", "Arm", "Disarm", "Toggle Arm"}));
    QCOMPARE(titles.mid(4, modes.count()), modes);
    // With n flight modes the list continues at index 4 + n.
    QCOMPARE(titles.at(4 + modes.count()), QStringLiteral("VTOL: Fixed Wing"));
    QCOMPARE(titles.at(titles.count() - 2), QStringLiteral("Emergency Stop"));
    QCOMPARE(titles.last(), QStringLiteral("Lights"));
    QVERIFY(!titles.contains(QStringLiteral("Decoy")));
    // The model offered for display has to hold as many entries as the plain title list.
    QCOMPARE(_rig->joystick()->assignableActions()->count(), titles.count());
}

void TestJoystickButtonActions::commandFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // A part of the expected warning; empty means that none is expected.
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two commands") << QByteArray(R"({"version": 1, "commands": [{"id": 31010, "name": "Lights", "showError": true, "param7": 3},
                                                    {"id": 31011, "name": "Horn"}]})")
                                  << QString() << QStringList{"Lights", "Horn"};
    // A wrong version or a wrong container rejects the whole file, even though the entry inside is
    // well formed.
    QTest::newRow("version 2") << QByteArray(R"({"version": 2, "commands": [{"id": 1, "name": "A"}]})")
                               << QStringLiteral(": invalid version 2") << QStringList();
    QTest::newRow("no array") << QByteArray(R"({"version": 1, "commands": {"id": 1, "name": "A"}})")
                              << QStringLiteral(": 'commands' is not an array") << QStringList();
    // A faulty entry costs just itself: reading goes on and B is still loaded. The rows for a
    // missing name and a bad id follow the same rule.
    QTest::newRow("no id") << QByteArray(R"({"version": 1, "commands": [{"name": "A"}, {"id": 2, "name": "B"}]})")
                           << QStringLiteral(": 'id' is required") << QStringList{"B"};
    QTest::newRow("no name") << QByteArray(R"({"version": 1, "commands": [{"id": 1}, {"id": 2, "name": "B"}]})")
                             << QStringLiteral(": 'name' is required") << QStringList{"B"};
    // An element that is no object ends the reading. A, read before it, stays, while B behind it
    // is lost.
    QTest::newRow("non-object stops") << QByteArray(R"({"version": 1, "commands": [{"id": 1, "name": "A"}, 7, {"id": 2, "name": "B"}]})")
                                      << QStringLiteral(": 'commands' should contain objects") << QStringList{"A"};
    // 65936 is 65536 + 400, so cut to 16 bits it would turn into 400, the arm and disarm command.
    QTest::newRow("id beyond the command range") << QByteArray(R"({"version": 1, "commands": [{"id": 65936, "name": "Wrap"}, {"id": 2, "name": "B"}]})")
                                                 << QStringLiteral(": 'id' must be a command number") << QStringList{"B"};
    QTest::newRow("negative id") << QByteArray(R"({"version": 1, "commands": [{"id": -1, "name": "Neg"}, {"id": 2, "name": "B"}]})")
                                 << QStringLiteral(": 'id' must be a command number") << QStringList{"B"};
    QTest::newRow("not JSON") << QByteArray("{ version") << QStringLiteral("Unable to open json document") << QStringList();
}

void TestJoystickButtonActions::commandFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("JoystickMavCommands.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    if (!warning.isEmpty()) {
        // Escaping makes the text match literally, and it may stand anywhere in the message, so
        // the file path in front of it does not matter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    }
    const QList<JoystickMavCommand> commands = JoystickMavCommand::load(path);
    QStringList loaded;
    for (const JoystickMavCommand& command : commands) {
        loaded.append(command.name());
    }
    QCOMPARE(loaded, names);
    // Two names occur in the first row alone, so these checks belong to its file.
    if (names.count() == 2) {
        QCOMPARE(commands.at(0).id(), 31010);
        QVERIFY(commands.at(0).showError());
        // param() counts from 1 like the keys in the file: "param7" is param(7). Parameters that
        // are not given read as 0 and showError as false.
        QCOMPARE(commands.at(0).param(7), 3.0f);
        QCOMPARE(commands.at(0).param(1), 0.0f);
        QVERIFY(!commands.at(1).showError());
    }
    // A missing file is an ordinary case and gives an empty list.
    QVERIFY(JoystickMavCommand::load(QDir(dir.path()).filePath(QStringLiteral("missing.json"))).isEmpty());
}

// The class is declared in this source file, so its generated moc code is included below.
QTEST_MAIN(TestJoystickButtonActions)
#include "tst_JoystickButtonActions.moc"
