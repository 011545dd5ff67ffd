#pragma once

#include <QObject>

class Vehicle;

/// Holder of the vehicle's camera manager (MAVLink cameras of the vehicle); created through the firmware plugin for a live
/// vehicle and released by the multi-vehicle manager before the vehicle goes.
class VyrCameraManager : public QObject
{
    Q_OBJECT

public:
    explicit VyrCameraManager(Vehicle* vehicle);

    Vehicle* vehicle() const { return _vehicle; }

    /// Every camera stores its current image count as the count at mission start. No camera
    /// is driven yet, so there is nothing to store.
    virtual void saveImageCountAtMissionStart() {}

private:
    Vehicle* _vehicle;
};
