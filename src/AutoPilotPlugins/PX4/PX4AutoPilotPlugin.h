#pragma once

#include "AutoPilotPlugin.h"

#include <memory>

class PX4AirframeLoader;

/// Setup-page provider of a PX4 vehicle. It holds the airframe loader whose table the PX4
/// airframe page reads.
class PX4AutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~PX4AutoPilotPlugin() override;

    PX4AirframeLoader* airframeLoader() const { return _airframeLoader.get(); }

private:
    std::unique_ptr<PX4AirframeLoader> _airframeLoader;
};
