#include "PX4AutoPilotPlugin.h"

#include "PX4AirframeLoader.h"

PX4AutoPilotPlugin::PX4AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
    , _airframeLoader(new PX4AirframeLoader())
{
}

PX4AutoPilotPlugin::~PX4AutoPilotPlugin() = default;
