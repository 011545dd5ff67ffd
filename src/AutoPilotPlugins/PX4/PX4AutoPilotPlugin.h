#pragma once

#include "AutoPilotPlugin.h"

#include <memory>

class ActuatorComponent;
class AirframeComponent;
class CameraComponent;
class ESP8266Component;
class FlightModesComponent;
class MotorComponent;
class PowerComponent;
class PX4AirframeLoader;
class PX4FlightBehavior;
class PX4RadioComponent;
class PX4TuningComponent;
class SafetyComponent;
class SensorsComponent;
class SyslinkComponent;

/// Setup-page provider of a PX4 vehicle. It holds the airframe loader whose table the PX4
/// airframe page reads, lists the PX4 pages once parameters are ready and warns when the
/// vehicle runs a hardware-in-the-loop simulation.
class PX4AutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~PX4AutoPilotPlugin() override;

    PX4AirframeLoader* airframeLoader() const { return _airframeLoader.get(); }

    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;
    void    parametersReadyPreChecks() override;

    static constexpr const char* hitlWarning =
        "Warning: Hardware In The Loop (HITL) simulation is enabled for this vehicle.";

private:
    template<class Page> Page* _add(Page* page);
    /// The vehicle's actuator model came (its metadata arrived): a list built before it gets
    /// the Actuators page in place of Motors.
    void _actuatorsArrived();

    std::unique_ptr<PX4AirframeLoader> _airframeLoader;

    AirframeComponent*      _airframeComponent      = nullptr;
    PX4RadioComponent*      _radioComponent         = nullptr;
    ESP8266Component*       _esp8266Component       = nullptr;
    FlightModesComponent*   _flightModesComponent   = nullptr;
    SensorsComponent*       _sensorsComponent       = nullptr;
    SafetyComponent*        _safetyComponent        = nullptr;
    CameraComponent*        _cameraComponent        = nullptr;
    PowerComponent*         _powerComponent         = nullptr;
    MotorComponent*         _motorComponent         = nullptr;
    ActuatorComponent*      _actuatorComponent      = nullptr;
    PX4TuningComponent*     _tuningComponent        = nullptr;
    PX4FlightBehavior*      _flightBehavior         = nullptr;
    SyslinkComponent*       _syslinkComponent       = nullptr;

    QVariantList _components;
};
