#pragma once

#include "VyrToolbox.h"

#include <QTimer>

class Vehicle;

/// The list of vehicles, the active vehicle and the ground-station heartbeat.
class MultiVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    /// The active vehicle, or null when none is active.
    Vehicle* activeVehicle() const { return _activeVehicle; }

    bool gcsHeartbeatEnabled() const { return _gcsHeartbeatEnabled; }

    static constexpr const char* gcsHeartbeatEnabledKey = "gcsHeartbeatEnabled";
    static constexpr int gcsHeartbeatRateMSecs = 1000;

signals:
    void activeVehicleChanged(Vehicle* activeVehicle);
    void vehicleAdded(Vehicle* vehicle);
    void vehicleRemoved(Vehicle* vehicle);

private:
    Vehicle*            _activeVehicle = nullptr;
    bool                _gcsHeartbeatEnabled = true;
    QTimer              _gcsHeartbeatTimer;
};
