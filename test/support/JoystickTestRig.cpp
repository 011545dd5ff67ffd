/*
 * Sets up a vehicle polled by a virtual joystick and steps its polling by moving the fixture's
 * clock. Stick settings are written first, then startFlying() connects the vehicle, attaches the
 * stick and starts the manager. After that firstPass() gets the axis timer going and runPasses()
 * makes further passes, both ending in settled(). The pass log and the peer supply the two counts
 * that show whether all sent messages have arrived.
 */
#include "JoystickTestRig.h"

#include "Joystick.h"
#include "JoystickManager.h"
#include "MockVehiclePeer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QDeadlineTimer>
#include <QSettings>

namespace {
constexpr int kWaitMs = 30000;
}

JoystickTestRig::JoystickTestRig(VehicleTestFixture& fixture, const QString& stickName, int axes, int buttons, int hats)
    : _fixture(fixture)
    , _stickName(stickName)
    , _axes(axes)
    , _buttons(buttons)
    , _hats(hats)
{
}

JoystickTestRig::~JoystickTestRig() = default;

void JoystickTestRig::writeStickSettings(const QVariantMap& overrides)
{
    writeCalibratedStickSettings(_stickName, _axes, overrides);
}

void JoystickTestRig::writeCalibratedStickSettings(const QString& stickName, int axes, const QVariantMap& overrides)
{
    QSettings settings;
    // The transmitter mode is stored per vehicle class directly under Joysticks, outside the
    // stick's own group.
    for (const char* key : { "TXMode_FixedWing", "TXMode_MultiRotor", "TXMode_Rover", "TXMode_Submarine", "TXMode_VTOL" }) {
        settings.setValue(QStringLiteral("Joysticks/%1").arg(QLatin1String(key)), 2);
    }
    settings.beginGroup(QStringLiteral("Joysticks/%1").arg(stickName));
    settings.setValue(QStringLiteral("Calibrated4"), true);
    for (int axis = 0; axis < axes; axis++) {
        settings.setValue(QStringLiteral("Axis%1Min").arg(axis), -32768);
        settings.setValue(QStringLiteral("Axis%1Max").arg(axis), 32767);
        settings.setValue(QStringLiteral("Axis%1Trim").arg(axis), 0);
        settings.setValue(QStringLiteral("Axis%1Deadbnd").arg(axis), 0);
        settings.setValue(QStringLiteral("Axis%1Rev").arg(axis), false);
    }
    settings.setValue(QStringLiteral("RollAxis"), 0);
    settings.setValue(QStringLiteral("PitchAxis"), 1);
    settings.setValue(QStringLiteral("YawAxis"), 2);
    settings.setValue(QStringLiteral("ThrottleAxis"), 3);
    settings.endGroup();
    // The group is closed by now, so override keys count from the settings root and need the full
    // path, such as Joysticks/Name/YawAxis. Coming last, they replace the defaults above.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

bool JoystickTestRig::startFlying(int autopilot, int vehicleType)
{
    MockVehiclePeer* peer = _fixture.addLinkWithPeer();
    if (!peer) {
        return false;
    }
    peer->setAutopilot(static_cast<MAV_AUTOPILOT>(autopilot));
    peer->setVehicleType(static_cast<MAV_TYPE>(vehicleType));
    // Stored before the vehicle connects, so the setting is already there when the vehicle is
    // created.
    QSettings().setValue(QStringLiteral("Vehicle1/JoystickEnabled"), true);
    _vehicle = _fixture.connectPeer(*peer);
    if (!_vehicle || !_fixture.waitForManagerPhases()) {
        return false;
    }
    VirtualJoystick::Description description;
    description.name = _stickName;
    description.axes = _axes;
    description.buttons = _buttons;
    description.hats = _hats;
    // The stick has to exist before the manager's init() below, after which the active joystick is
    // asked for.
    _stick = std::make_unique<VirtualJoystick>(description);
    if (!_stick->isAttached()) {
        return false;
    }
    _fixture.toolbox()->joystickManager()->init();
    _joystick = _fixture.toolbox()->joystickManager()->activeJoystick();
    if (!_joystick) {
        return false;
    }
    _passLog = std::make_unique<JoystickPassLog>(_joystick);
    // The cast drops the fraction: 25 Hz gives 40 ms, 30 Hz gives 33 ms.
    _intervalMs = static_cast<int>(1000.0f / _joystick->axisFrequencyHz());
    return true;
}

bool JoystickTestRig::firstPass()
{
    // The run starts its axis timer on its own thread: move time until a pass shows, after
    // which the timer restarts at the clock's present value. Each move waits long for its pass,
    // so that no second move makes a late pass of its own.
    QDeadlineTimer deadline(kWaitMs);
    // Bounded in real time: each round waits up to 5 seconds for its pass, and the 30-second limit
    // is checked between rounds.
    while (_passLog->axisPasses() == 0 && !deadline.hasExpired()) {
        _fixture.clock.advance(10000);
        JoystickPassLog::waitFor([this]() { return _passLog->axisPasses() > 0; }, 5000);
    }
    return _passLog->axisPasses() > 0 && settled();
}

// Needs a successful startFlying(), since it uses the pass log and the peer. Equal counts can be a
// passing state while a report or message is still under way, so they must match again after a
// pause.
bool JoystickTestRig::settled()
{
    MockVehiclePeer* peer = _fixture.peer();
    auto same = [&]() { return peer->receivedCount(MAVLINK_MSG_ID_MANUAL_CONTROL) == _passLog->sendingPasses(); };
    if (!JoystickPassLog::waitFor(same, kWaitMs)) {
        return false;
    }
    // The condition never holds, so this just processes events for 50 ms and lets late arrivals
    // change the counts.
    JoystickPassLog::waitFor([]() { return false; }, 50);
    return JoystickPassLog::waitFor(same, kWaitMs);
}

bool JoystickTestRig::runPasses(int passes)
{
    for (int pass = 0; pass < passes; pass++) {
        const int before = _passLog->axisPasses();
        // The extra millisecond makes up for the dropped fraction: at 30 Hz the interval is 33.3
        // ms, and a move of 33 would fall short where 34 does not.
        _fixture.clock.advance(_intervalMs + 1);
        // Waiting for each pass before the next move keeps several moves from merging into one
        // pass.
        if (!JoystickPassLog::waitFor([&]() { return _passLog->axisPasses() > before; }, kWaitMs)) {
            return false;
        }
    }
    return settled();
}
