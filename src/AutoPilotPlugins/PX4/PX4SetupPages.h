/*
 * Declares the PX4 setup pages as thin subclasses of FixedSetupPage, which receives their fixed
 * texts and addresses through the constructor. Subclasses override only what differs: whether
 * setup is required, whether it is complete, which parameter names bear on that, and which QML to
 * load. A page without such overrides keeps the behaviour of the base class.
 */
#pragma once

#include "FixedSetupPage.h"

/// The PX4 setup page classes. Each keeps its translated name; parameters are read from the
/// vehicle's default component.

class AirframeComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    AirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override;
    // The one parameter that setupComplete() reads; keep the two in step.
    QStringList triggerParameterNames() const override { return {QStringLiteral("SYS_AUTOSTART")}; }
};

// Completion, summary and trigger names all vary with the vehicle class, so none of them can be
// fixed in the constructor.
class SensorsComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    SensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override;
    QUrl        summaryQmlSource() const override;
    QStringList triggerParameterNames() const override;

private:
    bool _airspeedClass() const;

    // Ids that must be nonzero on every vehicle. setupComplete() and triggerParameterNames() share
    // the list, so an added sensor reaches both.
    const QStringList _sensorIdParams;
};

class PX4RadioComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    // Not a constant, unlike the airframe, sensor and power pages: it depends on COM_RC_IN_MODE.
    bool        requiresSetup() const override;
    bool        setupComplete() const override;
    QStringList triggerParameterNames() const override;
};

class FlightModesComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    FlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool        requiresSetup() const override;
    bool        setupComplete() const override;
    QStringList triggerParameterNames() const override
    {
        return {QStringLiteral("RC_MAP_MODE_SW"), QStringLiteral("RC_MAP_FLTMODE")};
    }
};

class PowerComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    PowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool        requiresSetup() const override { return true; }
    bool        setupComplete() const override;
    QStringList triggerParameterNames() const override;

private:
    /// The first battery's parameter with this suffix ("N_CELLS"): BAT1_<suffix> when the
    /// vehicle numbers its batteries, else BAT_<suffix>.
    QString _batteryParam(const char* suffix) const;
};

// Adds nothing but its constructor data; requirement and completion are left to the base class.
class SafetyComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    SafetyComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class PX4TuningComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    PX4TuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    // Chosen per vehicle type; the result can be an empty QUrl.
    QUrl setupSource() const override;
};

class PX4FlightBehavior : public FixedSetupPage
{
    Q_OBJECT
public:
    PX4FlightBehavior(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QUrl setupSource() const override;
};

class CameraComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    CameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

/// Whether COM_RC_IN_MODE says that no radio is used (1), on the vehicle's default component.
bool px4RadioNotUsed(Vehicle* vehicle);
