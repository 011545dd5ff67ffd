#pragma once

#include "AutoPilotPlugin.h"

/// Setup-page provider of ArduPilot vehicles, created by the ArduPilot firmware plugins with the
/// vehicle as parent. Its page list is empty until the ArduPilot page classes exist.
class APMAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    APMAutoPilotPlugin(Vehicle* vehicle, QObject* parent);

    const QVariantList& vehicleComponents() override { return _components; }
    QString prerequisiteSetup(VehicleComponent* /*component*/) const override { return QString(); }

private:
    QVariantList _components;
};
