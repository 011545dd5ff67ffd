#pragma once

#include "AutoPilotPlugin.h"

#include <memory>

class PX4AirframeLoader;

/// Setup-page provider of a PX4 vehicle. It holds the airframe loader whose table the PX4
/// airframe page reads. Its page list is empty until the PX4 page classes exist.
class PX4AutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~PX4AutoPilotPlugin() override;

    PX4AirframeLoader* airframeLoader() const { return _airframeLoader.get(); }

    const QVariantList& vehicleComponents() override { return _components; }
    QString prerequisiteSetup(VehicleComponent* /*component*/) const override { return QString(); }

private:
    std::unique_ptr<PX4AirframeLoader> _airframeLoader;
    QVariantList _components;
};
