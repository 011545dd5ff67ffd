#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

class FirmwarePlugin;
class Vehicle;
class VehicleComponent;

/// The per-vehicle provider of the setup pages, created through the vehicle's firmware plugin
/// and owned by the vehicle. A concrete plugin builds its page list (VehicleComponent objects)
/// once the vehicle's parameters are ready and keeps whether every page is set up.
class AutoPilotPlugin : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QVariantList vehicleComponents READ vehicleComponents NOTIFY vehicleComponentsChanged)
    Q_PROPERTY(bool         setupComplete     READ setupComplete     NOTIFY setupCompleteChanged)

public:
    AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~AutoPilotPlugin() override;

    Vehicle*        vehicle() const         { return _vehicle; }
    FirmwarePlugin* firmwarePlugin() const  { return _firmwarePlugin; }
    bool            setupComplete() const   { return _setupComplete; }

    /// Called by the parameter manager when the initial parameter load completes, before it
    /// announces that parameters are ready: builds the page list, follows every page's
    /// completion and, when a page still needs setup, tells the user once and asks for the
    /// setup view (queued: nothing runs inside this call).
    virtual void parametersReadyPreChecks();

    /// The setup pages (each entry a VehicleComponent*). Built on the first call made once
    /// parameters are ready; a page may be replaced later (vehicleComponentsChanged).
    virtual const QVariantList& vehicleComponents() = 0;

    /// The display name of the page that must be set up before component, empty when none.
    Q_INVOKABLE virtual QString prerequisiteSetup(VehicleComponent* component) const = 0;

    static constexpr const char* setupRequiredMessage =
        "One or more vehicle components require setup prior to flight.";

signals:
    void setupCompleteChanged(bool setupComplete);
    /// A page of the built list was replaced (PX4: Actuators in place of Motors once the
    /// actuator metadata arrives).
    void vehicleComponentsChanged();

public slots:
    void _recalcSetupComplete();

protected:
    Vehicle*        _vehicle;
    FirmwarePlugin* _firmwarePlugin = nullptr;

private:
    bool _setupComplete = false;
};
