#pragma once

#include "AutoPilotPlugin.h"

class APMAirframeComponent;
class APMCameraComponent;
class APMFollowComponent;
class APMHeliComponent;
class APMLightsComponent;
class APMMotorComponent;
class APMPowerComponent;
class APMRadioComponent;
class APMSafetyComponent;
class APMSensorsComponent;
class APMSubFrameComponent;
class APMTuningComponent;
class ESP8266Component;

/// Setup-page provider of ArduPilot vehicles, created by the ArduPilot firmware plugins with the
/// vehicle as parent. Lists the pages that the vehicle type, firmware version and parameters
/// call for, once parameters are ready.
class APMAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    APMAutoPilotPlugin(Vehicle* vehicle, QObject* parent);

    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;

    /// True when the vehicle's firmware is at least major.minor.patch (an unknown version is
    /// below every version).
    static bool firmwareAtLeast(const Vehicle* vehicle, int major, int minor, int patch);

private:
    template<class Page> Page* _add(Page* page);

    APMAirframeComponent*   _airframeComponent      = nullptr;
    APMCameraComponent*     _cameraComponent        = nullptr;
    APMLightsComponent*     _lightsComponent        = nullptr;
    APMSubFrameComponent*   _subFrameComponent      = nullptr;
    VehicleComponent*       _flightModesComponent   = nullptr;
    APMPowerComponent*      _powerComponent         = nullptr;
    APMMotorComponent*      _motorComponent         = nullptr;
    APMRadioComponent*      _radioComponent         = nullptr;
    APMSafetyComponent*     _safetyComponent        = nullptr;
    APMSensorsComponent*    _sensorsComponent       = nullptr;
    APMTuningComponent*     _tuningComponent        = nullptr;
    ESP8266Component*       _esp8266Component       = nullptr;
    APMFollowComponent*     _followComponent        = nullptr;
    APMHeliComponent*       _heliComponent          = nullptr;

    QVariantList _components;
};
