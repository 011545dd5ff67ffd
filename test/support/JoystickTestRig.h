#pragma once

#include "JoystickPassLog.h"
#include "VirtualJoystick.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class Joystick;
class Vehicle;
class VehicleTestFixture;

/// A scripted vehicle flown by an SDL virtual joystick: settings of a calibrated stick written,
/// a vehicle of the fixture's peer connected with joystick use stored on, the stick attached and
/// the joystick manager started, so that the vehicle polls the stick. Passes run on the
/// fixture's manual clock.
class JoystickTestRig
{
public:
    JoystickTestRig(VehicleTestFixture& fixture, const QString& stickName, int axes, int buttons, int hats);
    ~JoystickTestRig();

    /// Every axis -32768..32767 around 0, roll 0, pitch 1, yaw 2, throttle 3 (mode-2 form), the
    /// transmitter mode 2 for every vehicle class, then the overrides (keys under the stick's
    /// group).
    void writeStickSettings(const QVariantMap& overrides = QVariantMap());
    /// The same settings for a stick of that name and axis count, without a rig (a window test
    /// plugging a stick into the whole application).
    static void writeCalibratedStickSettings(const QString& stickName, int axes, const QVariantMap& overrides = QVariantMap());
    bool startFlying(int autopilot, int vehicleType);
    /// Moves the clock until the first pass shows and everything it sent has arrived.
    bool firstPass();
    /// One clock move past the axis interval per pass, waiting for each.
    bool runPasses(int passes);
    /// Every pass reported and every MANUAL_CONTROL of a sending pass at the peer.
    bool settled();

    VirtualJoystick*    stick() const       { return _stick.get(); }
    Joystick*           joystick() const    { return _joystick; }
    Vehicle*            vehicle() const     { return _vehicle; }
    JoystickPassLog*    log() const         { return _passLog.get(); }

private:
    VehicleTestFixture&                 _fixture;
    QString                             _stickName;
    int                                 _axes;
    int                                 _buttons;
    int                                 _hats;
    std::unique_ptr<VirtualJoystick>    _stick;
    std::unique_ptr<JoystickPassLog>    _passLog;
    Joystick*                           _joystick = nullptr;
    Vehicle*                            _vehicle = nullptr;
    int                                 _intervalMs = 40;
};
