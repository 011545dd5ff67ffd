#pragma once

#include "VehicleComponent.h"

/// The ArduPilot "Flight Modes" page: the six mode slots of the mode channel, simple modes and
/// the switch options. Always complete; not allowed while armed or flying.
class APMFlightModesComponent : public VehicleComponent
{
    Q_OBJECT

public:
    APMFlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override               { return _name; }
    QString     description() const override;
    QString     iconResource() const override;
    bool        requiresSetup() const override      { return true; }
    bool        setupComplete() const override      { return true; }
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override;
    QStringList triggerParameterNames() const override { return QStringList(); }

private:
    const QString _name;
};
