#pragma once

#include "AutoPilotPlugin.h"

/// Setup-page provider of a vehicle whose firmware has no setup pages: an empty page list, so
/// its setup is always complete.
class GenericAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent);

    const QVariantList& vehicleComponents() override;
    QString prerequisiteSetup(VehicleComponent* component) const override;
};
