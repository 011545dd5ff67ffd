#pragma once

#include "AutoPilotPlugin.h"

/// Setup-page provider of a generic MAVLink autopilot.
class GenericAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent);
};
