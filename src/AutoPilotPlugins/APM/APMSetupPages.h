/*
 * Declares the pages of the vehicle setup view as small subclasses of two bases, FixedSetupPage
 * and, for the motor page, MotorComponent. The base takes the fixed texts and files from the
 * constructor, and a subclass overrides only the questions whose answer varies with vehicle type
 * or parameters. Only the frame and radio pages add state of their own, and only radio reacts to
 * signals itself.
 */
#pragma once

#include "FixedSetupPage.h"
#include "MotorComponent.h"

#include <QList>
#include <QPointer>

/// The ArduPilot setup page classes. Each keeps its translated name; the page files that depend
/// on the vehicle type read it from the vehicle at each call.

class APMAirframeComponent : public FixedSetupPage
{
    Q_OBJECT

public:
    APMAirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool        requiresSetup() const override      { return _requiresFrameSetup; }
    bool        setupComplete() const override;
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override;
    QStringList triggerParameterNames() const override;

private:
    // Set at most once, in the constructor. The completeness check, both URLs and the trigger list
    // depend on it, which keeps their answers consistent with each other.
    bool    _requiresFrameSetup = false;
    Fact*   _frameClassFact     = nullptr;
};

// Watches a set of parameters that moves with the channel map, so it manages its own connections
// instead of overriding triggerParameterNames().
class APMRadioComponent : public FixedSetupPage
{
    Q_OBJECT

public:
    APMRadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool requiresSetup() const override { return true; }
    bool setupComplete() const override;

private slots:
    void _triggerChanged();

private:
    void _connectSetupTriggers();

    // The parameters that map roll, pitch, yaw and throttle to channels. Being const, the list is
    // fixed in the constructor's initialiser list, before the body iterates over it.
    const QStringList     _mapParams;
    // The range parameters connected at present, needed to disconnect them when the map changes.
    // The list holds QPointers because it does not keep the facts alive.
    QList<QPointer<Fact>> _triggerFacts;
};

class APMSensorsComponent : public FixedSetupPage
{
    Q_OBJECT

public:
    APMSensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    bool        requiresSetup() const override { return true; }
    // Complete only when neither sensor needs calibration. The two checks are public as well, so a
    // caller can find out which of them is holding setup back.
    bool        setupComplete() const override { return !compassSetupNeeded() && !accelSetupNeeded(); }
    QStringList triggerParameterNames() const override;

    bool compassSetupNeeded() const;
    bool accelSetupNeeded() const;
};

class APMPowerComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMPowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class APMMotorComponent : public MotorComponent
{
    Q_OBJECT
public:
    APMMotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QUrl setupSource() const override;
    // Permits this page to be used while the vehicle is armed, so code behind it cannot assume a
    // disarmed vehicle.
    bool allowSetupWhileArmed() const override { return true; }

    /// The letter of a motor: 0 gives "A".
    Q_INVOKABLE QString motorIndexToLetter(int index) const;
};

class APMSafetyComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMSafetyComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    // Overridden because the text differs for submarines, as the page files do.
    QString description() const override;
    QUrl    setupSource() const override;
    QUrl    summaryQmlSource() const override;
};

class APMHeliComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMHeliComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class APMTuningComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMTuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QUrl setupSource() const override;
};

class APMCameraComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMCameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QUrl setupSource() const override;
};

class APMLightsComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMLightsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

class APMSubFrameComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMSubFrameComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};

/// Follow mode set up to follow this ground station; listed where the vehicle has the follow
/// parameters (FOLL_ENABLE).
class APMFollowComponent : public FixedSetupPage
{
    Q_OBJECT
public:
    APMFollowComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
};
