#pragma once

#include "FixedSetupPage.h"

class Actuators;

/// The PX4 actuator page: complete when every required output function is assigned.
class ActuatorComponent : public FixedSetupPage
{
    Q_OBJECT

public:
    ActuatorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool requiresSetup() const override { return true; }
    bool setupComplete() const override;

    /// Whether the geometry image provider was registered on the application's QML engine.
    static bool imageProviderRegistered() { return _imageProviderRegistered; }

private:
    Actuators*  _actuators;
    static bool _imageProviderRegistered;
};
