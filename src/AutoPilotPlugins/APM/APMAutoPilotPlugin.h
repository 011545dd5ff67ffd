#pragma once

#include "AutoPilotPlugin.h"

/// Setup-page provider of ArduPilot vehicles, created by the ArduPilot firmware plugins with the
/// vehicle as parent. It offers no pages yet.
class APMAutoPilotPlugin : public AutoPilotPlugin
{
    Q_OBJECT

public:
    APMAutoPilotPlugin(Vehicle* vehicle, QObject* parent);
};
