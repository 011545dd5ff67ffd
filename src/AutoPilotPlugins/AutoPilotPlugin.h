#pragma once

#include <QObject>

class Vehicle;

/// The per-vehicle provider of the setup pages, created through the vehicle's firmware plugin
/// and owned by the vehicle.
class AutoPilotPlugin : public QObject
{
    Q_OBJECT

public:
    AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~AutoPilotPlugin() override;

    Vehicle* vehicle() const { return _vehicle; }

    /// Called once by the parameter manager when the initial parameter load completes.
    virtual void parametersReadyPreChecks();

protected:
    Vehicle* _vehicle;
};
