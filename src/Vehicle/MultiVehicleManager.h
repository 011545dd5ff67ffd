#pragma once

#include "VyrToolbox.h"

#include <QTimer>

/// The list of vehicles, the active vehicle and the ground-station heartbeat.
class MultiVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    bool gcsHeartbeatEnabled() const { return _gcsHeartbeatEnabled; }

    static constexpr const char* gcsHeartbeatEnabledKey = "gcsHeartbeatEnabled";
    static constexpr int gcsHeartbeatRateMSecs = 1000;

private:
    bool   _gcsHeartbeatEnabled = true;
    QTimer _gcsHeartbeatTimer;
};
