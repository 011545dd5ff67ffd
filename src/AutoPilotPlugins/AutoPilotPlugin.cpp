#include "AutoPilotPlugin.h"

AutoPilotPlugin::AutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
}

AutoPilotPlugin::~AutoPilotPlugin() = default;

void AutoPilotPlugin::parametersReadyPreChecks()
{
    // The component set-up checks come with the vehicle components of the setup pages.
}
